#pragma once

#include <cstdint>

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

} // namespace recording
