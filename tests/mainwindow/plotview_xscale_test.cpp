// The whole view as the x-axis mode switch and the way back show it, the
// level a small window loads, and what the axes show: tick labels in the
// program's language, y axes on the whole view, colours on removal.
#include "help_probe.h"
#include "plotview_fixture.h"

#include "plot/framework/plotcanvas.h"
#include "plot/framework/plotlayout.h"
#include "plot/timescale.h"
#include "plot/xaxisdialog.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTimeEdit>
#include <qwt_scale_widget.h>

namespace {

using P = PlotViewProbe;

// Blocks of 17 samples whose extremes lie inside them: the coarser level's
// first sample comes after level 0's first, its last before level 0's last.
double insideBlocks(int channel, int i)
{
    return channel + (i + 8) % 17;
}

constexpr double kStep = WrittenRecording::kStep;
constexpr double kBase = WrittenRecording::kBase;

} // namespace

class XScaleTest : public PlotViewTest
{
protected:
    std::unique_ptr<MainWindow> openRecording(int channels, int samples)
    {
        std::vector<WrittenRecording::Channel> list;
        for (int c = 0; c < channels; ++c)
            list.push_back({c, samples, false, insideBlocks});
        const QString record = makeRecording(QStringLiteral("rec%1").arg(channels), list);
        auto w = startWithView();
        w->plotView()->openRecordInPlot(record);
        return w;
    }
    static void switchXScale(MainWindow &w)
    {
        MainWindowProbe::ui(w)->actionChangeXScale->trigger();
        settle();
    }
    static void rightClick(MainWindow &w)
    {
        QWidget *canvas = P::plot(w)->canvas();
        mouse(canvas, QEvent::MouseButtonPress, QPoint(60, 60), Qt::RightButton, Qt::RightButton);
        mouse(canvas, QEvent::MouseButtonRelease, QPoint(60, 60), Qt::RightButton, Qt::NoButton);
        settle();
    }
    // Drags a rubber band over [x1, x2] of the time axis.
    static void band(MainWindow &w, double x1, double x2)
    {
        QWidget *canvas = P::plot(w)->canvas();
        const int p1 = int(std::lround(P::plot(w)->transform(20, x1)));
        const int p2 = int(std::lround(P::plot(w)->transform(20, x2)));
        drag(canvas, QPoint(p1, canvas->height() - 30), QPoint(p2, 30), Qt::LeftButton);
        settle();
    }
};

// The switch shows the whole recording as opening does: level 0's first and
// last samples, not those of the coarse level the curves hold; and back in
// the date mode the axis starts at the recording's first second again.
TEST_F(XScaleTest, TheSwitchSpansLevel0sEdgesInBothModes)
{
    const int n = 120000;
    auto w = openRecording(2, n);
    ASSERT_EQ(P::levels(*w), (QList<int>{1, 1}));
    const double lastTime = (n - 1) * kStep;
    // The coarse level starts later: a range taken from it would differ.
    ASSERT_GT(P::curves(*w).at(0)->sample(0).x(), kBase + kStep);
    EXPECT_NEAR(axisLower(*w, 20), kBase, 1e-6);
    EXPECT_NEAR(axisUpper(*w, 20), kBase + lastTime, 1e-6);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        switchXScale(*w);
        ASSERT_TRUE(P::inSeconds(*w));
        EXPECT_NEAR(axisLower(*w, 20), 0.0, 1e-9);
        EXPECT_NEAR(axisUpper(*w, 20), lastTime, 1e-6);
        EXPECT_GT(P::curves(*w).at(1)->sample(0).x(), kStep);
        EXPECT_EQ(P::levels(*w), (QList<int>{1, 1}));

        switchXScale(*w);
        ASSERT_FALSE(P::inSeconds(*w));
        EXPECT_NEAR(axisLower(*w, 20), kBase, 1e-6);
        EXPECT_NEAR(axisUpper(*w, 20), kBase + lastTime, 1e-6);
        // The first label is the recording's first second.
        const QList<double> ticks = P::plot(*w)->axisScaleDiv(20)->ticks(QwtScaleDiv::MajorTick);
        ASSERT_FALSE(ticks.isEmpty());
        EXPECT_GE(ticks.first(), kBase);
        EXPECT_EQ(P::plot(*w)->axisScaleDraw(20)->label(kBase).text(), TimeScale::dateTimeText(kBase));
    }

    // The zoomer's way back and the empty history both end at these edges.
    switchXScale(*w);
    band(*w, 100.0, 300.0);
    rightClick(*w);
    waitForAxisFollow(*w);
    EXPECT_NEAR(axisLower(*w, 20), 0.0, 1e-9);
    EXPECT_NEAR(axisUpper(*w, 20), lastTime, 1e-6);
    rightClick(*w);
    EXPECT_NEAR(axisLower(*w, 20), 0.0, 1e-9);
    EXPECT_NEAR(axisUpper(*w, 20), lastTime, 1e-6);
}

// A band holding fewer samples than the level-jump threshold (here 13 level-0
// samples) loads level 0 in either mode, also where the coarse level has no
// sample inside the band; the curves then span the whole band.
TEST_F(XScaleTest, ASmallWindowLoadsLevel0InBothModes)
{
    auto w = openRecording(2, 120000);
    for (int round = 0; round < 2; ++round) {
        const bool seconds = round == 0;
        SCOPED_TRACE(seconds ? "seconds" : "date and time");
        switchXScale(*w);
        ASSERT_EQ(P::inSeconds(*w), seconds);
        ASSERT_EQ(P::levels(*w), (QList<int>{1, 1}));
        // Two neighbouring samples of the coarse level with room between them.
        const evplot::QwtPlotCurve *c = P::curves(*w).at(0);
        int i = int(c->dataSize()) / 2;
        while (c->sample(i + 1).x() - c->sample(i).x() < 0.15)
            ++i;
        const double a = c->sample(i).x(), b = c->sample(i + 1).x();
        // The axis about them, so that the band is wide in pixels.
        P::plot(*w)->setAxisScale(20, a - 0.3, b + 0.3);
        P::plot(*w)->replot();
        band(*w, a + 0.01, b - 0.01);
        const double x1 = axisLower(*w, 20), x2 = axisUpper(*w, 20);
        ASSERT_LT(x2 - x1, 0.2);
        ASSERT_GT(x1, a);
        ASSERT_LT(x2, b);

        EXPECT_EQ(P::levels(*w), (QList<int>{0, 0}));
        for (const evplot::QwtPlotCurve *curve : P::curves(*w)) {
            const int size = int(curve->dataSize());
            ASSERT_GT(size, 0);
            EXPECT_LE(curve->sample(0).x(), x1);
            EXPECT_GE(curve->sample(size - 1).x(), x2);
            EXPECT_NEAR(curve->sample(1).x() - curve->sample(0).x(), kStep, 1e-6);
        }
        rightClick(*w);
        EXPECT_EQ(P::levels(*w), (QList<int>{1, 1})) << "back to the level before";

        // A band over several coarse samples: the finer curves reach its
        // end, not only the last coarse sample inside it.
        P::plot(*w)->setAxisScale(20, a - 0.3, a + 1.3);
        P::plot(*w)->replot();
        band(*w, a + 0.01, a + 0.99);
        EXPECT_EQ(P::levels(*w), (QList<int>{0, 0}));
        const double end = axisUpper(*w, 20);
        for (const evplot::QwtPlotCurve *curve : P::curves(*w))
            EXPECT_GE(curve->sample(int(curve->dataSize()) - 1).x(), end);
        rightClick(*w);
        rightClick(*w);

        // A typed second at the recording's start, before the coarse
        // level's first sample.
        const double origin = seconds ? 0.0 : kBase;
        P::reloadTyped(*w, origin, origin + 1.0, axisLower(*w, 20), axisUpper(*w, 20));
        EXPECT_EQ(P::levels(*w), (QList<int>{0, 0}));
        for (const evplot::QwtPlotCurve *curve : P::curves(*w)) {
            ASSERT_GT(curve->dataSize(), 100u);
            EXPECT_NEAR(curve->sample(0).x(), origin, 1e-6);
            EXPECT_GE(curve->sample(int(curve->dataSize()) - 1).x(), origin + 1.0);
        }
        rightClick(*w);
        EXPECT_EQ(P::levels(*w), (QList<int>{1, 1}));
    }
}

// The zoomer shows no less than a hundred-thousandth of the whole view and
// widens a narrower band about its centre: the curves are loaded for what it
// shows, not only for the band.
TEST_F(XScaleTest, ABandBelowTheSmallestZoomIsLoadedAsWideAsItIsShown)
{
    auto w = openRecording(1, 1000000); // 10000 s: no view under 0.1 s
    const double centre = kBase + 5000.005;
    P::plot(*w)->setAxisScale(20, centre - 0.5, centre + 0.5);
    P::plot(*w)->replot();
    band(*w, centre - 0.004, centre + 0.004);
    const double lower = axisLower(*w, 20), upper = axisUpper(*w, 20);
    ASSERT_NEAR(upper - lower, 0.1, 0.01);
    EXPECT_EQ(P::levels(*w), QList<int>{0});
    const evplot::QwtPlotCurve *c = P::curves(*w).at(0);
    EXPECT_LE(c->sample(0).x(), lower);
    EXPECT_GE(c->sample(int(c->dataSize()) - 1).x(), upper);
}

// After the switch the wheel zoom goes finer as it does after opening.
TEST_F(XScaleTest, ZoomingAfterTheSwitchLoadsFinerLevels)
{
    auto w = openRecording(2, 120000);
    switchXScale(*w);
    ASSERT_TRUE(P::inSeconds(*w));
    ASSERT_EQ(P::levels(*w), (QList<int>{1, 1}));
    P::setDeferral(*w, 100);
    QWidget *timeAxis = P::plot(*w)->axisWidget(20);
    for (int i = 0; i < 10; ++i)
        wheel(timeAxis, -120);
    ASSERT_TRUE(waitFor([&] { return P::levels(*w) == QList<int>{0, 0}; }, 120000));
    const evplot::QwtPlotCurve *c = P::curves(*w).at(0);
    EXPECT_LE(c->sample(0).x(), axisLower(*w, 20));
    EXPECT_GE(c->sample(int(c->dataSize()) - 1).x(), axisUpper(*w, 20));
    EXPECT_NEAR(c->sample(1).x() - c->sample(0).x(), kStep, 1e-6);
}

// Back at the whole view each y axis shows its whole curve again, whether
// the way back empties the history or steps back to the first view; a
// zoomed axis would leave its curve off the scale.
TEST_F(XScaleTest, TheWholeViewFitsTheYAxesAgain)
{
    auto w = openRecording(2, 3000);
    const double lower0 = axisLower(*w, 0), upper0 = axisUpper(*w, 0);
    const double lower1 = axisLower(*w, 1), upper1 = axisUpper(*w, 1);
    ASSERT_DOUBLE_EQ(lower1, 1.0);
    ASSERT_DOUBLE_EQ(upper1, 17.0);

    // A band, then both y axes zoomed far off their curves: one step back.
    band(*w, kBase + 5.0, kBase + 15.0);
    P::plot(*w)->setAxisScale(0, 100.0, 101.0);
    P::plot(*w)->setAxisScale(1, -3.0, -2.0);
    rightClick(*w);
    EXPECT_DOUBLE_EQ(axisLower(*w, 0), lower0);
    EXPECT_DOUBLE_EQ(axisUpper(*w, 0), upper0);
    EXPECT_DOUBLE_EQ(axisLower(*w, 1), lower1);
    EXPECT_DOUBLE_EQ(axisUpper(*w, 1), upper1);
    EXPECT_DOUBLE_EQ(P::config(*w)->channelYMax(1), upper1);

    // With nothing to go back to.
    P::plot(*w)->setAxisScale(1, 5.0, 6.0);
    rightClick(*w);
    EXPECT_DOUBLE_EQ(axisLower(*w, 1), lower1);
    EXPECT_DOUBLE_EQ(axisUpper(*w, 1), upper1);

    // A band's view keeps the y axes as the user left them.
    band(*w, kBase + 5.0, kBase + 15.0);
    P::plot(*w)->setAxisScale(1, 5.0, 6.0);
    band(*w, kBase + 7.0, kBase + 9.0);
    rightClick(*w);
    EXPECT_DOUBLE_EQ(axisLower(*w, 1), 5.0);
    EXPECT_DOUBLE_EQ(axisUpper(*w, 1), 6.0);
}

// Removing a curve recolours none of the others: each keeps its colour on
// its new axis, and the colour set free is the next new curve's.
TEST_F(XScaleTest, RemovingACurveKeepsTheOthersColours)
{
    auto w = openRecording(4, 300);
    ASSERT_EQ(P::curveCount(*w), 4);
    QList<QColor> before;
    for (const evplot::QwtPlotCurve *c : P::curves(*w))
        before << c->pen().color();
    ASSERT_EQ(QSet<QRgb>({before[0].rgb(), before[1].rgb(), before[2].rgb(), before[3].rgb()}).size(), 4);

    P::setCheckedAxes(*w, {1});
    {
        MessageBoxAnswerer answerer(QMessageBox::No);
        MainWindowProbe::ui(*w)->actionDeleteCurves->trigger();
    }
    ASSERT_EQ(P::channels(*w), (QList<int>{0, 2, 3}));
    const QList<QColor> expected{before[0], before[2], before[3]};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(P::curves(*w).at(k)->pen().color(), expected[k]) << k;
        EXPECT_EQ(QColor(w->plotView()->channelColor(k)), expected[k]) << k;
    }
    EXPECT_EQ(QColor(w->plotView()->channelColor(3)), before[1]);

    // A calculated curve added now takes the freed colour; removing it with
    // the x-scale switch leaves the file curves' colours alone.
    w->plotView()->addCalculatedCurve({kBase, kBase + 1.0}, {1.0, 2.0}, QStringLiteral("W"), QStringLiteral("calc"));
    ASSERT_EQ(P::curveCount(*w), 4);
    EXPECT_EQ(P::curves(*w).at(3)->pen().color(), before[1]);
    P::setCheckedAxes(*w, {});
    switchXScale(*w);
    ASSERT_EQ(P::curveCount(*w), 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(P::curves(*w).at(k)->pen().color(), expected[k]) << k;
}

// Started in German, the program writes the numbers of its tick labels as
// German does ("5.000" for five thousand, never "5,000"), and the tracking
// dialog names its gain column in German.
TEST_F(XScaleTest, InGermanTheTickLabelsAndTheGainColumnAreGerman)
{
    const QLocale before;
    writeIni(withSetting(shippedIni(), "Language", "GER"));
    auto w = openRecording(2, 300);
    evplot::QwtPlot *plot = P::plot(*w);
    plot->setAxisScale(0, 0.0, 12000.0);
    plot->setAxisScale(1, 0.0, 1.5);
    plot->replot();
    const QLocale german(QLocale::German, QLocale::Germany);
    for (int axis : {0, 1}) {
        const QList<double> ticks = plot->axisScaleDiv(axis)->ticks(QwtScaleDiv::MajorTick);
        ASSERT_GE(ticks.size(), 3);
        for (double t : ticks)
            EXPECT_EQ(plot->axisScaleDraw(axis)->label(t).text(), german.toString(t, 'g', 6)) << t;
    }
    EXPECT_EQ(plot->axisScaleDraw(0)->label(5000.0).text(), QStringLiteral("5.000"));
    EXPECT_EQ(plot->axisScaleDraw(1)->label(0.5).text(), QStringLiteral("0,5"));

    MainWindowProbe::ui(*w)->actionMouseTrackingAll->setChecked(true);
    settle();
    QStringList titles;
    for (QWidget *top : QApplication::topLevelWidgets())
        for (QGroupBox *box : top->findChildren<QGroupBox *>())
            titles << box->title();
    EXPECT_TRUE(titles.contains(QStringLiteral("Verst\u00e4rkung:"))) << titles.join(" | ").toStdString();
    EXPECT_FALSE(titles.contains(QStringLiteral("Gain: ")));
    MainWindowProbe::ui(*w)->actionMouseTrackingAll->setChecked(false);
    w.reset();
    QLocale::setDefault(before);
}

// A division the user types keeps its ticks, and the axis still spans the
// canvas: the window's end is drawn at the canvas' end (as with the
// automatic ticks, one canvas margin in), the curves reach it, and no two
// drawn labels meet, however many ticks there are for the width: all are
// labelled or every k-th, none left out singly beside an end moved in.
TEST_F(XScaleTest, ATypedDivisionSpansTheCanvasAndItsLabelsDoNotMeet)
{
    const struct
    {
        int channels; // eight y axes leave a narrower canvas, further in
        bool seconds;
        double start, end; // from the recording's start
        const char *divisionMs;
        int width; // of the window
        int ticks;
        bool endsLabelled;        // else every k-th tick, on multiples of k steps
        bool neighboursLabelled;  // room for a label on each tick (but beside an end's)
    } cases[] = {
        {1, false, 310.0, 311.0, "100", 1400, 11, true, false},  // eleven: the first, middle and last labelled
        {1, false, 310.0, 310.9, "100", 1900, 10, false, true},  // ten: each its own label where they fit
        {1, false, 310.0, 310.9, "100", 1400, 10, false, false}, // they fit centred, not with the first moved in
        {1, false, 310.0, 310.9, "100", 600, 10, false, false},  // a narrow window: every second or fifth
        {1, false, 300.0, 330.0, "100", 1400, 301, true, false}, // many (two pixels apart at least)
        {1, true, 310.0, 311.0, "100", 1400, 11, true, true},
        {1, true, 310.0, 312.0, "20", 600, 101, true, false},
        {8, false, 310.0, 310.9, "100", 2100, 10, false, true},
        {8, false, 310.0, 310.9, "100", 1900, 10, false, false}, // not the second alone left out
        {8, false, 310.0, 310.9, "100", 1400, 10, false, false},
        {8, false, 310.0, 311.0, "100", 1400, 11, true, false},
        {8, true, 310.0, 310.9, "100", 1400, 10, false, true},
        {8, true, 310.0, 310.9, "100", 900, 10, false, false},
    };
    std::unique_ptr<MainWindow> w;
    int channels = 0;
    for (const auto &c : cases) {
        if (c.channels != channels) {
            w.reset();
            channels = c.channels;
            w = openRecording(channels, 120000); // 1200 s, a sample every 10 ms
        }
        evplot::QwtPlot *plot = P::plot(*w);
        SCOPED_TRACE(QStringLiteral("%1 channels, %2 s .. %3 s every %4 ms in %5 px%6")
                         .arg(c.channels)
                         .arg(c.start)
                         .arg(c.end)
                         .arg(QLatin1String(c.divisionMs))
                         .arg(c.width)
                         .arg(c.seconds ? QStringLiteral(", seconds") : QString())
                         .toStdString());
        if (P::inSeconds(*w) != c.seconds)
            switchXScale(*w);
        w->resize(c.width, 900);
        settle();
        const double origin = c.seconds ? 0.0 : kBase;
        P::showXAxisDialog(*w);
        XAxisConfigDialog *d = P::xAxisDialog(*w);
        ASSERT_NE(d, nullptr);
        if (c.seconds) {
            d->m_xStartEdit->setText(QString::number(c.start));
            d->m_xEndEdit->setText(QString::number(c.end));
        } else {
            const QDateTime start = QDateTime::fromMSecsSinceEpoch(qint64(std::llround((kBase + c.start) * 1000)));
            const QDateTime end = QDateTime::fromMSecsSinceEpoch(qint64(std::llround((kBase + c.end) * 1000)));
            d->m_xStartDateEdit->setDate(start.date());
            d->m_xStartTimeEdit->setTime(start.time());
            d->m_xEndDateEdit->setDate(end.date());
            d->m_xEndTimeEdit->setTime(end.time());
        }
        d->m_xDivisionEdit->setText(QLatin1String(c.divisionMs));
        d->m_applyButton->click();
        settle();

        const double lower = axisLower(*w, 20), upper = axisUpper(*w, 20);
        ASSERT_NEAR(lower, origin + c.start, 1e-6);
        ASSERT_NEAR(upper, origin + c.end, 1e-6);
        const QList<double> ticks = plot->axisScaleDiv(20)->ticks(QwtScaleDiv::MajorTick);
        ASSERT_EQ(ticks.size(), c.ticks);
        EXPECT_NEAR(ticks.last(), upper, 1e-6);

        // The window's ends at the canvas' ends, as the automatic ticks have them.
        const QRect contents = plot->canvas()->contentsRect();
        const int margin = plot->plotLayout()->canvasMargin(20);
        EXPECT_NEAR(plot->transform(20, upper), contents.right() - margin, 1.5);
        EXPECT_NEAR(plot->transform(20, lower), contents.left() + margin, 1.5);
        // The curve holds samples beyond both ends: drawn up to the canvas' edges.
        const evplot::QwtPlotCurve *curve = P::curves(*w).at(0);
        ASSERT_GT(curve->dataSize(), 2u);
        EXPECT_LE(curve->sample(0).x(), lower);
        EXPECT_GE(curve->sample(int(curve->dataSize()) - 1).x(), upper);

        // The labels as the axis draws them: apart, inside the axis, the
        // window's start and end among them.
        QwtScaleWidget *axis = plot->axisWidget(20);
        axis->grab();
        const auto *draw = dynamic_cast<const evplot::QwtSpanScaleDraw *>(plot->axisScaleDraw(20));
        ASSERT_NE(draw, nullptr);
        const QVector<evplot::QwtSpanScaleDraw::DrawnLabel> labels = draw->drawnLabels(axis->font());
        ASSERT_GE(labels.size(), 2);
        if (c.endsLabelled) {
            EXPECT_NEAR(labels.first().value, lower, 1e-6);
            EXPECT_NEAR(labels.last().value, upper, 1e-6);
        }
        for (int i = 0; i < labels.size(); ++i) {
            EXPECT_TRUE(ticks.contains(labels[i].value)) << i;
            EXPECT_GE(labels[i].rect.left(), 0.0) << i;
            EXPECT_LE(labels[i].rect.right(), double(axis->width())) << i;
            if (i > 0)
                EXPECT_LT(labels[i - 1].rect.right(), labels[i].rect.left()) << i;
        }
        // Thinned to multiples of a wider step only where they would meet.
        bool neighbours = false;
        for (int i = 1; i < labels.size(); ++i)
            neighbours = neighbours || ticks.indexOf(labels[i].value) == ticks.indexOf(labels[i - 1].value) + 1;
        EXPECT_EQ(neighbours, c.neighboursLabelled);
        // All labelled or every k-th: no label left out singly.
        for (int i = 2; i < labels.size(); ++i)
            EXPECT_EQ(ticks.indexOf(labels[i].value) - ticks.indexOf(labels[i - 1].value),
                      ticks.indexOf(labels[1].value) - ticks.indexOf(labels[0].value))
                << i;
        if (!c.neighboursLabelled && !c.endsLabelled) {
            // Tick values as large as a date carry some 1e-7 s: the stride in whole steps.
            const double step = evplot::laidStep(ticks);
            const double wider = step * std::round((labels.at(1).value - labels.at(0).value) / step);
            EXPECT_GT(wider, 1.5 * (ticks.at(1) - ticks.at(0)));
            for (const auto &l : labels)
                EXPECT_NEAR(std::remainder(l.value - origin, wider), 0.0, 1e-6) << l.value - origin;
        }
    }
}

