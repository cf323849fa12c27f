/*
 * Checks how the curve stores samples and draws them through drawSeries. It covers clamping of the
 * index range, symbols drawn in batches of 500, pixel positions of lines, steps, sticks and dots,
 * gaps at non-finite samples, and clipping of far-out samples. It also checks that the faster
 * paths give the same pixels as a plain polyline, a generic series or symbols stamped one by one.
 * RangeCurve records the index range that drawSeries passes on, CountingSymbol records batch sizes
 * and its own deletion, and Canvas pairs a white image with scale maps that fill it.
 */
#include "plottestutil.h"

#include "plot/framework/plotcurve.h"

#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>
#include <qwt_painter.h>
#include <qwt_symbol.h>

using evplot::QwtPlotCurve;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Replaces the drawing with a record of each from/to pair, so tests can see which index range
// drawSeries settles on.
class RangeCurve : public QwtPlotCurve
{
public:
    using QwtPlotCurve::QwtPlotCurve;
    void drawCurve(QPainter *, int, const QwtScaleMap &, const QwtScaleMap &, const QRectF &, int from,
                   int to) const override
    {
        ranges.push_back({from, to});
    }
    // Mutable because drawCurve is const.
    mutable std::vector<std::pair<int, int>> ranges;
};

// A symbol that draws nothing: renderSymbols only records how many points each call got, and the
// destructor bumps an external counter so tests can see when the curve deletes it.
class CountingSymbol : public QwtSymbol
{
public:
    CountingSymbol()
        : QwtSymbol(QwtSymbol::Ellipse, QBrush(Qt::black), QPen(Qt::black), QSize(3, 3))
    {
        setCachePolicy(QwtSymbol::NoCache);
    }
    ~CountingSymbol() override
    {
        if (deleted)
            ++*deleted;
    }
    void renderSymbols(QPainter *, const QPointF *, int numPoints) const override { calls.push_back(numPoints); }
    mutable std::vector<int> calls;
    // Null by default, so an instance without a counter records no deletion.
    int *deleted = nullptr;
};

// The x map sends 0..xMax to pixel columns 0..w-1. The y map is inverted, so 0 is the bottom row.
// For example, Canvas(201,101,200,100) gives one scale unit per pixel, and y 0 lands on row 100.
struct Canvas
{
    Canvas(int w, int h, double xMax, double yMax)
        : image(w, h, QImage::Format_RGB32)
    {
        image.fill(Qt::white);
        xMap.setScaleInterval(0, xMax);
        xMap.setPaintInterval(0, w - 1);
        yMap.setScaleInterval(0, yMax);
        yMap.setPaintInterval(h - 1, 0);
    }
    QRectF rect() const { return QRectF(image.rect()); }
    QImage image;
    QwtScaleMap xMap, yMap;
};

// Gives 0, step, 2*step, ..., (n-1)*step; ramp(4,0.5) is 0, 0.5, 1, 1.5.
QVector<double> ramp(int n, double step = 1.0)
{
    QVector<double> v(n);
    for (int i = 0; i < n; ++i)
        v[i] = i * step;
    return v;
}

} // namespace

TEST(PlotCurve, SetSamplesKeepsTheShorterLength)
{
    QwtPlotCurve curve("c");
    EXPECT_EQ(curve.dataSize(), 0u);
    EXPECT_EQ(curve.z(), 20.0);
    EXPECT_EQ(curve.rtti(), evplot::QwtPlotItem::Rtti_PlotCurve);
    EXPECT_TRUE(curve.testItemAttribute(evplot::QwtPlotItem::Legend));
    EXPECT_TRUE(curve.testItemAttribute(evplot::QwtPlotItem::AutoScale));
    // 3 x values against 5 y values: the curve keeps 3 samples and drops y's extra 7 and 8.
    curve.setSamples(QVector<double>{1, 2, 3}, QVector<double>{4, 5, 6, 7, 8});
    ASSERT_EQ(curve.dataSize(), 3u);
    EXPECT_EQ(curve.sample(2), QPointF(3, 6));
    // x spans 1 to 3 and y spans 4 to 6, so the rectangle starts at (1,4) and is 2 by 2.
    EXPECT_EQ(curve.boundingRect(), QRectF(1, 4, 2, 2));
}

TEST(PlotCurve, DrawSeriesBoundsAndOrdersTheIndexRange)
{
    RangeCurve curve("c");
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter painter(&image);
    QwtScaleMap map;
    curve.drawSeries(&painter, map, map, QRectF(0, 0, 10, 10), 0, -1);
    // With no samples, drawCurve is never reached.
    EXPECT_TRUE(curve.ranges.empty()); // empty series: nothing

    curve.setSamples(ramp(20), ramp(20));
    map.setScaleInterval(0, 19); // all samples visible
    struct Case { int from, to, wantFrom, wantTo; };
    // A reversed pair is swapped, as in 10,5 giving 5,10. A negative to means the last sample
    // (19), whether it is -1 or -7. A negative from becomes 0, and a to past the end becomes 19. A
    // from past the end also becomes 19.
    const Case cases[] = {{10, 5, 5, 10}, {0, -1, 0, 19}, {3, -7, 3, 19}, {-4, 100, 0, 19}, {25, 30, 19, 19}};
    for (const Case &c : cases) {
        curve.ranges.clear();
        curve.drawSeries(&painter, map, map, QRectF(0, 0, 10, 10), c.from, c.to);
        ASSERT_EQ(curve.ranges.size(), 1u);
        EXPECT_EQ(curve.ranges[0], std::make_pair(c.wantFrom, c.wantTo)) << c.from << ".." << c.to;
    }
}

TEST(PlotCurve, SymbolsAreDrawnInChunksOf500InsideTheCanvas)
{
    // 400 pixels for 1200 units, so the ramp runs diagonally and stays inside the canvas.
    Canvas canvas(400, 400, 1200, 1200);
    QwtPlotCurve curve("c");
    curve.setStyle(QwtPlotCurve::NoCurve);
    auto *symbol = new CountingSymbol;
    int deleted = 0;
    symbol->deleted = &deleted;
    curve.setSymbol(symbol);
    curve.setSamples(ramp(1200), ramp(1200));
    QPainter painter(&canvas.image);
    curve.drawSeries(&painter, canvas.xMap, canvas.yMap, canvas.rect(), 0, -1);
    // 1200 samples go to renderSymbols in batches of at most 500: 500, 500 and the remaining 200.
    EXPECT_EQ(symbol->calls, (std::vector<int>{500, 500, 200}));

    // samples outside the canvas or not finite are left out
    QVector<double> y = ramp(1200);
    // Samples 0 to 99 go far below the canvas, and sample 700 is NaN.
    for (int i = 0; i < 100; ++i)
        y[i] = -1e6;
    y[700] = kNaN;
    curve.setSamples(ramp(1200), y);
    symbol->calls.clear();
    curve.drawSeries(&painter, canvas.xMap, canvas.yMap, canvas.rect(), 0, -1);
    // Batches are cut by sample index, not by symbols kept. Indices 0-499 lose 100 and give 400,
    // 500-999 lose index 700 and give 499, and 1000-1199 give all 200.
    EXPECT_EQ(symbol->calls, (std::vector<int>{400, 499, 200}));

    // Passing the symbol the curve already holds does not delete it.
    curve.setSymbol(symbol); // the same symbol is kept
    EXPECT_EQ(deleted, 0);
    // Replacing the symbol with null deletes the old one exactly once.
    curve.setSymbol(nullptr);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(curve.symbol(), nullptr);
}

TEST(PlotCurve, LinePixelsLieOnTheMappedSamples)
{
    // One scale unit per pixel, so a sample's x is its pixel column. The samples form a peak at
    // (100,100).
    Canvas canvas(201, 101, 200, 100);
    QwtPlotCurve curve("c");
    curve.setPen(QPen(Qt::red, 0));
    curve.setSamples(QVector<double>{0, 100, 200}, QVector<double>{0, 100, 0});
    {
        QPainter painter(&canvas.image);
        curve.drawSeries(&painter, canvas.xMap, canvas.yMap, canvas.rect(), 0, -1);
    }
    const QImage &img = canvas.image;
    for (int x = 0; x <= 200; x += 10) {
        // Expected height of the peak at x: rising as x up to 100, then 200 - x.
        const double v = x <= 100 ? x : 200 - x;
        const int px = qRound(canvas.xMap.transform(x));
        const int py = qRound(canvas.yMap.transform(v));
        EXPECT_EQ(img.pixelColor(px, py), QColor(Qt::red)) << x;
    }
    // nothing red far from the line
    EXPECT_EQ(img.pixelColor(100, 90), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(20, 20), QColor(Qt::white));
}

TEST(PlotCurve, LineBreaksAtNonFiniteSamples)
{
    Canvas canvas(101, 51, 100, 50);
    QwtPlotCurve curve("c");
    curve.setPen(QPen(Qt::red, 0));
    QVector<double> x = ramp(101), y(101, 25.0);
    // Indices 40 to 60 alternate: odd ones are NaN and even ones +inf.
    for (int i = 40; i <= 60; ++i)
        y[i] = (i % 2) ? kNaN : std::numeric_limits<double>::infinity();
    y[50] = 25.0; // a lone finite sample inside the gap still shows
    curve.setSamples(x, y);
    {
        QPainter painter(&canvas.image);
        curve.drawSeries(&painter, canvas.xMap, canvas.yMap, canvas.rect(), 0, -1);
    }
    const int row = qRound(canvas.yMap.transform(25.0));
    for (int px = 0; px <= 100; ++px) {
        const bool drawn = canvas.image.pixelColor(px, row) == QColor(Qt::red);
        // Columns 40 to 60 stay blank except column 50, which keeps its single pixel though it has
        // no neighbour to join.
        const bool expected = px < 40 || px > 60 || px == 50;
        EXPECT_EQ(drawn, expected) << px;
    }
    // no vertical excursions from the infinite values
    for (int py = 0; py < 51; ++py) {
        if (py != row) {
            // Column 45 is a NaN sample next to two infinite ones. Not one pixel there is set, so
            // no segment ran off toward infinity.
            EXPECT_EQ(canvas.image.pixelColor(45, py), QColor(Qt::white)) << py;
        }
    }
}

TEST(PlotCurve, DenseCurveLooksTheSameAsTheFullPolyline)
{
    // Many samples over 300 columns: the merged columns give the pixels of
    // the full polyline. The rasteriser sets a stray pixel at some joins of a
    // polyline, off its segments (one below each sharp turn down, in the
    // steps between columns), which the columns drawn as lines need not have:
    // a few differ, each beside a pixel both have. Steps from column to
    // column need the lines between the columns.
    struct Signal { const char *name; int n; std::function<double(int, unsigned)> y; int minDrawn; };
    const Signal signals_[] = {
        {"noisy sine", 20000,
         [](int i, unsigned seed) { return 50 + 30 * std::sin(i / 900.0) + double((seed >> 16) % 200) / 10.0; }, 3000},
        {"steps", 20000, [](int i, unsigned) { return (i / 100) % 2 ? 100.0 : 10.0; }, 8000},
        {"steps between columns", 900, [](int i, unsigned) { return (i / 3) % 2 ? 100.0 : 10.0; }, 8000},
    };
    for (const Signal &signal : signals_) {
        const int n = signal.n;
        QVector<double> x(n), y(n);
        // A fixed seed with a linear congruential step makes every run draw the same noise.
        unsigned seed = 12345;
        for (int i = 0; i < n; ++i) {
            seed = seed * 1103515245u + 12345u;
            x[i] = i;
            y[i] = signal.y(i, seed);
        }
        // The x scale ends at n - 1, so the last sample falls on the last column, with 120 units
        // over 120 rows.
        Canvas fast(300, 120, n - 1, 120), full(300, 120, n - 1, 120);
        QwtPlotCurve curve("c");
        curve.setPen(QPen(Qt::black, 0));
        curve.setSamples(x, y);
        {
            QPainter painter(&fast.image);
            curve.drawSeries(&painter, fast.xMap, fast.yMap, fast.rect(), 0, -1);
        }
        {
            QPainter painter(&full.image);
            painter.setPen(QPen(Qt::black, 0));
            // The reference rounds each mapped point with floor(v + 0.5) before drawing one full
            // polyline.
            QPolygonF polyline;
            for (int i = 0; i < n; ++i)
                polyline << QPointF(std::floor(full.xMap.transform(x[i]) + 0.5),
                                    std::floor(full.yMap.transform(y[i]) + 0.5));
            painter.drawPolyline(polyline);
        }
        const auto set = [](const QImage &image, int px, int py) {
            return image.rect().contains(px, py) && image.pixel(px, py) != qRgb(255, 255, 255);
        };
        int differing = 0, drawn = 0, alone = 0;
        for (int py = 0; py < 120; ++py)
            for (int px = 0; px < 300; ++px) {
                drawn += set(full.image, px, py);
                if (set(fast.image, px, py) == set(full.image, px, py))
                    continue;
                ++differing;
                bool beside = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        beside = beside || (set(fast.image, px + dx, py + dy) && set(full.image, px + dx, py + dy));
                alone += !beside;
            }
        EXPECT_GT(drawn, signal.minDrawn) << signal.name;
        // At most one pixel in 200 may differ; with 8000 set pixels that is 40.
        EXPECT_LE(differing, drawn / 200) << signal.name;
        // Each differing pixel must have a pixel within one step that both images set. So a
        // difference only moves a pixel next to the line and never adds a stray mark.
        EXPECT_EQ(alone, 0) << signal.name;
    }
}

// Samples served one by one, not as our arrays: the curve reads them
// through the series interface.
class ListData : public QwtSeriesData<QPointF>
{
public:
    // Copies both vectors. Samples are read pairwise by index, so y must be at least as long as x.
    ListData(const QVector<double> &x, const QVector<double> &y)
        : m_x(x)
        , m_y(y)
    {
    }
    size_t size() const override { return size_t(m_x.size()); }
    QPointF sample(size_t i) const override { return QPointF(m_x[int(i)], m_y[int(i)]); }
    // A fixed unit rectangle, not taken from the samples.
    QRectF boundingRect() const override { return QRectF(0, 0, 1, 1); }

private:
    QVector<double> m_x, m_y;
};

TEST(PlotCurve, ArraySamplesDrawTheSamePixelsAsAnyOtherSeries)
{
    // The arrays take a faster path; it must give the very same pixels,
    // gaps and far-out samples included.
    const int n = 5003; // not a multiple of any chunk size
    QVector<double> x(n), y(n);
    unsigned seed = 99;
    auto noise = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 16) % 1000) / 1000.0;
    };
    for (int i = 0; i < n; ++i) {
        // Up to 0.3 of jitter keeps x rising, since neighbours stay more than 0.7 apart until a
        // case changes them.
        x[i] = i + 0.3 * noise();
        y[i] = 40 + 25 * std::sin(i / 300.0) + 15 * noise();
    }
    struct Case { const char *name; std::function<void(QVector<double> &, QVector<double> &)> change; };
    const Case cases[] = {
        {"plain", [](QVector<double> &, QVector<double> &) {}},
        {"gaps", [](QVector<double> &, QVector<double> &yv) {
             for (int i = 700; i < 760; ++i)
                 yv[i] = kNaN;
             yv[1500] = std::numeric_limits<double>::infinity();
             yv[1502] = -std::numeric_limits<double>::infinity();
             yv[2600] = kNaN;
             // Samples 2600 and 2602 are NaN, so 2601 stands alone between two gaps.
             yv[2602] = kNaN; // a lone sample between gaps
         }},
        {"far out", [](QVector<double> &, QVector<double> &yv) {
             yv[900] = 1e17;
             yv[901] = -3e16;
             yv[3000] = 1e300;
         }},
        {"x backwards", [](QVector<double> &xv, QVector<double> &) {
             // Indices 2000 to 2399 get x from 2400 down to 2001, so x runs backwards in the
             // middle.
             for (int i = 2000; i < 2400; ++i)
                 xv[i] = 4400 - i;
         }},
        {"non-finite x", [](QVector<double> &xv, QVector<double> &) {
             xv[1200] = kNaN;
             xv[4100] = -std::numeric_limits<double>::infinity();
         }},
    };
    for (const Case &c : cases) {
        QVector<double> cx = x, cy = y;
        c.change(cx, cy);
        // Both canvases map 0..n on x and 0..100 on y. The noisy sine reaches about 80, so the
        // rest stays visible.
        Canvas arrays(310, 130, n, 100), series(310, 130, n, 100);
        QwtPlotCurve curve("c");
        curve.setPen(QPen(Qt::black, 0));
        curve.setSamples(cx, cy);
        {
            QPainter painter(&arrays.image);
            curve.drawSeries(&painter, arrays.xMap, arrays.yMap, arrays.rect(), 0, -1);
        }
        // The same curve and pen, now reading through the generic series interface instead of the
        // arrays.
        curve.setData(new ListData(cx, cy));
        {
            QPainter painter(&series.image);
            curve.drawSeries(&painter, series.xMap, series.yMap, series.rect(), 0, -1);
        }
        int drawn = 0;
        for (int py = 0; py < 130; ++py)
            for (int px = 0; px < 310; ++px)
                drawn += series.image.pixel(px, py) != qRgb(255, 255, 255);
        // Guards against a pass where both images are blank and so trivially equal.
        EXPECT_GT(drawn, 1000) << c.name;
        EXPECT_TRUE(arrays.image == series.image) << c.name;
    }
}

TEST(PlotCurve, FarOutsideSamplesAreClippedToTheCanvas)
{
    Canvas canvas(100, 100, 10, 10);
    QwtPlotCurve curve("c");
    curve.setPen(QPen(Qt::red, 0));
    // x runs from -1e12 to 1e12 and the last y is 1e15. Only the flat segment from the first
    // sample to (5,5) crosses the inner rectangle.
    curve.setSamples(QVector<double>{-1e12, 5, 1e12}, QVector<double>{5, 5, 1e15});
    QRectF inner(20, 20, 60, 60);
    {
        QPainter painter(&canvas.image);
        painter.setClipRect(inner);
        // Both the painter clip and the paint rectangle are the 60 pixel inner square, so the
        // clipped line has to stop at its border.
        curve.drawSeries(&painter, canvas.xMap, canvas.yMap, inner, 0, -1);
    }
    const int row = qRound(canvas.yMap.transform(5));
    EXPECT_EQ(canvas.image.pixelColor(30, row), QColor(Qt::red));
    // Column 10 lies left of the inner square, so the red stops at x 20.
    EXPECT_EQ(canvas.image.pixelColor(10, row), QColor(Qt::white));
}

TEST(PlotCurve, StepsSticksAndDots)
{
    Canvas canvas(101, 101, 100, 100);
    QwtPlotCurve curve("c");
    curve.setPen(QPen(Qt::red, 0));
    // Two samples, (10,20) and (50,80), one unit per pixel.
    curve.setSamples(QVector<double>{10, 50}, QVector<double>{20, 80});
    // On a white canvas.
    auto draw = [&](QwtPlotCurve::CurveStyle style) {
        canvas.image.fill(Qt::white);
        curve.setStyle(style);
        QPainter painter(&canvas.image);
        curve.drawSeries(&painter, canvas.xMap, canvas.yMap, canvas.rect(), 0, -1);
    };
    auto px = [&](double x, double y) {
        return canvas.image.pixelColor(qRound(canvas.xMap.transform(x)), qRound(canvas.yMap.transform(y)));
    };
    draw(QwtPlotCurve::Steps);
    // Steps go vertical first: up at x 10 from 20 to 80, then across at 80 to x 50.
    EXPECT_EQ(px(10, 50), QColor(Qt::red)); // vertical step first
    EXPECT_EQ(px(30, 80), QColor(Qt::red));
    // Below the step at y 20 between the samples nothing is drawn.
    EXPECT_EQ(px(30, 20), QColor(Qt::white));

    draw(QwtPlotCurve::Sticks);
    // A stick runs vertically from the baseline up to the sample at x 50.
    EXPECT_EQ(px(50, 40), QColor(Qt::red));
    EXPECT_EQ(px(30, 40), QColor(Qt::white));

    draw(QwtPlotCurve::Dots);
    // Dots set only the sample pixels, with nothing between them.
    EXPECT_EQ(px(50, 80), QColor(Qt::red));
    EXPECT_EQ(px(30, 50), QColor(Qt::white));
}

TEST(PlotCurve, LegendIdentifierIsALineInThePen)
{
    QwtPlotCurve curve("c");
    curve.setPen(QPen(Qt::blue, 0));
    curve.setLegendAttribute(QwtPlotCurve::LegendShowLine, true);
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        curve.drawLegendIdentifier(&painter, QRectF(0, 0, 8, 8));
    }
    // The line runs across the middle row (4) of the 8 pixel box, and row 1 stays transparent.
    EXPECT_EQ(image.pixelColor(1, 4), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);

    curve.setPen(QPen(Qt::NoPen));
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        curve.drawLegendIdentifier(&painter, QRectF(0, 0, 8, 8));
    }
    // With no pen, the identifier draws nothing.
    EXPECT_EQ(image.pixelColor(1, 4).alpha(), 0);
}

TEST(PlotCurve, CurveInAPlotIsDrawnAtItsAxisPositions)
{
    evplot::QwtPlot plot;
    plot.setCanvasBackground(Qt::white);
    // Axis 10 is in the right group and not enabled by default, so the curve's y axis has to be
    // switched on.
    plot.enableAxis(10);
    auto *curve = new QwtPlotCurve("c");
    curve->setPen(QPen(Qt::red, 0));
    curve->setAxes(20, 10);
    curve->setSamples(QVector<double>{0, 100}, QVector<double>{0, 100});
    curve->attach(&plot);
    plot.setAxisScale(20, 0, 100);
    plot.setAxisScale(10, 0, 100);
    plottest::showPlot(plot, 600, 400);
    const QImage image = plottest::canvasImage(plot);
    // a diagonal line: the rasteriser may place it a pixel off the rounded position
    auto redNear = [&](int px, int py) {
        for (int dy = -1; dy <= 1; ++dy)
            if (image.pixelColor(px, py + dy) == QColor(Qt::red))
                return true;
        return false;
    };
    for (double v : {10.0, 50.0, 90.0}) {
        const int px = qRound(plot.transform(20, v));
        const int py = qRound(plot.transform(10, v));
        EXPECT_TRUE(redNear(px, py)) << v;
    }
    // (80,20) lies off the diagonal and stays the background white.
    EXPECT_EQ(image.pixelColor(qRound(plot.transform(20, 80)), qRound(plot.transform(10, 20))), QColor(Qt::white));
}

TEST(PlotCurve, OnlyVisibleSamplesAndOneOnEachSideAreDrawn)
{
    RangeCurve curve("c");
    // x is 0, 0.5, ..., 499999.5, so sample i sits at x = i/2. A million samples make a scan of
    // every sample easy to tell from a search.
    curve.setSamples(ramp(1000000, 0.5), ramp(1000000));
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter painter(&image);
    QwtScaleMap xMap, yMap;
    yMap.setScaleInterval(0, 1e6);
    struct Case { double lo, hi; int wantFrom, wantTo; };
    const Case cases[] = {
        {1000.0, 6000.0, 1999, 12001},    // 1 % of the samples, bounds on samples
        {1000.25, 1001.75, 2000, 2004},   // bounds between samples
        {-50.0, 10.0, 0, 21},             // before the first sample
        {499990.0, 600000.0, 999979, 999999}, // past the last one
        {6000.0, 1000.0, 1999, 12001},    // an inverted map
    };
    for (const Case &c : cases) {
        xMap.setScaleInterval(c.lo, c.hi);
        curve.ranges.clear();
        curve.drawSeries(&painter, xMap, yMap, QRectF(0, 0, 10, 10), 0, -1);
        ASSERT_EQ(curve.ranges.size(), 1u) << c.lo;
        EXPECT_EQ(curve.ranges[0], std::make_pair(c.wantFrom, c.wantTo)) << c.lo << ".." << c.hi;
    }
    // Wholly outside: nothing but the one neighbour, which a line needs a second point for.
    xMap.setScaleInterval(600000.0, 700000.0);
    curve.ranges.clear();
    curve.drawSeries(&painter, xMap, yMap, QRectF(0, 0, 10, 10), 0, -1);
    ASSERT_EQ(curve.ranges.size(), 1u);
    // The range lies past the last x, so only the last sample is passed.
    EXPECT_EQ(curve.ranges[0], std::make_pair(999999, 999999));

    // x out of order or not finite: every sample, as before.
    QVector<double> x = ramp(100);
    // Swapping two neighbours breaks the rising order, so the curve passes every sample.
    std::swap(x[10], x[11]);
    curve.setSamples(x, ramp(100));
    xMap.setScaleInterval(40, 50);
    curve.ranges.clear();
    curve.drawSeries(&painter, xMap, yMap, QRectF(0, 0, 10, 10), 0, -1);
    EXPECT_EQ(curve.ranges.at(0), std::make_pair(0, 99));
    x = ramp(100);
    // A single NaN x likewise makes the curve pass every sample.
    x[3] = kNaN;
    curve.setSamples(x, ramp(100));
    curve.ranges.clear();
    curve.drawSeries(&painter, xMap, yMap, QRectF(0, 0, 10, 10), 0, -1);
    EXPECT_EQ(curve.ranges.at(0), std::make_pair(0, 99));
}

TEST(PlotCurve, LinesFromSamplesOutsideStillReachTheBorder)
{
    // Three samples, the middle one visible: the segments to the two
    // invisible neighbours must cross the whole canvas width.
    Canvas canvas(100, 100, 100, 100);
    // Only x 50 falls inside 40..60, and the neighbours at 0 and 100 lie outside on both sides.
    canvas.xMap.setScaleInterval(40, 60);
    QwtPlotCurve curve("c");
    curve.setPen(QPen(Qt::black, 0));
    curve.setSamples(QVector<double>{0, 50, 100}, QVector<double>{50, 50, 50});
    QPainter painter(&canvas.image);
    curve.drawSeries(&painter, canvas.xMap, canvas.yMap, canvas.rect(), 0, -1);
    painter.end();
    const int row = qRound(canvas.yMap.transform(50));
    // Columns 0 and 99 are the canvas edges, so the segments to the outside samples reach both
    // borders.
    for (int x : {0, 1, 50, 98, 99})
        EXPECT_EQ(canvas.image.pixel(x, row), qRgb(0, 0, 0)) << "column " << x;
}

TEST(PlotCurve, ManyOneColourDotsLookAsIfDrawnOneByOne)
{
    // 6000 samples on whole pixels, many on the same pixel: the merged
    // stamps must give exactly the pixels of single symbols.
    struct Case { QColor pen, brush; QwtSymbol::Style style; int size; };
    const Case cases[] = {{Qt::red, Qt::red, QwtSymbol::Ellipse, 5},
                          {Qt::blue, Qt::yellow, QwtSymbol::Ellipse, 5},
                          {Qt::darkGreen, Qt::darkGreen, QwtSymbol::XCross, 9},
                          {Qt::black, Qt::black, QwtSymbol::Rect, 12}};
    for (const Case &c : cases) {
        Canvas merged(300, 200, 300, 200), single(300, 200, 300, 200);
        QVector<double> x, y;
        unsigned seed = 7;
        for (int i = 0; i < 6000; ++i) {
            seed = seed * 1103515245u + 12345u;
            // Integer division puts 20 samples in each of 300 x columns. y is a whole number from
            // 0 to 200, so many samples share a pixel.
            x << i / 20;
            y << double((seed >> 16) % 201);
        }
        QwtPlotCurve curve("c");
        curve.setStyle(QwtPlotCurve::NoCurve);
        curve.setSymbol(new QwtSymbol(c.style, QBrush(c.brush), QPen(c.pen), QSize(c.size, c.size)));
        curve.setSamples(x, y);
        {
            QPainter p(&merged.image);
            curve.drawSeries(&p, merged.xMap, merged.yMap, merged.rect(), 0, -1);
        }
        {
            QPainter p(&single.image);
            for (int i = 0; i < x.size(); ++i) {
                const QPointF pt(single.xMap.transform(x[i]), single.yMap.transform(y[i]));
                // The reference skips samples outside the canvas, as the curve does, and stamps
                // each remaining one at its rounded position.
                if (single.rect().contains(pt))
                    curve.symbol()->drawSymbol(&p, QPointF(std::floor(pt.x() + 0.5), std::floor(pt.y() + 0.5)));
            }
        }
        // The merged drawing must match the one-by-one stamps exactly, with not a pixel tolerated.
        EXPECT_TRUE(merged.image == single.image) << c.brush.name().toStdString() << " " << c.size;
    }
}
