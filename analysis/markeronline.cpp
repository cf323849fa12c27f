/*
 * Marker of one live-plot curve. It snaps only to samples inside the shown time range. Instead of
 * a tool tip, it stores the name, absolute time and value texts and emits the time and value. Its
 * cursor line is optional and is deleted on detach.
 */
#include "analysis/markeronline.h"

#include "plot/framework/plot.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotmarker.h"

MarkerOnline::MarkerOnline(evplot::QwtPlotCurve *curve, bool withCursorLine)
    : MarkerDot(curve), m_hasCursorLine(withCursorLine)
{
    m_visibleSamplesOnly = true;
    if (withCursorLine)
        m_cursorLine = new CursorLine;
}

MarkerOnline::~MarkerOnline()
{
    delete m_cursorLine.data();
}

void MarkerOnline::detachMarker()
{
    delete m_cursorLine.data();
}

QString MarkerOnline::snapText(int, const QPointF &s)
{
    m_nameText = m_channelName;
    // Always date and time: the live plot's axis shows it.
    m_timeText = formatAbsoluteTime(s.x());
    m_valueText = formatTrackedValue(s.y(), m_unit);
    emit sendTimeAndValueOnline(m_index, m_timeText, m_valueText);
    // The empty tip makes snapToSample() show no tool tip.
    return QString();
}
