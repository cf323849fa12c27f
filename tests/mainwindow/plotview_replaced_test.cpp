// A recording replaced behind an open view (an import by another window or
// program, which viewing does not stop): the view never mixes the new
// recording's data into its old curves and never stores its old view there.
#include "plotview_fixture.h"

#include "plot/openrecording.h"
#include "recording/loading/recorddata.h"
#include "recording/output/polarityinversion.h"

namespace {

using P = PlotViewProbe;

// Another recording in place of the folder's, as another process's import
// leaves it: new files, the index last.
void replaceBehind(const QString &folder, const std::vector<WrittenRecording::Channel> &channels)
{
    QTemporaryDir other;
    WrittenRecording next(other.path(), channels);
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        ASSERT_TRUE(QFile::remove(folder + QLatin1Char('/') + name));
    QStringList names = QDir(other.path()).entryList(QDir::Files);
    names.removeAll(QStringLiteral("Record.dat"));
    names.append(QStringLiteral("Record.dat"));
    for (const QString &name : names)
        ASSERT_TRUE(QFile::rename(other.path() + QLatin1Char('/') + name, folder + QLatin1Char('/') + name));
}

QList<int> channelsShown(MainWindow &w)
{
    QList<int> channels;
    for (int i = 0; i < PlotViewProbe::table(w).count(); ++i)
        channels << PlotViewProbe::table(w).channel(i);
    return channels;
}

} // namespace

class ReplacedRecordingTest : public PlotViewTest
{
protected:
    // The view shows channels 3 and 13; then channel 5 of another recording
    // takes the folder.
    std::unique_ptr<MainWindow> openThenReplace()
    {
        record = makeRecording(QStringLiteral("rec"), {{3, 400}, {13, 400}});
        folder = QFileInfo(record).absolutePath();
        auto w = startWithView();
        w->plotView()->openRecordInPlot(record);
        settle();
        EXPECT_EQ(channelsShown(*w), (QList<int>{3, 13}));
        replaceBehind(folder, {{5, 300}});
        return w;
    }
    // The old view is nowhere in the folder.
    void expectNoOldView() const
    {
        const QByteArray config = testutil::readFile(folder + QStringLiteral("/Config.ini"));
        EXPECT_FALSE(config.contains("Ch3") || config.contains("Ch13")) << config.constData();
    }

    QString record, folder;
};

TEST_F(ReplacedRecordingTest, AReloadShowsTheNewRecordingWithAMessageInsteadOfMixingIt)
{
    auto w = openThenReplace();
    MessageBoxCloser closer;
    const evplot::QwtPlotCurve *curve = P::curves(*w).at(0);
    const std::size_t before = curve->dataSize();
    w->plotView()->reloadVisiblePoints(curve->sample(10).x(), curve->sample(20).x(), axisLower(*w, 20),
                                       axisUpper(*w, 20));
    EXPECT_EQ(P::curves(*w).at(0)->dataSize(), before) << "data of the new recording went into an old curve";
    ASSERT_TRUE(waitFor([&] { return !closer.seen.isEmpty(); }));
    EXPECT_TRUE(closer.seen.at(0).contains(QStringLiteral("replaced or changed by another window"))) << closer.seen.at(0).toStdString();
    ASSERT_TRUE(waitFor([&] { return channelsShown(*w) == QList<int>{5}; }));
    expectNoOldView();
    w->close();
    w.reset();
    expectNoOldView();
}

TEST_F(ReplacedRecordingTest, ClosingTheWindowDoesNotStoreTheOldViewIntoTheNewRecording)
{
    auto w = openThenReplace();
    MessageBoxCloser closer;
    w->close();
    w.reset();
    expectNoOldView();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/Config.ini")));
    EXPECT_TRUE(closer.seen.isEmpty()) << closer.seen.join('\n').toStdString();
}

TEST_F(ReplacedRecordingTest, AJobOnTheOldViewIsNotStarted)
{
    auto w = openThenReplace();
    const QByteArray index = testutil::readFile(folder + QStringLiteral("/Record.dat"));
    MessageBoxCloser closer;
    EXPECT_FALSE(w->plotView()->curveDeletion()->startDeleteFiles({QStringLiteral("Ch3 [V]")}, {QStringLiteral("V")},
                                                 {QStringLiteral("Ch3")}, {3}));
    EXPECT_FALSE(w->openRecording()->unchanged());
    ASSERT_TRUE(waitFor([&] { return channelsShown(*w) == QList<int>{5}; }));
    EXPECT_EQ(closer.seen.size(), 1) << closer.seen.join('\n').toStdString();
    EXPECT_EQ(testutil::readFile(folder + QStringLiteral("/Record.dat")), index);
    EXPECT_TRUE(w->openRecording()->unchanged()) << "the recording shown is the one there now";
}

// Another window or program inverts a shown channel: only part files change,
// yet the view notices it before its next load, says so and shows the
// recording as it is now instead of loading negated parts into old curves.
TEST_F(ReplacedRecordingTest, AnInversionByAnotherProgramIsNoticedAndShown)
{
    record = makeRecording(QStringLiteral("rec"), {{3, 400}});
    folder = QFileInfo(record).absolutePath();
    auto w = startWithView();
    w->plotView()->openRecordInPlot(record);
    settle();
    ASSERT_EQ(P::curveCount(*w), 1);
    const evplot::QwtPlotCurve *curve = P::curves(*w).at(0);
    QVector<QPointF> before;
    for (std::size_t i = 0; i < curve->dataSize(); ++i)
        before.append(curve->sample(i));
    ASSERT_FALSE(before.isEmpty());
    const std::string stem = w->openRecording()->index().partStem(3);
    ASSERT_EQ(polarity::invertChannel(folder, {stem}).result, polarity::Result::Inverted);

    MessageBoxCloser closer;
    EXPECT_FALSE(w->openRecording()->unchanged());
    w->plotView()->reloadVisiblePoints(before[10].x(), before[20].x(), axisLower(*w, 20), axisUpper(*w, 20));
    ASSERT_TRUE(waitFor([&] { return !closer.seen.isEmpty(); }));
    EXPECT_TRUE(closer.seen.at(0).contains(QStringLiteral("replaced or changed by another window")))
        << closer.seen.at(0).toStdString();
    ASSERT_TRUE(waitFor([&] { return w->openRecording()->unchanged() && P::curveCount(*w) == 1; }));
    curve = P::curves(*w).at(0);
    ASSERT_EQ(curve->dataSize(), std::size_t(before.size()));
    for (int i = 0; i < before.size(); ++i) {
        ASSERT_EQ(curve->sample(std::size_t(i)).x(), before[i].x()) << i;
        ASSERT_EQ(curve->sample(std::size_t(i)).y(), before[i].y() == 0 ? 0.0 : -before[i].y()) << i;
    }
}

// This window's own inversion is its own change: no message that another
// window changed the recording.
TEST_F(ReplacedRecordingTest, ItsOwnInversionIsNoChangeFromElsewhere)
{
    record = makeRecording(QStringLiteral("rec"), {{3, 400}});
    folder = QFileInfo(record).absolutePath();
    auto w = startWithView();
    w->plotView()->openRecordInPlot(record);
    settle();
    MessageBoxCloser closer;
    ASSERT_TRUE(w->openRecording()->invertChannels({3}));
    ASSERT_TRUE(waitFor([&] { return closer.seen.size() >= 1; }));
    settle();
    EXPECT_TRUE(w->openRecording()->unchanged());
    for (const QString &seen : closer.seen)
        EXPECT_FALSE(seen.contains(QStringLiteral("replaced or changed by another window"))) << seen.toStdString();
}

// The tools reach the curves only through the view's read, which asks the
// recording: none of the old curves after a change elsewhere, none between
// the new index and the new curves, the new ones once they are shown.
TEST_F(ReplacedRecordingTest, TheCurvesAreHandedOutOnlyWhileTheyShowTheRecordingAsItIs)
{
    auto w = openThenReplace();
    MessageBoxCloser closer;
    QList<bool> handedOutAtOpen;
    QObject::connect(w->openRecording(), &OpenRecording::opened, w.get(),
                     [&] { handedOutAtOpen << (w->plotView()->readCurves() != nullptr); });
    EXPECT_EQ(w->plotView()->readCurves(), nullptr);
    EXPECT_EQ(w->plotView()->curveCount(), 2) << "the old curves are still drawn until the view opens anew";
    ASSERT_TRUE(waitFor([&] { return channelsShown(*w) == QList<int>{5}; }));
    ASSERT_EQ(closer.seen.size(), 1) << closer.seen.join('\n').toStdString();
    EXPECT_TRUE(closer.seen.at(0).contains(QStringLiteral("replaced or changed by another window")));
    EXPECT_EQ(handedOutAtOpen, QList<bool>{false});
    const CurveTable *curves = w->plotView()->readCurves();
    ASSERT_NE(curves, nullptr);
    ASSERT_EQ(curves->count(), 1);
    EXPECT_EQ(curves->channel(0), 5);
}

// Another program replaces the recording after its index was read and before
// its curves were loaded: the loads are refused, and the open draws no empty
// curves from them; the notice and the recording as it is now follow.
TEST_F(ReplacedRecordingTest, AChangeBetweenTheIndexAndTheLoadsDrawsNoEmptyCurves)
{
    record = makeRecording(QStringLiteral("rec"), {{3, 400}, {13, 400}});
    folder = QFileInfo(record).absolutePath();
    auto w = startWithView();
    MessageBoxCloser closer;
    bool replaced = false;
    QObject::connect(w->openRecording(), &OpenRecording::opened, w.get(), [&] {
        if (!std::exchange(replaced, true))
            replaceBehind(folder, {{5, 300}});
    });
    w->plotView()->openRecordInPlot(record);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(P::curveCount(*w), 0) << "curves drawn from refused loads";
    ASSERT_TRUE(waitFor([&] { return channelsShown(*w) == QList<int>{5}; }));
    ASSERT_EQ(closer.seen.size(), 1) << closer.seen.join('\n').toStdString();
    EXPECT_TRUE(closer.seen.at(0).contains(QStringLiteral("replaced or changed by another window")));
    EXPECT_GT(P::curves(*w).at(0)->dataSize(), 0u);
}
