/*
 * Reads hexadecimal CAN identifiers; a trailing x marks a 29-bit identifier and sets
 * kCanExtendedFlag.
 */
#include "platform/canid.h"

namespace platform {

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool parseCanId(std::string_view text, std::uint32_t &id)
{
    bool extended = false;
    if (!text.empty() && (text.back() == 'x' || text.back() == 'X')) {
        extended = true;
        text.remove_suffix(1);
    }
    if (text.empty())
        return false;
    std::uint64_t v = 0;
    for (char c : text) {
        const int d = hexDigitValue(c);
        if (d < 0)
            return false;
        v = v * 16 + std::uint64_t(d);
        // Checked at each digit, so a long text fails before v can overflow.
        if (v > 0xFFFFFFFFull)
            return false;
    }
    if (extended) {
        if (v > 0x1FFFFFFFull)
            return false;
        // "1FFFFFFFx" gives 0x9FFFFFFF; "20000000x" fails above.
        v |= kCanExtendedFlag;
    }
    id = std::uint32_t(v);
    return true;
}

} // namespace platform
