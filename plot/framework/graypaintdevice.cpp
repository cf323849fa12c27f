/*
 * Turns everything painted through a QPainter into gray and forwards it to another painter that is
 * already active. GrayPaintDevice reports the target device's metrics and hands out a
 * GrayPaintEngine. When a painter begins on the device, the engine saves the target's state and
 * records its transform. Each later state change is then replayed on the target, with pens,
 * brushes and background converted by the grayOf overloads. Drawing calls are forwarded, with
 * pixmaps and images converted first, and ending the painter restores the target.
 * roundingAlignment lets Qwt drawing code look past the gray device to the page beneath it.
 */
#include "plot/framework/graypaintdevice.h"

#include <QBrush>
#include <QGradient>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <qwt_painter.h>

namespace evplot {

bool roundingAlignment(QPainter *painter)
{
    // Only an active painter has a device worth inspecting; for any other painter, or a device
    // that is not gray, Qwt's own rule decides.
    if (painter && painter->isActive()) {
        if (const auto *gray = dynamic_cast<const GrayPaintDevice *>(painter->device())) {
            // The target's engine is asked, because the gray engine always reports User and so
            // says nothing about the page.
            const QPaintEngine *beneath = gray->target()->paintEngine();
            // On PDF and SVG pages coordinates keep their fractions; raster targets fall through
            // to Qwt's rule.
            if (beneath && (beneath->type() == QPaintEngine::Pdf || beneath->type() == QPaintEngine::SVG))
                return false;
        }
    }
    return QwtPainter::roundingAlignment(painter);
}

QColor grayOf(const QColor &color)
{
    // An invalid colour is returned unchanged, so "no colour" stays distinguishable from black.
    if (!color.isValid())
        return color;
    // qGray weighs red, green and blue as 11, 16 and 5 over 32; for example pure red (255, 0, 0)
    // gives 255*11/32 = 87.
    const int gray = qGray(color.rgb());
    return QColor(gray, gray, gray, color.alpha());
}

QImage grayOf(const QImage &image)
{
    if (image.isNull())
        return image;
    // Indexed and grayscale images are converted too: one format, alpha kept.
    QImage gray = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                : QImage::Format_RGB32);
    // After the conversion every pixel is a 32-bit QRgb, so each scanline can be walked as an
    // array of width QRgb values.
    for (int y = 0; y < gray.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(gray.scanLine(y));
        for (int x = 0; x < gray.width(); ++x) {
            const QRgb p = line[x];
            // Premultiplied gray of premultiplied channels: the weights sum to one.
            const int g = qGray(p);
            line[x] = qRgba(g, g, g, qAlpha(p));
        }
    }
    return gray;
}

QBrush grayOf(const QBrush &brush)
{
    // Each brush kind keeps its colour somewhere else: in gradient stops, in a texture image or in
    // the brush colour.
    switch (brush.style()) {
    case Qt::NoBrush:
        return brush;
    case Qt::LinearGradientPattern:
    case Qt::RadialGradientPattern:
    case Qt::ConicalGradientPattern: {
        // The gradient is copied, so the caller's brush is untouched; spread, coordinate mode and
        // geometry carry over, and only the stop colours change.
        QGradient gradient = *brush.gradient();
        QGradientStops stops = gradient.stops();
        for (QGradientStop &stop : stops)
            stop.second = grayOf(stop.second);
        gradient.setStops(stops);
        QBrush gray(gradient);
        // A brush built from a gradient starts with the identity transform, so the original
        // transform is copied across.
        gray.setTransform(brush.transform());
        return gray;
    }
    case Qt::TexturePattern: {
        // Texture brushes are rebuilt from the converted image, and their transform is copied as
        // it is for gradients.
        QBrush gray(grayOf(brush.textureImage()));
        gray.setTransform(brush.transform());
        return gray;
    }
    default: {
        // Solid and hatch patterns carry one colour; copying the brush keeps style and transform
        // and swaps only that colour.
        QBrush gray = brush;
        gray.setColor(grayOf(brush.color()));
        return gray;
    }
    }
}

QPen grayOf(const QPen &pen)
{
    // A pen's colour lives in its brush, so gradient and texture pens are grayed too, while width,
    // style, caps and joins stay.
    QPen gray = pen;
    gray.setBrush(grayOf(pen.brush()));
    return gray;
}

// Hands each call to the target painter as it is, after the state with gray
// colours. Every feature is claimed, so that QPainter passes the state and
// the shapes on unchanged instead of breaking them up for this engine; the
// target painter does whatever its own device needs.
class GrayPaintEngine : public QPaintEngine
{
public:
    // m_target is borrowed; the device's contract requires it to outlive every painter that uses
    // this engine.
    explicit GrayPaintEngine(QPainter *target) : QPaintEngine(QPaintEngine::AllFeatures), m_target(target) {}

    bool begin(QPaintDevice *) override
    {
        // Beginning fails when the target is not active, so a QPainter on the gray device then
        // refuses to start.
        if (!m_target->isActive())
            return false;
        // This save pairs with the restore in end(), so every change replayed on the target is
        // undone when the gray painter ends.
        m_target->save();
        // The target's transform at begin becomes the base, so the gray painter's coordinates
        // start where the target's stood.
        m_start = m_target->transform();
        return true;
    }
    bool end() override
    {
        m_target->restore();
        return true;
    }
    Type type() const override { return User; }

    void updateState(const QPaintEngineState &state) override
    {
        const DirtyFlags flags = state.state();
        if (flags & DirtyPen)
            m_target->setPen(grayOf(state.pen()));
        if (flags & DirtyBrush)
            m_target->setBrush(grayOf(state.brush()));
        if (flags & DirtyBrushOrigin)
            m_target->setBrushOrigin(state.brushOrigin());
        if (flags & DirtyFont)
            m_target->setFont(state.font());
        if (flags & DirtyBackground)
            m_target->setBackground(grayOf(state.backgroundBrush()));
        if (flags & DirtyBackgroundMode)
            m_target->setBackgroundMode(state.backgroundMode());
        // The transform before the clip: a clip is given in the coordinates
        // in force when it was set.
        if (flags & DirtyTransform)
            m_target->setTransform(state.transform() * m_start);
        if (flags & DirtyClipRegion)
            m_target->setClipRegion(state.clipRegion(), state.clipOperation());
        if (flags & DirtyClipPath)
            m_target->setClipPath(state.clipPath(), state.clipOperation());
        if (flags & DirtyClipEnabled)
            m_target->setClipping(state.isClipEnabled());
        if (flags & DirtyHints) {
            // Clearing every current hint first makes the target's hints exactly the state's,
            // rather than a union with hints set earlier.
            m_target->setRenderHints(m_target->renderHints(), false);
            m_target->setRenderHints(state.renderHints(), true);
        }
        if (flags & DirtyCompositionMode)
            m_target->setCompositionMode(state.compositionMode());
        if (flags & DirtyOpacity)
            m_target->setOpacity(state.opacity());
    }

    void drawRects(const QRectF *rects, int count) override { m_target->drawRects(rects, count); }
    void drawLines(const QLineF *lines, int count) override { m_target->drawLines(lines, count); }
    void drawEllipse(const QRectF &rect) override { m_target->drawEllipse(rect); }
    void drawPath(const QPainterPath &path) override { m_target->drawPath(path); }
    void drawPoints(const QPointF *points, int count) override { m_target->drawPoints(points, count); }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode mode) override
    {
        switch (mode) {
        case PolylineMode:
            m_target->drawPolyline(points, count);
            break;
        case ConvexMode:
            m_target->drawConvexPolygon(points, count);
            break;
        case OddEvenMode:
            m_target->drawPolygon(points, count, Qt::OddEvenFill);
            break;
        case WindingMode:
            m_target->drawPolygon(points, count, Qt::WindingFill);
            break;
        }
    }
    void drawPixmap(const QRectF &rect, const QPixmap &pixmap, const QRectF &source) override
    {
        // The pixmap is grayed as an image and drawn as one, so no pixmap is rebuilt for a single
        // draw.
        m_target->drawImage(rect, grayOf(pixmap.toImage()), source);
    }
    void drawTiledPixmap(const QRectF &rect, const QPixmap &pixmap, const QPointF &offset) override
    {
        // Tiling takes a pixmap, so the gray image is turned back into one.
        m_target->drawTiledPixmap(rect, QPixmap::fromImage(grayOf(pixmap.toImage())), offset);
    }
    void drawImage(const QRectF &rect, const QImage &image, const QRectF &source,
                   Qt::ImageConversionFlags flags) override
    {
        m_target->drawImage(rect, grayOf(image), source, flags);
    }
    void drawTextItem(const QPointF &point, const QTextItem &item) override
    {
        // The glyphs as they are: on a PDF the text stays searchable.
        m_target->drawTextItem(point, item);
    }

private:
    QPainter *m_target;
    QTransform m_start;
};

GrayPaintDevice::GrayPaintDevice(QPainter *target) : m_target(target), m_engine(new GrayPaintEngine(target)) {}

// Defaulted here, where GrayPaintEngine is a complete type, so the unique_ptr can delete it.
GrayPaintDevice::~GrayPaintDevice() = default;

QPaintEngine *GrayPaintDevice::paintEngine() const
{
    return m_engine.get();
}

int GrayPaintDevice::metric(PaintDeviceMetric metric) const
{
    // Metrics follow the target's device so sizes and fonts match the real page; without a device
    // the base class answers.
    const QPaintDevice *device = m_target->device();
    if (!device)
        return QPaintDevice::metric(metric);
    switch (metric) {
    case PdmWidth:
        return device->width();
    case PdmHeight:
        return device->height();
    case PdmWidthMM:
        return device->widthMM();
    case PdmHeightMM:
        return device->heightMM();
    case PdmNumColors:
        return device->colorCount();
    case PdmDepth:
        return device->depth();
    case PdmDpiX:
        return device->logicalDpiX();
    case PdmDpiY:
        return device->logicalDpiY();
    case PdmPhysicalDpiX:
        return device->physicalDpiX();
    case PdmPhysicalDpiY:
        return device->physicalDpiY();
    case PdmDevicePixelRatio:
        return device->devicePixelRatio();
    case PdmDevicePixelRatioScaled:
        // The scaled ratio is an integer, so it is multiplied by devicePixelRatioFScale(); a ratio
        // of 1.5 thus keeps its half.
        return int(device->devicePixelRatioF() * devicePixelRatioFScale());
    }
    return QPaintDevice::metric(metric);
}

} // namespace evplot
