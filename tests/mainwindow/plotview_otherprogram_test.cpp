// A view open while another program (a process of its own, the
// recordingchanger helper) changes its recording: an import over it, an
// inversion of a shown channel, each also half way through as the view
// opens. The view says so at its next load and then shows the recording as
// it is, at every level: no sample of the old recording, no part file of the
// old sign.
#include "plotview_fixture.h"

#include "plot/openrecording.h"
#include "recording/loading/recorddata.h"

#include <QProcess>

#include <algorithm>

namespace {

using P = PlotViewProbe;

// Runs the helper to its end with the window's events going on meanwhile.
bool runOtherProgram(const QStringList &arguments)
{
    QProcess other;
    other.setProcessChannelMode(QProcess::MergedChannels);
    other.start(QStringLiteral(EVRIN_RECORDING_CHANGER), arguments);
    if (!other.waitForStarted(60000))
        return false;
    const bool ended = waitFor([&] { return other.state() == QProcess::NotRunning; });
    const QByteArray said = other.readAll();
    EXPECT_TRUE(ended && other.exitStatus() == QProcess::NormalExit && other.exitCode() == 0)
        << arguments.join(' ').toStdString() << ": " << said.constData();
    return ended && other.exitStatus() == QProcess::NormalExit && other.exitCode() == 0;
}

// 11..13 V: a sign change cannot hide in it.
double battery(int, int i)
{
    return 11.0 + (i % 5) * 0.5;
}

// The lowest and highest value the curves hold now.
std::pair<double, double> shownRange(MainWindow &w)
{
    double low = INFINITY, high = -INFINITY;
    for (const evplot::QwtPlotCurve *curve : P::curves(w)) {
        for (std::size_t i = 0; i < curve->dataSize(); ++i) {
            low = std::min(low, curve->sample(i).y());
            high = std::max(high, curve->sample(i).y());
        }
    }
    return {low, high};
}

} // namespace

class OtherProgramTest : public PlotViewTest
{
protected:
    // Channel 3 long enough for a coarser level, shown at it.
    std::unique_ptr<MainWindow> openLong()
    {
        record = makeRecording(QStringLiteral("rec"), {{3, 150000, false, &battery}});
        folder = QFileInfo(record).absolutePath();
        auto w = startWithView();
        w->plotView()->openRecordInPlot(record);
        settle();
        EXPECT_EQ(P::channels(*w), QList<int>{3});
        EXPECT_EQ(P::levels(*w), QList<int>{1});
        EXPECT_EQ(shownRange(*w), std::make_pair(11.0, 13.0));
        return w;
    }

    // A zoom into the first samples shown, as the zoomer's rubber band asks;
    // the view then says the recording changed and opens it as it is.
    void zoomAndExpectTheNotice(MainWindow &w)
    {
        MessageBoxCloser closer;
        const evplot::QwtPlotCurve *curve = P::curves(w).at(0);
        w.plotView()->reloadVisiblePoints(curve->sample(10).x(), curve->sample(20).x(), axisLower(w, 20),
                                          axisUpper(w, 20));
        ASSERT_TRUE(waitFor([&] { return !closer.seen.isEmpty(); }));
        EXPECT_TRUE(closer.seen.at(0).contains(QStringLiteral("replaced or changed by another window")))
            << closer.seen.at(0).toStdString();
        ASSERT_TRUE(waitFor([&] { return w.openRecording()->unchanged() && P::curveCount(w) == 1; }));
        settle();
    }

    // The view at the coarser level (the whole recording) and at level 0
    // (a zoom into it) holds values in [low, high] only.
    void expectEveryLevelWithin(MainWindow &w, double low, double high)
    {
        ASSERT_EQ(P::curveCount(w), 1);
        EXPECT_EQ(P::levels(w), QList<int>{1});
        auto [shownLow, shownHigh] = shownRange(w);
        EXPECT_GE(shownLow, low);
        EXPECT_LE(shownHigh, high);

        const evplot::QwtPlotCurve *curve = P::curves(w).at(0);
        const double lower = curve->sample(100).x();
        const double upper = curve->sample(200).x();
        w.plotView()->reloadVisiblePoints(lower, upper, axisLower(w, 20), axisUpper(w, 20));
        settle();
        ASSERT_EQ(P::curveCount(w), 1);
        EXPECT_EQ(P::levels(w), QList<int>{0});
        EXPECT_GT(P::curves(w).at(0)->dataSize(), 100u);
        std::tie(shownLow, shownHigh) = shownRange(w);
        EXPECT_GE(shownLow, low);
        EXPECT_LE(shownHigh, high);
    }

    void openDuringTheChange(QStringList arguments, double low, double high)
    {
        record = makeRecording(QStringLiteral("rec"), {{3, 150000, false, &battery}});
        folder = QFileInfo(record).absolutePath();
        arguments.insert(1, folder);
        QProcess other;
        other.setProcessChannelMode(QProcess::MergedChannels);
        other.start(QStringLiteral(EVRIN_RECORDING_CHANGER), arguments);
        QByteArray said;
        ASSERT_TRUE(waitFor([&] {
            said += other.readAll();
            return said.contains("holding") || other.state() == QProcess::NotRunning;
        }));
        ASSERT_TRUE(said.contains("holding")) << said.constData();

        auto w = startWithView();
        MessageBoxCloser closer;
        QTimer::singleShot(0, &other, [&] { other.write("go\n"); });
        w->plotView()->openRecordInPlot(record);
        settle();
        if (P::curveCount(*w) == 1) {
            const auto [shownLow, shownHigh] = shownRange(*w);
            EXPECT_TRUE((shownLow >= 11.0 && shownHigh <= 13.0) || (shownLow >= low && shownHigh <= high))
                << shownLow << " .. " << shownHigh;
        }
        ASSERT_TRUE(waitFor([&] { return other.state() == QProcess::NotRunning; }));
        said += other.readAll();
        ASSERT_EQ(other.exitCode(), 0) << said.constData();

        if (P::curveCount(*w) == 0) {
            // The opening said the recording was being changed: the user opens it again.
            w->plotView()->openRecordInPlot(record);
            settle();
        } else if (!w->openRecording()->unchanged()) {
            // Opened as it was: the check every load makes notices the change.
            ASSERT_TRUE(waitFor([&] {
                return closer.seen.join('\n').contains(QStringLiteral("replaced or changed by another window"));
            }));
            ASSERT_TRUE(waitFor([&] { return w->openRecording()->unchanged() && P::curveCount(*w) == 1; }));
            settle();
        }
        ASSERT_TRUE(w->openRecording()->unchanged());
        EXPECT_EQ(P::channels(*w), QList<int>{3});
        expectEveryLevelWithin(*w, low, high);
        // A change in progress is no interrupted one.
        for (const QString &seen : closer.seen)
            EXPECT_FALSE(seen.contains(QStringLiteral("import the recording into this folder again")))
                << seen.toStdString();
    }

    QString record, folder;
};

TEST_F(OtherProgramTest, AnInversionIsReportedAndShownWithItsSignAtEveryLevel)
{
    auto w = openLong();
    const QString stem = QString::fromStdString(w->openRecording()->index().partStem(3));
    ASSERT_TRUE(runOtherProgram({QStringLiteral("invert"), folder, stem}));
    EXPECT_FALSE(w->openRecording()->unchanged());

    zoomAndExpectTheNotice(*w);
    EXPECT_EQ(P::channels(*w), QList<int>{3});
    expectEveryLevelWithin(*w, -13.0, -11.0);
}

TEST_F(OtherProgramTest, AnImportOverTheRecordingIsReportedAndOnlyTheNewOneShown)
{
    auto w = openLong();
    // The same channel number, other values, fewer samples, the same start.
    ASSERT_TRUE(runOtherProgram({QStringLiteral("import"), folder, QStringLiteral("3"), QStringLiteral("120000"),
                                 QStringLiteral("200")}));
    EXPECT_FALSE(w->openRecording()->unchanged());

    zoomAndExpectTheNotice(*w);
    ASSERT_TRUE(waitFor([&] { return P::channels(*w) == QList<int>{3}; }));
    expectEveryLevelWithin(*w, 200.0, 202.0);
    // The new recording's end, not the old one's 1500 s.
    EXPECT_LT(P::config(*w)->xMax() - WrittenRecording::kBase, 1300.0);
}

// The view is opened while the other program holds the folder half way
// through its change; the program goes on as soon as the window's events
// run. Whether the opening waits for it or shows the recording as it was and
// notices the change at its next load, the view shows one recording at a
// time and ends with the changed one.
TEST_F(OtherProgramTest, AViewOpenedDuringAnInversionEndsWithTheInvertedRecording)
{
    // Half way through the rewrites, the originals still in place.
    openDuringTheChange({QStringLiteral("invert-paused"), QStringLiteral("CHANNEL_3")}, -13.0, -11.0);
}

TEST_F(OtherProgramTest, AViewOpenedDuringAnImportOverItEndsWithTheNewRecording)
{
    // The new recording written beside the old one, its index begun.
    openDuringTheChange({QStringLiteral("import-paused"), QStringLiteral("3"), QStringLiteral("120000"),
                         QStringLiteral("200")},
                        200.0, 202.0);
}
