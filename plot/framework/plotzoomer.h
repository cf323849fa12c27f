#ifndef EVPLOT_PLOTZOOMER_H
#define EVPLOT_PLOTZOOMER_H

// Rubber-band zoom on one axis pair with a stack of zoom rectangles that the
// user walks back and forth (right button: one step back; the key patterns
// Undo, Redo and Home).

#include "plot/framework/plotpicker.h"

#include <QStack>

namespace evplot {

class QwtPlotZoomer : public QwtPlotPicker
{
    Q_OBJECT

public:
    QwtPlotZoomer(int xAxis, int yAxis, QwtPlotCanvas *canvas, bool doReplot = true);
    ~QwtPlotZoomer() override;

    virtual void setZoomBase(bool doReplot = true);
    virtual void setZoomBase(const QRectF &base);
    QRectF zoomBase() const;
    QRectF zoomRect() const;

    void setAxis(int xAxis, int yAxis) override;

    // -1: unlimited
    void setMaxStackDepth(int depth);
    int maxStackDepth() const;

    const QStack<QRectF> &zoomStack() const;
    uint zoomRectIndex() const;

public slots:
    void moveBy(double x, double y);
    virtual void moveTo(const QPointF &pos);
    virtual void zoom(const QRectF &rect);
    virtual void zoom(int up);

signals:
    void zoomed(const QRectF &rect);

protected:
    virtual void rescale();
    virtual QSizeF minZoomSize() const;

    void widgetMouseReleaseEvent(QMouseEvent *event) override;
    void widgetKeyPressEvent(QKeyEvent *event) override;

    void begin() override;
    bool end(bool ok = true) override;
    bool accept(QPolygon &pa) const override;

private:
    void init(bool doReplot);

    class PrivateData;
    PrivateData *d_data = nullptr;
};

} // namespace evplot

#endif
