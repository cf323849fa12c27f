// Navigation in the offline plot: the view's event filter on the plot's
// axes, the wheel zoom with level of detail, the scroll, the rubber-band zoom
// and the zoom history.
#include "core/actionlog.h"
#include "plot/plotview.h"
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
    return QDateTime::fromSecsSinceEpoch(qint64(x)).toString(Qt::TextDate);
}

const double *curveX(const evplot::QwtPlotCurve *curve)
{
    auto *array = dynamic_cast<const QwtPointArrayData *>(curve->data());
    return array ? array->xData().constData() : nullptr;
}

} // namespace

bool PlotView::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_plot)
        return false;
    // The tracking read-outs see every event first.
    emit plotEventSeen(watched, event);
    QWidget *timeAxis = m_plot->axisWidget(20);
    const QEvent::Type type = event->type();
    if (watched == timeAxis) {
        if (type == QEvent::Wheel) {
            const auto *wheel = static_cast<QWheelEvent *>(event);
            const int delta = wheel->angleDelta().y();
            m_xDivision = 0.0;
            // A step is a zoom-in when it makes the visible range narrower.
            const double factor = m_magnifier ? m_magnifier->wheelFactor() : 0.9;
            m_wheelZoomIn = plotnav::wheelStepNarrows(delta, factor);
            if (m_context.actionLog)
                m_context.actionLog->writeEntry(m_wheelZoomIn ? ActionLogKind::ZOOM_IN : ActionLogKind::ZOOM_OUT,
                                        m_wheelZoomIn ? QStringLiteral("Expanding with wheel")
                                                      : QStringLiteral("Retracting with wheel"));
            if (m_screenZoomTimer) {
                m_screenZoomTimer->restartTimer();
                m_screenZoomTimer->setZoomPending(true);
            }
            // After the magnifier has rescaled the axis for this event.
            QMetaObject::invokeMethod(this, [this] { prefetchPendingWheelStep(); }, Qt::QueuedConnection);
        } else if (type == QEvent::MouseButtonRelease &&
                   static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            if (m_context.actionLog)
                m_context.actionLog->writeEntry(ActionLogKind::SCROLL,
                                        QStringLiteral("Mouse released, restart time (2 seconds) to scroll event start."));
            if (m_screenZoomTimer) {
                m_screenZoomTimer->restartTimer();
                m_screenZoomTimer->setScrollPending(true);
            }
        } else if (type == QEvent::MouseButtonPress &&
                   static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            if (m_context.actionLog)
                m_context.actionLog->writeEntry(ActionLogKind::SCROLL,
                                        QStringLiteral("Mouse pressed, time event canceled until user release the button."));
            if (m_screenZoomTimer)
                m_screenZoomTimer->setScrollPending(false);
        }
        return false;
    }
    if (type == QEvent::MouseButtonRelease || type == QEvent::Wheel) {
        for (int k = 0; k < m_curves.count(); ++k) {
            if (watched == m_plot->axisWidget(k)) {
                if (m_screenZoomTimer) {
                    m_screenZoomTimer->restartTimer();
                    m_screenZoomTimer->setYPending(true);
                }
                break;
            }
        }
    }
    return false;
}

void PlotView::prefetchNextFinerLevel()
{
    if (!m_plot)
        return;
    const QwtScaleDiv *div = m_plot->axisScaleDiv(20);
    const double lower = div->lowerBound(), upper = div->upperBound();
    const double margin = plotnav::reloadMargin(upper - lower, m_screenBufferDivisor);
    std::vector<plotnav::PartRequest> requests;
    for (int k = 0; k < m_curves.count(); ++k) {
        if (!isFileCurve(k))
            continue;
        const int channel = m_curves.channel(k);
        const int level = m_recordData->levelOfChannel(channel);
        if (level > 0)
            requests.push_back({m_recordData->partStem(channel), level - 1, lower - margin, upper + margin});
    }
    plotnav::prefetchPartsInBackground(m_recordData->folder(), m_partFileIndex, requests, m_xAxisInSeconds);
}

void PlotView::prefetchPendingWheelStep()
{
    if (!m_plot || !m_screenZoomTimer || !m_screenZoomTimer->zoomPending())
        return;
    const QwtScaleDiv *div = m_plot->axisScaleDiv(20);
    const double xMin = div->lowerBound(), xMax = div->upperBound();
    const double margin = plotnav::reloadMargin(xMax - xMin, m_screenBufferDivisor);
    std::vector<plotnav::PartRequest> requests;
    for (int k = 0; k < m_curves.count(); ++k) {
        const evplot::QwtPlotCurve *c = m_curves.curve(k);
        const int n = int(c->dataSize());
        if (!isFileCurve(k) || n == 0 || !curveX(c))
            continue;
        const int channel = m_curves.channel(k);
        int level = m_recordData->levelOfChannel(channel);
        // The level the reload will go to, decided as it will decide it.
        if (m_wheelZoomIn) {
            if (plotnav::canJumpIn(plotnav::zoomInPoints(curveX(c), n, xMin, xMax), m_jumpLevelDecision))
                level = std::max(0, level - 1);
        } else {
            if (xMin >= c->sample(0).x() && xMax <= c->sample(n - 1).x())
                continue; // nothing to load
            if (plotnav::canJumpOut(n, m_jumpLevelDecision))
                level = std::min(m_recordData->overviewLevel(channel), level + 1);
        }
        requests.push_back({m_recordData->partStem(channel), level, xMin - margin, xMax + margin});
    }
    // The reload will read these whatever their size.
    plotnav::prefetchPartsInBackground(m_recordData->folder(), m_partFileIndex, requests, m_xAxisInSeconds, false);
}

int PlotView::findSampleIndex(double x, int curve) const
{
    if (curve < 0 || curve >= m_curves.count())
        return 0;
    const evplot::QwtPlotCurve *c = m_curves.curve(curve);
    const double *xs = curveX(c);
    if (!xs)
        return 0;
    return plotnav::findSampleIndex(xs, int(c->dataSize()), x);
}

void PlotView::zoomXwithWheel()
{
    if (!m_plot)
        return;
    const QwtScaleDiv *div = m_plot->axisScaleDiv(20);
    const double xMin = div->lowerBound(), xMax = div->upperBound();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const bool zoomIn = m_wheelZoomIn;
    const ActionLogKind kind = zoomIn ? ActionLogKind::ZOOM_IN : ActionLogKind::ZOOM_OUT;
    auto log = [&](const QString &text) {
        if (m_context.actionLog)
            m_context.actionLog->writeEntry(kind, text);
    };

    const int curves = m_curves.count();
    QVector<plotnav::WindowPoints> points(curves);
    QVector<bool> canJump(curves, false);
    if (zoomIn) {
        log(QStringLiteral("Trigger 2 seconds happened."));
        for (int i = 0; i < curves; ++i) {
            const evplot::QwtPlotCurve *c = m_curves.curve(i);
            const int n = int(c->dataSize());
            if (!isFileCurve(i) || n == 0 || !curveX(c))
                continue;
            log(QStringLiteral("Channel %1 has %2 points.").arg(i).arg(n));
            points[i] = plotnav::zoomInPoints(curveX(c), n, xMin, xMax);
        }
        for (int k = 0; k < curves; ++k) {
            canJump[k] = plotnav::canJumpIn(points[k], m_jumpLevelDecision);
            log(QStringLiteral("Channel %1: LastPoint-FirstPoint=%2, JumpDecision=%3; CanJump=%4.")
                    .arg(k)
                    .arg(points[k].last - points[k].first)
                    .arg(m_jumpLevelDecision)
                    .arg(canJump[k] ? QStringLiteral("true") : QStringLiteral("false")));
        }
    } else {
        log(QStringLiteral("StartPointScreen: ") + logTime(xMin) + QStringLiteral(" EndPointScreen: ") + logTime(xMax));
        bool blank = false;
        for (int i = 0; i < curves; ++i) {
            const evplot::QwtPlotCurve *c = m_curves.curve(i);
            const int n = int(c->dataSize());
            if (!isFileCurve(i))
                continue;
            if (n == 0) {
                // Nothing shown (opened on a window without samples): the
                // wider window may hold some.
                blank = true;
                log(QStringLiteral("Channel %1 needs to load more points, blank space.").arg(i));
                continue;
            }
            const double first = c->sample(0).x(), last = c->sample(n - 1).x();
            log(QStringLiteral("Channel %1: StartPoint: ").arg(i) + logTime(first) + QStringLiteral(" EndPoint: ") +
                logTime(last));
            if (xMin < first || xMax > last) {
                blank = true;
                log(QStringLiteral("Channel %1 needs to load more points, blank space.").arg(i));
            }
        }
        if (!blank) {
            log(QStringLiteral("All channels has points on buffer, does not need to load more points."));
            QApplication::restoreOverrideCursor();
            return;
        }
        for (int i = 0; i < curves; ++i) {
            const int n = int(m_curves.curve(i)->dataSize());
            if (isFileCurve(i) && n > 0)
                points[i] = {0, n};
        }
        for (int k = 0; k < curves; ++k) {
            canJump[k] = points[k].last != -1 && plotnav::canJumpOut(points[k].last - points[k].first,
                                                                    m_jumpLevelDecision);
            log(QStringLiteral("Channel %1: LastPoint-FirstPoint=%2, JumpDecision=%3; CanJump=%4.")
                    .arg(k)
                    .arg(points[k].last - points[k].first)
                    .arg(m_jumpLevelDecision)
                    .arg(canJump[k] ? QStringLiteral("true") : QStringLiteral("false")));
        }
    }

    const double margin = plotnav::reloadMargin(xMax - xMin, m_screenBufferDivisor);
    const double start = xMin - margin, end = xMax + margin;
    // The levels the curves are about to load, parsed side by side first.
    std::vector<plotnav::PartRequest> requests;
    for (int k = 0; k < curves; ++k) {
        if (!isFileCurve(k))
            continue;
        const int channel = m_curves.channel(k);
        int level = m_recordData->levelOfChannel(channel);
        if (canJump[k])
            level = zoomIn ? std::max(0, level - 1) : std::min(m_recordData->overviewLevel(channel), level + 1);
        requests.push_back({m_recordData->partStem(channel), level, start, end});
    }
    plotnav::prefetchParts(m_recordData->folder(), m_partFileIndex, requests, m_xAxisInSeconds);
    bool changed = false;
    for (int k = 0; k < curves; ++k) {
        if (!isFileCurve(k))
            continue;
        const int channel = m_curves.channel(k);
        const std::string stem = m_recordData->partStem(channel);
        const bool invert = m_curves.isInverted(k);
        auto levelText = [&] { return QStringLiteral(" Actual Level: %1").arg(m_recordData->loadedLevel()); };
        auto loadMore = [&] {
            return m_recordData->loadMorePoints(start, end, channel, m_partFileIndex, stem, m_xAxisInSeconds, invert,
                                                k, !zoomIn) == lod::LoadResult::Loaded;
        };
        if (canJump[k]) {
            const lod::LevelStepResult step =
                zoomIn ? m_recordData->loadFinerLevel(start, end, channel, m_partFileIndex, stem, m_xAxisInSeconds,
                                                      invert, k)
                       : m_recordData->loadCoarserLevel(start, end, channel, m_partFileIndex, stem, m_xAxisInSeconds,
                                                        invert, k);
            if (step == lod::LevelStepResult::Loaded) {
                log(QStringLiteral("Channel %1: jumped to new level.").arg(k) + levelText());
                m_curves.setLoadedLevel(k, m_recordData->loadedLevel());
                setCurveSamplesFromLoad(k);
                changed = true;
                continue;
            }
            log(QStringLiteral("Channel %1: did not jump.").arg(k) + levelText());
            if (loadMore()) {
                log(QStringLiteral("Channel %1: loaded more points.").arg(k) + levelText());
                // The reload may have climbed to a coarser level.
                m_curves.setLoadedLevel(k, m_recordData->loadedLevel());
                setCurveSamplesFromLoad(k);
                changed = true;
            } else {
                log(QStringLiteral("Channel %1: did not load more points.").arg(k) + levelText());
            }
        } else {
            log(QStringLiteral("Channel %1: does not need to jump.").arg(k) + levelText());
            if (loadMore()) {
                log(QStringLiteral("Channel %1: loaded more points.").arg(k) + levelText());
                m_curves.setLoadedLevel(k, m_recordData->loadedLevel());
                setCurveSamplesFromLoad(k);
                changed = true;
            }
        }
    }
    if (changed) {
        log(zoomIn ? QStringLiteral("Updating screen / Finished Zoom-in")
                   : QStringLiteral("Updating screen / Finished Zoom-out"));
        m_plot->setAxisScale(20, xMin, xMax);
    }
    m_plot->replot();
    updateTimeRangeTitle();
    prefetchNextFinerLevel();
    QApplication::restoreOverrideCursor();
}

void PlotView::scrollMouseRelease()
{
    if (!m_plot)
        return;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const QwtScaleDiv *div = m_plot->axisScaleDiv(20);
    const double lower = div->lowerBound(), upper = div->upperBound();
    auto log = [&](const QString &text) {
        if (m_context.actionLog)
            m_context.actionLog->writeEntry(ActionLogKind::SCROLL, text);
    };
    log(QStringLiteral("Trigger 2 seconds happened."));
    log(QStringLiteral("StartPointScreen: ") + logTime(lower) + QStringLiteral(" EndPointScreen: ") + logTime(upper));
    const double margin = plotnav::reloadMargin(upper - lower, m_screenBufferDivisor);
    std::vector<plotnav::PartRequest> requests;
    for (int i = 0; i < m_curves.count(); ++i) {
        const evplot::QwtPlotCurve *c = m_curves.curve(i);
        const int n = int(c->dataSize());
        if (!isFileCurve(i) || (n > 0 && !(lower < c->sample(0).x() || upper > c->sample(n - 1).x())))
            continue;
        const int channel = m_curves.channel(i);
        requests.push_back({m_recordData->partStem(channel), m_recordData->levelOfChannel(channel), lower - margin,
                            upper + margin});
    }
    plotnav::prefetchParts(m_recordData->folder(), m_partFileIndex, requests, m_xAxisInSeconds);
    bool changed = false;
    for (int i = 0; i < m_curves.count(); ++i) {
        const evplot::QwtPlotCurve *c = m_curves.curve(i);
        const int n = int(c->dataSize());
        if (!isFileCurve(i))
            continue;
        if (n > 0)
            log(QStringLiteral("Channel %1: StartPoint: ").arg(i) + logTime(c->sample(0).x()) +
                QStringLiteral(" EndPoint: ") + logTime(c->sample(n - 1).x()));
        if (n == 0 || lower < c->sample(0).x() || upper > c->sample(n - 1).x()) {
            log(QStringLiteral("Channel %1 needs to load more points, blank space.").arg(i));
            const int channel = m_curves.channel(i);
            if (m_recordData->loadMorePoints(lower - margin, upper + margin, channel, m_partFileIndex,
                                             m_recordData->partStem(channel), m_xAxisInSeconds,
                                             m_curves.isInverted(i), i) == lod::LoadResult::Loaded) {
                setCurveSamplesFromLoad(i);
                m_curves.setLoadedLevel(i, m_recordData->loadedLevel());
                changed = true;
            }
        } else {
            log(QStringLiteral("Channel %1 does not need to load more points, still points on the buffer.").arg(i));
        }
    }
    if (changed) {
        log(QStringLiteral("Updating screen / Scroll finished"));
        m_plot->setAxisScale(20, lower, upper);
    }
    if (m_xDivision > 0.0 && upper > lower) {
        // A tiny division over days is widened before any tick is listed; the
        // labels count the ticks the division then holds.
        const double step = divisionStep(lower, upper, m_xDivision);
        const QwtScaleDiv division = m_plot->axisScaleEngine(20)->divideScale(lower, upper, 5, 0, step);
        const int count = division.ticks(QwtScaleDiv::MajorTick).size();
        if (!m_xAxisInSeconds)
            m_plot->setAxisScaleDraw(20, new TimeScale(qMax(0, count - 1)));
        m_plot->setAxisScaleDiv(20, division);
    }
    m_plot->replot();
    updateTimeRangeTitle();
    prefetchNextFinerLevel();
    QApplication::restoreOverrideCursor();
}

void PlotView::autoRescale(const QPolygon &)
{
    if (!m_plot || !m_zoomer)
        return;
    const QPolygon selection = m_zoomer->selection();
    if (selection.size() < 1)
        return;
    int p1 = selection.first().x(), p2 = selection.last().x();
    // A band dragged from right to left is the same band.
    if (p2 < p1)
        std::swap(p1, p2);
    const QwtScaleDiv *div = m_plot->axisScaleDiv(20);
    const double before0 = div->lowerBound(), before1 = div->upperBound();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_skipNextZoomed = true;
    const double x1 = m_plot->invTransform(20, p1), x2 = m_plot->invTransform(20, p2);
    bool viewLeft = false;
    for (int k = 0; k < m_curves.count(); ++k) {
        if (!isFileCurve(k))
            continue;
        const evplot::QwtPlotCurve *c = m_curves.curve(k);
        const int n = int(c->dataSize());
        if (n == 0 || !curveX(c))
            continue;
        viewLeft = true;
        const int channel = m_curves.channel(k);
        const int i1 = findSampleIndex(x1, k), i2 = findSampleIndex(x2, k);
        if (i1 == i2) {
            // Not reloaded, but its level goes on the history like the
            // others', so that the two histories stay in step.
            std::vector<int> levels = m_recordData->levelHistory(k);
            levels.push_back(m_recordData->levelOfChannel(channel));
            m_recordData->setLevelHistory(k, levels);
            continue;
        }
        const double *xs = curveX(c);
        const bool wide = (i2 - i1) > n / 2;
        const lod::LoadResult result = m_recordData->loadForRescale(
            xs[i1], xs[i2], k, channel, m_partFileIndex, m_recordData->partStem(channel), !wide, m_xAxisInSeconds,
            wide ? 0 : i2 - i1, m_curves.isInverted(k));
        if (result == lod::LoadResult::Loaded) {
            m_curves.setLoadedLevel(k, m_recordData->loadedLevel());
            setCurveSamplesFromLoad(k);
        }
    }
    if (viewLeft) {
        m_zoomHistory->first.append(before0);
        m_zoomHistory->second.append(before1);
    }
    m_plot->replot();
    if (m_xAxisTimer) {
        m_xAxisTimer->restartTimer();
        m_xAxisTimer->setUpdatePending(true);
    }
    m_xDivision = 0.0;
    QApplication::restoreOverrideCursor();
    updateTimeRangeTitle();
}

bool PlotView::widenXRangeToRecording(bool inSeconds)
{
    const TimeColumn column = inSeconds ? TimeColumn::Time1 : TimeColumn::Time2;
    bool read = false;
    for (int k = 0; k < m_curves.count(); ++k) {
        if (!isFileCurve(k))
            continue;
        const std::string stem = m_recordData->partStem(m_curves.channel(k));
        double first = 0.0, last = 0.0;
        if (stem.empty() || !lod::level0Edges(m_partFileIndex, m_recordData->folder(), stem, column, &first, &last))
            continue; // the range the curve holds, as before
        m_xRangeStart = std::min(m_xRangeStart, first);
        m_xRangeEnd = std::max(m_xRangeEnd, last);
        read = true;
    }
    return read;
}

void PlotView::goBack(const QRectF &)
{
    m_xRangeStart = 9999999999.0;
    m_xRangeEnd = -1e9;
    if (!m_plot)
        return;
    if (m_skipNextZoomed) {
        m_skipNextZoomed = false;
        updateTimeRangeTitle();
        return;
    }
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_xDivision = 0.0;
    if (m_zoomHistory->first.isEmpty()) {
        // The whole recording at the coarsest level.
        for (int k = 0; k < m_curves.count(); ++k) {
            if (!isFileCurve(k))
                continue;
            const int channel = m_curves.channel(k);
            if (m_recordData->reloadForGoBack(channel, m_xAxisInSeconds, k, m_curves.isInverted(k)) !=
                lod::LoadResult::Loaded)
                continue;
            m_curves.setLoadedLevel(k, m_recordData->loadedLevel());
            setCurveSamplesFromLoad(k);
            const std::vector<double> &xs = m_recordData->xValues();
            if (!xs.empty()) {
                m_xRangeEnd = std::max(m_xRangeEnd, xs.back());
                m_xRangeStart = std::min(m_xRangeStart, xs.front());
            }
        }
        widenXRangeToRecording(m_xAxisInSeconds);
        if (m_xRangeStart <= m_xRangeEnd)
            m_plot->setAxisScale(20, m_xRangeStart, m_xRangeEnd);
        m_plot->replot();
        QApplication::restoreOverrideCursor();
    } else {
        const double s = m_zoomHistory->first.last(), e = m_zoomHistory->second.last();
        bool changed = false;
        for (int k = 0; k < m_curves.count(); ++k) {
            if (!isFileCurve(k))
                continue;
            const int channel = m_curves.channel(k);
            const std::string stem = m_recordData->partStem(channel);
            const bool invert = m_curves.isInverted(k);
            lod::LoadResult result =
                m_recordData->loadForGoBack(s, e, k, channel, m_partFileIndex, stem, m_xAxisInSeconds, invert);
            changed = true;
            if (result == lod::LoadResult::NothingLoaded) {
                // No level to go back to: the window at the curve's level
                // rather than an empty curve.
                const double margin = plotnav::reloadMargin(e - s, m_screenBufferDivisor);
                result = m_recordData->loadMorePoints(s - margin, e + margin, channel, m_partFileIndex, stem,
                                                      m_xAxisInSeconds, invert, k);
            }
            if (result != lod::LoadResult::Loaded)
                continue;
            m_curves.setLoadedLevel(k, m_recordData->loadedLevel());
            setCurveSamplesFromLoad(k);
        }
        if (changed) {
            m_zoomHistory->first.removeLast();
            m_zoomHistory->second.removeLast();
        }
        m_plot->setAxisScale(20, s, e);
        m_plot->replot();
        scrollMouseRelease();
        QApplication::restoreOverrideCursor();
    }
    updateTimeRangeTitle();
}

void PlotView::updateXAxisCalled()
{
    if (!m_plot || m_curves.isEmpty())
        return;
    const evplot::QwtPlotCurve *c = m_curves.curve(0);
    const int n = int(c->dataSize());
    if (n <= 10)
        return;
    const QwtScaleDiv *div = m_plot->axisScaleDiv(20);
    const double first = c->sample(0).x(), last = c->sample(n - 1).x();
    if (div->lowerBound() < first || div->upperBound() > last) {
        m_plot->setAxisScale(20, c->sample(10).x(), last);
        m_plot->replot();
        // The view shown is the view stored and titled.
        updateTimeRangeTitle();
    }
}

void PlotView::yWasModified()
{
    if (!m_plot || !m_graphicConfig)
        return;
    for (int k = 0; k < m_curves.count(); ++k) {
        if (!isFileCurve(k) || k >= m_curves.count())
            continue;
        const QwtScaleDiv *div = m_plot->axisScaleDiv(k);
        m_graphicConfig->setChannelYRange(m_curves.channel(k), div->lowerBound(), div->upperBound());
    }
}
