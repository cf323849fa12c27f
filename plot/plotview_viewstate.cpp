// The time-range title of the offline dock, the view state kept in the
// recording's graphic configuration, and the reload for a typed x range.
#include "plot/plotview.h"
#include "plot/plotview_p.h"

#include "core/translation.h"
#include "platform/drives.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcurve.h"
#include "plot/graphicconfig.h"
#include "plot/plotnavigation.h"
#include "recording/loading/recorddata.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QDockWidget>
#include <qwt_scale_div.h>

QString PlotViewPrivate::formatAxisTimeTitle(double time) const
{
    return plotnav::absoluteTimeTitle(time, tk("Tk:Evrin-Viewer:TIME_TITLE_HOUR"));
}

void PlotViewPrivate::updateTimeRangeTitle()
{
    if (!m_plot)
        return;
    const QwtScaleDiv *div = m_plot->axisScaleDiv(evplot::kTimeAxis);
    const double l = div->lowerBound(), u = div->upperBound();
    const QString startWord = tk("Tk:Evrin-Viewer:TIME_TITLE_START");
    const QString endWord = tk("Tk:Evrin-Viewer:TIME_TITLE_END");
    QString title;
    if (m_xAxisInSeconds)
        title = plotnav::secondsRangeTitle(startWord, endWord, l, u);
    else
        title = plotnav::dateRangeTitle(startWord, endWord, formatAxisTimeTitle(l), formatAxisTimeTitle(u));

    // The dock may be closed, with its configuration gone: only the title then.
    if (m_open.storedView()) {
        QVector<OpenRecording::ShownChannel> shown;
        for (int k = 0; k < m_curves.count(); ++k) {
            if (!q->isFileCurve(k))
                continue;
            OpenRecording::ShownChannel channel;
            channel.channel = m_curves.channel(k);
            const QwtScaleDiv *yDiv = m_plot->axisScaleDiv(k);
            channel.yMin = yDiv->lowerBound();
            channel.yMax = yDiv->upperBound();
            const std::vector<int> levels = m_zoomHistory.levelsOf(k);
            channel.levelsOut = QList<int>(levels.begin(), levels.end());
            channel.level = m_shown.level(channel.channel);
            shown << channel;
        }
        m_open.setStoredViewState(l, u, m_xAxisInSeconds, QList<double>::fromVector(m_zoomHistory.starts()),
                                  QList<double>::fromVector(m_zoomHistory.ends()), shown);
    }
    if (m_plotDock)
        m_plotDock->setWindowTitle(title);
}

void PlotView::reloadVisiblePoints(double start, double end, double previousStart, double previousEnd)
{
    if (!d->mayLoad())
        return;
    if (!d->m_plot)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ZoomHistory::Step step(previousStart, previousEnd);
    for (int k = 0; k < d->m_curves.count(); ++k) {
        const evplot::QwtPlotCurve *c = d->m_curves.curve(k);
        const int n = int(c->dataSize());
        auto *array = dynamic_cast<const QwtPointArrayData *>(c->data());
        if (!isFileCurve(k) || n == 0 || !array)
            continue;
        const double *xs = array->xData().constData();
        // The level this range leaves, which going back returns to.
        const int before = curveLevel(k);
        if (start >= xs[0] && end <= xs[n - 1]) {
            lod::WindowRequest request = d->windowRequest(k, lod::WindowStep::Rescale, start, end);
            request.goFiner = true;
            request.visibleCount = plotnav::countInWindow(xs, n, start, end);
            if (d->reloadCurve(k, request))
                step.setLevel(k, before);
        } else {
            // A range beyond the loaded samples holds about as many as their
            // density says: no more than the level-jump threshold goes finer
            // as a band does; more loads a bounded level (at most two part
            // files).
            const double span = xs[n - 1] - xs[0];
            const double estimate = span > 0.0 ? (end - start) * (n - 1) / span : double(n);
            step.setLevel(k, before);
            if (estimate <= d->m_jumpLevelDecision) {
                lod::WindowRequest request = d->windowRequest(k, lod::WindowStep::Rescale, start, end);
                request.goFiner = true;
                request.visibleCount = int(estimate);
                if (d->reloadCurve(k, request))
                    continue;
            }
            d->reloadCurve(k, d->windowRequest(k, lod::WindowStep::MorePoints, start, end));
        }
    }
    d->m_zoomHistory.push(step);
    d->m_plot->setAxisScale(evplot::kTimeAxis, start, end);
    d->m_plot->replot();
    d->updateTimeRangeTitle();
    QApplication::restoreOverrideCursor();
}

namespace {

// Whether config is the stored view of the recording in folder.
bool configBelongsTo(const GraphicConfig *config, const QString &folder)
{
    return config && QDir::cleanPath(platform::normalizedDrivePath(config->folder()))
                         == QDir::cleanPath(platform::normalizedDrivePath(folder));
}

} // namespace

void PlotViewPrivate::dropGraphicConfig(bool write)
{
    if (!m_open.storedView())
        return;
    if (write)
        q->writeGraphicConfig();
    m_open.dropStoredView();
}

void PlotView::storedViewVoid(const RecordingFolder &recording)
{
    if (configBelongsTo(d->m_open.storedView(), recording.path()))
        d->dropGraphicConfig(false);
}

void PlotView::recordingImported(const RecordingFolder &recording)
{
    if (!d->m_offlinePlotOpen)
        return;
    // That folder's recording was replaced: its view state is void.
    storedViewVoid(recording);
    openRecordInPlot(recording.indexFile());
}

void PlotView::tableRecordingImported(const RecordingFolder &recording)
{
    if (!d->m_offlinePlotOpen)
        return;
    if (configBelongsTo(d->m_open.storedView(), recording.path())) {
        d->dropGraphicConfig(false);
    } else if (d->m_open.storedView()) {
        writeGraphicConfig();
        emit explorerPathChosen(recording.path());
    }
    openRecordInPlot(recording.indexFile());
}
