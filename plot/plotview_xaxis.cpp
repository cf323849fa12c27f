// The x-axis dialog of the plot's context menu: typed start, end and division
// of the time axis.
#include "plot/plotview.h"
#include "plot/plotview_p.h"

#include "core/translation.h"
#include "plot/framework/plot.h"
#include "plot/timescale.h"
#include "plot/xaxisdialog.h"
#include "recording/loading/partfileindex.h"
#include "recording/loading/recorddata.h"

#include <algorithm>

#include <QApplication>
#include <QMessageBox>

#include <qwt_scale_div.h>
#include <qwt_scale_engine.h>

namespace {

// More ticks than this only make a grey band: the step is widened instead.
constexpr long long kMaxDivisionTicks = 1000;

} // namespace

bool PlotViewPrivate::shownRecordingSpan(double *first, double *last) const
{
    // The recording's edges: level 0's first and last samples.
    if (recordingEdges(m_xAxisInSeconds, first, last))
        return true;
    // Without a readable level 0, from each file curve's coarsest level: the
    // first sample of its first part and the last sample of its last part.
    const TimeColumn column = m_xAxisInSeconds ? TimeColumn::Time1 : TimeColumn::Time2;
    bool found = false;
    for (int k = 0; k < m_curves.count(); ++k) {
        if (m_curves.isTemporary(k))
            continue;
        const int channel = m_curves.channel(k);
        const std::string stem = recordData()->partStem(channel);
        const std::vector<PartFileEntry> *parts =
            m_open.partFileIndex().parts(stem, std::max(0, recordData()->overviewLevel(channel)), column);
        if (!parts || parts->empty())
            continue;
        const std::shared_ptr<const ParsedPart> tail =
            PartFileCache::get(recordData()->folder() + parts->back().name, column);
        if (!tail || tail->size() == 0)
            continue;
        const double a = parts->front().time(column);
        const double b = tail->times(column).back();
        *first = found ? std::min(*first, a) : a;
        *last = found ? std::max(*last, b) : b;
        found = true;
    }
    return found;
}

void PlotView::showXAxisDialog()
{
    if (!d->m_plot)
        return;
    const QwtScaleDiv *div = d->m_plot->axisScaleDiv(evplot::kTimeAxis);
    const QList<double> ticks = div ? div->ticks(QwtScaleDiv::MajorTick) : QList<double>();
    d->m_xAxisDialog = new XAxisConfigDialog(d->window(), d->m_xAxisInSeconds, div ? div->lowerBound() : 0.0,
                                          div ? div->upperBound() : 0.0, QVector<double>(ticks.begin(), ticks.end()));
    connect(d->m_xAxisDialog, &XAxisConfigDialog::applyRequested, this, &PlotView::newXConfigApplyClicked);
    d->m_xAxisDialog->show();
}

void PlotView::newXConfigApplyClicked()
{
    if (!d->m_open.unchanged())
        return;
    if (!d->m_xAxisDialog || !d->m_plot)
        return;
    // Only what lies in the recording can be shown; text that is no number, a
    // reversed range or one beyond the recording is refused before any load.
    double first = 0.0;
    double last = -1.0; // no span known: the range is left as typed
    d->shownRecordingSpan(&first, &last);
    const XRangeInput in = boundToRecording(d->m_xAxisDialog->input(), first, last);
    if (in.error != XRangeInput::None) {
        QMessageBox::warning(d->window(), tk("Tk:Evrin-Viewer:WARNING_TITLE"), tk("Tk:Evrin-Viewer:X_AXIS_CONFIG_ERROR"),
                             QMessageBox::Ok);
        return;
    }
    const QwtScaleDiv *div = d->m_plot->axisScaleDiv(evplot::kTimeAxis);
    const double lower = div ? div->lowerBound() : in.start;
    const double upper = div ? div->upperBound() : in.end;
    if (lower <= in.start && in.end <= upper && (in.start != lower || in.end != upper))
        reloadVisiblePoints(in.start, in.end, lower, upper);
    else
        d->applyXRange(in.start, in.end);

    if (in.division == 0.0) {
        d->m_xAxisDialog->close();
        return;
    }
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const double step = divisionStep(in.start, in.end, in.division, kMaxDivisionTicks);
    const long long planned = divisionTickCount(in.start, in.end, step);
    const QwtScaleDiv division = d->m_plot->axisScaleEngine(evplot::kTimeAxis)->divideScale(in.start, in.end,
                                                                          planned > 10 ? 3 : int(planned), 0, step);
    // The sparse labelling counts the ticks the division holds: with a start
    // on a multiple of the step it holds the start as well.
    const int ticks = division.ticks(QwtScaleDiv::MajorTick).size();
    if (!d->m_xAxisInSeconds)
        d->m_plot->setAxisScaleDraw(evplot::kTimeAxis, new TimeScale(ticks > 10 ? ticks - 1 : 0));
    d->m_plot->setAxisScaleDiv(evplot::kTimeAxis, division);
    d->m_xDivision = in.division;
    d->m_plot->replot();
    QApplication::restoreOverrideCursor();
    d->m_xAxisDialog->close();
}

void PlotViewPrivate::applyXRange(double start, double end)
{
    if (!m_plot)
        return;
    const QwtScaleDiv *div = m_plot->axisScaleDiv(evplot::kTimeAxis);
    if (m_curves.count() == 0 || !div) {
        m_plot->setAxisScale(evplot::kTimeAxis, start, end);
        m_plot->replot();
        return;
    }
    // The typed window is what the user asked for: it is loaded at a bounded
    // level and shown, and the view it replaces goes on the zoom history.
    q->reloadVisiblePoints(start, end, div->lowerBound(), div->upperBound());
}
