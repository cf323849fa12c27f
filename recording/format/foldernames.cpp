/*
 * Small text helpers shared by the recording readers: a non-empty check on top of
 * recording::isSafeNameComponent, atoi- and atof-like conversions that clamp or fall back to zero,
 * removal of control characters, and line splitting of a byte buffer. Each function stands alone
 * and keeps no state.
 */
#include "recording/format/foldernames.h"

#include "recording/format/recordingformat.h"

#include <charconv>
#include <cmath>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace recfolder {

bool isSafeNameText(const std::string &text)
{
    return !text.empty() && recording::isSafeNameComponent(text);
}

int cInt(const std::string &text)
{
    errno = 0;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    // strtol saturates at the long range, and the clamp narrows that to int, so "9999999999" gives
    // INT_MAX rather than a wrapped value.
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return int(v);
}

double cDouble(const char *begin, const char *end)
{
    // Locale-free; leading blanks and a "+" are accepted as atof accepts them.
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    if (begin < end && *begin == '+')
        ++begin;
    double value = 0.0;
    // std::from_chars takes neither leading blanks nor a "+", hence the skipping above; any
    // failure, out of range included, gives 0.0.
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    return result.ec == std::errc() ? value : 0.0;
}

std::string stripControls(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != '\n' && c != '\t' && c != '\r')
            out.push_back(c);
    }
    return out;
}

std::vector<std::string> splitLines(const QByteArray &bytes, bool keepEnds)
{
    std::vector<std::string> lines;
    const char *p = bytes.constData();
    const char *end = p + bytes.size();
    while (p < end) {
        const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        // With no further "\n", the rest is one last line and p reaches end, so an empty tail
        // never becomes a line.
        const char *lineEnd = nl ? nl + 1 : end;
        if (keepEnds) {
            lines.emplace_back(p, lineEnd);
        } else {
            const char *textEnd = nl ? nl : end;
            // Only a "\r" just before the "\n", or at the end of an unterminated last line, is
            // dropped: "a\r\nb" gives "a" and "b".
            if (textEnd > p && textEnd[-1] == '\r')
                --textEnd;
            lines.emplace_back(p, textEnd);
        }
        p = lineEnd;
    }
    return lines;
}

} // namespace recfolder
