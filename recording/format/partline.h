#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

// Reading the channel lines of part files, whose writer is formatChannelLine
// (recordingformat.h). Every reader of part files frames lines, finds fields
// and converts them here; each keeps only its own rule for what it accepts.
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

// A whole field as a finite number, locale-free: blanks around it (spaces,
// and carriage returns when `returnsAreBlanks`) and a "+" are accepted, as the
// readers of the folder always accepted them. False for anything else (text,
// a trailing rest, inf, nan).
bool finiteField(const char *begin, const char *end, double *out, bool returnsAreBlanks = false);

// The first three tab-separated fields of a channel line as numbers, each by
// finiteField; false when the line has fewer, or one is not a finite number.
bool parseChannelLine(std::string_view line, double fields[3], bool returnsAreBlanks = true);

// A line as the writers write it ("<time 1>\t<time 2>\t<value>[\t<code>]" of
// plain decimals, LF or CR LF) read in one pass from p: its first three
// fields and the start of the next line. Null for any other line and for a
// line without its line end; parseChannelLine reads those field by field,
// and gives these the same fields. skippedTime (0 or 1): that time field is
// only checked to be a plain decimal, and given as 0 (a caller that does not
// use it saves the costliest conversion of the line); -1: none.
const char *parsePlainChannelLine(const char *p, const char *end, double fields[3], int skippedTime = -1);

} // namespace recording
