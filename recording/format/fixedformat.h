#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace recording {

// Room formatFixed may need for any finite double at precision <= 17.
constexpr int kMaxFixedChars = 330;

// Writes x as printf("%.*f", precision, x) would under the "C" locale and
// returns the end. `out` needs kMaxFixedChars of room: a few bytes past the
// end may be written over. Exact (the binary value rounded half to even, as
// glibc does); the common range is done in integer arithmetic, which is
// several times faster than the library's general path. Non-finite values
// print as printf prints them.
char *formatFixed(char *out, double x, int precision);

// Decimal integer, as "%d" / "%lld". A single digit (a line's range code) is
// written inline.
char *formatLongInt(char *out, long long v);
inline char *formatInt(char *out, long long v)
{
    if (static_cast<unsigned long long>(v) < 10) {
        *out = char('0' + v);
        return out + 1;
    }
    return formatLongInt(out, v);
}

// formatFixed at one precision for a series of values whose whole part
// mostly stays from one to the next, as sample times in steps do: the sign,
// the whole part and the point are copied from the previous value's text,
// only the digits after the point are written. The same bytes as formatFixed,
// which it also needs the room of; below eight digits after the point it is
// formatFixed.
class SteppedFixed
{
public:
    explicit SteppedFixed(int precision) : m_precision(precision) {}
    char *format(char *out, double x);

private:
    char *formatAt(char *out, double x, int precision);
    static constexpr int kTailDigits = 8;
    // Values that missed the whole-microsecond shortcut before it is tried
    // again: a series mostly is of that kind or not, and the test costs a
    // division.
    static constexpr int kMicroRetry = 256;
    int m_precision;
    int m_microSkips = 0;
    bool m_valid = false;
    bool m_negative = false;
    int m_pointLength = 0;  // of the sign, the whole part and the point
    std::uint64_t m_whole = 0;
    char m_prefix[32] = {}; // the text up to the point
};

// ---- Decimal text to double. Every reader of numbers written as above
// parses here, so a value read back is the same double everywhere.

// Eight text bytes read as one little-endian word: true when all are ASCII
// digits (each byte's high nibble is 3 and its low one below 10).
inline bool isEightDigits(std::uint64_t bytes)
{
    return ((bytes & 0xF0F0F0F0F0F0F0F0ULL) | (((bytes + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL) >> 4))
           == 0x3333333333333333ULL;
}

namespace decimaldetail {

// Eight ASCII digits at p, little-endian SWAR: true and their value when all are digits.
inline bool eightDigits(const char *p, std::uint32_t *value)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if (!isEightDigits(v))
        return false;
    v -= 0x3030303030303030ULL;
    v = (v * 10) + (v >> 8);
    v = (((v & 0x000000FF000000FFULL) * 0x000F424000000064ULL)
         + (((v >> 16) & 0x000000FF000000FFULL) * 0x0000271000000001ULL))
        >> 32;
    *value = std::uint32_t(v);
    return true;
}

// The digits at p added to *value (starting at 0), eight at a time where it can;
// false beyond 15 digits, more than a double holds exactly.
inline bool digitRun(const char *&p, const char *end, std::uint64_t *value, int *digits)
{
    std::uint32_t eight;
    if (end - p >= 8 && eightDigits(p, &eight)) {
        *value = eight;
        *digits = 8;
        p += 8;
    }
    while (p < end && *p >= '0' && *p <= '9') {
        if (++*digits > 15)
            return false;
        *value = *value * 10 + std::uint64_t(*p - '0');
        ++p;
    }
    return true;
}

} // namespace decimaldetail

// A plain decimal ("-12.345000", "1372928700.001007080078") from p on to the
// correctly rounded double, without the general parser: exact integer
// arithmetic where it is exact, else a rounding check. Returns where it
// stopped (the text may go on), or null when there is no plain decimal there
// or it is not converted exactly here: then a general parser must decide.
inline const char *parsePlainDecimalAt(const char *p, const char *end, double *out)
{
    static const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    bool negative = false;
    if (p < end && *p == '-') {
        negative = true;
        ++p;
    }
    while (p < end && *p == '0' && p + 1 < end && p[1] >= '0' && p[1] <= '9')
        ++p; // leading zeros carry no digits
    std::uint64_t whole = 0;
    int wholeDigits = 0;
    const char *start = p;
    if (!decimaldetail::digitRun(p, end, &whole, &wholeDigits))
        return nullptr;
    std::uint64_t fraction = 0;
    int fractionDigits = 0;
    if (p < end && *p == '.') {
        ++p;
        if (!decimaldetail::digitRun(p, end, &fraction, &fractionDigits))
            return nullptr;
    }
    if ((wholeDigits == 0 && fractionDigits == 0) || (p == start))
        return nullptr;
    double value;
    const int significant = (whole == 0 ? 0 : wholeDigits) + fractionDigits;
    if (significant <= 15) {
        // Both exact below 2^53: one correctly rounded division.
        value = double(whole * std::uint64_t(kPow10[fractionDigits]) + fraction) / kPow10[fractionDigits];
    } else {
        if (whole == 0)
            return nullptr;
        const double w = double(whole);
        const double f = double(fraction) / kPow10[fractionDigits]; // within 1.2e-16 of the fraction
        value = w + f;
        // value is the nearest double unless the decimal lies close to the
        // midpoint between two doubles; w - value is exact (Sterbenz).
        const double rest = (w - value) + f;
        std::uint64_t bits;
        std::memcpy(&bits, &value, 8);
        ++bits; // the next double up (value is positive and finite here)
        double next;
        std::memcpy(&next, &bits, 8);
        const double halfUlp = (next - value) / 2;
        if (!(halfUlp > 1e-15) || !(std::fabs(rest) < halfUlp - 1e-15))
            return nullptr;
    }
    *out = negative ? -value : value;
    return p;
}

// The same for a whole field [begin, end); false when it is not of that form.
inline bool parsePlainDecimal(const char *begin, const char *end, double *out)
{
    double value;
    if (parsePlainDecimalAt(begin, end, &value) != end)
        return false;
    *out = value;
    return true;
}

// A decimal number at the start of [begin, end), as std::from_chars reads it
// (exponents, "inf" and "nan" included): the end of the number, or null when
// there is none.
inline const char *parseDecimal(const char *begin, const char *end, double *out)
{
    const char *p = parsePlainDecimalAt(begin, end, out);
    if (p && (p == end || (*p != 'e' && *p != 'E')))
        return p;
    const auto r = std::from_chars(begin, end, *out);
    return r.ec == std::errc() ? r.ptr : nullptr;
}

} // namespace recording
