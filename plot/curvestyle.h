#pragma once

// How the offline plot shows one curve on its own y axis: symbol, pen, axis
// colour, titles and range. Shared by the graphic settings, predefinitions,
// curve removal and the dots command.

#include <QColor>
#include <QString>

#include <qwt_symbol.h>

namespace evplot {
class QwtPlot;
class QwtPlotCurve;
}

// A 5 x 5 symbol of the style, filled and outlined in the curve's pen colour.
void setCurveSymbol(evplot::QwtPlotCurve *curve, QwtSymbol::Style style);

// The rounded, framed white canvas both plot views draw on.
void styleCanvas(evplot::QwtPlot *plot);

// The window-text and text colours of an axis' scale widget, all groups.
void setAxisColor(evplot::QwtPlot *plot, int axis, const QColor &color);

// The title of a curve's y axis, "name [unit]": a name longer than the
// legend shows is cut in the middle as the legend cuts it, so that the axis
// shows the name's start and end and the whole unit (a long title would be
// centred on the axis and show only its middle). The whole title goes into
// the axis' tooltip; axisTitle() gives what the axis shows.
void setCurveAxisTitle(evplot::QwtPlot *plot, int axis, const QString &title);

// The steps of applying a curve's settings: no symbol, pen and axis in the
// colour, the y range. With a name, also the curve's title and the axis title
// "name [unit]".
void applyCurveStyle(evplot::QwtPlot *plot, int axis, evplot::QwtPlotCurve *curve, const QColor &color,
                     double yMin, double yMax, const QString *name = nullptr, const QString &unit = QString());
