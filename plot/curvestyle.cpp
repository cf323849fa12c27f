#include "plot/curvestyle.h"

#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"
#include "plot/framework/plotcurve.h"

#include <qwt_scale_widget.h>

void setCurveSymbol(evplot::QwtPlotCurve *curve, QwtSymbol::Style style)
{
    const QColor c = curve->pen().color();
    curve->setSymbol(new QwtSymbol(style, QBrush(c, Qt::SolidPattern), QPen(c), QSize(5, 5)));
}

void setAxisColor(evplot::QwtPlot *plot, int axis, const QColor &color)
{
    QwtScaleWidget *w = plot->axisWidget(axis);
    if (!w)
        return;
    QPalette p = w->palette();
    p.setBrush(QPalette::All, QPalette::WindowText, QBrush(color, Qt::SolidPattern));
    p.setBrush(QPalette::All, QPalette::Text, QBrush(color, Qt::SolidPattern));
    w->setPalette(p);
}

void applyCurveStyle(evplot::QwtPlot *plot, int axis, evplot::QwtPlotCurve *curve, const QColor &color,
                     double yMin, double yMax, const QString *name, const QString &unit)
{
    setCurveSymbol(curve, QwtSymbol::NoSymbol);
    curve->setPen(QPen(color));
    setAxisColor(plot, axis, color);
    if (name) {
        plot->setAxisTitle(axis, *name + QStringLiteral(" [") + unit + QLatin1Char(']'));
        curve->setTitle(*name);
    }
    plot->setAxisScale(axis, yMin, yMax);
}

void styleCanvas(evplot::QwtPlot *plot)
{
    evplot::QwtPlotCanvas *canvas = plot->canvas();
    canvas->setLineWidth(1);
    canvas->setFrameStyle(QFrame::Box | QFrame::Plain);
    canvas->setBorderRadius(15);
    QPalette canvasPalette(Qt::white);
    canvasPalette.setColor(QPalette::WindowText, QColor(133, 190, 232));
    canvas->setPalette(canvasPalette);
}
