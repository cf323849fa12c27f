/*
 * Draws grid lines across the canvas at the tick positions of the x and y scale divisions that the
 * plot hands over through updateScaleDiv; until a division has arrived for a direction, nothing is
 * drawn in that direction. The enable flags, pens and divisions live in PrivateData, and every
 * setter calls itemChanged only when a value really changes. draw paints the minor and medium
 * lines with the minor pen first and the major lines afterwards, so the major lines lie on top.
 * drawLines maps each tick value to a pixel position and skips positions that fall outside the
 * canvas.
 */
#include "plot/framework/plotgrid.h"
#include "plot/framework/graypaintdevice.h"

#include <QPainter>
#include <cmath>
#include <qwt_painter.h>

namespace evplot {

class QwtPlotGrid::PrivateData
{
public:
    bool xEnabled = true;
    bool yEnabled = true;
    bool xMinEnabled = false;
    bool yMinEnabled = false;
    // Qwt 6.1 divisions have no validity: a grid draws nothing in a
    // direction until the plot has told it a division.
    QwtScaleDiv xScaleDiv;
    bool xScaleDivValid = false;
    QwtScaleDiv yScaleDiv;
    bool yScaleDivValid = false;
    QPen majPen;
    QPen minPen;
};

namespace {

// Within [lo, hi], counting values equal to an end within a relative 1e-12.
bool withinRange(double v, double lo, double hi)
{
    // The tolerance scales with the smaller magnitude, so 99.99999999999999 counts as equal to
    // 100. If either value is 0, the tolerance is 0 and only exact equality passes.
    auto fuzzyEqual = [](double a, double b) {
        return std::fabs(a - b) <= 1e-12 * qMin(std::fabs(a), std::fabs(b));
    };
    return (v >= lo || fuzzyEqual(v, lo)) && (v <= hi || fuzzyEqual(v, hi));
}

} // namespace

QwtPlotGrid::QwtPlotGrid()
    : QwtPlotItem(QwtText("Grid"))
    , d_data(new PrivateData)
{
    // Items are painted in ascending z order, so z 10 fixes where the grid falls among the other
    // items.
    setZ(10.0);
}

QwtPlotGrid::~QwtPlotGrid()
{
    // Detaching first removes the item from its plot before its data is freed.
    detach();
    delete d_data;
}

int QwtPlotGrid::rtti() const { return Rtti_PlotGrid; }

void QwtPlotGrid::enableX(bool on)
{
    if (d_data->xEnabled != on) {
        d_data->xEnabled = on;
        itemChanged();
    }
}

bool QwtPlotGrid::xEnabled() const { return d_data->xEnabled; }

void QwtPlotGrid::enableY(bool on)
{
    if (d_data->yEnabled != on) {
        d_data->yEnabled = on;
        itemChanged();
    }
}

bool QwtPlotGrid::yEnabled() const { return d_data->yEnabled; }

void QwtPlotGrid::enableXMin(bool on)
{
    if (d_data->xMinEnabled != on) {
        d_data->xMinEnabled = on;
        itemChanged();
    }
}

bool QwtPlotGrid::xMinEnabled() const { return d_data->xMinEnabled; }

void QwtPlotGrid::enableYMin(bool on)
{
    if (d_data->yMinEnabled != on) {
        d_data->yMinEnabled = on;
        itemChanged();
    }
}

bool QwtPlotGrid::yMinEnabled() const { return d_data->yMinEnabled; }

void QwtPlotGrid::setPen(const QPen &pen)
{
    // Both pens take the value if either one differs, so afterwards the major and minor pens are
    // equal.
    if (d_data->majPen != pen || d_data->minPen != pen) {
        d_data->majPen = pen;
        d_data->minPen = pen;
        itemChanged();
    }
}

void QwtPlotGrid::setMajorPen(const QPen &pen)
{
    if (d_data->majPen != pen) {
        d_data->majPen = pen;
        itemChanged();
    }
}

void QwtPlotGrid::setMinorPen(const QPen &pen)
{
    if (d_data->minPen != pen) {
        d_data->minPen = pen;
        itemChanged();
    }
}

const QPen &QwtPlotGrid::majorPen() const { return d_data->majPen; }
const QPen &QwtPlotGrid::minorPen() const { return d_data->minPen; }
const QwtScaleDiv &QwtPlotGrid::xScaleDiv() const { return d_data->xScaleDiv; }
const QwtScaleDiv &QwtPlotGrid::yScaleDiv() const { return d_data->yScaleDiv; }

void QwtPlotGrid::updateScaleDiv(const QwtScaleDiv &xDiv, const QwtScaleDiv &yDiv)
{
    // The first call always stores the division and marks it valid, even if it equals the default
    // one. A call that changes both directions calls itemChanged twice.
    if (!d_data->xScaleDivValid || d_data->xScaleDiv != xDiv) {
        d_data->xScaleDiv = xDiv;
        d_data->xScaleDivValid = true;
        itemChanged();
    }
    if (!d_data->yScaleDivValid || d_data->yScaleDiv != yDiv) {
        d_data->yScaleDiv = yDiv;
        d_data->yScaleDivValid = true;
        itemChanged();
    }
}

void QwtPlotGrid::draw(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                       const QRectF &canvasRect) const
{
    const bool xDiv = d_data->xScaleDivValid;
    const bool yDiv = d_data->yScaleDivValid;

    QPen minPen = d_data->minPen;
    // A flat cap keeps each line from running half a pen width past the canvas edge.
    minPen.setCapStyle(Qt::FlatCap);
    painter->setPen(minPen);
    // Minor lines need the direction and its minor flag both enabled. Medium ticks are drawn with
    // the minor pen as well.
    if (xDiv && d_data->xEnabled && d_data->xMinEnabled) {
        drawLines(painter, canvasRect, Qt::Vertical, xMap, d_data->xScaleDiv.ticks(QwtScaleDiv::MinorTick));
        drawLines(painter, canvasRect, Qt::Vertical, xMap, d_data->xScaleDiv.ticks(QwtScaleDiv::MediumTick));
    }
    if (yDiv && d_data->yEnabled && d_data->yMinEnabled) {
        drawLines(painter, canvasRect, Qt::Horizontal, yMap, d_data->yScaleDiv.ticks(QwtScaleDiv::MinorTick));
        drawLines(painter, canvasRect, Qt::Horizontal, yMap, d_data->yScaleDiv.ticks(QwtScaleDiv::MediumTick));
    }

    QPen majPen = d_data->majPen;
    majPen.setCapStyle(Qt::FlatCap);
    painter->setPen(majPen);
    if (xDiv && d_data->xEnabled)
        drawLines(painter, canvasRect, Qt::Vertical, xMap, d_data->xScaleDiv.ticks(QwtScaleDiv::MajorTick));
    if (yDiv && d_data->yEnabled)
        drawLines(painter, canvasRect, Qt::Horizontal, yMap, d_data->yScaleDiv.ticks(QwtScaleDiv::MajorTick));
}

void QwtPlotGrid::drawLines(QPainter *painter, const QRectF &canvasRect, Qt::Orientation orientation,
                            const QwtScaleMap &map, const QList<double> &values) const
{
    const double x1 = canvasRect.left();
    // These are the last pixels inside the canvas: a left of 0 and a width of 400 give x2 = 399.
    const double x2 = canvasRect.left() + canvasRect.width() - 1.0;
    const double y1 = canvasRect.top();
    const double y2 = canvasRect.top() + canvasRect.height() - 1.0;
    const bool doAlign = roundingAlignment(painter);

    for (double value : values) {
        double v = map.transform(value);
        // When the painter asks for rounding alignment, the position snaps to the nearest whole
        // pixel, so 12.5 becomes 13.
        if (doAlign)
            v = std::floor(v + 0.5);
        // Horizontal lines take their position from the y map, so v is a y pixel and the line runs
        // from x1 to x2.
        if (orientation == Qt::Horizontal) {
            if (withinRange(v, y1, y2))
                QwtPainter::drawLine(painter, x1, v, x2, v);
        } else {
            if (withinRange(v, x1, x2))
                QwtPainter::drawLine(painter, v, y1, v, y2);
        }
    }
}

} // namespace evplot
