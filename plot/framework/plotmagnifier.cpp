/*
 * Scales the enabled axes of a plot about their centres by the factor QwtMagnifier passes to
 * rescale. The plot is the one given at construction or, once that is gone, the plot of the canvas
 * that is this object's parent. Every axis starts enabled. Auto replot is held off while the
 * scales change, so the plot is redrawn at most once per rescale.
 */
#include "plot/framework/plotmagnifier.h"

#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"

#include <QPointer>
#include <QWidget>
#include <cmath>

namespace evplot {

class QwtPlotMagnifier::PrivateData
{
public:
    bool isAxisEnabled[QwtPlot::axisCnt];
    // QPointer turns null when the plot is destroyed, and plot() then falls back to the parent
    // canvas.
    QPointer<QwtPlot> plot;
};

QwtPlotMagnifier::QwtPlotMagnifier(QwtPlot *plot, QWidget *parent)
    : QwtMagnifier(parent)
    , d_data(new PrivateData)
{
    for (bool &on : d_data->isAxisEnabled)
        on = true;
    d_data->plot = plot;
}

QwtPlotMagnifier::~QwtPlotMagnifier()
{
    delete d_data;
}

QwtPlot *QwtPlotMagnifier::plot() const
{
    if (d_data->plot)
        return d_data->plot;
    // Without a plot of its own it acts on the plot of the canvas it sits on,
    // and on nothing when its parent is no canvas.
    auto *canvas = qobject_cast<QwtPlotCanvas *>(parent());
    return canvas ? canvas->plot() : nullptr;
}

void QwtPlotMagnifier::setAxisEnabled(int axisId, bool on)
{
    if (QwtPlot::axisValid(axisId))
        d_data->isAxisEnabled[axisId] = on;
}

bool QwtPlotMagnifier::isAxisEnabled(int axisId) const
{
    return QwtPlot::axisValid(axisId) && d_data->isAxisEnabled[axisId];
}

void QwtPlotMagnifier::rescale(double factor)
{
    // A negative factor acts as its absolute value. A factor of 1 would change nothing and 0 would
    // collapse each scale to its centre, so both return early.
    factor = std::fabs(factor);
    if (factor == 1.0 || factor == 0.0)
        return;
    QwtPlot *p = plot();
    if (!p)
        return;

    bool doReplot = false;
    const bool doAutoReplot = p->autoReplot();
    // Without this, each setAxisScale could redraw on its own.
    p->setAutoReplot(false);
    for (int axisId = 0; axisId < QwtPlot::axisCnt; ++axisId) {
        if (!d_data->isAxisEnabled[axisId] || !p->axisScaleDivValid(axisId))
            continue;
        const QwtScaleDiv *div = p->axisScaleDiv(axisId);
        const double center = 0.5 * (div->lowerBound() + div->upperBound());
        // Example: bounds 0..10 with factor 2 give centre 5 and half width 10, so the new scale is
        // -5..15.
        const double width2 = 0.5 * (div->upperBound() - div->lowerBound()) * factor;
        p->setAxisScale(axisId, center - width2, center + width2, p->axisStepSize(axisId));
        doReplot = true;
    }
    p->setAutoReplot(doAutoReplot);
    // Only replots when at least one enabled axis had a valid division.
    if (doReplot)
        p->replot();
}

} // namespace evplot
