#ifndef EVPLOT_PLOTRENDERER_H
#define EVPLOT_PLOTRENDERER_H

// Draws a QwtPlot onto any painter (a PDF, a printer, an image) as the
// widgets draw it on the screen: the layout is computed for the target
// rectangle, then the background, the canvas with its items, the title, the
// legend and every enabled scale are painted through the painter. On a vector
// device the text stays text and the curves stay paths.
//
// One unit of the painter's coordinates stands for one pixel of the plot's
// widgets (the fonts are measured as on the screen); renderScaled and
// renderPage set up that scale for a page of another resolution. The plot is
// left as it was. On a vector device a dense curve is thinned to the
// device's pixel columns (QwtPlotCurve::drawLines).

#include <QRectF>
#include <QSizeF>

class QPainter;

namespace evplot {

class QwtPlot;

class QwtPlotRenderer
{
public:
    // The plot laid out for `rect`, drawn into it.
    void render(QwtPlot *plot, QPainter *painter, const QRectF &rect) const;

    // The plot laid out for a widget of `layoutSize` pixels (empty: its
    // present size), scaled evenly to fit `target` from its top left corner.
    void renderScaled(QwtPlot *plot, QPainter *painter, const QRectF &target,
                      const QSizeF &layoutSize = QSizeF()) const;

    // The plot laid out for a page and filling it: `page` in the painter's
    // device units (a printer's paint rectangle). The text keeps the size it
    // has on the screen, unless the page is too small for the tick labels to
    // stand apart as they do there: then the layout grows until they do.
    void renderPage(QwtPlot *plot, QPainter *painter, const QRectF &page) const;

    // The layout size, in the widgets' pixels, that renderPage uses for a
    // page of `inches`.
    static QSizeF pageLayoutSize(const QwtPlot *plot, const QSizeF &inches);
};

} // namespace evplot

#endif
