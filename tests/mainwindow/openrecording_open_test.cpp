// The open recording opens itself: a failed read keeps what was held, and an
// opener waits for another program that settles the folder.
#include "plotview_fixture.h"

#include "platform/clock.h"
#include "platform/recordinglock.h"
#include "plot/openrecording.h"
#include "recording/loading/recorddata.h"
#include "recording/output/recordinghold.h"

#include <QSignalSpy>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using P = PlotViewProbe;

// The clock of the project, set for one test.
struct ClockInUse
{
    explicit ClockInUse(platform::MonotonicClock *clock) { platform::setMonotonicClock(clock); }
    ~ClockInUse() { platform::setMonotonicClock(nullptr); }
};

// A folder left by an import killed while it replaced the recording: the
// earlier files aside in the swap folder, the new recording (channels 5 and
// 6) beside them, nothing of either in the folder itself.
QString halfSwappedRecording(const QString &base)
{
    const QString folder = base + QStringLiteral("/swapped");
    EXPECT_TRUE(QDir().mkpath(folder));
    WrittenRecording earlier(folder, {{3, 200}});
    const QString swap = swapFolderWith(folder, {{5, 300}, {6, 300}});
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        EXPECT_TRUE(QDir().rename(folder + QLatin1Char('/') + name, swap + QStringLiteral("/.earlier/") + name));
    EXPECT_TRUE(recording::hasUnsettledChange(folder));
    return folder;
}

} // namespace

class OpenRecordingOpenTest : public PlotViewTest
{
protected:
    OpenRecording recording{nullptr};
};

// Whatever makes a read fail, the recording held before stays whole: its
// folder, its index, its lines and channel count, never the failed folder's.
TEST_F(OpenRecordingOpenTest, AFailedReadKeepsTheRecordingHeldBefore)
{
    const RecordingFolder good = RecordingFolder::ofIndexFile(makeRecording(QStringLiteral("good"), {{3, 100}, {4, 100}}));
    QSignalSpy opened(&recording, &OpenRecording::opened);
    ASSERT_TRUE(recording.open(good, QStringLiteral("ENG")).opened());
    EXPECT_EQ(opened.count(), 1);
    const QStringList lines = recording.descriptionLines();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(recording.channelCount(), 2);

    // An index that is a folder, a folder without one, one with only part files.
    const QString unreadable = recordings.path() + QStringLiteral("/unreadable");
    ASSERT_TRUE(QDir().mkpath(unreadable + QStringLiteral("/Record.dat")));
    const QString half = recordings.path() + QStringLiteral("/half");
    ASSERT_TRUE(QDir().mkpath(half));
    ASSERT_TRUE(testutil::writeFile(half + QStringLiteral("/Dict.lib"), "CHANNEL_0.0_0\t1\t2\r\n"));
    ASSERT_TRUE(testutil::writeFile(half + QStringLiteral("/CHANNEL_0.0_0"), "1\t2\t3\r\n"));
    const struct
    {
        QString folder;
        const char *key;
        bool detailed;
    } cases[] = {
        {unreadable, "Tk:Evrin-Viewer:IMPORT_CRITICAL_ERROR_4", true},
        {recordings.path() + QStringLiteral("/gone"), "Tk:Evrin-Viewer:IMPORT_CRITICAL_ERROR_4", false},
        {half, "Tk:Evrin-Viewer:RECORDING_INTERRUPTED", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        const OpenRecording::Opening failed =
            recording.open(RecordingFolder::ofIndexFile(c.folder + QStringLiteral("/Record.dat")), QStringLiteral("ENG"));
        ASSERT_FALSE(failed.opened());
        EXPECT_STREQ(failed.errorKey, c.key);
        EXPECT_EQ(failed.detail.isEmpty(), !c.detailed) << failed.detail.toStdString();
        EXPECT_EQ(recording.folder().path(), good.path());
        EXPECT_EQ(recording.index().recordFilePath(), good.indexFile());
        EXPECT_TRUE(recording.index().recordFileError().isEmpty());
        EXPECT_EQ(recording.descriptionLines(), lines);
        EXPECT_EQ(recording.channelCount(), 2);
        EXPECT_TRUE(recording.unchanged());
    }
    EXPECT_EQ(opened.count(), 1);

    QSignalSpy closed(&recording, &OpenRecording::closed);
    recording.close();
    EXPECT_FALSE(recording.isOpen());
    EXPECT_TRUE(recording.descriptionLines().isEmpty());
    EXPECT_EQ(closed.count(), 1);
}

// The view after a failed open is empty, and so is the recording it shows:
// the tools do not work on one the user no longer sees.
TEST_F(PlotViewTest, AFailedOpenLeavesNothingOpen)
{
    const QString good = makeRecording(QStringLiteral("good"), {{3, 200}});
    auto w = startWithView();
    w->plotView()->openRecordInPlot(good);
    settle();
    ASSERT_EQ(P::curveCount(*w), 1);
    MessageBoxCloser closer;
    w->plotView()->openRecordInPlot(recordings.path() + QStringLiteral("/gone/Record.dat"));
    settle();
    ASSERT_EQ(closer.seen.size(), 1);
    EXPECT_EQ(P::curveCount(*w), 0);
    EXPECT_FALSE(w->openRecording()->isOpen());
    EXPECT_EQ(w->openRecording()->name(), translateText("Tk:Evrin-Viewer:MENU_FILE_OFFLINE"));
}

// Another program (here a thread with its own hold) settles a replacement
// that was stopped half way: the opener waits for it, showing that it
// waits, and ends with the settled recording.
TEST_F(OpenRecordingOpenTest, AnOpenerWaitsForTheProgramThatSettlesTheFolder)
{
    const QString folder = halfSwappedRecording(recordings.path());
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, openerWaits = false, settledThere = false;

    std::thread holder([&] {
        platform::RecordingLock lock;
        const bool locked = lock.tryLock(folder) == platform::RecordingLock::Locked;
        std::unique_lock<std::mutex> guard(mutex);
        held = true;
        changed.notify_all();
        if (!locked)
            return;
        // Settled only once the opener found the folder held.
        changed.wait_for(guard, std::chrono::seconds(60), [&] { return openerWaits; });
        recording::settleInterruptedSwaps(folder);
        lock.unlock();
        settledThere = true;
        changed.notify_all();
    });
    {
        std::unique_lock<std::mutex> guard(mutex);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(60), [&] { return held; }));
    }

    // Time moves only with the opener's pauses; a pause lets the holder finish.
    struct HandshakeClock : platform::MonotonicClock
    {
        std::function<void()> pause;
        qint64 now = 0;
        qint64 milliseconds() override { return now; }
        void sleep(int ms) override
        {
            now += ms;
            pause();
        }
    } clock;
    clock.pause = [&] {
        std::unique_lock<std::mutex> guard(mutex);
        openerWaits = true;
        changed.notify_all();
        changed.wait_for(guard, std::chrono::seconds(60), [&] { return settledThere; });
    };
    ClockInUse inUse(&clock);

    QSignalSpy waiting(&recording, &OpenRecording::waitingForRepair);
    const OpenRecording::Opening opening =
        recording.open(RecordingFolder::ofIndexFile(folder + QStringLiteral("/Record.dat")), QStringLiteral("ENG"));
    holder.join();
    ASSERT_TRUE(opening.opened()) << opening.errorKey;
    EXPECT_TRUE(settledThere);
    EXPECT_GE(waiting.count(), 1);
    EXPECT_EQ(recording.channelCount(), 2);
    EXPECT_EQ(recording.index().channelNumbers(), (std::vector<int>{5, 6}));
    EXPECT_FALSE(recording::hasUnsettledChange(folder));
}

// A holder that never lets go: after a minute the opener says the recording
// is being repaired, opens nothing and changes nothing.
TEST_F(OpenRecordingOpenTest, AHolderThatNeverLetsGoIsNamed)
{
    const RecordingFolder before = RecordingFolder::ofIndexFile(makeRecording(QStringLiteral("before"), {{3, 100}}));
    ASSERT_TRUE(recording.open(before, QStringLiteral("ENG")).opened());
    const QString folder = halfSwappedRecording(recordings.path());
    const QStringList hidden = QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    platform::RecordingLock other;
    ASSERT_EQ(other.tryLock(folder), platform::RecordingLock::Locked);

    platform::SteppingClock clock(1);
    ClockInUse inUse(&clock);
    QSignalSpy waiting(&recording, &OpenRecording::waitingForRepair);
    const OpenRecording::Opening opening =
        recording.open(RecordingFolder::ofIndexFile(folder + QStringLiteral("/Record.dat")), QStringLiteral("ENG"));
    EXPECT_STREQ(opening.errorKey, "Tk:Evrin-Viewer:RECORDING_BEING_REPAIRED");
    EXPECT_EQ(opening.detail, QDir::toNativeSeparators(folder));
    ASSERT_GE(waiting.count(), 2);
    const QList<QVariant> last = waiting.last();
    EXPECT_LT(last.at(0).toInt(), last.at(1).toInt());
    EXPECT_GE(last.at(1).toInt(), 60000);
    EXPECT_EQ(recording.folder().path(), before.path());
    EXPECT_EQ(QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), hidden);
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
}

// A job that holds the folder before it has left any sign of its change (an
// inversion before its journal) is waited for too: the recording opens once
// the job lets go, as it then is, never in the middle of its renames.
TEST_F(OpenRecordingOpenTest, AnOpenerWaitsWhileAJobHoldsTheFolderBeforeItsJournal)
{
    const QString record = makeRecording(QStringLiteral("held"), {{3, 100}});
    const QString folder = QFileInfo(record).absolutePath();
    platform::RecordingLock other;
    ASSERT_EQ(other.tryLock(folder), platform::RecordingLock::Locked);
    ASSERT_FALSE(recording::hasUnsettledChange(folder));
    // The test clock: the holder lets go at the opener's third pause.
    struct LettingGoClock : platform::MonotonicClock
    {
        platform::RecordingLock *lock = nullptr;
        qint64 now = 0;
        int pauses = 0;
        qint64 milliseconds() override { return now; }
        void sleep(int ms) override
        {
            now += ms;
            if (++pauses == 3)
                lock->unlock();
        }
    } clock;
    clock.lock = &other;
    ClockInUse inUse(&clock);
    QSignalSpy waiting(&recording, &OpenRecording::waitingForRepair);
    EXPECT_TRUE(recording.open(RecordingFolder::ofIndexFile(record), QStringLiteral("ENG")).opened());
    EXPECT_EQ(clock.pauses, 3) << "opened only once the holder let go";
    EXPECT_EQ(waiting.count(), 3);
    EXPECT_EQ(recording.channelCount(), 1);
}
