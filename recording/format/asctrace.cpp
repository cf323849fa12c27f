#include "recording/format/asctrace.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// Nibble values of the hexadecimal digits, 0xFF for every other character;
// a table, since random data digits defeat any branch.
struct NibbleTable
{
    std::uint8_t value[256];
    constexpr NibbleTable() : value()
    {
        for (int c = 0; c < 256; ++c)
            value[c] = c >= '0' && c <= '9'   ? std::uint8_t(c - '0')
                       : c >= 'A' && c <= 'F' ? std::uint8_t(c - 'A' + 10)
                       : c >= 'a' && c <= 'f' ? std::uint8_t(c - 'a' + 10)
                                              : std::uint8_t(0xFF);
    }
};
constexpr NibbleTable kNibbles;

inline std::uint8_t nibble(char c)
{
    return kNibbles.value[std::uint8_t(c)];
}

// A plain decimal ("123.456", "-0.5") of at most 15 digits is m / 10^k with
// both exact in a double, so one division gives the correctly rounded value,
// the very value from_chars gives; anything else goes through from_chars.
bool plainDecimal(std::string_view s, double &v)
{
    static const double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char *p = s.data();
    const char *const end = p + s.size();
    const bool negative = p != end && *p == '-';
    if (negative)
        ++p;
    std::uint64_t m = 0;
    int digits = 0, fraction = -1;
    for (; p != end; ++p) {
        const unsigned d = unsigned(*p - '0');
        if (d <= 9) {
            m = m * 10 + d;
            ++digits;
            if (fraction >= 0)
                ++fraction;
        } else if (*p == '.' && fraction < 0) {
            fraction = 0;
        } else {
            return false;
        }
    }
    if (digits == 0 || digits > 15)
        return false;
    const double x = double(m) / kPowers[fraction > 0 ? fraction : 0];
    v = negative ? -x : x;
    return true;
}

bool wholeNumber(std::string_view s, double &v)
{
    if (plainDecimal(s, v))
        return true;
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

QDateTime parseAscDateLine(std::string_view line, double *fraction)
{
    constexpr int kMaxFields = 7;
    std::string_view fields[kMaxFields];
    int count = 0;
    for (;;) {
        const std::size_t blank = line.find(' ');
        if (count < kMaxFields)
            fields[count] = line.substr(0, blank);
        ++count;
        if (blank == std::string_view::npos)
            break;
        line.remove_prefix(blank + 1);
    }
    if (count < 6)
        return QDateTime();

    // A 12-hour clock writes its half of the day between time and year.
    int half = -1; // 0 before noon, 1 after
    const std::string_view marker = fields[5];
    if (equalsIgnoringCase(marker, "AM") || equalsIgnoringCase(marker, "vorm."))
        half = 0;
    else if (equalsIgnoringCase(marker, "PM") || equalsIgnoringCase(marker, "nachm."))
        half = 1;
    if (half >= 0 && count < 7)
        return QDateTime();

    const int month = ascMonthNumber(fields[2]);
    const int day = smallNumber(fields[3], 1, 2);
    const std::string_view yearText = fields[half >= 0 ? 6 : 5].substr(0, 4);
    const int year = smallNumber(yearText, 4, 4);

    std::string_view t = fields[4];
    double secondFraction = 0;
    const std::size_t dot = t.find('.');
    if (dot != std::string_view::npos) {
        const std::string_view digits = t.substr(dot + 1);
        if (digits.empty() || digits.size() > 9 || smallNumber(digits, 1, 9) < 0)
            return QDateTime();
        secondFraction = smallNumber(digits, 1, 9) / std::pow(10.0, double(digits.size()));
        t = t.substr(0, dot);
    }
    const std::size_t c1 = t.find(':');
    const std::size_t c2 = c1 == std::string_view::npos ? c1 : t.find(':', c1 + 1);
    if (c2 == std::string_view::npos || month == 0 || day < 0 || year < 0)
        return QDateTime();
    int hour = smallNumber(t.substr(0, c1), 1, 2);
    const int minute = smallNumber(t.substr(c1 + 1, c2 - c1 - 1), 1, 2);
    const int second = smallNumber(t.substr(c2 + 1), 1, 2);
    if (half >= 0) {
        // 12 AM is midnight, 12 PM noon.
        if (hour < 1 || hour > 12)
            return QDateTime();
        hour = hour % 12 + 12 * half;
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (hour < 0 || minute < 0 || second < 0 || !date.isValid() || !time.isValid())
        return QDateTime();
    if (fraction)
        *fraction = secondFraction;
    return QDateTime(date, time, Qt::LocalTime);
}

namespace {

// Bit i set where p[i] is a blank; n at most 64.
inline std::uint64_t blankBits(const char *p, std::size_t n)
{
    std::uint64_t bits = 0;
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i blank = _mm_set1_epi8(' ');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        bits |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank)))) << i;
    }
    if (i < n && n >= 16) {
        // The rest with the 16 characters that end the text: nothing beyond
        // it is read, and no copy waits for its store.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + n - 16));
        const unsigned last16 = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank)));
        bits |= std::uint64_t(last16 >> (16 - (n - i))) << i;
    } else if (i < n) {
        char rest[16] = {};
        std::memcpy(rest, p + i, n - i);
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rest));
        bits |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank)))) << i;
    }
#else
    for (; i < n; ++i)
        bits |= std::uint64_t(p[i] == ' ') << i;
#endif
    return bits;
}

// Set bits, without a call into the compiler's library where the target has
// no instruction for it.
inline int bitCount(std::uint64_t x)
{
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return int((x * 0x0101010101010101ull) >> 56);
}

} // namespace

bool parseAscFrameLine(std::string_view line, AscFrame &frame)
{
    // Fields are runs of non-blanks: their starts and ends come from a bit
    // mask of the blanks, 64 characters at a time, without a branch per character.
    // Time, channel, identifier, "Rx", "d", length code and the data bytes;
    // some tools add a "Length = ..." trailer, others end with the data.
    // Room for every field: the loops below need no bound of their own.
    constexpr int kMinFields = 6, kMaxFields = 23, kKept = 14;
    std::size_t starts[kMaxFields], ends[kMaxFields];
    int count = 0, ended = 0;
    const char *const text = line.data();
    const std::size_t n = line.size();
    std::uint64_t inField = 0; // the character before the window is no blank
    for (std::size_t at = 0; at < n; at += 64) {
        const std::size_t width = std::min<std::size_t>(64, n - at);
        const std::uint64_t valid = width == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << width) - 1;
        const std::uint64_t blanks = blankBits(text + at, width);
        const std::uint64_t filled = ~blanks & valid;
        const std::uint64_t before = (filled << 1) | inField;
        std::uint64_t first = filled & ~before; // a field starts
        std::uint64_t last = blanks & before;   // a field ended before this blank
        const int firstNew = count;
        count += bitCount(first);
        if (count > kMaxFields)
            return false;
        for (int k = firstNew; first; ++k, first &= first - 1)
            starts[k] = at + std::size_t(__builtin_ctzll(first));
        // A field ends only after it started: no more ends than starts.
        for (; last; ++ended, last &= last - 1)
            ends[ended] = at + std::size_t(__builtin_ctzll(last));
        inField = (filled >> (width - 1)) & 1;
    }
    if (count < kMinFields)
        return false;
    if (ended < count)
        ends[ended++] = n; // the line ends in a field
    for (int k = count; k < kKept; ++k)
        starts[k] = ends[k] = n; // fields the line does not have are empty
    const auto field = [&](int k) { return std::string_view(text + starts[k], ends[k] - starts[k]); };
    if (field(3) != "Rx")
        return false;
    const std::string_view timeText = field(0);
    const std::string_view identifier = field(2);
    const std::string_view dlcText = field(5);

    if (!wholeNumber(timeText, frame.time))
        frame.time = 0;
    frame.identifier = identifier;

    // Only the bytes of the length code are data; text after a short frame is not.
    int dlc = 8;
    if (dlcText.size() == 1 && dlcText[0] >= '0' && dlcText[0] <= '9')
        dlc = std::min(dlcText[0] - '0', 8);
    else if (!wholeInt(dlcText, dlc) || dlc < 0 || dlc > 8)
        dlc = 8;
    // A line cut short of its data bytes is no frame.
    if (count < kMinFields + dlc)
        return false;
    frame.digitCount = 0;
    std::uint8_t data[8] = {};
    unsigned available = 0;
    for (int b = 0; b < dlc; ++b) {
        const std::string_view byte = field(6 + b);
        if (byte.size() != 2)
            break;
        const std::uint8_t high = nibble(byte[0]), low = nibble(byte[1]);
        frame.digits[2 * b] = high;
        frame.digits[2 * b + 1] = low;
        frame.digitCount = 2 * b + 2;
        if ((high | low) <= 15) {
            data[b] = std::uint8_t(high << 4 | low);
            available |= 1u << b;
        }
    }
    std::memcpy(frame.data, data, sizeof data);
    frame.availableBytes = available;
    frame.bits = candecode::FrameBits(data);
    frame.idValid = candecode::parseMessageId(frame.identifier, frame.id);

    frame.rangeCode = 0;
    if (frame.digitCount >= 8) {
        const char c = field(9)[1];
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

bool ascFrameTimeInRange(double seconds)
{
    // 2^48 s x 32768 ticks/s = 2^63: the tick's 64-bit conversion holds it,
    // with one second to spare for the fraction of the date line.
    return std::isfinite(seconds) && std::fabs(seconds) < 281474976710655.0;
}

AscSignalDecoder::AscSignalDecoder(const DbcSignal &signal)
    : m_decoder(signal)
{
}

} // namespace recording
