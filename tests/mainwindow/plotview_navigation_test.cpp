// Navigation in the offline plot through real events: wheel zoom with level
// of detail, scroll, rubber band and go-back, the x-scale switch, the legend
// and function keys, dots and y-axis commands, and their action-log lines.
#include "plotview_fixture.h"

#include "plot/timescale.h"

#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_symbol.h>

namespace {

using P = PlotViewProbe;

double visibleWidth(MainWindow &w)
{
    const QwtScaleDiv *div = P::plot(w)->axisScaleDiv(20);
    return div->upperBound() - div->lowerBound();
}

} // namespace

TEST_F(PlotViewTest, WheelIntoDetailReachesTheFinerLevelAndOutAgainTheCoarser)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 120000}, {1, 120000}});
    auto w = startWithView();
    w->plotView()->openRecordInPlot(record);
    ASSERT_EQ(P::levels(*w), (QList<int>{1, 1}));
    P::setDeferral(*w, 100);
    QWidget *timeAxis = P::plot(*w)->axisWidget(20);

    // Ten notches towards the user: the range gets narrower each time.
    const double before = visibleWidth(*w);
    for (int i = 0; i < 10; ++i)
        wheel(timeAxis, -120);
    EXPECT_LT(visibleWidth(*w), before * 0.4);
    EXPECT_EQ(P::levels(*w), (QList<int>{1, 1})) << "reloaded before the pause";
    ASSERT_TRUE(waitFor([&] { return P::levels(*w) == QList<int>{0, 0}; }, 120000));

    // The curves hold level-0 samples of the window and its margins.
    const double lower = axisLower(*w, 20), upper = axisUpper(*w, 20);
    const evplot::QwtPlotCurve *c = P::curves(*w).at(0);
    EXPECT_LE(c->sample(0).x(), lower);
    EXPECT_GE(c->sample(int(c->dataSize()) - 1).x(), upper);
    EXPECT_NEAR(c->sample(1).x() - c->sample(0).x(), 0.01, 1e-6);

    // Out again: the window outgrows the samples and the level climbs.
    for (int i = 0; i < 25; ++i)
        wheel(timeAxis, 120);
    ASSERT_TRUE(waitFor([&] { return P::levels(*w) == QList<int>{1, 1}; }, 120000));

    // The view was stored.
    EXPECT_NEAR(P::config(*w)->xMin(), axisLower(*w, 20), 1e-6);
    EXPECT_EQ(P::config(*w)->channelLevel(0), 1);

    w.reset(); // the log is complete once closed
    const QString log = actionLogText();
    EXPECT_EQ(log.count(QStringLiteral("ZOOM_IN:      [Expanding with wheel] ")), 10);
    EXPECT_EQ(log.count(QStringLiteral("ZOOM_OUT:     [Retracting with wheel] ")), 25);
    EXPECT_TRUE(log.contains(QStringLiteral("ZOOM_IN:      [Channel 0: jumped to new level. Actual Level: 0] ")));
    EXPECT_TRUE(log.contains(QStringLiteral("ZOOM_IN:      [Updating screen / Finished Zoom-in] ")));
    EXPECT_TRUE(log.contains(QStringLiteral("; CanJump=true.")));
    EXPECT_TRUE(log.contains(QStringLiteral("ZOOM_OUT:     [Updating screen / Finished Zoom-out] ")));
}

TEST_F(PlotViewTest, ScrollReloadsOnlyWhenTheWindowLeavesTheLoadedSamples)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 120000}});
    auto w = startWithView();
    w->plotView()->openRecordInPlot(record);
    P::setDeferral(*w, 100);
    QWidget *timeAxis = P::plot(*w)->axisWidget(20);
    for (int i = 0; i < 12; ++i)
        wheel(timeAxis, -120);
    ASSERT_TRUE(waitFor([&] { return P::levels(*w) == QList<int>{0}; }, 120000));
    const evplot::QwtPlotCurve *c = P::curves(*w).at(0);
    const double loadedEnd = c->sample(int(c->dataSize()) - 1).x();

    // Drag the time axis to the left by most of its width: the window moves right.
    const QPoint from(timeAxis->width() - 20, timeAxis->height() / 2);
    const QPoint to(20, timeAxis->height() / 2);
    drag(timeAxis, from, to, Qt::LeftButton);
    settle();
    EXPECT_GT(axisUpper(*w, 20), loadedEnd) << "the drag did not pan the axis";
    ASSERT_TRUE(waitFor([&] { return c->sample(int(c->dataSize()) - 1).x() >= axisUpper(*w, 20); }, 120000));
    EXPECT_EQ(P::levels(*w), QList<int>{0});

    // A small drag within the loaded samples reloads nothing.
    const size_t size = c->dataSize();
    const double first = c->sample(0).x();
    drag(timeAxis, QPoint(100, 5), QPoint(110, 5), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !P::zoomTimer(*w)->scrollPending(); })) << "the deferred scroll never ran";
    settle();
    EXPECT_EQ(P::curves(*w).at(0)->dataSize(), size);
    EXPECT_DOUBLE_EQ(P::curves(*w).at(0)->sample(0).x(), first);

    w.reset();
    const QString log = actionLogText();
    EXPECT_TRUE(log.contains(QStringLiteral("SCROLL:       [Mouse pressed, time event canceled until user release the button.] ")));
    EXPECT_TRUE(log.contains(QStringLiteral("SCROLL:       [Mouse released, restart time (2 seconds) to scroll event start.] ")));
    EXPECT_TRUE(log.contains(QStringLiteral("SCROLL:       [Channel 0 needs to load more points, blank space.] ")));
    EXPECT_TRUE(log.contains(QStringLiteral("SCROLL:       [Updating screen / Scroll finished] ")));
    EXPECT_TRUE(log.contains(QStringLiteral("SCROLL:       [Channel 0 does not need to load more points, still points on the buffer.] ")));
}

TEST_F(PlotViewTest, RubberBandDraggedEitherWayAndTypedRangeGoFinerAndBackAgain)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 120000}, {1, 120000}});
    auto w = startWithView();
    w->plotView()->openRecordInPlot(record);
    evplot::QwtPlotCanvas *canvas = P::plot(*w)->canvas();
    const double base = WrittenRecording::kBase;
    const double wholeLower = axisLower(*w, 20), wholeUpper = axisUpper(*w, 20);
    const int x1 = int(P::plot(*w)->transform(20, base + 500.0));
    const int x2 = int(P::plot(*w)->transform(20, base + 520.0));
    // Right to left: the same band.
    drag(canvas, QPoint(x2, canvas->height() - 30), QPoint(x1, 30), Qt::LeftButton);
    waitForAxisFollow(*w);
    EXPECT_EQ(P::levels(*w), (QList<int>{0, 0}));
    ASSERT_EQ(P::historyStarts(*w).size(), 1);
    EXPECT_DOUBLE_EQ(P::historyStarts(*w).at(0), wholeLower);
    EXPECT_DOUBLE_EQ(P::historyEnds(*w).at(0), wholeUpper);
    const evplot::QwtPlotCurve *c = P::curves(*w).at(1);
    EXPECT_GT(c->dataSize(), 1500u);
    EXPECT_NEAR(c->sample(0).x(), base + 500.0, 0.2);

    // A typed range wider than the loaded samples stays bounded.
    P::reloadTyped(*w, base + 100.0, base + 1100.0, axisLower(*w, 20), axisUpper(*w, 20));
    EXPECT_EQ(P::historyStarts(*w).size(), 2);
    EXPECT_LE(P::curves(*w).at(0)->dataSize(), 2u * 65536u);
    EXPECT_DOUBLE_EQ(axisLower(*w, 20), base + 100.0);

    // Two steps back: the band's view, then the whole recording at level 1.
    for (int i = 0; i < 2; ++i) {
        mouse(canvas, QEvent::MouseButtonPress, QPoint(60, 60), Qt::RightButton, Qt::RightButton);
        mouse(canvas, QEvent::MouseButtonRelease, QPoint(60, 60), Qt::RightButton, Qt::NoButton);
        settle();
    }
    EXPECT_TRUE(P::historyStarts(*w).isEmpty());
    EXPECT_EQ(P::levels(*w), (QList<int>{1, 1}));
    EXPECT_DOUBLE_EQ(axisLower(*w, 20), wholeLower);
    EXPECT_DOUBLE_EQ(axisUpper(*w, 20), wholeUpper);
    // With an empty history: the whole recording at its coarsest level.
    mouse(canvas, QEvent::MouseButtonPress, QPoint(60, 60), Qt::RightButton, Qt::RightButton);
    mouse(canvas, QEvent::MouseButtonRelease, QPoint(60, 60), Qt::RightButton, Qt::NoButton);
    settle();
    EXPECT_EQ(P::levels(*w), (QList<int>{1, 1}));
    EXPECT_NEAR(axisLower(*w, 20), base, 1e-6);
}

// A curve's level is kept once, by channel, in the open recording; the
// stored view copies it after every step, and the zoom history keeps only the
// levels going back returns to. The stored view never shows another level.
TEST_F(PlotViewTest, TheStoredViewKeepsTheLevelEveryNavigationLeaves)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 120000}, {1, 120000}});
    auto w = startWithView();
    w->plotView()->openRecordInPlot(record);
    P::setDeferral(*w, 1);
    evplot::QwtPlotCanvas *canvas = P::plot(*w)->canvas();
    QWidget *timeAxis = P::plot(*w)->axisWidget(20);
    auto stored = [&] { return QList<int>{P::config(*w)->channelLevel(0), P::config(*w)->channelLevel(1)}; };
    auto notch = [&](int delta) {
        wheel(timeAxis, delta);
        ASSERT_TRUE(waitFor([&] { return !P::zoomTimer(*w)->zoomPending(); }, 120000));
        settle();
    };
    auto back = [&] {
        mouse(canvas, QEvent::MouseButtonPress, QPoint(60, 60), Qt::RightButton, Qt::RightButton);
        mouse(canvas, QEvent::MouseButtonRelease, QPoint(60, 60), Qt::RightButton, Qt::NoButton);
        settle();
    };
    QList<QList<int>> seen{P::levels(*w)};
    EXPECT_EQ(stored(), seen.last()) << "opened";

    const double base = WrittenRecording::kBase;
    const int x1 = int(P::plot(*w)->transform(20, base + 500.0));
    const int x2 = int(P::plot(*w)->transform(20, base + 520.0));
    drag(canvas, QPoint(x1, 30), QPoint(x2, canvas->height() - 30), Qt::LeftButton);
    waitForAxisFollow(*w);
    seen.append(P::levels(*w));
    EXPECT_EQ(stored(), seen.last()) << "band";
    for (int i = 0; i < 12; ++i) {
        notch(120);
        seen.append(P::levels(*w));
        EXPECT_EQ(stored(), seen.last()) << "wheel out " << i;
    }
    for (int i = 0; i < 12; ++i) {
        notch(-120);
        seen.append(P::levels(*w));
        EXPECT_EQ(stored(), seen.last()) << "wheel in " << i;
    }
    back();
    seen.append(P::levels(*w));
    EXPECT_EQ(stored(), seen.last()) << "back";
    MainWindowProbe::ui(*w)->actionChangeXScale->trigger();
    seen.append(P::levels(*w));
    EXPECT_EQ(stored(), seen.last()) << "x scale";
    // The steps went through both levels.
    EXPECT_TRUE(seen.contains(QList<int>{0, 0}));
    EXPECT_TRUE(seen.contains(QList<int>{1, 1}));
}

TEST_F(PlotViewTest, XScaleSwitchReloadsEveryCurveFromTheOtherTimeColumn)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{2, 3000}, {5, 3000}});
    auto w = startWithView();
    w->plotView()->openRecordInPlot(record);
    QAction *action = MainWindowProbe::ui(*w)->actionChangeXScale;
    action->trigger();
    ASSERT_TRUE(P::inSeconds(*w));
    EXPECT_NE(dynamic_cast<const TimeScaleSeconds *>(P::plot(*w)->axisScaleDraw(20)), nullptr);
    EXPECT_EQ(P::plot(*w)->axisTitle(20).text(), translateText("Tk:Evrin-Viewer:X_AXIS_SEC_TITLE"));
    // Each curve keeps its own channel (values start at the channel number).
    EXPECT_EQ(P::curves(*w).at(1)->sample(0), QPointF(0.0, 5.0));
    EXPECT_DOUBLE_EQ(axisLower(*w, 20), 0.0);
    EXPECT_TRUE(P::dock(*w)->windowTitle().endsWith(QStringLiteral("29.99s"))) << qPrintable(P::dock(*w)->windowTitle());
    EXPECT_TRUE(P::historyStarts(*w).isEmpty());

    action->trigger();
    EXPECT_FALSE(P::inSeconds(*w));
    EXPECT_EQ(P::curves(*w).at(1)->sample(0), QPointF(WrittenRecording::kBase, 5.0));
    EXPECT_NE(dynamic_cast<const TimeScale *>(P::plot(*w)->axisScaleDraw(20)), nullptr);
    // The zoomer works in the new scale.
    ASSERT_NE(P::zoomer(*w), nullptr);
}

// The legend shows what tracking and deletion act on, also after the time
// axis changed its mode (which lays the curves out anew).
TEST_F(PlotViewTest, TheLegendKeepsItsCheckedCurvesOverAChangeOfTheXScale)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}, {1, 300}, {2, 300}});
    auto w = startWithView();
    w->plotView()->openRecordInPlot(record);
    QList<QWidget *> items = w->plotView()->legendPixmapSerials();
    ASSERT_EQ(items.size(), 3);
    QTest::mouseClick(items[2], Qt::LeftButton);
    ASSERT_EQ(P::checkedAxes(*w), QList<int>{2});
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        MainWindowProbe::ui(*w)->actionChangeXScale->trigger();
        settle();
        EXPECT_EQ(P::inSeconds(*w), round == 0);
        items = w->plotView()->legendPixmapSerials();
        ASSERT_EQ(items.size(), 3);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(qobject_cast<QwtLegendLabel *>(items[k])->isChecked(), k == 2) << k;
        EXPECT_EQ(P::checkedAxes(*w), QList<int>{2});
    }
    // Unchecked in the legend: nothing is left checked behind it.
    QTest::mouseClick(items[2], Qt::LeftButton);
    EXPECT_TRUE(P::checkedAxes(*w).isEmpty());
}

TEST_F(PlotViewTest, LegendAndFunctionKeysChooseTheShownYAxes)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}, {1, 300}, {2, 300}, {3, 300}});
    auto w = startWithView();
    w->plotView()->openRecordInPlot(record);
    MainWindowProbe::ui(*w)->actionEnableAllYAxes->setChecked(true);
    MainWindowProbe::ui(*w)->actionEnableAllYAxes->setChecked(false);
    evplot::QwtPlot *plot = P::plot(*w);
    for (int k = 0; k < 4; ++k)
        EXPECT_FALSE(plot->axisEnabled(k)) << k;

    QTest::keyClick(w.get(), Qt::Key_F2);
    EXPECT_TRUE(plot->axisEnabled(1));
    EXPECT_EQ(P::checkedAxes(*w), QList<int>{1});
    const QList<QWidget *> items = w->plotView()->legendPixmapSerials();
    ASSERT_EQ(items.size(), 4);
    EXPECT_TRUE(qobject_cast<QwtLegendLabel *>(items[1])->isChecked());
    // A click on the legend entry of curve 3.
    QTest::mouseClick(items[3], Qt::LeftButton);
    EXPECT_TRUE(plot->axisEnabled(3));
    EXPECT_EQ(P::checkedAxes(*w), (QList<int>{1, 3}));
    QTest::keyClick(w.get(), Qt::Key_F2);
    EXPECT_FALSE(plot->axisEnabled(1));
    EXPECT_EQ(P::checkedAxes(*w), QList<int>{3});
    // F5 with four curves and other keys do nothing.
    QTest::keyClick(w.get(), Qt::Key_F5);
    QTest::keyClick(w.get(), Qt::Key_A);
    EXPECT_EQ(P::checkedAxes(*w), QList<int>{3});

    // With all y axes shown the legend only keeps the list; the button hides them.
    MainWindowProbe::ui(*w)->actionEnableAllYAxes->setChecked(true);
    QTest::keyClick(w.get(), Qt::Key_F4);
    EXPECT_TRUE(plot->axisEnabled(3));
    EXPECT_TRUE(P::checkedAxes(*w).isEmpty());
    auto *button = P::dock(*w)->findChild<QPushButton *>(QStringLiteral("scaleToggleButton"));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->text(), QStringLiteral(">>"));
    for (int k = 0; k < 4; ++k)
        EXPECT_FALSE(plot->axisEnabled(k));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(button->text(), QStringLiteral("<<"));
    EXPECT_TRUE(plot->axisEnabled(2));
}

TEST_F(PlotViewTest, DotsAndYAxisCommands)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}});
    auto w = startWithView();
    w->plotView()->openRecordInPlot(record);
    MainWindowProbe::ui(*w)->actionShowDots->setChecked(true);
    const QwtSymbol *symbol = P::curves(*w).at(0)->symbol();
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->style(), QwtSymbol::Ellipse);
    EXPECT_EQ(symbol->size(), QSize(5, 5));
    EXPECT_EQ(symbol->brush().color(), QColor("#0000FF"));
    MainWindowProbe::ui(*w)->actionShowDots->setChecked(false);
    EXPECT_EQ(P::curves(*w).at(0)->symbol()->style(), QwtSymbol::NoSymbol);

    struct Case { double lo, hi, want; };
    const Case cases[] = {{-2, 5, 5}, {-7, 3, 7}, {-3, -1, 3}};
    for (const Case &c : cases) {
        P::plot(*w)->setAxisScale(0, c.lo, c.hi);
        P::plot(*w)->replot();
        P::symmetric(*w, 0);
        P::plot(*w)->replot();
        EXPECT_DOUBLE_EQ(axisLower(*w, 0), -c.want);
        EXPECT_DOUBLE_EQ(axisUpper(*w, 0), c.want);
        EXPECT_DOUBLE_EQ(P::config(*w)->channelYMax(0), c.want);
    }
    // Fit to the samples strictly inside the visible time range (values 0..4).
    const double base = WrittenRecording::kBase;
    P::plot(*w)->setAxisScale(20, base + 0.01, base + 0.04);
    P::plot(*w)->replot();
    P::fit(*w, 0);
    P::plot(*w)->replot();
    EXPECT_DOUBLE_EQ(axisLower(*w, 0), 2.0);
    EXPECT_DOUBLE_EQ(axisUpper(*w, 0), 3.0);
    // Nothing inside: the axis stays.
    P::plot(*w)->setAxisScale(20, base + 1000.0, base + 2000.0);
    P::plot(*w)->replot();
    P::fit(*w, 0);
    P::plot(*w)->replot();
    EXPECT_DOUBLE_EQ(axisLower(*w, 0), 2.0);
}

TEST_F(PlotViewTest, SteadyWheelZoomInNeverClimbsBackToACoarserLevel)
{
    // Level 0 parts hold 65535 samples: a window of a few thousand samples
    // plus its margins soon needs three of them, which must not send the
    // curve back up a level on the next notch.
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 1000000}});
    auto w = startWithView();
    w->plotView()->openRecordInPlot(record);
    P::setDeferral(*w, 1);
    QWidget *timeAxis = P::plot(*w)->axisWidget(20);
    QList<int> seen{P::levels(*w).at(0)};
    for (int i = 0; i < 40; ++i) {
        const double width = visibleWidth(*w);
        wheel(timeAxis, -120);
        ASSERT_TRUE(waitFor([&] { return !P::zoomTimer(*w)->zoomPending(); }, 120000));
        settle();
        ASSERT_LT(visibleWidth(*w), width);
        seen.append(P::levels(*w).at(0));
    }
    for (int i = 1; i < seen.size(); ++i)
        ASSERT_LE(seen[i], seen[i - 1]) << "levels per notch: " << ::testing::PrintToString(seen);
    EXPECT_EQ(seen.last(), 0);
}

TEST_F(PlotViewTest, ZoomingPastTheEndKeepsTheCurvesAndZoomingOutFindsThemAgain)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 120000}, {1, 120000}});
    auto w = startWithView();
    w->plotView()->openRecordInPlot(record);
    P::setDeferral(*w, 1);
    QWidget *timeAxis = P::plot(*w)->axisWidget(20);
    const double end = WrittenRecording::kBase + 119999 * WrittenRecording::kStep;
    const std::vector<size_t> before = {P::curves(*w).at(0)->dataSize(), P::curves(*w).at(1)->dataSize()};

    // A window well after the last sample, then notches in: nothing to load there.
    P::plot(*w)->setAxisScale(20, end + 500.0, end + 600.0);
    P::plot(*w)->replot();
    for (int i = 0; i < 3; ++i) {
        wheel(timeAxis, -120);
        ASSERT_TRUE(waitFor([&] { return !P::zoomTimer(*w)->zoomPending(); }, 120000));
        settle();
    }
    EXPECT_EQ(P::curves(*w).at(0)->dataSize(), before[0]);
    EXPECT_EQ(P::curves(*w).at(1)->dataSize(), before[1]);
    EXPECT_EQ(P::levels(*w), (QList<int>{1, 1}));

    // Out again until the window reaches back into the data: the curves cover it.
    for (int i = 0; i < 30 && axisLower(*w, 20) > end - 100.0; ++i) {
        wheel(timeAxis, 120);
        ASSERT_TRUE(waitFor([&] { return !P::zoomTimer(*w)->zoomPending(); }, 120000));
        settle();
    }
    ASSERT_LT(axisLower(*w, 20), end - 100.0);
    for (const evplot::QwtPlotCurve *c : P::curves(*w)) {
        ASSERT_GT(c->dataSize(), 0u);
        EXPECT_LE(c->sample(0).x(), axisLower(*w, 20));
        EXPECT_GE(c->sample(int(c->dataSize()) - 1).x(), end - 1.0); // the last sample of the coarser level
    }
}
