/*
 * Tests QwtPlotZoomer and QwtPlotPicker on the fixture's plot. ZoomPlot builds the zoomer over
 * axes 20 and 9 after a replot and records the order of polygon, rectangle and zoomed signals;
 * shownRange prepares a plain plot for the picker. The zoomer tests cover the base rectangle,
 * which drags are accepted and how small ones grow, and walking the zoom stack by mouse, keys and
 * offsets. They also cover moving inside the base, descending axes and the minimum zoom size. The
 * picker tests check tracker text and coordinate conversion.
 */
#include <QKeyEvent>
#include <gtest/gtest.h>
#include <qwt_picker_machine.h>

#include "plot/framework/plotzoomer.h"
#include "tools_plotfixture.h"

using namespace toolstest;
using evplot::QwtPlotPicker;
using evplot::QwtPlotZoomer;

namespace {

// The view's set-up: time on axis 20, y axis 9, right button one step back,
// Control with the right button back to the base.
struct ZoomPlot : ShownPlot
{
    // As a member of the derived struct it is destroyed before the ShownPlot base and the plot it
    // holds.
    std::unique_ptr<QwtPlotZoomer> zoomer;
    QStringList events;
    QRectF selectedRect;
    QPolygon selectedPolygon;
    QList<QRectF> zooms;

    explicit ZoomPlot(double x1 = 0, double x2 = 1000, double y1 = 0, double y2 = 100)
    {
        scale(20, x1, x2);
        scale(9, y1, y2, false);
        replot();
        // Created only after the replot, so the zoomer takes the scales then shown as its base,
        // 0..1000 by 0..100 by default.
        zoomer.reset(new QwtPlotZoomer(20, 9, plot->canvas(), false));
        // Control with the right button returns to the base and the right button alone steps back
        // one; the forward step keeps its default pattern, used later with Shift and the middle
        // button.
        zoomer->setMousePattern(QwtEventPattern::MouseSelect2, Qt::RightButton, Qt::ControlModifier);
        zoomer->setMousePattern(QwtEventPattern::MouseSelect3, Qt::RightButton);
        QObject::connect(zoomer.get(), &QwtPicker::selected, [this](const QPolygon &pa) {
            events << "polygon";
            selectedPolygon = pa;
        });
        QObject::connect(zoomer.get(), QOverload<const QRectF &>::of(&QwtPlotPicker::selected),
                         [this](const QRectF &r) {
                             events << "rect";
                             selectedRect = r;
                         });
        QObject::connect(zoomer.get(), &QwtPlotZoomer::zoomed, [this](const QRectF &r) {
            // The axes already show the new rectangle when the signal arrives.
            events << (shows(r) ? "zoomed" : "zoomed-before-rescale");
            zooms << r;
        });
    }

    bool shows(const QRectF &r) const
    {
        // The y bounds get 1 added because qFuzzyCompare's tolerance scales with the values and
        // fails for results near zero that carry rounding error.
        return qFuzzyCompare(lower(20), r.left()) && qFuzzyCompare(upper(20), r.right()) &&
               qFuzzyCompare(lower(9) + 1, r.top() + 1) && qFuzzyCompare(upper(9), r.bottom());
    }

    void dragCanvas(QPoint from, QPoint to) { drag(canvas(), from, to); }
    void key(int k)
    {
        // A press and a release are sent straight to the canvas with no modifier, as one
        // keystroke.
        QKeyEvent ev(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(canvas(), &ev);
        QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier);
        QApplication::sendEvent(canvas(), &up);
    }
};

// The time axis over 0..1000 and axis 0 over 0..100, replotted: the canvas.
evplot::QwtPlotCanvas *shownRange(ShownPlot &t)
{
    t.scale(20, 0, 1000);
    t.scale(0, 0, 100);
    t.replot();
    return t.plot->canvas();
}

} // namespace

TEST(PlotZoomer, StartsWithTheScaleRectangleAsBase)
{
    ZoomPlot t;
    EXPECT_EQ(t.zoomer->zoomStack().size(), 1);
    EXPECT_EQ(t.zoomer->zoomRectIndex(), 0u);
    EXPECT_EQ(t.zoomer->zoomBase(), QRectF(0, 0, 1000, 100));
    EXPECT_EQ(t.zoomer->rubberBand(), QwtPicker::RectRubberBand);
    EXPECT_EQ(t.zoomer->trackerMode(), QwtPicker::ActiveOnly);
    EXPECT_EQ(t.zoomer->maxStackDepth(), -1);
}

TEST(PlotZoomer, OneDragGivesSelectionsThenZoomAfterTheRescale)
{
    ZoomPlot t;
    const QRect pixels(QPoint(100, 80), QPoint(300, 200));
    // The expected plot rectangle comes from the same pixels through the zoomer's own
    // invTransform, so the check does not depend on the canvas size.
    const QRectF expected = t.zoomer->invTransform(pixels).normalized();
    t.dragCanvas(pixels.topLeft(), pixels.bottomRight());

    EXPECT_EQ(t.events, (QStringList{"polygon", "rect", "zoomed"}));
    EXPECT_EQ(t.selectedPolygon, (QPolygon(QVector<QPoint>{pixels.topLeft(), pixels.bottomRight()})));
    EXPECT_EQ(t.selectedRect.normalized(), expected);
    ASSERT_EQ(t.zooms.size(), 1);
    EXPECT_EQ(t.zooms[0], expected);
    EXPECT_EQ(t.zoomer->zoomStack().size(), 2);
    EXPECT_EQ(t.zoomer->zoomRectIndex(), 1u);
    EXPECT_NEAR(t.lower(20), expected.left(), 1e-9);
    EXPECT_NEAR(t.upper(20), expected.right(), 1e-9);
    // A zoom sets fixed scales, so autoscale is off on both axes.
    EXPECT_FALSE(t.plot->axisAutoScale(20));
    EXPECT_FALSE(t.plot->axisAutoScale(9));
}

TEST(PlotZoomer, AcceptedPixelRectangles)
{
    // An accepted drag under 11 px on a side is grown to 11 px around its centre on that side
    // only. For example, 98..102 by 99..101 centres on 100,100 and becomes 95..105 both ways,
    // while 100..100 by 100..160 grows in x alone. A plain click emits nothing.
    const struct {
        QPoint from, to;
        bool accepted;
        QRect rect; // corners handed on after acceptance
    } cases[] = {
        {{200, 150}, {200, 150}, false, {}},                               // a click
        {{200, 150}, {200, 151}, true, QRect(QPoint(195, 145), QPoint(205, 155))}, // 1 x 2 px: one side is enough
        {{200, 150}, {201, 151}, true, QRect(QPoint(195, 145), QPoint(205, 155))}, // 2 x 2 px is a drag
        {{98, 99}, {102, 101}, true, QRect(QPoint(95, 95), QPoint(105, 105))}, // 5 x 3 grows to 11 x 11
        {{102, 101}, {98, 99}, true, QRect(QPoint(95, 95), QPoint(105, 105))}, // dragged backwards
        {{100, 100}, {100, 160}, true, QRect(QPoint(95, 100), QPoint(105, 160))}, // thin but tall
        {{50, 60}, {250, 160}, true, QRect(QPoint(50, 60), QPoint(250, 160))},
    };
    for (const auto &c : cases) {
        ZoomPlot t;
        // The signals carry the grown pixel rectangle, not the dragged one.
        const QRectF expected = t.zoomer->invTransform(c.rect).normalized();
        t.dragCanvas(c.from, c.to);
        if (!c.accepted) {
            EXPECT_TRUE(t.events.isEmpty()) << c.from.x() << "," << c.from.y();
            EXPECT_EQ(t.zoomer->zoomStack().size(), 1);
            continue;
        }
        EXPECT_EQ(t.events, (QStringList{"polygon", "rect", "zoomed"}));
        EXPECT_EQ(t.selectedPolygon, (QPolygon(QVector<QPoint>{c.rect.topLeft(), c.rect.bottomRight()})));
        EXPECT_EQ(t.selectedRect.normalized(), expected);
        EXPECT_EQ(t.zooms.last(), expected);
    }
}

TEST(PlotZoomer, StackAfterZoomsStepsBackAndANewDrag)
{
    ZoomPlot t;
    const QRectF base = t.zoomer->zoomBase();
    // Each identical drag picks a part of the current zoom, so r3 ends narrower than r2.
    t.dragCanvas({100, 100}, {400, 300});
    t.dragCanvas({100, 100}, {400, 300});
    t.dragCanvas({100, 100}, {400, 300});
    ASSERT_EQ(t.zooms.size(), 3);
    const QRectF r1 = t.zooms[0], r2 = t.zooms[1], r3 = t.zooms[2];
    EXPECT_LT(r3.width(), r2.width());

    t.events.clear();
    click(t.canvas(), {200, 200}, Qt::RightButton); // one step back
    EXPECT_EQ(t.events, QStringList{"zoomed"});
    EXPECT_EQ(t.zooms.last(), r2);
    EXPECT_TRUE(t.shows(r2));
    EXPECT_EQ(t.zoomer->zoomRectIndex(), 2u);
    EXPECT_EQ(t.zoomer->zoomStack().size(), 4) << "stepping back keeps the rectangles above";

    // A drag from index 2 replaces r3 with the new rectangle, so the stack is base, r1, r2, r4 and
    // stays four long.
    t.dragCanvas({300, 200}, {500, 350});
    const QRectF r4 = t.zooms.last();
    EXPECT_EQ(t.zoomer->zoomStack().toList(), (QList<QRectF>{base, r1, r2, r4}));
    EXPECT_EQ(t.zoomer->zoomRectIndex(), 3u);

    t.events.clear();
    click(t.canvas(), {200, 200}, Qt::RightButton, Qt::ControlModifier); // to the base
    EXPECT_EQ(t.events, QStringList{"zoomed"});
    EXPECT_EQ(t.zooms.last(), base);
    EXPECT_TRUE(t.shows(base));
    EXPECT_EQ(t.zoomer->zoomRectIndex(), 0u);
    // Returning to the base keeps all four entries, so the forward step below reaches r1.
    EXPECT_EQ(t.zoomer->zoomStack().size(), 4);

    click(t.canvas(), {200, 200}, Qt::MiddleButton, Qt::ShiftModifier); // forward (default pattern)
    EXPECT_EQ(t.zooms.last(), r1);
}

TEST(PlotZoomer, KeysWalkTheStack)
{
    ZoomPlot t;
    t.dragCanvas({100, 100}, {400, 300});
    t.dragCanvas({100, 100}, {400, 300});
    const QRectF base = t.zoomer->zoomBase();
    const QRectF r1 = t.zooms[0], r2 = t.zooms[1];

    // Each key emits zoomed even when the index is already at an end: Minus steps back, Plus
    // forward, Escape goes to the base.
    const struct {
        int key;
        QRectF shown;
        uint index;
    } steps[] = {
        {Qt::Key_Minus, r1, 1},  // undo
        {Qt::Key_Minus, base, 0},
        {Qt::Key_Minus, base, 0}, // clamped, still signalled
        {Qt::Key_Plus, r1, 1},   // redo
        {Qt::Key_Plus, r2, 2},
        {Qt::Key_Plus, r2, 2},
        {Qt::Key_Escape, base, 0}, // home
    };
    int signalled = t.zooms.size();
    for (const auto &s : steps) {
        t.key(s.key);
        EXPECT_EQ(t.zooms.size(), ++signalled) << s.key;
        EXPECT_EQ(t.zooms.last(), s.shown) << s.key;
        EXPECT_EQ(t.zoomer->zoomRectIndex(), s.index) << s.key;
        EXPECT_TRUE(t.shows(s.shown)) << s.key;
    }
}

TEST(PlotZoomer, ZoomByOffsetIsClampedAndAlwaysSignals)
{
    ZoomPlot t;
    t.dragCanvas({100, 100}, {400, 300});
    // Offsets are clamped to the stack: -5 from index 1 lands on 0, and +7 lands on the top, index
    // 1.
    t.zoomer->zoom(-5);
    EXPECT_EQ(t.zoomer->zoomRectIndex(), 0u);
    EXPECT_EQ(t.zooms.last(), t.zoomer->zoomBase());
    t.zoomer->zoom(+7);
    EXPECT_EQ(t.zoomer->zoomRectIndex(), 1u);
    const int before = t.zooms.size();
    t.zoomer->zoom(+1); // at the top
    EXPECT_EQ(t.zooms.size(), before + 1);
    EXPECT_EQ(t.zoomer->zoomRectIndex(), 1u);
}

TEST(PlotZoomer, ZoomToTheShownRectangleChangesNothing)
{
    ZoomPlot t;
    t.zoomer->zoom(QRectF(200, 10, 300, 50));
    ASSERT_EQ(t.zooms.size(), 1);
    // Negative width and height normalise to the rectangle already shown, so nothing is pushed and
    // no signal is sent.
    t.zoomer->zoom(QRectF(500, 60, -300, -50)); // same once normalised
    EXPECT_EQ(t.zooms.size(), 1);
    EXPECT_EQ(t.zoomer->zoomStack().size(), 2);
}

TEST(PlotZoomer, MoveToStaysInsideTheBase)
{
    ZoomPlot t;
    t.zoomer->zoom(QRectF(200, 10, 300, 50));
    // x is clamped so the rectangle ends at the base's right edge, 1000 - 300 = 700; y 20 plus
    // height 50 fits, so it stays.
    t.zoomer->moveTo(QPointF(5000, 20));
    EXPECT_EQ(t.zoomer->zoomRect(), QRectF(700, 20, 300, 50)) << "flush with the right edge";
    EXPECT_TRUE(t.shows(QRectF(700, 20, 300, 50)));
    t.zoomer->moveTo(QPointF(-5, -5));
    EXPECT_EQ(t.zoomer->zoomRect(), QRectF(0, 0, 300, 50));
    t.zoomer->moveBy(100, 10);
    EXPECT_EQ(t.zoomer->zoomRect(), QRectF(100, 10, 300, 50));
    EXPECT_EQ(t.zooms.size(), 1) << "moving emits no zoomed";

    // A move that changes nothing does not rescale.
    t.plot->setAxisScale(20, 1, 2);
    t.replot();
    t.zoomer->moveTo(QPointF(100, 10));
    EXPECT_DOUBLE_EQ(t.lower(20), 1);
}

TEST(PlotZoomer, RescaleKeepsADescendingAxis)
{
    // The x axis runs from 100 down to 0 and the base is its normalised rectangle; zooming to x
    // 20..50 keeps the axis descending, from 50 down to 20.
    ZoomPlot t(100, 0, 0, 10);
    EXPECT_EQ(t.zoomer->zoomBase(), QRectF(0, 0, 100, 10));
    t.zoomer->zoom(QRectF(20, 2, 30, 4));
    EXPECT_DOUBLE_EQ(t.lower(20), 50);
    EXPECT_DOUBLE_EQ(t.upper(20), 20);
    EXPECT_DOUBLE_EQ(t.lower(9), 2);
    EXPECT_DOUBLE_EQ(t.upper(9), 6);
}

TEST(PlotZoomer, NoDragBelowAHundredThousandthOfTheBase)
{
    ZoomPlot t;
    // The zoom is exactly 1/100000 of the base in both directions, 0.01 by 0.001, so the drag
    // below is refused.
    t.zoomer->zoom(QRectF(500, 50, 1000 / 100000.0, 100 / 100000.0));
    t.events.clear();
    t.dragCanvas({100, 100}, {400, 300});
    EXPECT_TRUE(t.events.isEmpty());
    EXPECT_EQ(t.zoomer->zoomStack().size(), 2);

    // Narrow in one direction only may still zoom.
    t.zoomer->zoom(0);
    t.zoomer->zoom(QRectF(500, 0, 1000 / 100000.0, 100));
    t.events.clear();
    t.dragCanvas({100, 100}, {400, 300});
    EXPECT_EQ(t.events, (QStringList{"polygon", "rect", "zoomed"}));
}

TEST(PlotZoomer, DragGrowsTheZoomToTheMinimumSize)
{
    ZoomPlot t;
    // Deep zoom: 11 px on screen is less than 1/100000 of the base.
    t.zoomer->zoom(QRectF(500, 50, 0.02, 0.002));
    // The 30 px drag maps to less than the minimum, so the new zoom is widened to exactly 1/100000
    // of the base each way.
    t.dragCanvas({100, 100}, {130, 130});
    ASSERT_EQ(t.zooms.size(), 2);
    EXPECT_NEAR(t.zooms.last().width(), 0.01, 1e-12);
    EXPECT_NEAR(t.zooms.last().height(), 0.001, 1e-12);
}

TEST(PlotZoomer, SetZoomBaseAndAxis)
{
    ZoomPlot t;
    // The stack becomes the union of the new base and the current rectangle, followed by the
    // current rectangle. x from -100 to 1000 gives width 1100 and y from -10 to 100 height 110;
    // the index stays on the current one.
    t.zoomer->setZoomBase(QRectF(-100, -10, 200, 20));
    EXPECT_EQ(t.zoomer->zoomStack().toList(),
              (QList<QRectF>{QRectF(-100, -10, 1100, 110), QRectF(0, 0, 1000, 100)}));
    EXPECT_EQ(t.zoomer->zoomRectIndex(), 1u);

    t.scale(3, 5, 6);
    t.replot();
    // Changing axes resets the stack to the scales now shown on axes 20 and 3, 0..1000 by 5..6.
    t.zoomer->setAxis(20, 3);
    EXPECT_EQ(t.zoomer->yAxis(), 3);
    EXPECT_EQ(t.zoomer->zoomStack().toList(), QList<QRectF>{QRectF(0, 5, 1000, 1)});
}

TEST(PlotPicker, TrackerTextAndPlotCoordinates)
{
    ShownPlot t;
    QwtPlotPicker picker(20, 0, shownRange(t));
    EXPECT_EQ(picker.plot(), t.plot.get());
    EXPECT_EQ(picker.scaleRect(), QRectF(0, 0, 1000, 100));
    // Tracker text gives both coordinates with four decimals. It gives only y for a horizontal
    // line rubber band and only x for a vertical one.
    EXPECT_EQ(picker.trackerTextF(QPointF(12.5, 3.25)).text(), "12.5000, 3.2500");
    picker.setRubberBand(QwtPicker::HLineRubberBand);
    EXPECT_EQ(picker.trackerTextF(QPointF(12.5, 3.25)).text(), "3.2500");
    picker.setRubberBand(QwtPicker::VLineRubberBand);
    EXPECT_EQ(picker.trackerTextF(QPointF(12.5, 3.25)).text(), "12.5000");

    const QwtScaleMap xm = t.plot->canvasMap(20), ym = t.plot->canvasMap(0);
    // A plot point goes to pixels through the canvas maps and back; the tolerances allow for
    // rounding to whole pixels.
    const QPoint p(xm.transform(250), ym.transform(40));
    EXPECT_NEAR(picker.invTransform(p).x(), 250, 2);
    EXPECT_NEAR(picker.invTransform(p).y(), 40, 1);

    QwtPlotPicker unknown(40, 0, t.plot->canvas());
    EXPECT_TRUE(unknown.scaleRect().isNull());
}

TEST(PlotPicker, PointAndPolygonSelectionsInPlotCoordinates)
{
    ShownPlot t;
    QwtPlotPicker picker(20, 0, shownRange(t));
    picker.setStateMachine(new QwtPickerClickPointMachine);
    QList<QPointF> points;
    QList<QPointF> appended;
    QObject::connect(&picker, QOverload<const QPointF &>::of(&QwtPlotPicker::selected),
                     [&](const QPointF &p) { points << p; });
    QObject::connect(&picker, QOverload<const QPointF &>::of(&QwtPlotPicker::appended),
                     [&](const QPointF &p) { appended << p; });
    // With the click-point machine one click emits both appended and selected for the same point,
    // in plot coordinates.
    click(t.canvas(), {120, 90}, Qt::LeftButton);
    ASSERT_EQ(points.size(), 1);
    EXPECT_EQ(points[0], picker.invTransform(QPoint(120, 90)));
    EXPECT_EQ(appended, points);

    picker.setStateMachine(new QwtPickerPolygonMachine);
    QVector<QPointF> polygon;
    QObject::connect(&picker, QOverload<const QVector<QPointF> &>::of(&QwtPlotPicker::selected),
                     [&](const QVector<QPointF> &pa) { polygon = pa; });
    click(t.canvas(), {10, 10}, Qt::LeftButton);
    click(t.canvas(), {50, 20}, Qt::LeftButton);
    // Left clicks add vertices and the right click ends the polygon, so at least the two
    // left-click points arrive.
    click(t.canvas(), {60, 70}, Qt::RightButton); // ends the polygon
    ASSERT_GE(polygon.size(), 2);
    EXPECT_EQ(polygon.first(), picker.invTransform(QPoint(10, 10)));
}
