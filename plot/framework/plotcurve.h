#ifndef EVPLOT_PLOTCURVE_H
#define EVPLOT_PLOTCURVE_H

// The curve item: samples drawn as a polyline (or sticks, steps, dots)
// against the item's x and y axis, optionally with a symbol per sample.
// Samples with a non-finite coordinate are neither drawn nor autoscaled:
// the polyline breaks at them.

#include "plot/framework/plotitem.h"

#include <QBrush>
#include <QPen>
#include <QVector>
#include <qwt_point_data.h>

class QwtSymbol;

namespace evplot {

// The library's array data, with a bounding rectangle that leaves out
// samples with a NaN or infinite coordinate.
class PointArrayData : public QwtPointArrayData
{
public:
    PointArrayData(const QVector<double> &x, const QVector<double> &y);
    QRectF boundingRect() const override;
    // Every x is finite and none is smaller than the one before: the visible
    // samples can then be found by bisection.
    bool xAscending() const { return m_xAscending; }

private:
    bool m_xAscending = true;
};

class QwtPlotCurve : public QwtPlotSeriesItem<QPointF>
{
public:
    enum CurveStyle { NoCurve = -1, Lines = 0, Sticks = 1, Steps = 2, Dots = 3 };
    enum CurveAttribute { Inverted = 1, Fitted = 2 };
    enum PaintAttribute { ClipPolygons = 1, CacheSymbols = 2 };
    enum LegendAttribute { LegendNoAttribute = 0, LegendShowLine = 1, LegendShowSymbol = 2, LegendShowBrush = 4 };

    explicit QwtPlotCurve(const QString &title = QString());
    explicit QwtPlotCurve(const QwtText &title);
    ~QwtPlotCurve() override;

    int rtti() const override;

    void setStyle(int style);
    int style() const;

    // Takes ownership; null removes the symbol.
    void setSymbol(QwtSymbol *symbol);
    const QwtSymbol *symbol() const;

    void setPen(const QPen &pen);
    const QPen &pen() const;
    void setBrush(const QBrush &brush);
    const QBrush &brush() const;
    void setBaseline(double baseline);
    double baseline() const;

    void setPaintAttribute(PaintAttribute attribute, bool on = true);
    bool testPaintAttribute(PaintAttribute attribute) const;
    void setCurveAttribute(CurveAttribute attribute, bool on = true);
    bool testCurveAttribute(CurveAttribute attribute) const;
    void setLegendAttribute(LegendAttribute attribute, bool on = true);
    bool testLegendAttribute(LegendAttribute attribute) const;

    // Copies both vectors; the sample count is that of the shorter one.
    void setSamples(const QVector<double> &xData, const QVector<double> &yData);
    void setSamples(const double *xData, const double *yData, int size);

    double minXValue() const { return boundingRect().left(); }
    double maxXValue() const { return boundingRect().right(); }
    double minYValue() const { return boundingRect().top(); }
    double maxYValue() const { return boundingRect().bottom(); }

    void drawSeries(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap, const QRectF &canvasRect,
                    int from, int to) const override;

    void updateLegend(QwtLegend *legend) const override;
    void drawLegendIdentifier(QPainter *painter, const QRectF &rect) const override;
    QSize legendIdentifierSize() const override;

protected:
    virtual void drawCurve(QPainter *painter, int style, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                           const QRectF &canvasRect, int from, int to) const;
    virtual void drawSymbols(QPainter *painter, const QwtSymbol &symbol, const QwtScaleMap &xMap,
                             const QwtScaleMap &yMap, const QRectF &canvasRect, int from, int to) const;
    virtual void drawLines(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                           const QRectF &canvasRect, int from, int to) const;
    virtual void drawSticks(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                            const QRectF &canvasRect, int from, int to) const;
    virtual void drawSteps(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                           const QRectF &canvasRect, int from, int to) const;
    virtual void drawDots(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
                          const QRectF &canvasRect, int from, int to) const;

private:
    void init();
    bool drawSymbolStamps(QPainter *painter, const QwtSymbol &symbol, const QwtScaleMap &xMap,
                          const QwtScaleMap &yMap, const QRectF &canvasRect, int from, int to) const;
    class PrivateData;
    PrivateData *d_data;
};

} // namespace evplot

#endif
