/*
 * Tests evplot::QwtPlotMarker: its defaults, that setters signal only on a real change, that it
 * owns its symbol, where labelRect puts the label for each alignment, and what draw and
 * drawLegendIdentifier paint. The symbol helper sets a flag owned by the test when it is deleted,
 * so ownership can be checked from outside. render paints a marker on a white 400x300 image
 * through identity scale maps, so pixel coordinates equal plot values; inkBox then finds what was
 * painted. The last test attaches a marker to a shown plot from tools_plotfixture.h and checks
 * both its pixel and its deletion along with the plot.
 */
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <qwt_symbol.h>

#include "plot/framework/plotmarker.h"
#include "tools_plotfixture.h"

using evplot::QwtPlotMarker;

namespace {

struct CountingMarker : QwtPlotMarker
{
    // Counts every itemChanged call, including those the base class makes from inside its setters.
    int changes = 0;
    void itemChanged() override
    {
        ++changes;
        // Forwards to the base so the marker's own change handling still runs.
        QwtPlotMarker::itemChanged();
    }
};

struct TrackedSymbol : QwtSymbol
{
    // Black brush and no pen give a solid rectangle; the default 9x9 size is the one
    // LabelPlacement's expected offsets assume.
    TrackedSymbol(bool *deleted, QwtSymbol::Style style = QwtSymbol::Rect, QSize size = QSize(9, 9))
        : QwtSymbol(style, QBrush(Qt::black), QPen(Qt::NoPen), size)
        , m_deleted(deleted)
    {
    }
    // The flag must outlive the symbol, because the marker deletes the symbol and this destructor
    // writes through the pointer.
    ~TrackedSymbol() override { *m_deleted = true; }
    bool *m_deleted;
};

// Canvas pixels equal plot values: x 0..400 and y 0..300, y growing downwards.
struct IdentityMaps
{
    QwtScaleMap x, y;
    IdentityMaps()
    {
        x.setScaleInterval(0, 400);
        x.setPaintInterval(0, 400);
        y.setScaleInterval(0, 300);
        y.setPaintInterval(0, 300);
    }
};

// The whole image is passed as the canvas rect, so anything the marker draws inside 0..400 by
// 0..300 appears.
QImage render(const QwtPlotMarker &marker, const QFont &font)
{
    QImage image(400, 300, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    IdentityMaps maps;
    marker.draw(&painter, maps.x, maps.y, QRectF(0, 0, 400, 300));
    return image;
}

// Bounding box of the pixels that are not the background.
QRect inkBox(const QImage &image, QRgb background)
{
    // The box starts null and is united with each non-background pixel, so an image with nothing
    // drawn yields a null rect, which the tests read as "no ink".
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

TEST(PlotMarker, Defaults)
{
    QwtPlotMarker marker;
    EXPECT_EQ(marker.rtti(), 3);
    EXPECT_EQ(marker.title().text(), "Marker");
    EXPECT_DOUBLE_EQ(marker.z(), 30.0);
    EXPECT_EQ(marker.labelAlignment(), Qt::AlignCenter);
    EXPECT_EQ(marker.labelOrientation(), Qt::Horizontal);
    EXPECT_EQ(marker.spacing(), 2);
    EXPECT_EQ(marker.lineStyle(), QwtPlotMarker::NoLine);
    EXPECT_EQ(marker.symbol(), nullptr);
    marker.setValue(12.5, -3);
    // With no line and no symbol, the bounding rect collapses to the value point with zero size.
    EXPECT_EQ(marker.boundingRect(), QRectF(12.5, -3, 0, 0));
}

TEST(PlotMarker, SettersSignalOnlyRealChanges)
{
    CountingMarker marker;
    marker.setXValue(5);
    marker.setXValue(5);
    EXPECT_EQ(marker.changes, 1);
    // 0 is already the y value, so no signal follows.
    marker.setYValue(0); // the initial value
    EXPECT_EQ(marker.changes, 1);
    marker.setLabel(QwtText("1"));
    marker.setLabel(QwtText("1"));
    EXPECT_EQ(marker.changes, 2);
    // AlignCenter is the default, so it is no change; AlignVCenter differs and signals.
    marker.setLabelAlignment(Qt::AlignCenter);
    EXPECT_EQ(marker.changes, 2);
    marker.setLabelAlignment(Qt::AlignVCenter);
    EXPECT_EQ(marker.changes, 3);
}

TEST(PlotMarker, OwnsItsSymbol)
{
    bool firstDeleted = false, secondDeleted = false;
    {
        CountingMarker marker;
        auto *first = new TrackedSymbol(&firstDeleted);
        marker.setSymbol(first);
        // The same pointer again is neither deleted nor counted as a change, so changes stays 1.
        marker.setSymbol(first);
        EXPECT_FALSE(firstDeleted) << "setting the same symbol again keeps it";
        EXPECT_EQ(marker.changes, 1);
        // Replacing the symbol deletes the old one; the new one is deleted only when the marker
        // leaves the scope.
        marker.setSymbol(new TrackedSymbol(&secondDeleted));
        EXPECT_TRUE(firstDeleted);
        EXPECT_FALSE(secondDeleted);
    }
    EXPECT_TRUE(secondDeleted);
}

TEST(PlotMarker, LabelPlacement)
{
    QFont font;
    font.setPixelSize(12);
    const QSizeF text = QwtText("17").textSize(font);
    ASSERT_GT(text.width(), 0);
    const QPointF at(200, 150);

    const struct {
        Qt::Alignment align;
        bool symbol; // a 9 x 9 symbol: offset (9 + 1) / 2 = 5 plus spacing 2
        QRectF rect;
    } cases[] = {
        {Qt::AlignRight | Qt::AlignTop, true, QRectF(QPointF(207, 143 - text.height()), text)},
        {Qt::AlignLeft | Qt::AlignBottom, true, QRectF(QPointF(193 - text.width(), 157), text)},
        {Qt::AlignVCenter, true, QRectF(QPointF(200 - text.width() / 2, 150 - text.height() / 2), text)},
        {Qt::AlignCenter, false, QRectF(QPointF(200 - text.width() / 2, 150 - text.height() / 2), text)},
        // Without a symbol the offset is half a pen width, 0.5.
        {Qt::AlignRight | Qt::AlignBottom, false, QRectF(QPointF(202.5, 152.5), text)},
        {Qt::AlignLeft | Qt::AlignTop, false, QRectF(QPointF(197.5 - text.width(), 147.5 - text.height()), text)},
    };
    for (const auto &c : cases) {
        bool deleted = false; // outlives the marker that deletes the symbol
        QwtPlotMarker marker;
        marker.setLabel(QwtText("17"));
        marker.setLabelAlignment(c.align);
        if (c.symbol)
            marker.setSymbol(new TrackedSymbol(&deleted));
        // The alignment is printed as an int so a failing row can be told apart.
        EXPECT_EQ(marker.labelRect(at, font), c.rect) << int(c.align);
    }

    // A symbol of style NoSymbol is no symbol.
    bool deleted = false; // outlives the marker that deletes the symbol
    QwtPlotMarker marker;
    marker.setLabel(QwtText("17"));
    marker.setLabelAlignment(Qt::AlignRight | Qt::AlignBottom);
    marker.setSymbol(new TrackedSymbol(&deleted, QwtSymbol::NoSymbol));
    // The same top-left as the no-symbol row above, which shows the NoSymbol style adds no offset.
    EXPECT_EQ(marker.labelRect(at, font).topLeft(), QPointF(202.5, 152.5));
}

TEST(PlotMarker, DrawsSymbolAndLabelWhereTheyBelong)
{
    QFont font;
    font.setPixelSize(14);
    {
        QwtPlotMarker empty;
        empty.setValue(200, 150);
        EXPECT_TRUE(inkBox(render(empty, font), qRgb(255, 255, 255)).isNull()) << "no symbol, no label: no pixel";
    }

    bool deleted = false; // outlives the marker that deletes the symbol
    QwtPlotMarker marker;
    marker.setValue(200, 150);
    marker.setSymbol(new TrackedSymbol(&deleted));
    const QImage withSymbol = render(marker, font);
    const QRect symbolBox = inkBox(withSymbol, qRgb(255, 255, 255));
    EXPECT_TRUE(symbolBox.contains(200, 150));
    // Allows one pixel on each side of the 9-pixel symbol.
    EXPECT_LE(symbolBox.width(), 11);

    marker.setLabel(QwtText("42"));
    marker.setLabelAlignment(Qt::AlignRight | Qt::AlignTop);
    const QImage image = render(marker, font);
    const QRectF expected = marker.labelRect(QPointF(200, 150), font);
    QImage labelOnly = image;
    // The symbol's box is painted white so that only the label's ink remains for the check below.
    for (int y = symbolBox.top(); y <= symbolBox.bottom(); ++y)
        for (int x = symbolBox.left(); x <= symbolBox.right(); ++x)
            labelOnly.setPixel(x, y, qRgb(255, 255, 255));
    const QRect ink = inkBox(labelOnly, qRgb(255, 255, 255));
    ASSERT_FALSE(ink.isNull());
    // A pixel of slack on each side allows for antialiased glyph edges.
    EXPECT_TRUE(expected.adjusted(-1, -1, 1, 1).contains(QRectF(ink))) << "label outside its place";
    // 207 and 143 are the symbol-plus-spacing edges worked out in LabelPlacement.
    EXPECT_GE(ink.left(), 207);
    EXPECT_LE(ink.bottom(), 143);
}

TEST(PlotMarker, LegendIdentifierScalesTheSymbolDownUniformly)
{
    bool deleted = false; // outlives the marker that deletes the symbol
    QwtPlotMarker marker;
    // A 40x20 symbol in a 16x16 rect must shrink by one factor on both sides: width-limited, it
    // ends about 16 by 8, a ratio near 2.
    marker.setSymbol(new TrackedSymbol(&deleted, QwtSymbol::Rect, QSize(40, 20)));
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        marker.drawLegendIdentifier(&painter, QRectF(0, 0, 16, 16));
    }
    const QRect box = inkBox(image, qRgba(0, 0, 0, 0));
    ASSERT_FALSE(box.isNull());
    EXPECT_LE(box.width(), 16) << box.width() << "x" << box.height();
    EXPECT_NEAR(double(box.width()) / box.height(), 2.0, 0.35) << "stretched";
    EXPECT_GE(box.width(), 13) << "not scaled to fit the width: " << box.width() << "x" << box.height();

    QImage none(16, 16, QImage::Format_ARGB32);
    none.fill(Qt::transparent);
    {
        QPainter painter(&none);
        // A rect of zero width leaves no room, so nothing is painted.
        marker.drawLegendIdentifier(&painter, QRectF(0, 0, 0, 16));
    }
    EXPECT_TRUE(inkBox(none, qRgba(0, 0, 0, 0)).isNull());
}

TEST(PlotMarker, OnThePlotAtItsAxisCoordinates)
{
    toolstest::ShownPlot t;
    t.scale(20, 0, 100);
    t.scale(3, 0, 10);
    // Ownership passes to the plot on attach; resetting the plot below must delete the marker and,
    // through it, the symbol.
    auto *marker = new QwtPlotMarker; // the plot deletes what is still attached
    marker->setAxes(20, 3);
    marker->setValue(25, 4);
    bool deleted = false;
    marker->setSymbol(new TrackedSymbol(&deleted, QwtSymbol::Rect, QSize(7, 7)));
    marker->attach(t.plot.get());
    t.replot();
    const QImage image = t.canvas()->grab().toImage();
    // transform converts axis values to canvas pixels on axes 20 and 3, where the marker was
    // placed.
    const int px = qRound(t.plot->transform(20, 25));
    const int py = qRound(t.plot->transform(3, 4));
    EXPECT_EQ(QColor(image.pixel(px, py)), QColor(Qt::black));
    // Eight pixels to the right is past the 7-pixel symbol's half width of 3, so it must not be
    // black.
    EXPECT_NE(QColor(image.pixel(px + 8, py)), QColor(Qt::black));
    t.plot.reset();
    EXPECT_TRUE(deleted);
}
