/*
 * Computes where the title, the legend, the scale widgets and the canvas go inside a plot's
 * rectangle. activate drives each pass: it clears old results, snapshots widget sizes in
 * LayoutData, cuts the legend off one edge, lets expandLineBreaks grow title and axis thicknesses
 * until they settle, places the canvas between four axis groups and stacks each group outward,
 * then lines up scale ends and the legend. Ids 0–9 sit left of the canvas, 10–19 right, 20–29
 * below and 30–39 above. The getters return the last pass's results, while minimumSizeHint keeps
 * no state.
 */
#include "plot/framework/plotlayout.h"

#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"

#include <QScrollBar>
#include <cmath>
#include <qwt_legend.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>
#include <qwt_text_label.h>

namespace evplot {

// The trace of every layout pass; off by default, since each replot of the
// view would print a dozen lines. Turn it on with
// QT_LOGGING_RULES="evrin.plot.layout.debug=true".
Q_LOGGING_CATEGORY(lcPlotLayout, "evrin.plot.layout", QtWarningMsg)

namespace {

// The per-axis arrays are sized by this value, while the placement code splits ids into groups at
// 10, 20 and 30, so the two must agree.
const int axisCnt = QwtPlot::axisCnt;

// Measurements copied from the plot's widgets by init at the start of each activate, so every
// later step reads the same values.
struct LayoutData
{
    struct
    {
        int frameWidth = 0;
        int vScrollBarWidth = 0;
        int hScrollBarHeight = 0;
        QSize hint = QSize(-1, -1);
    } legend;
    struct
    {
        QwtText text;
        int frameWidth = 0;
    } title;
    struct Scale
    {
        bool isEnabled = false;
        const QwtScaleWidget *scaleWidget = nullptr;
        QFont scaleFont;
        int start = 0;
        int end = 0;
        int baseLineOffset = 0;
        int tickOffset = 0;
        int dimWithoutTitle = 0;
    } scale[axisCnt];
    struct
    {
        int frameWidth = 0;
    } canvas;

    void init(const QwtPlot *plot, int legendPos, const QRectF &rect)
    {
        // The reset means a plot without an embedded legend leaves a hint of -1 × -1 and zero
        // frame and scrollbar sizes.
        legend = {};
        const QwtLegend *lg = plot->legend();
        if (legendPos != QwtPlot::ExternalLegend && lg) {
            legend.frameWidth = lg->frameWidth();
            legend.vScrollBarWidth = lg->verticalScrollBar()->sizeHint().width();
            legend.hScrollBarHeight = lg->horizontalScrollBar()->sizeHint().height();
            const QSize hint = lg->sizeHint();
            // Example: a hint of 300 × 50 in a 200 × 150 rectangle gives w 200 and h =
            // heightForWidth(200). If h came to 180, more than 150, a vertical scrollbar will show
            // and its width is added to w.
            int w = qMin(hint.width(), int(rect.width()));
            int h = lg->heightForWidth(w);
            // A height-for-width of 0 or less is not usable, so the hint's height is taken
            // instead.
            if (h <= 0)
                h = hint.height();
            if (h > rect.height())
                w += legend.vScrollBarWidth;
            legend.hint = QSize(w, h);
        }

        title.frameWidth = 0;
        title.text = QwtText();
        if (const QwtTextLabel *label = plot->titleLabel()) {
            title.text = label->text();
            // The label's font applies unless the text carries a font of its own.
            if (!title.text.testPaintAttribute(QwtText::PaintUsingTextFont))
                title.text.setFont(label->font());
            title.frameWidth = label->frameWidth();
        }

        for (int axis = 0; axis < axisCnt; ++axis) {
            Scale &s = scale[axis];
            if (plot->axisEnabled(axis)) {
                const QwtScaleWidget *sw = plot->axisWidget(axis);
                s.isEnabled = true;
                s.scaleWidget = sw;
                s.scaleFont = sw->font();
                s.start = sw->startBorderDist();
                s.end = sw->endBorderDist();
                s.baseLineOffset = sw->margin();
                s.tickOffset = sw->margin();
                // tickOffset is the distance from the widget edge to the end of the ticks: the
                // margin, plus the longest tick when ticks are drawn.
                if (sw->scaleDraw()->hasComponent(QwtAbstractScaleDraw::Ticks))
                    s.tickOffset += int(sw->scaleDraw()->maxTickLength());
                // The thickness at unlimited length, minus the title's height at that length,
                // leaves the part that does not depend on length. expandLineBreaks adds the title
                // height for the real length.
                s.dimWithoutTitle = sw->dimForLength(QWIDGETSIZE_MAX, s.scaleFont);
                if (!sw->title().isEmpty())
                    s.dimWithoutTitle -= sw->titleHeightForWidth(QWIDGETSIZE_MAX);
            } else {
                // A disabled axis is reset to defaults so that values from an earlier pass do not
                // linger.
                s = Scale();
            }
        }

        canvas.frameWidth = plot->canvas() ? plot->canvas()->frameWidth() : 0;
    }
};

// Scales that were not placed keep a null rectangle and fail this test.
bool rectValid(const QRectF &r) { return r.width() > 0 && r.height() > 0; }

} // namespace

// Settings plus the results of the last activate. canvasMargin has no initializer, so the
// constructor fills it.
class QwtPlotLayout::PrivateData
{
public:
    QRectF titleRect;
    QRectF legendRect;
    QRectF scaleRect[axisCnt];
    QRectF canvasRect;
    LayoutData layoutData;
    int legendPos = QwtPlot::BottomLegend;
    double legendRatio = 0.33;
    int spacing = 5;
    int canvasMargin[axisCnt];
    bool alignCanvasToScales = false;
};

QwtPlotLayout::QwtPlotLayout()
    : d_data(new PrivateData)
{
    // A ratio of 0 selects the bottom legend's default of 0.33.
    setLegendPosition(QwtPlot::BottomLegend, 0.0);
    setCanvasMargin(4);
    invalidate();
}

QwtPlotLayout::~QwtPlotLayout() { delete d_data; }

void QwtPlotLayout::setCanvasMargin(int margin, int axisId)
{
    // Negative margins become 0. A negative id sets every axis, and an id of axisCnt or more is
    // ignored.
    if (margin < 0)
        margin = 0;
    if (axisId < 0) {
        for (int &m : d_data->canvasMargin)
            m = margin;
    } else if (axisId < axisCnt) {
        d_data->canvasMargin[axisId] = margin;
    }
}

int QwtPlotLayout::canvasMargin(int axisId) const
{
    // Negative ids would read outside the table.
    if (!QwtPlot::axisValid(axisId))
        return 0;
    return d_data->canvasMargin[axisId];
}

void QwtPlotLayout::setAlignCanvasToScales(bool on) { d_data->alignCanvasToScales = on; }
bool QwtPlotLayout::alignCanvasToScales() const { return d_data->alignCanvasToScales; }
void QwtPlotLayout::setSpacing(int spacing) { d_data->spacing = qMax(0, spacing); }
int QwtPlotLayout::spacing() const { return d_data->spacing; }

void QwtPlotLayout::setLegendPosition(int pos, double ratio)
{
    // Ratios above 1 are capped. A ratio of 0 or less picks 0.33 for top and bottom legends and
    // 0.5 for side legends, while an external legend keeps the ratio given. An unknown position
    // changes neither value.
    if (ratio > 1.0)
        ratio = 1.0;
    switch (pos) {
    case QwtPlot::TopLegend:
    case QwtPlot::BottomLegend:
        if (ratio <= 0.0)
            ratio = 0.33;
        d_data->legendRatio = ratio;
        d_data->legendPos = pos;
        break;
    case QwtPlot::LeftLegend:
    case QwtPlot::RightLegend:
        if (ratio <= 0.0)
            ratio = 0.5;
        d_data->legendRatio = ratio;
        d_data->legendPos = pos;
        break;
    case QwtPlot::ExternalLegend:
        d_data->legendRatio = ratio;
        d_data->legendPos = pos;
        break;
    default:
        break;
    }
}

int QwtPlotLayout::legendPosition() const { return d_data->legendPos; }
double QwtPlotLayout::legendRatio() const { return d_data->legendRatio; }
QRectF QwtPlotLayout::titleRect() const { return d_data->titleRect; }
QRectF QwtPlotLayout::legendRect() const { return d_data->legendRect; }
QRectF QwtPlotLayout::canvasRect() const { return d_data->canvasRect; }

QRectF QwtPlotLayout::scaleRect(int axisId) const
{
    if (!QwtPlot::axisValid(axisId))
        return QRectF();
    return d_data->scaleRect[axisId];
}

void QwtPlotLayout::invalidate()
{
    d_data->titleRect = d_data->legendRect = d_data->canvasRect = QRectF();
    for (QRectF &r : d_data->scaleRect)
        r = QRectF();
}

// Adds the y axes' widths and the x axes' heights to the widest x axis or tallest y axis plus the
// canvas frame, then adds the title and the legend. Example: y axes 40 and 30 wide, a widest x
// axis of 200, frame 1 and a minimum canvas width of 100 give w = 70 + max(203, 100) = 273.
QSize QwtPlotLayout::minimumSizeHint(const QwtPlot *plot) const
{
    struct ScaleData
    {
        int w = 0, h = 0, minLeft = 0, minRight = 0, tickOffset = 0;
    } scaleData[axisCnt];

    const int fw = plot->canvas() ? plot->canvas()->frameWidth() : 0;
    for (int axis = 0; axis < axisCnt; ++axis) {
        if (!plot->axisEnabled(axis))
            continue;
        const QwtScaleWidget *sw = plot->axisWidget(axis);
        ScaleData &sd = scaleData[axis];
        const QSize hint = sw->minimumSizeHint();
        sd.w = hint.width();
        sd.h = hint.height();
        sw->getBorderDistHint(sd.minLeft, sd.minRight);
        sd.tickOffset = sw->margin();
        if (sw->scaleDraw()->hasComponent(QwtAbstractScaleDraw::Ticks))
            sd.tickOffset += int(sw->scaleDraw()->maxTickLength());
    }
    // The border distances of the scales may reach over their neighbours;
    // the plain sums below are a safe (slightly generous) minimum.

    int sumYW = 0, maxXW = 0, sumXH = 0, maxYH = 0;
    for (int axis = 0; axis < 20; ++axis) {
        sumYW += scaleData[axis].w;
        maxYH = qMax(maxYH, scaleData[axis].h);
    }
    for (int axis = 20; axis < axisCnt; ++axis) {
        sumXH += scaleData[axis].h;
        maxXW = qMax(maxXW, scaleData[axis].w);
    }
    const QSize canvasMin = plot->canvas() ? plot->canvas()->minimumSize() : QSize();
    int w = sumYW + qMax(maxXW + 2 * fw + 1, canvasMin.width());
    int h = sumXH + qMax(maxYH + 2 * fw + 2, canvasMin.height());

    const QwtTextLabel *title = plot->titleLabel();
    if (title && !title->text().isEmpty()) {
        // Unless both inner y axes are shown, the title is fitted to the width between them.
        const bool centerOnCanvas = !(plot->axisEnabled(QwtPlot::yLeft) && plot->axisEnabled(QwtPlot::yRight));
        int titleW = w;
        if (centerOnCanvas)
            titleW -= scaleData[QwtPlot::yLeft].w + scaleData[QwtPlot::yRight].w;
        int titleH = title->heightForWidth(titleW);
        // A title taller than its width is widened to a square of that height and then measured
        // again.
        if (titleH > titleW) {
            w = titleW = titleH;
            if (centerOnCanvas)
                w += scaleData[QwtPlot::yLeft].w + scaleData[QwtPlot::yRight].w;
            titleH = title->heightForWidth(titleW);
        }
        h += titleH + d_data->spacing;
    }

    const QwtLegend *legend = plot->legend();
    if (d_data->legendPos != QwtPlot::ExternalLegend && legend && !legend->isEmpty()) {
        if (d_data->legendPos == QwtPlot::LeftLegend || d_data->legendPos == QwtPlot::RightLegend) {
            int legendW = legend->sizeHint().width();
            const int legendH = legend->heightForWidth(legendW);
            if (legend->frameWidth() > 0)
                w += d_data->spacing;
            if (legendH > h)
                legendW += legend->verticalScrollBar()->sizeHint().height();
            // With a ratio below 1, the legend's width is capped at w / (1 − ratio). For a ratio
            // of 0.5 and w 400, the cap is 800.
            if (d_data->legendRatio < 1.0)
                legendW = qMin(legendW, int(w / (1.0 - d_data->legendRatio)));
            w += legendW + d_data->spacing;
        } else {
            const int legendW = qMin(legend->sizeHint().width(), w);
            int legendH = legend->heightForWidth(legendW);
            if (legend->frameWidth() > 0)
                h += d_data->spacing;
            if (d_data->legendRatio < 1.0)
                legendH = qMin(legendH, int(h / (1.0 - d_data->legendRatio)));
            h += legendH + d_data->spacing;
        }
    }
    return QSize(w, h);
}

// Slices the legend's strip off the matching edge of rect. A side legend takes the smaller of its
// hint width and ratio × width, e.g. min(150, 0.5 × 400) = 150, plus the scrollbar width when its
// hint is taller than rect, unless IgnoreScrollbars is set. A top or bottom legend takes the
// smaller of its hint height and ratio × height, but at least a horizontal scrollbar's height. An
// external legend gets rect unchanged.
QRectF QwtPlotLayout::layoutLegend(Options options, const QRectF &rect) const
{
    const QSize hint = d_data->layoutData.legend.hint;
    int dim;
    if (d_data->legendPos == QwtPlot::LeftLegend || d_data->legendPos == QwtPlot::RightLegend) {
        dim = qMin(hint.width(), int(rect.width() * d_data->legendRatio));
        if (!(options & IgnoreScrollbars) && hint.height() > rect.height())
            dim += d_data->layoutData.legend.vScrollBarWidth;
    } else {
        dim = qMin(hint.height(), int(rect.height() * d_data->legendRatio));
        dim = qMax(dim, d_data->layoutData.legend.hScrollBarHeight);
    }

    QRectF legendRect = rect;
    switch (d_data->legendPos) {
    case QwtPlot::LeftLegend: legendRect.setWidth(dim); break;
    case QwtPlot::RightLegend: legendRect.setX(rect.right() - dim); break;
    case QwtPlot::TopLegend: legendRect.setHeight(dim); break;
    case QwtPlot::BottomLegend: legendRect.setY(rect.bottom() - dim); break;
    default: break;
    }
    return legendRect;
}

// A legend whose hint is shorter than the canvas along its edge is stretched to span exactly the
// canvas, so the two line up. A longer legend keeps the strip from layoutLegend.
QRectF QwtPlotLayout::alignLegend(const QRectF &canvasRect, const QRectF &legendRect) const
{
    QRectF alignedRect = legendRect;
    const QSize hint = d_data->layoutData.legend.hint;
    if (d_data->legendPos == QwtPlot::BottomLegend || d_data->legendPos == QwtPlot::TopLegend) {
        if (hint.width() < canvasRect.width()) {
            alignedRect.setX(canvasRect.x());
            alignedRect.setWidth(canvasRect.width());
        }
    } else {
        if (hint.height() < canvasRect.height()) {
            alignedRect.setY(canvasRect.y());
            alignedRect.setHeight(canvasRect.height());
        }
    }
    return alignedRect;
}

// The title's height depends on the width the y axes leave, and each axis's thickness depends on
// its length, which the axes across from it and the title shorten. So the dimensions are
// recomputed until a pass raises none of them. They start at 0 and only grow.
void QwtPlotLayout::expandLineBreaks(Options options, const QRectF &rect, int &dimTitle, int dimAxis[axisCnt]) const
{
    const LayoutData &ld = d_data->layoutData;
    const int canvasFw = (options & IgnoreFrames) ? 0 : ld.canvas.frameWidth;
    int backboneOffset[axisCnt];
    for (int axis = 0; axis < axisCnt; ++axis) {
        // The distance from the canvas edge to where a backbone should sit: the canvas margin,
        // dropped when aligning the canvas to the scales, plus the canvas frame unless
        // IgnoreFrames is set.
        backboneOffset[axis] = (d_data->alignCanvasToScales ? 0 : d_data->canvasMargin[axis]) + canvasFw;
    }

    dimTitle = 0;
    for (int axis = 0; axis < axisCnt; ++axis)
        dimAxis[axis] = 0;

    const int yLeft = QwtPlot::yLeft, yRight = QwtPlot::yRight;
    const int xBottom = QwtPlot::xBottom, xTop = QwtPlot::xTop;

    bool done = false;
    while (!done) {
        done = true;

        if (!ld.title.text.isEmpty()) {
            double w = rect.width();
            // The title is narrowed only when exactly one of the two inner y axes is shown,
            // matching its centring in activate.
            if (ld.scale[yLeft].isEnabled != ld.scale[yRight].isEnabled)
                w -= dimAxis[yLeft] + dimAxis[yRight];
            int d = int(std::ceil(ld.title.text.heightForWidth(w)));
            if (!(options & IgnoreFrames))
                d += 2 * ld.title.frameWidth;
            if (d > dimTitle) {
                dimTitle = d;
                done = false;
            }
        }

        for (int axis = 0; axis < axisCnt; ++axis) {
            const LayoutData::Scale &sd = ld.scale[axis];
            if (!sd.isEnabled)
                continue;
            int length;
            if (QwtPlot::isXAxis(axis)) {
                // An x axis runs between the inner y axes, minus its border distances, but may
                // reach into a y axis by as much as its border distance exceeds the backbone
                // offset. Example: start 10, offset 5 and yLeft 40 thick add back min(40, 5) = 5.
                length = int(rect.width() - dimAxis[yLeft] - dimAxis[yRight]);
                length -= sd.start + sd.end;
                if (dimAxis[yRight] > 0)
                    length -= 1;
                length += qMin(dimAxis[yLeft], sd.start - backboneOffset[yLeft]);
                length += qMin(dimAxis[yRight], sd.end - backboneOffset[yRight]);
            } else {
                length = int(rect.height() - dimAxis[xTop] - dimAxis[xBottom]);
                length -= sd.start + sd.end;
                length -= 1;
                if (dimAxis[xBottom] <= 0)
                    length -= 1;
                if (dimAxis[xTop] <= 0)
                    length -= 1;
                // For y axes, the overlap is limited by the x axis's tick offset rather than its
                // thickness, and the title and the spacing are taken off as well.
                if (dimAxis[xBottom] > 0)
                    length += qMin(ld.scale[xBottom].tickOffset, sd.start - backboneOffset[xBottom]);
                if (dimAxis[xTop] > 0)
                    length += qMin(ld.scale[xTop].tickOffset, sd.end - backboneOffset[xTop]);
                if (dimTitle > 0)
                    length -= dimTitle + d_data->spacing;
            }

            // The title height at the computed length is added to the fixed part found by init.
            int d = sd.dimWithoutTitle;
            if (!sd.scaleWidget->title().isEmpty())
                d += sd.scaleWidget->titleHeightForWidth(length);
            if (d > dimAxis[axis]) {
                dimAxis[axis] = d;
                done = false;
            }
        }
    }
}

// Moves each placed scale's ends so its backbone meets the canvas corners and the neighbouring
// group. x axes are matched against the left and right groups, y axes against the bottom and top
// groups. canvasRect is left unchanged.
void QwtPlotLayout::alignScales(Options options, QRectF &canvasRect, QRectF scaleRect[axisCnt]) const
{
    Q_UNUSED(canvasRect)
    const LayoutData &ld = d_data->layoutData;
    const int canvasFw = (options & IgnoreFrames) ? 0 : ld.canvas.frameWidth;
    int backboneOffset[axisCnt];
    for (int axis = 0; axis < axisCnt; ++axis)
        backboneOffset[axis] = (d_data->alignCanvasToScales ? 0 : d_data->canvasMargin[axis]) + canvasFw;

    // One end of an axis rectangle, moved into the neighbouring group's
    // column but never past its outermost valid scale.
    auto alignEnd = [&](int firstOfGroup, int offset, auto candidateOf, auto applyCandidate,
                        auto applyOffset, bool trace) {
        // The last valid rectangle among the neighbouring group's ten ids sets the candidate. If
        // the group has none, the end moves by offset instead, and only when offset is positive.
        double candidate = 0;
        int remembered = 0;
        for (int id = firstOfGroup; id < firstOfGroup + 10; ++id) {
            const bool valid = rectValid(scaleRect[id]);
            if (trace)
                qCDebug(lcPlotLayout, valid ? "Left %i Valid" : "Left %i INValid", id);
            if (valid)
                candidate = candidateOf(id);
            else if (offset > 0)
                remembered = qMax(remembered, offset);
        }
        if (candidate != 0)
            applyCandidate(candidate);
        else if (remembered != 0)
            applyOffset(remembered);
    };

    for (int axis = 0; axis < axisCnt; ++axis) {
        QRectF &axisRect = scaleRect[axis];
        if (!rectValid(axisRect))
            continue;
        const int startDist = ld.scale[axis].start;
        const int endDist = ld.scale[axis].end;

        if (QwtPlot::isXAxis(axis)) {
            // Example: margin 4 and frame 1 give a backbone offset of 5. A start distance of 2
            // makes leftOffset 3, so with no left scale the left end moves 3 pixels right. A start
            // distance of 10 gives -5 and no move.
            const int leftOffset = backboneOffset[QwtPlot::yLeft] - startDist;
            const double left = axisRect.left() + leftOffset;
            // The left end never ends up left of the last valid left-group scale's left edge. Only
            // this call logs the validity of each id under lcPlotLayout.
            alignEnd(
                QwtPlot::yLeft, leftOffset,
                [&](int id) { return double(int(qMax(left, scaleRect[id].left()))); },
                [&](double c) { axisRect.setLeft(c); },
                [&](int off) { axisRect.setLeft(axisRect.left() + off); }, true);

            const int rightOffset = backboneOffset[QwtPlot::yRight] - endDist + 1;
            const double right = axisRect.right() - rightOffset;
            // The right end is pulled in by rightOffset, but never past the right edge of the last
            // valid right-group scale.
            alignEnd(
                QwtPlot::yRight, rightOffset,
                [&](int id) { return double(int(qMin(right, scaleRect[id].right()))); },
                [&](double c) { axisRect.setRight(c); },
                [&](int off) { axisRect.setRight(axisRect.right() - off); }, false);
        } else {
            const int bottomOffset = backboneOffset[QwtPlot::xBottom] - endDist + 1;
            const double bottom = axisRect.bottom() - bottomOffset;
            // A y axis's bottom end goes no lower than the top of the last valid bottom scale plus
            // its tick offset, which is where its ticks end. The top end mirrors this against the
            // top group.
            alignEnd(
                QwtPlot::xBottom, bottomOffset,
                [&](int id) { return double(int(qMin(bottom, scaleRect[id].top() + ld.scale[id].tickOffset))); },
                [&](double c) { axisRect.setBottom(c); },
                [&](int off) { axisRect.setBottom(axisRect.bottom() - off); }, false);

            const int topOffset = backboneOffset[QwtPlot::xTop] - startDist;
            const double top = axisRect.top() + topOffset;
            alignEnd(
                QwtPlot::xTop, topOffset,
                [&](int id) { return double(int(qMax(top, scaleRect[id].bottom() - ld.scale[id].tickOffset))); },
                [&](double c) { axisRect.setTop(c); },
                [&](int off) { axisRect.setTop(axisRect.top() + off); }, false);
        }
    }
}

void QwtPlotLayout::activate(const QwtPlot *plot, const QRectF &plotRect, Options options)
{
    // Clearing first leaves legendRect null when no legend is laid out, and the check at the end
    // relies on that.
    invalidate();
    QRectF rect(plotRect);

    // The snapshot is taken before the legend is cut off, so the legend's hint is fitted to the
    // whole rectangle.
    d_data->layoutData.init(plot, d_data->legendPos, rect);

    const QwtLegend *legend = plot->legend();
    if (!(options & IgnoreLegend) && d_data->legendPos != QwtPlot::ExternalLegend && legend &&
        !legend->isEmpty()) {
        d_data->legendRect = layoutLegend(options, rect);
        // The legend strip is subtracted as integer regions, and the bounding rectangle of what
        // remains becomes rect. A spacing gap is then opened on the legend's side.
        const QRegion region(rect.toRect());
        rect = region.subtracted(d_data->legendRect.toRect()).boundingRect();
        switch (d_data->legendPos) {
        case QwtPlot::LeftLegend: rect.setLeft(rect.left() + d_data->spacing); break;
        case QwtPlot::RightLegend: rect.setRight(rect.right() - d_data->spacing); break;
        case QwtPlot::TopLegend: rect.setTop(rect.top() + d_data->spacing); break;
        case QwtPlot::BottomLegend: rect.setBottom(rect.bottom() - d_data->spacing); break;
        default: break;
        }
    }

    int dimTitle;
    int dimAxes[axisCnt];
    expandLineBreaks(options, rect, dimTitle, dimAxes);

    if (dimTitle > 0) {
        // The title spans the full width at the top, and rect then starts below it and the
        // spacing.
        d_data->titleRect.setRect(int(rect.left()), int(rect.top()), int(rect.width()), dimTitle);
        const bool l = d_data->layoutData.scale[QwtPlot::yLeft].isEnabled;
        const bool r = d_data->layoutData.scale[QwtPlot::yRight].isEnabled;
        if (l != r) {
            // Centred over the canvas when only one of the inner y axes is shown.
            d_data->titleRect.setX(rect.left() + dimAxes[QwtPlot::yLeft]);
            d_data->titleRect.setWidth(rect.width() - dimAxes[QwtPlot::yLeft] - dimAxes[QwtPlot::yRight]);
        }
        rect.setTop(rect.top() + dimTitle + d_data->spacing);
    }

    auto sum = [&](int from, int to) {
        int s = 0;
        for (int a = from; a < to; ++a)
            s += dimAxes[a];
        return s;
    };
    const int x = int(rect.x()), y = int(rect.y()), w = int(rect.width()), h = int(rect.height());
    // The canvas sits inside all four groups. Example: rect 600 × 400 at (0, 0), left axes 50 and
    // 30, one right axis 40, one bottom axis 30 and no top axis give a canvas at (80, 0) of 480 ×
    // 370.
    const int cx = x + sum(0, 10);
    const int cy = y + sum(30, 40);
    const int cw = w - sum(0, 20);
    const int ch = h - sum(20, 40);
    d_data->canvasRect.setRect(cx, cy, cw, ch);
    qCDebug(lcPlotLayout, "--> d_data->canvasRect.setRect(%i,%i,%i,%i);", cx, cy, cw, ch);

    const QRectF &canvas = d_data->canvasRect;
    for (int axis = 0; axis < axisCnt; ++axis) {
        const int d = dimAxes[axis];
        // An axis with no thickness keeps a null rectangle, so alignScales skips it.
        if (d == 0)
            continue;
        QRectF &sr = d_data->scaleRect[axis];
        sr = canvas;
        if (axis < 10) {
            // Axes of lower id sit nearer the canvas. Example: with canvas left 80, axis 0 50 wide
            // and axis 1 30 wide, axis 1 starts at 80 − 30 − 50 = 0. The other groups stack
            // outward the same way.
            sr.setX(int(canvas.left() - d) - sum(0, axis));
            sr.setWidth(d);
            // normalized turns a negative width or height into a positive one.
            sr = sr.normalized();
            qCDebug(lcPlotLayout, "yLeft[%i] x=%f y=%f w=%f h=%f", axis, sr.x(), sr.y(), sr.width(), sr.height());
        } else if (axis < 20) {
            sr.setX(int(canvas.left() + canvas.width()) + sum(10, axis));
            sr.setWidth(d);
            sr = sr.normalized();
        } else if (axis < 30) {
            sr.setY(int(canvas.top() + canvas.height()) + sum(20, axis));
            sr.setHeight(d);
            sr = sr.normalized();
            qCDebug(lcPlotLayout, "yBottom[%i] x=%f y=%f w=%f h=%f", axis, sr.x(), sr.y(), sr.width(), sr.height());
        } else {
            sr.setY(int(canvas.top() - d) - sum(30, axis));
            sr.setHeight(d);
            sr = sr.normalized();
        }
    }

    // Alignment runs only after every scale is placed, because each end is matched against the
    // other groups' rectangles.
    alignScales(options, d_data->canvasRect, d_data->scaleRect);

    // Only a legend laid out in this pass is aligned to the canvas.
    if (rectValid(d_data->legendRect))
        d_data->legendRect = alignLegend(d_data->canvasRect, d_data->legendRect);
}

} // namespace evplot
