#include "recording/format/partline.h"

#include "recording/format/foldernames.h"

#include <charconv>
#include <cmath>
#include <string>

namespace recording {

namespace {

inline bool isBlank(char c)
{
    return c == ' ' || c == '\r';
}

// The three fields of a plain line from p on, one after the other: where the
// third ends (at its tab, its line end or the end), or null.
inline const char *plainFields(const char *p, const char *end, double fields[3])
{
    const char *q = parsePlainDecimalAt(p, end, &fields[0]);
    if (!q || q == end || *q != '\t')
        return nullptr;
    q = parsePlainDecimalAt(q + 1, end, &fields[1]);
    if (!q || q == end || *q != '\t')
        return nullptr;
    return parsePlainDecimalAt(q + 1, end, &fields[2]);
}

// plainFields with the time field `skipped` (0 or 1) checked, not converted (0).
inline const char *plainFieldsSkipping(const char *p, const char *end, double fields[3], int skipped)
{
    const char *q = skipped == 0 ? skipPlainDecimal(p, end) : parsePlainDecimalAt(p, end, &fields[0]);
    if (!q || q == end || *q != '\t')
        return nullptr;
    q = skipped == 1 ? skipPlainDecimal(q + 1, end) : parsePlainDecimalAt(q + 1, end, &fields[1]);
    if (!q || q == end || *q != '\t')
        return nullptr;
    fields[skipped] = 0.0;
    return parsePlainDecimalAt(q + 1, end, &fields[2]);
}

// [begin, end) without the blanks around it.
inline void trimBlanks(const char *&begin, const char *&end)
{
    while (begin < end && isBlank(*begin))
        ++begin;
    while (end > begin && isBlank(end[-1]))
        --end;
}

// The number of a field already trimmed: finiteField without the blanks.
inline bool finiteNumber(const char *begin, const char *end, double *out)
{
    const char *p = begin;
    if (p < end && *p == '+') {
        ++p;
        if (p < end && *p == '-')
            return false; // the library would take "-" after the "+"
    }
    if (p == end)
        return false;
    if (parsePlainDecimal(p, end, out))
        return true;
    const auto r = std::from_chars(p, end, *out, std::chars_format::general);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(*out);
}

} // namespace

bool finiteField(const char *begin, const char *end, double *out)
{
    trimBlanks(begin, end);
    return finiteNumber(begin, end, out);
}

LineKind readChannelLine(const char *b, const char *e, double fields[3], FieldSpan *value)
{
    if (e > b && e[-1] == '\r')
        --e; // the line end's
    if (std::size_t(e - b) > kMaxChannelLine)
        return LineKind::Refused;
    const char *p = b;
    while (p < e && *p == '\r')
        ++p;
    if (p == e)
        return LineKind::Blank;
    // The writers' plain decimals in one pass, each field where the last ended.
    const char *q = parsePlainDecimalAt(b, e, &fields[0]);
    if (q && q != e && *q == '\t') {
        q = parsePlainDecimalAt(q + 1, e, &fields[1]);
        if (q && q != e && *q == '\t') {
            const char *number = q + 1;
            q = parsePlainDecimalAt(number, e, &fields[2]);
            if (q && (q == e || *q == '\t')) {
                if (value) {
                    value->begin = number;
                    value->end = q;
                }
                return LineKind::Sample;
            }
        }
    }
    p = b;
    for (int i = 0; i < 3; ++i) {
        const char *tab = findInLine(p, e, '\t');
        if (i < 2 && !tab)
            return LineKind::Refused;
        const char *fieldBegin = p;
        const char *fieldEnd = tab ? tab : e;
        trimBlanks(fieldBegin, fieldEnd);
        if (!finiteNumber(fieldBegin, fieldEnd, &fields[i]))
            return LineKind::Refused;
        if (i == 2 && value) {
            value->begin = fieldBegin;
            value->end = fieldEnd;
        }
        p = tab ? tab + 1 : e;
    }
    return LineKind::Sample;
}

LineKind checkChannelLine(const char *b, const char *e, FieldSpan *value)
{
    const char *content = e > b && e[-1] == '\r' ? e - 1 : e;
    if (std::size_t(content - b) <= kMaxChannelLine) {
        const char *q = skipPlainDecimal(b, content);
        if (q && q != content && *q == '\t') {
            q = skipPlainDecimal(q + 1, content);
            if (q && q != content && *q == '\t') {
                const char *number = q + 1;
                q = skipPlainDecimal(number, content);
                if (q && (q == content || *q == '\t')) {
                    value->begin = number;
                    value->end = q;
                    return LineKind::Sample;
                }
            }
        }
    }
    double fields[3];
    return readChannelLine(b, e, fields, value);
}

const char *parsePlainChannelLine(const char *p, const char *end, double fields[3], int skippedTime)
{
    const char *q = skippedTime == 0 || skippedTime == 1 ? plainFieldsSkipping(p, end, fields, skippedTime)
                                                         : plainFields(p, end, fields);
    if (!q || q == end)
        return nullptr;
    const char *next = nullptr;
    if (*q == '\n') {
        next = q + 1;
    } else if (*q == '\r') {
        next = q + 1 < end && q[1] == '\n' ? q + 2 : nullptr;
    } else if (*q == '\t') {
        // The code and whatever follows are not read. The code is a digit or
        // two: looked for here before the library's search is called.
        for (const char *r = q + 1; r < end && r < q + 6; ++r) {
            if (*r == '\n') {
                next = r + 1;
                break;
            }
        }
        if (!next) {
            const void *lf = std::memchr(q, '\n', std::size_t(end - q));
            next = lf ? static_cast<const char *>(lf) + 1 : nullptr;
        }
    }
    // A line longer than a channel line is left to readChannelLine, which refuses it.
    if (next && std::size_t(next - p) > kMaxChannelLine + 1) {
        const std::size_t content = std::size_t(next - p) - (next[-2] == '\r' ? 2 : 1);
        if (content > kMaxChannelLine)
            return nullptr;
    }
    return next;
}

bool readDictLine(const char *b, const char *e, DictLine *out, recfolder::PartFileName *part)
{
    while (e > b && e[-1] == '\r')
        --e;
    const char *firstTab = findInLine(b, e, '\t');
    if (!firstTab)
        return false;
    const char *secondTab = findInLine(firstTab + 1, e, '\t');
    if (!secondTab)
        return false;
    const char *lastTab = e - 1;
    while (*lastTab != '\t')
        --lastTab;
    out->name = std::string_view(b, std::size_t(firstTab - b));
    if (!recfolder::parsePartFileName(std::string(out->name), part))
        return false;
    const char *t2b = firstTab + 1, *t2e = secondTab;
    const char *t1b = lastTab + 1, *t1e = e;
    trimBlanks(t2b, t2e);
    trimBlanks(t1b, t1e);
    if (!finiteNumber(t2b, t2e, &out->time2) || !finiteNumber(t1b, t1e, &out->time1))
        return false;
    // The writers give every real part its times with decimals: a first
    // sample at time 0 reads "0.000...", never "0".
    out->noSamples = t2e - t2b == 1 && *t2b == '0' && t1e - t1b == 1 && *t1b == '0';
    return true;
}

} // namespace recording
