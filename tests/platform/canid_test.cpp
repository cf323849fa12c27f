#include <gtest/gtest.h>

#include "platform/caninterface.h"
#include "platform/canid.h"

#include <QByteArray>

using platform::parseCanId;

namespace {

// An identifier as written, whether it is taken, and the number it gives.
struct Case
{
    const char *text;
    bool ok;
    std::uint32_t id;
};

} // namespace

TEST(CanId, SpellingsOfTracesAndRecords)
{
    const Case cases[] = {
        {"1A3", true, 0x1A3},
        {"1a3", true, 0x1A3},
        {"18EBFF00x", true, 0x98EBFF00u},
        {"1FFFFFFFX", true, 0x9FFFFFFFu},
        {"98EBFF00", true, 0x98EBFF00u}, // a record's id carries bit 31 already
        {"FFFFFFFF", true, 0xFFFFFFFFu},
        {"0000000001A3", true, 0x1A3},    // leading zeros are only zeros
        {"20000000x", false, 0},          // beyond 29 bits
        {"100000000", false, 0},          // beyond 32 bits
        {"", false, 0},
        {"x", false, 0},
        {"G1", false, 0},
        {"1 2", false, 0},
        {"-1", false, 0},
        {"1A3xx", false, 0},
    };
    for (const Case &c : cases) {
        std::uint32_t id = 0x12345678u;
        EXPECT_EQ(parseCanId(c.text, id), c.ok) << c.text;
        EXPECT_EQ(id, c.ok ? c.id : 0x12345678u) << c.text; // untouched on failure
    }
}

// The simulated bus replays only what an adapter could deliver.
TEST(CanId, SimulatedBusTakesAdapterIdentifiersOnly)
{
    // ok: replayed.
    const Case cases[] = {
        {"7FF", true, 0x7FF},
        {"800", false, 0},                // no 11-bit id
        {"1FFFFFFFx", true, 0x9FFFFFFFu},
        {"20000000x", false, 0},
        {"000007FF", true, 0x7FF},
        {"0000007FF", false, 0},          // more digits than an adapter writes
        {"0000001Ax", true, 0x8000001Au},
        {"00000001Ax", false, 0},
        {"98EBFF00", false, 0},           // a record's spelling, not a trace's
    };
    for (const Case &c : cases) {
        platform::SimulatedCanBus bus;
        const QByteArray line = QByteArray("   0.0100 1  ") + c.text + "             Rx   d 1 5A\n";
        ASSERT_EQ(bus.loadTrace(line), c.ok ? 1 : 0) << c.text;
        if (!c.ok)
            continue;
        bus.addChannel(platform::CanVendorPeak, {QStringLiteral("c1"), 1, false});
        QVector<platform::CanChannelInfo> channels;
        ASSERT_TRUE(bus.listChannels(platform::CanVendorPeak, channels));
        ASSERT_TRUE(bus.open(0, 500000));
        platform::CanMessage m;
        ASSERT_EQ(bus.read(m), platform::CanInterface::ReadFrame) << c.text;
        EXPECT_EQ(m.id, c.id) << c.text;
        EXPECT_EQ(m.data[0], 0x5A);
    }
}
