// An open of a recording lets events run: while it waits for another program
// that repairs the folder, and while it tells what stopped jobs left. A
// reload or another open asked for meanwhile never starts inside it, and
// never loads the curves shown from a recording they do not belong to.
#include "delete_fixture.h"
#include "plotview_fixture.h"

#include "platform/clock.h"
#include "platform/recordinglock.h"
#include "plot/openrecording.h"
#include "recording/output/recordinghold.h"

#include <QSignalSpy>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using P = PlotViewProbe;

struct ClockInUse
{
    explicit ClockInUse(platform::MonotonicClock *clock) { platform::setMonotonicClock(clock); }
    ~ClockInUse() { platform::setMonotonicClock(nullptr); }
};

// Sample i of a channel: its hundreds, so that no channel's values pass for another's.
double hundreds(int channel, int i)
{
    return channel * 100.0 + i % 5;
}

// The channels a load went into, each time the view loaded a curve.
struct LoadLog
{
    QList<QList<int>> channels;
};

} // namespace

class ReentryTest : public PlotViewTest
{
protected:
    std::unique_ptr<MainWindow> showBefore(LoadLog &log)
    {
        const QString before = makeRecording(QStringLiteral("before"), {{3, 400, false, &hundreds}});
        auto w = startWithView();
        w->plotView()->openRecordInPlot(before);
        settle();
        EXPECT_EQ(P::channels(*w), QList<int>{3});
        QObject::connect(w->plotView(), &PlotView::curveSamplesLoaded, w.get(),
                         [&log, w = w.get()](int) { log.channels.append(P::channels(*w)); });
        return w;
    }

    // A reload of the curves shown, as a wheel step's countdown runs it.
    static void queueReload(MainWindow &w)
    {
        const evplot::QwtPlotCurve *curve = P::curves(w).at(0);
        const double from = curve->sample(10).x(), to = curve->sample(20).x();
        const double lower = axisLower(w, 20), upper = axisUpper(w, 20);
        QTimer::singleShot(0, w.plotView(),
                           [&w, from, to, lower, upper] { w.plotView()->reloadVisiblePoints(from, to, lower, upper); });
    }

    // Every value of the curves within the channel's own range.
    static void expectOnlyChannels(MainWindow &w, const QList<int> &channels)
    {
        ASSERT_EQ(P::channels(w), channels);
        for (int k = 0; k < P::curveCount(w); ++k) {
            const evplot::QwtPlotCurve *curve = P::curves(w).at(k);
            ASSERT_GT(curve->dataSize(), 0u);
            for (std::size_t i = 0; i < curve->dataSize(); ++i) {
                const double y = curve->sample(i).y();
                ASSERT_TRUE(y >= channels[k] * 100.0 && y <= channels[k] * 100.0 + 4) << k << ": " << y;
            }
        }
    }
};

// Another program (a thread with its own hold) settles a replacement stopped
// half way while the view opens the folder; the view's events run while it
// waits, with a wheel step's reload and a second open of the folder pending.
// The reload loads nothing; the second open follows the first; the view ends
// with the settled recording's samples only.
TEST_F(ReentryTest, AWheelStepAndAnOpenPendingWhileTheFolderIsRepairedWaitForTheOpen)
{
    LoadLog log;
    auto w = showBefore(log);
    const QString folder = recordings.path() + QStringLiteral("/swapped");
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        WrittenRecording earlier(folder, {{3, 200, false, &hundreds}});
    }
    const QString swap = swapFolderWith(folder, {{5, 300, false, &hundreds}, {6, 300, false, &hundreds}});
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        ASSERT_TRUE(QDir().rename(folder + QLatin1Char('/') + name, swap + QStringLiteral("/.earlier/") + name));
    ASSERT_TRUE(recording::hasUnsettledChange(folder));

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
    // Time moves only with the opener's pauses; its first pause lets the holder finish.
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

    MessageBoxCloser closer;
    QSignalSpy waiting(w->openRecording(), &OpenRecording::waitingForRepair);
    QSignalSpy opened(w->openRecording(), &OpenRecording::opened);
    const QString index = folder + QStringLiteral("/Record.dat");
    bool nested = false, queued = false;
    QObject::connect(w->openRecording(), &OpenRecording::waitingForRepair, w.get(), [&] {
        // Runs inside the open: what is pending runs in the events it lets through.
        if (!queued) {
            queued = true;
            queueReload(*w);
            QTimer::singleShot(0, w.get(), [&] {
                nested = w->openRecording()->opening();
                w->plotView()->openRecordInPlot(index);
            });
        }
    });
    log.channels.clear();
    w->plotView()->openRecordInPlot(index);
    holder.join();
    settle();

    EXPECT_TRUE(settledThere);
    EXPECT_GE(waiting.count(), 1);
    EXPECT_TRUE(nested) << "the second open was not asked for while the first waited";
    // The second open ran after the first, each to its end.
    EXPECT_EQ(opened.count(), 2);
    EXPECT_TRUE(closer.seen.isEmpty()) << closer.seen.join('\n').toStdString();
    for (const QList<int> &loaded : log.channels)
        EXPECT_EQ(loaded.contains(3), false) << "a curve of the earlier recording was loaded meanwhile";
    expectOnlyChannels(*w, {5, 6});
}

// The open tells what stopped jobs left (a part file the index does not
// list) while a reload of the curves shown is pending: the box comes once
// the view shows the recording opened, so the reload loads its curves only.
TEST_F(ReentryTest, APendingReloadWhileTheOpenReportsLeftoversLoadsTheNewRecordingOnly)
{
    LoadLog log;
    auto w = showBefore(log);
    const QString folder = recordings.path() + QStringLiteral("/before");
    // Another program put another recording there, and a stopped job left a part file.
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        ASSERT_TRUE(QFile::remove(folder + QLatin1Char('/') + name));
    {
        WrittenRecording next(folder, {{5, 300, false, &hundreds}});
    }
    ASSERT_TRUE(QFile::copy(folder + QStringLiteral("/CHANNEL_5.0_0"), folder + QStringLiteral("/CHANNEL_9.0_0")));

    QSignalSpy opened(w->openRecording(), &OpenRecording::opened);
    QList<int> shownAtTheBox;
    QStringList boxes;
    QTimer boxWatch;
    QObject::connect(&boxWatch, &QTimer::timeout, w.get(), [&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(top);
            if (!box || !box->isVisible())
                continue;
            boxes << box->text();
            if (shownAtTheBox.isEmpty()) {
                shownAtTheBox = P::channels(*w);
                shownAtTheBox.append(-1); // seen, whatever was shown
                // The reload pending meanwhile runs while the box is up.
                QApplication::processEvents();
            }
            box->done(QMessageBox::Ok);
        }
    });
    boxWatch.start(5);
    queueReload(*w);
    log.channels.clear();
    w->plotView()->openRecordInPlot(folder + QStringLiteral("/Record.dat"));
    ASSERT_TRUE(waitFor([&] { return !shownAtTheBox.isEmpty(); }, 30000));
    settle();

    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(shownAtTheBox, (QList<int>{5, -1})) << "the notice came while the earlier curves were shown";
    ASSERT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
    EXPECT_TRUE(boxes.first().contains(QStringLiteral("CHANNEL_9.0_0"))) << boxes.first().toStdString();
    for (const QList<int> &loaded : log.channels)
        EXPECT_FALSE(loaded.contains(3)) << "a curve of the earlier recording was loaded from the new one";
    expectOnlyChannels(*w, {5});
}
