/*
 * Recognizes the file names a recording uses: channel section names "CHANNEL_<digits>" and
 * part-file names. parsePartFileName splits a part-file name into channel, optional unit, level
 * and part, checking each piece as it goes. Every numeric piece is limited to nine digits before
 * digitsValue converts it, and a unit must pass isSafeNameComponent before it is accepted.
 */
#include "store/recordingnames.h"

namespace store {

namespace {

bool allDigits(const std::string &s, size_t from, size_t to)
{
    // An empty range is not a number, so "CHANNEL_" alone fails.
    if (from >= to)
        return false;
    for (size_t i = from; i < to; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
    }
    return true;
}

// Nine digits at most (checked by the callers), so no overflow.
int digitsValue(const std::string &s, size_t from, size_t to)
{
    int value = 0;
    for (size_t i = from; i < to; ++i)
        value = value * 10 + (s[i] - '0');
    return value;
}

const char kChannelPrefix[] = "CHANNEL_";
const size_t kChannelPrefixLength = sizeof(kChannelPrefix) - 1;

} // namespace

bool isSectionName(const std::string &name)
{
    // The prefix compare runs first and allDigits fails on an empty range, so by the third test
    // the size exceeds the prefix and the subtraction cannot wrap; "CHANNEL_12" passes,
    // "CHANNEL_1234567890" (ten digits) fails.
    return name.compare(0, kChannelPrefixLength, kChannelPrefix) == 0
        && allDigits(name, kChannelPrefixLength, name.size())
        && name.size() - kChannelPrefixLength <= 9;
}

bool isSafeNameComponent(const std::string &text)
{
    // Bytes at or above 0x80 pass, and empty text passes too, so callers that need a non-empty
    // part check that themselves.
    if (text.find("..") != std::string::npos)
        return false;
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '/' || c == '\\')
            return false;
    }
    return true;
}

bool parsePartFileName(const std::string &name, PartFileName *out)
{
    // Units may hold ".", so the level and part follow the last ".".
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    // Example "CHANNEL_3_mic.v2.1_04": the last "." leaves "1_04", giving level 1 and part 4
    // (leading zeros allowed), stem "CHANNEL_3_mic.v2" and unit "mic.v2".
    const size_t underscore = name.find('_', dot + 1);
    if (underscore == std::string::npos || !allDigits(name, dot + 1, underscore)
        || !allDigits(name, underscore + 1, name.size()))
        return false;
    // Nine digits at most keeps each value within int.
    if (underscore - dot - 1 > 9 || name.size() - underscore - 1 > 9)
        return false;

    const std::string stem = name.substr(0, dot);
    if (stem.compare(0, kChannelPrefixLength, kChannelPrefix) != 0)
        return false;
    size_t digitsEnd = kChannelPrefixLength;
    while (digitsEnd < stem.size() && stem[digitsEnd] >= '0' && stem[digitsEnd] <= '9')
        ++digitsEnd;
    // The digit run after the prefix must be one to nine digits, so the channel number also fits
    // an int.
    if (!isSectionName(stem.substr(0, digitsEnd)))
        return false;

    PartFileName result;
    result.stem = stem;
    result.channel = digitsValue(stem, kChannelPrefixLength, digitsEnd);
    if (digitsEnd < stem.size()) {
        // After the channel digits only "_<unit>" may follow; "CHANNEL_3x.1_2" is refused here.
        if (stem[digitsEnd] != '_')
            return false;
        result.named = true;
        result.unit = stem.substr(digitsEnd + 1);
        if (result.unit.empty() || !isSafeNameComponent(result.unit))
            return false;
    }
    result.level = digitsValue(name, dot + 1, underscore);
    result.part = digitsValue(name, underscore + 1, name.size());
    // With a null out the call only validates the name.
    if (out)
        *out = result;
    return true;
}

} // namespace store
