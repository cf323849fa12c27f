#pragma once

#include "platform/canid.h"
#include "recording/format/dbcsignal.h"

#include <QString>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Signal decoding shared by the CAN-trace import and the live CAN decoder, so
// that a frame gives the same value whichever way it arrives.
namespace candecode {

// Bit 31 marks a 29-bit identifier, as a DBC file stores it.
constexpr std::uint32_t kExtendedFlag = platform::kCanExtendedFlag;

// A message identifier from text: hexadecimal digits, optionally followed by
// "x" (a trace's mark of a 29-bit identifier), which sets bit 31. False for
// anything else.
bool parseMessageId(std::string_view text, std::uint32_t &id);
bool parseMessageId(const QString &text, std::uint32_t &id);

// The one spelling of an identifier in signal records and the ID list:
// upper-case hexadecimal, no leading zeros, bit 31 included ("98EBFF00").
QString messageIdText(std::uint32_t id);
// A trace line's spelling: 29-bit identifiers as their digits and "x".
std::string traceIdText(std::uint32_t id);

// Multiplex value of a record: kPlain for "-", kSwitch for the switch signal
// (empty text), kUnreadable for text that is none of these, else the value
// ("A" and "B" for 10 and 11, other values in decimal).
enum : int { kPlain = -1, kSwitch = -2, kUnreadable = -3 };
int multiplexNumber(const QString &text);

// A frame's data bytes as 64-bit numbers, read once for the fields of all
// its signals: byte 0 lowest (Intel order) and byte 0 highest (Motorola order).
struct FrameBits
{
    std::uint64_t intel = 0;
    std::uint64_t motorola = 0;
    FrameBits() = default;
    explicit FrameBits(const std::uint8_t data[8])
    {
        std::uint64_t v;
        std::memcpy(&v, data, sizeof v);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        intel = v;
        motorola = __builtin_bswap64(v);
#else
        motorola = v;
        intel = __builtin_bswap64(v);
#endif
    }
};

// One signal prepared for decoding many frames.
class SignalDecoder
{
public:
    explicit SignalDecoder(const DbcSignal &signal);

    // False when the record's layout cannot be decoded (unreadable numbers,
    // bits beyond 64, a float of the wrong length, an unreadable id).
    bool usable() const { return m_usable; }
    std::uint32_t messageId() const { return m_id; }
    double factor() const { return m_factor; }
    double offset() const { return m_offset; }
    // kPlain, kSwitch or the value the signal's switch must hold: the
    // message's "M" signal (or the switch a "SG_MUL_VAL_" line names) where
    // the record names one, else data byte 3.
    int multiplex() const { return m_multiplex; }
    // Data bytes the signal needs (bit i = byte i), the multiplexer's
    // included for a multiplexed signal.
    unsigned neededBytes() const { return m_needed; }

    // The raw value of the signal; `available` has bit i set for every data
    // byte present. False when a byte is missing, the multiplex value differs
    // or the record is not usable.
    bool decode(const std::uint8_t data[8], unsigned available, double &raw) const
    {
        return decode(FrameBits(data), available, raw);
    }
    // The same from the frame's bits read once; inline, as it runs for
    // every signal of every frame.
    bool decode(const FrameBits &frame, unsigned available, double &raw) const
    {
        if (!m_usable || (m_needed & ~available) != 0)
            return false;
        if (!m_conditions.empty() && !onItsPage(frame))
            return false;
        std::uint64_t bits = m_field.bits(frame);
        if (m_float) {
            const std::uint32_t b32 = std::uint32_t(bits);
            float f;
            std::memcpy(&f, &b32, sizeof f);
            raw = double(f);
        } else if (m_double) {
            double d;
            std::memcpy(&d, &bits, sizeof d);
            raw = d;
        } else if (m_signed) {
            if (m_length < 64 && (bits >> (m_length - 1)) & 1u)
                bits |= ~std::uint64_t(0) << m_length;
            std::int64_t v;
            std::memcpy(&v, &bits, sizeof v);
            raw = double(v);
        } else {
            raw = double(bits);
        }
        return true;
    }
    // The physical value: raw x factor + offset.
    double value(double raw) const { return raw * m_factor + m_offset; }

    // Bits of a field as a DBC file places them.
    struct Field
    {
        int shift = 0;      // Intel: start bit; Motorola: 64 - (first bit + length) in big-endian order
        int length = 0;
        bool motorola = false;
        unsigned needed = 0;
        std::uint64_t mask = 0; // of `length` bits, made once
        bool set(int startBit, int length, bool motorola);
        std::uint64_t bits(const std::uint8_t data[8]) const { return bits(FrameBits(data)); }
        std::uint64_t bits(const FrameBits &frame) const
        {
            return ((motorola ? frame.motorola : frame.intel) >> shift) & mask;
        }
    };
    // Where a frame shows its page: `multiplexer` (a message's "M" signal),
    // data byte 3 when null. False for a layout that cannot be read or a
    // multiplexer wider than 32 bits.
    static bool multiplexerField(const DbcSignal *multiplexer, Field &field);

    // One switch on a multiplexed signal's chain and the values it must hold.
    struct Condition
    {
        Field field;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges; // first, last
        bool admits(std::uint64_t value) const;
    };
    // The switches a multiplexed signal depends on: its own first, the
    // message's top switch ("M" or data byte 3) last. Empty for a plain signal.
    const std::vector<Condition> &conditions() const { return m_conditions; }
    // Switches deeper than this are taken as a loop in the file's lines.
    static constexpr int kMaxChain = 16;

private:
    // Every switch of a multiplexed signal holds one of its values.
    bool onItsPage(const FrameBits &frame) const;

    std::uint32_t m_id = 0;
    double m_factor = 0;
    double m_offset = 0;
    int m_multiplex = kPlain;
    Field m_field;
    std::vector<Condition> m_conditions;
    int m_length = 0;
    unsigned m_needed = 0;
    bool m_signed = true;
    bool m_float = false;
    bool m_double = false;
    bool m_usable = false;
};

// The available-bytes mask of a frame with `dlc` data bytes (at most 8).
inline unsigned bytesOfDlc(int dlc)
{
    return dlc <= 0 ? 0u : dlc >= 8 ? 0xFFu : (1u << dlc) - 1u;
}

} // namespace candecode
