#ifndef EVPLOT_PLOTPANNER_H
#define EVPLOT_PLOTPANNER_H

// Drag panning of any subset of the forty axes. The mouse handling is the
// library's QwtPanner; this class only moves the scales by the drag distance.

#include <qwt_panner.h>

namespace evplot {

class QwtPlotCanvas;

class QwtPlotPanner : public QwtPanner
{
    Q_OBJECT

public:
    // canvas: whose plot's scales move; parent: the widget whose drags count.
    QwtPlotPanner(QwtPlotCanvas *canvas, QWidget *parent);
    ~QwtPlotPanner() override;

    QwtPlotCanvas *canvas() const;

    void setAxisEnabled(int axisId, bool on);
    bool isAxisEnabled(int axisId) const;

protected slots:
    virtual void moveCanvas(int dx, int dy);

protected:
    QBitmap contentsMask() const override;

private:
    class PrivateData;
    PrivateData *d_data;
};

} // namespace evplot

#endif
