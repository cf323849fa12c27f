/*
 * Styles one curve and its own y axis on an evplot plot. setCurveSymbol and setAxisColor carry a
 * colour onto the symbol and the axis' scale widget. setCurveAxisTitle shortens a "name [unit]"
 * title so that it fits. applyCurveStyle runs these steps for one curve in a fixed order, and
 * styleCanvas frames the canvas.
 */
#include "plot/curvestyle.h"

#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotitem.h"

#include <QFontMetrics>

#include <algorithm>

#include <qwt_scale_widget.h>

// The symbol's colour is read from the pen at the time of the call, so a symbol set before a new
// pen keeps the old colour.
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

void setCurveAxisTitle(evplot::QwtPlot *plot, int axis, const QString &title)
{
    QwtScaleWidget *w = plot->axisWidget(axis);
    if (!w)
        return;
    // The unit stays whole: the markers read it from the title.
    const int unitAt = title.endsWith(QLatin1Char(']')) ? title.lastIndexOf(QStringLiteral(" [")) : -1;
    const QString name = unitAt >= 0 ? title.left(unitAt) : title;
    const QString unit = unitAt >= 0 ? title.mid(unitAt) : QString();
    const QFontMetrics metrics(w->title().font());
    int room = evplot::QwtPlotItem::legendTitleChars * metrics.averageCharWidth();
    // On a plot that is shown the title also keeps to the axis' length, so
    // that the unit stays on the name's line.
    const int along = plot->canvas() ? plot->canvas()->height() : 0;
    // Example with an average char width of 7 and a canvas 500 high: the room is at most 400 minus
    // the unit's width, but never below 56.
    if (plot->isVisible() && along > 0)
        room = std::min(room, std::max(8 * metrics.averageCharWidth(),
                                       along * 4 / 5 - metrics.horizontalAdvance(unit)));
    const QString shown = metrics.elidedText(name, Qt::ElideMiddle, room) + unit;
    plot->setAxisTitle(axis, shown);
    // The tooltip is set only when the shown text differs from the whole title; otherwise it is
    // cleared.
    w->setToolTip(shown != title ? evplot::toolTipLines(title) : QString());
}

void applyCurveStyle(evplot::QwtPlot *plot, int axis, evplot::QwtPlotCurve *curve, const QColor &color,
                     double yMin, double yMax, const QString *name, const QString &unit)
{
    // The symbol is reset before the pen changes. With NoSymbol the old pen colour it copies does
    // not show.
    setCurveSymbol(curve, QwtSymbol::NoSymbol);
    curve->setPen(QPen(color));
    setAxisColor(plot, axis, color);
    if (name) {
        setCurveAxisTitle(plot, axis, *name + QStringLiteral(" [") + unit + QLatin1Char(']'));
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
