/*
 * Paints the plot canvas, either straight onto the widget or through a cached backing-store pixmap
 * that is re-rendered only when its size differs from the widget's device size. replot() moves the
 * cached pixels into a spare pixmap and empties the store, so the next paintEvent renders again,
 * reusing the spare's memory when the size still matches. Rendering lays down a background (the
 * style's, the palette brush, or the parent's pixels in rounded corners), then the plot's items
 * clipped to the border, then the frame. At a device pixel ratio of 1 the item clip is emulated by
 * saving and restoring the pixels outside it, which outsideClip computes once per geometry and
 * caches in PrivateData.
 */
#include "plot/framework/plotcanvas.h"
#include "plot/framework/attributeflags.h"

#include "plot/framework/plot.h"
#include "platform/heap.h"

#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>
#include <QtMath>
#include <qwt_painter.h>

namespace evplot {

class QwtPlotCanvas::PrivateData
{
public:
    ~PrivateData() { delete backingStore; }

    // Kept as an int and cast back to FocusIndicator by focusIndicator().
    int focusIndicator = NoFocusIndicator;
    double borderRadius = 0.0;
    int paintAttributes = 0;
    // Null while the BackingStore attribute is off; an empty pixmap means the next paintEvent must
    // render it.
    QPixmap *backingStore = nullptr;
    // The pixels of the last backing store, kept over a replot so that the
    // next one draws into them instead of allocating a new pixmap.
    QPixmap spareStore;

    // Pixels outside the item clip, for the geometry they were computed for.
    mutable QVector<QRect> outside;
    mutable QSize outsideSize;
    // -1 can never equal a radius, since setBorderRadius clamps to 0 or more, so the first
    // outsideClip call always computes.
    mutable double outsideRadius = -1.0;
    mutable QRect outsideFrame, outsideContents;
};

namespace {

// The widget whose background shows through at a point of w: w itself when
// it paints an opaque background, else the first such ancestor.
const QWidget *backgroundWidget(const QWidget *w)
{
    // A top-level widget has nothing behind it and counts as its own background.
    if (!w->parentWidget())
        return w;
    if (w->autoFillBackground()) {
        const QBrush brush = w->palette().brush(w->backgroundRole());
        if (brush.color().alpha() > 0)
            return w;
    }
    if (w->testAttribute(Qt::WA_StyledBackground)) {
        // Renders the style's widget primitive so that only the widget's centre pixel lands in the
        // 1x1 image; any alpha there means the style paints a background.
        QImage image(1, 1, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.translate(-w->rect().center());
        QStyleOption opt;
        opt.initFrom(w);
        w->style()->drawPrimitive(QStyle::PE_Widget, &opt, &painter, w);
        painter.end();
        if (qAlpha(image.pixel(0, 0)) != 0)
            return w;
    }
    return backgroundWidget(w->parentWidget());
}

// A pixmap of the size whose pixels are mapped in one go: the first paint
// of a large canvas would fault its megabytes in page by page.
QPixmap freshPixmap(const QSize &size)
{
    // The native pixmap format is looked up once and shared by all later calls.
    static const QImage::Format format = QPixmap(1, 1).toImage().format();
    QImage image(size, format);
    // A failed or empty allocation falls back to an ordinary pixmap, with no prefaulting.
    if (image.isNull())
        return QPixmap(size);
    platform::prefaultForWrite(image.bits(), std::size_t(image.sizeInBytes()));
    return QPixmap::fromImage(std::move(image), Qt::NoFormatConversion);
}

} // namespace

QwtPlotCanvas::QwtPlotCanvas(QwtPlot *plot)
    : QFrame(plot)
    , d_data(new PrivateData)
{
#ifndef QT_NO_CURSOR
    setCursor(Qt::CrossCursor);
#endif
    // The backing store is created before the widget is visible, so setPaintAttribute leaves it
    // empty and it is rendered at the first paint.
    setAutoFillBackground(true);
    setPaintAttribute(BackingStore, true);
    setPaintAttribute(Opaque, true);
    setPaintAttribute(HackStyledBackground, true);
}

QwtPlotCanvas::~QwtPlotCanvas() { delete d_data; }

QwtPlot *QwtPlotCanvas::plot() { return qobject_cast<QwtPlot *>(parent()); }
const QwtPlot *QwtPlotCanvas::plot() const { return qobject_cast<const QwtPlot *>(parent()); }

void QwtPlotCanvas::setFocusIndicator(FocusIndicator indicator) { d_data->focusIndicator = indicator; }
QwtPlotCanvas::FocusIndicator QwtPlotCanvas::focusIndicator() const
{
    return FocusIndicator(d_data->focusIndicator);
}

// Negative radii become 0, e.g. -3 gives square corners.
void QwtPlotCanvas::setBorderRadius(double radius) { d_data->borderRadius = qMax(0.0, radius); }
double QwtPlotCanvas::borderRadius() const { return d_data->borderRadius; }

bool QwtPlotCanvas::isStyled() const { return testAttribute(Qt::WA_StyledBackground); }

void QwtPlotCanvas::setPaintAttribute(PaintAttribute attribute, bool on)
{
    // The side effects below run only when setAttributeFlag returns true.
    if (!setAttributeFlag(d_data->paintAttributes, attribute, on))
        return;

    switch (attribute) {
    case BackingStore:
        if (on) {
            if (!d_data->backingStore)
                d_data->backingStore = new QPixmap();
            // A visible canvas fills the new store from its current look; a hidden one keeps an
            // empty store until it is painted.
            if (isVisible())
                *d_data->backingStore = grab(rect());
        } else {
            delete d_data->backingStore;
            d_data->backingStore = nullptr;
        }
        break;
    case Opaque:
        if (on)
            setAttribute(Qt::WA_OpaquePaintEvent, true);
        break;
    default:
        break;
    }
}

bool QwtPlotCanvas::testPaintAttribute(PaintAttribute attribute) const
{
    return d_data->paintAttributes & attribute;
}

const QPixmap *QwtPlotCanvas::backingStore() const { return d_data->backingStore; }

void QwtPlotCanvas::replot()
{
    if (d_data->backingStore) {
        // The old pixels stay as spareStore, so paintEvent can reuse that pixmap when the size has
        // not changed.
        if (!d_data->backingStore->isNull())
            d_data->spareStore = *d_data->backingStore;
        *d_data->backingStore = QPixmap();
    }
    // ImmediatePaint paints synchronously through repaint(); otherwise update() queues the paint.
    if (testPaintAttribute(ImmediatePaint))
        repaint(contentsRect());
    else
        update(contentsRect());
}

bool QwtPlotCanvas::event(QEvent *event)
{
    // The opaque-paint attribute is set again on every polish request while Opaque is on.
    if (event->type() == QEvent::PolishRequest && testPaintAttribute(Opaque))
        setAttribute(Qt::WA_OpaquePaintEvent, true);
    return QFrame::event(event);
}

void QwtPlotCanvas::resizeEvent(QResizeEvent *event) { QFrame::resizeEvent(event); }

void QwtPlotCanvas::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setClipRegion(event->region());

    if (testPaintAttribute(BackingStore) && d_data->backingStore) {
        QPixmap &bs = *d_data->backingStore;
        const qreal dpr = devicePixelRatioF();
        // QSize times qreal rounds each side, e.g. 401x300 at ratio 1.5 gives 602x450.
        const QSize deviceSize = size() * dpr;
        // Holds both after replot, when the store is empty, and after a resize or a ratio change.
        if (bs.size() != deviceSize) {
            // The spare is reused only at exactly this size; it is dropped either way, so it never
            // outlives one render.
            if (d_data->spareStore.size() == deviceSize)
                bs = d_data->spareStore;
            else
                bs = freshPixmap(deviceSize);
            d_data->spareStore = QPixmap();
            // With the ratio set, drawPixmap(0, 0, bs) below covers the widget in logical
            // coordinates.
            bs.setDevicePixelRatio(dpr);
            if (isStyled()) {
                QWidget *bgWidget =
                    const_cast<QWidget *>(parentWidget() ? backgroundWidget(parentWidget()) : this);
                // The ancestor's background is copied from the canvas's position inside that
                // ancestor, so translucent style areas show what lies behind.
                QwtPainter::fillPixmap(bgWidget, bs, bgWidget == this ? QPoint() : mapTo(bgWidget, QPoint()));
                QPainter p(&bs);
                drawCanvas(&p, true);
            } else {
                QPainter p;
                if (d_data->borderRadius <= 0.0) {
                    // A new pixmap holds whatever memory it got: a translucent
                    // background must be laid over nothing, not over that.
                    if (!palette().brush(backgroundRole()).isOpaque())
                        bs.fill(Qt::transparent);
                    QwtPainter::fillPixmap(this, bs);
                } else {
                    // Rounded corners: the pixels outside the curve come from the parent's
                    // background, and the canvas background is clipped to the rounded path.
                    bs.fill(Qt::transparent);
                    p.begin(&bs);
                    fillCorners(&p);
                    drawCanvasBackground(&p);
                    p.end();
                }
                // At ratio 1 logical and pixmap pixels coincide, as drawItemsUnclipped needs for
                // its saved rects; at other ratios the items are drawn through the clip.
                if (dpr == 1.0)
                    drawItemsUnclipped(bs);
                // drawItemsUnclipped has ended its own painter on this pixmap by now, so a second
                // one can begin.
                p.begin(&bs);
                if (dpr != 1.0)
                    drawCanvasItems(&p, true);
                // The border comes after the items so that it covers anything drawn across the
                // frame.
                if (frameWidth() > 0)
                    drawBorder(&p);
            }
        }
        painter.drawPixmap(0, 0, bs);
    } else {
        if (isStyled()) {
            drawCanvas(&painter, testAttribute(Qt::WA_OpaquePaintEvent));
        } else {
            // With WA_OpaquePaintEvent nothing erases the widget first, so the background must be
            // drawn here.
            if (testAttribute(Qt::WA_OpaquePaintEvent) && autoFillBackground())
                drawOwnBackground(&painter);
            drawCanvas(&painter, false);
            if (frameWidth() > 0)
                drawBorder(&painter);
        }
    }

    // The focus rectangle is drawn after the backing store is copied, so it never enters the
    // cached pixels.
    if (hasFocus() && focusIndicator() == CanvasFocusIndicator)
        drawFocusIndicator(&painter);
}

void QwtPlotCanvas::drawOwnBackground(QPainter *painter)
{
    const QBrush brush = palette().brush(backgroundRole());
    painter->save();
    painter->setPen(Qt::NoPen);
    // A texture has to start at the widget's origin, so it is rendered into a widget-sized pixmap
    // first.
    if (brush.style() == Qt::TexturePattern) {
        QPixmap pm(size());
        QwtPainter::fillPixmap(this, pm);
        painter->drawPixmap(0, 0, pm);
    } else if (brush.gradient() && brush.gradient()->coordinateMode() == QGradient::ObjectBoundingMode) {
        painter->setBrush(brush);
        painter->drawRect(rect());
    } else {
        // Other brushes fill only the rects of the paint's clip region.
        const QRegion clip = painter->hasClipping() ? painter->clipRegion() : QRegion(rect());
        for (const QRect &r : clip)
            painter->fillRect(r, brush);
    }
    painter->restore();
}

void QwtPlotCanvas::fillCorners(QPainter *painter)
{
    // The radius is truncated, e.g. 7.6 gives 7-pixel corner squares.
    const int r = int(d_data->borderRadius);
    if (r <= 0)
        return;
    const QRect wr = rect();
    // For a 200-wide widget and r = 8 the top-right square starts at x = 192 and covers 192..199.
    const QRect corners[4] = {QRect(wr.left(), wr.top(), r, r), QRect(wr.right() + 1 - r, wr.top(), r, r),
                              QRect(wr.right() + 1 - r, wr.bottom() + 1 - r, r, r),
                              QRect(wr.left(), wr.bottom() + 1 - r, r, r)};
    const QRegion clip = painter->hasClipping() ? painter->transform().map(painter->clipRegion())
                                                : QRegion(contentsRect());
    QWidget *bgWidget = const_cast<QWidget *>(parentWidget() ? backgroundWidget(parentWidget()) : this);
    for (const QRect &corner : corners) {
        // Corners outside the current clip are skipped.
        if (!clip.intersects(corner))
            continue;
        QPixmap pm(corner.size());
        // fillPixmap is given the corner's position in the background widget, so the copied pixels
        // line up with what surrounds the canvas.
        const QPoint offset = bgWidget == this ? corner.topLeft() : mapTo(bgWidget, corner.topLeft());
        QwtPainter::fillPixmap(bgWidget, pm, offset);
        painter->drawPixmap(corner.topLeft(), pm);
    }
}

void QwtPlotCanvas::drawCanvas(QPainter *painter, bool withBackground)
{
    if (withBackground)
        drawCanvasBackground(painter);

    drawCanvasItems(painter, true);

    // Only a styled canvas draws its frame here, through the style.
    if (withBackground && isStyled()) {
        QStyleOptionFrame opt;
        opt.initFrom(this);
        opt.frameShape = frameShape();
        opt.lineWidth = lineWidth();
        opt.midLineWidth = midLineWidth();
        style()->drawPrimitive(QStyle::PE_Frame, &opt, painter, this);
    }
}

void QwtPlotCanvas::drawCanvasBackground(QPainter *painter)
{
    painter->save();
    if (isStyled()) {
        QStyleOption opt;
        opt.initFrom(this);
        style()->drawPrimitive(QStyle::PE_Widget, &opt, painter, this);
    } else if (autoFillBackground()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette().brush(backgroundRole()));
        // Rounding applies only when the frame fills the whole widget; otherwise the contents rect
        // is filled square.
        if (d_data->borderRadius > 0.0 && rect() == frameRect()) {
            if (frameWidth() > 0) {
                // With a frame, the fill is clipped to the path and the frame drawn later covers
                // its edge; without one, an antialiased path gives smooth corners.
                painter->setClipPath(borderPath(rect()), Qt::IntersectClip);
                painter->drawRect(rect());
            } else {
                painter->setRenderHint(QPainter::Antialiasing, true);
                painter->drawPath(borderPath(rect()));
            }
        } else {
            painter->drawRect(contentsRect());
        }
    }
    painter->restore();
}

void QwtPlotCanvas::drawCanvasItems(QPainter *painter, bool clip)
{
    painter->save();
    if (clip)
        setItemClip(painter);
    else // thin lines draw faster with a rectangle clip than with none
        painter->setClipRect(rect(), Qt::IntersectClip);

    // Without a QwtPlot parent no items are drawn.
    if (QwtPlot *p = plot())
        p->drawCanvas(painter);
    painter->restore();
}

// Draws the items into the store as if clipped to the canvas (the rounded
// border or the contents rectangle). The raster engine is slow to draw
// through a clip path, and a little slower through a rectangle inside the
// device than through one of the whole device, so the items are drawn
// clipped to the widget only and the pixels outside the canvas clip then
// get back what was there before.
void QwtPlotCanvas::drawItemsUnclipped(QPixmap &store)
{
    const QVector<QRect> &outside = outsideClip();
    // Copies of the pixels outside the clip, taken before the items can touch them.
    QVector<QPair<QRect, QPixmap>> saved;
    saved.reserve(outside.size());
    for (const QRect &r : outside)
        saved.append(qMakePair(r, store.copy(r)));

    QPainter p(&store);
    drawCanvasItems(&p, false);
    // Source mode puts the saved pixels back as they were, alpha included, instead of blending
    // them over the items.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const auto &part : saved)
        p.drawPixmap(part.first.topLeft(), part.second);
}

void QwtPlotCanvas::setItemClip(QPainter *painter) const
{
    // IntersectClip keeps any clip the painter already has.
    if (d_data->borderRadius > 0.0)
        painter->setClipPath(borderPath(frameRect()), Qt::IntersectClip);
    else
        painter->setClipRect(contentsRect(), Qt::IntersectClip);
}

// Rects covering the pixels that the item clip leaves untouched. A clip
// path is rasterised to find them, once per size and border.
const QVector<QRect> &QwtPlotCanvas::outsideClip() const
{
    // The cached rects stay valid while size, radius, frame and contents rects are all unchanged.
    if (d_data->outsideSize == size() && d_data->outsideRadius == d_data->borderRadius &&
        d_data->outsideFrame == frameRect() && d_data->outsideContents == contentsRect())
        return d_data->outside;

    d_data->outsideSize = size();
    d_data->outsideRadius = d_data->borderRadius;
    d_data->outsideFrame = frameRect();
    d_data->outsideContents = contentsRect();
    d_data->outside.clear();
    if (d_data->borderRadius <= 0.0) {
        // Without rounding the outside is the frame band, the widget rect less the contents rect.
        for (const QRect &r : QRegion(rect()).subtracted(contentsRect()))
            d_data->outside.append(r);
        return d_data->outside;
    }

    // Pixels farther than radius and frame from the frame's edges are inside
    // the border: only the bands along the edges are rasterised (a pure
    // translation leaves the clip's pixels as they are), as a new image of
    // the whole size costs more than all the rest of a replot.
    const QRect all = rect();
    // E.g. radius 6 and frame width 2 give a 10-pixel band along each edge.
    const int margin = qCeil(d_data->borderRadius + frameWidth()) + 2;
    QVector<QRect> areas;
    // A frame smaller than the widget, or a widget too small for four separate bands, is
    // rasterised whole.
    if (frameRect() != all || 2 * margin >= all.width() || 2 * margin >= all.height()) {
        areas << all;
    } else {
        const int middle = all.height() - 2 * margin;
        areas << QRect(0, 0, all.width(), margin) << QRect(0, margin, margin, middle)
              << QRect(all.width() - margin, margin, margin, middle)
              << QRect(0, all.height() - margin, all.width(), margin);
    }
    QVector<QImage> images;
    for (const QRect &area : areas) {
        QImage image(area.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.translate(-area.topLeft());
        setItemClip(&painter);
        // Pixels fully inside the clip come out with alpha 255; every other pixel, partly covered
        // ones included, counts as outside.
        painter.fillRect(area, Qt::black);
        painter.end();
        images << image;
    }

    // Runs of outside pixels per row; rows with the same runs share rects.
    QVector<QRect> rects, open;
    QVector<QPair<int, int>> runs, lastRuns;
    // The loop runs one row past the end, where runs stay empty, so that the rects still open are
    // added to the result.
    for (int y = 0; y <= all.height(); ++y) {
        runs.clear();
        for (int i = 0; i < areas.size() && y < all.height(); ++i) {
            const QRect &area = areas[i];
            if (y < area.top() || y > area.bottom())
                continue;
            const QRgb *line = reinterpret_cast<const QRgb *>(images[i].constScanLine(y - area.top()));
            const int width = area.width();
            for (int x = 0; x < width;) {
                if (qAlpha(line[x]) == 255) {
                    ++x;
                    continue;
                }
                const int start = x;
                while (x < width && qAlpha(line[x]) != 255)
                    ++x;
                // Runs are kept in widget coordinates: the area's left is added, and the rows
                // already match since each image is translated by its area's top-left.
                runs.append(qMakePair(area.left() + start, x - start));
            }
        }
        // A row whose runs equal the previous row's grows the open rects by one pixel; e.g. middle
        // rows that each have runs (0,1) and (199,1) end as two tall one-pixel-wide rects.
        if (runs == lastRuns && y < all.height()) {
            for (QRect &r : open)
                r.setHeight(r.height() + 1);
            continue;
        }
        rects += open;
        open.clear();
        for (const auto &run : runs)
            open.append(QRect(run.first, y, run.second, 1));
        lastRuns = runs;
    }
    d_data->outside = rects;
    return d_data->outside;
}

void QwtPlotCanvas::drawBorder(QPainter *painter)
{
    // A rounded canvas without a frame draws no border; square ones use QFrame's own frame
    // drawing.
    if (d_data->borderRadius > 0) {
        if (frameWidth() > 0) {
            QwtPainter::drawRoundedFrame(painter, QRectF(frameRect()), d_data->borderRadius, d_data->borderRadius,
                                         palette(), frameWidth(), frameStyle());
        }
    } else {
        drawFrame(painter);
    }
}

void QwtPlotCanvas::drawFocusIndicator(QPainter *painter)
{
    const int margin = 1;
    QRect focusRect = contentsRect();
    // The rect is inset by 1 on each side, e.g. contents (2,2,196,96) gives (3,3,194,94).
    focusRect.setRect(focusRect.x() + margin, focusRect.y() + margin, focusRect.width() - 2 * margin,
                      focusRect.height() - 2 * margin);
    QwtPainter::drawFocusRect(painter, this, focusRect);
}

QPainterPath QwtPlotCanvas::borderPath(const QRect &rect) const
{
    QPainterPath path;
    // Styled canvases and square corners get an empty path.
    if (!isStyled() && d_data->borderRadius > 0.0) {
        const double fw2 = frameWidth() * 0.5;
        // Inset by half the frame width so that a frame stroke of that width centred on the path
        // stays inside rect, e.g. width 3 insets by 1.5.
        const QRectF r = QRectF(rect).adjusted(fw2, fw2, -fw2, -fw2);
        path.addRoundedRect(r, d_data->borderRadius, d_data->borderRadius);
    }
    return path;
}

QBitmap QwtPlotCanvas::borderMask(const QSize &size) const
{
    const QRect r(0, 0, size.width(), size.height());
    const QPainterPath path = borderPath(r);
    // An empty path gives an empty bitmap.
    if (path.isEmpty())
        return QBitmap();

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::color0);
    QPainter painter(&image);
    painter.setClipPath(path);
    painter.fillRect(r, Qt::color1);

    if (frameWidth() > 0) {
        // The frame itself is no part of the visible area.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.setClipping(false);
        QPen pen(Qt::color1, frameWidth(), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        painter.setPen(pen);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.drawPath(path);
    }
    painter.end();

    const QImage mask = image.createMaskFromColor(QColor(Qt::color1).rgb(), Qt::MaskOutColor);
    return QBitmap::fromImage(mask);
}

} // namespace evplot
