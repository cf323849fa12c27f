/*
 * Checks UpdateScreenZoomWheel, which delays redraw requests and merges them. A caller restarts
 * the countdown and sets one of three pending marks; at a tick each set mark gives its signal
 * once, in the order zoom, scroll, y. The tests cover the default two-second pause and the timer
 * ticking on afterwards. They also cover cancelling by clearing a mark, stopping or never
 * starting, deleting the instance, and slots that run nested event loops or delete the timer.
 */
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "plot/updatescreenzoomwheel.h"

namespace {

// Records the order in which the three signals arrive.
struct Recorder
{
    explicit Recorder(UpdateScreenZoomWheel &t)
    {
        // Entries are appended in emission order, so the list both counts the signals and records
        // their order.
        QObject::connect(&t, &UpdateScreenZoomWheel::updateScreenZoom, [this] { events << "zoom"; });
        QObject::connect(&t, &UpdateScreenZoomWheel::updateScrollUpdate, [this] { events << "scroll"; });
        QObject::connect(&t, &UpdateScreenZoomWheel::updateY, [this] { events << "y"; });
    }
    QStringList events;
};

// Counts the ticks of the countdown's own timer.
class TickCounter : public QObject
{
public:
    explicit TickCounter(QObject &owner)
    {
        // findChild returns the first QTimer child, taken here as the countdown; if none exists
        // the test fails and ticks stays 0.
        QTimer *timer = owner.findChild<QTimer *>();
        EXPECT_NE(timer, nullptr);
        if (timer)
            timer->installEventFilter(this);
    }
    int ticks = 0;

protected:
    // An event filter sees each Timer event before the QTimer handles it and emits timeout, so a
    // slot running on the first tick already finds ticks at 1. Returning false lets the event
    // through.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            ++ticks;
        return false;
    }
};

} // namespace

TEST(UpdateScreenZoomWheelTest, OneSignalTwoSecondsAfterTheLastOfFiveWheelSteps)
{
    UpdateScreenZoomWheel timer;
    EXPECT_EQ(timer.interval(), 2000);
    TickCounter counter(timer);
    QElapsedTimer clock;
    qint64 emittedAt = -1;
    int ticksBeforeSignal = -1;
    int count = 0;
    QObject::connect(&timer, &UpdateScreenZoomWheel::updateScreenZoom, [&] {
        ++count;
        emittedAt = clock.elapsed();
        ticksBeforeSignal = counter.ticks;
    });

    clock.start();
    qint64 lastRequest = 0;
    // Five restarts 500 ms apart, each well inside the 2000 ms interval, so the countdown only
    // completes after the last one.
    for (int i = 0; i < 5; ++i) {
        if (i > 0)
            QTest::qWait(500);
        lastRequest = clock.elapsed();
        timer.restartTimer();
        timer.setZoomPending(true);
    }
    EXPECT_EQ(count, 0);
    EXPECT_EQ(counter.ticks, 0) << "each step starts the countdown again";
    QTest::qWait(1800);
    EXPECT_EQ(count, 0) << "emitted before the pause was over";
    QTRY_COMPARE_WITH_TIMEOUT(count, 1, 60000);
    // The two seconds count from the last step, and the signal goes out at
    // the countdown's first tick, not a later one.
    EXPECT_GE(emittedAt - lastRequest, 2000);
    EXPECT_EQ(ticksBeforeSignal, 1);
    EXPECT_FALSE(timer.zoomPending());
}

TEST(UpdateScreenZoomWheelTest, EveryMarkedKindOnceInOneTickInFixedOrder)
{
    UpdateScreenZoomWheel timer;
    // The marks are set in the reverse of the expected order, showing that emission order is fixed
    // rather than the order of setting.
    timer.setInterval(50);
    Recorder rec(timer);
    timer.restartTimer();
    timer.setYPending(true);
    timer.setScrollPending(true);
    timer.setZoomPending(true);
    QTRY_COMPARE_WITH_TIMEOUT(rec.events.size(), 3, 60000);
    EXPECT_EQ(rec.events, (QStringList{"zoom", "scroll", "y"}));

    // The timer keeps ticking; ticks without a mark do nothing.
    QTest::qWait(200);
    EXPECT_EQ(rec.events.size(), 3);
    EXPECT_TRUE(timer.isTimerActive());

    // A mark set without a restart goes out at the next tick.
    timer.setYPending(true);
    QTRY_COMPARE_WITH_TIMEOUT(rec.events.size(), 4, 60000);
    EXPECT_EQ(rec.events.last(), "y");
}

TEST(UpdateScreenZoomWheelTest, PressAfterReleaseCancelsTheScroll)
{
    UpdateScreenZoomWheel timer;
    timer.setInterval(50);
    Recorder rec(timer);
    timer.restartTimer();
    timer.setScrollPending(true);
    timer.setScrollPending(false); // press on the time axis: no restart
    // Clearing the mark before the tick leaves that tick nothing to emit.
    QTest::qWait(250);
    EXPECT_TRUE(rec.events.isEmpty());

    timer.restartTimer();
    timer.setScrollPending(true);
    QTRY_COMPARE_WITH_TIMEOUT(rec.events, QStringList{"scroll"}, 60000);
}

TEST(UpdateScreenZoomWheelTest, StoppedOrNeverStartedTimerEmitsNothing)
{
    UpdateScreenZoomWheel timer;
    timer.setInterval(30);
    Recorder rec(timer);
    timer.setZoomPending(true); // no restart: nothing runs yet
    QTest::qWait(150);
    EXPECT_TRUE(rec.events.isEmpty());

    timer.restartTimer();
    timer.stopTimer();
    QTest::qWait(150);
    EXPECT_TRUE(rec.events.isEmpty());
    // stopTimer ends the countdown but leaves the mark set.
    EXPECT_TRUE(timer.zoomPending());
}

TEST(UpdateScreenZoomWheelTest, ReplacedInstanceSendsNothingMore)
{
    auto *old = new UpdateScreenZoomWheel;
    old->setInterval(50);
    int oldSignals = 0;
    QObject::connect(old, &UpdateScreenZoomWheel::updateScreenZoom, [&] { ++oldSignals; });
    old->restartTimer();
    old->setZoomPending(true);

    // Opening another recording: stop and delete, then a new one.
    old->stopTimer();
    // The old instance is deleted with its mark still set; oldSignals staying 0 after the
    // replacement fires shows the request went with it.
    delete old;
    UpdateScreenZoomWheel replacement;
    replacement.setInterval(50);
    Recorder rec(replacement);
    replacement.restartTimer();
    replacement.setYPending(true);
    QTRY_COMPARE_WITH_TIMEOUT(rec.events, QStringList{"y"}, 60000);
    QTest::qWait(150);
    EXPECT_EQ(oldSignals, 0);
}

TEST(UpdateScreenZoomWheelTest, SlotWithNestedEventLoopIsNotEnteredTwice)
{
    UpdateScreenZoomWheel timer;
    timer.setInterval(30);
    int entered = 0;
    int running = 0;
    int maxRunning = 0;
    // The slot spins its own loop for 200 ms, far longer than the 30 ms interval, so further ticks
    // come due while it runs. entered and maxRunning staying 1 shows that the signal is not sent
    // into the running slot.
    QObject::connect(&timer, &UpdateScreenZoomWheel::updateScreenZoom, [&] {
        ++entered;
        maxRunning = std::max(maxRunning, ++running);
        QEventLoop loop; // like a progress dialog while a level reloads
        QTimer::singleShot(200, &loop, &QEventLoop::quit);
        loop.exec();
        --running;
    });
    timer.restartTimer();
    timer.setZoomPending(true);
    QTRY_COMPARE_WITH_TIMEOUT(entered, 1, 60000);
    QTest::qWait(400);
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(maxRunning, 1);
}

TEST(UpdateScreenZoomWheelTest, SlotMayDeleteTheTimer)
{
    auto *timer = new UpdateScreenZoomWheel;
    timer->setInterval(30);
    bool scrollSeen = false;
    // The zoom slot deletes the timer; the scroll signal, due after zoom in the same tick, must
    // then not arrive.
    QObject::connect(timer, &UpdateScreenZoomWheel::updateScreenZoom, [&] { delete timer; timer = nullptr; });
    QObject::connect(timer, &UpdateScreenZoomWheel::updateScrollUpdate, [&] { scrollSeen = true; });
    timer->restartTimer();
    timer->setZoomPending(true);
    timer->setScrollPending(true);
    QTRY_VERIFY_WITH_TIMEOUT(timer == nullptr, 60000);
    QTest::qWait(100);
    EXPECT_FALSE(scrollSeen);
}

TEST(UpdateScreenZoomWheelTest, RequestMadeWhileTheSlotRunsIsServedAtTheNextTick)
{
    UpdateScreenZoomWheel timer;
    timer.setInterval(30);
    int entered = 0;
    QObject::connect(&timer, &UpdateScreenZoomWheel::updateScreenZoom, [&] {
        // Only the first call runs the nested loop, so the second returns at once and the count
        // stops at 2.
        if (++entered > 1)
            return;
        QEventLoop loop;
        // the user wheels again while the first reload still runs
        QTimer::singleShot(50, &loop, [&] {
            // A new request 50 ms into the nested loop does not re-enter the slot; it arrives as a
            // second call after the first returns, and the mark reads false afterwards.
            timer.restartTimer();
            timer.setZoomPending(true);
        });
        QTimer::singleShot(150, &loop, &QEventLoop::quit);
        loop.exec();
    });
    timer.restartTimer();
    timer.setZoomPending(true);
    QTRY_COMPARE_WITH_TIMEOUT(entered, 2, 60000);
    EXPECT_FALSE(timer.zoomPending());
    QTest::qWait(150);
    EXPECT_EQ(entered, 2);
}
