/*
 * Checks AutomaticXAxisUpdate, which turns a burst of restartTimer and setUpdatePending calls into
 * one updateXAxis signal at least 10 ms after the last request. The tests also show that the mark
 * clears on emission and that a stop before the countdown ends sends nothing. A deleted instance's
 * request is never served.
 */
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "plot/automaticxaxisupdate.h"

TEST(AutomaticXAxisUpdateTest, OneSignalTenMillisecondsAfterTheLastOfABurst)
{
    AutomaticXAxisUpdate follow;
    QSignalSpy spy(&follow, &AutomaticXAxisUpdate::updateXAxis);
    QElapsedTimer clock;
    clock.start();
    // A burst: every request comes before the countdown can run out.
    qint64 lastRequest = 0;
    // The five calls run back to back with no event loop in between, so each restart comes before
    // the countdown can expire and only one signal may follow.
    for (int i = 0; i < 5; ++i) {
        lastRequest = clock.elapsed();
        follow.restartTimer();
        follow.setUpdatePending(true);
    }
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 60000);
    const qint64 at = clock.elapsed();
    EXPECT_GE(at - lastRequest, 10);
    EXPECT_FALSE(follow.updatePending());
    // Nothing more without a new request.
    QTest::qWait(200);
    EXPECT_EQ(spy.count(), 1);

    // A second burst gives a second signal; a stopped request none.
    follow.restartTimer();
    follow.setUpdatePending(true);
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 60000);
    follow.restartTimer();
    follow.setUpdatePending(true);
    // Stopping right after marking keeps this request from going out.
    follow.stopTimer();
    QTest::qWait(100);
    EXPECT_EQ(spy.count(), 2);
}

TEST(AutomaticXAxisUpdateTest, ReplacedInstanceSendsNothingMore)
{
    auto *old = new AutomaticXAxisUpdate;
    int oldSignals = 0;
    QObject::connect(old, &AutomaticXAxisUpdate::updateXAxis, [&] { ++oldSignals; });
    old->restartTimer();
    old->setUpdatePending(true);
    old->stopTimer();
    delete old;
    AutomaticXAxisUpdate replacement;
    QSignalSpy spy(&replacement, &AutomaticXAxisUpdate::updateXAxis);
    replacement.restartTimer();
    replacement.setUpdatePending(true);
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 60000);
    QTest::qWait(50);
    EXPECT_EQ(oldSignals, 0);
}
