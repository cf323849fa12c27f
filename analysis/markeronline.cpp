#include "analysis/markeronline.h"

#include "plot/framework/plot.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotmarker.h"

#include <QMouseEvent>
#include <QWheelEvent>
#include <qwt_scale_div.h>
#include <qwt_symbol.h>

#include <utility>

namespace {

constexpr int kTimeAxis = 20;

QwtSymbol *vlineSymbol(int height)
{
    return new QwtSymbol(QwtSymbol::VLine, QBrush(Qt::black), QPen(Qt::black), QSize(0, height));
}

} // namespace

MarkerOnline::MarkerOnline(evplot::QwtPlotCurve *curve, bool withCursorLine)
    : MarkerDot(curve), m_hasCursorLine(withCursorLine)
{
    if (withCursorLine) {
        m_cursorLine = new OwnedPlotMarker([this](evplot::QwtPlotMarker *m) {
            if (m_cursorLine == m)
                m_cursorLine = nullptr;
        });
        m_cursorLine->setSymbol(vlineSymbol(0));
    }
}

MarkerOnline::~MarkerOnline()
{
    delete std::exchange(m_cursorLine, nullptr);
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
    if (evplot::QwtPlotMarker *line = std::exchange(m_cursorLine, nullptr)) {
        line->detach();
        delete line;
    }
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
    if (!isCanvasEvent(watched))
        return false;
    evplot::QwtPlot *p = plot();
    if (!p)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        const QPoint pos = static_cast<QMouseEvent *>(event)->pos();
        // The live curve grows under us: one search, one sample read.
        const int i = findSampleIndex(p->invTransform(kTimeAxis, pos.x()));
        if (i < 0)
            break;
        const QPointF s = m_curve->sample(i);
        const QwtScaleDiv *div = p->axisScaleDiv(kTimeAxis);
        if (!div || s.x() < div->lowerBound() || s.x() > div->upperBound())
            break;
        if (!snapToSample(pos))
            break;
        if (m_cursorLine) {
            m_cursorLine->setSymbol(vlineSymbol(2 * p->height()));
            const QwtScaleDiv *y = p->axisScaleDiv(0);
            m_cursorLine->setValue(s.x(), y ? y->upperBound() : 0.0);
            if (m_cursorLine->plot() != p)
                m_cursorLine->attach(p);
            p->replot();
        }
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
