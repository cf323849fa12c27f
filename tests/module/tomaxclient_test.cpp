#include "module/configfile.h"
#include "module/tomax_client.h"
#include "moduletestsupport.h"
#include "simmodule.h"

#include "common/testutil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

using moduletest::Environment;
using moduletest::hex;
using moduletest::SIM_PORT;
using Probe = ToMaX_ClientProbe;
using Script = SimModule::Script;

// The module sends the bytes, and the client's link has taken them into its ring.
void deliver(SimModule &sim, ToMaX_Client &client, const QByteArray &bytes)
{
    const qint64 before = client.Link.bytesArrived();
    sim.send(bytes);
    QElapsedTimer t;
    t.start();
    while (client.Link.bytesArrived() < before + bytes.size() && t.elapsed() < 60000)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_GE(client.Link.bytesArrived(), before + bytes.size()) << "the bytes never arrived";
}

QByteArray framesSent(const SimModule &sim)
{
    QByteArray all;
    for (const QByteArray &f : sim.frames())
        all += f;
    return all;
}

// A client greeted by the simulated module over a pseudo-terminal.
class ClientOnPty : public ::testing::Test
{
protected:
    explicit ClientOnPty(int clockFactor = 1, Environment::Time time = Environment::Time::Real)
        : env(clockFactor, time)
    {
    }
    void SetUp() override
    {
        ASSERT_TRUE(sim.ok());
        platform::setSerialPortDevice(SIM_PORT, sim.slavePath());
        client->ImageSize = 64;
    }
    void TearDown() override { client->Close(); }
    void connect()
    {
        ASSERT_EQ(client->Connect(SIM_PORT), 0);
        ASSERT_EQ(client->LastError, 0);
        sim.clearReceived();
    }

    SimModule sim;
    Environment env;
    std::unique_ptr<ToMaX_Client> client = std::make_unique<ToMaX_Client>();
};

// The same, for the waits that run out: time moves by the client's pauses,
// each waited for a twentieth of its length. The module answers on its own
// thread in real time, by the script in force when it reads a frame; on a
// loaded machine it may fall behind by more than a limit lasts on this clock,
// and answer a frame sent under one script by the next one. So before each
// pause the client waits until nothing is on its way between the two: the
// module takes no time on this clock.
class ClientOnPtyFastClock : public ClientOnPty
{
protected:
    ClientOnPtyFastClock() : ClientOnPty(20, Environment::Time::Pauses) {}
    void SetUp() override
    {
        ClientOnPty::SetUp();
        env.setBeforeEachPause([this] { waitForQuietLine(); });
    }
    // What the module read and answered, and the client's link took, of all
    // that was sent while the line was open.
    void waitForQuietLine()
    {
        if (!client->Link.isConnected())
            return;
        if (!sim.waitUntilIdle(client->Link.bytesWritten() - m_neverRead, 60000))
            return ADD_FAILURE() << "the module never took the client's frames";
        QElapsedTimer t;
        t.start();
        while (client->Link.bytesArrived() + m_neverArrived < sim.bytesSent() && t.elapsed() < 60000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (client->Link.bytesArrived() + m_neverArrived < sim.bytesSent())
            ADD_FAILURE() << "the module's answers never arrived";
    }
    // Closing drops what was still on its way, in both directions.
    void closeClient()
    {
        client->Close();
        ASSERT_TRUE(sim.waitUntilIdle(0, 60000));
        sim.discardUnread();
        m_neverRead = client->Link.bytesWritten() - sim.bytesRead();
        m_neverArrived = sim.bytesSent() - client->Link.bytesArrived();
    }

    qint64 m_neverRead = 0;
    qint64 m_neverArrived = 0;
};

TEST_F(ClientOnPty, HelloIsAnsweredAndTheLinkRunsAt115200)
{
    EXPECT_EQ(client->Connect(SIM_PORT), 0);
    EXPECT_EQ(client->LastError, 0);
    EXPECT_EQ(client->Connected, 1u);
    EXPECT_EQ(client->Link.baudRate, 115200u);
    ASSERT_FALSE(sim.frames().isEmpty());
    EXPECT_EQ(sim.frames().first(), hex("02 31"));
    EXPECT_EQ(client->Close(), 0);
    EXPECT_EQ(client->Connected, 0u);
    EXPECT_EQ(client->Link.WriterRunning(), 0);
}

TEST_F(ClientOnPty, SignatureFramesAndByteOrder)
{
    connect();
    sim.setSignature(0x00010A06);
    EXPECT_EQ(client->GetSignature(), 0);
    EXPECT_EQ(client->SignatureRead, 0x00010A06u);
    EXPECT_EQ(framesSent(sim), hex("02 3F"));

    // Most significant byte first on the wire when the description says so.
    sim.setSignature(0x00010A01, true);
    client->ReversedByteOrder = 1;
    EXPECT_EQ(client->GetSignature(), 0);
    EXPECT_EQ(client->SignatureRead, 0x00010A01u);

    // The acceptance mask refuses a signature it does not match.
    client->AcceptanceMask = 0xFFFFFF00;
    client->AcceptanceValue = 0x00010B00;
    EXPECT_EQ(client->GetSignature(), 12);
    EXPECT_EQ(client->SignatureRead, 0x00010A01u);

    client->AcceptanceMask = client->AcceptanceValue = 0;
    client->DescriptionSignature = 0x00010A01;
    EXPECT_EQ(client->CheckSignature(), 0);
    client->DescriptionSignature = 0x00010A02;
    EXPECT_EQ(client->CheckSignature(), 10);
}

TEST_F(ClientOnPty, SignatureSkipsStrayBytesAndRefusesABadChecksum)
{
    connect();
    sim.setSignature(0x00010A0B);
    sim.setScript(Script::GarbageBeforeAck);
    EXPECT_EQ(client->GetSignature(), 0);
    EXPECT_EQ(client->SignatureRead, 0x00010A0Bu);

    sim.setScript(Script::BadChecksum);
    EXPECT_EQ(client->GetSignature(), 6);
    EXPECT_EQ(client->LastError, ToMaX_Client::ERR_SIGNATURE_CHECKSUM);
    EXPECT_EQ(client->SignatureRead, 0u);
    EXPECT_EQ(client->CheckSignature(), 6);
}

TEST_F(ClientOnPty, MemoryReadFramesAndAnswers)
{
    connect();
    client->ImageSize = 18;
    sim.setMemory(0x10, hex("34 12"));
    EXPECT_EQ(Probe::ReadMem(*client, 0x10, 2), 0);
    EXPECT_EQ(client->LastError, 0);
    EXPECT_EQ(framesSent(sim), hex("02 52 10 00 02 64"));
    EXPECT_EQ(client->Image[16], 0x34);
    EXPECT_EQ(client->Image[17], 0x12);

    // A first answer byte other than ACK sends the request again.
    sim.clearReceived();
    sim.setMemory(0x10, hex("56 78"));
    sim.setScript(Script::NakOnce);
    EXPECT_EQ(Probe::ReadMem(*client, 0x10, 2), 0);
    EXPECT_EQ(framesSent(sim), hex("02 52 10 00 02 64 02 52 10 00 02 64"));
    EXPECT_EQ(client->Image[16], 0x56);
    EXPECT_EQ(client->Image[17], 0x78);

    // Beyond the parameters' size: 3.
    EXPECT_EQ(Probe::ReadMem(*client, 0x11, 2), 3);
}

TEST_F(ClientOnPty, MemoryReadWithBadChecksumOrWrongCountFails)
{
    connect();
    sim.setMemory(0, hex("01 02 03 04"));
    sim.setScript(Script::BadChecksum);
    EXPECT_EQ(Probe::ReadMem(*client, 0, 2), 6);
    EXPECT_EQ(client->LastError, ToMaX_Client::ERR_READ_CHECKSUM);

    // An answer with more bytes than asked is a failed read that leaves the
    // neighbouring bytes alone.
    sim.setScript(Script::Normal);
    std::memset(client->Image, 0xEE, 8);
    sim.setReadCount(4);
    EXPECT_EQ(Probe::ReadMem(*client, 0, 2), 6);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(client->Image[i], 0xEE) << i;
    // The answer was taken whole: the next read is not confused by it.
    sim.setReadCount(-1);
    EXPECT_EQ(Probe::ReadMem(*client, 0, 4), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(client->Image), 4), hex("01 02 03 04"));
}

TEST_F(ClientOnPty, MemoryWriteFramesAndAnswers)
{
    connect();
    client->ImageSize = 18;
    client->Image[16] = 0x34;
    client->Image[17] = 0x12;
    EXPECT_EQ(Probe::WriteMem(*client, 0x10, 2), 0);
    EXPECT_EQ(client->LastError, 0);
    EXPECT_EQ(framesSent(sim), hex("02 57 10 00 02 34 12 AF"));
    EXPECT_EQ(sim.memory(0x10), 0x34);
    EXPECT_EQ(sim.memory(0x11), 0x12);

    sim.setScript(Script::Nak);
    EXPECT_EQ(Probe::WriteMem(*client, 0x10, 2), 7);
    EXPECT_EQ(client->LastError, ToMaX_Client::ERR_WRITE_REFUSED);

    // Too long, or past the parameters: refused before anything is sent.
    sim.clearReceived();
    EXPECT_EQ(Probe::WriteMem(*client, 0, 256), 7);
    EXPECT_EQ(client->LastError, ToMaX_Client::ERR_WRITE_TOO_LONG);
    EXPECT_EQ(Probe::WriteMem(*client, 17, 2), 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(sim.received().isEmpty());
}

TEST_F(ClientOnPty, CommandsWantTwoAcks)
{
    connect();
    moduletest::addCommand(*client, "CMD_RESET", 0x0102);
    EXPECT_EQ(client->SendCommandCode(0x0102), 0);
    EXPECT_EQ(framesSent(sim), hex("02 43 02 01 00 46"));
    sim.clearReceived();
    EXPECT_EQ(client->SendCommand("CMD_RESET"), 0);
    EXPECT_EQ(framesSent(sim), hex("02 43 02 01 00 46"));
    EXPECT_EQ(client->SendCommand("CMD_UNKNOWN"), 9);
    EXPECT_EQ(client->SendCommand(5), 9); // no such entry
    sim.setScript(Script::Nak);
    EXPECT_EQ(client->SendCommandCode(0x0102), 9);
    sim.setScript(Script::GarbageBeforeAck);
    EXPECT_EQ(client->SendCommandCode(0x0102), 9);
}

TEST_F(ClientOnPty, ClockCommandsMoveTheClockBytes)
{
    connect();
    client->ImageSize = 32;
    moduletest::addCommand(*client, "CMD_GET_TIME", 0x0010);
    moduletest::addCommand(*client, "CMD_SET_TIME", 0x0011);
    sim.setClock(0x0010, 0x0011, 20, hex("26 12 31 23 59 59 05"));
    ASSERT_EQ(client->SendCommand("CMD_GET_TIME"), 0);
    ASSERT_EQ(Probe::ReadMem(*client, 20, 7), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<char *>(client->Image + 20), 7), hex("26 12 31 23 59 59 05"));

    const QByteArray newTime = hex("27 01 02 03 04 05 06");
    std::memcpy(client->Image + 20, newTime.constData(), 7);
    ASSERT_EQ(Probe::WriteMem(*client, 20, 7), 0);
    ASSERT_EQ(client->SendCommand("CMD_SET_TIME"), 0);
    EXPECT_EQ(sim.clockSet(), newTime);
    EXPECT_EQ(sim.commands(), (QVector<uint16_t>{0x0010, 0x0011}));
}

TEST_F(ClientOnPty, ListenQueuesGoodFramesAndCountsBadOnes)
{
    // Mid-frame start (one error, then resync on 1E), a good frame, a frame
    // with a wrong checksum.
    sim.setListenStream(hex("07 08 1E 05 01 02 03 04 05 06 07 08 29 1E 05 01 02 03 04 05 06 07 08 28"));
    ASSERT_EQ(client->Listen(SIM_PORT), 0);
    EXPECT_EQ(client->Listening, 1u);
    EXPECT_EQ(client->Connected, 0u);
    QElapsedTimer t;
    t.start();
    while (client->FramesReceived.load() < 2 && t.elapsed() < 60000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    client->Close();
    EXPECT_EQ(client->Listening, 0u);
    EXPECT_EQ(client->FramesReceived.load(), 2u);
    EXPECT_EQ(client->Value_Get_Errors(), 2u);
    EXPECT_EQ(client->Value_Get_NOE(), 1);
    long id = -1;
    char data[8];
    ASSERT_EQ(client->Value_Get(&id, data), 1);
    EXPECT_EQ(id, 5);
    EXPECT_EQ(QByteArray(data, 8), hex("01 02 03 04 05 06 07 08"));
    EXPECT_EQ(client->Value_Get(&id, data), 0);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(QByteArray(data, 8), QByteArray(8, '\0'));
    ASSERT_FALSE(sim.frames().isEmpty());
    EXPECT_EQ(sim.frames().first(), hex("02 30"));
}

TEST_F(ClientOnPtyFastClock, SilenceNakAndOneAckRunIntoTheirLimits)
{
    struct Case { Script script; int result; int lastError; };
    const Case cases[] = {
        {Script::Silent, 6, ToMaX_Client::ERR_CONNECT_NO_ACK},
        {Script::Nak, 6, ToMaX_Client::ERR_CONNECT_NOT_ACK},
    };
    for (const Case &c : cases) {
        sim.setScript(c.script);
        const qint64 start = env.now();
        EXPECT_EQ(client->Connect(SIM_PORT), c.result);
        EXPECT_EQ(client->LastError, c.lastError);
        const qint64 took = env.now() - start;
        EXPECT_GE(took, 5000);
        EXPECT_LT(took, 10000);
        closeClient();
    }

    sim.setScript(Script::Normal);
    connect();
    sim.setScript(Script::Silent);
    EXPECT_EQ(client->GetSignature(), 6);
    EXPECT_EQ(client->LastError, ToMaX_Client::ERR_SIGNATURE_TIMEOUT);
    EXPECT_EQ(Probe::ReadMem(*client, 0, 2), 6);
    EXPECT_EQ(Probe::WriteMem(*client, 0, 2), 7);
    EXPECT_EQ(client->LastError, ToMaX_Client::ERR_WRITE_TIMEOUT);

    sim.setScript(Script::OneAck);
    qint64 start = env.now();
    EXPECT_EQ(client->SendCommandCode(0x0102), 9);
    EXPECT_GE(env.now() - start, 5000);
}

// A stray byte before an answer makes the client ask again; the answers to
// both requests must not leak into the requests after them.
TEST_F(ClientOnPty, AStrayByteDoesNotShiftTheLaterAnswers)
{
    connect();
    client->Timeouts.answerPauseMs = 20;
    sim.setMemory(0, hex("26 06 15 10 20 30"));
    for (int stray = 1; stray <= 3; ++stray) {
        SCOPED_TRACE(stray);
        std::memset(client->Image, 0, 8);
        sim.strayByteBeforeRead(stray);
        for (unsigned a = 0; a < 6; ++a) {
            ASSERT_EQ(Probe::ReadMem(*client, a, 1), 0) << a;
            EXPECT_EQ(client->Image[a], uint8_t(sim.memory(a))) << a;
        }
    }
    // A module that puts stray bytes before every answer is still read: its
    // whole answer follows them.
    sim.setScript(Script::GarbageBeforeAck);
    for (unsigned a = 0; a < 6; a += 5) {
        client->Image[a] = 0;
        ASSERT_EQ(Probe::ReadMem(*client, a, 1), 0) << a;
        EXPECT_EQ(client->Image[a], uint8_t(sim.memory(a))) << a;
    }
    sim.setScript(Script::Normal);
    // Bytes left on the line from before are not taken for an answer.
    deliver(sim, *client, hex("06 01 99 9A"));
    ASSERT_EQ(Probe::ReadMem(*client, 4, 1), 0);
    EXPECT_EQ(client->Image[4], 0x20);
    ASSERT_EQ(Probe::WriteMem(*client, 4, 1), 0);
    EXPECT_EQ(client->SendCommandCode(0x0102), 0);
}

// A stray byte before a write's ACK does not make the write a refusal; a NAK
// alone still does.
TEST_F(ClientOnPty, AStrayByteBeforeTheWriteAckIsTolerated)
{
    connect();
    client->ImageSize = 18;
    client->Image[4] = 0x42;
    sim.strayByteBeforeWrite(1);
    EXPECT_EQ(Probe::WriteMem(*client, 4, 1), 0);
    EXPECT_EQ(client->LastError, 0);
    EXPECT_EQ(sim.memory(4), 0x42);
    sim.setScript(Script::GarbageBeforeAck);
    client->Image[5] = 0x43;
    EXPECT_EQ(Probe::WriteMem(*client, 5, 1), 0);
    EXPECT_EQ(sim.memory(5), 0x43);
    sim.setScript(Script::Nak);
    EXPECT_EQ(Probe::WriteMem(*client, 5, 1), 7);
    EXPECT_EQ(client->LastError, ToMaX_Client::ERR_WRITE_REFUSED);
    // The exchange after them is not shifted.
    sim.setScript(Script::Normal);
    client->Image[6] = 0x44;
    EXPECT_EQ(Probe::WriteMem(*client, 6, 1), 0);
    EXPECT_EQ(sim.memory(6), 0x44);
    EXPECT_EQ(client->SendCommandCode(0x0102), 0);
}

// A device that goes away ends every exchange at once, not at its limit.
TEST_F(ClientOnPty, ALostDeviceEndsTheExchangesAtOnce)
{
    connect();
    sim.unplug();
    QElapsedTimer seen;
    seen.start();
    while (!client->Link.isLost() && seen.elapsed() < 60000)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(client->Link.isLost());
    // Time moves only with the client's own pauses: an exchange that waited
    // for its answer would pause up to its limit of a second or more.
    platform::SteppingClock pauses(0);
    platform::setMonotonicClock(&pauses);
    EXPECT_EQ(Probe::ReadMem(*client, 0, 2), 6);
    EXPECT_EQ(client->GetSignature(), 6);
    EXPECT_EQ(Probe::WriteMem(*client, 0, 2), 7);
    EXPECT_EQ(client->SendCommandCode(0x0102), 9);
    platform::setMonotonicClock(nullptr);
    EXPECT_LT(pauses.milliseconds(), 1000);
    EXPECT_EQ(client->Close(), 0);
}

TEST(ToMaXClient, NotConnectedAndUnknownCommands)
{
    Environment env;
    auto client = std::make_unique<ToMaX_Client>();
    EXPECT_EQ(client->SendCommand(-1), 9);
    EXPECT_EQ(client->SendCommand(0), 9);
    EXPECT_EQ(client->SendCommandCode(0x0102), 5);
    EXPECT_EQ(client->GetSignature(), 5);
    EXPECT_EQ(client->LastError, ToMaX_Client::ERR_SIGNATURE_NOT_CONNECTED);
    EXPECT_EQ(client->CheckSignature(), 5);
    EXPECT_EQ(Probe::ReadMem(*client, 0, 1), 5);
    EXPECT_EQ(client->LastError, ToMaX_Client::ERR_READ_NOT_CONNECTED);
    EXPECT_EQ(Probe::WriteMem(*client, 0, 1), 5);
    EXPECT_EQ(client->LastError, ToMaX_Client::ERR_WRITE_NOT_CONNECTED);
    EXPECT_EQ(Probe::WriteMem(*client, 0, 256), 7);
    EXPECT_EQ(client->LastError, ToMaX_Client::ERR_WRITE_TOO_LONG);
    moduletest::addCommand(*client, "CMD_X", 1);
    EXPECT_EQ(client->SendCommand("CMD_X"), 5);

    // A port that is not there: 5, the open word and one beep.
    platform::setSerialPortDevice(SIM_PORT, QStringLiteral("/nonexistent/tty"));
    EXPECT_EQ(client->Connect(SIM_PORT), 5);
    EXPECT_EQ(client->LastError, ToMaX_Client::ERR_CONNECT_OPEN);
    EXPECT_EQ(client->Listen(SIM_PORT), 5);
    EXPECT_EQ(env.beeper.tones().size(), 2);
    EXPECT_EQ(env.beeper.tones().first(), (platform::RecordingBeeper::Tone{800, 200}));
    EXPECT_EQ(client->Close(), 0);
    EXPECT_EQ(client->LastError, 0);
}

TEST(ToMaXClient, ValueQueueHolds8191Frames)
{
    auto client = std::make_unique<ToMaX_Client>();
    char data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (int i = 0; i < 8191; ++i)
        ASSERT_EQ(client->Value_Put(i, data), 1) << i;
    EXPECT_EQ(client->Value_Put(9999, data), 0);
    EXPECT_EQ(client->Value_Get_NOE(), 8191);
    EXPECT_EQ(client->Value_Get_Percentage(), 99);
    long id;
    char out[8];
    for (int i = 0; i < 8191; ++i) {
        ASSERT_EQ(client->Value_Get(&id, out), 1);
        ASSERT_EQ(id, i);
    }
    EXPECT_EQ(client->Value_Get(&id, out), 0);
    client->Value_Notify_Error();
    EXPECT_EQ(client->Value_Get_Errors(), 1u);
    EXPECT_EQ(client->Value_Flush(), 1);
    EXPECT_EQ(client->Value_Get_Errors(), 0u);
    EXPECT_EQ(client->Value_Get_NOE(), 0);
}

TEST(ToMaXClient, TimeLimitsCountWholeSeconds)
{
    platform::SteppingClock clock(0);
    platform::setMonotonicClock(&clock);
    ToMaX_Client *client = new ToMaX_Client;
    clock.sleep(1700); // 1.7 s: the limit counts from second 1
    qint64 deadline;
    client->SetTimeout(&deadline, 1);
    EXPECT_EQ(deadline, 2);
    clock.sleep(1299); // 2.999 s
    EXPECT_EQ(client->Timeout(deadline), 0);
    clock.sleep(1); // 3.0 s
    EXPECT_EQ(client->Timeout(deadline), 1);
    delete client;
    platform::setMonotonicClock(nullptr);
}

// --- the image-file transport -------------------------------------------------

class ClientOnFile : public ::testing::Test
{
protected:
    QString writeFile(const QByteArray &bytes)
    {
        const QString path = dir.filePath(QStringLiteral("EvRec.cnf"));
        EXPECT_TRUE(testutil::writeFile(path, bytes));
        qstrncpy(client->ImageFilePath, QFile::encodeName(path).constData(), sizeof client->ImageFilePath);
        client->Transport = ToMaX_Client::TRANSPORT_IMAGE_FILE;
        return path;
    }
    QByteArray templateBytes(int type)
    {
        const configfile::Image t = configfile::configTemplate(type);
        return QByteArray(reinterpret_cast<const char *>(t.data()), 256);
    }

    Environment env{20};
    QTemporaryDir dir;
    std::unique_ptr<ToMaX_Client> client = std::make_unique<ToMaX_Client>();
};

TEST_F(ClientOnFile, TemplateFilesReadAndWriteUpToByte255)
{
    for (int type : {1, 2, 4, 6, 7, 8, 9, 10, 11}) {
        SCOPED_TRACE(type);
        const QByteArray original = templateBytes(type);
        const QString path = writeFile(original);
        ASSERT_EQ(client->Connect(1), 0);
        EXPECT_EQ(client->GetSignature(), 0);
        EXPECT_EQ(client->SignatureRead, 0x00010A00u + unsigned(configfile::templateNumber(type)));
        client->DescriptionSignature = client->SignatureRead;
        EXPECT_EQ(client->CheckSignature(), 0);

        ASSERT_EQ(Probe::ReadMem(*client, 0, 248), 0);
        EXPECT_EQ(QByteArray(reinterpret_cast<char *>(client->Image), 248), original.mid(8));
        EXPECT_EQ(Probe::ReadMem(*client, 240, 9), 6); // past the end of the file

        client->Image[0] = 0x5A;
        client->Image[247] = 0xA5;
        EXPECT_EQ(Probe::WriteMem(*client, 0, 1), 0);
        EXPECT_EQ(Probe::WriteMem(*client, 247, 1), 0);
        // One byte past the file's 256: refused, the file keeps its size.
        EXPECT_EQ(Probe::WriteMem(*client, 247, 2), 7);
        EXPECT_EQ(client->LastError, ToMaX_Client::ERR_WRITE_REFUSED);
        EXPECT_EQ(Probe::WriteMem(*client, 248, 1), 7);
        EXPECT_EQ(client->Close(), 0);

        QByteArray expected = original;
        expected[8] = char(0x5A);
        expected[255] = char(0xA5);
        EXPECT_EQ(testutil::readFile(path), expected);
    }
}

TEST_F(ClientOnFile, BadFilesGetResultCodes)
{
    struct Case { const char *bytes; int connect; int signature; };
    const Case cases[] = {
        {"43 01 00 00 0B 0A 01 00", 6, 0},   // wrong header
        {"43 00 00", 6, 12},                 // shorter than the header
        {"43 00 00 00 0B 0A", 0, 12},        // short signature
        {"43 00 00 00 0B 0A 01 00", 0, 0},   // header and signature only
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        const QString path = writeFile(hex(c.bytes));
        EXPECT_EQ(client->Connect(1), c.connect);
        EXPECT_EQ(client->GetSignature(), c.signature);
        if (c.signature == 0)
            EXPECT_EQ(client->SignatureRead, 0x00010A0Bu);
        EXPECT_EQ(Probe::ReadMem(*client, 0, 1), 6);
        // Nothing is written into a file whose header was refused.
        if (c.connect != 0) {
            EXPECT_EQ(Probe::WriteMem(*client, 0, 1), 7);
            EXPECT_EQ(testutil::readFile(path), hex(c.bytes));
        }
        client->Close();
    }

    // Missing: 5, the open word and one beep.
    qstrncpy(client->ImageFilePath, QFile::encodeName(dir.filePath(QStringLiteral("none.cnf"))).constData(),
             sizeof client->ImageFilePath);
    EXPECT_EQ(client->Connect(1), 5);
    EXPECT_EQ(client->LastError, ToMaX_Client::ERR_CONNECT_OPEN);
    EXPECT_EQ(env.beeper.tones().size(), 1);
}

TEST_F(ClientOnFile, ACommandFlushesTheFileAndRawCodesAreNotAnswered)
{
    const QString path = writeFile(templateBytes(6));
    ASSERT_EQ(client->Connect(1), 0);
    moduletest::addCommand(*client, "CMD_SAVE", 0x20);
    client->Image[10] = 0x77;
    ASSERT_EQ(Probe::WriteMem(*client, 10, 1), 0);
    EXPECT_EQ(client->SendCommand("CMD_SAVE"), 0);
    EXPECT_EQ(env.beeper.tones().size(), 1);
    EXPECT_EQ(uint8_t(testutil::readFile(path)[18]), 0x77);
    // Still connected to the file after the command.
    EXPECT_EQ(client->GetSignature(), 0);

    const qint64 start = env.now();
    EXPECT_EQ(client->SendCommandCode(0x20), 9);
    EXPECT_GE(env.now() - start, 5000);
    EXPECT_EQ(client->SaveSDCard(), 0);
    EXPECT_EQ(client->ImageFile, nullptr);
    EXPECT_EQ(env.beeper.tones().size(), 2);
    EXPECT_EQ(QFileInfo(path).size(), 256);
}

} // namespace
