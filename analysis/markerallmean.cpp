#include "analysis/markerallmean.h"

#include "plot/framework/plot.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotmarker.h"

#include <QMouseEvent>
#include <QWheelEvent>
#include <qwt_scale_div.h>
#include <qwt_symbol.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int kTimeAxis = 20;
const QString kUnset = QStringLiteral("------");

double upperBound(const evplot::QwtPlot *plot, int axis)
{
    const QwtScaleDiv *div = plot->axisScaleDiv(axis);
    return div ? div->upperBound() : 0.0;
}

QwtSymbol *vlineSymbol(const QColor &color, int height)
{
    return new QwtSymbol(QwtSymbol::VLine, QBrush(color), QPen(color), QSize(0, height));
}

} // namespace

MarkerAllMean::MarkerAllMean(evplot::QwtPlotCurve *curve, bool primary)
    : MarkerDot(curve), m_firstTimeText(kUnset), m_secondTimeText(kUnset), m_primary(primary)
{
    QPalette p = palette();
    p.setBrush(QPalette::All, QPalette::WindowText, QBrush(Qt::darkGreen, Qt::SolidPattern));
    setPalette(p);
    if (primary)
        m_cursorLine = new CursorLine;
}

MarkerAllMean::~MarkerAllMean()
{
    // Items not cleared leave the plot with us; those a destroyed plot took
    // along have dropped out of our lists already.
    delete m_cursorLine.data();
    qDeleteAll(std::exchange(m_timeMarkers, {}));
}

void MarkerAllMean::setCurveName(const QString &axisTitle, const QString &curveTitle, int index)
{
    m_unit = unitFromAxisTitle(axisTitle);
    m_channelName = curveTitle;
    m_index = index;
    m_yAxis = index;
}

bool MarkerAllMean::canReport() const
{
    return m_curve && m_curve->dataSize() > 0;
}

void MarkerAllMean::removeTimeMarkers()
{
    const QVector<evplot::QwtPlotMarker *> markers = std::exchange(m_timeMarkers, {});
    for (evplot::QwtPlotMarker *m : markers) {
        m->detach();
        delete m;
    }
}

void MarkerAllMean::clearMarkers()
{
    m_clickCount = 0;
    delete m_cursorLine.data();
    removeTimeMarkers();
    if (evplot::QwtPlot *p = plot())
        p->replot();
}

void MarkerAllMean::resetInterval()
{
    m_clickCount = 0;
    m_firstTimeText = m_secondTimeText = kUnset;
    m_referenceTime = -1.0;
}

QString MarkerAllMean::snapText(int, const QPointF &s)
{
    if (m_referenceTime == -1.0)
        return QString();
    const double d = std::fabs(s.x() - m_referenceTime);
    return m_secondsMode ? QStringLiteral("%1 s").arg(d, 0, 'f', 9) : formatDuration(d);
}

void MarkerAllMean::setClickTime(double x)
{
    if (m_clickCount == 0) {
        m_firstX = x;
        m_firstTimeText = timeText(x);
        emit updateFirstTime(m_index, m_firstTimeText);
        return;
    }
    m_secondX = x;
    m_secondTimeText = timeText(x);
    if (m_secondX < m_firstX) {
        std::swap(m_firstX, m_secondX);
        std::swap(m_firstTimeText, m_secondTimeText);
    }
    const double d = m_secondX - m_firstX;
    const QString duration = m_secondsMode ? QStringLiteral("%1 s").arg(d, 0, 'f', 9) : formatDuration(d);
    emit updateSecondTime(m_index, m_firstTimeText, m_secondTimeText, duration);
}

bool MarkerAllMean::eventFilter(QObject *watched, QEvent *event)
{
    evplot::QwtPlot *p = canvasPlot(watched);
    if (!p)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        const QPoint pos = static_cast<QMouseEvent *>(event)->pos();
        if (!snapToSample(pos))
            break;
        if (m_primary && m_cursorLine) {
            // An overlay on the canvas: a move repaints two strips, no replot.
            const QPointF s = m_curve->sample(findSampleIndex(p->invTransform(kTimeAxis, pos.x())));
            m_cursorLine->showAt(m_canvas, s.x(), timePixel(p, s.x()));
        }
        m_lastPos = pos;
        break;
    }
    case QEvent::Wheel:
        snapToSample(static_cast<QWheelEvent *>(event)->position().toPoint());
        break;
    case QEvent::MouseButtonPress:
        m_pressTime = markerclock::now();
        break;
    case QEvent::MouseButtonRelease: {
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton || m_pressTime < 0
            || markerclock::now() - m_pressTime > 500)
            break;
        const int i = findSampleIndex(p->invTransform(kTimeAxis, m_lastPos.x()));
        if (i < 0)
            break; // no sample: this marker does not report
        const QPointF s = m_curve->sample(i);
        if (m_clickCount == 2) {
            resetInterval();
            if (m_primary) {
                removeTimeMarkers();
                p->replot();
            }
        }
        if (m_primary) {
            auto *marker = new OwnedPlotMarker(&m_timeMarkers);
            m_timeMarkers.append(marker);
            marker->setSymbol(vlineSymbol(Qt::darkBlue, 2 * p->height()));
            marker->setValue(s.x(), upperBound(p, 0));
            m_referenceTime = m_clickCount == 0 ? s.x() : -1.0;
            marker->attach(p);
            p->replot();
        }
        setClickTime(s.x());
        ++m_clickCount;
        break;
    }
    default:
        break;
    }
    return false;
}
