#include "recording/format/fixedformat.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace recording {

namespace {

constexpr std::uint64_t kPow10[] = {
    1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull, 100000000ull,
    1000000000ull, 10000000000ull, 100000000000ull, 1000000000000ull};

const char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The text of 0 to 999 as a little-endian word: the digits from the lowest
// byte, their count in the highest (overwritten by what follows them).
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the words below are stored as little-endian bytes");
struct SmallWholes
{
    std::uint32_t words[1000];
    constexpr SmallWholes() : words()
    {
        for (std::uint32_t w = 0; w < 1000; ++w) {
            const std::uint32_t d0 = w / 100, d1 = w / 10 % 10, d2 = w % 10;
            if (w >= 100)
                words[w] = ('0' + d0) | ('0' + d1) << 8 | ('0' + d2) << 16 | 3u << 24;
            else if (w >= 10)
                words[w] = ('0' + d1) | ('0' + d2) << 8 | 2u << 24;
            else
                words[w] = ('0' + d2) | 1u << 24;
        }
    }
};
constexpr SmallWholes kSmallWholes;

char *slowPath(char *out, double x, int precision)
{
    if (std::isnan(x)) {
        const char *t = std::signbit(x) ? "-nan" : "nan";
        std::memcpy(out, t, std::strlen(t));
        return out + std::strlen(t);
    }
    if (std::isinf(x)) {
        const char *t = x < 0 ? "-inf" : "inf";
        std::memcpy(out, t, std::strlen(t));
        return out + std::strlen(t);
    }
    return std::to_chars(out, out + kMaxFixedChars, x, std::chars_format::fixed, precision).ptr;
}

[[gnu::always_inline]] inline void putPair(char *p, unsigned pair)
{
    std::memcpy(p, kDigitPairs + 2 * pair, 2);
}

// Exactly 8 digits of v (< 10^8): two halves of four, each two pairs.
[[gnu::always_inline]] inline void writeEight(char *p, std::uint32_t v)
{
    const std::uint32_t hi = v / 10000, lo = v % 10000;
    putPair(p, hi / 100);
    putPair(p + 2, hi % 100);
    putPair(p + 4, lo / 100);
    putPair(p + 6, lo % 100);
}

// Exactly N (<= 8) digits of v, with leading zeros; N known at compile time,
// so the divisions become multiplications and the loop disappears.
template <int N>
[[gnu::always_inline]] inline void writeDigits(char *out, std::uint32_t v)
{
    if constexpr (N >= 2) {
        putPair(out + N - 2, v % 100);
        writeDigits<N - 2>(out, v / 100);
    } else if constexpr (N == 1) {
        *out = char('0' + v);
    }
}

// Exactly `count` (<= 8) digits of v, with leading zeros.
[[gnu::always_inline]] inline void writeShort(char *out, std::uint32_t v, int count)
{
    switch (count) {
    case 1: writeDigits<1>(out, v); break;
    case 2: writeDigits<2>(out, v); break;
    case 3: writeDigits<3>(out, v); break;
    case 4: writeDigits<4>(out, v); break;
    case 5: writeDigits<5>(out, v); break;
    case 6: writeDigits<6>(out, v); break;
    case 7: writeDigits<7>(out, v); break;
    case 8: writeEight(out, v); break;
    default: break;
    }
}

// Exactly `count` (<= 16) digits of v, with leading zeros: eight at a time in
// 32-bit arithmetic, which is much cheaper than dividing the 64-bit value.
[[gnu::always_inline]] inline void writePadded(char *out, std::uint64_t v, int count)
{
    if (count > 8) {
        writeShort(out, std::uint32_t(v / 100000000u), count - 8);
        writeEight(out + count - 8, std::uint32_t(v % 100000000u));
    } else {
        writeShort(out, std::uint32_t(v), count);
    }
}

// 5^p, and the largest fraction bits that times 5^p still fit in 64 bits.
constexpr std::uint64_t kPow5[] = {1ull,       5ull,        25ull,        125ull,        625ull,
                                   3125ull,    15625ull,    78125ull,     390625ull,     1953125ull,
                                   9765625ull, 48828125ull, 244140625ull};
constexpr std::uint64_t kPow5Limit[] = {
    ~0ull / kPow5[0], ~0ull / kPow5[1], ~0ull / kPow5[2],  ~0ull / kPow5[3],  ~0ull / kPow5[4],
    ~0ull / kPow5[5], ~0ull / kPow5[6], ~0ull / kPow5[7],  ~0ull / kPow5[8],  ~0ull / kPow5[9],
    ~0ull / kPow5[10], ~0ull / kPow5[11], ~0ull / kPow5[12]};

} // namespace

char *formatLongInt(char *out, long long v)
{
    return std::to_chars(out, out + 24, v).ptr;
}

namespace {

// A finite value at a precision the integer path takes, split as printf
// rounds it: the whole part and the `precision` digits after the point.
struct FixedParts
{
    bool negative;
    std::uint64_t whole;
    std::uint64_t fraction;
};

// False for what only the slow path formats (non-finite, too large, an
// unusual precision).
[[gnu::always_inline]] inline bool splitFixed(double x, int precision, FixedParts &parts)
{
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    parts.negative = (bits >> 63) != 0;
    const int exponent = int((bits >> 52) & 0x7FF);
    std::uint64_t mantissa = bits & ((1ull << 52) - 1);
    if (exponent == 0x7FF || precision < 0 || precision > 12)
        return false;

    // x = mantissa * 2^-shift
    int shift;
    if (exponent == 0) {
        shift = 1074;
    } else {
        mantissa |= 1ull << 52;
        shift = 1075 - exponent;
    }
    if (shift < -10)
        return false;

    std::uint64_t whole;
    std::uint64_t fraction; // the `precision` digits after the point
    if (shift <= 0) {
        whole = mantissa << -shift;
        fraction = 0;
    } else if (shift > 100) {
        // Below 2^-47: rounds to zero at 12 digits or fewer, never a tie.
        whole = 0;
        fraction = 0;
    } else {
        std::uint64_t fracBits;
        if (shift >= 53) {
            whole = 0;
            fracBits = mantissa;
        } else {
            whole = mantissa >> shift;
            fracBits = mantissa & ((1ull << shift) - 1);
        }
        // fracBits * 10^p / 2^shift is fracBits * 5^p / 2^(shift - p): the
        // same quotient and remainder ratio, mostly without 128-bit arithmetic.
        const int reduced = shift - precision;
        std::uint64_t q;
        // The quotient rounded half to even from the low `reduced` bits of the
        // product. Without a branch: whether a digit rounds up is as good as
        // random, and a branch on it mispredicts every other value.
        const auto roundReduced = [&](std::uint64_t low) {
            const std::uint64_t rest = low & ((std::uint64_t(1) << reduced) - 1);
            const std::uint64_t half = std::uint64_t(1) << (reduced - 1);
            const bool lastOdd = precision > 0 ? (q & 1) != 0 : (whole & 1) != 0;
            q += std::uint64_t((rest > half) | ((rest == half) & lastOdd));
        };
        if (reduced >= 1 && reduced <= 63 && fracBits <= kPow5Limit[precision]) {
            const std::uint64_t product = fracBits * kPow5[precision];
            q = product >> reduced;
            roundReduced(product);
        } else if (reduced >= 1 && reduced <= 63) {
            // The product needs more than 64 bits (times of many seconds at 11
            // or 12 digits): one wide multiply, the rest as above. Kept apart
            // from the 64-bit case, which it would make about 8 % slower.
            using u128 = unsigned __int128;
            const u128 product = u128(fracBits) * kPow5[precision];
            q = std::uint64_t(product >> reduced); // below 10^precision
            roundReduced(std::uint64_t(product));
        } else {
            using u128 = unsigned __int128;
            const u128 product = u128(fracBits) * kPow10[precision];
            u128 wide = product >> shift;
            const u128 rest = product - (wide << shift);
            const u128 half = u128(1) << (shift - 1);
            const bool lastOdd = precision > 0 ? (wide & 1) != 0 : (whole & 1) != 0;
            if (rest > half || (rest == half && lastOdd))
                ++wide;
            q = std::uint64_t(wide);
        }
        fraction = std::uint64_t(q);
        if (fraction == kPow10[precision]) {
            ++whole;
            fraction = 0;
        }
    }
    parts.whole = whole;
    parts.fraction = fraction;
    return true;
}

[[gnu::always_inline]] inline char *writeFixed(char *out, const FixedParts &parts, int precision)
{
    const std::uint64_t whole = parts.whole;
    char *p = out;
    *p = '-';
    p += parts.negative;
    if (whole < 1000) {
        // Its digits and their count from one word: no branch on the count,
        // which follows the values.
        const std::uint32_t word = kSmallWholes.words[whole];
        std::memcpy(p, &word, 4);
        p += word >> 24;
    } else if (whole < 100000000u) {
        const std::uint32_t w = std::uint32_t(whole);
        const int digits = w < 10000 ? 4 : w < 100000 ? 5 : w < 1000000 ? 6 : w < 10000000 ? 7 : 8;
        writeShort(p, w, digits);
        p += digits;
    } else if (whole < 10000000000000000ull) {
        // Absolute times (ten digits) come here: eight at a time, as above.
        const std::uint32_t hi = std::uint32_t(whole / 100000000u);
        const int digits = hi < 10 ? 1 : hi < 100 ? 2 : hi < 1000 ? 3 : hi < 10000 ? 4 : hi < 100000 ? 5 : hi < 1000000 ? 6 : hi < 10000000 ? 7 : 8;
        writeShort(p, hi, digits);
        writeEight(p + digits, std::uint32_t(whole % 100000000u));
        p += digits + 8;
    } else {
        p = std::to_chars(p, p + 24, whole).ptr;
    }
    if (precision > 0) {
        *p++ = '.';
        writePadded(p, parts.fraction, precision);
        p += precision;
    }
    return p;
}

} // namespace

namespace {

// A value of at most six binary digits after the point (an integer, a half,
// a quarter, ...) below 10^8 is a whole number of millionths: its six digits
// need no rounding. Most decoded signal values are such (whole raw values
// times a factor of 1, 0.5, 0.25, ...).
[[gnu::always_inline]] inline bool exactMillionths(double x, FixedParts &parts)
{
    const double scaled = x * 64.0; // exact: a power of two
    if (!(scaled > -6.4e9 && scaled < 6.4e9))
        return false;
    const std::int64_t whole64ths = std::int64_t(scaled);
    if (double(whole64ths) != scaled)
        return false;
    const std::uint64_t millionths = std::uint64_t(whole64ths < 0 ? -whole64ths : whole64ths) * 15625u;
    parts.negative = std::signbit(x);
    parts.whole = millionths / 1000000u;
    parts.fraction = millionths % 1000000u;
    return true;
}

// x * 10^6 to the nearest whole number in double arithmetic, when the
// product's own rounding (at most 2^-9 below 2^44) cannot have carried it
// across a half: then its digits are printf's. Most values of a computed
// series take this way, which needs no exact arithmetic.
[[gnu::always_inline]] inline bool nearMillionths(double x, FixedParts &parts)
{
    const double scaled = x * 1e6;
    if (!(scaled > -0x1p44 && scaled < 0x1p44))
        return false;
    // Adding and taking away 1.5 * 2^52 rounds to a whole number, ties to even.
    const double nearest = (scaled + 0x1.8p52) - 0x1.8p52;
    const double off = scaled - nearest;
    if (!(off > -0.498 && off < 0.498))
        return false;
    const std::int64_t whole = std::int64_t(nearest);
    const std::uint64_t millionths = std::uint64_t(whole < 0 ? -whole : whole);
    parts.negative = std::signbit(x);
    parts.whole = millionths / 1000000u;
    parts.fraction = millionths % 1000000u;
    return true;
}

[[gnu::always_inline]] inline char *formatFixedAt(char *out, double x, int precision)
{
    FixedParts parts;
    if (!splitFixed(x, precision, parts))
        return slowPath(out, x, precision);
    return writeFixed(out, parts, precision);
}

} // namespace

char *formatFixed(char *out, double x, int precision)
{
    // Every line's value has six digits after the point: with the precision
    // known the compiler drops the tables and the switches on the count.
    if (precision == 6) {
        FixedParts parts;
        if (nearMillionths(x, parts) || exactMillionths(x, parts))
            return writeFixed(out, parts, 6);
        return formatFixedAt(out, x, 6);
    }
    return formatFixedAt(out, x, precision);
}

namespace {

// Times read from text with microseconds ("12.345678") are the doubles
// nearest to whole microseconds m / 10^6. Below 2^15 such a double lies within
// 2^-39 of m / 10^6, far nearer than half of 10^-11: its eleven digits are
// those of m, with no rounding to work out in 128 bits. A value that is no
// such double takes the rounding path.
[[gnu::always_inline]] inline bool exactMicroseconds(double x, FixedParts &parts)
{
    if (!(x > -32768.0 && x < 32768.0))
        return false;
    const double scaled = x * 1e6;
    const std::int64_t micro = std::int64_t(scaled < 0 ? scaled - 0.5 : scaled + 0.5);
    if (double(micro) / 1e6 != x)
        return false;
    const std::uint64_t magnitude = std::uint64_t(micro < 0 ? -micro : micro);
    parts.negative = std::signbit(x);
    parts.whole = magnitude / 1000000u;
    parts.fraction = magnitude % 1000000u * 100000u;
    return true;
}

} // namespace

[[gnu::always_inline]] inline char *SteppedFixed::formatAt(char *out, double x, int precision)
{
    FixedParts parts;
    bool micro = false;
    if (precision == 11) {
        if (m_microSkips > 0) {
            --m_microSkips;
        } else {
            micro = exactMicroseconds(x, parts);
            if (!micro)
                m_microSkips = kMicroRetry;
        }
    }
    if (!micro && (precision < kTailDigits || !splitFixed(x, precision, parts))) {
        m_valid = false;
        return formatFixed(out, x, precision);
    }
    const int headDigits = precision - kTailDigits;
    const std::uint64_t head = parts.fraction / 100000000u;
    const std::uint32_t tail = std::uint32_t(parts.fraction % 100000000u);
    if (!m_valid || parts.whole != m_whole || parts.negative != m_negative) {
        // Another whole part: written in full, its text kept up to the point.
        char *end = writeFixed(out, parts, precision);
        const std::size_t kept = std::size_t(end - out) - std::size_t(precision);
        m_valid = kept <= sizeof m_prefix;
        if (m_valid) {
            std::memcpy(m_prefix, out, kept);
            m_pointLength = int(kept);
            m_whole = parts.whole;
            m_negative = parts.negative;
        }
        return end;
    }
    // A copy of the whole room is one or two moves, whatever the length. The
    // digits after the point go straight to `out`: written into the prefix
    // first, the copy's loads would wait for those narrower stores.
    std::memcpy(out, m_prefix, sizeof m_prefix);
    char *p = out + m_pointLength;
    writeShort(p, std::uint32_t(head), headDigits);
    p += headDigits;
    writeEight(p, tail);
    return p + kTailDigits;
}

char *SteppedFixed::format(char *out, double x)
{
    // The times of lines: with the precision known the compiler drops the
    // tables and the switches on the count.
    if (m_precision == 11)
        return formatAt(out, x, 11);
    if (m_precision == 12)
        return formatAt(out, x, 12);
    return formatAt(out, x, m_precision);
}

} // namespace recording
