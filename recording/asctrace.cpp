#include "recording/asctrace.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace recording {

namespace {

// Month names are matched here, not through a locale, so that reading a trace
// never depends on (or changes) the process's locale.
const char *const kMonths[][2] = {
    {"Jan", nullptr}, {"Feb", nullptr}, {"Mar", "Mrz"}, {"Apr", nullptr},
    {"May", "Mai"},   {"Jun", nullptr}, {"Jul", nullptr}, {"Aug", nullptr},
    {"Sep", nullptr}, {"Oct", "Okt"},   {"Nov", nullptr}, {"Dec", "Dez"},
};

bool equalsIgnoringCase(std::string_view a, const char *b)
{
    if (!b || a.size() != std::strlen(b))
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// A number of 1 to maxDigits decimal digits and nothing else; -1 otherwise.
int smallNumber(std::string_view s, std::size_t minDigits, std::size_t maxDigits)
{
    if (s.size() < minDigits || s.size() > maxDigits)
        return -1;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    return v;
}

std::uint8_t nibble(char c)
{
    if (c >= '0' && c <= '9')
        return std::uint8_t(c - '0');
    if (c >= 'A' && c <= 'F')
        return std::uint8_t(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return std::uint8_t(c - 'a' + 10);
    return 0xFF;
}

bool wholeNumber(std::string_view s, double &v)
{
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool wholeInt(std::string_view s, int &v)
{
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

} // namespace

int ascMonthNumber(std::string_view text)
{
    for (int m = 0; m < 12; ++m)
        if (equalsIgnoringCase(text, kMonths[m][0]) || equalsIgnoringCase(text, kMonths[m][1]))
            return m + 1;
    return 0;
}

QDateTime parseAscDateLine(std::string_view line)
{
    std::string_view fields[6];
    int count = 0;
    for (;;) {
        const std::size_t blank = line.find(' ');
        if (count < 6)
            fields[count] = line.substr(0, blank);
        ++count;
        if (blank == std::string_view::npos)
            break;
        line.remove_prefix(blank + 1);
    }
    if (count < 6)
        return QDateTime();

    const int month = ascMonthNumber(fields[2]);
    const int day = smallNumber(fields[3], 1, 2);
    const std::string_view yearText = fields[5].substr(0, 4);
    const int year = smallNumber(yearText, 4, 4);

    const std::string_view t = fields[4];
    const std::size_t c1 = t.find(':');
    const std::size_t c2 = c1 == std::string_view::npos ? c1 : t.find(':', c1 + 1);
    if (c2 == std::string_view::npos || month == 0 || day < 0 || year < 0)
        return QDateTime();
    const int hour = smallNumber(t.substr(0, c1), 1, 2);
    const int minute = smallNumber(t.substr(c1 + 1, c2 - c1 - 1), 1, 2);
    const int second = smallNumber(t.substr(c2 + 1), 1, 2);
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (hour < 0 || minute < 0 || second < 0 || !date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::LocalTime);
}

bool parseAscFrameLine(std::string_view line, AscFrame &frame)
{
    constexpr int kMinFields = 14, kMaxFields = 23;
    std::string_view fields[kMaxFields];
    int count = 0;
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n) {
        while (i < n && line[i] == ' ')
            ++i;
        if (i == n)
            break;
        const std::size_t start = i;
        while (i < n && line[i] != ' ')
            ++i;
        if (count == kMaxFields)
            return false;
        fields[count++] = line.substr(start, i - start);
    }
    if (count < kMinFields || fields[3] != "Rx")
        return false;

    if (!wholeNumber(fields[0], frame.time))
        frame.time = 0;
    frame.identifier = fields[2];

    // Only the bytes of the length code are data; text after a short frame is not.
    int dlc = 8;
    if (!wholeInt(fields[5], dlc) || dlc < 0 || dlc > 8)
        dlc = 8;
    frame.digitCount = 0;
    for (int b = 0; b < dlc; ++b) {
        const std::string_view byte = fields[6 + b];
        if (byte.size() != 2)
            break;
        frame.digits[2 * b] = nibble(byte[0]);
        frame.digits[2 * b + 1] = nibble(byte[1]);
        frame.digitCount = 2 * b + 2;
    }

    frame.rangeCode = 0;
    if (frame.digitCount >= 8) {
        const char c = fields[9][1];
        if (c >= '0' && c <= '9')
            frame.rangeCode = c - '0';
        else if (c == 'A' || c == 'a')
            frame.rangeCode = 10;
        else if (c == 'B' || c == 'b')
            frame.rangeCode = 11;
        else if (c == 'C' || c == 'c')
            frame.rangeCode = 12;
    }
    return true;
}

AscSignalDecoder::AscSignalDecoder(const DbcSignal &signal)
{
    const QByteArray id = signal.messageId.toLatin1();
    m_identifier.assign(id.constData(), std::size_t(id.size()));
    const QByteArray factor = signal.factor.trimmed().toLatin1();
    if (!wholeNumber(std::string_view(factor.constData(), std::size_t(factor.size())), m_scale)
        || !std::isfinite(m_scale))
        m_scale = 0;

    int startBit = -1;
    const QByteArray start = signal.startBit.trimmed().toLatin1();
    const QByteArray length = signal.length.trimmed().toLatin1();
    const bool numbers = wholeInt(std::string_view(start.constData(), std::size_t(start.size())), startBit)
                         && wholeInt(std::string_view(length.constData(), std::size_t(length.size())), m_length);
    m_isFloat = signal.isFloat;
    m_firstDigit = startBit / 4;
    const bool knownLength = m_length == 4 || m_length == 8 || m_length == 16 || m_length == 24 || m_length == 32;
    // A single-precision value needs all 32 bits.
    m_usable = numbers && startBit >= 0 && knownLength && (!m_isFloat || m_length == 32);
}

bool AscSignalDecoder::decode(const AscFrame &frame, double &raw) const
{
    if (!m_usable)
        return false;
    const int c = m_firstDigit;
    std::uint32_t bits = 0;
    if (m_length == 4) {
        if (c >= frame.digitCount || frame.digits[c] > 15)
            return false;
        bits = frame.digits[c];
    } else {
        // Bytes in little-endian order: the last byte's digits come first.
        const int bytes = m_length / 8;
        if (c + 2 * bytes > frame.digitCount)
            return false;
        for (int b = bytes - 1; b >= 0; --b) {
            const std::uint8_t hi = frame.digits[c + 2 * b], lo = frame.digits[c + 2 * b + 1];
            if (hi > 15 || lo > 15)
                return false;
            bits = (bits << 8) | std::uint32_t(hi << 4 | lo);
        }
    }
    if (m_isFloat) {
        float f;
        std::memcpy(&f, &bits, sizeof f);
        raw = double(f);
        return true;
    }
    if (m_length < 32) {
        const std::uint32_t sign = 1u << (m_length - 1);
        raw = double(std::int32_t(bits ^ sign) - std::int32_t(sign));
        return true;
    }
    std::int32_t v;
    std::memcpy(&v, &bits, sizeof v);
    raw = double(v);
    return true;
}

} // namespace recording
