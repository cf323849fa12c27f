#include "recording/format/fixedformat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

using recording::formatFixed;

namespace {

std::string viaPrintf(double x, int precision)
{
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", precision, x);
    return buf;
}

std::string viaFormatFixed(double x, int precision)
{
    char buf[recording::kMaxFixedChars + 8];
    return std::string(buf, formatFixed(buf, x, precision));
}

} // namespace

// The file formats name printf formats; the fast path must give the same text.
TEST(FixedFormat, SpecialValuesMatchPrintf)
{
    const double values[] = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.375, 1e-7, -1e-9, 5e-7, 4.9999999e-7,
                             0.0000005, 99999999.0, -99999999.0, 1372928701.0, 1372928700.999999999999,
                             0.1, 0.7, 1e15, 9007199254740993.0, 1e22, 1e300, -1e300,
                             std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::max(), 4294967296.0 / 32768.0, 1.0 / 3.0};
    for (int precision : {0, 1, 2, 6, 8, 9, 11, 12, 15}) {
        for (double x : values)
            EXPECT_EQ(viaFormatFixed(x, precision), viaPrintf(x, precision)) << x << " %." << precision << "f";
    }
}

TEST(FixedFormat, TiesRoundHalfToEvenLikePrintf)
{
    // Exact binary ties at every precision we use.
    for (int precision : {0, 6, 8, 9, 11, 12}) {
        for (int k = 0; k < 2000; ++k) {
            const double x = (k + 0.5) / std::pow(2.0, 1 + k % 8) + k;
            EXPECT_EQ(viaFormatFixed(x, precision), viaPrintf(x, precision)) << x;
            EXPECT_EQ(viaFormatFixed(-x, precision), viaPrintf(-x, precision)) << -x;
        }
    }
}

TEST(FixedFormat, RandomValuesMatchPrintf)
{
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> time2(1.0e9, 2.0e9);
    std::uniform_real_distribution<double> time1(0.0, 1.0e7);
    std::uniform_real_distribution<double> value(-1.0e6, 1.0e6);
    std::uniform_int_distribution<std::uint64_t> bits;
    for (int i = 0; i < 200000; ++i) {
        const double t2 = time2(rng);
        ASSERT_EQ(viaFormatFixed(t2, 12), viaPrintf(t2, 12));
        ASSERT_EQ(viaFormatFixed(t2, 0), viaPrintf(t2, 0));
        const double t1 = time1(rng);
        ASSERT_EQ(viaFormatFixed(t1, 11), viaPrintf(t1, 11));
        ASSERT_EQ(viaFormatFixed(t1, 9), viaPrintf(t1, 9));
        ASSERT_EQ(viaFormatFixed(t1, 8), viaPrintf(t1, 8));
        const double v = value(rng) * std::pow(10.0, double(i % 13) - 6);
        ASSERT_EQ(viaFormatFixed(v, 6), viaPrintf(v, 6));
        // Any finite bit pattern at all.
        std::uint64_t b = bits(rng);
        double any;
        std::memcpy(&any, &b, sizeof any);
        if (std::isfinite(any))
            ASSERT_EQ(viaFormatFixed(any, 6), viaPrintf(any, 6)) << b;
    }
}

TEST(FixedFormat, NonFiniteLikePrintf)
{
    EXPECT_EQ(viaFormatFixed(std::numeric_limits<double>::infinity(), 6), "inf");
    EXPECT_EQ(viaFormatFixed(-std::numeric_limits<double>::infinity(), 6), "-inf");
    EXPECT_EQ(viaFormatFixed(std::nan(""), 6), viaPrintf(std::nan(""), 6));
}

// The digits are written in groups: every length of the whole part and of the
// fraction, at the edges of the groups.
TEST(FixedFormat, DigitGroupEdgesMatchPrintf)
{
    for (int k = 0; k <= 19; ++k) {
        const double p = std::pow(10.0, k);
        for (const double x : {p - 1, p, p + 1, p - 0.5, p + 0.25, p * 1.23456789012345, p - 1e-6}) {
            for (int precision = 0; precision <= 12; ++precision) {
                EXPECT_EQ(viaFormatFixed(x, precision), viaPrintf(x, precision)) << x << " %." << precision << "f";
                EXPECT_EQ(viaFormatFixed(-x, precision), viaPrintf(-x, precision)) << -x;
            }
        }
    }
}

// The fraction is worked out in 64 bits where the fraction bits times 5^p fit
// and in 128 bits otherwise: random mantissas over every binary exponent that
// has a fraction, every precision, and exact ties (odd multiples of
// 2^-(p+1)) on either side of the 64-bit limit.
TEST(FixedFormat, EveryExponentAndPrecisionMatchPrintf)
{
    std::mt19937_64 rng(4711);
    std::uniform_int_distribution<std::uint64_t> mantissa(0, (std::uint64_t(1) << 52) - 1);
    for (int exponent = -60; exponent <= 60; ++exponent) {
        for (int k = 0; k < 60; ++k) {
            const double x = std::ldexp(1.0 + double(mantissa(rng)) / 4503599627370496.0, exponent);
            for (int precision = 0; precision <= 12; ++precision) {
                ASSERT_EQ(viaFormatFixed(x, precision), viaPrintf(x, precision)) << x << " %." << precision << "f";
                ASSERT_EQ(viaFormatFixed(-x, precision), viaPrintf(-x, precision)) << -x;
            }
        }
    }
    for (int precision = 0; precision <= 12; ++precision) {
        for (const std::uint64_t odd : {std::uint64_t(1), std::uint64_t(3), std::uint64_t(12345),
                                        (std::uint64_t(1) << 40) + 1, (std::uint64_t(1) << 52) - 1,
                                        (std::uint64_t(1) << 53) - 1}) {
            for (int extra = 0; extra <= 2; ++extra) {
                // extra > 0: no tie, one or two bits below the rounding digit.
                const double x = std::ldexp(double(odd), -(precision + 1 + extra));
                ASSERT_EQ(viaFormatFixed(x, precision), viaPrintf(x, precision)) << x << " %." << precision << "f";
                ASSERT_EQ(viaFormatFixed(-x, precision), viaPrintf(-x, precision)) << -x;
                const double shifted = x + 1e9; // an absolute time's whole part
                ASSERT_EQ(viaFormatFixed(shifted, precision), viaPrintf(shifted, precision)) << shifted;
            }
        }
    }
}
