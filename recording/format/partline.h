#pragma once

#include "recording/format/fixedformat.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace store {
struct PartFileName;
}

// Reading the lines of part files, whose writer is formatChannelLine
// (recordingformat.h), and of the part-file dictionary (formatDictLine).
// Whether a line is a sample, and which numbers it holds, is decided here
// once: the plot, the tools, the exports, the cursors and the polarity
// inversion all take a line by readChannelLine, so a line one of them refuses
// is refused by all of them. Each keeps only what it does with a refused line
// (skip and count it, or stop and name it).
namespace recording {

// The first c in [b, e); null when there is none.
inline const char *findInLine(const char *b, const char *e, char c)
{
    return b < e ? static_cast<const char *>(std::memchr(b, c, std::size_t(e - b))) : nullptr;
}

// The line that starts at p: its content ends at *contentEnd (without "\r");
// returns the start of the next line (end after the last one).
inline const char *splitLine(const char *p, const char *end, const char **contentEnd)
{
    const char *lineEnd = findInLine(p, end, '\n');
    if (!lineEnd)
        lineEnd = end;
    const char *e = lineEnd;
    if (e > p && e[-1] == '\r')
        --e;
    *contentEnd = e;
    return lineEnd < end ? lineEnd + 1 : end;
}

// The longest channel line, without its line end. The writers' longest is a
// few hundred bytes and a line padded with blanks is still read whole; one
// beyond this is damage (a lost line end, a file that is no part file),
// whatever it holds.
constexpr std::size_t kMaxChannelLine = 65535;

enum class LineKind {
    Sample,  // a channel line: its first three fields are finite numbers
    Blank,   // nothing but line-end bytes: no sample, and nothing to report
    Refused  // anything else: no sample for any reader; jobs count or name it
};

// A whole field as a finite number, locale-free: spaces and carriage returns
// around it and one "+" before it are accepted. False for anything else
// (empty, text, a trailing rest, a second sign, inf, nan, out of range).
bool finiteField(const char *begin, const char *end, double *out);

// The rule for one line of a part file. [b, e) is the line without its "\n";
// a "\r" before it may still be there. Longer than kMaxChannelLine (without
// that "\r"): Refused, whatever it holds. Nothing but "\r": Blank. A Sample
// has at least three tab-separated fields, the first three finite numbers by
// finiteField; what follows the third field (the range code) is not looked
// at. fields[] holds the numbers of a Sample (anything for another line).
// `value`, when given, receives the value's number within the line for a
// Sample (its sign, if any, included; blanks around it not).
struct FieldSpan
{
    const char *begin = nullptr;
    const char *end = nullptr;
};
LineKind readChannelLine(const char *b, const char *e, double fields[3], FieldSpan *value = nullptr);

// readChannelLine's answer and value span without the numbers: the writers'
// lines are only checked for their form, not converted.
LineKind checkChannelLine(const char *b, const char *e, FieldSpan *value);

// readChannelLine(line) == LineKind::Sample.
inline bool parseChannelLine(std::string_view line, double fields[3])
{
    return readChannelLine(line.data(), line.data() + line.size(), fields) == LineKind::Sample;
}

// A line as the writers write it ("<time 1>\t<time 2>\t<value>[\t<code>]" of
// plain decimals, LF or CR LF) read in one pass from p: its first three
// fields and the start of the next line. Null for any other line and for a
// line without its line end; readChannelLine reads those field by field, and
// gives a line read here the same fields (a line read here is a Sample).
// skippedTime (0 or 1): that time field is only checked to be a plain decimal,
// and given as 0 (a caller that does not use it saves the costliest conversion
// of the line); -1: none.
const char *parsePlainChannelLine(const char *p, const char *end, double fields[3], int skippedTime = -1);

// A field of the form "-?[0-9]{1,15}(.[0-9]+)?" from p on, which finiteField
// takes as a finite number: where it ends, or null for any other form. A
// reader that does not use a time field checks it with this instead of
// converting it.
inline const char *skipPlainDecimal(const char *p, const char *end)
{
    const auto digits = [end](const char *q) {
        for (std::uint64_t v; end - q >= 8; q += 8) {
            std::memcpy(&v, q, 8);
            if (!isEightDigits(v))
                break;
        }
        while (q < end && unsigned(*q - '0') < 10)
            ++q;
        return q;
    };
    if (p < end && *p == '-')
        ++p;
    const char *first = p;
    p = digits(p);
    if (p == first || p - first > 15)
        return nullptr;
    if (p < end && *p == '.') {
        const char *fraction = ++p;
        p = digits(p);
        if (p == fraction)
            return nullptr;
    }
    return p;
}

// One line of the part-file dictionary "Dict.lib":
// "<part name>\t<time 2>[\t...]\t<time 1>" (formatDictLine). The name is the
// text before the first tab.
struct DictLine
{
    std::string_view name;
    double time2 = 0.0;
    double time1 = 0.0;
    // "<name>\t0\t0": a channel announced without a sample; its part holds none.
    bool noSamples = false;
};

// The rule for one dictionary line ([b, e) without its "\n"; a "\r" may stay):
// true when the name is a part-file name and the second and the last field
// are finite numbers by finiteField (at least three fields). `part`, when
// given, receives the name's parts.
bool readDictLine(const char *b, const char *e, DictLine *out, store::PartFileName *part = nullptr);

} // namespace recording
