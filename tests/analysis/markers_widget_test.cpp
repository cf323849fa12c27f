// The markers on a shown plot, driven by mouse events on its canvas.
#include "markerplot.h"
#include "analysis/markers.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotmarker.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <qwt_scale_div.h>
#include <qwt_text.h>

#include <cmath>
#include <limits>
#include <memory>

TEST_F(MarkerPlot, OneCurveFixedMarkersAndDifferences)
{
    evplot::QwtPlotCurve *c = addCurve(0, {0, 10, 12.5, 20, 30}, {0, 1.0, 0.000123456789, 3, 4});
    Marker marker(c);
    marker.setSecondsMode(true);
    marker.setCurveName(QStringLiteral("Current [A]"), 0);
    marker.setCanvas(canvas());
    marker.setEnabled(true);
    EXPECT_EQ(marker.firstTimeText(), QStringLiteral("------"));
    EXPECT_EQ(marker.deltaTimeText(), QString());

    move(12.5);
    // The dot is centred on the sample's pixel; the cursor line follows.
    const QPoint pixel(int(plot->transform(20, 12.5)), int(plot->transform(0, 0.000123456789)));
    EXPECT_EQ(marker.pos(), pixel - QPoint(5, 5));
    EXPECT_TRUE(marker.lastToolTip().startsWith(QStringLiteral("12.500000000s .:. ")));
    ASSERT_NE(marker.cursorLine(), nullptr);
    EXPECT_TRUE(marker.cursorLine()->isVisible());
    EXPECT_EQ(marker.cursorLine()->parentWidget(), canvas());
    EXPECT_EQ(marker.cursorLine()->x(), pixel.x());
    EXPECT_EQ(marker.cursorLine()->height(), canvas()->height());
    EXPECT_DOUBLE_EQ(marker.cursorLine()->xValue(), 12.5);

    // Second click earlier than the first: the earlier one is shown first.
    send(QEvent::MouseButtonPress, at(12.5), Qt::LeftButton);
    EXPECT_EQ(marker.firstTimeText(), QStringLiteral("12.500000000 s"));
    EXPECT_EQ(marker.firstValueText(), QStringLiteral("0.000123457A"));
    move(10.0);
    send(QEvent::MouseButtonPress, at(10.0), Qt::LeftButton);
    EXPECT_EQ(marker.firstTimeText(), QStringLiteral("10.000000000 s"));
    EXPECT_EQ(marker.firstValueText(), QStringLiteral("1A"));
    EXPECT_EQ(marker.secondTimeText(), QStringLiteral("12.500000000 s"));
    EXPECT_EQ(marker.secondValueText(), QStringLiteral("0.000123457A"));
    EXPECT_EQ(marker.deltaTimeText(), QStringLiteral("2.500000000 s"));
    EXPECT_EQ(marker.deltaValueText(), QStringLiteral("-0.999877A"));
    EXPECT_EQ(marker.fixedMarkerCount(), 2);
    EXPECT_EQ(markersOnPlot(), 2);

    // The third click starts a new measurement.
    move(20.0);
    send(QEvent::MouseButtonPress, at(20.0), Qt::LeftButton);
    EXPECT_EQ(marker.fixedMarkerCount(), 1);
    EXPECT_EQ(marker.firstTimeText(), QStringLiteral("20.000000000 s"));
    EXPECT_EQ(marker.secondTimeText(), QStringLiteral("------"));
    EXPECT_EQ(marker.deltaTimeText(), QStringLiteral("------"));
    EXPECT_EQ(marker.deltaValueText(), QStringLiteral("------"));

    // Cleared: nothing is left on the plot and a late event finds no line.
    marker.clearMarkers();
    EXPECT_EQ(markersOnPlot(), 0);
    EXPECT_EQ(marker.cursorLine(), nullptr);
    move(30.0);
    send(QEvent::MouseButtonPress, at(30.0), Qt::LeftButton);
    EXPECT_EQ(markersOnPlot(), 1);
}

TEST_F(MarkerPlot, OneCurveInDateModeAndOddCurves)
{
    evplot::QwtPlotCurve *c = addCurve(0, {0.5, 10.0, 3662.0, 3990.0}, {1, 2, 3, 4});
    plot->setAxisScale(20, 0, 4000);
    plot->replot();
    Marker marker(c);
    marker.setCurveName(QStringLiteral("Voltage"), 0);
    marker.setCanvas(canvas());
    marker.setEnabled(true);
    // Click before any move: the position (0, 0) is used.
    send(QEvent::MouseButtonPress, QPoint(0, 0), Qt::LeftButton);
    EXPECT_EQ(marker.firstTimeText(), QStringLiteral("01 Jan 1970 .:. 00:00:00.500000"));
    EXPECT_EQ(marker.firstValueText(), QStringLiteral("1"));
    move(3662.0);
    send(QEvent::MouseButtonPress, at(3662.0), Qt::LeftButton);
    // The difference is a duration, not a date.
    EXPECT_EQ(marker.deltaTimeText(), QStringLiteral("01:01:01.500000"));
    marker.clearMarkers();

    // An empty curve and a NaN sample: no snap, no line, no marker.
    evplot::QwtPlotCurve *empty = addCurve(1, {}, {});
    Marker none(empty);
    none.setCanvas(canvas());
    none.setEnabled(true);
    const QPoint before = none.pos();
    move(10.0);
    send(QEvent::MouseButtonPress, at(10.0), Qt::LeftButton);
    EXPECT_EQ(none.pos(), before);
    EXPECT_EQ(none.fixedMarkerCount(), 0);
    none.clearMarkers();

    const double nan = std::numeric_limits<double>::quiet_NaN();
    evplot::QwtPlotCurve *odd = addCurve(2, {0, 10, 20}, {1, nan, 3});
    Marker nanMarker(odd);
    nanMarker.setCanvas(canvas());
    nanMarker.setEnabled(true);
    const QPoint start = nanMarker.pos();
    move(10.0);
    EXPECT_EQ(nanMarker.pos(), start);
    nanMarker.clearMarkers();

    // The all-curves row of a NaN sample says so; the dot stays where it was.
    MarkerAll nanRow(odd, false, {});
    nanRow.setCurveName(QStringLiteral("T [V]"), QStringLiteral("T"), 2);
    nanRow.setCanvas(canvas());
    move(0.0);
    const QPoint onFirst = nanRow.pos();
    move(10.0);
    EXPECT_EQ(nanRow.valueText(), QStringLiteral("nan V"));
    EXPECT_EQ(nanRow.pos(), onFirst);
}

TEST_F(MarkerPlot, AllCurvesReportPointsInCurveOrder)
{
    QVector<double> x{0, 5, 10, 12.5, 20};
    evplot::QwtPlotCurve *c0 = addCurve(0, x, {1, 2, 3, 2.5, 5});
    evplot::QwtPlotCurve *c1 = addCurve(1, x, {6, 7, 8, 9, 10});
    evplot::QwtPlotCurve *c2 = addCurve(2, {0, 7, 14, 21}, {0.1, 0.2, 0.3, 0.4});
    std::vector<std::unique_ptr<MarkerAll>> markers;
    int i = 0;
    for (evplot::QwtPlotCurve *c : {c0, c1, c2}) {
        markers.emplace_back(new MarkerAll(c, i == 0, QVector<int>{0, 4, 12, 5}));
        markers.back()->setSecondsMode(true);
        markers.back()->setCurveName(QStringLiteral("C%1 [V]").arg(i), c->title().text(), i);
        markers.back()->setCanvas(canvas());
        markers.back()->setEnabled(true);
        ++i;
    }
    QList<int> order;
    QStringList times, values;
    for (auto &m : markers)
        QObject::connect(m.get(), &MarkerAll::sendTimeAndValue, [&](int index, const QString &t, const QString &v) {
            order.append(index);
            times.append(t);
            values.append(v);
        });

    move(12.5);
    EXPECT_EQ(markers[0]->timeText(), QStringLiteral("12.500000000 s"));
    EXPECT_EQ(markers[0]->valueText(), QStringLiteral("2.500000 V"));
    EXPECT_EQ(markers[0]->nameText(), QStringLiteral("Curve 0"));
    EXPECT_EQ(markers[0]->rangeText(), QStringLiteral("---")); // sample 3 has code 5
    EXPECT_EQ(markers[1]->rangeText(), QStringLiteral("---"));
    EXPECT_EQ(markers[2]->rangeText(), QStringLiteral("100")); // sample 1 has code 4
    EXPECT_EQ(markers[0]->lastToolTip(), QString()); // no report point yet
    ASSERT_NE(markers[0]->reportLine(), nullptr);
    EXPECT_TRUE(markers[0]->reportLine()->isVisible());
    EXPECT_DOUBLE_EQ(markers[0]->reportLine()->xValue(), 12.5);
    EXPECT_EQ(markers[1]->reportLine(), nullptr);

    // A press held 600 ms is no click.
    click(12.5, 600);
    EXPECT_TRUE(order.isEmpty());
    click(10.0, 400);
    EXPECT_EQ(order, (QList<int>{2, 1, 0}));
    EXPECT_EQ(times.last(), QStringLiteral("10.000000000 s"));
    // As the rows show them, unit included.
    EXPECT_EQ(values, (QStringList{QStringLiteral("0.200000 V"), QStringLiteral("8.000000 V"),
                                   QStringLiteral("3.000000 V")}));
    ASSERT_EQ(markers[0]->reportMarkerCount(), 1);
    EXPECT_EQ(markers[0]->reportMarker(0)->label().text(), QStringLiteral("1"));
    EXPECT_DOUBLE_EQ(markers[0]->reportMarker(0)->xValue(), 10.0);
    // The number is on the canvas, just below its top edge.
    const double labelY = plot->transform(0, markers[0]->reportMarker(0)->yValue());
    EXPECT_GT(labelY, 5.0);
    EXPECT_LT(labelY, 20.0);
    EXPECT_EQ(markers[1]->reportMarkerCount(), 0);

    // The distance from the last point, on the report marker only.
    move(12.5);
    EXPECT_EQ(markers[0]->lastToolTip(), QStringLiteral("2.500000000 s"));
    EXPECT_EQ(markers[1]->lastToolTip(), QString());
    markers[0]->setSecondsMode(false);
    move(12.5);
    EXPECT_EQ(markers[0]->lastToolTip(), QStringLiteral("00:00:02.500000"));
    markers[0]->setSecondsMode(true);

    // A sample left of the visible range changes nothing.
    plot->setAxisScale(20, 11, 100);
    plot->replot();
    move(12.5);
    const QString before = markers[0]->timeText();
    send(QEvent::MouseMove, QPoint(0, 100)); // x 11: its sample 10 is outside
    EXPECT_EQ(markers[0]->timeText(), before);

    // Cleared points: numbering restarts, the distance still counts from 10 s.
    markers[0]->clearReportPoints();
    EXPECT_EQ(markers[0]->reportMarkerCount(), 0);
    EXPECT_DOUBLE_EQ(markers[0]->referenceTime(), 10.0);
    click(20.0);
    EXPECT_EQ(markers[0]->reportMarker(0)->label().text(), QStringLiteral("1"));

    // The report line leaves for the picture; moves go on without it.
    markers[0]->detachReportMarker();
    EXPECT_EQ(markers[0]->reportLine(), nullptr);
    move(12.5);
    markers[0]->createReportMarker();
    ASSERT_NE(markers[0]->reportLine(), nullptr);
    EXPECT_FALSE(markers[0]->reportLine()->isVisible()); // shown at the next move
    move(12.5);
    EXPECT_TRUE(markers[0]->reportLine()->isVisible());
    EXPECT_DOUBLE_EQ(markers[0]->reportLine()->xValue(), 12.5);

    for (auto &m : markers)
        m->endReportMode();
    EXPECT_EQ(markersOnPlot(), 0);
    EXPECT_EQ(markers[0]->reportLine(), nullptr);
}

TEST_F(MarkerPlot, AllCurvesMarkerOfAnEmptyCurveReportsNothing)
{
    evplot::QwtPlotCurve *c = addCurve(0, {}, {});
    MarkerAll m(c, true, {});
    m.setCanvas(canvas());
    QSignalSpy spy(&m, &MarkerAll::sendTimeAndValue);
    click(10.0);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(m.reportMarkerCount(), 0);
    m.endReportMode();
}

TEST_F(MarkerPlot, PlotThatGoesFirstTakesTheItemsAndTheDots)
{
    evplot::QwtPlotCurve *c = addCurve(0, {0, 10, 20, 30}, {1, 2, 3, 4});
    QPointer<MarkerAll> all = new MarkerAll(c, true, {});
    all->setCanvas(canvas());
    QPointer<Marker> one = new Marker(c);
    one->setCanvas(canvas());
    click(10.0); // a report point and a fixed marker
    ASSERT_EQ(all->reportMarkerCount(), 1);
    ASSERT_EQ(one->fixedMarkerCount(), 1);
    ASSERT_EQ(markersOnPlot(), 2);
    // The plot deletes its attached items, then its canvas the dots with them.
    plot.reset();
    EXPECT_TRUE(all.isNull());
    EXPECT_TRUE(one.isNull());
}
