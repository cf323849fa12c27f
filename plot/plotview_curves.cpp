// Removing curves from the offline plot and bringing removed channels back.
#include "plot/plotview.h"

#include "core/translation.h"
#include "platform/latin1file.h"
#include "plot/channeldialogs.h"
#include "plot/curveremoval.h"
#include "plot/curvestyle.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotmagnifier.h"
#include "plot/framework/plotpanner.h"
#include "plot/graphicconfig.h"
#include "plot/timescale.h"
#include "recording/loading/recorddata.h"

#include <QAction>
#include <QDockWidget>
#include <QMessageBox>

#include <algorithm>

#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>

QString PlotView::shownRecordPath() const
{
    return m_recordFilePath.empty() ? QString() : platform::fromLatin1Name(m_recordFilePath);
}

void PlotView::on_actionDeleteCurves_triggered()
{
    m_deletingCurves = true;
    struct Done
    {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_deletingCurves};

    // The action is off without curves; there is nothing to remove then.
    if (!m_plot || m_curves.isEmpty())
        return;
    if (m_checkedYAxes.isEmpty()) {
        QMessageBox::information(window(), tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:DELETE_CURVE_INFO"), QMessageBox::Ok);
        return;
    }

    QVector<CurveRow> rows;
    QList<double> yMin;
    QList<double> yMax;
    for (int k = 0; k < m_curves.count(); ++k) {
        const QwtScaleDiv *div = m_plot->axisScaleDiv(k);
        yMin.append(div ? div->lowerBound() : 0.0);
        yMax.append(div ? div->upperBound() : 0.0);
        const CurveRecord &record = m_curves.at(k);
        setCurveSymbol(record.curve, QwtSymbol::NoSymbol);
        CurveRow row;
        row.temporary = record.temporary;
        row.title = record.title;
        row.shownTitle = m_curves.shownTitle(k);
        row.unit = record.unit;
        row.name = record.name;
        row.channel = record.channel;
        rows.append(row);
    }
    const CurveRemovalPlan plan = planCurveRemoval(rows, QVector<int>(m_checkedYAxes.begin(), m_checkedYAxes.end()),
                                                   m_fileChannelNames);
    m_fileChannelNames = plan.fileChannelNames;

    // Every removed curve gives up its model slot, so the later curves' level
    // histories and range codes move down with them.
    for (int k : plan.order)
        m_recordData->removeSampleVectorsFrom(k);
    removePositions(yMin, plan.order);
    removePositions(yMax, plan.order);
    deleteCurves(plan.order);
    m_plot->replot();
    m_checkedYAxes.clear();

    relayoutCurves(yMin, yMax);

    if (m_mouseTrackingOn) {
        m_mouseTrackingOn = false;
        m_form.mouseTracking->setChecked(false);
        if (m_actionPlotMouseTracking)
            m_actionPlotMouseTracking->setChecked(false);
        emit oneCurveTrackingStopped();
    }
    emit curvesRemoved();
    rebuildAxisTools();
    on_actionShowDots_toggled(m_form.showDots->isChecked());
    m_plot->updateAxes();
    m_plot->replot();

    if (!plan.fileChannels.isEmpty()) {
        QMessageBox box(QMessageBox::Question, tk("Tk:Evrin-Viewer:EVRIN_VIEWER"),
                        tk("Tk:Evrin-Viewer:DELETE_CURVE_INFO_1"), QMessageBox::Yes | QMessageBox::No, window());
        box.setDefaultButton(QMessageBox::No);
        const bool deleteFiles = box.exec() == QMessageBox::Yes;
        // Files only go when their deletion really started; otherwise the
        // channel stays in the recording and can be added back.
        const bool started = deleteFiles
            && startDeleteFiles(plan.fileTitles, plan.fileUnits, plan.fileNames, plan.fileChannels);
        if (m_graphicConfig) {
            for (int channel : plan.fileChannels)
                m_graphicConfig->deleteChannel(channel, started);
        }
    }

    emit curveDeletionDone();
    m_deletingCurves = false;
    emit curvesChanged();
}

void PlotView::removeFlaggedChannels()
{
    if (!m_plot)
        return;
    m_zoomHistory->first.clear();
    m_zoomHistory->second.clear();
    // The checked curves that stay are checked again after the new layout,
    // which makes their legend items anew.
    QList<evplot::QwtPlotCurve *> checkedCurves;
    for (int axis : qAsConst(m_checkedYAxes))
        if (m_curves.contains(axis) && !m_curves.isTemporary(axis))
            checkedCurves << m_curves.curve(axis);
    for (int k = m_curves.count() - 1; k >= 0; --k) {
        if (!m_curves.isTemporary(k))
            continue;
        // The slot goes too, or the later file curves would read the
        // histories and range codes of their neighbours.
        m_recordData->removeSampleVectorsFrom(k);
        deleteCurves({k});
    }
    // Each axis fitted to its curve's samples; a flat curve gets 5 either side.
    QList<double> yMin;
    QList<double> yMax;
    for (int j = 0; j < m_curves.count(); ++j) {
        const QRectF r = m_curves.curve(j)->boundingRect();
        const bool flat = r.top() == r.bottom();
        yMin.append(flat ? r.top() - 5.0 : r.top());
        yMax.append(flat ? r.bottom() + 5.0 : r.bottom());
    }
    relayoutCurves(yMin, yMax);
    m_checkedYAxes.clear();
    for (evplot::QwtPlotCurve *curve : qAsConst(checkedCurves)) {
        const int axis = m_curves.indexOf(curve);
        if (axis < 0)
            continue;
        m_checkedYAxes.append(axis);
        if (m_legend) {
            const QVariant info = QVariant::fromValue(static_cast<evplot::QwtPlotItem *>(curve));
            if (auto *label = qobject_cast<QwtLegendLabel *>(m_legend->legendWidget(info)))
                label->setChecked(true);
        }
    }
    for (int j = 0; j < m_curves.count(); ++j)
        m_plot->setAxisTitle(j, lookupChannelAttribute(m_curves.shownTitle(j)));
    if (m_mouseTrackingOn) {
        m_mouseTrackingOn = false;
        m_form.mouseTracking->setChecked(false);
        if (m_actionPlotMouseTracking)
            m_actionPlotMouseTracking->setChecked(false);
        emit oneCurveTrackingStopped();
    }
    // The axis tools are made anew, so the moved curves' axes keep theirs.
    rebuildAxisTools();
    m_fileChannelNames.clear();
    m_plot->updateAxes();
}

QString PlotView::lookupChannelAttribute(const QString &name) const
{
    const int shown = m_curves.indexOfName(name);
    if (shown >= 0)
        return m_curves.title(shown);
    const auto bare = [](QString s) {
        s.remove(QLatin1Char('\n'));
        s.remove(QLatin1Char('\t'));
        s.remove(QLatin1Char('\r'));
        return s;
    };
    const QString wanted = QStringLiteral("Name=") + name;
    for (int i = 0; i + 1 < m_recordDescriptionLines.size(); ++i) {
        if (bare(m_recordDescriptionLines.at(i)) != wanted)
            continue;
        const QString next = m_recordDescriptionLines.at(i + 1);
        const int eq = next.indexOf(QLatin1Char('='));
        return eq < 0 ? QString() : bare(next.mid(eq + 1));
    }
    return QString();
}

evplot::QwtPlotCurve *PlotView::appendCurve(CurveRecord record, const QString &title, const QColor &color,
                                           const std::function<void(int)> &setSamples)
{
    auto *curve = new evplot::QwtPlotCurve(QString());
    record.curve = curve;
    const int axis = m_curves.append(record);
    curve->setAxes(20, axis);
    curve->setTitle(title);
    curve->setLegendAttribute(evplot::QwtPlotCurve::LegendShowLine, true);
    curve->setPen(QPen(color, 0));
    setAxisColor(m_plot, axis, color);
    curve->setStyle(evplot::QwtPlotCurve::Lines);
    setSamples(axis);
    curve->attach(m_plot);
    m_plot->axisWidget(axis)->installEventFilter(this);
    return curve;
}

void PlotView::addCalculatedCurve(const QVector<double> &times, const QVector<double> &values, const QString &unit,
                                  const QString &name)
{
    if (!m_plot || times.isEmpty() || values.size() != times.size())
        return;
    const int i = m_curves.count();
    m_xRangeEnd = -1e9;
    m_plotHasCurves = true;
    m_plot->enableAxis(i, true);
    if (m_xAxisInSeconds) {
        m_plot->setAxisTitle(20, tk("Tk:Evrin-Viewer:X_AXIS_SEC_TITLE"));
        m_plot->setAxisScaleDraw(20, new TimeScaleSeconds);
    } else {
        m_plot->setAxisTitle(20, tk("Tk:Evrin-Viewer:X_AXIS_TIME_TITLE"));
        m_plot->setAxisScaleDraw(20, new TimeScale(0));
    }
    const QString title = name + QStringLiteral(" [") + unit + QLatin1Char(']');
    m_plot->setAxisTitle(i, title);
    const auto [tMin, tMax] = std::minmax_element(times.begin(), times.end());
    if (m_xRangeEnd < *tMax) {
        m_xRangeEnd = *tMax;
        m_plot->setAxisScale(20, *tMin, m_xRangeEnd);
    }
    const auto [vMin, vMax] = std::minmax_element(values.begin(), values.end());
    if (*vMin == *vMax)
        m_plot->setAxisScale(i, *vMin - 5.0, *vMin + 5.0);
    else
        m_plot->setAxisScale(i, *vMin, *vMax);

    CurveRecord record;
    record.name = name;
    record.unit = unit;
    record.title = title;
    record.temporary = true;
    appendCurve(record, name, QColor(m_channelColors[i % 10]),
                [&](int axis) { m_curves.curve(axis)->setSamples(times, values); });
    // Magnifier and panner j act on y axis j only, the plot's own pair on x.
    rebuildAxisTools();
    m_plot->replot();
    if (m_form.showDots->isChecked())
        on_actionShowDots_toggled(true);
}

void PlotView::setXRange(double start, double end)
{
    m_xRangeStart = start;
    m_xRangeEnd = end;
}

void PlotView::deleteCurves(const QVector<int> &descending)
{
    for (int k : descending) {
        for (evplot::QwtPlotCurve *curve : m_curves.take({k})) {
            curve->detach();
            delete curve;
            m_plot->enableAxis(k, false);
        }
    }
}

void PlotView::relayoutCurves(const QList<double> &yMin, const QList<double> &yMax)
{
    for (int j = 0; j < 8; ++j) {
        if (j < m_curves.count()) {
            evplot::QwtPlotCurve *curve = m_curves.curve(j);
            const QColor color(m_channelColors[j]);
            curve->detach();
            curve->attach(m_plot);
            curve->setPen(QPen(color, 0));
            m_plot->enableAxis(j, true);
            m_plot->setAxisTitle(j, curve->title().text() + QStringLiteral(" [") + m_curves.unit(j)
                                        + QLatin1Char(']'));
            m_plot->setAxisScale(j, yMin.value(j), yMax.value(j));
            setAxisColor(m_plot, j, color);
            curve->setAxes(20, j);
        } else {
            m_plot->enableAxis(j, false);
        }
    }
}

void PlotView::rebuildAxisTools()
{
    qDeleteAll(m_axisMagnifiers);
    qDeleteAll(m_axisPanners);
    m_axisMagnifiers.clear();
    m_axisPanners.clear();
    delete m_magnifier;
    delete m_panner;
    m_magnifier = nullptr;
    m_panner = nullptr;
    for (int k = 0; k < m_curves.count(); ++k) {
        m_axisMagnifiers.append(new evplot::QwtPlotMagnifier(m_plot, m_plot->axisWidget(k)));
        m_axisPanners.append(new evplot::QwtPlotPanner(m_plot->canvas(), m_plot->axisWidget(k)));
    }
    setUpAxisTools();
}

void PlotView::showAddChannelDialog()
{
    QStringList names;
    if (m_graphicConfig)
        names = deletedChannelNames(*m_graphicConfig, m_graphicConfig->recordCount());
    if (names.isEmpty()) {
        QMessageBox::information(window(), tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:ADD_NEW_CHANNEL_INFO"),
                                 QMessageBox::Ok);
        return;
    }
    if (m_addChannelDialog)
        m_addChannelDialog->deleteLater();
    m_addChannelDialog = new AddChannelDialog(m_plotDock ? static_cast<QWidget *>(m_plotDock) : window(), names);
    connect(m_addChannelDialog, &AddChannelDialog::applyRequested, this, &PlotView::applyAddChannel);
    m_addChannelDialog->show();
}

void PlotView::applyAddChannel()
{
    if (!m_addChannelDialog)
        return;
    const QStringList names = m_addChannelDialog->selectedNames();
    if (m_graphicConfig) {
        for (const QString &name : names)
            m_graphicConfig->restoreChannel(name);
    }
    m_addChannelDialog->close();
    // The recording shown, not whatever the explorer last pointed at.
    const QString path = shownRecordPath();
    if (!path.isEmpty())
        openRecordInPlot(path);
}
