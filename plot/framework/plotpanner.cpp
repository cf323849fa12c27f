/*
 * Turns the pixel distances QwtPanner emits through panned into new scale bounds. moveCanvas maps
 * each enabled axis's bounds to pixels, shifts them against the drag and maps them back, so the
 * plot's contents follow the mouse. Every axis starts enabled. The canvas is held through a
 * QPointer, and contentsMask takes the canvas's border mask.
 */
#include "plot/framework/plotpanner.h"

#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"

#include <QBitmap>
#include <QPointer>

namespace evplot {

class QwtPlotPanner::PrivateData
{
public:
    bool isAxisEnabled[QwtPlot::axisCnt];
    QPointer<QwtPlotCanvas> canvas;
};

QwtPlotPanner::QwtPlotPanner(QwtPlotCanvas *canvas, QWidget *parent)
    : QwtPanner(parent)
    , d_data(new PrivateData)
{
    for (bool &on : d_data->isAxisEnabled)
        on = true;
    d_data->canvas = canvas;
    connect(this, &QwtPanner::panned, this, &QwtPlotPanner::moveCanvas);
}

QwtPlotPanner::~QwtPlotPanner()
{
    delete d_data;
}

QwtPlotCanvas *QwtPlotPanner::canvas() const
{
    return d_data->canvas;
}

void QwtPlotPanner::setAxisEnabled(int axisId, bool on)
{
    if (QwtPlot::axisValid(axisId))
        d_data->isAxisEnabled[axisId] = on;
}

bool QwtPlotPanner::isAxisEnabled(int axisId) const
{
    return QwtPlot::axisValid(axisId) && d_data->isAxisEnabled[axisId];
}

void QwtPlotPanner::moveCanvas(int dx, int dy)
{
    if (dx == 0 && dy == 0)
        return;
    QwtPlotCanvas *c = d_data->canvas;
    QwtPlot *plot = c ? c->plot() : nullptr;
    // Does nothing once the canvas is destroyed or has no plot.
    if (!plot)
        return;

    const bool doAutoReplot = plot->autoReplot();
    plot->setAutoReplot(false);
    for (int axisId = 0; axisId < QwtPlot::axisCnt; ++axisId) {
        if (!d_data->isAxisEnabled[axisId])
            continue;
        const QwtScaleMap map = plot->canvasMap(axisId);
        const QwtScaleDiv *div = plot->axisScaleDiv(axisId);
        const double p1 = map.transform(div->lowerBound());
        const double p2 = map.transform(div->upperBound());
        // x axes follow the horizontal drag; all others follow the vertical one.
        const int d = QwtPlot::isXAxis(axisId) ? dx : dy;
        // Example: an x scale 0..100 over pixels 0..1000 dragged right by 100 maps to -100 and
        // 900, giving the scale -10..90.
        const double s1 = map.invTransform(p1 - d);
        const double s2 = map.invTransform(p2 - d);
        plot->setAxisScale(axisId, s1, s2, plot->axisStepSize(axisId));
    }
    plot->setAutoReplot(doAutoReplot);
    // Unlike the magnifier, this always replots, even when no axis is enabled.
    plot->replot();
}

QBitmap QwtPlotPanner::contentsMask() const
{
    if (d_data->canvas)
        return d_data->canvas->borderMask(size());
    // An empty bitmap once the canvas is gone.
    return QBitmap();
}

} // namespace evplot
