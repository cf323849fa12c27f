// The mean-interval markers and the online marker on a shown plot.
#include "analysis/markerallmean.h"
#include "markerplot.h"
#include "analysis/markeronline.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotmarker.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <qwt_text.h>

#include <memory>

namespace {

// Fixture that adds one helper for building a mean or online marker that is already bound to a
// curve, to the plot's canvas and switched on.
class MeanMarkerPlot : public MarkerPlot
{
protected:
    template <typename M>
    std::unique_ptr<M> marker(evplot::QwtPlotCurve *curve, bool flag, int index, const QString &axisTitle)
    {
        auto m = std::make_unique<M>(curve, flag);
        m->setCurveName(axisTitle, curve->title().text(), index);
        m->setCanvas(plot->canvas());
        m->setEnabled(true);
        return m;
    }
};

// Returns 0, 1, ..., n-1, so range(101) covers the fixture's 0..100 s x axis with one sample per
// second; n of zero or less gives an empty vector.
QVector<double> range(int n)
{
    QVector<double> v;
    for (int i = 0; i < n; ++i)
        v << i;
    return v;
}

} // namespace

TEST_F(MeanMarkerPlot, TwoClicksGiveAnOrderedIntervalAndAThirdStartsAnew)
{
    // A flat 5.0 curve with a sample at every whole second, so each click lands exactly on its own
    // time.
    evplot::QwtPlotCurve *c = addCurve(0, range(101), QVector<double>(101, 5.0));
    auto m = marker<MarkerAllMean>(c, true, 0, QStringLiteral("U [V]"));
    m->setSecondsMode(true);
    QSignalSpy first(m.get(), &MarkerAllMean::updateFirstTime);
    QSignalSpy second(m.get(), &MarkerAllMean::updateSecondTime);

    click(20);
    ASSERT_EQ(first.count(), 1);
    EXPECT_EQ(first.at(0).at(1).toString(), QStringLiteral("20.000000000 s"));
    // Between the clicks the primary marker shows the distance to the first.
    move(23);
    // 23 - 20 = 3 s from the first click, in seconds mode.
    EXPECT_EQ(m->lastToolTip(), QStringLiteral("3.000000000 s"));

    // The second click is earlier than the first. The signal's arguments come out ordered: 5 s,
    // then 20 s, then their difference of 15 s.
    click(5);
    ASSERT_EQ(second.count(), 1);
    EXPECT_EQ(second.at(0).at(1).toString(), QStringLiteral("5.000000000 s"));
    EXPECT_EQ(second.at(0).at(2).toString(), QStringLiteral("20.000000000 s"));
    EXPECT_EQ(second.at(0).at(3).toString(), QStringLiteral("15.000000000 s"));
    EXPECT_EQ(m->firstX(), 5.0);
    EXPECT_EQ(m->secondX(), 20.0);
    EXPECT_EQ(m->timeMarkerCount(), 2);
    move(30);
    // Once both ends are set, there is no distance tooltip.
    EXPECT_TRUE(m->lastToolTip().isEmpty());

    // A third click drops the old interval and becomes the new first end.
    click(40);
    EXPECT_EQ(first.count(), 2);
    EXPECT_EQ(m->timeMarkerCount(), 1);
    EXPECT_EQ(m->clickCount(), 1);
    // The time marker on the plot, the cursor line over the canvas; all gone after clearing.
    EXPECT_EQ(markersOnPlot(), 1);
    ASSERT_NE(m->cursorLine(), nullptr);
    EXPECT_EQ(m->cursorLine()->xValue(), 40.0);
    m->clearMarkers();
    EXPECT_EQ(markersOnPlot(), 0);
    EXPECT_EQ(m->cursorLine(), nullptr);

    // A press held too long is no click.
    click(50, 800);
    // Held 800 ms by the fixture's clock, so updateFirstTime stays at two emissions.
    EXPECT_EQ(first.count(), 2);
}

TEST_F(MeanMarkerPlot, DateModeDurationAndPerCurveTimes)
{
    evplot::QwtPlotCurve *a = addCurve(0, {0, 10, 20}, {1, 1, 1});
    // Samples 7 s apart against curve a's 10 s, so one click snaps each curve to a different
    // sample.
    evplot::QwtPlotCurve *b = addCurve(1, {0, 7, 14, 21}, {2, 2, 2, 2});
    evplot::QwtPlotCurve *empty = addCurve(2, {}, {});
    auto ma = marker<MarkerAllMean>(a, true, 0, QStringLiteral("U [V]"));
    auto mb = marker<MarkerAllMean>(b, false, 1, QStringLiteral("I [A]"));
    auto me = marker<MarkerAllMean>(empty, false, 2, QStringLiteral("T [C]"));
    QSignalSpy secondA(ma.get(), &MarkerAllMean::updateSecondTime);
    QSignalSpy firstB(mb.get(), &MarkerAllMean::updateFirstTime);
    QSignalSpy firstE(me.get(), &MarkerAllMean::updateFirstTime);

    // At 15, curve a snaps to 10 and curve b to 14, the last sample at or before the cursor.
    click(15);
    ASSERT_EQ(firstB.count(), 1);
    EXPECT_EQ(mb->referenceTime(), -1.0); // only the primary shows a distance
    EXPECT_TRUE(mb->lastToolTip().isEmpty());
    EXPECT_EQ(firstE.count(), 0);
    EXPECT_FALSE(me->canReport());
    EXPECT_EQ(ma->firstX(), 10.0);
    EXPECT_EQ(mb->firstX(), 14.0);

    // Both curves snap to 0. Curve a's interval 0..10 is shown as a duration, not in seconds,
    // since seconds mode was not set.
    click(0.5);
    ASSERT_EQ(secondA.count(), 1);
    EXPECT_EQ(secondA.at(0).at(3).toString(), QStringLiteral("00:00:10.000000"));
    EXPECT_EQ(mb->firstX(), 0.0);
    EXPECT_EQ(mb->secondX(), 14.0);
    EXPECT_EQ(mb->timeMarkerCount(), 0); // only the primary draws
}

TEST_F(MeanMarkerPlot, OnlineMarkerReportsTimeAndValueInsideTheRange)
{
    // The sample at 200 lies beyond the 0..100 axis, so the later move at 99 still finds 40.
    evplot::QwtPlotCurve *c = addCurve(0, {10, 20, 30, 40, 200}, {1, 2.5, 3, 4, 5});
    evplot::QwtPlotCurve *d = addCurve(1, {10, 20, 30, 40}, {7, 7, 7, 7});
    auto m = marker<MarkerOnline>(c, true, 0, QStringLiteral("U [V]"));
    auto n = marker<MarkerOnline>(d, false, 1, QStringLiteral("I [A]"));
    QSignalSpy sent(m.get(), &MarkerOnline::sendTimeAndValueOnline);

    move(25);
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent.at(0).at(0).toInt(), 0);
    EXPECT_EQ(sent.at(0).at(2).toString(), QStringLiteral("2.500000 V"));
    // Without setSecondsMode the online time still uses the absolute date format.
    EXPECT_EQ(sent.at(0).at(1).toString(), formatAbsoluteTime(20)); // always date and time
    EXPECT_EQ(m->unit(), QStringLiteral("V"));
    EXPECT_EQ(m->nameText(), QStringLiteral("Curve 0"));
    ASSERT_NE(m->cursorLine(), nullptr);
    EXPECT_EQ(m->cursorLine()->xValue(), 20.0);
    EXPECT_EQ(n->cursorLine(), nullptr);

    // A sample found outside the shown time range is not taken.
    plot->setAxisScale(20, 25, 100);
    plot->replot();
    sent.clear();
    move(27);
    EXPECT_EQ(sent.count(), 0); // the sample at or before is 20
    move(99);
    EXPECT_EQ(sent.count(), 1); // 40 is inside
    EXPECT_EQ(sent.at(0).at(2).toString(), QStringLiteral("4.000000 V"));
    m->detachMarker();
    EXPECT_EQ(m->cursorLine(), nullptr);
    m->detachMarker(); // twice is harmless
}

TEST_F(MeanMarkerPlot, APlotDestroyedUnderItsMarkersTakesTheirItemsAlong)
{
    evplot::QwtPlotCurve *c = addCurve(0, range(101), QVector<double>(101, 5.0));
    // Children of the canvas: deleted after the plot has deleted its items.
    MarkerAllMean *mean = marker<MarkerAllMean>(c, true, 0, QStringLiteral("U [V]")).release();
    MarkerOnline *online = marker<MarkerOnline>(c, true, 0, QStringLiteral("U [V]")).release();
    QPointer<MarkerAllMean> watch(mean);
    click(10);
    click(20);
    ASSERT_EQ(mean->timeMarkerCount(), 2);
    ASSERT_NE(online->cursorLine(), nullptr);
    // Destroying the plot must also delete the released markers, which the QPointer checks as it
    // turns null.
    plot.reset();
    EXPECT_TRUE(watch.isNull());
}
