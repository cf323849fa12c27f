#include "module/cmcomlink.h"
#include "moduletestsupport.h"
#include "simmodule.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using moduletest::SIM_PORT;

// Waits (real time) until cond holds; false after ms.
template <typename Cond>
bool waitFor(Cond cond, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The module sends the bytes, and the link's I/O thread has handed them on
// (into the ring, or dropped them when it was full).
void deliver(SimModule &sim, CMComLink &link, const QByteArray &bytes)
{
    const qint64 before = link.bytesArrived();
    sim.send(bytes);
    ASSERT_TRUE(waitFor([&] { return link.bytesArrived() >= before + bytes.size(); }));
}

class LinkOnPty : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.ok());
        platform::setSerialPortDevice(SIM_PORT, sim.slavePath());
    }
    void TearDown() override { platform::setSerialPortDevice(SIM_PORT, QString()); }

    SimModule sim;
};

TEST(CMComLink, PortNamesFollowTheDeviceNamespaceRule)
{
    EXPECT_EQ(CMComLink::PortName(1), QStringLiteral("COM1:"));
    EXPECT_EQ(CMComLink::PortName(8), QStringLiteral("COM8:"));
    EXPECT_EQ(CMComLink::PortName(9), QStringLiteral("\\\\.\\COM9"));
    EXPECT_EQ(CMComLink::PortName(0), QStringLiteral("\\\\.\\COM0"));
    EXPECT_EQ(CMComLink::PortName(-2147483647 - 1), QStringLiteral("\\\\.\\COM-2147483648"));
}

TEST(CMComLink, ClosedLinkRefusesWritesAndHasNothingToGive)
{
    CMComLink link;
    char buffer[] = "abcdef";
    EXPECT_EQ(link.WriteBuffer(buffer, 6, 1), 0);
    EXPECT_EQ(link.WriteBuffer(buffer, 6, 0), 0);
    EXPECT_EQ(link.Close(), 1);
    EXPECT_EQ(link.Close(), 1);
    EXPECT_EQ(link.WriterRunning(), 0);
    char c = 'x';
    EXPECT_EQ(link.Get(&c), 0);
    EXPECT_EQ(c, 0);
    char line[CMComLink::RING_SIZE];
    EXPECT_EQ(link.Read(line), 0);
}

TEST(CMComLink, APortThatDoesNotOpenIsReportedOnTheGuiThread)
{
    platform::setSerialPortDevice(SIM_PORT, QStringLiteral("/nonexistent/tty"));
    QStringList calls;
    Qt::HANDLE receivingThread = nullptr;
    QObject receiver;
    QObject::connect(&comLinkMessages(), &ComLinkMessages::failed, &receiver, [&](const QString &call) {
        calls.append(call);
        receivingThread = QThread::currentThreadId();
    }, Qt::QueuedConnection);
    CMComLink link;
    EXPECT_EQ(link.Open(SIM_PORT), 0);
    EXPECT_FALSE(link.isConnected());
    EXPECT_EQ(link.WriterRunning(), 0);
    ASSERT_TRUE(waitFor([&] { return !calls.isEmpty(); }));
    EXPECT_EQ(calls, QStringList{QStringLiteral("cannot open /nonexistent/tty: ")
                                 + QString::fromLocal8Bit(std::strerror(ENOENT))});
    EXPECT_EQ(receivingThread, QThread::currentThreadId());
    platform::setSerialPortDevice(SIM_PORT, QString());
}

TEST_F(LinkOnPty, OpensWithItsWriterRunningAndSendsByteRequestsInOrder)
{
    QStringList calls;
    QObject receiver;
    QObject::connect(&comLinkMessages(), &ComLinkMessages::failed, &receiver,
                     [&](const QString &call) { calls.append(call); });
    CMComLink link;
    ASSERT_EQ(link.Open(SIM_PORT), 1);
    EXPECT_EQ(link.portName(), QStringLiteral("COM7:"));
    EXPECT_TRUE(waitFor([&] { return link.WriterRunning() != 0; }));

    // One pause of a millisecond after each byte, on the link's clock.
    char bytes[] = {'a', 'b', 'c', 'd', 'e', 'f'};
    platform::SteppingClock pauses(0);
    platform::setMonotonicClock(&pauses);
    EXPECT_EQ(link.WriteBuffer(bytes, 6, 1), 1);
    platform::setMonotonicClock(nullptr);
    EXPECT_EQ(pauses.milliseconds(), 6);
    EXPECT_TRUE(waitFor([&] { return sim.received().size() >= 6; }));
    EXPECT_EQ(sim.received(), QByteArray("abcdef"));
    EXPECT_EQ(link.Close(), 1);
    EXPECT_EQ(link.WriterRunning(), 0);
    QCoreApplication::processEvents();
    // DTR and RTS mean nothing on a pseudo-terminal: no failure is reported.
    EXPECT_TRUE(calls.isEmpty()) << calls.join(", ").toStdString();
}

TEST_F(LinkOnPty, BlockWritesSendACopyOfTheCallersBytes)
{
    CMComLink link;
    ASSERT_EQ(link.Open(SIM_PORT), 1);
    std::vector<char> buffer(300);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = char(i);
    const QByteArray sent(buffer.data(), int(buffer.size()));
    EXPECT_EQ(link.WriteBuffer(buffer.data(), int(buffer.size()), 0), 1);
    // The caller reuses its buffer at once.
    std::fill(buffer.begin(), buffer.end(), 'X');
    buffer.clear();
    buffer.shrink_to_fit();
    char text[] = "line\r";
    EXPECT_EQ(link.Write(text), 0);
    ASSERT_TRUE(waitFor([&] { return sim.received().size() >= 305; }));
    EXPECT_EQ(sim.received(), sent + "line\r");
}

TEST_F(LinkOnPty, RingKeeps1023BytesAndDropsTheRest)
{
    CMComLink link;
    ASSERT_EQ(link.Open(SIM_PORT), 1);
    QByteArray bytes;
    for (int i = 0; i < 1024; ++i)
        bytes.append(char('A' + i % 26));
    deliver(sim, link, bytes);
    QByteArray got;
    char c;
    while (link.Get(&c))
        got.append(c);
    EXPECT_EQ(got, bytes.left(1023));
    EXPECT_EQ(link.Get(&c), 0);
    EXPECT_EQ(c, 0);

    // Once emptied it takes bytes again.
    deliver(sim, link, "xy");
    ASSERT_EQ(link.Get(&c), 1);
    EXPECT_EQ(c, 'x');
    EXPECT_EQ(link.Flush(), 1);
    EXPECT_EQ(link.Get(&c), 0);
}

TEST_F(LinkOnPty, LinesEndAtTheTerminator)
{
    CMComLink link;
    ASSERT_EQ(link.Open(SIM_PORT), 1);
    deliver(sim, link, "AB\rCD");
    EXPECT_EQ(link.completeLines(), 1);
    char line[CMComLink::RING_SIZE];
    ASSERT_EQ(link.Read(line), 1);
    EXPECT_STREQ(line, "AB");
    EXPECT_EQ(link.Read(line), 0);
    char c;
    ASSERT_EQ(link.Get(&c), 1);
    EXPECT_EQ(c, 'C');
    ASSERT_EQ(link.Get(&c), 1);
    EXPECT_EQ(c, 'D');

    // A line longer than the caller's buffer is refused and stays in the ring.
    deliver(sim, link, "0123456789\n");
    EXPECT_EQ(link.completeLines(), 0); // LF is no terminator here
    link.Close();
    link.lineTerminator = '\n';
    ASSERT_EQ(link.Open(SIM_PORT), 1);
    deliver(sim, link, "0123456789\n");
    char small[8];
    std::memset(small, '#', sizeof small);
    EXPECT_EQ(link.Read(small, sizeof small), 0);
    EXPECT_EQ(small[0], '#');
    ASSERT_EQ(link.Read(line, 11), 1);
    EXPECT_STREQ(line, "0123456789");

    // A line across the end of the ring's buffer.
    deliver(sim, link, QByteArray(1000, '-'));
    char c2;
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(link.Get(&c2), 1);
    deliver(sim, link, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\n");
    ASSERT_EQ(link.Read(line), 1);
    EXPECT_STREQ(line, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    EXPECT_EQ(link.Get(&c2), 0);
}

void collect(void *user, int byte)
{
    static_cast<std::vector<int> *>(user)->push_back(byte);
}

TEST_F(LinkOnPty, ByteCallbackTakesEveryByteInsteadOfTheRing)
{
    CMComLink link;
    std::vector<int> bytes;
    link.byteCallback = &collect;
    link.callbackUser = &bytes;
    ASSERT_EQ(link.Open(SIM_PORT), 1);
    deliver(sim, link, QByteArray::fromHex("00ff1e0d41"));
    link.Close(); // joins the I/O thread: bytes is ours again
    EXPECT_EQ(bytes, (std::vector<int>{0x00, 0xFF, 0x1E, 0x0D, 0x41}));
    char c;
    EXPECT_EQ(link.Get(&c), 0);
}

TEST_F(LinkOnPty, ReopenAndDestroyWhileOpenJoinTheThread)
{
    auto link = std::make_unique<CMComLink>();
    ASSERT_EQ(link->Open(SIM_PORT), 1);
    deliver(sim, *link, "old");
    // Open on an open link tears it down first and empties the ring.
    ASSERT_EQ(link->Open(SIM_PORT), 1);
    char c;
    EXPECT_EQ(link->Get(&c), 0);
    char frame[] = {2, '1'};
    link->WriteBuffer(frame, 2, 1);
    ASSERT_TRUE(sim.waitForFrames(1, 60000));
    // Freed while open, with bytes arriving: the thread is joined first.
    sim.send(QByteArray(600, 'z'));
    link.reset();
    SUCCEED();
}

int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// The I/O thread is started once and parked between sessions; a session that
// could not open leaves nothing behind either, and the thread ends with the link.
TEST_F(LinkOnPty, SessionsShareOneThreadThatEndsWithTheLink)
{
    const int before = threadCount();
    {
        CMComLink link;
        for (int i = 0; i < 20; ++i) {
            platform::setSerialPortDevice(SIM_PORT, i % 5 == 4 ? QStringLiteral("/nonexistent/tty") : sim.slavePath());
            ASSERT_EQ(link.Open(SIM_PORT), i % 5 == 4 ? 0 : 1);
            EXPECT_EQ(link.isConnected(), i % 5 != 4);
            EXPECT_LE(threadCount(), before + 1);
            EXPECT_EQ(link.Close(), 1);
            EXPECT_EQ(link.WriterRunning(), 0);
        }
        platform::setSerialPortDevice(SIM_PORT, sim.slavePath());
        ASSERT_EQ(link.Open(SIM_PORT), 1);
        char frame[] = {2, '1'};
        link.WriteBuffer(frame, 2, 0);
        ASSERT_TRUE(sim.waitForFrames(1, 60000));
    }
    // The joined thread leaves the task list a moment after it is joined.
    EXPECT_TRUE(waitFor([&] { return threadCount() <= before; })) << threadCount() << " threads, " << before << " before";
}

} // namespace

// The far end of the pseudo-terminal goes away, as an unplugged adapter does:
// the link closes itself and says so once, however many reads and writes
// fail after it.
TEST_F(LinkOnPty, ADeviceThatGoesAwayIsToldOnceAndTheLinkCloses)
{
    QStringList failures;
    QStringList lost;
    QObject receiver;
    QObject::connect(&comLinkMessages(), &ComLinkMessages::failed, &receiver,
                     [&](const QString &call) { failures.append(call); }, Qt::QueuedConnection);
    QObject::connect(&comLinkMessages(), &ComLinkMessages::lost, &receiver,
                     [&](quintptr, const QString &device, const QString &) { lost.append(device); },
                     Qt::QueuedConnection);
    CMComLink link;
    ASSERT_EQ(link.Open(SIM_PORT), 1);
    ASSERT_TRUE(waitFor([&] { return link.WriterRunning() != 0; }));
    sim.unplug();
    ASSERT_TRUE(waitFor([&] { return link.isLost(); }));
    EXPECT_FALSE(link.isConnected());
    EXPECT_EQ(link.WriterRunning(), 0);
    // Writes after the loss are refused quietly.
    char bytes[] = "abc";
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(link.WriteBuffer(bytes, 3, 0), 0);
    ASSERT_TRUE(waitFor([&] { return !lost.isEmpty(); }));
    // Time for any further report to arrive.
    waitFor([] { return false; }, 300);
    EXPECT_EQ(lost, QStringList{sim.slavePath()});
    EXPECT_TRUE(failures.isEmpty()) << failures.join(", ").toStdString();
    EXPECT_EQ(link.Close(), 1);

    // The link opens again on a device that is there.
    SimModule other;
    ASSERT_TRUE(other.ok());
    platform::setSerialPortDevice(SIM_PORT, other.slavePath());
    ASSERT_EQ(link.Open(SIM_PORT), 1);
    EXPECT_FALSE(link.isLost());
    EXPECT_TRUE(link.isConnected());
    link.Close();
}
