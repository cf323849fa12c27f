/*
 * Reads semicolon-separated tables. readHeader takes the first line, drops a UTF-8 byte order mark
 * and sets up one channel per header field after the time column, up to the first empty field. The
 * resulting CsvRowLayout is then applied by next to each following line. Fields go first through
 * scanDecimal, which reads plain decimals in one pass, and fall back to parseCsvNumber for
 * anything else. parsePlainRow is a whole-row fast path for callers that scan a buffer themselves.
 */
#include "recording/format/csvtable.h"

#include "recording/format/blanks.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace recording {

namespace {

// Without blanks, and without the quotes of a quoted field.
std::string_view trimmed(std::string_view s)
{
    // The recursion strips nested quotes and the blanks inside them: ` " 1,5 " ` becomes "1,5".
    s = trimmedBlanks(s);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
        s.remove_prefix(1);
        s.remove_suffix(1);
        return trimmed(s);
    }
    return s;
}

// Case folding is ASCII only; every other byte must match `upper` exactly.
bool equalsUpper(std::string_view field, const char *upper)
{
    const std::size_t n = std::strlen(upper);
    if (field.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = field[i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c != upper[i])
            return false;
    }
    return true;
}

// Calls f(index, field) for every ";"-separated field; returns the count.
template <typename F>
int forEachField(std::string_view line, F &&f)
{
    // An empty line still gives one empty field, and a trailing ';' adds a final empty field, so
    // "a;b;" counts 3.
    int index = 0;
    for (;;) {
        const void *sep = std::memchr(line.data(), ';', line.size());
        if (!sep) {
            f(index, line);
            return index + 1;
        }
        const std::size_t len = std::size_t(static_cast<const char *>(sep) - line.data());
        f(index, line.substr(0, len));
        line.remove_prefix(len + 1);
        ++index;
    }
}

// Every power of ten up to 1e22 is an exact double; the index is the number of fraction digits.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common field "-123.456" (or "-123,456"): at most 19 digits, an integer
// part and an optional fraction. When the digits fit in 53 bits and there are
// at most 22 after the point, both the integer and the power of ten are exact
// doubles and one division rounds as the full conversion does. Returns the end
// of the number, or null for anything else (left to the full conversion).
inline const char *scanDecimal(const char *p, const char *end, double &value)
{
    const bool negative = p != end && *p == '-';
    if (negative)
        ++p;
    std::uint64_t mantissa = 0;
    int digits = 0;
    const char *intStart = p;
    // The unsigned subtraction also rejects characters below '0' by wrapping them to large values.
    while (p != end && unsigned(*p - '0') < 10) {
        if (++digits <= 19)
            mantissa = mantissa * 10 + unsigned(*p - '0');
        ++p;
    }
    // A bare "-" or a leading point such as ".5" is left to the full conversion.
    if (p == intStart)
        return nullptr;
    int fraction = 0;
    if (p != end && (*p == '.' || *p == ',')) {
        ++p;
        const char *fracStart = p;
        while (p != end && unsigned(*p - '0') < 10) {
            if (++digits <= 19)
                mantissa = mantissa * 10 + unsigned(*p - '0');
            ++p;
        }
        fraction = int(p - fracStart);
        // "5." is refused here as well.
        if (fraction == 0)
            return nullptr;
    }
    // Example "-123,456": mantissa 123456, fraction 3, so 123456 / 1e3 gives -123.456.
    if (digits > 19 || fraction > 22 || mantissa > (std::uint64_t(1) << 53))
        return nullptr;
    const double v = double(mantissa) / kPow10[fraction];
    value = negative ? -v : v;
    return p;
}

} // namespace

CsvNumber parseCsvNumber(std::string_view field, double &value)
{
    value = 0;
    field = trimmed(field);
    if (field.empty())
        return CsvNumber::Empty;
    // After one '+' is skipped, "+-5" and "++5" are refused, since from_chars would otherwise
    // accept the rest.
    if (field.front() == '+') {
        field.remove_prefix(1);
        if (field.empty() || field.front() == '-' || field.front() == '+')
            return CsvNumber::NotANumber;
    }
    double shortValue;
    // The fast path counts only when it ends at the field's end; "1e5" stops at 'e' and takes the
    // full conversion.
    if (scanDecimal(field.data(), field.data() + field.size(), shortValue) == field.data() + field.size()) {
        value = shortValue;
        return CsvNumber::Value;
    }
    char buffer[64];
    const char *begin = field.data();
    const char *end = begin + field.size();
    const bool hasDot = std::memchr(begin, '.', field.size()) != nullptr;
    const void *comma = std::memchr(begin, ',', field.size());
    // Only the first comma becomes a point. "1,2,3" then stops at the second comma and gives
    // NotANumber, as does "1.234,5", where a point is present.
    if (!hasDot && comma) {
        // German tables write a decimal comma.
        if (field.size() >= sizeof buffer)
            return CsvNumber::NotANumber;
        std::memcpy(buffer, begin, field.size());
        buffer[static_cast<const char *>(comma) - begin] = '.';
        begin = buffer;
        end = buffer + field.size();
    }
    double v = 0;
    const auto r = std::from_chars(begin, end, v, std::chars_format::general);
    // A value that from_chars finds out of range, such as "1e400", counts as non-finite and not as
    // text.
    if (r.ec == std::errc::result_out_of_range)
        return CsvNumber::NonFinite;
    if (r.ec != std::errc() || r.ptr != end)
        return CsvNumber::NotANumber;
    // "inf" and "nan" parse, and are reported as NonFinite.
    if (!std::isfinite(v))
        return CsvNumber::NonFinite;
    value = v;
    return CsvNumber::Value;
}

bool CsvTableReader::readHeader(const std::string &currentWord, const std::string &voltageWord)
{
    m_channels.clear();
    m_layout = CsvRowLayout();
    std::string_view line;
    if (!m_lines.next(line))
        return false;
    m_lineCount = 1;
    if (line.size() >= 3 && std::memcmp(line.data(), "\xEF\xBB\xBF", 3) == 0)
        line.remove_prefix(3);

    bool ended = false;
    m_layout.headerRun = 1;
    // Index 0 is the time column: it gets no channel but starts headerRun at 1. Header
    // "Time;Voltage;I" gives "<voltage word> Ch0" in V and "<current word> Ch1" in A, with
    // headerRun 3 and headerFields 3.
    m_layout.headerFields = forEachField(line, [&](int index, std::string_view field) {
        if (index == 0 || ended)
            return;
        if (field.empty()) {
            ended = true;
            return;
        }
        ++m_layout.headerRun;
        // Header fields 1 through 8 become channels 0 through 7; later ones only mark moreColumns.
        if (index > kMaxChannels) {
            m_layout.moreColumns = true;
            return;
        }
        const std::string_view name = trimmed(field);
        CsvChannel ch;
        // Only VOLTAGE or SPANNUNG, in any case, makes a voltage channel; any other name is a
        // current channel.
        ch.unit = (equalsUpper(name, "VOLTAGE") || equalsUpper(name, "SPANNUNG")) ? "V" : "A";
        ch.name = (ch.unit == "V" ? voltageWord : currentWord) + " Ch" + std::to_string(index - 1);
        m_channels.push_back(std::move(ch));
    });
    m_layout.channelCount = int(m_channels.size());
    return true;
}

CsvRowLayout::Line CsvRowLayout::parse(std::string_view line, CsvRow &row) const
{
    if (trimmed(line).empty())
        return Line::Empty;
    // Only the bit masks are reset; values of channels absent from this row keep what `row` held
    // before.
    row.present = 0;
    row.nonFinite = 0;
    bool extraEmpty = true;
    CsvNumber timeKind = CsvNumber::Value;
    const char *p = line.data();
    const char *const end = p + line.size();
    int n = 0;
    for (;;) {
        // A plain number up to the separator is taken as it is scanned;
        // anything else goes the long way, field by field.
        double v = 0;
        // Only the time and channel fields are scanned as numbers. Extra fields are checked only
        // for being blank.
        const char *fieldEnd = n <= channelCount ? scanDecimal(p, end, v) : nullptr;
        CsvNumber kind = CsvNumber::Value;
        // A fast result counts only if it ends at ';' or the line end; "1.5 " or "1e3" is read
        // again through parseCsvNumber, which zeroes v first.
        if (!fieldEnd || (fieldEnd != end && *fieldEnd != ';')) {
            const void *sep = std::memchr(p, ';', std::size_t(end - p));
            fieldEnd = sep ? static_cast<const char *>(sep) : end;
            const std::string_view field(p, std::size_t(fieldEnd - p));
            if (n <= channelCount)
                kind = parseCsvNumber(field, v);
            else if (!trimmed(field).empty())
                extraEmpty = false;
        }
        // The time is stored even when its field is empty, in which case it reads 0; its kind is
        // judged after the loop.
        if (n == 0) {
            timeKind = kind;
            row.time = v;
        } else if (n <= channelCount) {
            switch (kind) {
            case CsvNumber::Empty:
                break;
            case CsvNumber::NonFinite:
                row.nonFinite |= std::uint8_t(1u << (n - 1));
                break;
            default: // a field that is no number reads as 0
                row.values[n - 1] = v;
                row.present |= std::uint8_t(1u << (n - 1));
                break;
            }
        }
        ++n;
        // A line ending in ';' gives one more, empty, field.
        if (fieldEnd == end)
            break;
        p = fieldEnd + 1;
    }

    // Rows as wide as the header are accepted too: the columns beyond the
    // eighth are ignored, and so are trailing empty fields.
    const bool fits = n == channelCount + 1 || (n > channelCount + 1 && extraEmpty)
                      || (moreColumns && (n == headerRun || n == headerFields));
    if (!fits) {
        row.present = 0;
        row.nonFinite = 0;
        return Line::BadRow;
    }
    // A non-finite time moves every value of the row into nonFinite, so the row yields no values.
    if (timeKind == CsvNumber::NonFinite) {
        row.nonFinite |= row.present;
        row.present = 0;
    }
    return Line::Row;
}

const char *CsvRowLayout::parsePlainRow(const char *p, const char *end, CsvRow &row) const
{
    double v = 0;
    p = scanDecimal(p, end, v);
    if (!p)
        return nullptr;
    row.time = v;
    for (int i = 0; i < channelCount; ++i) {
        if (p == end || *p != ';')
            return nullptr;
        p = scanDecimal(p + 1, end, row.values[i]);
        if (!p)
            return nullptr;
    }
    // CR LF and LF are both accepted; a last line without LF returns null and is left to parse.
    if (p != end && *p == '\r')
        ++p;
    if (p == end || *p != '\n')
        return nullptr;
    // channelCount is at most 8, so the mask fits the byte: 0xFF for eight channels.
    row.present = std::uint8_t((1u << channelCount) - 1);
    row.nonFinite = 0;
    return p + 1;
}

CsvTableReader::Result CsvTableReader::next(CsvRow &row)
{
    std::string_view line;
    for (;;) {
        if (!m_lines.next(line))
            return m_lines.readError() ? Result::ReadError : Result::End;
        // Counted before parsing, so after a BadRow m_lineCount is that line's number.
        ++m_lineCount;
        switch (m_layout.parse(line, row)) {
        case CsvRowLayout::Line::Empty:
            continue;
        case CsvRowLayout::Line::BadRow:
            return Result::BadRow;
        case CsvRowLayout::Line::Row:
            // Only good rows are counted; skipped empty lines and bad rows are not.
            ++m_rows;
            return Result::Row;
        }
    }
}

} // namespace recording
