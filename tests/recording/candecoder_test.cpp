/*
 * Tests that the signal decoder turns frame bytes into scaled values for many bit layouts, and
 * that message identifiers and multiplexer values parse from text. A Layout holds a signal
 * record's fields as text. record() passes them through DbcSignal's setters, so the decoder parses
 * strings such as "1E-005" or "abc" itself. The table test builds a SignalDecoder per case and
 * checks decode's success flag, and checks value(raw) only when decoding succeeds.
 */
#include "recording/format/candecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace candecode;

namespace {

// Defaults describe a signed Intel signal with factor 1, an empty offset and multiplexer "-",
// which multiplexNumber reads as kPlain; an empty multiplexer instead means kSwitch.
struct Layout
{
    const char *start;
    const char *length;
    bool motorola = false;
    bool isSigned = true;
    const char *factor = "1";
    const char *offset = "";
    const char *mux = "-";
    bool isFloat = false;
    bool isDouble = false;
};

// Every case uses message "1A3"; only the layout fields differ.
DbcSignal record(const Layout &l)
{
    DbcSignal s;
    s.messageId = "1A3";
    s.setStartBit(l.start);
    s.setLength(l.length);
    s.setMotorola(l.motorola);
    s.setSigned(l.isSigned);
    s.setFactor(l.factor);
    s.setOffset(l.offset);
    s.setMultiplexValue(l.mux);
    s.setFloat(l.isFloat);
    s.setDouble(l.isDouble);
    return s;
}

} // namespace

// Values worked out by hand from the bit layout of each case.
TEST(CanDecoder, LayoutsAgainstHandComputedValues)
{
    // sample says whether decode must succeed; value is the expected result of value(raw) and
    // matters only then.
    struct Case
    {
        const char *what;
        Layout layout;
        std::uint8_t data[8];
        int dlc;
        bool sample;
        double value;
    };
    // Worked examples: bytes 11 22 give Intel raw 0x2211 = 8721, times 0.5 = 4360.5. Motorola 12
    // bits at 11 over bytes 0A BC give 0xABC = 2748. Bytes A0 86 01 give 100000, times 1E-005 =
    // 1.0. An offset applies after the factor: 100 × 0.5 − 40 = 10.
    const Case cases[] = {
        {"Intel 16 at 0, factor 0.5: 0x2211", {"0", "16", false, true, "0.5"}, {0x11, 0x22, 0x33, 0x44, 0x10}, 8, true, 4360.5},
        {"Intel signed byte F0", {"0", "8"}, {0xF0}, 8, true, -16},
        {"Intel unsigned byte F0", {"0", "8", false, false}, {0xF0}, 8, true, 240},
        {"Intel 4 bits, low half 8", {"0", "4"}, {0x08}, 8, true, -8},
        {"Intel 12 bits at 4, signed FFF", {"4", "12"}, {0xF0, 0xFF}, 8, true, -1},
        {"Intel 1 bit at 13, unsigned", {"13", "1", false, false}, {0, 0x20}, 8, true, 1},
        {"Intel 1 bit at 13, signed", {"13", "1"}, {0, 0x20}, 8, true, -1},
        {"Intel unsigned 32 all ones", {"0", "32", false, false}, {0xFF, 0xFF, 0xFF, 0xFF}, 8, true, 4294967295.0},
        {"Intel signed 64 all ones", {"0", "64"}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 8, true, -1},
        {"Intel unsigned 64 all ones", {"0", "64", false, false}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 8, true,
         18446744073709551615.0},
        {"Intel offset: 100 x 0.5 - 40", {"16", "8", false, false, "0.5", "-40"}, {0, 0, 100}, 8, true, 10},
        {"factor 1E-005", {"0", "32", false, true, "1E-005"}, {0xA0, 0x86, 0x01, 0x00}, 8, true, 1.0},
        {"Motorola 16 at 7: 0x1234 x 0.125", {"7", "16", true, false, "0.125"}, {0x12, 0x34}, 8, true, 582.5},
        {"Motorola 12 at 11: 0xABC", {"11", "12", true, false}, {0x00, 0x0A, 0xBC}, 8, true, 2748},
        {"Motorola signed byte at 23", {"23", "8", true}, {0, 0, 0xFE}, 8, true, -2},
        {"Motorola 2 bits at 0 cross into byte 1", {"0", "2", true, false}, {0x01, 0x80}, 8, true, 3},
        {"float 1.5 keeps its fraction", {"0", "32", false, true, "1", "", "-", true}, {0x00, 0x00, 0xC0, 0x3F}, 8, true, 1.5},
        {"float -1.5", {"0", "32", false, true, "1", "", "-", true}, {0x00, 0x00, 0xC0, 0xBF}, 8, true, -1.5},
        {"float 3e9 beyond int32", {"0", "32", false, true, "1", "", "-", true}, {0x5E, 0xD0, 0x32, 0x4F}, 8, true,
         3000000000.0},
        {"double 1.5", {"0", "64", false, true, "1", "", "-", false, true}, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, 8, true, 1.5},
        {"multiplex 2 with byte 3 = 2", {"8", "8", false, false, "1", "", "2"}, {0, 7, 0, 2}, 8, true, 7},
        {"multiplex 2 with byte 3 = 3", {"8", "8", false, false, "1", "", "2"}, {0, 7, 0, 3}, 8, false, 0},
        {"multiplex A is byte 3 = 0x0A", {"8", "8", false, false, "1", "", "A"}, {0, 7, 0, 0x0A}, 8, true, 7},
        {"multiplex 12 is byte 3 = 0x0C", {"8", "8", false, false, "1", "", "12"}, {0, 7, 0, 0x0C}, 8, true, 7},
        {"multiplexed signal, no byte 3", {"8", "8", false, false, "1", "", "2"}, {0, 7, 0, 2}, 3, false, 0},
        {"switch signal always", {"24", "8", false, false, "1", "", ""}, {0, 0, 0, 5}, 8, true, 5},
        {"byte beyond the DLC", {"16", "8"}, {0, 0, 9}, 2, false, 0},
        {"bits beyond 64 (Intel)", {"60", "8"}, {}, 8, false, 0},
        {"bits beyond 64 (Motorola)", {"63", "16", true}, {}, 8, false, 0},
        {"length 0", {"0", "0"}, {}, 8, false, 0},
        {"length 65", {"0", "65"}, {}, 8, false, 0},
        {"start bit no number", {"x", "8"}, {}, 8, false, 0},
        {"float of 16 bits", {"0", "16", false, true, "1", "", "-", true}, {}, 8, false, 0},
        {"factor no number counts 0", {"0", "8", false, true, "abc"}, {5}, 8, true, 0},
    };
    for (const Case &c : cases) {
        const SignalDecoder dec(record(c.layout));
        double raw = 0;
        // The case's dlc goes through bytesOfDlc to give the byte count decode may read, so a
        // signal reaching byte 2 or 3 fails under dlc 2 or 3.
        const bool got = dec.decode(c.data, bytesOfDlc(c.dlc), raw);
        EXPECT_EQ(got, c.sample) << c.what;
        // A wrong success flag is already reported above, so the value is compared only when both
        // agree on success.
        if (got && c.sample)
            EXPECT_DOUBLE_EQ(dec.value(raw), c.value) << c.what;
    }
}

TEST(CanDecoder, IdentifierSpellings)
{
    std::uint32_t id = 0;
    // A trailing x marks an extended identifier, stored with bit 0x80000000 set. messageIdText
    // prints the stored number, while traceIdText gives back the x spelling.
    EXPECT_TRUE(parseMessageId(std::string_view("18EBFF00x"), id));
    EXPECT_EQ(id, 0x98EBFF00u);
    EXPECT_EQ(messageIdText(id), "98EBFF00");
    EXPECT_EQ(traceIdText(id), "18EBFF00x");
    // Lower-case hex is accepted, and a standard identifier prints upper case with no x.
    EXPECT_TRUE(parseMessageId(std::string_view("1a3"), id));
    EXPECT_EQ(traceIdText(id), "1A3");
    EXPECT_EQ(messageIdText(0), "0");
    // Rejected spellings: empty text, a bare x, non-hex digits, more than eight digits, an
    // extended value already using the flag bit, and an inner space.
    for (const char *bad : {"", "x", "G1", "100000000", "20000000x", "1 2"})
        EXPECT_FALSE(parseMessageId(std::string_view(bad), id)) << bad;
    EXPECT_EQ(multiplexNumber("-"), kPlain);
    EXPECT_EQ(multiplexNumber(""), kSwitch);
    // "B" reads as 11 and digits read as decimal, as in the decode cases where "12" selects byte
    // value 0x0C. "C" and 2147483648, one past the int32 maximum, give kUnreadable.
    EXPECT_EQ(multiplexNumber("B"), 11);
    EXPECT_EQ(multiplexNumber("256"), 256); // a 16-bit multiplexer's page
    EXPECT_EQ(multiplexNumber("2147483648"), kUnreadable);
    EXPECT_EQ(multiplexNumber("C"), kUnreadable);
}
