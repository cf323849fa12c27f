/*
 * Decodes CAN message identifiers and signals described by the text fields of a DBC signal.
 * parseMessageId reads a hex identifier with an optional trailing "x" for an extended one, and
 * traceIdText writes it back in the same form. SignalDecoder turns the signal's text fields, once
 * in its constructor, into a shift, a length and a mask of needed bytes. decode then applies them
 * to each frame's eight data bytes and refuses frames that lack a needed byte or carry another
 * multiplex value.
 */
#include "recording/candecoder.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace candecode {

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool number(const QString &text, double &v)
{
    const QByteArray b = text.toLatin1();
    const std::string_view s = trimmed(std::string_view(b.constData(), std::size_t(b.size())));
    if (s.empty())
        return false;
    const char *first = s.data();
    // A leading '+' is skipped because from_chars refuses it; a lone "+" is kept and fails.
    if (*first == '+' && s.size() > 1)
        ++first;
    const auto r = std::from_chars(first, s.data() + s.size(), v, std::chars_format::general);
    // Non-finite results such as "inf" are refused.
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

bool integer(const QString &text, int &v)
{
    const QByteArray b = text.toLatin1();
    const std::string_view s = trimmed(std::string_view(b.constData(), std::size_t(b.size())));
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

} // namespace

bool parseMessageId(std::string_view text, std::uint32_t &id)
{
    bool extended = false;
    // A trailing x marks an extended identifier: "1ABx" gives 0x1AB with kExtendedFlag set, and
    // extended values above 29 bits are refused.
    if (!text.empty() && (text.back() == 'x' || text.back() == 'X')) {
        extended = true;
        text.remove_suffix(1);
    }
    if (text.empty())
        return false;
    std::uint64_t v = 0;
    for (char c : text) {
        const int d = hexDigit(c);
        if (d < 0)
            return false;
        v = v * 16 + std::uint64_t(d);
        // The check runs after every digit, so a long string cannot overflow v.
        if (v > 0xFFFFFFFFull)
            return false;
    }
    if (extended) {
        if (v > 0x1FFFFFFFull)
            return false;
        v |= kExtendedFlag;
    }
    id = std::uint32_t(v);
    return true;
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
    // The flag is removed before printing and shown again as the x suffix, the reverse of
    // parseMessageId.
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
    // "-" marks a plain signal and empty text the multiplex switch; otherwise the text must be a
    // decimal 0..255, or A or B for 10 or 11.
    if (text == QLatin1String("-"))
        return kPlain;
    if (text.isEmpty())
        return kSwitch;
    if (text == QLatin1String("A"))
        return 10;
    if (text == QLatin1String("B"))
        return 11;
    int v = 0;
    for (QChar c : text) {
        if (c < '0' || c > '9')
            return kUnreadable;
        v = v * 10 + (c.unicode() - '0');
        if (v > 255)
            return kUnreadable; // byte 3 never holds it
    }
    return v;
}

SignalDecoder::SignalDecoder(const DbcSignal &signal)
{
    const bool idOk = parseMessageId(signal.messageId, m_id);
    // A factor or offset that is not a number becomes 0.
    if (!number(signal.factor, m_factor))
        m_factor = 0;
    if (!number(signal.offset, m_offset))
        m_offset = 0;
    m_multiplex = multiplexNumber(signal.multiplexValue);
    m_motorola = signal.motorola;
    m_signed = signal.isSigned;
    m_float = signal.isFloat;
    m_double = signal.isDouble && !signal.isFloat;

    int start = -1;
    const bool numbers = integer(signal.startBit, start) && integer(signal.length, m_length);
    // Any bad field returns with m_usable still false, so decode refuses every frame; a float
    // needs exactly 32 bits and a double exactly 64.
    if (!idOk || !numbers || start < 0 || start > 63 || m_length < 1 || m_length > 64
        || m_multiplex == kUnreadable || (m_float && m_length != 32) || (m_double && m_length != 64))
        return;

    int firstByte, lastByte;
    if (m_motorola) {
        // Start bit is the most significant bit, numbered within its byte from
        // bit 0 (least significant); count from the top of byte 0 instead.
        const int top = (start / 8) * 8 + (7 - start % 8);
        if (top + m_length > 64)
            return;
        // The shift counts from the low end of the 64-bit word decode builds with byte 0 highest:
        // start 7 with length 16 gives shift 48 and needs bytes 0 and 1.
        m_shift = 64 - (top + m_length);
        firstByte = top / 8;
        lastByte = (top + m_length - 1) / 8;
    } else {
        if (start + m_length > 64)
            return;
        m_shift = start;
        firstByte = start / 8;
        lastByte = (start + m_length - 1) / 8;
    }
    for (int b = firstByte; b <= lastByte; ++b)
        m_needed |= 1u << b;
    // A multiplexed signal also needs byte 3, where decode compares its multiplex value.
    if (m_multiplex >= 0)
        m_needed |= 1u << 3;
    m_usable = true;
}

bool SignalDecoder::decode(const std::uint8_t data[8], unsigned available, double &raw) const
{
    if (!m_usable || (m_needed & ~available) != 0)
        return false;
    if (m_multiplex >= 0 && data[3] != m_multiplex)
        return false;

    std::uint64_t all = 0;
    // Motorola builds the word with byte 0 highest and Intel with byte 7 highest, so both take
    // their bits with one shift and one mask.
    if (m_motorola) {
        for (int i = 0; i < 8; ++i)
            all = (all << 8) | data[i];
    } else {
        for (int i = 7; i >= 0; --i)
            all = (all << 8) | data[i];
    }
    // A 64-bit length gets its own mask because shifting 1 by 64 is undefined.
    const std::uint64_t mask = m_length == 64 ? ~0ull : (1ull << m_length) - 1;
    std::uint64_t bits = (all >> m_shift) & mask;

    if (m_float) {
        const std::uint32_t b32 = std::uint32_t(bits);
        float f;
        std::memcpy(&f, &b32, sizeof f);
        raw = double(f);
        return true;
    }
    if (m_double) {
        double d;
        std::memcpy(&d, &bits, sizeof d);
        raw = d;
        return true;
    }
    if (m_signed) {
        // Sign extension: a set top bit fills every bit above the length, so 12 bits 0xFFF become
        // -1.
        if (m_length < 64 && (bits >> (m_length - 1)) & 1u)
            bits |= ~mask;
        std::int64_t v;
        std::memcpy(&v, &bits, sizeof v);
        raw = double(v);
    } else {
        raw = double(bits);
    }
    return true;
}

} // namespace candecode
