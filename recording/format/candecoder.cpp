/*
 * Turns a DBC signal record's texts into a decoder that is prepared once and then used for many
 * frames. The constructor parses the identifier, factor, offset and multiplex value, and
 * Field::set places the signal's bits. For a multiplexed signal, the constructor then climbs the
 * chain of switches to the top one and adds one Condition per level. decode afterwards only checks
 * the needed-bytes mask, asks onItsPage whether every Condition admits its switch's bits, and
 * extracts the field. m_usable is set last, so any early return leaves a decoder whose decode
 * always fails.
 */
#include "recording/format/candecoder.h"

#include "recording/format/blanks.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace candecode {

namespace {

// The trimmed Latin-1 text as a finite double. A single leading '+' is skipped because from_chars
// does not take it, and the whole text must be consumed, so "0.1x" fails. "inf" parses but fails
// the isfinite check.
bool number(const QString &text, double &v)
{
    const QByteArray b = text.toLatin1();
    const std::string_view s = recording::trimmedBlanks(std::string_view(b.constData(), std::size_t(b.size())));
    if (s.empty())
        return false;
    const char *first = s.data();
    if (*first == '+' && s.size() > 1)
        ++first;
    const auto r = std::from_chars(first, s.data() + s.size(), v, std::chars_format::general);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

// A decimal int covering the whole trimmed text. Unlike number, a '+' is refused; a '-' is
// accepted here and left to the callers' range checks.
bool integer(const QString &text, int &v)
{
    const QByteArray b = text.toLatin1();
    const std::string_view s = recording::trimmedBlanks(std::string_view(b.constData(), std::size_t(b.size())));
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

} // namespace

bool parseMessageId(std::string_view text, std::uint32_t &id)
{
    return platform::parseCanId(text, id);
}

bool parseMessageId(const QString &text, std::uint32_t &id)
{
    const QByteArray b = text.toLatin1();
    return parseMessageId(std::string_view(b.constData(), std::size_t(b.size())), id);
}

QString messageIdText(std::uint32_t id)
{
    return QString::number(id, 16).toUpper();
}

std::string traceIdText(std::uint32_t id)
{
    char buf[16];
    const bool extended = (id & kExtendedFlag) != 0;
    // An extended identifier is printed without its flag and then marked: 0x98EBFF00 gives
    // "18EBFF00x".
    auto r = std::to_chars(buf, buf + sizeof buf, extended ? id & ~kExtendedFlag : id, 16);
    std::string s(buf, r.ptr);
    for (char &c : s)
        if (c >= 'a' && c <= 'f')
            c = char(c - 'a' + 'A');
    if (extended)
        s += 'x';
    return s;
}

int multiplexNumber(const QString &text)
{
    if (text == QLatin1String("-"))
        return kPlain;
    if (text.isEmpty())
        return kSwitch;
    if (text == QLatin1String("A"))
        return 10;
    if (text == QLatin1String("B"))
        return 11;
    // Accumulated in 64 bits so that the check against INT_MAX catches overflow; valid page values
    // therefore never collide with the negative kPlain, kSwitch and kUnreadable.
    std::int64_t v = 0;
    for (QChar c : text) {
        if (c < '0' || c > '9')
            return kUnreadable;
        v = v * 10 + (c.unicode() - '0');
        if (v > 0x7FFFFFFF)
            return kUnreadable;
    }
    return int(v);
}

bool SignalDecoder::Field::set(int startBit, int bitLength, bool bigEndian)
{
    if (startBit < 0 || startBit > 63 || bitLength < 1 || bitLength > 64)
        return false;
    length = bitLength;
    // A 64-bit field gets its mask separately, since shifting by 64 is undefined.
    mask = length == 64 ? ~0ull : (1ull << length) - 1;
    motorola = bigEndian;
    int firstByte, lastByte;
    if (motorola) {
        // Start bit is the most significant bit, numbered within its byte from
        // bit 0 (least significant); count from the top of byte 0 instead.
        const int top = (startBit / 8) * 8 + (7 - startBit % 8);
        if (top + length > 64)
            return false;
        shift = 64 - (top + length);
        firstByte = top / 8;
        lastByte = (top + length - 1) / 8;
    } else {
        if (startBit + length > 64)
            return false;
        // Intel example: start bit 20, length 12 gives shift 20 and bytes 2 through 3.
        shift = startBit;
        firstByte = startBit / 8;
        lastByte = (startBit + length - 1) / 8;
    }
    needed = 0;
    for (int b = firstByte; b <= lastByte; ++b)
        needed |= 1u << b;
    return true;
}

SignalDecoder::SignalDecoder(const DbcSignal &signal)
{
    const bool idOk = parseMessageId(signal.messageId, m_id);
    if (!number(signal.factor(), m_factor))
        m_factor = 0;
    if (!number(signal.offset(), m_offset))
        m_offset = 0;
    m_multiplex = multiplexNumber(signal.multiplexValue());
    m_signed = signal.isSigned();
    m_float = signal.isFloat();
    // A record flagged both float and double is read as a float.
    m_double = signal.isDouble() && !signal.isFloat();

    int start = -1;
    const bool numbers = integer(signal.startBit(), start) && integer(signal.length(), m_length);
    // Factor and offset are parsed before this check, so scale() has a value even for a decoder
    // that is not usable.
    if (!idOk || !numbers || m_multiplex == kUnreadable || (m_float && m_length != 32)
        || (m_double && m_length != 64) || !m_field.set(start, m_length, signal.motorola()))
        return;
    m_needed = m_field.needed;
    // Only a concrete page value builds conditions; plain signals and the switch signal itself
    // (kPlain, kSwitch) decode without any.
    if (m_multiplex >= 0) {
        // Every switch up the chain must hold one of the values its link
        // lists: a sub-switch ("m8M") is only meaningful on its own page.
        const DbcSignal *link = &signal;
        for (;;) {
            // A chain longer than kMaxChain leaves the decoder unusable instead of looping.
            if (int(m_conditions.size()) == kMaxChain)
                return;
            Condition c;
            if (!multiplexerField(link->multiplexer().get(), c.field))
                return;
            // Reversed ranges are dropped; when none remain, the single multiplex value stands in
            // for them.
            for (const auto &r : link->multiplexRanges())
                if (r.first <= r.second)
                    c.ranges.emplace_back(r.first, r.second);
            if (c.ranges.empty()) {
                // Below the signal itself, the page comes from the link's own multiplex value,
                // which must be a concrete value; kPlain or kSwitch ends construction unusable.
                const int value = link == &signal ? m_multiplex : multiplexNumber(link->multiplexValue());
                if (value < 0)
                    return;
                c.ranges.emplace_back(std::uint64_t(value), std::uint64_t(value));
            }
            m_needed |= c.field.needed;
            m_conditions.push_back(std::move(c));
            // The next link up is the switch just used. Its own switch is examined on the next
            // pass, unless it is the top of the chain.
            const DbcSignal *up = link->multiplexer().get();
            if (!up)
                break;
            const int upValue = multiplexNumber(up->multiplexValue());
            if (upValue == kUnreadable)
                return;
            // The top switch ("M", or a plain signal a line names) is always there.
            if (upValue < 0 && up->multiplexRanges().isEmpty())
                break;
            link = up;
        }
    }
    m_usable = true;
}

// Each condition must admit the bits of its switch field; the first one that does not rejects the
// frame.
bool SignalDecoder::onItsPage(const FrameBits &frame) const
{
    for (const Condition &c : m_conditions)
        if (!c.admits(c.field.bits(frame)))
            return false;
    return true;
}

// Ranges are inclusive at both ends, so (5, 5) admits exactly the value 5.
bool SignalDecoder::Condition::admits(std::uint64_t value) const
{
    for (const auto &r : ranges)
        if (r.first <= value && value <= r.second)
            return true;
    return false;
}

bool SignalDecoder::multiplexerField(const DbcSignal *multiplexer, Field &field)
{
    int start = -1, length = 0;
    // Without a named multiplexer, the page is data byte 3: Intel bits 24 through 31.
    if (!multiplexer)
        return field.set(24, 8, false);
    return integer(multiplexer->startBit(), start) && integer(multiplexer->length(), length) && length <= 32
           && field.set(start, length, multiplexer->motorola());
}

} // namespace candecode
