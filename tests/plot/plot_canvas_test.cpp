/*
 * Checks the plot canvas: its default paint attributes, a border radius clamped at zero and the
 * mask a rounded border gives, and plot() returning null unless the parent is a plot. It checks
 * that rounded corners show the parent's background, that the backing store is reused until a
 * replot or resize, and that a translucent background gives the same stored pixels on every
 * replot.
 */
#include "plottestutil.h"

#include <QWidget>
#include <gtest/gtest.h>

using evplot::QwtPlot;
using evplot::QwtPlotCanvas;

TEST(PlotCanvas, BorderRadiusAndMask)
{
    QwtPlot plot;
    QwtPlotCanvas *canvas = plot.canvas();
    EXPECT_EQ(canvas->plot(), &plot);
    EXPECT_TRUE(canvas->testPaintAttribute(QwtPlotCanvas::BackingStore));
    EXPECT_TRUE(canvas->testPaintAttribute(QwtPlotCanvas::Opaque));
    EXPECT_FALSE(canvas->testPaintAttribute(QwtPlotCanvas::ImmediatePaint));

    // A negative radius is clamped to 0, and a radius of 0 gives a null mask.
    canvas->setBorderRadius(-3);
    EXPECT_EQ(canvas->borderRadius(), 0.0);
    EXPECT_TRUE(canvas->borderMask(QSize(100, 80)).isNull());

    canvas->setFrameStyle(QFrame::Box | QFrame::Plain);
    canvas->setLineWidth(1);
    canvas->setBorderRadius(15);
    const QImage mask = canvas->borderMask(QSize(100, 80)).toImage();
    ASSERT_FALSE(mask.isNull());
    // The corner pixel lies outside the 15 pixel arc, so it differs from the centre pixel inside
    // the mask.
    EXPECT_NE(mask.pixel(0, 0), mask.pixel(50, 40));
    // (20,3) lies past the 15 pixel corner arc along the top edge, so it is inside the mask like
    // the centre.
    EXPECT_EQ(mask.pixel(50, 40), mask.pixel(20, 2 + 1));
}

TEST(PlotCanvas, PlotOfACanvasElsewhereIsNull)
{
    QWidget parent;
    QwtPlotCanvas canvas;
    canvas.setParent(&parent);
    // The parent is a plain widget, not a plot, so plot() gives null.
    EXPECT_EQ(canvas.plot(), nullptr);
}

TEST(PlotCanvas, RoundedCornersShowTheParentsBackground)
{
    QWidget window;
    QPalette pal = window.palette();
    pal.setColor(QPalette::Window, QColor(0, 200, 0));
    window.setPalette(pal);
    window.setAutoFillBackground(true);
    // The plot is a child of the green window, so the rounded corners show green.
    QwtPlot plot(&window);
    plot.canvas()->setFrameStyle(QFrame::Box | QFrame::Plain);
    plot.canvas()->setLineWidth(1);
    plot.canvas()->setBorderRadius(15);
    auto *fill = new plottest::CountingItem(0, Qt::red);
    fill->attach(&plot);
    window.resize(400, 300);
    plot.resize(400, 300);
    window.show();
    plot.replot();
    QApplication::processEvents();

    const QImage image = plottest::canvasImage(plot);
    // Both opposite corners fall outside the rounded border and show the window's green.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(0, 200, 0));
    EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1), QColor(0, 200, 0));
    // The centre shows the red item, so the item really is drawn.
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2), QColor(Qt::red));
    // the item is clipped to the rounded border
    EXPECT_NE(image.pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(15, 15), QColor(Qt::red));
}

TEST(PlotCanvas, BackingStoreIsReusedUntilReplot)
{
    QwtPlot plot;
    auto *item = new plottest::CountingItem(0, Qt::blue);
    item->attach(&plot);
    plottest::showPlot(plot, 400, 300);
    plottest::canvasImage(plot);
    const int first = item->draws;
    ASSERT_GE(first, 1);
    ASSERT_NE(plot.canvas()->backingStore(), nullptr);
    // The stored pixmap covers the whole canvas.
    EXPECT_EQ(plot.canvas()->backingStore()->size(), plot.canvas()->size());

    // repaints copy the stored pixmap
    plot.canvas()->repaint();
    const QImage again = plottest::canvasImage(plot);
    // The draw count stays the same, so the repaint copied the stored pixels instead of drawing
    // the item again.
    EXPECT_EQ(item->draws, first);
    EXPECT_EQ(again.pixelColor(again.rect().center()), QColor(Qt::blue));

    plot.replot();
    // A replot empties the store, which forces exactly one fresh drawing on the next paint.
    EXPECT_TRUE(plot.canvas()->backingStore()->isNull());
    plottest::canvasImage(plot);
    EXPECT_EQ(item->draws, first + 1);

    // Resizing the canvas also forces one redraw. The second capture after it reuses the store
    // again.
    plot.canvas()->resize(plot.canvas()->width() - 20, plot.canvas()->height());
    plottest::canvasImage(plot);
    EXPECT_EQ(item->draws, first + 2);
    plottest::canvasImage(plot);
    EXPECT_EQ(item->draws, first + 2);
}

// A translucent background is laid over nothing: the stored pixels are the
// same red on every replot, never the fresh pixmap's old memory showing through.
TEST(PlotCanvas, TranslucentBackgroundOverNothing)
{
    QwtPlot plot;
    QPalette pal = plot.canvas()->palette();
    // Half-transparent red as the canvas background.
    pal.setColor(QPalette::Window, QColor(255, 0, 0, 128));
    plot.canvas()->setPalette(pal);
    plot.canvas()->setFrameStyle(QFrame::NoFrame);
    plot.canvas()->setBorderRadius(0);
    plottest::showPlot(plot, 400, 300);
    QColor first;
    // Three replots, each of which must store the same pixels.
    for (int round = 0; round < 3; ++round) {
        plot.replot();
        plottest::canvasImage(plot);
        ASSERT_NE(plot.canvas()->backingStore(), nullptr);
        const QImage stored = plot.canvas()->backingStore()->toImage();
        for (const QPoint &p : {QPoint(0, 0), QPoint(200, 150), QPoint(349, 249)}) {
            // Each point is scaled from the 400 by 300 frame into the stored image, so it lands
            // inside that image whatever its pixel size.
            const QColor c = stored.pixelColor(p.x() * stored.width() / 400, p.y() * stored.height() / 300);
            // The first colour read is the reference for every point of every round.
            if (!first.isValid())
                first = c;
            EXPECT_EQ(c, first) << round << ": " << p.x() << "," << p.y();
        }
    }
    // Alpha at least the palette's 128 but below opaque, with no green or blue, means the red was
    // laid over transparent pixels and nothing else.
    EXPECT_GE(first.alpha(), 128);
    EXPECT_LT(first.alpha(), 255);
    EXPECT_EQ(first.green(), 0);
    EXPECT_EQ(first.blue(), 0);
}
