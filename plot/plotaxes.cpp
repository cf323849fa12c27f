/*
 * Keeps the plot's y axes and the tools on them in step with the curve table the host supplies,
 * where curve position k draws against y axis k and the time axis is separate. addAxisTools builds
 * one magnifier and panner per curve axis, and setUpAxisTools then adds the time axis' pair and
 * limits every pair to its own axis, so rebuildAxisTools drops, adds and sets up in that order.
 * Axis visibility is shared between the "all y axes" switch, the hide button and the legend
 * through m_allYAxesEnabled, m_scalesHidden and m_checkedYAxes. The rescaling methods set an axis
 * range and, for curves loaded from file, also hand it to the host's stored view through
 * storeYRange.
 */
#include "plot/plotaxes.h"

#include "plot/curvestyle.h"
#include "plot/curvetable.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotmagnifier.h"
#include "plot/framework/plotpanner.h"
#include "plot/framework/plotzoomer.h"
#include "plot/graphicconfig.h"

#include <QAction>
#include <QPushButton>
#include <cmath>
#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>

PlotAxes::PlotAxes(std::unique_ptr<PlotAxesHost> host, QObject *parent)
    : QObject(parent)
    , m_host(std::move(host))
{
    // The switch is optional; without one, m_allYAxesEnabled keeps its default true unless the
    // slot is called directly.
    if (QAction *enableAll = m_host->enableAllYAxes())
        connect(enableAll, &QAction::toggled, this, &PlotAxes::on_actionEnableAllYAxes_toggled);
}

// The tools are children of the plot's widgets, which delete them.
PlotAxes::~PlotAxes() = default;

bool PlotAxes::isFileCurve(int curve) const
{
    const CurveTable &curves = m_host->curves();
    // A file curve has a position in the table and is not temporary; only such curves map to a
    // channel whose range the stored view can keep.
    return curves.hasPosition(curve) && !curves.isTemporary(curve);
}

void PlotAxes::storeYRange(int axis, double lower, double upper)
{
    // The axis index doubles as the curve position; it is turned into the curve's channel before
    // going to the host, and nothing is stored without a held stored view.
    if (isFileCurve(axis) && m_host->storedView())
        m_host->storeYRange(m_host->curves().channel(axis), lower, upper);
}

QPushButton *PlotAxes::createScaleToggleButton()
{
    // The caller takes the button over; m_scaleToggleButton is a QPointer, so it reads null once
    // the dock deletes it and every use below checks for that.
    m_scaleToggleButton = new QPushButton(QStringLiteral("<<"));
    m_scaleToggleButton->setObjectName(QStringLiteral("scaleToggleButton"));
    m_scaleToggleButton->setFixedSize(22, 20);
    // It starts disabled; enableScaleToggle or the switch turning on enables it.
    m_scaleToggleButton->setEnabled(false);
    connect(m_scaleToggleButton, &QPushButton::clicked, this, &PlotAxes::hideScaleWasClicked);
    return m_scaleToggleButton;
}

void PlotAxes::enableScaleToggle()
{
    // While the switch limits the axes to the legend's checked ones, the button stays disabled.
    if (m_allYAxesEnabled && m_scaleToggleButton)
        m_scaleToggleButton->setEnabled(true);
}

void PlotAxes::addAxisTools(int axis)
{
    evplot::QwtPlot *plot = m_host->plot();
    // Pairs are appended by position, so the p-th magnifier and panner belong to curve axis p;
    // setUpAxisTools relies on that index, so each curve's pair must be added before it runs.
    m_axisMagnifiers.append(new evplot::QwtPlotMagnifier(plot, plot->axisWidget(axis)));
    m_axisPanners.append(new evplot::QwtPlotPanner(plot->canvas(), plot->axisWidget(axis)));
}

void PlotAxes::setUpAxisTools()
{
    evplot::QwtPlot *plot = m_host->plot();
    m_magnifier = new evplot::QwtPlotMagnifier(plot, plot->axisWidget(evplot::kTimeAxis));
    // No single button is 5: dragging never zooms, only the wheel does.
    m_magnifier->setMouseButton(Qt::MouseButton(5), Qt::NoModifier);
    m_panner = new evplot::QwtPlotPanner(plot->canvas(), plot->axisWidget(evplot::kTimeAxis));
    // Each tool works on its own axis only: the time axis' pair on it, curve
    // p's pair on y axis p.
    for (int axis = 0; axis < evplot::QwtPlot::axisCnt; ++axis) {
        m_magnifier->setAxisEnabled(axis, axis == evplot::kTimeAxis);
        m_panner->setAxisEnabled(axis, axis == evplot::kTimeAxis);
    }
    // The filter is optional; when present it watches the time axis widget.
    if (QObject *filter = m_host->timeAxisFilter())
        plot->axisWidget(evplot::kTimeAxis)->installEventFilter(filter);
    // Both lists are filled together by addAxisTools, so they have the same size and index p of
    // each belongs to axis p.
    for (int p = 0; p < m_axisMagnifiers.size(); ++p) {
        m_axisMagnifiers[p]->setMouseButton(Qt::MouseButton(5), Qt::NoModifier);
        for (int axis = 0; axis < evplot::QwtPlot::axisCnt; ++axis) {
            m_axisMagnifiers[p]->setAxisEnabled(axis, axis == p);
            m_axisPanners[p]->setAxisEnabled(axis, axis == p);
        }
    }
}

void PlotAxes::dropMagnifiersAndPanners()
{
    // The lists are cleared and the pointers nulled after deleting, so a second drop or a later
    // rebuild never touches deleted tools.
    qDeleteAll(m_axisMagnifiers);
    qDeleteAll(m_axisPanners);
    m_axisMagnifiers.clear();
    m_axisPanners.clear();
    delete m_magnifier;
    delete m_panner;
    m_magnifier = nullptr;
    m_panner = nullptr;
}

void PlotAxes::dropAxisTools()
{
    dropMagnifiersAndPanners();
    dropZoomer();
}

void PlotAxes::rebuildAxisTools()
{
    // The zoomer stays: its history belongs to the time axis.
    dropMagnifiersAndPanners();
    // One pair per current curve, positions 0..count-1; setUpAxisTools comes last because it only
    // configures pairs already in the lists.
    for (int k = 0; k < m_host->curves().count(); ++k)
        addAxisTools(k);
    setUpAxisTools();
}

void PlotAxes::makeZoomer()
{
    evplot::QwtPlot *plot = m_host->plot();
    // A previous zoomer is deleted first, so calling this twice leaves one zoomer with a fresh
    // history; on null the delete does nothing.
    delete m_zoomer;
    m_zoomer = new evplot::QwtPlotZoomer(evplot::kTimeAxis, 9, plot->canvas(), false);
    plot->setCanvasBackground(QBrush(Qt::white));
    m_zoomer->setRubberBandPen(QPen(Qt::black));
    m_zoomer->setTrackerPen(QPen(Qt::black));
    m_zoomer->setMousePattern(QwtEventPattern::MouseSelect2, Qt::RightButton, Qt::ControlModifier);
    m_zoomer->setMousePattern(QwtEventPattern::MouseSelect3, Qt::RightButton);
    // The picker's selected polygon and the zoomer's zoomed rectangle are forwarded as this
    // object's own signals.
    connect(m_zoomer, &QwtPicker::selected, this, qOverload<const QPolygon &>(&PlotAxes::bandSelected));
    connect(m_zoomer, &evplot::QwtPlotZoomer::zoomed, this, &PlotAxes::zoomedBack);
}

void PlotAxes::dropZoomer()
{
    delete m_zoomer;
    m_zoomer = nullptr;
}

void PlotAxes::on_actionEnableAllYAxes_toggled(bool on)
{
    // When help was shown instead, the action is put back to the current state; the QSignalBlocker
    // keeps setChecked from calling this slot again.
    if (m_host->openHelpFile(QStringLiteral("#_Toc"))) {
        QAction *enableAll = m_host->enableAllYAxes();
        const QSignalBlocker b(enableAll);
        enableAll->setChecked(m_allYAxesEnabled);
        return;
    }
    evplot::QwtPlot *plot = m_host->plot();
    // Before the plot exists only the flag changes and no axis is touched.
    if (!plot) {
        m_allYAxesEnabled = on;
        return;
    }
    const int count = m_host->curves().count();
    if (on) {
        for (int k = 0; k < count; ++k)
            plot->enableAxis(k, true);
        m_allYAxesEnabled = true;
        // Every axis is shown now, so m_scalesHidden is reset and the button's "<<" text matches;
        // the next click on it hides them.
        m_scalesHidden = false;
        if (m_scaleToggleButton) {
            m_scaleToggleButton->setText(QStringLiteral("<<"));
            m_scaleToggleButton->setEnabled(true);
        }
    } else {
        // All curve axes are hidden first, then only the legend's checked ones shown again; e.g.
        // three curves with [2] checked leave only axis 2 visible.
        for (int k = 0; k < count; ++k)
            plot->enableAxis(k, false);
        for (int axis : qAsConst(m_checkedYAxes))
            plot->enableAxis(axis, true);
        m_allYAxesEnabled = false;
        if (m_scaleToggleButton)
            m_scaleToggleButton->setEnabled(false);
    }
    plot->replot();
}

void PlotAxes::hideScaleWasClicked()
{
    evplot::QwtPlot *plot = m_host->plot();
    if (!plot)
        return;
    // m_scalesHidden false disables every curve axis, true enables them, and the flag flips
    // afterwards: a first click with scales shown hides them and shows ">>".
    for (int k = 0; k < m_host->curves().count(); ++k)
        plot->enableAxis(k, m_scalesHidden);
    if (m_scaleToggleButton)
        m_scaleToggleButton->setText(m_scalesHidden ? QStringLiteral("<<") : QStringLiteral(">>"));
    m_scalesHidden = !m_scalesHidden;
    plot->replot();
}

void PlotAxes::chooseYAxis(evplot::QwtPlotItem *item, bool on)
{
    // Unlike the switch, the help result is ignored here and the choice goes ahead.
    m_host->openHelpFile(QStringLiteral("#Legend"));
    evplot::QwtPlot *plot = m_host->plot();
    if (!plot)
        return;
    // A negative index is clamped to axis 0.
    const int axis = qMax(0, m_host->curves().indexOf(item));
    if (on) {
        // With the switch on every axis is already shown, so only the checked list changes; with
        // it off the axis appears or disappears at once.
        if (!m_allYAxesEnabled)
            plot->enableAxis(axis, true);
        // The list keeps no duplicates and keeps the order in which axes were first checked.
        if (!m_checkedYAxes.contains(axis))
            m_checkedYAxes.append(axis);
    } else {
        if (!m_allYAxesEnabled)
            plot->enableAxis(axis, false);
        m_checkedYAxes.removeOne(axis);
    }
    // Emitted after the list is updated, so listeners read the new list.
    emit yAxisChosen(on);
    plot->replot();
}

void PlotAxes::makeYAxisSymmetric(int axis)
{
    evplot::QwtPlot *plot = m_host->plot();
    if (!plot || axis < 0 || axis > 19)
        return;
    const QwtScaleDiv *div = plot->axisScaleDiv(axis);
    // The range becomes symmetric around zero with the larger magnitude: -2..5 becomes -5..5, and
    // 3..8 becomes -8..8.
    const double a = std::fabs(div->lowerBound());
    const double b = std::fabs(div->upperBound());
    const double m = b > a ? b : a;
    plot->setAxisScale(axis, -m, m);
    storeYRange(axis, -m, m);
    plot->replot();
}

void PlotAxes::rescaleYAxisToVisibleData(int axis)
{
    evplot::QwtPlot *plot = m_host->plot();
    if (!plot || axis < 0 || axis >= m_host->curves().count())
        return;
    const QwtScaleDiv *xDiv = plot->axisScaleDiv(evplot::kTimeAxis);
    const double lo = xDiv->lowerBound(), hi = xDiv->upperBound();
    // The sentinels are never used as a range; the any flag decides whether a sample was found.
    double maximum = -1e9, minimum = 9999999999.0;
    bool any = false;
    const evplot::QwtPlotCurve *curve = m_host->curves().curve(axis);
    for (size_t i = 0; i < curve->dataSize(); ++i) {
        const QPointF p = curve->sample(int(i));
        // Only samples strictly inside the visible time window with a finite y count: with a
        // window of 10..20, samples at x 10, 15 and 20 leave only x 15.
        if (p.x() > lo && p.x() < hi && std::isfinite(p.y())) {
            maximum = std::max(maximum, p.y());
            minimum = std::min(minimum, p.y());
            any = true;
        }
    }
    // No sample inside: the axis stays as it is (no inverted sentinel range).
    if (!any)
        return;
    plot->setAxisScale(axis, minimum, maximum);
    storeYRange(axis, minimum, maximum);
    plot->replot();
}

void PlotAxes::fitYAxesToCurves()
{
    // A y axis zoomed into a detail would leave its curve off the scale.
    evplot::QwtPlot *plot = m_host->plot();
    const CurveTable &curves = m_host->curves();
    for (int k = 0; k < curves.count(); ++k) {
        const evplot::QwtPlotCurve *c = curves.curve(k);
        if (c->dataSize() == 0)
            continue;
        // QRectF's top is its smaller y, so lower is the curve's minimum and upper its maximum.
        const QRectF r = c->boundingRect();
        double lower = r.top(), upper = r.bottom();
        // A flat curve at y 3 gets the range -2..8.
        if (lower == upper) {
            lower -= 5.0;
            upper += 5.0;
        }
        // This skips NaN bounds, for which every comparison is false, as well as inverted ones.
        if (!(lower < upper))
            continue;
        plot->setAxisScale(k, lower, upper);
        storeYRange(k, lower, upper);
    }
}

void PlotAxes::relayoutCurves(const QList<double> &yMin, const QList<double> &yMax)
{
    evplot::QwtPlot *plot = m_host->plot();
    const CurveTable &curves = m_host->curves();
    // Only positions 0..7 are handled: axes among them with no curve are hidden, and curves beyond
    // 7 are left as they are.
    for (int j = 0; j < 8; ++j) {
        if (j < curves.count()) {
            evplot::QwtPlotCurve *curve = curves.curve(j);
            const QColor color(m_host->channelColor(j));
            // Detaching and then attaching leaves each listed curve attached to this plot, whether
            // or not it was attached before.
            curve->detach();
            curve->attach(plot);
            curve->setPen(QPen(color, 0));
            plot->enableAxis(j, true);
            // The axis title reads as the curve's title followed by its unit in brackets.
            setCurveAxisTitle(plot, j, curve->title().text() + QStringLiteral(" [") + curves.unit(j)
                                           + QLatin1Char(']'));
            // QList::value yields 0.0 for a missing index, so short lists give that axis a bound
            // of 0.
            plot->setAxisScale(j, yMin.value(j), yMax.value(j));
            setAxisColor(plot, j, color);
            curve->setAxes(evplot::kTimeAxis, j);
        } else {
            plot->enableAxis(j, false);
        }
    }
}

void PlotAxes::yWasModified()
{
    evplot::QwtPlot *plot = m_host->plot();
    // Without a plot or a stored view there is nowhere to store the ranges.
    if (!plot || !m_host->storedView())
        return;
    const CurveTable &curves = m_host->curves();
    for (int k = 0; k < curves.count(); ++k) {
        if (!isFileCurve(k))
            continue;
        const QwtScaleDiv *div = plot->axisScaleDiv(k);
        storeYRange(k, div->lowerBound(), div->upperBound());
    }
}
