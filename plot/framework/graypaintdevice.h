#ifndef EVPLOT_GRAYPAINTDEVICE_H
#define EVPLOT_GRAYPAINTDEVICE_H

// A paint device that passes everything drawn on it to another painter with
// each colour turned into its gray (qGray, alpha kept): pens, brushes,
// gradients, textures, pixmaps and images. Lines stay lines and text stays
// text, so a page printed in gray on a PDF is still a vector page. A PDF
// writer has no colour mode of its own; a printer's would only apply where
// the printer writes the file itself.
//
// The device has the size and resolution of the target painter's device and
// starts at that painter's state; the target is left as it was when the
// painter on this device ends.

#include <QColor>
#include <QImage>
#include <QPaintDevice>

#include <memory>

class QBrush;
class QPainter;
class QPen;

namespace evplot {

class GrayPaintEngine;

class GrayPaintDevice : public QPaintDevice
{
public:
    // `target` is active and outlives every painter on this device.
    explicit GrayPaintDevice(QPainter *target);
    ~GrayPaintDevice() override;

    QPaintEngine *paintEngine() const override;
    QPainter *target() const { return m_target; }

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    QPainter *m_target;
    std::unique_ptr<GrayPaintEngine> m_engine;
};

// QwtPainter::roundingAlignment, decided for a painter on a gray device by
// the device beneath it: coordinates are not rounded on a PDF or SVG page.
bool roundingAlignment(QPainter *painter);

QColor grayOf(const QColor &color);
QBrush grayOf(const QBrush &brush);
QPen grayOf(const QPen &pen);
QImage grayOf(const QImage &image);

} // namespace evplot

#endif
