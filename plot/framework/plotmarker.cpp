/*
 * Keeps a marker's position in axis coordinates together with its symbol, label and label
 * alignment. Each setter calls itemChanged only when the value actually differs. draw maps the
 * position to canvas pixels through the two scale maps. It then draws the lines (which do nothing
 * here), the symbol when its style is not NoSymbol, and the label at the place labelRect computes
 * beside the symbol. The marker owns its symbol: setSymbol deletes the one it replaces, and
 * PrivateData deletes the last one.
 */
#include "plot/framework/plotmarker.h"

#include <QPainter>
#include <qwt_scale_map.h>
#include <qwt_symbol.h>

namespace evplot {

class QwtPlotMarker::PrivateData
{
public:
    // The marker owns the symbol, so it goes with the private data.
    ~PrivateData() { delete symbol; }

    QwtText label;
    Qt::Alignment labelAlignment = Qt::AlignCenter;
    Qt::Orientation labelOrientation = Qt::Horizontal;
    // Pixels between the edge of the symbol or pen and the label; no setter changes it.
    int spacing = 2;
    QPen pen;
    const QwtSymbol *symbol = nullptr;
    LineStyle style = NoLine;
    double xValue = 0.0;
    double yValue = 0.0;
};

QwtPlotMarker::QwtPlotMarker()
    : QwtPlotItem(QwtText(QStringLiteral("Marker")))
    , d_data(new PrivateData)
{
    // Markers are drawn above items with a lower z.
    setZ(30.0);
}

QwtPlotMarker::~QwtPlotMarker()
{
    // Off the plot (and its legend) while the symbol still exists.
    detach();
    delete d_data;
}

int QwtPlotMarker::rtti() const
{
    return Rtti_PlotMarker;
}

double QwtPlotMarker::xValue() const { return d_data->xValue; }
double QwtPlotMarker::yValue() const { return d_data->yValue; }
QPointF QwtPlotMarker::value() const { return QPointF(d_data->xValue, d_data->yValue); }

void QwtPlotMarker::setXValue(double x)
{
    if (x != d_data->xValue) {
        d_data->xValue = x;
        itemChanged();
    }
}

void QwtPlotMarker::setYValue(double y)
{
    if (y != d_data->yValue) {
        d_data->yValue = y;
        itemChanged();
    }
}

void QwtPlotMarker::setValue(double x, double y)
{
    if (x != d_data->xValue || y != d_data->yValue) {
        d_data->xValue = x;
        d_data->yValue = y;
        itemChanged();
    }
}

void QwtPlotMarker::setSymbol(const QwtSymbol *symbol)
{
    // Passing the current pointer again keeps it; passing another one deletes the old symbol
    // first.
    if (symbol != d_data->symbol) {
        delete d_data->symbol;
        d_data->symbol = symbol;
        itemChanged();
    }
}

const QwtSymbol *QwtPlotMarker::symbol() const { return d_data->symbol; }

void QwtPlotMarker::setLabel(const QwtText &label)
{
    if (label != d_data->label) {
        d_data->label = label;
        itemChanged();
    }
}

QwtText QwtPlotMarker::label() const { return d_data->label; }

void QwtPlotMarker::setLabelAlignment(Qt::Alignment alignment)
{
    if (alignment != d_data->labelAlignment) {
        d_data->labelAlignment = alignment;
        itemChanged();
    }
}

Qt::Alignment QwtPlotMarker::labelAlignment() const { return d_data->labelAlignment; }
QwtPlotMarker::LineStyle QwtPlotMarker::lineStyle() const { return d_data->style; }
Qt::Orientation QwtPlotMarker::labelOrientation() const { return d_data->labelOrientation; }
int QwtPlotMarker::spacing() const { return d_data->spacing; }
QPen QwtPlotMarker::linePen() const { return d_data->pen; }

QRectF QwtPlotMarker::boundingRect() const
{
    // A zero-size rectangle at the point, so only the point itself counts for autoscaling.
    return QRectF(d_data->xValue, d_data->yValue, 0.0, 0.0);
}

bool QwtPlotMarker::hasVisibleSymbol() const
{
    return d_data->symbol && d_data->symbol->style() != QwtSymbol::NoSymbol;
}

void QwtPlotMarker::draw(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                         const QRectF &canvasRect) const
{
    const QPointF pos(xMap.transform(d_data->xValue), yMap.transform(d_data->yValue));
    drawLines(painter, canvasRect, pos);
    if (hasVisibleSymbol())
        d_data->symbol->drawSymbol(painter, pos);
    drawLabel(painter, canvasRect, pos);
}

void QwtPlotMarker::drawLines(QPainter *, const QRectF &, const QPointF &) const
{
    // Every marker keeps NoLine; its cursor line is a tall symbol instead.
}

QRectF QwtPlotMarker::labelRect(const QPointF &pos, const QFont &font) const
{
    if (d_data->label.isEmpty())
        return QRectF();

    QPointF symbolOff(0, 0);
    if (hasVisibleSymbol()) {
        const QSize sz = d_data->symbol->size();
        // Half the symbol size, rounded up: a 7x9 symbol gives offsets 4 and 5.
        symbolOff = QPointF((sz.width() + 1) / 2, (sz.height() + 1) / 2);
    }
    double pw2 = d_data->pen.widthF() / 2.0;
    // A zero pen width still counts as a one-pixel line, so the offset is 0.5.
    if (pw2 == 0.0)
        pw2 = 0.5;
    const double xOff = qMax(pw2, symbolOff.x());
    const double yOff = qMax(pw2, symbolOff.y());
    const int spacing = d_data->spacing;
    const QSizeF textSize = d_data->label.textSize(font);
    const Qt::Alignment align = d_data->labelAlignment;

    QPointF corner = pos;
    // Example: AlignLeft, pos.x 100, xOff 4, spacing 2, text width 30 gives corner x 64, so the
    // text ends 6 pixels left of the point. With neither left nor right set, the text is centred
    // on the point.
    if (align & Qt::AlignLeft)
        corner.rx() -= xOff + spacing + textSize.width();
    else if (align & Qt::AlignRight)
        corner.rx() += xOff + spacing;
    else
        corner.rx() -= textSize.width() / 2;

    if (align & Qt::AlignTop)
        corner.ry() -= yOff + spacing + textSize.height();
    else if (align & Qt::AlignBottom)
        corner.ry() += yOff + spacing;
    else
        corner.ry() -= textSize.height() / 2;

    return QRectF(corner, textSize);
}

void QwtPlotMarker::drawLabel(QPainter *painter, const QRectF &, const QPointF &pos) const
{
    const QRectF rect = labelRect(pos, painter->font());
    // An empty label gives QRectF(), which is null, so nothing is drawn.
    if (rect.isNull())
        return;
    painter->save();
    // The text is drawn in a rectangle at the origin, so the painter is moved to the label's
    // corner.
    painter->translate(rect.topLeft());
    d_data->label.draw(painter, QRectF(0, 0, rect.width(), rect.height()));
    painter->restore();
}

QSize QwtPlotMarker::legendIdentifierSize() const
{
    if (hasVisibleSymbol())
        return d_data->symbol->boundingRect().size();
    return QwtPlotItem::legendIdentifierSize();
}

void QwtPlotMarker::updateLegend(QwtLegend *legend) const
{
    QwtPlotItem::updateLegend(legend);
}

void QwtPlotMarker::drawLegendIdentifier(QPainter *painter, const QRectF &rect) const
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    painter->save();
    painter->setClipRect(rect, Qt::IntersectClip);
    if (hasVisibleSymbol()) {
        // Example: a 22x22 bounding rect gives 20x20. A 10x16 rect then gives ratio min(0.5, 0.8)
        // = 0.5, so the symbol is halved to fit.
        const QSizeF size = QSizeF(d_data->symbol->boundingRect().size()) - QSizeF(2, 2);
        double ratio = 1.0;
        if (size.width() > 0 && rect.width() < size.width())
            ratio = rect.width() / size.width();
        if (size.height() > 0 && rect.height() < size.height())
            ratio = qMin(ratio, rect.height() / size.height());
        painter->scale(ratio, ratio);
        // The painter is scaled, so the centre is divided by the ratio to land back on the rect's
        // centre.
        d_data->symbol->drawSymbol(painter, rect.center() / ratio);
    }
    painter->restore();
}

} // namespace evplot
