/*
 * Checks the grid item: its defaults and when it reports a change, which tick lines it paints into
 * a white image through its own draw, and that, once attached to a plot, it follows the axes'
 * scale divisions. Every check reads a single pixel, so each expected colour depends on the scale
 * maps placing values one to one onto pixels.
 */
#include "plottestutil.h"

#include "plot/framework/plotgrid.h"

#include <gtest/gtest.h>
#include <qwt_scale_engine.h>

using evplot::QwtPlotGrid;

namespace {

// Counts each change notification the grid sends, then passes it on so the base class still reacts
// to it.
class CountingGrid : public QwtPlotGrid
{
public:
    void itemChanged() override
    {
        ++changes;
        QwtPlotGrid::itemChanged();
    }
    int changes = 0;
};

// Draws the grid alone onto a white image, using the whole image as the canvas rectangle; any
// pixel not on a line stays white.
QImage drawGrid(const QwtPlotGrid &grid, const QwtScaleMap &xMap, const QwtScaleMap &yMap, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    grid.draw(&painter, xMap, yMap, QRectF(QPointF(0, 0), size));
    return image;
}

} // namespace

TEST(PlotGrid, DefaultsAndPenChanges)
{
    CountingGrid grid;
    EXPECT_EQ(grid.rtti(), evplot::QwtPlotItem::Rtti_PlotGrid);
    EXPECT_EQ(grid.z(), 10.0);
    EXPECT_EQ(grid.title().text(), QString("Grid"));
    EXPECT_TRUE(grid.xEnabled() && grid.yEnabled());
    EXPECT_FALSE(grid.xMinEnabled() || grid.yMinEnabled());

    const QPen pen(Qt::gray, 0, Qt::DotLine);
    grid.setPen(pen);
    EXPECT_EQ(grid.changes, 1);
    // An equal pen reports no change, so the count stays at one.
    grid.setPen(pen);
    EXPECT_EQ(grid.changes, 1);
    // Enabling the x minor lines twice reports a single change, so the count reaches two and not
    // three.
    grid.enableXMin(true);
    grid.enableXMin(true);
    EXPECT_EQ(grid.changes, 2);
}

TEST(PlotGrid, LinesAtTheTicksUpToTheLastPixel)
{
    QwtPlotGrid grid;
    grid.setPen(QPen(Qt::black, 0));
    // Both maps put values 0..100 one to one onto pixels; y runs bottom up, so value 50 still
    // lands on row 50.
    QwtScaleMap xMap, yMap;
    xMap.setScaleInterval(0, 100);
    xMap.setPaintInterval(0, 100);
    yMap.setScaleInterval(0, 100);
    yMap.setPaintInterval(100, 0);

    // never told a division: nothing
    QImage image = drawGrid(grid, xMap, yMap, QSize(101, 101));
    EXPECT_EQ(image.pixelColor(0, 50), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(50, 0), QColor(Qt::white));

    // The x major list ends at 101, one past the 101 columns, and the y division holds only a
    // major tick at 50, in the last of its three lists.
    QList<double> ticks[QwtScaleDiv::NTickTypes];
    ticks[QwtScaleDiv::MajorTick] = {0, 20, 40, 60, 80, 100, 101};
    ticks[QwtScaleDiv::MinorTick] = {10, 30};
    const QwtScaleDiv div(0, 101, ticks);
    grid.updateScaleDiv(div, QwtScaleDiv(0, 100, QList<double>(), QList<double>(), QList<double>{50}));

    image = drawGrid(grid, xMap, yMap, QSize(101, 101));
    // Row 7 crosses no y line, so only x lines colour it.
    for (int x : {0, 20, 40, 100})
        EXPECT_EQ(image.pixelColor(x, 7), QColor(Qt::black)) << x;
    EXPECT_EQ(image.pixelColor(10, 7), QColor(Qt::white)); // minor lines are off
    EXPECT_EQ(image.pixelColor(7, 50), QColor(Qt::black)); // y major tick 50
    EXPECT_EQ(image.pixelColor(7, 30), QColor(Qt::white));

    // a tick one beyond the last column is not drawn
    image = drawGrid(grid, xMap, yMap, QSize(101, 101));
    // In 100 columns the tick at 100 maps past the last column, 99, and is left out, like 101 in
    // the wide image.
    QImage narrow = drawGrid(grid, xMap, yMap, QSize(100, 101));
    EXPECT_EQ(narrow.pixelColor(99, 7), QColor(Qt::white));

    grid.enableXMin(true);
    image = drawGrid(grid, xMap, yMap, QSize(101, 101));
    EXPECT_EQ(image.pixelColor(10, 7), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(30, 7), QColor(Qt::black));
    // With x off, its minor lines vanish too, although they stay enabled.
    grid.enableX(false);
    image = drawGrid(grid, xMap, yMap, QSize(101, 101));
    EXPECT_EQ(image.pixelColor(10, 7), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(20, 7), QColor(Qt::white));
}

TEST(PlotGrid, GridUnderCurvesInAPlot)
{
    evplot::QwtPlot plot;
    plot.setCanvasBackground(Qt::white);
    auto *grid = new QwtPlotGrid;
    grid->setPen(QPen(Qt::blue, 0));
    grid->attach(&plot);
    plot.setAxisScale(20, 0, 100, 25);
    plot.setAxisScale(0, 0, 100, 50);
    plottest::showPlot(plot, 500, 400);
    const QImage image = plottest::canvasImage(plot);
    // The row of y value 30 lies between the y lines at 0 and 50 of step 50, so only the vertical
    // lines of x step 25 cross it.
    const int row = qRound(plot.transform(0, 30));
    for (double x : {25.0, 50.0, 75.0})
        EXPECT_EQ(image.pixelColor(qRound(plot.transform(20, x)), row), QColor(Qt::blue)) << x;
    EXPECT_EQ(image.pixelColor(qRound(plot.transform(20, 40)), row), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(qRound(plot.transform(20, 40)), qRound(plot.transform(0, 50))), QColor(Qt::blue));
}
