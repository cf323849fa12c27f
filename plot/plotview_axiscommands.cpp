// Commands on the axes of the offline plot: dots, all y axes, symmetric and
// fitted y axes, the legend's y-axis choice, the function keys and the switch
// of the time axis between date and time and seconds.
#include "plot/plotview.h"

#include "core/translation.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotzoomer.h"
#include "plot/graphicconfig.h"
#include "plot/timescale.h"
#include "recording/loading/recorddata.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <cmath>
#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_scale_div.h>
#include <qwt_symbol.h>

bool PlotView::isFileCurve(int curve) const
{
    return m_curves.contains(curve) && !m_curves.isTemporary(curve);
}

void PlotView::on_actionShowDots_toggled(bool on)
{
    if (openHelpFile(QStringLiteral("#AddDots"))) {
        const QSignalBlocker b1(m_form.showDots);
        m_form.showDots->setChecked(m_showDots);
        if (m_actionPlotShowDots) {
            const QSignalBlocker b2(m_actionPlotShowDots);
            m_actionPlotShowDots->setChecked(m_showDots);
        }
        return;
    }
    for (evplot::QwtPlotCurve *curve : m_curves.curves()) {
        const QColor color = curve->pen().color();
        curve->setSymbol(new QwtSymbol(on ? QwtSymbol::Ellipse : QwtSymbol::NoSymbol, QBrush(color), QPen(color),
                                       QSize(5, 5)));
    }
    if (m_actionPlotShowDots) {
        const QSignalBlocker b(m_actionPlotShowDots);
        m_actionPlotShowDots->setChecked(on);
    }
    m_showDots = on;
    if (m_plot)
        m_plot->replot();
}

void PlotView::on_actionEnableAllYAxes_toggled(bool on)
{
    if (openHelpFile(QStringLiteral("#_Toc"))) {
        const QSignalBlocker b(m_form.enableAllYAxes);
        m_form.enableAllYAxes->setChecked(m_allYAxesEnabled);
        return;
    }
    if (!m_plot) {
        m_allYAxesEnabled = on;
        return;
    }
    if (on) {
        for (int k = 0; k < m_curves.count(); ++k)
            m_plot->enableAxis(k, true);
        m_allYAxesEnabled = true;
        m_scalesHidden = false;
        m_scaleToggleButton->setText(QStringLiteral("<<"));
        m_scaleToggleButton->setEnabled(true);
    } else {
        for (int k = 0; k < m_curves.count(); ++k)
            m_plot->enableAxis(k, false);
        for (int axis : m_checkedYAxes)
            m_plot->enableAxis(axis, true);
        m_allYAxesEnabled = false;
        m_scaleToggleButton->setEnabled(false);
    }
    m_plot->replot();
}

void PlotView::makeYAxisSymmetric(int axis)
{
    if (!m_plot || axis < 0 || axis > 19)
        return;
    const QwtScaleDiv *div = m_plot->axisScaleDiv(axis);
    const double a = std::fabs(div->lowerBound());
    const double b = std::fabs(div->upperBound());
    const double m = b > a ? b : a;
    m_plot->setAxisScale(axis, -m, m);
    if (isFileCurve(axis) && m_graphicConfig)
        m_graphicConfig->setChannelYRange(m_curves.channel(axis), -m, m);
    m_plot->replot();
}

void PlotView::rescaleYAxisToVisibleData(int axis)
{
    if (!m_plot || axis < 0 || axis >= m_curves.count())
        return;
    const QwtScaleDiv *xDiv = m_plot->axisScaleDiv(20);
    const double lo = xDiv->lowerBound(), hi = xDiv->upperBound();
    double maximum = -1e9, minimum = 9999999999.0;
    bool any = false;
    const evplot::QwtPlotCurve *curve = m_curves.curve(axis);
    for (size_t i = 0; i < curve->dataSize(); ++i) {
        const QPointF p = curve->sample(int(i));
        if (p.x() > lo && p.x() < hi && std::isfinite(p.y())) {
            maximum = std::max(maximum, p.y());
            minimum = std::min(minimum, p.y());
            any = true;
        }
    }
    // No sample inside: the axis stays as it is (no inverted sentinel range).
    if (!any)
        return;
    m_plot->setAxisScale(axis, minimum, maximum);
    if (isFileCurve(axis) && m_graphicConfig)
        m_graphicConfig->setChannelYRange(m_curves.channel(axis), minimum, maximum);
    m_plot->replot();
}

void PlotView::chooseYAxis(evplot::QwtPlotItem *item, bool on)
{
    openHelpFile(QStringLiteral("#Legend"));
    if (!m_plot)
        return;
    const int axis = qMax(0, m_curves.indexOf(item));
    if (on) {
        if (!m_allYAxesEnabled)
            m_plot->enableAxis(axis, true);
        if (!m_checkedYAxes.contains(axis))
            m_checkedYAxes.append(axis);
        if (m_mouseTrackingOn) {
            m_form.mouseTracking->setChecked(false);
            emit mouseTrackingSwitchedOff();
        }
    } else {
        if (!m_allYAxesEnabled)
            m_plot->enableAxis(axis, false);
        m_checkedYAxes.removeOne(axis);
        if (m_checkedYAxes.isEmpty() && m_mouseTrackingOn) {
            m_form.mouseTracking->setChecked(false);
            if (m_actionPlotMouseTracking)
                m_actionPlotMouseTracking->setChecked(false);
            emit mouseTrackingSwitchedOff();
        }
    }
    m_plot->replot();
}

void PlotView::keyPressEvent(QKeyEvent *event)
{
    // The frame passes on every key: it has no other key use.
    if (!m_plotHasCurves || event->key() < Qt::Key_F1 || event->key() > Qt::Key_F8)
        return;
    const int n = event->key() - Qt::Key_F1;
    if (n >= m_curves.count())
        return;
    const QList<QWidget *> items = legendPixmapSerials();
    if (n >= items.size())
        return;
    auto *label = qobject_cast<QwtLegendLabel *>(items.at(n));
    if (!label)
        return;
    const bool checkNow = !label->isChecked();
    label->setChecked(checkNow);
    chooseYAxis(m_curves.curve(n), checkNow);
}

void PlotView::on_actionChangeXScale_triggered()
{
    if (openHelpFile(QStringLiteral("#ChangeXScale")))
        return;
    if (!m_plot)
        return;
    // Calculated curves hold values of the other time mode only: they go.
    removeFlaggedChannels();
    if (m_mouseTrackingOn) {
        m_mouseTrackingOn = false;
        m_form.mouseTracking->setChecked(false);
    }
    if (m_mouseTrackingAllOn) {
        m_mouseTrackingAllOn = false;
        m_form.mouseTrackingAll->setChecked(false);
    }
    emit xScaleChanging();

    m_xRangeEnd = -1e9;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const bool toSeconds = !m_xAxisInSeconds;
    bool scaleSet = false;
    for (int k = 0; k < m_curves.count(); ++k) {
        if (!isFileCurve(k))
            continue;
        // The curve's own channel, not the section at the curve's position.
        const int channel = m_curves.channel(k);
        const bool invert = m_curves.isInverted(k);
        const lod::LoadResult result = toSeconds ? m_recordData->loadForScaleChange(channel, k, invert)
                                                 : m_recordData->loadChannelLevel(channel, k, invert);
        if (result == lod::LoadResult::Failed) {
            QMessageBox::critical(window(), tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                                  tk("Tk:Evrin-Viewer:MENU_FILE").remove(QLatin1Char('&')) + QLatin1Char(' ') + tk("Tk:Evrin-Viewer:NOT_FOUND"),
                                  QMessageBox::Ok);
            // Samples in the other time base would be drawn far off the axis.
            m_curves.curve(k)->setSamples(QVector<double>(), QVector<double>());
            continue;
        }
        const std::vector<double> &xs = m_recordData->xValues();
        const std::vector<double> &ys = m_recordData->yValues();
        if (xs.empty())
            continue;
        if (toSeconds)
            m_plot->setAxisScaleDraw(20, new TimeScaleSeconds);
        else
            m_plot->setAxisScaleDraw(20, new TimeScale(0));
        if (xs.back() > m_xRangeEnd) {
            m_xRangeEnd = xs.back();
            m_plot->setAxisScale(20, xs.front(), xs.back());
            scaleSet = true;
        }
        const auto [minIt, maxIt] = std::minmax_element(ys.begin(), ys.end());
        if (*minIt == *maxIt)
            m_plot->setAxisScale(k, *minIt - 5.0, *minIt + 5.0);
        setCurveSamplesFromLoad(k);
        // The whole overview level is shown now, with no level to go back to.
        const int overview = m_recordData->overviewLevel(channel);
        m_recordData->setLevelOfChannel(channel, overview);
        m_recordData->setLevelHistory(k, {});
        m_curves.setLoadedLevel(k, overview);
        m_plot->setAxisTitle(20, toSeconds ? tk("Tk:Evrin-Viewer:X_AXIS_SEC_TITLE")
                                           : tk("Tk:Evrin-Viewer:X_AXIS_TIME_TITLE"));
    }
    Q_UNUSED(scaleSet);

    // Calculated curves belong to the old time base: they go, and so does
    // the zoom history.
    for (int k = m_curves.count() - 1; k >= 0; --k) {
        if (isFileCurve(k))
            continue;
        qDeleteAll(m_curves.take({k}));
        m_recordData->removeSampleVectorsFrom(k);
    }
    m_zoomHistory->first.clear();
    m_zoomHistory->second.clear();
    m_plot->replot();
    m_xAxisInSeconds = toSeconds;

    makeZoomer();
    updateTimeRangeTitle();
    QApplication::restoreOverrideCursor();
}
