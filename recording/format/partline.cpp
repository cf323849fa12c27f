#include "recording/format/partline.h"

#include "recording/format/fixedformat.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace recording {

namespace {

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

// The end of the digits from p on: eight at a time while eight are digits
// (a skipped time has ten and twelve).
inline const char *skipDigits(const char *p, const char *end)
{
    while (end - p >= 8) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        if (!isEightDigits(v))
            break;
        p += 8;
    }
    while (p < end && unsigned(*p - '0') < 10)
        ++p;
    return p;
}

// A field of the form "-?[0-9]{1,15}(.[0-9]+)?" from p on, which any parse
// takes as a finite number: where it ends, or null for any other form.
inline const char *skipPlainDecimal(const char *p, const char *end)
{
    if (p < end && *p == '-')
        ++p;
    const char *digits = p;
    p = skipDigits(p, end);
    if (p == digits || p - digits > 15)
        return nullptr;
    if (p < end && *p == '.') {
        const char *fraction = ++p;
        p = skipDigits(p, end);
        if (p == fraction)
            return nullptr;
    }
    return p;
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

} // namespace

bool finiteField(const char *begin, const char *end, double *out, bool returnsAreBlanks)
{
    const auto blank = [returnsAreBlanks](char c) { return c == ' ' || (returnsAreBlanks && c == '\r'); };
    while (begin < end && blank(*begin))
        ++begin;
    while (end > begin && blank(end[-1]))
        --end;
    if (begin < end && *begin == '+')
        ++begin;
    if (begin == end)
        return false;
    if (parsePlainDecimal(begin, end, out))
        return true;
    const auto r = std::from_chars(begin, end, *out, std::chars_format::general);
    return r.ec == std::errc() && r.ptr == end && std::isfinite(*out);
}

const char *parsePlainChannelLine(const char *p, const char *end, double fields[3], int skippedTime)
{
    const char *q = skippedTime == 0 || skippedTime == 1 ? plainFieldsSkipping(p, end, fields, skippedTime)
                                                         : plainFields(p, end, fields);
    if (!q || q == end)
        return nullptr;
    if (*q == '\n')
        return q + 1;
    if (*q == '\r')
        return q + 1 < end && q[1] == '\n' ? q + 2 : nullptr;
    if (*q != '\t')
        return nullptr;
    // The code and whatever follows are not read. The code is a digit or
    // two: looked for here before the library's search is called.
    for (const char *r = q + 1; r < end && r < q + 6; ++r) {
        if (*r == '\n')
            return r + 1;
    }
    const void *lf = std::memchr(q, '\n', std::size_t(end - q));
    return lf ? static_cast<const char *>(lf) + 1 : nullptr;
}

bool parseChannelLine(std::string_view line, double fields[3], bool returnsAreBlanks)
{
    const char *q = plainFields(line.data(), line.data() + line.size(), fields);
    if (q && (q == line.data() + line.size() || *q == '\t'))
        return true;
    const char *p = line.data();
    const char *end = p + line.size();
    for (int i = 0; i < 3; ++i) {
        const char *tab = p < end ? static_cast<const char *>(std::memchr(p, '\t', size_t(end - p))) : nullptr;
        const char *fieldEnd = tab ? tab : end;
        if (i < 2 && !tab)
            return false;
        if (!finiteField(p, fieldEnd, &fields[i], returnsAreBlanks))
            return false;
        p = tab ? tab + 1 : end;
    }
    return true;
}

} // namespace recording
