/*
 * Checks which major ticks of axis 20 a TimeScale labels once it draws on a plot. The first test
 * swaps in a new draw and an explicit fixed-step division. The second wheel-zooms afterwards
 * through the magnifier, and the third checks the seconds variant. shownLabels turns the labels
 * into a pattern through a subclass that exposes the protected tickLabel.
 */
#include <gtest/gtest.h>
#include <qwt_scale_engine.h>

#include "plot/framework/plotmagnifier.h"
#include "plot/timescale.h"
#include "tools_plotfixture.h"

namespace {

// Makes tickLabel public so the tests can read the label Qwt would draw for a tick.
struct InspectableTimeScale : TimeScale
{
    using TimeScale::TimeScale;
    using QwtAbstractScaleDraw::tickLabel;
};

// "x" for a labelled major tick, "-" for a blank one, as the axis shows them.
QString shownLabels(evplot::QwtPlot &plot, InspectableTimeScale *draw)
{
    QString pattern;
    for (double tick : plot.axisScaleDiv(20)->ticks(QwtScaleDiv::MajorTick))
        pattern += draw->tickLabel(plot.axisWidget(20)->font(), tick).text().isEmpty() ? "-" : "x";
    return pattern;
}

} // namespace

// As a scroll with an explicit tick step does: a new TimeScale(N - 1) on
// axis 20, then the division with N major ticks, then one replot.
TEST(TimeScaleOnPlot, ExplicitTickListShowsFirstMiddleAndLastLabel)
{
    const struct {
        int ticks;
        const char *pattern;
    } cases[] = {{5, "x-x-x"}, {4, "xx-x"}, {12, "x----x-----x"}, {2, "xx"}};
    for (const auto &c : cases) {
        toolstest::ShownPlot t;
        t.plot->resize(1400, 400);
        t.plot->setAxisScaleDraw(20, new TimeScale(0));
        t.scale(20, 1700000000, 1700003600);
        t.replot();

        const double step = 60;
        auto *draw = new InspectableTimeScale(c.ticks - 1);
        t.plot->setAxisScaleDraw(20, draw);
        QwtLinearScaleEngine engine;
        // Ticks start at 1700000040 and lie 60 seconds apart, so N ticks span (N - 1) * 60; the
        // ASSERT below checks that the division holds exactly N.
        t.plot->setAxisScaleDiv(20, engine.divideScale(1700000040, 1700000040 + (c.ticks - 1) * step, 5, 0, step));
        t.replot();
        t.plot->axisWidget(20)->grab();

        ASSERT_EQ(t.plot->axisScaleDiv(20)->ticks(QwtScaleDiv::MajorTick).size(), c.ticks);
        EXPECT_EQ(shownLabels(*t.plot, draw), QString(c.pattern)) << c.ticks;
        EXPECT_EQ(draw->tickLabel(t.plot->axisWidget(20)->font(), 1700000040).text(), "14 Nov 2023\n22:14:00");

        // Repaints reuse the same labels.
        t.plot->axisWidget(20)->grab();
        EXPECT_EQ(shownLabels(*t.plot, draw), QString(c.pattern)) << c.ticks;
    }
}

TEST(TimeScaleOnPlot, AWheelZoomAfterwardsLabelsEveryTick)
{
    toolstest::ShownPlot t;
    t.plot->resize(1400, 400);
    auto *draw = new InspectableTimeScale(4);
    t.plot->setAxisScaleDraw(20, draw);
    QwtLinearScaleEngine engine;
    t.plot->setAxisScaleDiv(20, engine.divideScale(1700000040, 1700000280, 5, 0, 60));
    t.replot();
    t.plot->axisWidget(20)->grab();
    EXPECT_EQ(shownLabels(*t.plot, draw), "x-x-x");

    evplot::QwtPlotMagnifier magnifier(t.plot.get(), t.axis(20));
    for (int i = 0; i < 40; ++i)
        magnifier.setAxisEnabled(i, i == 20);
    // With only axis 20 enabled on the magnifier, a negative wheel step rescales the time axis
    // alone; afterwards every major tick must carry a label, however many there are.
    toolstest::wheel(t.axis(20), -120);
    t.plot->axisWidget(20)->grab();
    const QString after = shownLabels(*t.plot, draw);
    EXPECT_EQ(after, QString(after.size(), 'x'));
}

TEST(TimeScaleOnPlot, SecondsAxisShowsPlainNumbers)
{
    toolstest::ShownPlot t;
    t.plot->setAxisScaleDraw(20, new TimeScaleSeconds);
    t.scale(20, 0, 3600);
    t.replot();
    const QwtScaleDraw *draw = t.plot->axisScaleDraw(20);
    for (double tick : t.plot->axisScaleDiv(20)->ticks(QwtScaleDiv::MajorTick))
        EXPECT_EQ(draw->label(tick).text(), QString::number(tick, 'g', 6));
    EXPECT_EQ(draw->label(3600).text(), "3600");
}
