/*
 * Converts the pixel points QwtPicker collects on the canvas into values of one x axis and one y
 * axis. append and move emit each point as it arrives. end emits the finished selection as a
 * point, a rectangle or a polygon, depending on the state machine's selection type. The plot is
 * looked up through the parent canvas on every call, so without a plot canvas parent the
 * conversions give empty values. trackerText shows the converted position with four decimals.
 */
#include "plot/framework/plotpicker.h"

#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"

#include <qwt_picker_machine.h>
#include <qwt_scale_map.h>

namespace evplot {

QwtPlotPicker::QwtPlotPicker(int xAxis, int yAxis, QwtPlotCanvas *canvas)
    : QwtPicker(canvas)
    , m_xAxis(xAxis)
    , m_yAxis(yAxis)
{
}

QwtPlotPicker::~QwtPlotPicker() = default;

QwtPlotCanvas *QwtPlotPicker::canvas()
{
    return qobject_cast<QwtPlotCanvas *>(parentWidget());
}

const QwtPlotCanvas *QwtPlotPicker::canvas() const
{
    return qobject_cast<const QwtPlotCanvas *>(parentWidget());
}

QwtPlot *QwtPlotPicker::plot()
{
    QwtPlotCanvas *c = canvas();
    return c ? c->plot() : nullptr;
}

const QwtPlot *QwtPlotPicker::plot() const
{
    const QwtPlotCanvas *c = canvas();
    return c ? c->plot() : nullptr;
}

void QwtPlotPicker::setAxis(int xAxis, int yAxis)
{
    // Without a plot the axes stay as they are.
    if (plot() && (xAxis != m_xAxis || yAxis != m_yAxis)) {
        m_xAxis = xAxis;
        m_yAxis = yAxis;
    }
}

int QwtPlotPicker::xAxis() const
{
    return m_xAxis;
}

int QwtPlotPicker::yAxis() const
{
    return m_yAxis;
}

QRectF QwtPlotPicker::scaleRect() const
{
    const QwtPlot *p = plot();
    if (!p)
        return QRectF();
    const QwtScaleDiv *xs = p->axisScaleDiv(m_xAxis);
    const QwtScaleDiv *ys = p->axisScaleDiv(m_yAxis);
    // A missing or invalid division on either axis gives a null rectangle.
    if (!xs || !ys || !p->axisScaleDivValid(m_xAxis) || !p->axisScaleDivValid(m_yAxis))
        return QRectF();
    // normalized keeps the width and height positive when an axis runs downward.
    return QRectF(xs->lowerBound(), ys->lowerBound(), xs->upperBound() - xs->lowerBound(),
                  ys->upperBound() - ys->lowerBound())
        .normalized();
}

QPointF QwtPlotPicker::invTransform(const QPoint &pos) const
{
    const QwtPlot *p = plot();
    if (!p)
        return QPointF();
    // Without a plot this returns (0, 0), which looks the same as a real origin.
    return QPointF(p->canvasMap(m_xAxis).invTransform(pos.x()), p->canvasMap(m_yAxis).invTransform(pos.y()));
}

QRectF QwtPlotPicker::invTransform(const QRect &rect) const
{
    const QwtPlot *p = plot();
    if (!p)
        return QRectF();
    // QRect's right and bottom are inclusive, so a rect from x 10 to 19 becomes 10 pixels wide.
    const QRectF r(rect.left(), rect.top(), rect.right() - rect.left() + 1, rect.bottom() - rect.top() + 1);
    return QwtScaleMap::invTransform(p->canvasMap(m_xAxis), p->canvasMap(m_yAxis), r);
}

QwtText QwtPlotPicker::trackerText(const QPoint &pos) const
{
    return trackerTextF(invTransform(pos));
}

QwtText QwtPlotPicker::trackerTextF(const QPointF &pos) const
{
    // A horizontal line band shows only y and a vertical one only x.
    switch (rubberBand()) {
    case HLineRubberBand:
        return QwtText(QString::asprintf("%.4f", pos.y()));
    case VLineRubberBand:
        return QwtText(QString::asprintf("%.4f", pos.x()));
    default:
        return QwtText(QString::asprintf("%.4f, %.4f", pos.x(), pos.y()));
    }
}

void QwtPlotPicker::append(const QPoint &pos)
{
    QwtPicker::append(pos);
    emit appended(invTransform(pos));
}

void QwtPlotPicker::move(const QPoint &pos)
{
    QwtPicker::move(pos);
    emit moved(invTransform(pos));
}

bool QwtPlotPicker::end(bool ok)
{
    // The base class decides first whether the selection was accepted.
    ok = QwtPicker::end(ok);
    if (!ok)
        return false;
    if (!plot())
        return false;
    const QPolygon points = selection();
    if (points.isEmpty())
        return false;

    const QwtPickerMachine *machine = stateMachine();
    const int type = machine ? machine->selectionType() : QwtPickerMachine::NoSelection;
    switch (type) {
    case QwtPickerMachine::PointSelection:
        emit selected(invTransform(points.first()));
        break;
    case QwtPickerMachine::RectSelection:
        // The rectangle's corners are the first and last points, normalized so that it is the same
        // whichever way the drag went.
        if (points.count() >= 2) {
            const QRect rect = QRect(points.first(), points.last()).normalized();
            emit selected(invTransform(rect));
        }
        break;
    case QwtPickerMachine::PolygonSelection: {
        QVector<QPointF> dpa(points.count());
        for (int i = 0; i < points.count(); ++i)
            dpa[i] = invTransform(points[i]);
        emit selected(dpa);
        break;
    }
    default:
        break;
    }
    // Returns true even for a selection type that emits nothing.
    return true;
}

} // namespace evplot
