// The signals that end a session reach the program as a call from its event
// loop, not as the end of the process; a signal ignored at the start stays
// ignored, the earlier handling comes back with the object, and a second
// signal while the first is served ends the program as the signal would.
#include "platform/endsignals.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QVector>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// Runs the event loop until `done` or a minute has passed.
template <typename Done>
bool serveUntil(Done done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

std::atomic<int> g_earlierHandlerSaw{0};
void earlierHandler(int signal)
{
    g_earlierHandlerSaw = signal;
}

} // namespace

TEST(EndSignals, EachSignalIsTakenFromTheEventLoopAndTheEarlierHandlingComesBack)
{
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        struct sigaction earlier = {};
        earlier.sa_handler = earlierHandler;
        sigemptyset(&earlier.sa_mask);
        struct sigaction before = {};
        ASSERT_EQ(::sigaction(signal, &earlier, &before), 0);
        g_earlierHandlerSaw = 0;
        {
            QVector<int> taken;
            platform::EndSignals end([&taken](int s) { taken.append(s); });
            ASSERT_TRUE(end.installed());
            ASSERT_EQ(::raise(signal), 0);
            // Not from inside the handler: only once the loop runs.
            EXPECT_TRUE(taken.isEmpty());
            EXPECT_TRUE(serveUntil([&] { return !taken.isEmpty(); }));
            EXPECT_EQ(taken, QVector<int>{signal});
            EXPECT_EQ(g_earlierHandlerSaw.load(), 0);
        }
        ASSERT_EQ(::raise(signal), 0);
        EXPECT_EQ(g_earlierHandlerSaw.load(), signal);
        ::sigaction(signal, &before, nullptr);
    }
}

// Started under nohup: the end of the terminal's session is not the program's.
TEST(EndSignals, ASignalIgnoredAtTheStartStaysIgnored)
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction before = {};
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &before), 0);
    {
        QVector<int> taken;
        platform::EndSignals end([&taken](int s) { taken.append(s); });
        ASSERT_EQ(::raise(SIGHUP), 0);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_TRUE(taken.isEmpty());
        ASSERT_EQ(::raise(SIGTERM), 0);
        EXPECT_TRUE(serveUntil([&] { return !taken.isEmpty(); }));
        EXPECT_EQ(taken, QVector<int>{SIGTERM});
    }
    struct sigaction now = {};
    ::sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    ::sigaction(SIGHUP, &before, nullptr);
}

// A program that hangs on its way out still ends on the second signal.
TEST(EndSignalsDeathTest, ASecondSignalWhileTheFirstIsServedEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        EXPECT_EXIT(
            {
                platform::EndSignals end([](int) {});
                ::raise(signal);
                ::raise(signal);
                std::exit(0);
            },
            ::testing::KilledBySignal(signal), "");
    }
}
