/*
 * Tests CANCommunication against a SimulatedCanBus set as its CAN interface. They cover
 * vendor-specific device listing, opening and closing channels, the receive thread that fills the
 * ID list, probes that decode DBC signals into value and time series, and the ASC trace written
 * through its trace logger. Most tests drive frames directly through handleFrame or updateIdList.
 * The others open a channel and wait for the receive thread. SocketCanInterface is tested against
 * a fake sysfs tree and, where the kernel has one, a real vcan0. SimulatedCanBus's own trace
 * replay is also checked.
 */
#include "canfixture.h"

#include "can/onlinesignals.h"
#include "platform/socketcan.h"
#include "recording/format/asctrace.h"

#include "common/testutil.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <QTest>

#include <thread>

#include <linux/can.h>
#include <linux/can/raw.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace cantest;
using namespace std::chrono_literals;
using platform::SimulatedCanBus;

namespace {

// This polls every 2 ms. It returns false once the limit has passed, so a missing frame fails an
// assertion instead of hanging the test.
bool waitFor(const std::function<bool()> &done, std::chrono::seconds limit = 60s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The fixture holds a temporary folder for traces, a CANCommunication on the fixed clock with
// manual flushing, a simulated bus already set as its interface, and the logger DBC parsed into
// signals.
struct Acquisition
{
    QTemporaryDir dir;
    CANCommunication can{"", "unused"};
    std::shared_ptr<SimulatedCanBus> bus = std::make_shared<SimulatedCanBus>();
    DbcSignalList signalList = can::parseDbcText(loggerDbc());

    Acquisition()
    {
        can.setClock(fixedNow);
        can.setTraceFlushInterval(1h); // flushes only where the test says
        can.setCanInterface(bus);
    }
    // This is the path of measurement m, file f, for traces named "run" in the fixture's folder.
    QString trace(int m, int f) const { return dir.filePath(QStringLiteral("run_M%1_F%2.asc").arg(m).arg(f)); }
};

// This is the full trace header the fixture's clock produces, the one every measurement's first
// file starts with.
const char kHeader[] = "date Sat Dec 12 10:20:30 2026\n"
                       "base hex  timestamps absolute\n"
                       "internal events logged\n"
                       "Begin Triggerblock Sat Dec 12 10:20:30 2026\n"
                       "   0.000000 Start of measurement\n";

} // namespace

TEST(CanCommunication, ListingRulesPerVendor)
{
    struct Case
    {
        const char *what;
        int vendor;
        std::vector<platform::CanChannelInfo> channels;
        bool listed;
        QStringList names;
    };
    // Each case gives a vendor number, the channels the bus offers for it, whether listing
    // succeeds and the names listed. Vector fails when the first channel is virtual or there is
    // none, and labels hardware channels with their serial number. PCAN numbers its channels from
    // 1 and fails on none. Kvaser skips virtual channels and succeeds even when empty. The vcan
    // vendor lists plain names. The simulated bus without a trace, and an unknown type, fail.
    const Case cases[] = {
        {"Vector, only virtual", 1, {{"Virtual 1", 0, true}, {"Virtual 2", 0, true}}, false, {}},
        {"Vector, virtual first", 1, {{"Virtual 1", 0, true}, {"VN1610 1", 7, false}}, false, {}},
        {"Vector, none", 1, {}, false, {}},
        {"Vector, two hardware then two virtual", 1,
         {{"VN1610 1", 1234, false}, {"VN1610 2", 1234, false}, {"Virtual 1", 0, true}, {"Virtual 2", 0, true}},
         true, {"VN1610 1 - SN: 1234", "VN1610 2 - SN: 1234"}},
        {"PCAN, two channels numbered from 1", 2, {{"PCAN-USB", 0, false}, {"PCAN-USB", 0, false}}, true,
         {"PCAN-USB - Channel 1", "PCAN-USB - Channel 2"}},
        {"PCAN, none", 2, {}, false, {}},
        {"Kvaser, none: an empty list", 3, {}, true, {}},
        {"Kvaser, virtual skipped", 3, {{"Kvaser Virtual", 0, true}, {"Kvaser Leaf", 0, false}}, true, {"Kvaser Leaf"}},
        {"simulated bus without a trace", 4, {}, false, {}},
        {"vcan by name", 5, {{"vcan0", 0, false}, {"vcan1", 0, false}}, true, {"vcan0", "vcan1"}},
        {"unknown type", 6, {}, false, {}},
    };
    for (const Case &c : cases) {
        CANCommunication can("", "x");
        auto bus = std::make_shared<SimulatedCanBus>();
        for (const auto &ch : c.channels)
            bus->addChannel(c.vendor, ch);
        can.setCanInterface(bus);
        EXPECT_EQ(can.listDevices(c.vendor, 500000), c.listed) << c.what;
        // The interface type is set to the vendor only when listing succeeds, and stays 0
        // otherwise.
        EXPECT_EQ(can.interfaceType(), c.listed ? c.vendor : 0) << c.what;
        QStringList names;
        for (int i = 0; i < can.deviceCount(); ++i)
            names << can.deviceName(i);
        EXPECT_EQ(names, c.names) << c.what;
    }
}

TEST(CanCommunication, OpeningUsesTheListedChannelAndSurvivesAFailedOpen)
{
    Acquisition a;
    // The first channel is virtual and is not listed, so list index 1 is "Leaf B", which is bus
    // index 2.
    a.bus->addChannel(3, {"Kvaser Virtual", 0, true});
    a.bus->addChannel(3, {"Leaf A", 0, false});
    a.bus->addChannel(3, {"Leaf B", 0, false});
    ASSERT_TRUE(a.can.listDevices(3, 250000));
    // The next open attempt fails once.
    a.bus->setOpenFailures(1);
    EXPECT_FALSE(a.can.openChannel(1, 250000));
    EXPECT_FALSE(a.can.isReceiving());
    // A failed open keeps both the interface type and the listing.
    EXPECT_EQ(a.can.interfaceType(), 3);
    // The listing still holds: a second try opens the channel.
    EXPECT_TRUE(a.can.openChannel(1, 250000));
    EXPECT_TRUE(a.can.isReceiving());
    EXPECT_EQ(a.bus->openedIndex(), 2); // the virtual channel was not listed
    EXPECT_EQ(a.bus->openedBitrate(), 250000);
    EXPECT_TRUE(a.can.closeChannel());
    EXPECT_FALSE(a.can.isReceiving());
    // Closing a channel keeps the driver's type; only closeDriver resets it.
    EXPECT_EQ(a.can.interfaceType(), 3);

    // PCAN's bit-rate codes reach the bus as bit/s.
    CANCommunication pcan("", "x");
    auto bus = std::make_shared<SimulatedCanBus>();
    bus->addChannel(2, {"PCAN-USB", 0, false});
    bus->addChannel(2, {"PCAN-USB", 0, false});
    pcan.setCanInterface(bus);
    // The PCAN code 0x001C is passed to both listing and opening, and the bus receives 500,000
    // bit/s.
    ASSERT_TRUE(pcan.listDevices(2, 0x001C));
    ASSERT_TRUE(pcan.openChannel(1, 0x001C));
    EXPECT_EQ(bus->openedIndex(), 1);
    EXPECT_EQ(bus->openedBitrate(), 500000);
    EXPECT_EQ(pcan.closeDriver(), 0);
    EXPECT_EQ(pcan.interfaceType(), 0);
    // closeDriver dropped the listing, so no channel can be opened until the devices are listed
    // again.
    EXPECT_FALSE(pcan.openChannel(0, 0x001C));
}

TEST(CanCommunication, IdListAgeing)
{
    CANCommunication can("", "x");
    QSignalSpy changed(&can, &CANCommunication::probeIdListChanged);
    // Byte 3 serves as the page here: 0x0A and 0x0B make pages 10 and 11 of id 0x123.
    can.updateIdList(frame(0x123, {0, 0, 0, 0x0A}));
    EXPECT_EQ(changed.count(), 1);
    can.updateIdList(frame(0x123, {0, 0, 0, 0x0B}));
    EXPECT_EQ(changed.count(), 2); // a new page: its signals are offered too
    can.updateIdList(frame(0x123, {0, 0, 0, 0x0A}));
    EXPECT_EQ(changed.count(), 2); // known: nothing
    // The extra text is byte 3 of the first frame of that id, in hex without padding. A frame with
    // no data bytes shows "0".
    EXPECT_EQ(can.idExtraText(0), "A"); // byte 3 of the first frame
    EXPECT_EQ(can.idPages(0), (QVector<qint64>{10, 11}));
    can.updateIdList(frame(0x98EBFF00, {}));
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(can.idText(1), "98EBFF00");
    EXPECT_EQ(can.idExtraText(1), "0");

    // 0x123 was seen one frame ago; 48 more frames of another id: 49 in all.
    for (int i = 0; i < 48; ++i)
        can.updateIdList(frame(0x98EBFF00, {}));
    EXPECT_EQ(can.idCount(), 2);
    EXPECT_EQ(can.idText(0), "123");
    EXPECT_EQ(changed.count(), 3);
    can.updateIdList(frame(0x98EBFF00, {})); // the 50th
    EXPECT_EQ(can.idCount(), 1);
    EXPECT_EQ(can.idText(0), "98EBFF00");
    EXPECT_EQ(changed.count(), 4);
    // Any index outside the list, negative or one past the end, reads as "!".
    EXPECT_EQ(can.idText(can.idCount()), "!");
    EXPECT_EQ(can.idExtraText(can.idCount()), "!");
    EXPECT_EQ(can.idText(-1), "!");
}

TEST(CanCommunication, ReceiveThreadFillsTheIdListAndStopsOnClose)
{
    Acquisition a;
    a.bus->addChannel(2, {"PCAN-USB", 0, false});
    ASSERT_TRUE(a.can.listDevices(2, 0x0014));
    ASSERT_TRUE(a.can.openChannel(0, 0x0014));
    // DLC 15 from the adapter: 8 bytes, nothing beyond.
    platform::CanMessage m;
    m.id = 0x7FF;
    // A DLC of 15 from the adapter is decoded as 8 data bytes.
    m.dlc = 15;
    for (int i = 0; i < 8; ++i)
        m.data[i] = std::uint8_t(0x11 * (i + 1));
    a.bus->pushFrame(m);
    m.id = 0x100;
    m.dlc = 2; // bytes past the DLC are not the frame's
    a.bus->pushFrame(m);
    // A read error ends one drain, not the thread; no frame is lost to it.
    a.bus->addReadErrorBefore(3);
    for (int i = 0; i < 5; ++i) {
        m.id = 0x200 + std::uint32_t(i);
        a.bus->pushFrame(m);
    }
    ASSERT_TRUE(waitFor([&] { return a.can.framesReceived() == 7; }));
    EXPECT_EQ(a.can.idCount(), 7);
    EXPECT_EQ(a.can.idText(0), "7FF");
    // Byte 3 of the 0x7FF frame is 0x11 × 4 = 0x44. The 0x100 frame has DLC 2, so its byte 3 is
    // not part of the frame and reads as 0.
    EXPECT_EQ(a.can.idExtraText(0), "44");
    EXPECT_EQ(a.can.idExtraText(1), "0");
    a.can.closeChannel();
    EXPECT_FALSE(a.can.isReceiving());
    // Closing the channel clears the ID list.
    EXPECT_EQ(a.can.idCount(), 0);

    // m is the last frame pushed, id 0x204 with DLC 2, so only its first two bytes are printed.
    EXPECT_EQ(CANCommunication::frameText(CANCommunication::frameOf(m)), "204             Rx   d 2 11 22");
    platform::CanMessage big;
    big.id = 0x98EBFF00;
    big.dlc = 15;
    // The id's top bit is removed and an "x" suffix marks an extended id: 0x98EBFF00 prints as
    // 18EBFF00x. A DLC of 15 prints as 8 bytes.
    EXPECT_EQ(CANCommunication::frameText(CANCommunication::frameOf(big)),
              "18EBFF00x             Rx   d 8 00 00 00 00 00 00 00 00");
}

TEST(CanCommunication, ProbesValuesTimesAndTraceByteForByte)
{
    Acquisition a;
    // The time factor 0.001 turns the frame's counter into seconds after the recording's start.
    a.can.setSignalList(a.signalList, "0.001");
    a.can.addProbe("Current");
    a.can.addProbe("Temperature");
    a.can.addProbe("Pressure");
    a.can.setTraceFile(a.dir.path(), "run", "15", true);
    a.can.setRecording(true);
    const double start = double(fixedNow().toSecsSinceEpoch());
    // The recording starts at the fixed clock's time, in whole seconds.
    EXPECT_EQ(a.can.recordingStartTime(), std::int64_t(start));

    a.can.handleFrame(frame(0x1A3, {0x11, 0x22, 0xF0, 0x44, 0x10, 0, 0, 0}));            // two probes, one line
    a.can.handleFrame(frame(0x1A4, {0x00, 0x00, 0xC0, 0x3F, 0x20, 0, 0, 0}));            // float 1.5
    a.can.handleFrame(frame(0x1A4, {0x00, 0x00, 0xC0, 0xBF, 0x30, 0, 0, 0}));            // float -1.5
    a.can.handleFrame(frame(0x1A5, {0x34, 0x12, 0, 2, 0, 0, 0, 0}));                      // no probe on it
    a.can.handleFrame(frame(0x1A3, {0x01, 0x00, 0x05, 0x00, 0x28, 0x00, 0x00, 0x00}, 3)); // DLC 3: no counter
    a.can.setRecording(false);

    // Current is 0.5 × the 16-bit little-endian value in bytes 0–1: 0x2211 = 8721 gives 4360.5,
    // and 1 gives 0.5.
    EXPECT_EQ(a.can.probeValues(0), (QVector<double>{4360.5, 0.5}));
    // The time is start + 0.001 × the counter in byte 4: 0x10 = 16 gives start + 0.016. The DLC-3
    // frame carries no counter, so its time is the start itself.
    EXPECT_EQ(a.can.probeTimes(0), (QVector<double>{start + 0.001 * 16, start}));
    // Temperature reads byte 2 as signed, so 0xF0 gives -16.
    EXPECT_EQ(a.can.probeValues(1), (QVector<double>{-16, 5}));
    // Pressure is the little-endian float in bytes 0–3: 0x3FC00000 is 1.5, and with the sign bit
    // set, -1.5.
    EXPECT_EQ(a.can.probeValues(2), (QVector<double>{1.5, -1.5}));
    EXPECT_EQ(a.can.probeTimes(2), (QVector<double>{start + 0.001 * 32, start + 0.001 * 48}));
    // The 0x1A5 frame carries no probed signal; it is neither counted here nor written to the
    // trace below.
    EXPECT_EQ(a.can.framesDecoded(), 4u);

    // Lines of the last seconds are written when the recording ends.
    EXPECT_EQ(testutil::readFile(a.trace(0, 0)),
              QByteArray(kHeader) + "   0.01600000 1  1A3             Rx   d 8 11 22 F0 44 10 00 00 00\n"
                                    "   0.03200000 1  1A4             Rx   d 8 00 00 C0 3F 20 00 00 00\n"
                                    "   0.04800000 1  1A4             Rx   d 8 00 00 C0 BF 30 00 00 00\n"
                                    "   0.00000000 1  1A3             Rx   d 3 01 00 05\n"
                                    "End TriggerBlock\n");
}

TEST(CanCommunication, LiveAndImportedValuesAgree)
{
    Acquisition a;
    a.can.setSignalList(a.signalList, "0.001");
    const QStringList names = {"Current", "Temperature", "Pressure", "Cell", "Speed"};
    for (const QString &n : names)
        a.can.addProbe(n);
    a.can.setTraceFile(a.dir.path(), "run", "15", true);
    a.can.setRecording(true);
    // A linear congruential generator with a fixed seed gives the same 400 frames on every run.
    // Its upper bits, taken with >> 16, pick the id and the data bytes.
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    const std::uint32_t ids[] = {0x1A3, 0x1A4, 0x1A5, 0x98EBFF00};
    for (int i = 0; i < 400; ++i) {
        CanFrame f;
        f.id = ids[(next() >> 16) % 4];
        f.dlc = 8;
        for (auto &b : f.data)
            b = std::uint8_t(next() >> 16);
        f.data[3] = std::uint8_t((next() >> 16) % 4); // pages 0 to 3
        // The counter is i, truncated to a byte, so it wraps after 255.
        f.data[4] = std::uint8_t(i);
        f.data[5] = f.data[6] = f.data[7] = 0;
        if (f.id == 0x1A4)
            f.data[3] = 0x40; // a float of moderate size
        a.can.handleFrame(f);
    }
    a.can.setRecording(false);

    // The trace, read back with the import's line parser and decoder.
    const QList<QByteArray> lines = testutil::readFile(a.trace(0, 0)).split('\n');
    QVector<QVector<double>> imported(names.size());
    for (const QByteArray &l : lines) {
        recording::AscFrame fr;
        // Header and End TriggerBlock lines do not parse as frames and are skipped.
        if (!recording::parseAscFrameLine(std::string_view(l.constData(), std::size_t(l.size())), fr))
            continue;
        for (int p = 0; p < names.size(); ++p)
            for (const DbcSignalPtr &s : a.signalList)
                if (s->name == names[p]) {
                    const recording::AscSignalDecoder dec(*s);
                    double raw;
                    if (dec.decode(fr, raw))
                        imported[p].append(dec.value(raw));
                }
    }
    for (int p = 0; p < names.size(); ++p) {
        EXPECT_FALSE(imported[p].isEmpty()) << names[p].toStdString();
        // The trace's frames, decoded offline, must give the same values, in the same order, as
        // the live probes.
        EXPECT_EQ(imported[p], a.can.probeValues(p)) << names[p].toStdString();
    }
    // Cell is on page 2 only: its frames are the quarter or so of 0x1A5 frames with byte 3 = 2.
    EXPECT_LT(a.can.probeValues(3).size(), a.can.probeValues(2).size());
}

TEST(CanCommunication, CapacityStepsAndFixedBound)
{
    Acquisition a;
    a.can.setSignalList(a.signalList, "1");
    a.can.addProbe("Current");
    a.can.addProbe("Temperature");
    a.can.setRecording(true);
    for (std::uint32_t c = 0; c < 21; ++c) {
        // loggerFrame(2c, 0, c) gives Current a raw value of 2c, which decodes as c, with counter
        // c. At factor 1, that is one sample per second.
        a.can.handleFrame(loggerFrame(2 * int(c), 0, c));
        if (c == 2)
            EXPECT_EQ(a.can.probeCapacity(0), 20);
    }
    EXPECT_EQ(a.can.probeTimes(0).size(), 11);
    EXPECT_EQ(a.can.probeFillCount(0), 10);
    // After 21 samples only the last 11 are kept, so the oldest value left is 10.
    EXPECT_EQ(a.can.probeValues(0).first(), 10.0); // sample 10 (raw 20 x 0.5)
    EXPECT_EQ(a.can.probeValues(0).last(), 20.0);

    // Equal times give no rate: a fixed bound, never more.
    a.can.clearProbe(1);
    // Clearing a probe sets its capacity back to 3.
    EXPECT_EQ(a.can.probeCapacity(1), 3);
    for (int i = 0; i < 45000; ++i)
        a.can.handleFrame(loggerFrame(0, 1, 7));
    EXPECT_EQ(a.can.probeCapacity(1), CANCommunication::kFixedCapacity);
    EXPECT_LE(a.can.probeTimes(1).size(), CANCommunication::kFixedCapacity + 1);
    // With a fixed bound, the kept count stays between half the bound and one more than it.
    EXPECT_GE(a.can.probeTimes(1).size(), CANCommunication::kFixedCapacity / 2);
}

// Any DBC without the logger's time stamp: the simulated bus hands the
// trace's own times, and the plotted and the logged times step as the
// trace's do; a frame of n bytes is logged with n bytes and the file ends.
TEST(CanCommunication, PlainDbcThroughTheSimulatedBusTakesTheTracesTimes)
{
    Acquisition a;
    const DbcSignalList plain = can::parseDbcText("BO_ 291 Engine: 6 ECU\n"
                                                  " SG_ Rpm : 0|16@1+ (0.25,0) [0|16383] \"rpm\" ECU\n"
                                                  "\n"
                                                  "BO_ 292 Short: 3 ECU\n"
                                                  " SG_ Flag : 16|8@1+ (1,0) [0|255] \"\" ECU\n");
    const double traceTimes[] = {5.0, 5.1, 5.25, 5.3, 5.6};
    const QByteArray traceText = "date Sat Dec 12 10:20:30 2026\nbase hex  timestamps absolute\n"
                                 "Begin Triggerblock Sat Dec 12 10:20:30 2026\n"
                                 "   5.000000 1  123             Rx   d 6 A0 0F 03 04 05 06\n"
                                 "   5.100000 1  123             Rx   d 6 A4 0F 03 04 05 06\n"
                                 "   5.250000 1  123             Rx   d 6 A8 0F 03 04 05 06\n"
                                 "   5.300000 1  124             Rx   d 3 01 02 7F\n"
                                 "   5.600000 1  123             Rx   d 6 AC 0F 03 04 05 06\n"
                                 "End TriggerBlock\n";
    const QString tracePath = a.dir.filePath("bus.asc");
    ASSERT_TRUE(testutil::writeFile(tracePath, traceText));
    // The trace is loaded into the simulated bus, which replays it at the trace's own times once a
    // channel is open.
    ASSERT_TRUE(a.can.setSimulationTrace(tracePath));
    QString timeFactor; // as the dock picks it: no "timestamp" signal here
    a.can.setSignalList(plain, timeFactor);
    // With no time factor, times do not come from a frame counter but from the bus's frame times.
    EXPECT_FALSE(a.can.timeFromCounter());
    a.can.addProbe("Rpm");
    a.can.addProbe("Flag");
    a.can.setTraceFile(a.dir.path(), "run", "15", true);
    a.can.setRecording(true);
    ASSERT_TRUE(a.can.listDevices(platform::CanVendorSimulated, 500000));
    ASSERT_TRUE(a.can.openChannel(0, 500000));
    ASSERT_TRUE(waitFor([&] { return a.can.framesReceived() == 5; }));
    a.can.closeChannel();
    a.can.setRecording(false);

    const double start = double(fixedNow().toSecsSinceEpoch());
    const QVector<double> rpm = a.can.probeTimes(0);
    // Four of the five frames are id 0x123, the only ones carrying Rpm.
    ASSERT_EQ(rpm.size(), 4);
    EXPECT_EQ(a.can.probeValues(0), (QVector<double>{1000, 1001, 1002, 1003}));
    // The first frame lies after the start by its arrival; the others follow by the trace's steps.
    EXPECT_GE(rpm[0], start);
    EXPECT_LT(rpm[0], start + 5);
    const double firstRelative = rpm[0] - start;
    const int rpmFrames[] = {0, 1, 2, 4};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(rpm[i] - rpm[0], traceTimes[rpmFrames[i]] - 5.0, 1e-6) << i; // seconds since 1970 in a double
    ASSERT_EQ(a.can.probeTimes(1).size(), 1);
    // Flag's one frame lies 5.3 − 5.0 = 0.3 s after the first Rpm frame.
    EXPECT_NEAR(a.can.probeTimes(1)[0] - rpm[0], 0.3, 1e-6);
    // Byte 2 of the 0x124 frame is 0x7F = 127.
    EXPECT_EQ(a.can.probeValues(1), QVector<double>{127});

    // The trace: the same times after the start, the frames' own bytes, an end.
    const QByteArray text = testutil::readFile(a.trace(0, 0));
    ASSERT_TRUE(text.startsWith(kHeader));
    EXPECT_TRUE(text.endsWith("\nEnd TriggerBlock\n"));
    // Dropping the header bytes leaves the frame lines, the end line, and an empty string after
    // the last newline.
    const QList<QByteArray> lines = text.mid(int(sizeof kHeader - 1)).split('\n');
    ASSERT_EQ(lines.size(), 7); // five frames, the end, nothing after the last line end
    const char *const frames[] = {"123             Rx   d 6 A0 0F 03 04 05 06", "123             Rx   d 6 A4 0F 03 04 05 06",
                                  "123             Rx   d 6 A8 0F 03 04 05 06", "124             Rx   d 3 01 02 7F",
                                  "123             Rx   d 6 AC 0F 03 04 05 06"};
    for (int i = 0; i < 5; ++i) {
        const QList<QByteArray> f = lines[i].trimmed().split(' ');
        ASSERT_GE(f.size(), 2) << lines[i].constData();
        // Each logged time is the first frame's offset after the start plus that frame's step in
        // the source trace.
        EXPECT_NEAR(f[0].toDouble(), firstRelative + traceTimes[i] - 5.0, 1e-6) << lines[i].constData();
        EXPECT_TRUE(lines[i].endsWith(QByteArray(" 1  ") + frames[i])) << lines[i].constData();
        recording::AscFrame parsed;
        ASSERT_TRUE(recording::parseAscFrameLine(std::string_view(lines[i].constData(), std::size_t(lines[i].size())),
                                                 parsed));
    }
    EXPECT_EQ(lines[5], "End TriggerBlock");
}

TEST(CanCommunication, TraceRollsOverAtASmallLimit)
{
    Acquisition a;
    a.can.setSignalList(a.signalList, "0.001");
    a.can.addProbe("Current");
    // With a limit of 0 bytes, any flushed content passes the limit, so the file rolls over after
    // each flush that writes.
    a.can.setTraceFile(a.dir.path(), "run", "0", true); // limit 0: a new file after every flush
    a.can.setRecording(true);
    // The frame has counter 1000 = 0x03E8, which appears as bytes E8 03, and is logged at 1000 ×
    // 0.001 = 1.00000000.
    a.can.handleFrame(loggerFrame(1, 0, 1000));
    a.can.traceLogger().flush();
    a.can.handleFrame(loggerFrame(2, 0, 2000));
    a.can.setRecording(false);
    EXPECT_EQ(testutil::readFile(a.trace(0, 0)),
              QByteArray(kHeader) + "   1.00000000 1  1A3             Rx   d 8 01 00 00 00 E8 03 00 00\n"
                                    "End TriggerBlock\n");
    // The rolled-over file repeats the preamble and opens a block, but without the
    // start-of-measurement line.
    EXPECT_EQ(testutil::readFile(a.trace(0, 1)), QByteArray("date Sat Dec 12 10:20:30 2026\n"
                                                            "base hex  timestamps absolute\n"
                                                            "internal events logged\n"
                                                            "Begin Triggerblock Sat Dec 12 10:20:30 2026\n"
                                                            "   2.00000000 1  1A3             Rx   d 8 02 00 00 00 D0 07 00 00\n"
                                                            "End TriggerBlock\n"));
    EXPECT_EQ(a.can.traceMeasurementNumber(), 0);
    a.can.setTraceFile(a.dir.path(), "run", "15", true);
    // Setting the trace file again starts the next measurement.
    EXPECT_EQ(a.can.traceMeasurementNumber(), 1);
}

TEST(CanCommunication, UpdateMeasurementsTicksWhileRecording)
{
    CANCommunication can("", "x");
    can.addProbe("A");
    can.addProbe("B");
    QSignalSpy ticks(&can, &CANCommunication::updateMeasurements);
    can.start();
    QTest::qWait(250);
    // No ticks arrive while the thread runs without recording.
    EXPECT_EQ(ticks.count(), 0);
    can.setRecording(true);
    EXPECT_TRUE(ticks.wait(60000));
    // The tick's first argument equals the number of probes, here 2.
    EXPECT_EQ(ticks.first().first().toInt(), 2);
    can.setRecording(false);
    can.quit();
    // quit and wait end the thread before the object is destroyed.
    can.wait();
}

// 80,000 frames through the receive thread, arriving four times as fast as a
// full bus (8,000 frames/s) can bring them: every one decoded and traced.
// Counts only; the frames' times are their own, not the pace's.
TEST(CanCommunication, ReplayOfEightyThousandFramesAtFourTimesTheFullBusRate)
{
    constexpr int kFrames = 80000;
    Acquisition a;
    QByteArray trace = "date Sat Dec 12 10:20:30 2026\nbase hex  timestamps absolute\n";
    trace.reserve(kFrames * 64);
    for (int i = 0; i < kFrames; ++i) {
        const CanFrame f = loggerFrame(i % 30000 - 15000, i % 200 - 100, std::uint32_t(i));
        // Every line has time 0.0; with a fixed-rate pace, the bus, not the trace, sets the
        // arrival rate.
        trace += "   0.0 1  " + QByteArray::fromStdString(CANCommunication::frameText(f)) + "\n";
    }
    ASSERT_EQ(a.bus->loadTrace(trace), kFrames);
    // The bus delivers 32,000 frames a second, four times 8,000.
    a.bus->setPace(SimulatedCanBus::Pace::FixedRate, 4 * 8000);
    a.bus->addChannel(2, {"PCAN-USB", 0, false});

    // With a counter unit of 125 µs, the last counter, 79999, gives 79999 × 0.000125 = 9.999875 s,
    // which is the final line's time.
    a.can.setSignalList(a.signalList, "0.000125"); // counter unit 125 us: capacity holds all
    a.can.addProbe("Current");
    a.can.addProbe("Temperature");
    a.can.setTraceFile(a.dir.path(), "run", "100", true);
    a.can.setRecording(true);
    ASSERT_TRUE(a.can.listDevices(2, 0x0014));
    ASSERT_TRUE(a.can.openChannel(0, 0x0014));
    ASSERT_TRUE(waitFor([&] { return a.can.framesReceived() == std::uint64_t(kFrames); }, 300s))
        << a.can.framesReceived();
    a.can.closeChannel();
    a.can.setRecording(false);

    EXPECT_EQ(a.can.framesDecoded(), std::uint64_t(kFrames));
    EXPECT_EQ(a.can.framesTraced(), std::uint64_t(kFrames));
    const QVector<double> current = a.can.probeValues(0), temperature = a.can.probeValues(1);
    ASSERT_EQ(current.size(), kFrames);
    ASSERT_EQ(temperature.size(), kFrames);
    int wrong = 0;
    for (int i = 0; i < kFrames; ++i)
        if (current[i] != 0.5 * (i % 30000 - 15000) || temperature[i] != i % 200 - 100)
            ++wrong;
    EXPECT_EQ(wrong, 0);
    const QByteArray text = testutil::readFile(a.trace(0, 0));
    // The trace has 5 header lines, one line per frame, and the end line.
    EXPECT_EQ(text.count('\n'), 5 + kFrames + 1);
    const std::string last = CANCommunication::frameText(loggerFrame(79999 % 30000 - 15000, 79999 % 200 - 100, 79999));
    EXPECT_TRUE(text.endsWith("   9.99987500 1  " + QByteArray::fromStdString(last) + "\nEnd TriggerBlock\n"));
    // The backlog is only printed, not checked.
    std::printf("largest backlog of the bus: %llu frames\n", static_cast<unsigned long long>(a.bus->largestBacklog()));
}

TEST(SocketCan, ChannelsByKernelDriver)
{
    QTemporaryDir sys;
    auto iface = [&](const char *name, int type, const char *driver) {
        // Each fake interface has a type file, a flags file and, when a driver is given,
        // device/driver as a symlink to drivers/<driver>, mirroring the layout of /sys/class/net.
        const QString base = sys.filePath(name);
        QDir().mkpath(base + "/device");
        testutil::writeFile(base + "/type", QByteArray::number(type) + "\n");
        testutil::writeFile(base + "/flags", "0x0\n");
        if (driver) {
            QDir().mkpath(sys.filePath(QStringLiteral("drivers/") + driver));
            QFile::link(sys.filePath(QStringLiteral("drivers/") + driver), base + "/device/driver");
        }
    };
    // 280 is the kernel's CAN link type; eth0, with type 1, is never listed.
    iface("can0", 280, "peak_usb");
    iface("can1", 280, "kvaser_usb");
    iface("can2", 280, "peak_pciefd");
    iface("eth0", 1, "e1000");
    iface("vcan0", 280, nullptr);

    auto names = [&](bool withVirtual, int vendor) {
        platform::SocketCanInterface s(sys.path(), withVirtual);
        QVector<platform::CanChannelInfo> ch;
        // Listing succeeds exactly when the vendor is supported, and the two results must agree.
        EXPECT_EQ(s.listChannels(vendor, ch), s.supportsVendor(vendor)) << vendor;
        QStringList n;
        for (const auto &c : ch)
            n << c.name;
        return n;
    };
    // PCAN is matched by the peak_usb and peak_pciefd drivers, Kvaser by kvaser_usb.
    EXPECT_EQ(names(false, 2), (QStringList{"can0", "can2"}));
    EXPECT_EQ(names(false, 3), (QStringList{"can1"}));
    // vcan0 has no driver; it is added to a vendor's list only when the interface is built with
    // virtual channels allowed.
    EXPECT_EQ(names(true, 3), (QStringList{"can1", "vcan0"}));
    // vcan by name, without any setting; Vector has no kernel driver: not supported here.
    EXPECT_EQ(names(false, platform::CanVendorVcan), QStringList{"vcan0"});
    platform::SocketCanInterface plain(sys.path(), false);
    EXPECT_FALSE(plain.supportsVendor(platform::CanVendorVector));
    EXPECT_TRUE(plain.supportsVendor(platform::CanVendorVcan));
    EXPECT_EQ(names(true, 1), QStringList{});
}

// Over a real vcan interface where the kernel has one ("vcan0", up).
TEST(SocketCan, FramesOverVcan)
{
    if (!platform::SocketCanInterface::vcanAvailable("vcan0"))
        GTEST_SKIP() << "no vcan0 here";
    auto tx = std::make_shared<platform::SocketCanInterface>("/sys/class/net", true);
    CANCommunication can("", "x");
    can.setCanInterface(std::make_shared<platform::SocketCanInterface>("/sys/class/net", true));
    // Virtual channels are allowed, so vcan0 is listed under PCAN with text after its name; the
    // space in the search keeps names like vcan01 out.
    ASSERT_TRUE(can.listDevices(2, 0x001C));
    int index = -1;
    for (int i = 0; i < can.deviceCount(); ++i)
        if (can.deviceName(i).startsWith("vcan0 "))
            index = i;
    ASSERT_GE(index, 0);
    ASSERT_TRUE(can.openChannel(index, 0x001C));
    // Send from a plain socket.
    const int fd = ::socket(PF_CAN, SOCK_RAW, CAN_RAW);
    ASSERT_GE(fd, 0);
    sockaddr_can addr{};
    addr.can_family = AF_CAN;
    addr.can_ifindex = int(::if_nametoindex("vcan0"));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    can_frame f{};
    // With CAN_EFF_FLAG set, the id is read back as 98EBFF00, flag bit included.
    f.can_id = 0x18EBFF00 | CAN_EFF_FLAG;
    f.can_dlc = 4;
    f.data[3] = 0x0C;
    ASSERT_EQ(::write(fd, &f, sizeof f), ssize_t(sizeof f));
    ::close(fd);
    ASSERT_TRUE(waitFor([&] { return can.idCount() == 1; }));
    EXPECT_EQ(can.idText(0), "98EBFF00");
    // Byte 3 is 0x0C, shown as "C".
    EXPECT_EQ(can.idExtraText(0), "C");
    can.closeChannel();
}

TEST(SimulatedCanBus, ReplaysItsChannelInOrderAtTracePace)
{
    SimulatedCanBus bus;
    bus.addChannel(2, {"A", 0, false});
    bus.addChannel(2, {"B", 0, false});
    const QByteArray trace = "date Sat Dec 12 10:20:30 2026\n"
                             "base hex  timestamps absolute\n"
                             "   0.000000 Start of measurement\n"
                             "   0.0100 1  100             Rx   d 1 01\n"
                             "   0.0200 2  18EBFF00x       Rx   d 2 02 03\n"
                             "   0.0150 2  200             Rx   d 8 04 00 00 00 00 00 00 00\n" // earlier: at once
                             "   0.0400 2  201             Rx   d 15 05 06 07 08 09 0A 0B 0C\n"
                             "   0.0500 2  202             Tx   d 1 01\n"                        // sent: not replayed
                             "   0.0600 2  800             Rx   d 1 01\n"                        // no 11-bit id
                             "   0.0700 2  203             Rx   d 2 01\n";                       // bytes missing
    // Four frames are kept. The start event, the Tx line, the 0x800 id that does not fit 11 bits,
    // and the line short of its DLC's bytes are dropped.
    EXPECT_EQ(bus.loadTrace(trace), 4);
    bus.setPace(SimulatedCanBus::Pace::Trace);
    QVector<platform::CanChannelInfo> ch;
    ASSERT_TRUE(bus.listChannels(2, ch));
    // Bus index 1 is channel "B", which replays trace channel 2 only: three frames.
    ASSERT_TRUE(bus.open(1, 500000));
    EXPECT_EQ(bus.traceFrames(), 3u);
    QVector<std::uint32_t> ids;
    platform::CanMessage m;
    const auto end = std::chrono::steady_clock::now() + 120s;
    // This loop is bounded at 120 s; each wake that reports frames drains every frame then
    // readable.
    while (!bus.replayDone() && std::chrono::steady_clock::now() < end)
        if (bus.wait(5) == platform::CanInterface::WaitFrames)
            while (bus.read(m) == platform::CanInterface::ReadFrame)
                ids.append(m.id);
    EXPECT_EQ(ids, (QVector<std::uint32_t>{0x98EBFF00, 0x200, 0x201}));
    // The last frame keeps its DLC of 15 and all eight bytes.
    EXPECT_EQ(m.dlc, 15u);
    EXPECT_EQ(m.data[7], 0x0C);
    bus.wake();
    // wake makes a pending wait return WaitWoken long before its 60 s timeout.
    EXPECT_EQ(bus.wait(60000), platform::CanInterface::WaitWoken);
    bus.close();
    // After close, reads fail.
    EXPECT_EQ(bus.read(m), platform::CanInterface::ReadError);
}

// A message's own multiplexer pages its signals live as in the import; the
// ID list keeps every page seen; a name in two messages is two probes.
TEST(CanCommunication, DeclaredMultiplexerPagesAndRepeatedNames)
{
    Acquisition a;
    // Sel, bits 0–3, is the multiplexer: Low exists on page 3 and High on page 4. COUNTER sits in
    // both messages, at byte 7 in 0x100 and byte 6 in 0x101.
    const DbcSignalList list = can::parseDbcText("BO_ 256 Nibble: 8 ECU\n"
                                                 " SG_ Sel M : 0|4@1+ (1,0) [0|15] \"\" ECU\n"
                                                 " SG_ Low m3 : 4|4@1+ (1,0) [0|0] \"\" ECU\n"
                                                 " SG_ High m4 : 8|8@1+ (1,0) [0|0] \"\" ECU\n"
                                                 " SG_ COUNTER : 56|8@1+ (1,0) [0|255] \"\" ECU\n"
                                                 "\n"
                                                 "BO_ 257 Other: 8 ECU\n"
                                                 " SG_ COUNTER : 48|8@1+ (1,0) [0|255] \"\" ECU\n");
    ASSERT_EQ(list.size(), 5);
    a.can.setSignalList(list, "0.001");

    // Not recording: pages 3 and 4 of 0x100 are both seen, whatever byte 3 holds.
    a.can.updateIdList(frame(0x100, {0xA3, 0, 0, 0x04}));
    // Pages come from Sel, the low nibble of byte 0 (0xA3 gives 3, 0x54 gives 4), and not from
    // byte 3.
    a.can.updateIdList(frame(0x100, {0x54, 7, 0, 0x03}));
    a.can.updateIdList(frame(0x101, {}));
    ASSERT_EQ(a.can.idCount(), 2);
    EXPECT_EQ(a.can.idPages(0), (QVector<qint64>{3, 4}));
    const QStringList labels = signalLabels(list);
    QStringList offered;
    for (int e = 0; e < a.can.idCount(); ++e)
        for (int k = 0; k < list.size(); ++k)
            if (can::signalOfferedFor(*list[k], a.can.idText(e), a.can.idPages(e)))
                offered << labels[k];
    // A name repeated across messages is labelled <message>.<signal>; unique names stay bare.
    EXPECT_EQ(offered, QStringList({"Low", "High", "Nibble.COUNTER", "Other.COUNTER"}));
    EXPECT_EQ(can::signalOfLabel(list, "Other.COUNTER"), list[4]);

    // The second argument is the message id in hex, which picks which COUNTER a probe reads.
    a.can.addProbe("Low", "100");
    a.can.addProbe("High", "100");
    a.can.addProbe("COUNTER", "100");
    a.can.addProbe("COUNTER", "101");
    a.can.setRecording(true);
    a.can.handleFrame(frame(0x100, {0xA3, 0x07, 0, 0x04, 0, 0, 0x11, 0x22}));
    a.can.handleFrame(frame(0x100, {0x54, 0x07, 0, 0x03, 0, 0, 0x11, 0x23}));
    a.can.handleFrame(frame(0x101, {0, 0, 0, 0, 0, 0, 0x31, 0x41}));
    a.can.setRecording(false);
    // Only the first frame is page 3, and Low is its high nibble: 0xA3 gives 0xA = 10.
    EXPECT_EQ(a.can.probeValues(0), (QVector<double>{10}));
    // Only the second frame is page 4, and High is its byte 1, 7.
    EXPECT_EQ(a.can.probeValues(1), (QVector<double>{7}));
    EXPECT_EQ(a.can.probeValues(2), (QVector<double>{0x22, 0x23}));
    // The 0x101 COUNTER is byte 6, 0x31; the 0x100 one read bytes 7, 0x22 and 0x23.
    EXPECT_EQ(a.can.probeValues(3), (QVector<double>{0x31}));
}
