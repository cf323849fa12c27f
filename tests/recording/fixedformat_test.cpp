#include "recording/format/fixedformat.h"
#include "recording/format/recordingformat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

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

// Eight digits are written as two halves of four, each as two pairs: every
// value of one half beside a few of the other, in the whole part (up to
// eight digits and the sixteen of absolute times) and in the fraction.
TEST(FixedFormat, EveryFourDigitHalfOfAnEightDigitGroup)
{
    char expected[32];
    for (std::uint32_t a = 0; a < 10000; ++a) {
        for (const std::uint32_t b : {0u, 1u, 9u, 10u, 99u, 100u, 999u, 1000u, 4999u, 9999u, (a * 7919u) % 10000u}) {
            for (const std::uint64_t n : {std::uint64_t(a) * 10000u + b, std::uint64_t(b) * 10000u + a,
                                          std::uint64_t(13729287) * 100000000u + a * 10000u + b}) {
                char *end = std::to_chars(expected, expected + sizeof expected, n).ptr;
                ASSERT_EQ(viaFormatFixed(double(n), 0), std::string(expected, end)) << n;
            }
            const double x = 12.0 + (a * 10000.0 + b) / 1e8;
            ASSERT_EQ(viaFormatFixed(x, 8), viaPrintf(x, 8)) << a << " " << b;
            ASSERT_EQ(viaFormatFixed(-x, 12), viaPrintf(-x, 12)) << a << " " << b;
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

// A value's six digits come straight from its 64ths where it has no more
// binary digits after the point (integers, halves, ... 64ths) and lies below
// 10^8; the values around those limits take the rounding path.
TEST(FixedFormat, WholeMillionthsMatchPrintf)
{
    std::mt19937_64 rng(99);
    std::uniform_int_distribution<std::int64_t> sixtyFourths(-6400000000, 6400000000);
    std::vector<double> values = {0.0, -0.0, 1.0 / 64, -1.0 / 64, 1.0 / 128, 3.0 / 128, 0.5, 255.5, -127.75,
                                  99999999.984375, -99999999.984375, 99999999.9921875, 100000000.0,
                                  100000000.015625, -100000000.0, 1e-300, 4503599627370495.5, 1.0 / 3.0};
    for (int k = 0; k < 200000; ++k)
        values.push_back(double(sixtyFourths(rng)) / 64.0);
    for (std::int64_t m = -70000; m <= 70000; ++m)
        values.push_back(double(m) / 64.0);
    for (double x : values) {
        ASSERT_EQ(viaFormatFixed(x, 6), viaPrintf(x, 6)) << x;
        // One bit more after the point: rounded as before.
        const double finer = x + std::ldexp(1.0, -7);
        ASSERT_EQ(viaFormatFixed(finer, 6), viaPrintf(finer, 6)) << finer;
    }
}

// Six digits from the value times 10^6 rounded in double arithmetic, where
// that rounding cannot cross a half: the values nearest to the halves between
// two millionths, on both sides, at every magnitude, and around the limit of
// that way (2^44 millionths).
TEST(FixedFormat, ValuesNearHalfAMillionthMatchPrintf)
{
    std::mt19937_64 rng(7);
    std::vector<double> values;
    for (int exponent = -7; exponent <= 9; ++exponent) {
        std::uniform_int_distribution<std::int64_t> millionths(0, std::int64_t(std::pow(10.0, exponent + 6)));
        for (int k = 0; k < 3000; ++k) {
            double x = (double(millionths(rng)) + 0.5) / 1e6;
            for (int step = 0; step < 3; ++step)
                x = std::nextafter(x, 0.0);
            for (int step = 0; step < 7; ++step) {
                values.push_back(x);
                values.push_back(-x);
                x = std::nextafter(x, 1e300);
            }
        }
    }
    const double limit = std::ldexp(1.0, 44) / 1e6;
    for (double x = std::nextafter(limit, 0.0), k = 0; k < 9; ++k, x = std::nextafter(x, 1e300)) {
        values.push_back(x);
        values.push_back(-x);
    }
    for (double x : values)
        ASSERT_EQ(viaFormatFixed(x, 6), viaPrintf(x, 6)) << x;
}

namespace {

// A series through SteppedFixed, each text against formatFixed and printf.
void expectSeries(const std::vector<double> &values, int precision)
{
    recording::SteppedFixed stepped(precision);
    char buf[recording::kMaxFixedChars + 64];
    for (std::size_t k = 0; k < values.size(); ++k) {
        const double x = values[k];
        // Whatever the room held before: only the returned text counts.
        std::memset(buf, k % 2 ? 'x' : '7', sizeof buf);
        const std::string text(buf, stepped.format(buf, x));
        ASSERT_EQ(text, viaFormatFixed(x, precision)) << x << " %." << precision << "f, value " << k;
        ASSERT_EQ(text, viaPrintf(x, precision)) << x << " %." << precision << "f, value " << k;
    }
}

std::vector<double> steps(double start, double step, int count)
{
    std::vector<double> v;
    for (int k = 0; k < count; ++k)
        v.push_back(start + k * step);
    return v;
}

// Runs of whole microseconds (as read from text) between runs of values that
// are not, each longer than the stretch a miss skips the shortcut for.
std::vector<double> microsecondRuns()
{
    std::vector<double> v;
    for (int run = 0; run < 6; ++run) {
        for (int k = 0; k < 700; ++k) {
            const long long micro = 1234567890LL + run * 1000003LL + k * 977LL;
            v.push_back(run % 2 ? double(micro) / 1e6 + 1.0 / 3.0 : double(micro) / 1e6);
        }
    }
    return v;
}

} // namespace

// Series in steps, and what breaks a series (a sign change, a carry into the
// whole part, a jump, values the integer path does not take), at every
// precision printf is asked for.
TEST(SteppedFixed, SeriesMatchFormatFixedAndPrintf)
{
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::vector<double>> series = {
        steps(1372928705.0, 1e-4, 3000),          // absolute times
        steps(1372928705.9999, 1e-5, 30),         // the whole part carries
        steps(0.0, 1e-3, 3000),                   // time 1 from the start
        steps(9.9995, 0.0001, 20),                // 9.999x -> 10.000x
        steps(99999999.99999, 1e-6, 40),          // a digit more in the whole part
        steps(-0.0015, 0.0001, 40),               // through -0.000... and 0 to positive
        steps(-1372928705.0001, 1e-4, 20),        // negative times
        steps(0.1, 0.1, 200),                     // steps not exact in binary
        steps(1.0 / 3.0, 1.0 / 7.0, 200),
        steps(1e15, 0.125, 40),                   // the largest whole parts of the fast path
        steps(1e16, 2.0, 20),
        {0.0, -0.0, 0.0, -0.0, 5e-324, -5e-324, 1e-300, 0.0},
        {1.0, 2.0, 1.0, 1e20, 1e300, -1e300, 1.0, 1.0},
        {1.5, inf, 1.5, -inf, 1.5, std::nan(""), 1.5, 1.5},
        {0.5, 1.5, 2.5, 0.125, 0.375, 0.0000005, 4.9999999e-7, 0.5},  // ties
        {1372928705.00010001, 1372928705.0001, 1372928705.00010001, 1372928705.00009999},
        {12345678.123456789, 12345678.123456788, 12345679.123456789, 12345678.123456789},
        microsecondRuns(),
    };
    for (int precision = 0; precision <= 17; ++precision) {
        for (const std::vector<double> &s : series) {
            expectSeries(s, precision);
            std::vector<double> back(s.rbegin(), s.rend());
            expectSeries(back, precision);
        }
    }
}

// Millions of values: runs in random steps from random starts, runs that go
// back, and any bit pattern now and then; every precision.
TEST(SteppedFixed, RandomSeriesMatchFormatFixedAndPrintf)
{
    std::mt19937_64 rng(20261214);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> precisionOf(0, 17);
    std::uniform_int_distribution<std::uint64_t> bits;
    const double starts[] = {1.0e9, 1.0e7, 1.0e3, 1.0, 1.0e-3};
    const double stepSizes[] = {1e-4, 1e-3, 1e-6, 0.1, 1e-9, 1.0 / 3.0, 7.0};
    long long checked = 0;
    std::vector<double> run;
    while (checked < 3000000) {
        run.clear();
        const double start = (unit(rng) * 2 - 1) * starts[rng() % 5];
        double step = stepSizes[rng() % 7] * (0.5 + unit(rng));
        if (rng() % 8 == 0)
            step = -step;
        const int length = 1 + int(rng() % 2000);
        double x = start;
        for (int k = 0; k < length; ++k) {
            if (rng() % 500 == 0) {
                const std::uint64_t b = bits(rng);
                double any;
                std::memcpy(&any, &b, sizeof any);
                run.push_back(any);
            } else {
                run.push_back(x);
            }
            x += step;
        }
        const int precision = rng() % 4 == 0 ? precisionOf(rng) : (rng() % 2 ? 11 : 12);
        recording::SteppedFixed stepped(precision);
        char buf[recording::kMaxFixedChars + 64];
        for (const double v : run) {
            const std::string text(buf, stepped.format(buf, v));
            ASSERT_EQ(text, viaFormatFixed(v, precision)) << v << " %." << precision << "f";
            if (checked % 4 == 0)
                ASSERT_EQ(text, viaPrintf(v, precision)) << v << " %." << precision << "f";
            ++checked;
        }
    }
}

// The line formatter of a series gives formatChannelLine's bytes, in both
// layouts and when they alternate.
TEST(SteppedFixed, ChannelLinesMatchFormatChannelLine)
{
    std::mt19937_64 rng(99);
    recording::ChannelLineFormatter lines;
    char a[recording::kMaxLineChars], b[recording::kMaxLineChars];
    double time1 = 0.0, time2 = 1372928700.0;
    for (int k = 0; k < 200000; ++k) {
        const double step = k % 1000 == 999 ? 3.75 : 1e-4;
        time1 += step;
        time2 += step;
        const double value = (double(rng() % 2000001) - 1000000.0) / 997.0;
        const bool split = k % 5000 >= 4990;
        const int code = k % 3 == 0 ? -1 : int(rng() % 300) - 100;
        const std::string stepped(a, lines.line(a, time1, time2, value, code, split));
        ASSERT_EQ(stepped, std::string(b, recording::formatChannelLine(b, time1, time2, value, code, split))) << k;
        const std::string pair(a, lines.timePair(a, time1, time2, split));
        ASSERT_EQ(pair, std::string(b, recording::formatTimePair(b, time1, time2, split))) << k;
    }
}

// A line from a time pair made elsewhere: the pair copied whole at any length
// (the short copy works in blocks of 16), then the value and the range code
// as printf writes them, one digit or many, negative or not.
TEST(FixedFormat, LinesFromTimePairsOfEveryLengthMatchPrintf)
{
    std::string source;
    for (int k = 0; k < 100; ++k)
        source += char('0' + k % 10);
    for (std::size_t length = 0; length <= source.size(); ++length) {
        for (const int code : {-1, 0, 3, 9, 10, 12, -10, 99999, std::numeric_limits<int>::min()}) {
            const double value = -12.0625 + double(length);
            char out[recording::kMaxLineChars];
            // The pair at the end of its room: nothing after it is read.
            std::unique_ptr<char[]> pair(new char[std::max<std::size_t>(length, 1)]);
            std::memcpy(pair.get(), source.data(), length);
            char *end = recording::formatChannelLine(out, pair.get(), length, value, code);
            char rest[64];
            std::snprintf(rest, sizeof rest, "\t%.6f\t%d\r\n", value, code);
            ASSERT_EQ(std::string(out, end), source.substr(0, length) + rest) << length << " " << code;
        }
    }
}
