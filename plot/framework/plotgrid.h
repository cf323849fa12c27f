#ifndef EVPLOT_PLOTGRID_H
#define EVPLOT_PLOTGRID_H

// Grid lines across the canvas at the ticks of the item's x and y axes.

#include "plot/framework/plotitem.h"

#include <QPen>

namespace evplot {

class QwtPlotGrid : public QwtPlotItem
{
public:
    QwtPlotGrid();
    ~QwtPlotGrid() override;

    int rtti() const override;

    void enableX(bool on);
    bool xEnabled() const;
    void enableY(bool on);
    bool yEnabled() const;
    void enableXMin(bool on);
    bool xMinEnabled() const;
    void enableYMin(bool on);
    bool yMinEnabled() const;

    // One pen for the major and the minor lines.
    void setPen(const QPen &pen);
    void setMajorPen(const QPen &pen);
    void setMinorPen(const QPen &pen);
    const QPen &majorPen() const;
    const QPen &minorPen() const;

    const QwtScaleDiv &xScaleDiv() const;
    const QwtScaleDiv &yScaleDiv() const;

    void updateScaleDiv(const QwtScaleDiv &xDiv, const QwtScaleDiv &yDiv) override;
    void draw(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
              const QRectF &canvasRect) const override;

private:
    void drawLines(QPainter *painter, const QRectF &canvasRect, Qt::Orientation orientation,
                   const QwtScaleMap &map, const QList<double> &values) const;

    class PrivateData;
    PrivateData *d_data;
};

} // namespace evplot

#endif
