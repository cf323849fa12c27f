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

namespace {

bool allDigits(const std::string &s, size_t from, size_t to)
{
    if (from >= to)
        return false;
    for (size_t i = from; i < to; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
    }
    return true;
}

const char kChannelPrefix[] = "CHANNEL_";
const size_t kChannelPrefixLength = sizeof(kChannelPrefix) - 1;

} // namespace

bool isSectionName(const std::string &name)
{
    return name.compare(0, kChannelPrefixLength, kChannelPrefix) == 0
        && allDigits(name, kChannelPrefixLength, name.size())
        && name.size() - kChannelPrefixLength <= 9;
}

bool isSafeNameText(const std::string &text)
{
    return !text.empty() && recording::isSafeNameComponent(text);
}

bool parsePartFileName(const std::string &name, PartFileName *out)
{
    // Units may hold ".", so the level and part follow the last ".".
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    const size_t underscore = name.find('_', dot + 1);
    if (underscore == std::string::npos || !allDigits(name, dot + 1, underscore)
        || !allDigits(name, underscore + 1, name.size()))
        return false;
    if (underscore - dot - 1 > 9 || name.size() - underscore - 1 > 9)
        return false;

    const std::string stem = name.substr(0, dot);
    if (stem.compare(0, kChannelPrefixLength, kChannelPrefix) != 0)
        return false;
    size_t digitsEnd = kChannelPrefixLength;
    while (digitsEnd < stem.size() && stem[digitsEnd] >= '0' && stem[digitsEnd] <= '9')
        ++digitsEnd;
    if (!isSectionName(stem.substr(0, digitsEnd)))
        return false;

    PartFileName result;
    result.stem = stem;
    result.channel = cInt(stem.substr(kChannelPrefixLength, digitsEnd - kChannelPrefixLength));
    if (digitsEnd < stem.size()) {
        if (stem[digitsEnd] != '_')
            return false;
        result.named = true;
        result.unit = stem.substr(digitsEnd + 1);
        if (!isSafeNameText(result.unit))
            return false;
    }
    result.level = cInt(name.substr(dot + 1, underscore - dot - 1));
    result.part = cInt(name.substr(underscore + 1));
    if (out)
        *out = result;
    return true;
}

int cInt(const std::string &text)
{
    errno = 0;
    const long v = std::strtol(text.c_str(), nullptr, 10);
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
        const char *lineEnd = nl ? nl + 1 : end;
        if (keepEnds) {
            lines.emplace_back(p, lineEnd);
        } else {
            const char *textEnd = nl ? nl : end;
            if (textEnd > p && textEnd[-1] == '\r')
                --textEnd;
            lines.emplace_back(p, textEnd);
        }
        p = lineEnd;
    }
    return lines;
}

} // namespace recfolder
