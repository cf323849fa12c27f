#include "analysis/markeronline.h"

#include "plot/framework/plot.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotmarker.h"

#include <QDateTime>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>
#include <qwt_symbol.h>

MarkerOnline::MarkerOnline(evplot::QwtPlot *plot, evplot::QwtPlotCurve *curve, bool firstMarker, QObject *parent)
    : QObject(parent)
    , m_plot(plot)
    , m_curve(curve)
    , m_first(firstMarker)
{
}

MarkerOnline::~MarkerOnline()
{
    detachMarker();
    if (m_canvas)
        m_canvas->removeEventFilter(this);
}

void MarkerOnline::setCurveName(const QString &name, const QString &axisTitle, int index)
{
    m_name = name;
    m_index = index;
    const int open = axisTitle.indexOf(QLatin1Char('['));
    const int close = axisTitle.indexOf(QLatin1Char(']'), open + 1);
    m_unit = open >= 0 && close > open ? axisTitle.mid(open + 1, close - open - 1) : QString();
}

void MarkerOnline::setCanvas(QWidget *canvas)
{
    if (m_canvas)
        m_canvas->removeEventFilter(this);
    m_canvas = canvas;
    if (canvas)
        canvas->installEventFilter(this);
}

void MarkerOnline::setEnabled(bool on)
{
    m_enabled = on;
    if (!on) {
        detachMarker();
        return;
    }
    if (!m_marker && m_plot && m_curve) {
        m_marker = new evplot::QwtPlotMarker;
        const QColor colour = m_curve->pen().color();
        m_marker->setSymbol(new QwtSymbol(QwtSymbol::Diamond, QBrush(colour), QPen(colour), QSize(9, 9)));
        m_marker->setAxes(m_curve->xAxis(), m_curve->yAxis());
    }
}

bool MarkerOnline::snapTo(double x)
{
    if (!m_curve || m_curve->dataSize() == 0)
        return false;
    const int n = int(m_curve->dataSize());
    int lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        (m_curve->sample(mid).x() < x ? lo : hi) = mid;
    }
    const QPointF a = m_curve->sample(lo), b = m_curve->sample(hi);
    const QPointF p = std::abs(a.x() - x) <= std::abs(b.x() - x) ? a : b;
    if (m_marker) {
        m_marker->setValue(p.x(), p.y());
        if (m_plot && !m_marker->plot())
            m_marker->attach(m_plot);
    }
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(qint64(p.x() * 1000.0));
    emit sendTimeAndValueOnline(m_index, t.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss.zzz")),
                                QString::number(p.y(), 'g', 6) + m_unit);
    return true;
}

void MarkerOnline::detachMarker()
{
    if (m_marker) {
        m_marker->detach();
        delete m_marker;
        m_marker = nullptr;
    }
}

bool MarkerOnline::eventFilter(QObject *watched, QEvent *event)
{
    if (m_enabled && watched == m_canvas && m_plot && m_curve && event->type() == QEvent::MouseMove) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (snapTo(m_plot->invTransform(m_curve->xAxis(), mouse->pos().x())))
            m_plot->replot();
    }
    return QObject::eventFilter(watched, event);
}
