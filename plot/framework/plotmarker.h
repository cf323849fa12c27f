#ifndef EVPLOT_PLOTMARKER_H
#define EVPLOT_PLOTMARKER_H

// A symbol with an optional text label at one point of the plot, in the
// coordinates of the item's axes. Used by the cursor and report-point markers.

#include "plot/framework/plotitem.h"

#include <QPen>
#include <qwt_text.h>

class QwtSymbol;

namespace evplot {

class QwtPlotMarker : public QwtPlotItem
{
public:
    enum LineStyle { NoLine = 0, HLine, VLine, Cross };

    QwtPlotMarker();
    ~QwtPlotMarker() override;

    int rtti() const override;

    double xValue() const;
    double yValue() const;
    QPointF value() const;
    void setXValue(double x);
    void setYValue(double y);
    void setValue(double x, double y);

    // Takes ownership; the previous symbol is deleted.
    void setSymbol(const QwtSymbol *symbol);
    const QwtSymbol *symbol() const;

    void setLabel(const QwtText &label);
    QwtText label() const;
    void setLabelAlignment(Qt::Alignment alignment);
    Qt::Alignment labelAlignment() const;

    // Fixed for every marker of the program: no lines, horizontal label,
    // 2 pixels between symbol and label.
    LineStyle lineStyle() const;
    Qt::Orientation labelOrientation() const;
    int spacing() const;
    QPen linePen() const;

    void draw(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
              const QRectF &canvasRect) const override;
    QRectF boundingRect() const override;

    void updateLegend(QwtLegend *legend) const override;
    void drawLegendIdentifier(QPainter *painter, const QRectF &rect) const override;
    QSize legendIdentifierSize() const override;

    // Where draw puts the label for a marker at pos (canvas pixels); empty
    // without label text.
    QRectF labelRect(const QPointF &pos, const QFont &font) const;

protected:
    virtual void drawLines(QPainter *painter, const QRectF &canvasRect, const QPointF &pos) const;
    virtual void drawLabel(QPainter *painter, const QRectF &canvasRect, const QPointF &pos) const;

private:
    bool hasVisibleSymbol() const;

    class PrivateData;
    PrivateData *d_data;
};

} // namespace evplot

#endif
