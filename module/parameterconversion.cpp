/*
 * Converts between the integer value texts of the module client and the texts of configuration
 * fields. Client texts are read as leading decimal integers, with negative TM_ULONG texts mapped
 * into the unsigned range. Field texts are read as hexadecimal for TM_ULONG and TM_UINT and as
 * decimal otherwise, and may be held to a minimum and maximum that are themselves read as client
 * texts. The helpers in the anonymous namespace do the parsing and clamping and keep no state.
 */
#include "module/parameterconversion.h"

#include <cctype>
#include <cstdio>

namespace paramconv {

namespace {

// True only when both texts end together and every character matches after toupper, so "tm_uint"
// equals "TM_UINT" but "TM_UINTX" does not.
bool equalsIgnoringCase(const std::string &a, const char *b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return i == a.size() && !b[i];
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Leading decimal integer; saturates far outside 32 bits instead of overflowing.
long long leadingDecimal(const std::string &text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // Once v reaches 10^14, further digits are skipped, so v stays below 10^15 and v * 10
        // cannot overflow; "  -12abc" gives -12.
        if (v < 100000000000000LL)
            v = v * 10 + (text[i] - '0');
    }
    return negative ? -v : v;
}

long long leadingHex(const std::string &text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    // The "0x" prefix is skipped only when a hex digit follows it, so "0x1F" gives 31, while "0x"
    // alone reads the '0', stops at 'x' and gives 0.
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')
        && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 2])))
        i += 2;
    long long v = 0;
    for (; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i) {
        const char c = text[i];
        const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(static_cast<unsigned char>(c)) - 'A' + 10;
        // Digits past 2^48 are ignored, which keeps the result far below the 64-bit limit.
        if (v < (1LL << 48))
            v = v * 16 + d;
    }
    return v;
}

long long held(long long v, long long minimum, long long maximum)
{
    if (v < minimum)
        return minimum;
    if (v > maximum)
        return maximum;
    return v;
}

} // namespace

long long readValueText(const std::string &type, const std::string &text)
{
    long long v = leadingDecimal(text);
    // Only the exact spelling "TM_ULONG" is matched here; "-1" becomes 4294967295, while texts
    // below -2^31 stay as read.
    if (type == "TM_ULONG" && v < 0 && v >= -2147483648LL)
        v += 4294967296LL;
    return v;
}

std::string showText(const std::string &type, const std::string &value, const std::string &minimum,
                     const std::string &maximum, bool clamp)
{
    long long v = readValueText(type, value);
    if (clamp)
        v = held(v, readValueText(type, minimum), readValueText(type, maximum));
    char buffer[32];
    // The value is masked to 32 bits before printing, so TM_ULONG 4294967295 shows "0xFFFFFFFF"
    // and TM_UINT 2047 shows "0x07FF"; other types are cut to int.
    if (type == "TM_ULONG")
        std::snprintf(buffer, sizeof buffer, "0x%08llX", static_cast<unsigned long long>(v) & 0xFFFFFFFFULL);
    else if (type == "TM_UINT")
        std::snprintf(buffer, sizeof buffer, "0x%04llX", static_cast<unsigned long long>(v) & 0xFFFFFFFFULL);
    else
        std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(v));
    return buffer;
}

bool storeText(const std::string &type, const std::string &fieldText, const std::string &minimum,
               const std::string &maximum, bool clamp, std::string *valueText)
{
    if (fieldText.size() > MAX_FIELD_TEXT)
        return false;
    // The stored text is decimal whatever the field showed: the TM_UINT field "7FF" stores "2047".
    const bool hex = equalsIgnoringCase(type, "TM_ULONG") || equalsIgnoringCase(type, "TM_UINT");
    long long v = hex ? leadingHex(fieldText) : leadingDecimal(fieldText);
    if (clamp)
        v = held(v, readValueText(type, minimum), readValueText(type, maximum));
    *valueText = std::to_string(v);
    return true;
}

bool isHexType(const std::string &type)
{
    return equalsIgnoringCase(type, "TM_ULONG") || equalsIgnoringCase(type, "TM_UINT");
}

HexField readHexField(const std::string &fieldText, long long *value)
{
    std::size_t begin = 0, end = fieldText.size();
    while (begin < end && isBlank(fieldText[begin]))
        ++begin;
    while (end > begin && isBlank(fieldText[end - 1]))
        --end;
    // Blank text is Empty before the length is tested, and the length is measured without the
    // surrounding blanks.
    if (begin == end)
        return HexField::Empty;
    if (end - begin > MAX_FIELD_TEXT)
        return HexField::TooLong;
    std::size_t i = begin;
    // The prefix is skipped only with at least one character after it, so "0x" alone fails as
    // NotHex at the 'x'.
    if (end - i > 2 && fieldText[i] == '0' && (fieldText[i + 1] == 'x' || fieldText[i + 1] == 'X'))
        i += 2;
    long long v = 0;
    for (; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(fieldText[i]);
        if (!std::isxdigit(c))
            return HexField::NotHex;
        // At most 11 digits: 44 bits, no overflow.
        v = v * 16 + (std::isdigit(c) ? c - '0' : std::toupper(c) - 'A' + 10);
    }
    *value = v;
    return HexField::Ok;
}

std::string hexText(const std::string &type, long long v)
{
    char buffer[32];
    // Any type name other than TM_ULONG, in any case, takes the four-digit form.
    std::snprintf(buffer, sizeof buffer, equalsIgnoringCase(type, "TM_ULONG") ? "0x%08llX" : "0x%04llX",
                  static_cast<unsigned long long>(v));
    return buffer;
}

} // namespace paramconv
