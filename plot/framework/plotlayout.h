/*
 * Declares the layout object a plot uses to place its parts. The caller sets canvas margins per
 * axis, spacing, whether the canvas is aligned to the scales, and the legend position and ratio.
 * activate then works out the rectangles for one plot and one area, and the four rect getters read
 * them back. The private helpers take arrays of forty entries, one for each axis id.
 */
#ifndef EVPLOT_PLOTLAYOUT_H
#define EVPLOT_PLOTLAYOUT_H

// Places title, legend, canvas and the forty scales of a QwtPlot. The enabled
// scales of each group are stacked outward from the canvas in id order.

#include <QLoggingCategory>
#include <QRectF>
#include <QSize>

namespace evplot {

Q_DECLARE_LOGGING_CATEGORY(lcPlotLayout)

class QwtPlot;

class QwtPlotLayout
{
public:
    // The flags are distinct bits, so they combine with | into an Options value.
    enum Option { IgnoreScrollbars = 2, IgnoreFrames = 4, IgnoreLegend = 8 };
    // Options is a plain int: 0 means no flag, and any OR of the Option bits is accepted.
    typedef int Options;

    QwtPlotLayout();
    virtual ~QwtPlotLayout();

    void setCanvasMargin(int margin, int axisId = -1);
    int canvasMargin(int axisId) const;
    void setAlignCanvasToScales(bool on);
    bool alignCanvasToScales() const;
    void setSpacing(int spacing);
    int spacing() const;

    void setLegendPosition(int pos, double ratio);
    int legendPosition() const;
    double legendRatio() const;

    virtual QSize minimumSizeHint(const QwtPlot *plot) const;
    virtual void activate(const QwtPlot *plot, const QRectF &rect, Options options = 0);
    virtual void invalidate();

    QRectF titleRect() const;
    QRectF legendRect() const;
    QRectF scaleRect(int axisId) const;
    QRectF canvasRect() const;

private:
    // Copying is disabled, so each layout keeps its own PrivateData.
    Q_DISABLE_COPY(QwtPlotLayout)
    class PrivateData;
    PrivateData *d_data;

    QRectF layoutLegend(Options options, const QRectF &rect) const;
    QRectF alignLegend(const QRectF &canvasRect, const QRectF &legendRect) const;
    // dimAxes holds one extent for each of the forty axis ids.
    void expandLineBreaks(Options options, const QRectF &rect, int &dimTitle, int dimAxes[40]) const;
    void alignScales(Options options, QRectF &canvasRect, QRectF scaleRect[40]) const;
};

} // namespace evplot

#endif
