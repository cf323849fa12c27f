#include "plot/framework/plotrenderer.h"

#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"
#include "plot/framework/plotlayout.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>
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
    // The rounded border as the canvas clips to it, moved to the canvas' place.
    const QPainterPath border =
        radius > 0.0 ? canvas->borderPath(canvas->frameRect()).translated(canvasRect.topLeft()) : QPainterPath();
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
        QwtPainter::drawRoundedFrame(painter, QRectF(canvas->frameRect().translated(canvasRect.topLeft())), radius,
                                     radius, canvas->palette(), canvas->frameWidth(), canvas->frameStyle());
        return;
    }
    // As QFrame draws it.
    QStyleOptionFrame opt;
    opt.initFrom(canvas);
    opt.rect = canvas->frameRect().translated(canvasRect.topLeft());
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
    int bd0, bd1, min0, min1;
    widget->getBorderDistHint(bd0, bd1);
    widget->getMinBorderDist(min0, min1);
    bd0 = std::max(bd0, min0);
    bd1 = std::max(bd1, min1);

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

} // namespace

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
