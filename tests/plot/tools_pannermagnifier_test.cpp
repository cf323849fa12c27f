/*
 * Tests evplot::QwtPlotMagnifier and QwtPlotPanner on a shown plot with five axes of known ranges.
 * The magnifier scales each enabled axis about its centre by a factor taken from the wheel or from
 * rescale(). The panner shifts each enabled axis that matches the drag's direction by the drag's
 * pixel distance, converted through the axis's canvas map. Expected values come from maps copied
 * before the drag. enableOnly fixes the enabled set before each action, and events are sent
 * straight to an axis widget by wheel and drag from tools_plotfixture.h.
 */
#include <QBitmap>
#include <gtest/gtest.h>

#include "plot/framework/plotmagnifier.h"
#include "plot/framework/plotpanner.h"
#include "tools_plotfixture.h"

using namespace toolstest;
using evplot::QwtPlotMagnifier;
using evplot::QwtPlotPanner;

namespace {

// One axis id and the fixed range ToolPlot gives it.
struct Range
{
    int axis;
    double lower, upper;
};

// Axes 3 (left), 5 (left), 12 (right), 20 and 25 (bottom) with known ranges.
struct ToolPlot : ShownPlot
{
    // The replot makes every division valid before a test reads lower() or upper().
    ToolPlot()
    {
        for (const Range &r : ranges())
            scale(r.axis, r.lower, r.upper);
        replot();
    }
    static QVector<Range> ranges()
    {
        return {{3, 0, 10}, {5, -20, 20}, {12, 100, 200}, {20, 0, 100}, {25, -50, 50}};
    }
};

void enableOnly(QwtPlotMagnifier &m, std::initializer_list<int> ids)
{
    // Clears ids 0 to 39, the range the flag tests probe, before enabling only the listed ids.
    for (int i = 0; i < 40; ++i)
        m.setAxisEnabled(i, false);
    for (int id : ids)
        m.setAxisEnabled(id, true);
}

void enableOnly(QwtPlotPanner &p, std::initializer_list<int> ids)
{
    for (int i = 0; i < 40; ++i)
        p.setAxisEnabled(i, false);
    for (int id : ids)
        p.setAxisEnabled(id, true);
}

} // namespace

TEST(PlotMagnifier, WheelOnTheTimeAxisStretchesOnlyEnabledAxesAboutTheirCentres)
{
    const struct {
        int delta;
        double factor; // default wheel factor 0.9; a turn away widens
    } cases[] = {{120, 1 / 0.9}, {-120, 0.9}, {240, 1 / (0.9 * 0.9)}};
    for (const auto &c : cases) {
        ToolPlot t;
        QwtPlotMagnifier magnifier(t.plot.get(), t.axis(20));
        enableOnly(magnifier, {20, 25, 12});
        wheel(t.axis(20), c.delta);

        EXPECT_NEAR(t.lower(20), 50 - 50 * c.factor, 1e-9) << c.delta;
        EXPECT_NEAR(t.upper(20), 50 + 50 * c.factor, 1e-9) << c.delta;
        EXPECT_NEAR(t.lower(25), -50 * c.factor, 1e-9) << c.delta;
        EXPECT_NEAR(t.upper(25), 50 * c.factor, 1e-9) << c.delta;
        // Axis 12 runs 100..200, so its centre is 150.
        EXPECT_NEAR(t.lower(12), 150 - 50 * c.factor, 1e-9) << c.delta;
        // Not enabled: untouched and still autoscaled as before.
        EXPECT_DOUBLE_EQ(t.lower(3), 0);
        EXPECT_DOUBLE_EQ(t.upper(3), 10);
        EXPECT_DOUBLE_EQ(t.lower(5), -20);
        // Each rescaled axis has autoscale switched off.
        for (int id : {20, 25, 12})
            EXPECT_FALSE(t.plot->axisAutoScale(id)) << id;
    }
}

TEST(PlotMagnifier, WheelOnAnotherWidgetOrWithModifierDoesNothing)
{
    ToolPlot t;
    QwtPlotMagnifier magnifier(t.plot.get(), t.axis(5));
    enableOnly(magnifier, {5});
    // The wheel goes to axis 20, not the magnifier's widget, and the next event carries Shift;
    // neither changes anything.
    wheel(t.axis(20), 120);
    wheel(t.axis(5), 120, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(t.lower(5), -20);
    EXPECT_DOUBLE_EQ(t.upper(5), 20);
    // A -120 turn applies factor 0.9: -20..20 becomes -18..18.
    wheel(t.axis(5), -120);
    EXPECT_NEAR(t.lower(5), -18, 1e-9);
    EXPECT_NEAR(t.upper(5), 18, 1e-9);
}

TEST(PlotMagnifier, FactorTable)
{
    const struct {
        double factor;
        double lower, upper; // axis 20 from 0..100
    } cases[] = {{0.5, 25, 75}, {-0.5, 25, 75}, {2.0, -50, 150}, {1.0, 0, 100}, {0.0, 0, 100}, {-1.0, 0, 100}};
    for (const auto &c : cases) {
        ToolPlot t;
        QwtPlotMagnifier magnifier(t.plot.get(), t.axis(20));
        enableOnly(magnifier, {20});
        magnifier.rescale(c.factor);
        EXPECT_DOUBLE_EQ(t.lower(20), c.lower) << c.factor;
        EXPECT_DOUBLE_EQ(t.upper(20), c.upper) << c.factor;
    }
}

TEST(PlotMagnifier, AxisWithoutValidDivisionIsLeftAloneAndNothingIsReplotted)
{
    ToolPlot t;
    // setAxisScale leaves axis 7's division invalid until a replot; the magnifier must skip the
    // axis and must not replot.
    t.plot->setAxisScale(7, 0, 10); // division invalid until the next replot
    QwtPlotMagnifier magnifier(t.plot.get(), t.axis(20));
    enableOnly(magnifier, {7});
    magnifier.rescale(0.5);
    EXPECT_FALSE(t.plot->axisScaleDivValid(7)) << "a replot ran although no axis changed";
    t.replot();
    EXPECT_DOUBLE_EQ(t.lower(7), 0);
    EXPECT_DOUBLE_EQ(t.upper(7), 10);
}

TEST(PlotMagnifier, WithoutPlotUsesTheCanvasPlotOrNothing)
{
    ToolPlot t;
    // With a null plot, the magnifier finds the plot through the canvas; on an unrelated widget
    // plot() is null and rescale changes nothing.
    QwtPlotMagnifier onCanvas(nullptr, t.canvas());
    enableOnly(onCanvas, {20});
    onCanvas.rescale(0.5);
    EXPECT_DOUBLE_EQ(t.lower(20), 25);

    QWidget elsewhere;
    QwtPlotMagnifier orphan(nullptr, &elsewhere);
    EXPECT_EQ(orphan.plot(), nullptr);
    orphan.rescale(0.5);
    EXPECT_DOUBLE_EQ(t.lower(20), 25);
}

TEST(PlotMagnifier, AxisFlagsIgnoreUnknownIds)
{
    ToolPlot t;
    QwtPlotMagnifier magnifier(t.plot.get(), t.axis(20));
    enableOnly(magnifier, {});
    // Ids 40 and -1 are out of range and are ignored.
    magnifier.setAxisEnabled(40, true);
    magnifier.setAxisEnabled(-1, true);
    for (int i = 0; i < 40; ++i)
        EXPECT_FALSE(magnifier.isAxisEnabled(i)) << i;
    EXPECT_FALSE(magnifier.isAxisEnabled(40));
}

TEST(PlotPanner, VerticalDragOnAYAxisMovesOnlyThatAxis)
{
    ToolPlot t;
    QwtPlotPanner panner(t.plot->canvas(), t.axis(5));
    enableOnly(panner, {5});
    // The map copied before the drag turns the 20-pixel shift into the expected value bounds.
    const QwtScaleMap before = t.plot->canvasMap(5);

    QWidget *w = t.axis(5);
    const QPoint start(w->width() / 2, w->height() / 2);
    drag(w, start, start + QPoint(0, 20));

    // Pixels grow downwards, so subtracting 20 pixels lands on larger values; the range shifts up.
    EXPECT_NEAR(t.lower(5), before.invTransform(before.transform(-20) - 20), 1e-9);
    EXPECT_NEAR(t.upper(5), before.invTransform(before.transform(20) - 20), 1e-9);
    EXPECT_GT(t.lower(5), -20) << "dragging down shows larger values";
    EXPECT_FALSE(t.plot->axisAutoScale(5));
    for (const Range &r : ToolPlot::ranges()) {
        if (r.axis == 5)
            continue;
        EXPECT_DOUBLE_EQ(t.lower(r.axis), r.lower) << r.axis;
        EXPECT_DOUBLE_EQ(t.upper(r.axis), r.upper) << r.axis;
    }
}

TEST(PlotPanner, HorizontalDragLeavesAYAxisUnchanged)
{
    ToolPlot t;
    QwtPlotPanner panner(t.plot->canvas(), t.axis(5));
    enableOnly(panner, {5});
    QWidget *w = t.axis(5);
    const QPoint start(w->width() / 2, w->height() / 2);
    // A purely horizontal drag gives a y axis no movement.
    drag(w, start, start + QPoint(30, 0));
    EXPECT_NEAR(t.lower(5), -20, 1e-9);
    EXPECT_NEAR(t.upper(5), 20, 1e-9);
}

TEST(PlotPanner, HorizontalDragMovesEveryEnabledXAxis)
{
    ToolPlot t;
    QwtPlotPanner panner(t.plot->canvas(), t.axis(20));
    // Axis 3 is enabled too, but a horizontal drag moves only the bottom axes 20 and 25.
    enableOnly(panner, {20, 25, 3});
    const QwtScaleMap map20 = t.plot->canvasMap(20);
    const QwtScaleMap map25 = t.plot->canvasMap(25);

    QWidget *w = t.axis(20);
    const QPoint start(w->width() / 2, w->height() / 2);
    drag(w, start, start + QPoint(-40, 0));

    // A drag 40 pixels to the left shifts each bound by +40 pixels through its own map.
    EXPECT_NEAR(t.lower(20), map20.invTransform(map20.transform(0) + 40), 1e-9);
    EXPECT_NEAR(t.upper(20), map20.invTransform(map20.transform(100) + 40), 1e-9);
    EXPECT_NEAR(t.lower(25), map25.invTransform(map25.transform(-50) + 40), 1e-9);
    EXPECT_GT(t.lower(20), 0) << "dragging left shows later values";
    EXPECT_NEAR(t.upper(20) - t.lower(20), 100, 1e-9);
    EXPECT_NEAR(t.lower(3), 0, 1e-9) << "no vertical movement";
    EXPECT_DOUBLE_EQ(t.lower(5), -20);
}

TEST(PlotPanner, MoveCanvasWithoutPlotOrMovementDoesNothing)
{
    ToolPlot t;
    // Exposes the protected members so they can be called directly.
    struct Probe : QwtPlotPanner
    {
        using QwtPlotPanner::QwtPlotPanner;
        using QwtPlotPanner::contentsMask;
        using QwtPlotPanner::moveCanvas;
    };
    Probe panner(t.plot->canvas(), t.axis(20));
    // With no movement, no axis is set, so axis 0 keeps its autoscale.
    panner.moveCanvas(0, 0);
    EXPECT_TRUE(t.plot->axisAutoScale(0)) << "an axis was set although nothing moved";
    // A square canvas gives no mask; once the canvas has a border radius, its mask is scaled to
    // the panner's size.
    EXPECT_TRUE(panner.contentsMask().isNull()) << "a square canvas has no mask";
    t.plot->canvas()->setBorderRadius(10);
    const QBitmap mask = panner.contentsMask();
    EXPECT_EQ(mask.size(), panner.size()) << "the canvas mask, sized to the panner";

    // A canvas without a plot, or no canvas at all, makes moveCanvas do nothing, so axis 20 keeps
    // lower bound 0.
    evplot::QwtPlotCanvas lonely; // a canvas that belongs to no plot
    Probe orphan(&lonely, t.axis(20));
    orphan.moveCanvas(10, 10);
    Probe none(nullptr, t.axis(20));
    none.moveCanvas(10, 10);
    EXPECT_TRUE(none.contentsMask().isNull());
    EXPECT_DOUBLE_EQ(t.lower(20), 0);

    // Out-of-range ids are ignored; with no enableOnly call, every id from 0 to 39 reads as
    // enabled.
    panner.setAxisEnabled(40, false);
    panner.setAxisEnabled(-1, false);
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(panner.isAxisEnabled(i)) << i;
}
