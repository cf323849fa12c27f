/*
 * Checks the axis set of the plot widget: a new plot makes forty scale widgets and enables only
 * ids 0 and 20, and every accessor ignores an id outside 0 to 39. Autoscale follows the visible
 * items attached to an axis until a fixed scale is set, and skips samples that are not finite.
 * Canvas maps for disabled axes span the canvas minus a 4 pixel margin, while enabled axes follow
 * their scale widget. Tick labels get enough significant digits to tell the ticks apart and are
 * written in the default locale's number format.
 */
#include "plottestutil.h"

#include "plot/framework/plotcurve.h"
#include "plot/framework/plotlayout.h"
#include "plot/framework/plotscaledraw.h"

#include <QLocale>
#include <QSet>

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <qwt_scale_widget.h>
#include <qwt_text_label.h>

using evplot::QwtPlot;
using evplot::QwtPlotCurve;

TEST(PlotAxes, NewPlotHasFortyNamedScalesWithOnlyAxes0And20Enabled)
{
    QwtPlot plot;
    // All forty scale widgets exist as children from the start, whether or not their axis is
    // enabled.
    EXPECT_EQ(plot.findChildren<QwtScaleWidget *>().size(), 40);
    // Streaming the id makes a failing expectation name the axis that broke.
    for (int id = 0; id < 40; ++id)
        EXPECT_EQ(plot.axisEnabled(id), id == 0 || id == 20) << id;

    struct Case { int id; const char *name; };
    // The object name carries the id and the side. The cases take the first id of each group and
    // one further id inside it, so an off-by-one at a group edge shows up.
    const Case cases[] = {{0, "QwtPlotAxis[0]_YLeft"}, {9, "QwtPlotAxis[9]_YLeft"},
                          {10, "QwtPlotAxis[10]_YRight"}, {17, "QwtPlotAxis[17]_YRight"},
                          {20, "QwtPlotAxis[20]_XBottom"}, {29, "QwtPlotAxis[29]_XBottom"},
                          {30, "QwtPlotAxis[30]_XTop"}, {39, "QwtPlotAxis[39]_XTop"}};
    for (const Case &c : cases) {
        ASSERT_NE(plot.axisWidget(c.id), nullptr);
        EXPECT_EQ(plot.axisWidget(c.id)->objectName(), QString(c.name));
    }
    // Alignment follows the group an id falls in: 17 is in the right group and 35 in the top
    // group.
    EXPECT_EQ(plot.axisWidget(17)->alignment(), QwtScaleDraw::RightScale);
    EXPECT_EQ(plot.axisWidget(35)->alignment(), QwtScaleDraw::TopScale);
    EXPECT_EQ(plot.canvas()->objectName(), QString("QwtPlotCanvas"));
    EXPECT_EQ(plot.titleLabel()->objectName(), QString("QwtPlotTitle"));

    plottest::showPlot(plot);
    int visible = 0;
    for (QwtScaleWidget *w : plot.findChildren<QwtScaleWidget *>())
        visible += w->isVisible();
    // Showing the plot makes only the widgets of the two enabled axes visible; the other 38 stay
    // hidden.
    EXPECT_EQ(visible, 2);
    for (int id : {0, 20}) {
        // Before any item is attached, both default axes hold the stored range 0 to 1000.
        EXPECT_DOUBLE_EQ(plot.axisInterval(id).minValue(), 0.0);
        EXPECT_DOUBLE_EQ(plot.axisInterval(id).maxValue(), 1000.0);
    }
}

TEST(PlotAxes, IdsOutsideTheFortyAreIgnored)
{
    QwtPlot plot;
    // Ids just past each end and far past them, including -40, which would land on a valid id if
    // it were shifted by forty.
    for (int id : {-1, 40, 41, -40, 1000}) {
        // Every setter has to accept a bad id without crashing and without touching any real axis.
        plot.enableAxis(id, true);
        plot.setAxisScale(id, 1, 2);
        plot.setAxisAutoScale(id, false);
        plot.setAxisTitle(id, "x");
        plot.setAxisMaxMajor(id, 3);
        EXPECT_EQ(plot.axisWidget(id), nullptr);
        EXPECT_EQ(plot.axisScaleEngine(id), nullptr);
        EXPECT_EQ(plot.axisScaleDiv(id), nullptr);
        EXPECT_FALSE(plot.axisEnabled(id));
        EXPECT_DOUBLE_EQ(plot.axisStepSize(id), 0.0);
        EXPECT_TRUE(plot.axisTitle(id).isEmpty());
        // A bad id gives a default interval (min 0, max -1), which is invalid because max is below
        // min.
        EXPECT_FALSE(plot.axisInterval(id).isValid());
        EXPECT_DOUBLE_EQ(plot.axisInterval(id).minValue(), 0.0);
        EXPECT_DOUBLE_EQ(plot.axisInterval(id).maxValue(), -1.0);
        // Both directions of transform return 0 for a bad id instead of using some other axis's
        // map.
        EXPECT_DOUBLE_EQ(plot.transform(id, 5.0), 0.0);
        EXPECT_DOUBLE_EQ(plot.invTransform(id, 5), 0.0);
        // the default map: identity
        EXPECT_DOUBLE_EQ(plot.canvasMap(id).transform(7.0), 7.0);
        // The layout also treats a bad id as having no margin and no scale rectangle.
        EXPECT_EQ(plot.plotLayout()->canvasMargin(id), 0);
        EXPECT_TRUE(plot.plotLayout()->scaleRect(id).isEmpty());
    }
    // After all those setters, the enabled set is unchanged, so no bad id was folded onto a real
    // axis.
    for (int id = 0; id < 40; ++id)
        EXPECT_EQ(plot.axisEnabled(id), id == 0 || id == 20);
}

TEST(PlotAxes, AutoscaleFollowsTheItemsOfEachAxis)
{
    QwtPlot plot;
    auto *curve = new QwtPlotCurve("c");
    // x goes to the default bottom axis 20 and y to axis 3, which is never enabled here.
    curve->setAxes(20, 3);
    curve->setSamples(QVector<double>{0, 5, 10}, QVector<double>{-3, 4, 1});
    curve->attach(&plot);
    plot.replot();

    // y samples run from -3 to 4 (span 7). The interval must cover them, and a width under 20
    // shows it was fitted to the data instead of left at 0 to 1000.
    const QwtInterval y = plot.axisInterval(3);
    EXPECT_LE(y.minValue(), -3.0);
    EXPECT_GE(y.maxValue(), 4.0);
    EXPECT_LT(y.width(), 20.0);
    const QwtInterval x = plot.axisInterval(20);
    EXPECT_LE(x.minValue(), 0.0);
    EXPECT_GE(x.maxValue(), 10.0);
    EXPECT_LT(x.width(), 20.0);
    // an axis no item uses keeps its stored range
    EXPECT_DOUBLE_EQ(plot.axisInterval(0).maxValue(), 1000.0);
    // a disabled axis is still divided
    EXPECT_TRUE(plot.axisScaleDivValid(3));
    EXPECT_FALSE(plot.axisEnabled(3));

    // hidden items and items without the autoscale attribute do not count
    curve->hide();
    // Switching autoscale off and on with the only item hidden has to leave nothing behind.
    // setAxisScale then turns autoscale off, and the next line turns it back on.
    plot.setAxisAutoScale(3, false);
    plot.setAxisAutoScale(3, true);
    plot.setAxisScale(3, 0, 1000);
    plot.setAxisAutoScale(3, true);
    plot.replot();
    // With no visible item to fit, autoscale keeps the 0 to 1000 just stored.
    EXPECT_DOUBLE_EQ(plot.axisInterval(3).maxValue(), 1000.0);
}

TEST(PlotAxes, FixedScaleStaysUntilAutoscaleIsSwitchedBackOn)
{
    QwtPlot plot;
    // Setting an explicit scale switches autoscale off, as the next line checks.
    plot.setAxisScale(5, -2, 7);
    EXPECT_FALSE(plot.axisAutoScale(5));
    auto *curve = new QwtPlotCurve("c");
    curve->setAxes(20, 5);
    // The data reaches -30 to 30, far beyond the fixed -2 to 7, so a replot that refitted the axis
    // would show up at once.
    curve->setSamples(QVector<double>{0, 1}, QVector<double>{-30, 30});
    curve->attach(&plot);
    plot.replot();
    EXPECT_DOUBLE_EQ(plot.axisInterval(5).minValue(), -2.0);
    EXPECT_DOUBLE_EQ(plot.axisInterval(5).maxValue(), 7.0);
    // A second replot must not drift from the fixed range.
    plot.replot();
    EXPECT_DOUBLE_EQ(plot.axisInterval(5).maxValue(), 7.0);

    // Only turning autoscale back on lets the next replot fit the data.
    plot.setAxisAutoScale(5, true);
    plot.replot();
    EXPECT_LE(plot.axisInterval(5).minValue(), -30.0);
    EXPECT_GE(plot.axisInterval(5).maxValue(), 30.0);
}

TEST(PlotAxes, NonFiniteSamplesDoNotMoveTheAutoscale)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QwtPlot plot;
    auto *curve = new QwtPlotCurve("c");
    curve->setAxes(20, 1);
    // A sample counts only when both of its coordinates are finite. Index 0 (y NaN), 2 (y -inf), 3
    // (x inf) and 5 (x NaN) drop out, which leaves (1,2) and (4,5).
    curve->setSamples(QVector<double>{0, 1, 2, inf, 4, nan}, QVector<double>{nan, 2, -inf, 9, 5, 1});
    curve->attach(&plot);
    plot.replot();
    const QwtInterval x = plot.axisInterval(20), y = plot.axisInterval(1);
    ASSERT_TRUE(std::isfinite(x.minValue()) && std::isfinite(x.maxValue()));
    ASSERT_TRUE(std::isfinite(y.minValue()) && std::isfinite(y.maxValue()));
    // finite samples: (1,2) and (4,5)
    EXPECT_LE(x.minValue(), 1.0);
    EXPECT_GE(x.maxValue(), 4.0);
    // Sample 3 has the finite y 9 but an infinite x. The bounds under 10 and under 9 show that
    // neither coordinate of a dropped sample widens a range.
    EXPECT_LT(x.maxValue(), 10.0);
    EXPECT_LE(y.minValue(), 2.0);
    EXPECT_GE(y.maxValue(), 5.0);
    EXPECT_LT(y.maxValue(), 9.0);

    // nothing finite at all: the axis keeps its range
    curve->setSamples(QVector<double>{nan, inf}, QVector<double>{1, 2});
    // Setting a fixed scale and re-enabling autoscale gives the axis a known stored range. With no
    // finite sample, the replot has to leave it as it is.
    plot.setAxisScale(1, 0, 1000);
    plot.setAxisAutoScale(1, true);
    plot.replot();
    EXPECT_DOUBLE_EQ(plot.axisInterval(1).minValue(), 0.0);
    EXPECT_DOUBLE_EQ(plot.axisInterval(1).maxValue(), 1000.0);
}

TEST(PlotAxes, ItemOnADisabledAxisUsesTheCanvasMinusItsMargin)
{
    QwtPlot plot;
    plottest::CountingItem *item = new plottest::CountingItem;
    // Axis 5 is in the left group but never enabled, so it has no visible widget for its map to
    // follow.
    item->setAxes(20, 5);
    item->attach(&plot);
    plottest::showPlot(plot);
    plottest::canvasImage(plot);
    EXPECT_GE(item->draws, 1);

    const QRect contents = plot.canvas()->contentsRect();
    const QwtScaleMap map = plot.canvasMap(5);
    // The vertical map runs upward: the scale minimum maps 4 pixels above the contents' bottom,
    // and the maximum maps 4 below its top.
    EXPECT_DOUBLE_EQ(map.p1(), contents.bottom() - 4);
    EXPECT_DOUBLE_EQ(map.p2(), contents.top() + 4);
    // Axis 25 is a disabled bottom-group axis. Its map runs left to right, inset by the same 4
    // pixels.
    const QwtScaleMap x = plot.canvasMap(25);
    EXPECT_DOUBLE_EQ(x.p1(), contents.left() + 4);
    EXPECT_DOUBLE_EQ(x.p2(), contents.right() - 4);
}

TEST(PlotAxes, EnabledAxisMapFollowsItsScaleWidget)
{
    QwtPlot plot;
    plottest::showPlot(plot);
    const QwtScaleWidget *w = plot.axisWidget(0);
    const QwtScaleMap map = plot.canvasMap(0);
    // The map is in canvas coordinates: the widget's top plus its start border, moved by the
    // canvas's own offset.
    const double start = w->y() + w->startBorderDist() - plot.canvas()->y();
    const double length = w->height() - w->startBorderDist() - w->endBorderDist();
    // On a vertical axis the minimum sits at the far end (start + length), so 0 maps to the bottom
    // and the default maximum 1000 maps to the top.
    EXPECT_DOUBLE_EQ(map.p1(), start + length);
    EXPECT_DOUBLE_EQ(map.p2(), start);
    EXPECT_DOUBLE_EQ(plot.transform(0, 0.0), start + length);
    EXPECT_DOUBLE_EQ(plot.transform(0, 1000.0), start);
}

TEST(PlotAxes, TitleLabelShowsOnlyWithText)
{
    QwtPlot plot;
    plottest::showPlot(plot);
    // With an empty title the label stays hidden even though the plot is shown.
    EXPECT_FALSE(plot.titleLabel()->isVisible());
    plot.setTitle("Rec");
    EXPECT_TRUE(plot.titleLabel()->isVisible());
    EXPECT_EQ(plot.title().text(), QString("Rec"));
    // The layout reserves height for the title once it has text.
    EXPECT_GT(plot.plotLayout()->titleRect().height(), 0);
    // Clearing the text hides the label again.
    plot.setTitle("");
    EXPECT_FALSE(plot.titleLabel()->isVisible());
}

// A curve that hardly moves (a derived mean of 12 V) gets ticks a millionth
// apart: the labels carry as many digits as it takes to tell them apart,
// and an ordinary axis keeps the six significant digits it always had.
TEST(PlotAxes, TickLabelsTellEveryTickApart)
{
    QwtPlot plot;
    auto *curve = new QwtPlotCurve;
    // The samples differ by 2e-6 around 12. At six significant digits all three would print as
    // "12", so the labels have to gain digits.
    const double ys[] = {12.0 - 2e-6, 12.0, 12.0 + 2e-6};
    const double xs[] = {0, 1, 2};
    curve->setSamples(xs, ys, 3);
    curve->attach(&plot);
    plottest::showPlot(plot);
    plot.replot();

    // The curve uses the default axes, so its y ticks are on axis 0.
    const QList<double> ticks = plot.axisScaleDiv(0)->ticks(QwtScaleDiv::MajorTick);
    ASSERT_GE(ticks.size(), 3);
    QStringList labels;
    for (double t : ticks)
        labels << plot.axisScaleDraw(0)->label(t).text();
    // Equal set size and tick count means no two labels are the same.
    EXPECT_EQ(QSet<QString>(labels.begin(), labels.end()).size(), ticks.size()) << labels.join(' ').toStdString();
    EXPECT_TRUE(labels.contains(QLocale().toString(12.0, 'g', 6))) << labels.join(' ').toStdString();

    // Significant digits each set of ticks needs; the text is the locale's.
    struct Case { QList<double> ticks; int digits; };
    // Worked digit counts. Ticks 0.5 apart need no more than the default 6. Ticks 1e-6 apart near
    // 12 need 2 integer digits plus 6 decimals, 8 in all. For 1234567.5 against 1234568, 7 integer
    // digits plus one decimal also make 8.
    const Case cases[] = {
        {{0.0, 0.5, 1.0, 1.5}, 6},
        {{11.999998, 11.999999, 12.0, 12.000001}, 8},
        {{1234567.5, 1234568.0}, 8},
    };
    for (const Case &c : cases) {
        evplot::QwtValueScaleDraw draw;
        // The ticks are passed as the major list only (the minor and medium lists are empty), so
        // label() sees just these values.
        draw.setScaleDiv(QwtScaleDiv(c.ticks.first(), c.ticks.last(), QList<double>(), QList<double>(), c.ticks));
        QStringList shown, expected;
        for (double t : c.ticks) {
            shown << draw.label(t).text();
            expected << QLocale().toString(t, 'g', c.digits);
        }
        EXPECT_EQ(shown, expected);
    }
}

// Tick labels are written as the user's language writes numbers: under
// German five thousand is "5.000" and a half "0,5", never "5,000" (which
// reads as five). A power axis of tens of megawatts is written out and
// grouped the same way, not "4e+07" beside another axis's "6,000".
TEST(PlotAxes, TickLabelsFollowTheLanguagesNumbers)
{
    // Scope guard for the default locale. The member before is initialised before the constructor
    // body runs, so it holds the locale that was in force before setDefault.
    struct DefaultLocale
    {
        explicit DefaultLocale(const QLocale &l) { QLocale::setDefault(l); }
        ~DefaultLocale() { QLocale::setDefault(before); }
        // The destructor restores this value, even when an expectation in the loop fails.
        const QLocale before;
    };
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale brazil(QLocale::Portuguese, QLocale::Brazil);
    const QList<double> small{0.0, 0.5, 5000.0, 12500.0};
    const QList<double> large{-2e7, 0.0, 2e7, 4e7};
    const QList<double> huge{0.0, 1e15, 2e15};
    struct Case { QLocale locale; QList<double> ticks; QStringList labels; };
    const Case cases[] = {
        {german, small, {"0", "0,5", "5.000", "12.500"}},
        {english, small, {"0", "0.5", "5,000", "12,500"}},
        {brazil, small, {"0", "0,5", "5.000", "12.500"}},
        {german, large, {"-20.000.000", "0", "20.000.000", "40.000.000"}},
        {english, large, {"-20,000,000", "0", "20,000,000", "40,000,000"}},
        {brazil, large, {"-20.000.000", "0", "20.000.000", "40.000.000"}},
        // Ticks a tenth apart keep their tenths.
        {english, {1e7, 1e7 + 0.1, 1e7 + 0.2}, {"10,000,000", "10,000,000.1", "10,000,000.2"}},
        // The C locale groups no digits, on any axis.
        {QLocale::c(), large, {"-20000000", "0", "20000000", "40000000"}},
        // Beyond whole digits a double can tell apart, the exponent stays.
        {english, huge, {"0", "1e+15", "2e+15"}},
    };
    for (const Case &c : cases) {
        // One guard per case, so each case starts from the locale it names and the previous
        // default comes back at the end of the iteration.
        const DefaultLocale scope(c.locale);
        evplot::QwtValueScaleDraw values;
        values.setScaleDiv(QwtScaleDiv(c.ticks.first(), c.ticks.last(), QList<double>(), QList<double>(), c.ticks));
        QStringList shown;
        for (double t : c.ticks)
            shown << values.label(t).text();
        // The locale name in the message tells which case failed.
        EXPECT_EQ(shown, c.labels) << c.locale.name().toStdString();
    }
}
