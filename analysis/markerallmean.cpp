/*
 * Turns clicks on the canvas into a time interval for one mean row. The first click stores and
 * reports the start time. The second click stores and reports the end time and the duration. A
 * third click clears both and starts over. Clicks reach clicked() through MarkerDot's event
 * filter. For the primary marker, clicked() also sets the reference time and adds a time marker
 * before setClickTime() writes the texts. While the interval is open, the snap tool tip shows the
 * distance from the reference time. Only the primary marker owns a cursor line and time markers.
 */
#include "analysis/markerallmean.h"

#include "plot/framework/plot.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotmarker.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Placeholder for a time not yet clicked; resetInterval() puts it back.
const QString kUnset = QStringLiteral("------");

} // namespace

MarkerAllMean::MarkerAllMean(evplot::QwtPlotCurve *curve, bool primary)
    : MarkerDot(curve), m_firstTimeText(kUnset), m_secondTimeText(kUnset), m_primary(primary)
{
    QPalette p = palette();
    p.setBrush(QPalette::All, QPalette::WindowText, QBrush(Qt::darkGreen, Qt::SolidPattern));
    setPalette(p);
    if (primary)
        m_cursorLine = new CursorLine;
    // A click here is a left release within 500 ms of its press.
    m_click = Click::QuickRelease;
}

MarkerAllMean::~MarkerAllMean()
{
    // Items not cleared leave the plot with us; those a destroyed plot took
    // along have dropped out of our lists already.
    delete m_cursorLine.data();
    // The member is emptied before the deletes. Each OwnedPlotMarker removes itself from this
    // member when destroyed, so qDeleteAll walks the taken copy while those removals act on the
    // already empty member.
    qDeleteAll(std::exchange(m_timeMarkers, {}));
}

bool MarkerAllMean::canReport() const
{
    const evplot::QwtPlotCurve *c = curve();
    // curve() is null once the plot has dropped the curve.
    return c && c->dataSize() > 0;
}

void MarkerAllMean::removeTimeMarkers()
{
    deleteTimeMarkers(m_timeMarkers);
}

void MarkerAllMean::clearMarkers()
{
    m_clickCount = 0;
    // The QPointer nulls itself, so movingLine() returns null from now on and later moves draw no
    // line.
    delete m_cursorLine.data();
    removeTimeMarkers();
    if (evplot::QwtPlot *p = plot())
        p->replot();
}

void MarkerAllMean::resetInterval()
{
    m_clickCount = 0;
    // Both texts go back to the placeholder, and the reference is cleared.
    m_firstTimeText = m_secondTimeText = kUnset;
    m_referenceTime = -1.0;
}

QString MarkerAllMean::snapText(int, const QPointF &s)
{
    // -1.0 means no open interval: before the first click, after the second, or on a marker that
    // is not primary.
    if (m_referenceTime == -1.0)
        return QString();
    // For example, reference 10.0 and sample 7.5 give a distance of 2.5.
    const double d = std::fabs(s.x() - m_referenceTime);
    return m_secondsMode ? formatSeconds(d) : formatDuration(d);
}

void MarkerAllMean::setClickTime(double x)
{
    // The first click only stores; ordering waits for the second.
    if (m_clickCount == 0) {
        m_firstX = x;
        m_firstTimeText = timeText(x);
        emit updateFirstTime(m_index, m_firstTimeText);
        return;
    }
    m_secondX = x;
    m_secondTimeText = timeText(x);
    // The texts are kept in time order. Clicks at 20 and then at 5 give first 5, second 20,
    // duration 15.
    if (m_secondX < m_firstX) {
        std::swap(m_firstX, m_secondX);
        std::swap(m_firstTimeText, m_secondTimeText);
    }
    const double d = m_secondX - m_firstX;
    const QString duration = m_secondsMode ? formatSeconds(d) : formatDuration(d);
    emit updateSecondTime(m_index, m_firstTimeText, m_secondTimeText, duration);
}

void MarkerAllMean::clicked(evplot::QwtPlot *p, const QPointF &s)
{
    // A third click first resets, then continues as a first click because the count is back to 0.
    if (m_clickCount == 2) {
        resetInterval();
        if (m_primary) {
            removeTimeMarkers();
            p->replot();
        }
    }
    if (m_primary) {
        // The reference is set on the first click and cleared on the second, so the distance tip
        // shows only between them.
        m_referenceTime = m_clickCount == 0 ? s.x() : -1.0;
        addTimeMarker(m_timeMarkers, p, s.x());
    }
    setClickTime(s.x());
    // The count rises after setClickTime(), which branches on the count before this click.
    ++m_clickCount;
}
