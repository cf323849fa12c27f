/*
 * Keeps a stack of zoom rectangles in scale coordinates and sets the plot's axes to the one on
 * show. The bottom entry is the base; zoomRectIndex points at the current rectangle, and entries
 * above it stay for redo until a new zoom replaces them. A rubber-band drag passes through
 * accept() (pixel size rules), begin() (depth and minimum-size limits) and end(), which maps the
 * pixels to scale values and calls zoom(). Mouse buttons and keys step through the stack with
 * zoom(offset). Every change reaches the axes through rescale(), which replots once.
 */
#include "plot/framework/plotzoomer.h"

#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <qwt_picker_machine.h>

namespace evplot {

class QwtPlotZoomer::PrivateData
{
public:
    // Index into zoomStack of the rectangle on show; 0 is the base.
    uint zoomRectIndex = 0;
    QStack<QRectF> zoomStack;
    // -1 means no limit; otherwise the number of zooms allowed above the base, so 0 forbids
    // zooming in.
    int maxStackDepth = -1;
};

namespace {

// Grows rect about its centre to at least the given size.
QRectF grownTo(const QRectF &rect, const QSizeF &minSize)
{
    // Sizes only grow, never shrink, and the rect keeps its centre.
    QRectF r = rect;
    const QPointF center = r.center();
    if (r.width() < minSize.width())
        r.setWidth(minSize.width());
    if (r.height() < minSize.height())
        r.setHeight(minSize.height());
    r.moveCenter(center);
    return r;
}

} // namespace

QwtPlotZoomer::QwtPlotZoomer(int xAxis, int yAxis, QwtPlotCanvas *canvas, bool doReplot)
    : QwtPlotPicker(xAxis, yAxis, canvas)
{
    // Without a canvas init() is not run, and the methods that test d_data return defaults or do
    // nothing.
    if (canvas)
        init(doReplot);
}

QwtPlotZoomer::~QwtPlotZoomer()
{
    delete d_data;
}

void QwtPlotZoomer::init(bool doReplot)
{
    d_data = new PrivateData;
    setTrackerMode(ActiveOnly);
    setRubberBand(RectRubberBand);
    setStateMachine(new QwtPickerDragRectMachine());
    // The replot lets autoscaled axes settle before scaleRect() is read as the base.
    if (doReplot && plot())
        plot()->replot();
    // Calls the rectangle overload; the base equals the current scales, so the stack holds one
    // entry.
    setZoomBase(scaleRect());
}

void QwtPlotZoomer::setMaxStackDepth(int depth)
{
    if (d_data)
        d_data->maxStackDepth = depth;
}

int QwtPlotZoomer::maxStackDepth() const
{
    return d_data ? d_data->maxStackDepth : -1;
}

const QStack<QRectF> &QwtPlotZoomer::zoomStack() const
{
    static const QStack<QRectF> none;
    return d_data ? d_data->zoomStack : none;
}

uint QwtPlotZoomer::zoomRectIndex() const
{
    return d_data ? d_data->zoomRectIndex : 0;
}

QRectF QwtPlotZoomer::zoomBase() const
{
    return (d_data && !d_data->zoomStack.isEmpty()) ? d_data->zoomStack.first() : QRectF();
}

QRectF QwtPlotZoomer::zoomRect() const
{
    return (d_data && !d_data->zoomStack.isEmpty()) ? d_data->zoomStack[int(d_data->zoomRectIndex)] : QRectF();
}

void QwtPlotZoomer::setZoomBase(bool doReplot)
{
    QwtPlot *p = plot();
    if (!p || !d_data)
        return;
    // Replotting first makes scaleRect() report the axes after any autoscale; rescale() then finds
    // the rect equal to the scales and returns without a second replot.
    if (doReplot)
        p->replot();
    d_data->zoomStack.clear();
    d_data->zoomStack.push(scaleRect());
    d_data->zoomRectIndex = 0;
    rescale();
}

void QwtPlotZoomer::setZoomBase(const QRectF &base)
{
    if (!plot() || !d_data)
        return;
    const QRectF sRect = scaleRect();
    // The base grows to cover the current view; when they differ the view is pushed above it, so
    // the plot stays put and zoom(0) goes out to the union. Example: base (0,0,10,10) with scales
    // (2,2,3,3) gives [(0,0,10,10), (2,2,3,3)] at index 1.
    const QRectF bRect = base | sRect;
    d_data->zoomStack.clear();
    d_data->zoomStack.push(bRect);
    d_data->zoomRectIndex = 0;
    if (base != sRect) {
        d_data->zoomStack.push(sRect);
        d_data->zoomRectIndex++;
    }
    rescale();
}

void QwtPlotZoomer::setAxis(int xAxis, int yAxis)
{
    if (xAxis != QwtPlotPicker::xAxis() || yAxis != QwtPlotPicker::yAxis()) {
        QwtPlotPicker::setAxis(xAxis, yAxis);
        // New axes have other scales, so the stack is rebuilt from them.
        setZoomBase(scaleRect());
    }
}

void QwtPlotZoomer::zoom(const QRectF &rect)
{
    // The stack is empty only when the canvas had no plot at construction.
    if (!d_data || d_data->zoomStack.isEmpty())
        return;
    // At the depth limit a new zoom is ignored and the stack stays as it is.
    if (d_data->maxStackDepth >= 0 && int(d_data->zoomRectIndex) >= d_data->maxStackDepth)
        return;
    const QRectF zoomRect = rect.normalized();
    if (zoomRect == d_data->zoomStack[int(d_data->zoomRectIndex)])
        return;
    // Zooming from a stepped-back position discards the entries above it, so redo no longer
    // reaches them.
    while (int(d_data->zoomStack.count()) > int(d_data->zoomRectIndex) + 1)
        d_data->zoomStack.pop();
    d_data->zoomStack.push(zoomRect);
    d_data->zoomRectIndex++;
    rescale();
    emit zoomed(zoomRect);
}

void QwtPlotZoomer::zoom(int offset)
{
    if (!d_data || d_data->zoomStack.isEmpty())
        return;
    if (offset == 0) {
        // Going to the base keeps the entries above it, so zoom(+1) can return to them; other
        // offsets are clamped to the stack, and zoomed is emitted even when the index does not
        // change.
        d_data->zoomRectIndex = 0;
    } else {
        int newIndex = int(d_data->zoomRectIndex) + offset;
        newIndex = qMax(0, newIndex);
        newIndex = qMin(int(d_data->zoomStack.count()) - 1, newIndex);
        d_data->zoomRectIndex = uint(newIndex);
    }
    rescale();
    emit zoomed(zoomRect());
}

void QwtPlotZoomer::moveBy(double x, double y)
{
    const QRectF r = zoomRect();
    // Offsets from the current rect's top left corner, in scale units.
    moveTo(QPointF(r.left() + x, r.top() + y));
}

void QwtPlotZoomer::moveTo(const QPointF &pos)
{
    if (!d_data || d_data->zoomStack.isEmpty())
        return;
    double x = pos.x();
    double y = pos.y();
    const QRectF base = d_data->zoomStack.first();
    QRectF &rect = d_data->zoomStack[int(d_data->zoomRectIndex)];

    // The rect is moved in place within the stack so it stays inside the base; one wider than the
    // base ends with its right edge on the base's right, as the second clamp wins.
    if (x < base.left())
        x = base.left();
    if (x > base.right() - rect.width())
        x = base.right() - rect.width();
    if (y < base.top())
        y = base.top();
    if (y > base.bottom() - rect.height())
        y = base.bottom() - rect.height();

    if (x != rect.left() || y != rect.top()) {
        rect.moveTo(x, y);
        rescale();
    }
}

void QwtPlotZoomer::rescale()
{
    QwtPlot *p = plot();
    if (!p || !d_data || d_data->zoomStack.isEmpty())
        return;
    const QRectF &rect = d_data->zoomStack[int(d_data->zoomRectIndex)];
    if (rect == scaleRect())
        return;

    // Auto replot is off for the two setAxisScale calls so the plot redraws once, at the end, and
    // the setting is restored.
    const bool doAutoReplot = p->autoReplot();
    p->setAutoReplot(false);

    double x1 = rect.left();
    double x2 = rect.right();
    const QwtScaleDiv *xDiv = p->axisScaleDiv(xAxis());
    // An axis whose division runs high to low keeps that direction: the rect's ends are swapped
    // before being set.
    if (xDiv && xDiv->lowerBound() > xDiv->upperBound())
        qSwap(x1, x2);
    p->setAxisScale(xAxis(), x1, x2);

    double y1 = rect.top();
    double y2 = rect.bottom();
    const QwtScaleDiv *yDiv = p->axisScaleDiv(yAxis());
    if (yDiv && yDiv->lowerBound() > yDiv->upperBound())
        qSwap(y1, y2);
    p->setAxisScale(yAxis(), y1, y2);

    p->setAutoReplot(doAutoReplot);
    p->replot();
}

QSizeF QwtPlotZoomer::minZoomSize() const
{
    const QRectF base = zoomBase();
    // A hundred-thousandth of the base each way: a base 10 wide allows zooms down to 0.0001; an
    // empty base gives zero.
    return QSizeF(base.width() / 100000.0, base.height() / 100000.0);
}

void QwtPlotZoomer::widgetMouseReleaseEvent(QMouseEvent *event)
{
    // Select2 returns to the base, Select3 steps back one entry and Select6 forward one; other
    // releases go to the picker.
    if (mouseMatch(MouseSelect2, event))
        zoom(0);
    else if (mouseMatch(MouseSelect3, event))
        zoom(-1);
    else if (mouseMatch(MouseSelect6, event))
        zoom(+1);
    else
        QwtPlotPicker::widgetMouseReleaseEvent(event);
}

void QwtPlotZoomer::widgetKeyPressEvent(QKeyEvent *event)
{
    // Stack keys act only while no selection is in progress; the event still goes on to the
    // picker.
    if (!isActive()) {
        if (keyMatch(KeyUndo, event))
            zoom(-1);
        else if (keyMatch(KeyRedo, event))
            zoom(+1);
        else if (keyMatch(KeyHome, event))
            zoom(0);
    }
    QwtPlotPicker::widgetKeyPressEvent(event);
}

void QwtPlotZoomer::begin()
{
    if (!d_data)
        return;
    if (d_data->maxStackDepth >= 0 && int(d_data->zoomRectIndex) >= d_data->maxStackDepth)
        return;
    const QSizeF minSize = minZoomSize();
    if (minSize.width() >= 0 && minSize.height() >= 0) {
        const QRectF r = zoomRect();
        // Refused only when the view is at the minimum in both directions; the 0.9999 factor
        // absorbs rounding in a rect grown to exactly that size.
        if (r.width() * 0.9999 <= minSize.width() && r.height() * 0.9999 <= minSize.height())
            return;
    }
    QwtPlotPicker::begin();
}

bool QwtPlotZoomer::end(bool ok)
{
    ok = QwtPlotPicker::end(ok);
    if (!ok)
        return false;
    if (!plot())
        return false;
    const QPolygon &pa = selection();
    if (pa.count() < 2)
        return false;

    // The first and last selected pixels span the rubber band; they are mapped to scale values
    // through the picker's axes, then widened to the minimum zoom size about the centre.
    QRect rect = QRect(pa.first(), pa.last()).normalized();
    QRectF zoomRect = invTransform(rect).normalized();

    const QSizeF minSize = minZoomSize();
    if (minSize.width() >= 0 && minSize.height() >= 0)
        zoomRect = grownTo(zoomRect, minSize);

    zoom(zoomRect);
    return true;
}

bool QwtPlotZoomer::accept(QPolygon &pa) const
{
    if (pa.count() < 2)
        return false;

    QRect rect = QRect(pa.first(), pa.last()).normalized();
    const int minSize = 2;
    // Under 2 pixels in both directions is a click, not a zoom; a thin drag is widened to at least
    // 11 pixels about its centre, so a 4×20 drag becomes 11×20.
    if (rect.width() < minSize && rect.height() < minSize)
        return false;

    const int minZoomSize = 11;
    const QPoint center((rect.left() + rect.right()) / 2, (rect.top() + rect.bottom()) / 2);
    rect.setSize(rect.size().expandedTo(QSize(minZoomSize, minZoomSize)));
    rect.moveCenter(center);

    // The polygon is cut to its two corners, which end() reads as first and last.
    pa.resize(2);
    pa[0] = rect.topLeft();
    pa[1] = rect.bottomRight();
    return true;
}

} // namespace evplot
