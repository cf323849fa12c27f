#include "analysis/markeronline.h"

#include "plot/framework/plot.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotmarker.h"

#include <QMouseEvent>
#include <QWheelEvent>
#include <qwt_scale_div.h>
#include <qwt_symbol.h>

#include <algorithm>
#include <utility>

namespace {

constexpr int kTimeAxis = 20;

} // namespace

MarkerOnline::MarkerOnline(evplot::QwtPlotCurve *curve, bool withCursorLine)
    : MarkerDot(curve), m_hasCursorLine(withCursorLine)
{
    if (withCursorLine)
        m_cursorLine = new CursorLine;
}

MarkerOnline::~MarkerOnline()
{
    delete m_cursorLine.data();
}

void MarkerOnline::setCurveName(const QString &axisTitle, const QString &curveTitle, int index)
{
    m_unit = unitFromAxisTitle(axisTitle);
    m_channelName = curveTitle;
    m_index = index;
    m_yAxis = index;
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
    m_valueText = QString::asprintf("%f ", s.y()) + m_unit;
    emit sendTimeAndValueOnline(m_index, m_timeText, m_valueText);
    return QString();
}

bool MarkerOnline::eventFilter(QObject *watched, QEvent *event)
{
    evplot::QwtPlot *p = canvasPlot(watched);
    if (!p)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        const QPoint pos = static_cast<QMouseEvent *>(event)->pos();
        // The live curve grows under us: one search, one sample read.
        QPointF s;
        if (!visibleSampleAt(pos.x(), &s))
            break;
        if (!snapToSample(pos))
            break;
        if (m_cursorLine)
            m_cursorLine->showAt(m_canvas, s.x(), timePixel(p, s.x()));
        m_lastPos = pos;
        break;
    }
    case QEvent::Wheel:
        snapToSample(static_cast<QWheelEvent *>(event)->position().toPoint());
        break;
    default:
        break;
    }
    return false;
}
