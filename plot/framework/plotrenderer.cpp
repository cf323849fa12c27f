#include "plot/framework/plotrenderer.h"

#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"
#include "plot/framework/plotlayout.h"
#include "plot/framework/plotscaledraw.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>
#include <cmath>
#include <qwt_legend.h>
#include <qwt_painter.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>
#include <qwt_text_label.h>

namespace evplot {

namespace {

// The margins of a widget's contents rectangle inside its rectangle.
QMargins contentsMarginsOf(const QWidget *w)
{
    const QRect r = w->contentsRect();
    return QMargins(r.left(), r.top(), w->width() - 1 - r.right(), w->height() - 1 - r.bottom());
}

// A layout of its own with the plot's settings: laying out the plot's own
// one for the page would move its widgets at the next update.
void copySettings(const QwtPlotLayout &from, QwtPlotLayout &to)
{
    to.setLegendPosition(from.legendPosition(), from.legendRatio());
    to.setSpacing(from.spacing());
    to.setAlignCanvasToScales(from.alignCanvasToScales());
    for (int axisId = 0; axisId < QwtPlot::axisCnt; ++axisId)
        to.setCanvasMargin(from.canvasMargin(axisId), axisId);
}

// The canvas maps for a canvas at `contents` (its contents rectangle) and the
// scales at `scaleRect`, made as QwtPlot::canvasMap makes them for the widgets.
void buildMaps(const QwtPlot *plot, const QwtPlotLayout &layout, const QRect &contents, const QRect scaleRect[],
               QwtScaleMap maps[])
{
    for (int axisId = 0; axisId < QwtPlot::axisCnt; ++axisId) {
        QwtScaleMap &map = maps[axisId];
        map = plot->canvasMap(axisId);
        if (plot->axisEnabled(axisId)) {
            const QwtScaleWidget *s = plot->axisWidget(axisId);
            const QRect &r = scaleRect[axisId];
            if (!QwtPlot::isXAxis(axisId)) {
                const double y = r.y() + s->startBorderDist();
                const double h = r.height() - s->startBorderDist() - s->endBorderDist();
                map.setPaintInterval(y + h, y);
            } else {
                const double x = r.x() + s->startBorderDist();
                const double w = r.width() - s->startBorderDist() - s->endBorderDist();
                map.setPaintInterval(x, x + w);
            }
        } else {
            const int margin = layout.alignCanvasToScales() ? 0 : layout.canvasMargin(axisId);
            if (!QwtPlot::isXAxis(axisId))
                map.setPaintInterval(contents.bottom() - margin, contents.top() + margin);
            else
                map.setPaintInterval(contents.left() + margin, contents.right() - margin);
        }
    }
}

void renderCanvas(const QwtPlot *plot, QPainter *painter, const QRect &canvasRect, const QRect &contents,
                  const QwtScaleMap maps[])
{
    const QwtPlotCanvas *canvas = plot->canvas();
    const double radius = canvas->borderRadius();
    // The frame where the layout put the canvas: the widget's own frame
    // rectangle has its size on the screen, which on a page of another shape
    // clipped the curves short or let the canvas run under the legend.
    const QRect widgetFrame = canvas->frameRect();
    const QRect frame = canvasRect.marginsRemoved(QMargins(widgetFrame.left(), widgetFrame.top(),
                                                           canvas->width() - 1 - widgetFrame.right(),
                                                           canvas->height() - 1 - widgetFrame.bottom()));
    // The rounded border as the canvas clips to it.
    const QPainterPath border = radius > 0.0 ? canvas->borderPath(frame) : QPainterPath();
    painter->save();
    if (canvas->autoFillBackground()) {
        const QBrush brush = canvas->palette().brush(QPalette::Active, canvas->backgroundRole());
        if (border.isEmpty())
            painter->fillRect(canvasRect, brush);
        else
            painter->fillPath(border, brush);
    }
    if (border.isEmpty())
        painter->setClipRect(contents, Qt::IntersectClip);
    else
        painter->setClipPath(border, Qt::IntersectClip);
    plot->drawItems(painter, contents, maps);
    painter->restore();

    if (canvas->frameWidth() <= 0)
        return;
    if (!border.isEmpty()) {
        QwtPainter::drawRoundedFrame(painter, QRectF(frame), radius, radius, canvas->palette(), canvas->frameWidth(),
                                     canvas->frameStyle());
        return;
    }
    // As QFrame draws it.
    QStyleOptionFrame opt;
    opt.initFrom(canvas);
    opt.rect = frame;
    opt.frameShape = canvas->frameShape();
    switch (canvas->frameShape()) {
    case QFrame::Box:
    case QFrame::HLine:
    case QFrame::VLine:
    case QFrame::StyledPanel:
    case QFrame::Panel:
        opt.lineWidth = canvas->lineWidth();
        opt.midLineWidth = canvas->midLineWidth();
        break;
    default:
        opt.lineWidth = canvas->frameWidth();
        break;
    }
    if (canvas->frameShadow() == QFrame::Sunken)
        opt.state |= QStyle::State_Sunken;
    else if (canvas->frameShadow() == QFrame::Raised)
        opt.state |= QStyle::State_Raised;
    painter->save();
    canvas->style()->drawControl(QStyle::CE_ShapedFrame, &opt, painter, canvas);
    painter->restore();
}

// The scale as its widget draws it, placed at `rect` instead of the widget.
void renderScale(const QwtScaleWidget *widget, QPainter *painter, const QRect &rect, const QRegion &clip)
{
    painter->save();
    painter->setClipRegion(clip, Qt::IntersectClip);
    painter->setFont(widget->font());

    const QRectF r = QRectF(rect.marginsRemoved(contentsMarginsOf(widget)));
    // The distances the canvas maps are made with (a hint taken here would be
    // one for the scale's length on the screen).
    const int bd0 = widget->startBorderDist();
    const int bd1 = widget->endBorderDist();

    auto *draw = const_cast<QwtScaleDraw *>(widget->scaleDraw());
    double x, y, length;
    if (draw->orientation() == Qt::Vertical) {
        y = r.top() + bd0;
        length = r.height() - (bd0 + bd1);
        x = draw->alignment() == QwtScaleDraw::LeftScale ? r.right() - 1.0 - widget->margin()
                                                         : r.left() + widget->margin();
    } else {
        x = r.left() + bd0;
        length = r.width() - (bd0 + bd1);
        y = draw->alignment() == QwtScaleDraw::BottomScale ? r.top() + widget->margin()
                                                           : r.bottom() - 1.0 - widget->margin();
    }
    const QPointF formerPos = draw->pos();
    const double formerLength = draw->length();
    draw->move(x, y);
    draw->setLength(length);
    QPalette palette = widget->palette();
    palette.setCurrentColorGroup(QPalette::Active);
    draw->draw(painter, palette);
    draw->move(formerPos);
    draw->setLength(formerLength);

    if (!widget->title().isEmpty()) {
        QRect titleRect = rect.marginsRemoved(contentsMarginsOf(widget));
        if (draw->orientation() == Qt::Horizontal) {
            titleRect.setLeft(titleRect.left() + widget->startBorderDist());
            titleRect.setWidth(titleRect.width() - widget->endBorderDist());
        } else {
            titleRect.setTop(titleRect.top() + widget->startBorderDist());
            titleRect.setHeight(titleRect.height() - widget->endBorderDist());
        }
        widget->drawTitle(painter, draw->alignment(), titleRect);
    }
    painter->restore();
}

// How long the scale must be for its labels: the length at which no two
// neighbouring labels come closer than two average characters; 0 when it
// has fewer than two.
double labelRoom(const QwtPlot *plot, int axisId)
{
    const QwtScaleWidget *widget = plot->axisWidget(axisId);
    const QwtScaleDraw *draw = widget->scaleDraw();
    // A scale spanning the canvas places its labels itself, inside its ends.
    const bool span = dynamic_cast<const QwtSpanScaleDraw *>(draw) != nullptr;
    if (!span && !draw->hasComponent(QwtAbstractScaleDraw::Labels))
        return 0.0;
    const QwtScaleDiv &div = draw->scaleDiv();
    QwtScaleMap map = draw->scaleMap();
    map.setPaintInterval(0.0, 1.0);
    const bool horizontal = draw->orientation() == Qt::Horizontal;
    const QFont font = widget->font();
    const double gap = 2.0 * QFontMetricsF(font).averageCharWidth();

    // Each label's place (0..1 along the scale) and half its extent.
    QVector<QPair<double, double>> labels;
    for (double value : div.ticks(QwtScaleDiv::MajorTick)) {
        if (!div.contains(value))
            continue;
        const QSizeF size = draw->labelSize(font, value);
        const double extent = horizontal ? size.width() : size.height();
        const double at = map.transform(value);
        if (extent > 0.0 && std::isfinite(at))
            labels.append(qMakePair(at, extent / 2.0));
    }
    std::sort(labels.begin(), labels.end());
    double room = 0.0;
    for (int i = 1; i < labels.size(); ++i) {
        const double apart = labels[i].first - labels[i - 1].first;
        if (apart > 1e-9)
            room = std::max(room, (labels[i - 1].second + labels[i].second + gap) / apart);
    }
    if (span && labels.size() >= 2) {
        // An outer label moved in to the scale's end takes its whole width
        // from there (and a pixel for the rounding of the page's layout).
        const auto &first = labels.first(), &second = labels.at(1);
        if (second.first > 1e-9)
            room = std::max(room, (2.0 * first.second + second.second + gap + 1.0) / second.first);
        const auto &last = labels.last(), &before = labels.at(labels.size() - 2);
        if (1.0 - before.first > 1e-9)
            room = std::max(room, (2.0 * last.second + before.second + gap + 1.0) / (1.0 - before.first));
    }
    return room;
}

// Sets each enabled scale's border distances to the hint for its length in
// a layout, and gives back the former ones at its end.
class PageBorderDists
{
public:
    explicit PageBorderDists(QwtPlot *plot)
        : m_plot(plot)
    {
        for (int axisId = 0; axisId < QwtPlot::axisCnt; ++axisId) {
            const QwtScaleWidget *s = plot->axisWidget(axisId);
            m_former[axisId][0] = s->startBorderDist();
            m_former[axisId][1] = s->endBorderDist();
            m_formerPos[axisId] = s->scaleDraw()->pos();
            m_formerLength[axisId] = s->scaleDraw()->length();
        }
    }
    ~PageBorderDists()
    {
        for (int axisId = 0; axisId < QwtPlot::axisCnt; ++axisId) {
            if (!m_changed[axisId])
                continue;
            QwtScaleWidget *s = m_plot->axisWidget(axisId);
            s->setBorderDist(m_former[axisId][0], m_former[axisId][1]);
            // The widget lays its scale out again with the hint of the page's
            // map: a label wider than its end distance there would take a
            // pixel off the window's scale.
            auto *draw = const_cast<QwtScaleDraw *>(s->scaleDraw());
            draw->move(m_formerPos[axisId]);
            draw->setLength(m_formerLength[axisId]);
        }
    }
    PageBorderDists(const PageBorderDists &) = delete;
    PageBorderDists &operator=(const PageBorderDists &) = delete;

    // False when every distance already fits the layout.
    bool fit(const QwtPlotLayout &layout)
    {
        bool changed = false;
        for (int axisId = 0; axisId < QwtPlot::axisCnt; ++axisId) {
            if (!m_plot->axisEnabled(axisId))
                continue;
            QwtScaleWidget *s = m_plot->axisWidget(axisId);
            const QRectF r = layout.scaleRect(axisId);
            const double length =
                (QwtPlot::isXAxis(axisId) ? r.width() : r.height()) - s->startBorderDist() - s->endBorderDist();
            if (!(length > 0.0))
                continue;
            // The hint is taken from the draw's map: at the page's length for a moment.
            auto *draw = const_cast<QwtScaleDraw *>(s->scaleDraw());
            const QPointF formerPos = draw->pos();
            const double formerLength = draw->length();
            draw->setLength(length);
            int start = 0, end = 0;
            s->getBorderDistHint(start, end);
            draw->move(formerPos);
            draw->setLength(formerLength);
            if (start == s->startBorderDist() && end == s->endBorderDist())
                continue;
            s->setBorderDist(start, end);
            m_changed[axisId] = true;
            changed = true;
        }
        return changed;
    }

private:
    QwtPlot *m_plot;
    int m_former[QwtPlot::axisCnt][2];
    QPointF m_formerPos[QwtPlot::axisCnt];
    double m_formerLength[QwtPlot::axisCnt] = {};
    bool m_changed[QwtPlot::axisCnt] = {};
};

} // namespace

QSizeF QwtPlotRenderer::pageLayoutSize(const QwtPlot *plot, const QSizeF &inches)
{
    if (!plot || !(inches.width() > 0 && inches.height() > 0))
        return QSizeF();
    // A widget pixel is as large on the page as on the screen.
    const QSizeF natural(inches.width() * plot->logicalDpiX(), inches.height() * plot->logicalDpiY());
    const double aspect = natural.height() / natural.width();
    // Beyond that the text would be too small to read.
    const double widest = 4.0 * natural.width();
    const QMargins margins = contentsMarginsOf(plot);
    double room[QwtPlot::axisCnt];
    for (int axisId = 0; axisId < QwtPlot::axisCnt; ++axisId)
        room[axisId] = plot->axisEnabled(axisId) ? labelRoom(plot, axisId) : 0.0;

    QSizeF size = natural;
    // The canvas grows with the page, the scales and the legend keep their
    // size: a few passes find the width at which every scale has its room.
    for (int pass = 0; pass < 4; ++pass) {
        QwtPlotLayout layout;
        copySettings(*plot->plotLayout(), layout);
        layout.activate(plot, QRectF(QPointF(0.0, 0.0), size).marginsRemoved(QMarginsF(margins)),
                        QwtPlotLayout::IgnoreScrollbars);
        double width = size.width();
        for (int axisId = 0; axisId < QwtPlot::axisCnt; ++axisId) {
            if (room[axisId] <= 0.0)
                continue;
            const QwtScaleWidget *s = plot->axisWidget(axisId);
            const QRectF r = layout.scaleRect(axisId);
            const bool x = QwtPlot::isXAxis(axisId);
            const double length = (x ? r.width() : r.height()) - s->startBorderDist() - s->endBorderDist();
            const double missing = room[axisId] - length;
            if (missing > 0.0)
                width = std::max(width, x ? size.width() + missing : (size.height() + missing) / aspect);
        }
        width = std::min(width, widest);
        if (width < size.width() + 0.5)
            break;
        size = QSizeF(width, width * aspect);
    }
    return size;
}

void QwtPlotRenderer::renderPage(QwtPlot *plot, QPainter *painter, const QRectF &page) const
{
    if (!plot || !painter || !painter->isActive() || !painter->device())
        return;
    const QPaintDevice *device = painter->device();
    const QSizeF inches(page.width() / device->logicalDpiX(), page.height() / device->logicalDpiY());
    const QSizeF layoutSize = pageLayoutSize(plot, inches);
    if (layoutSize.isEmpty())
        return;
    renderScaled(plot, painter, page, layoutSize);
}

void QwtPlotRenderer::render(QwtPlot *plot, QPainter *painter, const QRectF &rect) const
{
    if (!plot || !plot->canvas() || !painter || !painter->isActive() || !(rect.width() > 0 && rect.height() > 0))
        return;

    painter->save();
    painter->translate(rect.topLeft());
    const QRectF whole(0.0, 0.0, rect.width(), rect.height());
    painter->fillRect(whole, plot->palette().brush(QPalette::Active, plot->backgroundRole()));

    const QMargins margins = contentsMarginsOf(plot);
    const QRectF layoutRect = whole.adjusted(margins.left(), margins.top(), -margins.right(), -margins.bottom());
    QwtPlotLayout layout;
    copySettings(*plot->plotLayout(), layout);
    // A page has no scroll bars: the legend takes only the width it needs.
    // The scales' border distances are made for their length on the screen:
    // on a smaller page the label of an end tick would reach past its scale
    // and be cut. They hold the page's lengths while it is drawn.
    PageBorderDists borderDists(plot);
    layout.activate(plot, layoutRect, QwtPlotLayout::IgnoreScrollbars);
    for (int pass = 0; pass < 3 && borderDists.fit(layout); ++pass)
        layout.activate(plot, layoutRect, QwtPlotLayout::IgnoreScrollbars);

    // Whole pixels, as the widgets are placed.
    QRect scaleRect[QwtPlot::axisCnt];
    for (int axisId = 0; axisId < QwtPlot::axisCnt; ++axisId)
        scaleRect[axisId] = layout.scaleRect(axisId).toRect();
    const QRect canvasRect = layout.canvasRect().toRect();
    const QRect contents = canvasRect.marginsRemoved(contentsMarginsOf(plot->canvas()));

    QwtScaleMap maps[QwtPlot::axisCnt];
    buildMaps(plot, layout, contents, scaleRect, maps);
    renderCanvas(plot, painter, canvasRect, contents, maps);

    const QwtTextLabel *title = plot->titleLabel();
    const QRect titleRect = layout.titleRect().toRect();
    if (title && !title->text().isEmpty() && titleRect.isValid()) {
        painter->save();
        painter->setFont(title->font());
        painter->setPen(title->palette().color(QPalette::Active, QPalette::Text));
        title->text().draw(painter, titleRect);
        painter->restore();
    }

    const QwtLegend *legend = plot->legend();
    const QRect legendRect = layout.legendRect().toRect();
    if (legend && layout.legendPosition() != QwtPlot::ExternalLegend && !legend->isEmpty() && legendRect.isValid())
        legend->renderLegend(painter, legendRect, true);

    for (int axisId = 0; axisId < QwtPlot::axisCnt; ++axisId) {
        if (!plot->axisEnabled(axisId) || !scaleRect[axisId].isValid())
            continue;
        // A widget draws only inside itself; the x scales reach into the
        // columns of the y scales and are masked where one stands.
        QRegion clip(scaleRect[axisId]);
        if (QwtPlot::isXAxis(axisId)) {
            for (int yId = 0; yId < 20; ++yId) {
                if (plot->axisEnabled(yId))
                    clip = clip.subtracted(QRegion(scaleRect[yId]));
            }
        }
        renderScale(plot->axisWidget(axisId), painter, scaleRect[axisId], clip);
    }
    painter->restore();
}

void QwtPlotRenderer::renderScaled(QwtPlot *plot, QPainter *painter, const QRectF &target,
                                   const QSizeF &layoutSize) const
{
    if (!plot || !painter)
        return;
    const QSizeF size = layoutSize.isEmpty() ? QSizeF(plot->size()) : layoutSize;
    if (size.isEmpty() || !(target.width() > 0 && target.height() > 0))
        return;
    const double scale = std::min(target.width() / size.width(), target.height() / size.height());
    painter->save();
    painter->translate(target.topLeft());
    painter->scale(scale, scale);
    render(plot, painter, QRectF(QPointF(0.0, 0.0), size));
    painter->restore();
}

} // namespace evplot
