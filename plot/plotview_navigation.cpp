// Navigation in the offline plot: the view's event filter on the plot's
// axes, the wheel zoom with level of detail, the scroll, the rubber-band zoom
// and the zoom history.
#include "core/actionlog.h"
#include "plot/plotview.h"
#include "plot/plotview_p.h"
#include "plot/automaticxaxisupdate.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotmagnifier.h"
#include "plot/framework/plotzoomer.h"
#include "plot/graphicconfig.h"
#include "plot/plotnavigation.h"
#include "plot/timescale.h"
#include "plot/xaxisrange.h"
#include "plot/updatescreenzoomwheel.h"
#include "recording/loading/recorddata.h"

#include <QApplication>
#include <QDateTime>
#include <QMouseEvent>
#include <QWheelEvent>
#include <qwt_scale_div.h>
#include <qwt_scale_engine.h>
#include <qwt_scale_widget.h>

namespace {

// Date and time of x truncated to whole seconds, as the log shows it.
QString logTime(double x)
{
    // x is taken as seconds since the epoch; the cast truncates toward zero, so 12.9 and 12.1 both
    // log as second 12.
    return ActionLog::timeText(QDateTime::fromSecsSinceEpoch(qint64(x)));
}

// The x array is found only when the curve holds QwtPointArrayData; any other data gives nullptr,
// which every caller here treats as a curve with no usable samples. The pointer points into the
// curve's own data, so it is read before that curve's samples are set again.
const double *curveX(const evplot::QwtPlotCurve *curve)
{
    auto *array = dynamic_cast<const QwtPointArrayData *>(curve->data());
    return array ? array->xData().constData() : nullptr;
}

// The wheel step's plan for the window [xMin, xMax]: the reload and the
// parts parsed ahead for it both ask here.
WheelZoom::Plan wheelPlan(const PlotViewPrivate *d, double xMin, double xMax)
{
    // The window is widened on both sides by a margin derived from the visible width and
    // m_screenBufferDivisor, so that small moves after the reload still find loaded samples.
    const double margin = plotnav::reloadMargin(xMax - xMin, d->m_screenBufferDivisor);
    // One entry per curve in slot order, so plan.curves[k] always belongs to curve k; curves not
    // read from files keep fromFile false and nothing else is filled.
    std::vector<WheelZoom::Curve> curves(size_t(d->m_curves.count()));
    for (int k = 0; k < d->m_curves.count(); ++k) {
        WheelZoom::Curve &c = curves[size_t(k)];
        c.fromFile = d->q->isFileCurve(k);
        if (!c.fromFile)
            continue;
        const evplot::QwtPlotCurve *curve = d->m_curves.curve(k);
        c.x = curveX(curve);
        c.count = int(curve->dataSize());
        // The request asks for more points over the widened window at the channel's current level.
        c.window = d->windowRequest(k, lod::WindowStep::MorePoints, xMin - margin, xMax + margin);
    }
    // The plan decides, curve by curve, whether to reload and whether to try a level jump, with
    // m_jumpLevelDecision as the point-count threshold.
    return d->m_wheelZoom.plan(curves, xMin, xMax, d->m_jumpLevelDecision);
}

} // namespace

// Every path returns false, so the plot's own tools still receive each event; the filter only arms
// the deferral timers that run the reloads later.
bool PlotView::eventFilter(QObject *watched, QEvent *event)
{
    // Before a plot exists there is nothing to watch and nothing is emitted.
    if (!d->m_plot)
        return false;
    // The tracking read-outs see every event first.
    emit plotEventSeen(watched, event);
    // The time axis has its own widget; the y axes are told apart below by their axis index, which
    // is the curve's position.
    QWidget *timeAxis = d->m_plot->axisWidget(evplot::kTimeAxis);
    const QEvent::Type type = event->type();
    if (watched == timeAxis) {
        if (type == QEvent::Wheel) {
            const auto *wheel = static_cast<QWheelEvent *>(event);
            const int delta = wheel->angleDelta().y();
            // A wheel zoom drops the tick division a scroll would otherwise apply again in
            // scrollMouseRelease.
            d->m_xDivision = 0.0;
            // A step is a zoom-in when it makes the visible range narrower.
            const double factor = d->m_axes->timeMagnifier() ? d->m_axes->timeMagnifier()->wheelFactor() : 0.9;
            d->m_wheelZoom.setZoomIn(plotnav::wheelStepNarrows(delta, factor));
            if (d->m_context.actionLog)
                d->m_context.actionLog->writeEntry(d->m_wheelZoom.zoomIn() ? ActionLogKind::ZOOM_IN : ActionLogKind::ZOOM_OUT,
                                        d->m_wheelZoom.zoomIn() ? QStringLiteral("Expanding with wheel")
                                                      : QStringLiteral("Retracting with wheel"));
            // Each wheel step restarts the delay, so a burst of steps leads to one zoomXwithWheel
            // call when the timer finally fires.
            if (d->m_screenZoomTimer) {
                d->m_screenZoomTimer->restartTimer();
                d->m_screenZoomTimer->setZoomPending(true);
            }
            // After the magnifier has rescaled the axis for this event: the
            // user's pause before the reload is long enough for the parse.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    // The queued call can run after the timer already fired and cleared the
                    // pending zoom, or after the view began closing; then nothing is prefetched.
                    if (!d->m_plot || !d->m_screenZoomTimer || !d->m_screenZoomTimer->zoomPending() || !d->canLoad())
                        return;
                    const QwtScaleDiv *div = d->m_plot->axisScaleDiv(evplot::kTimeAxis);
                    // Queued, this reads the axis after the magnifier has applied this step, the
                    // same window zoomXwithWheel later plans from.
                    const WheelZoom::Plan plan = wheelPlan(d.get(), div->lowerBound(), div->upperBound());
                    // The reload will read these whatever their size.
                    if (const PartFileIndex *parts = d->m_open.partFileIndex())
                        plotnav::prefetchPartsInBackground(d->m_open.index().folder(), *parts,
                                                           plan.parts(d->m_open.index()), d->m_xAxisInSeconds, false);
                },
                Qt::QueuedConnection);
        } else if (type == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // Releasing the left button over the time axis arms the scroll reload; the delay
            // restarts so a quick new drag postpones it.
            if (d->m_context.actionLog)
                d->m_context.actionLog->writeEntry(ActionLogKind::SCROLL,
                                        QStringLiteral("Mouse released, restart time (2 seconds) to scroll event start."));
            if (d->m_screenZoomTimer) {
                d->m_screenZoomTimer->restartTimer();
                d->m_screenZoomTimer->setScrollPending(true);
            }
        } else if (type == QEvent::MouseButtonPress &&
                   static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // While the button is held the pending scroll is cleared, so a timer firing mid-drag
            // starts no reload.
            if (d->m_context.actionLog)
                d->m_context.actionLog->writeEntry(ActionLogKind::SCROLL,
                                        QStringLiteral("Mouse pressed, time event canceled until user release the button."));
            if (d->m_screenZoomTimer)
                d->m_screenZoomTimer->setScrollPending(false);
        }
        return false;
    }
    // Only a release or wheel event on a y axis widget arms the y update; axis ids 0 to count-1
    // are the curves' own axes.
    if (type == QEvent::MouseButtonRelease || type == QEvent::Wheel) {
        for (int k = 0; k < d->m_curves.count(); ++k) {
            if (watched == d->m_plot->axisWidget(k)) {
                if (d->m_screenZoomTimer) {
                    d->m_screenZoomTimer->restartTimer();
                    // When the timer fires the pending y update reaches PlotAxes::yWasModified.
                    d->m_screenZoomTimer->setYPending(true);
                }
                // An axis widget belongs to one curve only, so the search stops at the first
                // match.
                break;
            }
        }
    }
    return false;
}

// Parses in the background the parts of the next finer level for every file curve over the visible
// window plus margin, so that a following zoom-in finds them ready.
void PlotViewPrivate::prefetchNextFinerLevel()
{
    if (!m_plot)
        return;
    const QwtScaleDiv *div = m_plot->axisScaleDiv(evplot::kTimeAxis);
    const double lower = div->lowerBound(), upper = div->upperBound();
    const double margin = plotnav::reloadMargin(upper - lower, m_screenBufferDivisor);
    std::vector<plotnav::PartRequest> requests;
    for (int k = 0; k < m_curves.count(); ++k) {
        if (!q->isFileCurve(k))
            continue;
        const int channel = m_curves.channel(k);
        const int level = m_shown.level(channel);
        // Finer levels have smaller numbers; when the step cannot go finer, as at level 0, finer
        // is not below level and the channel asks for nothing.
        const int finer = lod::levelAfterStep(level, lod::WindowStep::Finer, m_open.index().overviewLevel(channel));
        if (finer < level)
            requests.push_back({m_open.index().partStem(channel), finer, lower - margin, upper + margin});
    }
    // With no part file index, nothing is prefetched.
    if (const PartFileIndex *parts = m_open.partFileIndex())
        plotnav::prefetchPartsInBackground(m_open.index().folder(), *parts, requests, m_xAxisInSeconds);
}

// Gives the sample index that plotnav::findSampleIndex finds for x in the curve's x array.
int PlotView::findSampleIndex(double x, int curve) const
{
    // An out-of-range curve or a curve without array data gives 0, the same answer as its first
    // sample.
    if (curve < 0 || curve >= d->m_curves.count())
        return 0;
    const evplot::QwtPlotCurve *c = d->m_curves.curve(curve);
    const double *xs = curveX(c);
    if (!xs)
        return 0;
    return plotnav::findSampleIndex(xs, int(c->dataSize()), x);
}

// Runs when the wheel delay expires: reloads the curves the wheel plan marks, possibly at another
// level, over the range the magnifier left.
void PlotView::zoomXwithWheel()
{
    if (!d->mayLoad())
        return;
    if (!d->m_plot)
        return;
    // The axis already holds the magnified range; it is the window the plan and the final axis
    // scale use.
    const QwtScaleDiv *div = d->m_plot->axisScaleDiv(evplot::kTimeAxis);
    const double xMin = div->lowerBound(), xMax = div->upperBound();
    // Every return after this point restores the override cursor, including the early one when
    // nothing needs loading.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const bool zoomIn = d->m_wheelZoom.zoomIn();
    const ActionLogKind kind = zoomIn ? ActionLogKind::ZOOM_IN : ActionLogKind::ZOOM_OUT;
    // The kind logged follows the direction of the last wheel step, which the event filter stored.
    auto log = [&](const QString &text) {
        if (d->m_context.actionLog)
            d->m_context.actionLog->writeEntry(kind, text);
    };
    // The span logged is the plan's last point index minus its first, the count the jump decision
    // compares with the threshold.
    auto logJump = [&](int k, const WheelZoom::CurvePlan &p) {
        log(QStringLiteral("Channel %1: LastPoint-FirstPoint=%2, JumpDecision=%3; CanJump=%4.")
                .arg(k)
                .arg(p.points.last - p.points.first)
                .arg(d->m_jumpLevelDecision)
                .arg(p.jump ? QStringLiteral("true") : QStringLiteral("false")));
    };

    // The same window and margin as the queued prefetch, so the parts it parsed in the background
    // are the ones this reload reads.
    const WheelZoom::Plan plan = wheelPlan(d.get(), xMin, xMax);
    const int curves = int(plan.curves.size());
    // A zoom-in always goes on to the reload loop; a zoom-out stops early when no curve's plan
    // asks for a reload.
    if (zoomIn) {
        log(QStringLiteral("Trigger 2 seconds happened."));
        for (int i = 0; i < curves; ++i) {
            const int n = int(d->m_curves.curve(i)->dataSize());
            if (isFileCurve(i) && n > 0)
                log(QStringLiteral("Channel %1 has %2 points.").arg(i).arg(n));
        }
        for (int k = 0; k < curves; ++k)
            logJump(k, plan.curves[size_t(k)]);
    } else {
        // A zoom-out logs the window and each curve's ends, then notes every curve whose samples
        // leave part of the window blank.
        log(QStringLiteral("StartPointScreen: ") + logTime(xMin) + QStringLiteral(" EndPointScreen: ") + logTime(xMax));
        for (int i = 0; i < curves; ++i) {
            const evplot::QwtPlotCurve *c = d->m_curves.curve(i);
            const int n = int(c->dataSize());
            if (!isFileCurve(i))
                continue;
            if (n > 0)
                log(QStringLiteral("Channel %1: StartPoint: ").arg(i) + logTime(c->sample(0).x()) +
                    QStringLiteral(" EndPoint: ") + logTime(c->sample(n - 1).x()));
            if (plan.curves[size_t(i)].blank)
                log(QStringLiteral("Channel %1 needs to load more points, blank space.").arg(i));
        }
        // When no curve needs samples, the zoom-out ends here: no replot, no title update and no
        // prefetch follow.
        if (!plan.reloads()) {
            log(QStringLiteral("All channels has points on buffer, does not need to load more points."));
            QApplication::restoreOverrideCursor();
            return;
        }
        for (int k = 0; k < curves; ++k)
            logJump(k, plan.curves[size_t(k)]);
    }

    // The levels the curves are about to load, parsed side by side first.
    if (const PartFileIndex *parts = d->m_open.partFileIndex())
        plotnav::prefetchParts(d->m_open.index().folder(), *parts, plan.parts(d->m_open.index()),
                               d->m_xAxisInSeconds);
    // Loading through loadShown reads each channel's level as it is now and records what was
    // taken, so two curves of one channel see each other's level changes.
    const WheelZoom::WindowLoader loadWindow = [this](const lod::WindowRequest &r) { return d->loadShown(r); };
    bool changed = false;
    for (int k = 0; k < curves; ++k) {
        const WheelZoom::CurvePlan &p = plan.curves[size_t(k)];
        // Curves whose plan needs no reload keep their samples.
        if (!p.reload)
            continue;
        if (!p.jump)
            log(QStringLiteral("Channel %1: does not need to jump.").arg(k) +
                QStringLiteral(" Actual Level: %1").arg(curveLevel(k)));
        // With a jump the first load is the jump attempt; any further load follows it. Each loaded
        // result replaces the curve's samples, so the last one loaded is what the curve shows.
        const std::vector<lod::CurveLoad> loads = WheelZoom::reload(loadWindow, p);
        for (size_t a = 0; a < loads.size(); ++a) {
            const lod::CurveLoad &load = loads[a];
            if (load.loaded()) {
                d->setCurveSamples(k, load);
                changed = true;
            } else {
                // A failed load reports the part error; the same error text is shown only once.
                d->reportUnreadablePart();
            }
            const QString levelText = QStringLiteral(" Actual Level: %1").arg(load.level);
            // Only the first load of a jumping plan is logged as the jump; later ones as ordinary
            // loads.
            const bool jumping = p.jump && a == 0;
            if (jumping)
                log(QStringLiteral("Channel %1: ").arg(k) +
                    (load.loaded() ? QStringLiteral("jumped to new level.") : QStringLiteral("did not jump.")) +
                    levelText);
            else if (load.loaded())
                log(QStringLiteral("Channel %1: loaded more points.").arg(k) + levelText);
            else if (p.jump)
                log(QStringLiteral("Channel %1: did not load more points.").arg(k) + levelText);
        }
    }
    // New samples can change the axis range; it is set back to the window the wheel left.
    if (changed) {
        log(zoomIn ? QStringLiteral("Updating screen / Finished Zoom-in")
                   : QStringLiteral("Updating screen / Finished Zoom-out"));
        d->m_plot->setAxisScale(evplot::kTimeAxis, xMin, xMax);
    }
    // The replot, the title and the finer-level prefetch run whether or not anything loaded.
    d->m_plot->replot();
    d->updateTimeRangeTitle();
    d->prefetchNextFinerLevel();
    QApplication::restoreOverrideCursor();
}

// Runs when the scroll delay expires: reloads, at their current level, the file curves whose
// samples do not cover the visible window.
void PlotView::scrollMouseRelease()
{
    if (!d->mayLoad())
        return;
    if (!d->m_plot)
        return;
    // The override cursor is restored at the end on every path past this point.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const QwtScaleDiv *div = d->m_plot->axisScaleDiv(evplot::kTimeAxis);
    const double lower = div->lowerBound(), upper = div->upperBound();
    auto log = [&](const QString &text) {
        if (d->m_context.actionLog)
            d->m_context.actionLog->writeEntry(ActionLogKind::SCROLL, text);
    };
    log(QStringLiteral("Trigger 2 seconds happened."));
    log(QStringLiteral("StartPointScreen: ") + logTime(lower) + QStringLiteral(" EndPointScreen: ") + logTime(upper));
    const double margin = plotnav::reloadMargin(upper - lower, d->m_screenBufferDivisor);
    std::vector<plotnav::PartRequest> requests;
    for (int i = 0; i < d->m_curves.count(); ++i) {
        const evplot::QwtPlotCurve *c = d->m_curves.curve(i);
        const int n = int(c->dataSize());
        // A curve is skipped when its samples span the window; an empty curve always loads. With
        // samples from 100 to 200 and a window from 150 to 250, the upper end passes 200, so the
        // curve loads.
        if (!isFileCurve(i) || (n > 0 && !(lower < c->sample(0).x() || upper > c->sample(n - 1).x())))
            continue;
        const int channel = d->m_curves.channel(i);
        // Each request covers the window plus the margin at the channel's current level, the same
        // window the reload below asks for.
        requests.push_back({d->m_open.index().partStem(channel), d->m_shown.level(channel),
                            lower - margin, upper + margin});
    }
    // These parts are parsed before the loads, not in the background, as the loop below reads them
    // at once.
    if (const PartFileIndex *parts = d->m_open.partFileIndex())
        plotnav::prefetchParts(d->m_open.index().folder(), *parts, requests, d->m_xAxisInSeconds);
    bool changed = false;
    for (int i = 0; i < d->m_curves.count(); ++i) {
        const evplot::QwtPlotCurve *c = d->m_curves.curve(i);
        const int n = int(c->dataSize());
        if (!isFileCurve(i))
            continue;
        if (n > 0)
            log(QStringLiteral("Channel %1: StartPoint: ").arg(i) + logTime(c->sample(0).x()) +
                QStringLiteral(" EndPoint: ") + logTime(c->sample(n - 1).x()));
        // Same test as the request list above, so exactly the curves prefetched are reloaded.
        if (n == 0 || lower < c->sample(0).x() || upper > c->sample(n - 1).x()) {
            log(QStringLiteral("Channel %1 needs to load more points, blank space.").arg(i));
            // reloadCurve reports an unreadable part itself and returns false, leaving the curve
            // as it was.
            if (d->reloadCurve(i, d->windowRequest(i, lod::WindowStep::MorePoints, lower - margin, upper + margin)))
                changed = true;
        } else {
            log(QStringLiteral("Channel %1 does not need to load more points, still points on the buffer.").arg(i));
        }
    }
    if (changed) {
        log(QStringLiteral("Updating screen / Scroll finished"));
        // The axis is set back to the scrolled window after the new samples are in.
        d->m_plot->setAxisScale(evplot::kTimeAxis, lower, upper);
    }
    // The division is applied only while m_xDivision is positive; a wheel zoom, a band zoom and
    // goBack all set it to 0 first.
    if (d->m_xDivision > 0.0 && upper > lower) {
        // A tiny division over days is widened before any tick is listed; the
        // labels count the ticks the division then holds.
        const double step = divisionStep(lower, upper, d->m_xDivision);
        const QwtScaleDiv division =
            d->m_plot->axisScaleEngine(evplot::kTimeAxis)->divideScale(lower, upper, 5, 0, step);
        const int count = division.ticks(QwtScaleDiv::MajorTick).size();
        // Only the time-of-day axis gets a new TimeScale, given the tick count minus one and never
        // below 0; the seconds axis keeps its draw.
        if (!d->m_xAxisInSeconds)
            d->m_plot->setAxisScaleDraw(evplot::kTimeAxis, new TimeScale(qMax(0, count - 1)));
        d->m_plot->setAxisScaleDiv(evplot::kTimeAxis, division);
    }
    d->m_plot->replot();
    d->updateTimeRangeTitle();
    d->prefetchNextFinerLevel();
    QApplication::restoreOverrideCursor();
}

// Zooms to the rubber band the zoomer holds, loading each file curve over the band, finer where
// the band is narrow, and records the view left in the zoom history.
void PlotView::autoRescale(const QPolygon &)
{
    if (!d->mayLoad())
        return;
    if (!d->m_plot || !d->m_axes->zoomer())
        return;
    const QPolygon selection = d->m_axes->zoomer()->selection();
    // An empty selection changes nothing.
    if (selection.size() < 1)
        return;
    // Only the band's x ends are used; its height plays no part here.
    int p1 = selection.first().x(), p2 = selection.last().x();
    // A band dragged from right to left is the same band.
    if (p2 < p1)
        std::swap(p1, p2);
    const QwtScaleDiv *div = d->m_plot->axisScaleDiv(evplot::kTimeAxis);
    const double before0 = div->lowerBound(), before1 = div->upperBound();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // goBack's next call then only clears this flag and updates the title instead of loading a
    // former view.
    d->m_skipNextZoomed = true;
    // The band's zoom is a zoom as the wheel's is: ZoomLogOn logs it.
    if (d->m_context.actionLog)
        d->m_context.actionLog->writeEntry(ActionLogKind::ZOOM_IN,
                                           QStringLiteral("Zoom-in to a band. StartPointScreen: ")
                                               + logTime(d->m_plot->invTransform(evplot::kTimeAxis, p1))
                                               + QStringLiteral(" EndPointScreen: ")
                                               + logTime(d->m_plot->invTransform(evplot::kTimeAxis, p2)));
    double x1 = d->m_plot->invTransform(evplot::kTimeAxis, p1), x2 = d->m_plot->invTransform(evplot::kTimeAxis, p2);
    // The zoomer widens a band below its smallest zoom about its centre: the
    // curves are loaded for what it shows, or they would end inside the view.
    const double least = d->m_axes->zoomer()->zoomBase().width() / 100000.0; // its minZoomSize()
    if (x2 - x1 < least) {
        const double centre = (x1 + x2) / 2.0;
        x1 = centre - least / 2.0;
        x2 = centre + least / 2.0;
    }
    // The view the band leaves, and each curve's level there.
    ZoomHistory::Step step(before0, before1);
    // The history gets a step only when at least one file curve had samples; otherwise going back
    // has no step for this band.
    bool viewLeft = false;
    for (int k = 0; k < d->m_curves.count(); ++k) {
        if (!isFileCurve(k))
            continue;
        const evplot::QwtPlotCurve *c = d->m_curves.curve(k);
        const int n = int(c->dataSize());
        if (n == 0 || !curveX(c))
            continue;
        viewLeft = true;
        const double *xs = curveX(c);
        // Samples inside the band: a band within one step of a coarse level
        // holds none, and is the one that most needs the finer level.
        const int visible = plotnav::countInWindow(xs, n, x1, x2);
        // A band over most of what the curve holds stays at its level, unless
        // it holds no more samples than the level-jump threshold.
        const bool wide = visible > n / 2 && visible > d->m_jumpLevelDecision;
        // The load runs from the sample at or before the band's start to the
        // first one at or after its end: the curve spans the whole band.
        lod::WindowRequest request = d->windowRequest(k, lod::WindowStep::Rescale, x1, x2);
        // A wide band passes no visible count, so the load decides nothing from it.
        request.goFiner = !wide;
        request.visibleCount = wide ? 0 : visible;
        // Also when it is not reloaded: going back returns it to this level.
        step.setLevel(k, curveLevel(k));
        d->reloadCurve(k, request);
    }
    if (viewLeft)
        d->m_zoomHistory.push(step);
    d->m_plot->replot();
    // The x axis check runs later through updateXAxisCalled, once the timer fires.
    if (d->m_xAxisTimer) {
        d->m_xAxisTimer->restartTimer();
        d->m_xAxisTimer->setUpdatePending(true);
    }
    d->m_xDivision = 0.0;
    QApplication::restoreOverrideCursor();
    d->updateTimeRangeTitle();
}

// Gives the first and last time of the open recording over the channels of all file curves, in
// seconds or time of day; false without a part file index.
bool PlotViewPrivate::recordingEdges(bool inSeconds, double *first, double *last) const
{
    // Not from a recording that changed since it was read (see unchanged()).
    if (!m_open.partFileIndex())
        return false;
    return m_open.edges(fileCurveChannels(), inSeconds ? TimeColumn::Time1 : TimeColumn::Time2, first, last);
}

// Only ever widens the stored x range to the recording's edges, never narrows it; false leaves it
// as it was.
bool PlotViewPrivate::widenXRangeToRecording(bool inSeconds)
{
    double first = 0.0, last = 0.0;
    if (!recordingEdges(inSeconds, &first, &last))
        return false; // the range the curves hold stays
    m_xRangeStart = std::min(m_xRangeStart, first);
    m_xRangeEnd = std::max(m_xRangeEnd, last);
    return true;
}

// Sets the time axis to the span of all file curves' samples, widened to the recording's edges,
// then fits the y axes.
void PlotViewPrivate::showWholeRecording(bool inSeconds)
{
    // From level 0's first sample to its last, as opening shows it: the
    // curves' coarse level starts after and ends before them.
    m_xRangeStart = 9999999999.0;
    m_xRangeEnd = -1e9;
    for (int k = 0; k < m_curves.count(); ++k) {
        const evplot::QwtPlotCurve *c = m_curves.curve(k);
        if (!q->isFileCurve(k) || c->dataSize() == 0)
            continue;
        m_xRangeStart = std::min(m_xRangeStart, c->sample(0).x());
        m_xRangeEnd = std::max(m_xRangeEnd, c->sample(int(c->dataSize()) - 1).x());
    }
    widenXRangeToRecording(inSeconds);
    if (m_xRangeStart <= m_xRangeEnd)
        m_plot->setAxisScale(evplot::kTimeAxis, m_xRangeStart, m_xRangeEnd);
    m_axes->fitYAxesToCurves();
}

// Returns to the view before the last band zoom, or to the whole recording at its coarsest level
// when the history is empty; the rectangle is not used.
void PlotView::goBack(const QRectF &)
{
    if (!d->mayLoad())
        return;
    // The range sentinels are reset even when this call returns early below.
    d->m_xRangeStart = 9999999999.0;
    d->m_xRangeEnd = -1e9;
    if (!d->m_plot)
        return;
    if (d->m_skipNextZoomed) {
        d->m_skipNextZoomed = false;
        d->updateTimeRangeTitle();
        return;
    }
    if (d->m_context.actionLog)
        d->m_context.actionLog->writeEntry(ActionLogKind::ZOOM_OUT, QStringLiteral("Zoom-out to the former view."));
    QApplication::setOverrideCursor(Qt::BusyCursor);
    d->m_xDivision = 0.0;
    // With no stored step each file curve reloads its whole channel through the going-back load,
    // and the axis then shows the whole recording.
    if (d->m_zoomHistory.isEmpty()) {
        // The whole recording at the coarsest level.
        for (int k = 0; k < d->m_curves.count(); ++k) {
            if (!isFileCurve(k))
                continue;
            const lod::CurveLoad load =
                d->loadWholeShown(d->m_curves.channel(k), k, d->m_curves.isInverted(k),
                                  d->m_xAxisInSeconds ? TimeColumn::Time1 : TimeColumn::Time2, true);
            if (!load.loaded()) {
                d->reportUnreadablePart();
                continue;
            }
            d->setCurveSamples(k, load);
        }
        d->showWholeRecording(d->m_xAxisInSeconds);
        d->m_plot->replot();
        QApplication::restoreOverrideCursor();
    } else {
        // The top step is copied and popped only after the curves are reloaded.
        const ZoomHistory::Step back = d->m_zoomHistory.top();
        const double s = back.xStart, e = back.xEnd;
        bool changed = false;
        for (int k = 0; k < d->m_curves.count(); ++k) {
            if (!isFileCurve(k))
                continue;
            lod::WindowRequest request = d->windowRequest(k, lod::WindowStep::GoBack, s, e);
            request.goBackLevel = back.level(k);
            lod::CurveLoad load = d->loadShown(request);
            // Changed is set for every file curve whether or not its load succeeds, so the step is
            // popped when the view has any file curve.
            changed = true;
            // When the stored level gives nothing, the window plus the margin is loaded at the
            // curve's current level.
            if (load.result == lod::LoadResult::NothingLoaded) {
                // No level to go back to: the window at the curve's level
                // rather than an empty curve.
                const double margin = plotnav::reloadMargin(e - s, d->m_screenBufferDivisor);
                load = d->loadShown(d->windowRequest(k, lod::WindowStep::MorePoints, s - margin, e + margin));
            }
            if (load.loaded())
                d->setCurveSamples(k, load);
            else
                d->reportUnreadablePart();
        }
        if (changed)
            d->m_zoomHistory.pop();
        d->m_plot->setAxisScale(evplot::kTimeAxis, s, e);
        // Back at the whole recording: the y axes show their whole curves.
        double first = 0.0, last = 0.0;
        // Half a millionth: a start stored as 100.000000 still counts as the recording's first
        // time of 100.0000004.
        const double rounding = 0.5e-6; // a stored view's six decimals
        // Only a step that covers the whole recording, within that rounding, refits the y axes.
        if (d->recordingEdges(d->m_xAxisInSeconds, &first, &last) && s <= first + rounding && e >= last - rounding)
            d->m_axes->fitYAxesToCurves();
        d->m_plot->replot();
        // The scroll reload fills any part of the restored window the loaded samples leave blank;
        // m_xDivision is 0 here, so no division is applied.
        scrollMouseRelease();
        QApplication::restoreOverrideCursor();
    }
    d->updateTimeRangeTitle();
}

// Runs when the x axis timer fires: when the axis reaches past the first curve's samples and past
// the recording's edges, it is pulled back onto those samples.
void PlotView::updateXAxisCalled()
{
    if (!d->m_plot || d->m_curves.isEmpty())
        return;
    const evplot::QwtPlotCurve *c = d->m_curves.curve(0);
    const int n = int(c->dataSize());
    // Ten samples or fewer are left alone; the new axis starts at sample index 10.
    if (n <= 10)
        return;
    const QwtScaleDiv *div = d->m_plot->axisScaleDiv(evplot::kTimeAxis);
    const double first = c->sample(0).x(), last = c->sample(n - 1).x();
    // Between the recording's edges the axis stays: a coarse level's samples
    // begin after and end before level 0's, which the whole view shows.
    double edgeFirst = 0.0, edgeLast = 0.0;
    const bool edges = d->recordingEdges(d->m_xAxisInSeconds, &edgeFirst, &edgeLast);
    const double rounding = 0.5e-6;
    // Without known edges only the curve's own first sample counts. Example: samples from 100,
    // recording edge at 90, axis from 95: 95 is not below 90 minus the rounding, so the axis
    // stays.
    const bool beforeData = div->lowerBound() < first && (!edges || div->lowerBound() < edgeFirst - rounding);
    const bool afterData = div->upperBound() > last && (!edges || div->upperBound() > edgeLast + rounding);
    if (beforeData || afterData) {
        // The axis starts at the eleventh sample, index 10, and ends at the last one.
        d->m_plot->setAxisScale(evplot::kTimeAxis, c->sample(10).x(), last);
        d->m_plot->replot();
        // The view shown is the view stored and titled.
        d->updateTimeRangeTitle();
    }
}
