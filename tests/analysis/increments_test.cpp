// The arithmetic of the charge, power and energy series and of the interval
// charge, on plain arrays.
#include "analysis/functiondriver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <gtest/gtest.h>

using namespace analysis;
using V = QVector<double>;

TEST(Increments, ChargeSeriesRunsPositiveNegativeAndTotalSums)
{
    // q = -1, 0, 1: zero counts as negative; sample 0 only opens the first step.
    const V t{0, 1, 2, 3};
    const ResultSeries r = computeChargeSeries(t, t, V{3600, -3600, 0, 3600});
    EXPECT_EQ(r.positiveTimes, V({3}));
    EXPECT_EQ(r.positiveValues, V({1}));
    EXPECT_EQ(r.negativeTimes, V({1, 2}));
    EXPECT_EQ(r.negativeValues, V({-1, -1}));
    EXPECT_EQ(r.totalTimes, V({1, 2, 3}));
    EXPECT_EQ(r.totalValues, V({-1, -1, 0}));
}

TEST(Increments, TimeDifferencesComeFromTheSecondsNotTheStamps)
{
    // Stamps in seconds since 1970, differences from column 0.
    const ResultSeries r = computeChargeSeries(V{1e9, 1e9 + 7, 1e9 + 9}, V{0, 1800, 3600}, V{0, 2, 2});
    EXPECT_EQ(r.totalTimes, V({1e9 + 7, 1e9 + 9}));
    EXPECT_EQ(r.totalValues, V({1, 2}));
}

TEST(Increments, VoltageAlignment)
{
    struct Case
    {
        const char *what;
        V current, voltageTimes, voltageValues, expected;
    };
    const Case cases[] = {
        {"before the first, between, exact, after the last", {0, 1, 2, 3, 4}, {1.5, 3}, {10, 20},
         {10, 10, 10, 20, 20}},
        {"an exact match is used again until the next voltage", {1, 2, 2.5, 3}, {1, 3}, {5, 7}, {5, 5, 5, 7}},
        {"one voltage sample holds for all", {0, 5, 9}, {5}, {3}, {3, 3, 3}},
        {"no voltage sample: nothing", {0, 1}, {}, {}, {}},
        {"unsorted voltages end at the last value", {10, 11}, {5, 1}, {1, 2}, {2, 2}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(alignVoltage(c.current, c.voltageTimes, c.voltageValues), c.expected) << c.what;
}

TEST(Increments, VoltageSamplesWithoutATimeArePassedBy)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char *what;
        V voltageTimes, voltageValues, currentTimes, expected;
    };
    const Case cases[] = {
        {"a NaN voltage time in the middle", {1, nan, 3}, {5, 6, 7}, {0, 2, 4}, {5, 5, 7}},
        {"a NaN voltage time first", {nan, 2}, {6, 8}, {1, 3}, {8, 8}},
        {"only NaN voltage times: nothing", {nan, nan}, {6, 8}, {1, 3}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(alignVoltage(c.currentTimes, c.voltageTimes, c.voltageValues), c.expected) << c.what;
}

TEST(Increments, PowerSplitsBySignAndEnergySumsLikeCharge)
{
    const V t{0, 1, 2, 3, 4};
    const ResultSeries p = computePowerSeries(t, V{1, 1, 0, -1, 1}, V{1.5, 3}, V{10, 20});
    EXPECT_EQ(p.totalValues, V({10, 10, 0, -20, 20}));
    EXPECT_EQ(p.positiveTimes, V({0, 1, 4}));
    EXPECT_EQ(p.negativeTimes, V({2, 3}));
    EXPECT_EQ(p.negativeValues, V({0, -20}));

    // q_i = (ds * I_i * U_i) / 3600
    const ResultSeries e = computeEnergySeries(t, V{0, 1800, 3600, 5400, 7200}, V{1, 1, 1, -1, 1}, V{1.5, 3},
                                               V{10, 20});
    EXPECT_EQ(e.totalValues, V({5, 10, 0, 10}));
    EXPECT_EQ(e.positiveValues, V({5, 10, 20}));
    EXPECT_EQ(e.negativeValues, V({-10}));
}

TEST(Increments, OneSampleGivesNoChargeOrEnergyButOnePowerPoint)
{
    EXPECT_TRUE(computeChargeSeries(V{5}, V{5}, V{2}).totalValues.isEmpty());
    EXPECT_TRUE(computeEnergySeries(V{5}, V{5}, V{2}, V{5}, V{3}).totalValues.isEmpty());
    const ResultSeries p = computePowerSeries(V{5}, V{2}, V{5}, V{3});
    EXPECT_EQ(p.totalValues, V({6}));
    EXPECT_EQ(p.positiveValues, V({6}));
}

TEST(Increments, ExtremesAreTheFirstSmallestAndLargestAndZeroWhenEmpty)
{
    const Extremes e = extremesOf(V{2, -1, 5, -1, 5});
    EXPECT_EQ(e.minimum, -1);
    EXPECT_EQ(e.maximum, 5);
    const Extremes none = extremesOf(V{});
    EXPECT_EQ(none.minimum, 0);
    EXPECT_EQ(none.maximum, 0);
}

TEST(Increments, IntervalChargeCountsEveryIncrement)
{
    // 1 A for 10 s in steps of 1 s: 10/3600 Ah, not 9/3600.
    FunctionDriver<IntervalCharge> driver;
    PartValues made;
    for (int i = 0; i <= 10; ++i)
        driver.add(i, i, 1.0, made);
    const IntervalCharge &c = driver.transform();
    EXPECT_TRUE(c.hasCharge());
    EXPECT_FALSE(c.hasDischarge());
    EXPECT_DOUBLE_EQ(c.charge(), 10.0 / 3600.0);
    EXPECT_EQ(QString::number(c.charge(), 'g', 6), QStringLiteral("0.00277778"));
    EXPECT_DOUBLE_EQ(c.balance(), 10.0 / 3600.0);
    double mean = 0;
    ASSERT_TRUE(c.meanCurrent(&mean));
    EXPECT_EQ(mean, 1.0);

    struct Case
    {
        const char *what;
        V x, current;
    };
    const Case undefined[] = {{"one line", {4}, {1}}, {"zero duration", {4, 4}, {1, 1}}, {"nothing", {}, {}}};
    for (const Case &u : undefined) {
        FunctionDriver<IntervalCharge> z;
        for (int i = 0; i < u.x.size(); ++i)
            z.add(u.x[i], u.x[i], u.current[i], made);
        EXPECT_EQ(z.transform().count(), u.x.size()) << u.what;
        EXPECT_FALSE(z.transform().meanCurrent(&mean)) << u.what;
        EXPECT_FALSE(z.transform().hasCharge()) << u.what;
    }
}

// The dialog's series, the stream into the recording and the mean dialog's
// interval sums split and sum the same increments alike: the same bits, with
// the interval's sums read from +0.
TEST(Increments, EveryToolSumsTheSameParts)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char *what;
        V current;
    };
    const Case cases[] = {
        {"mixed signs", {0, 0.1, -0.3, 0.7, -1e-9, 3.3}},
        {"zero and minus zero count as negative", {0, 0.0, -0.0, 0.0}},
        {"a NaN goes to the negative part", {0, 1, nan, 2}},
    };
    for (const Case &c : cases) {
        V t;
        for (int i = 0; i < c.current.size(); ++i)
            t.append(i * 0.1);
        const ResultSeries series = computeChargeSeries(t, t, c.current);
        QVector<double> streamed[3];
        FunctionDriver<FunctionTransform> stream{FunctionTransform(FunctionMode::Charge)};
        FunctionDriver<IntervalCharge> intervalDriver;
        PartValues made;
        for (int i = 0; i < c.current.size(); ++i) {
            if (stream.add(t[i], t[i], c.current[i], made)) {
                streamed[made.part].append(made.value);
                streamed[RunningParts::Total].append(made.total);
            }
            intervalDriver.add(t[i], t[i], c.current[i], made);
        }
        const IntervalCharge &interval = intervalDriver.transform();
        const auto same = [](const V &a, const V &b) {
            return a.size() == b.size()
                && std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) {
                       return std::memcmp(&x, &y, sizeof x) == 0;
                   });
        };
        EXPECT_TRUE(same(series.positiveValues, streamed[0])) << c.what;
        EXPECT_TRUE(same(series.negativeValues, streamed[1])) << c.what;
        EXPECT_TRUE(same(series.totalValues, streamed[2])) << c.what;
        EXPECT_EQ(interval.hasCharge(), !series.positiveValues.isEmpty()) << c.what;
        EXPECT_EQ(interval.hasDischarge(), !series.negativeValues.isEmpty()) << c.what;
        const auto last = [](const V &v) { return v.isEmpty() ? 0.0 : v.constLast() + 0.0; };
        const auto bits = [](double x) {
            quint64 b;
            std::memcpy(&b, &x, sizeof b);
            return b;
        };
        EXPECT_EQ(bits(interval.charge()), bits(last(series.positiveValues))) << c.what;
        EXPECT_EQ(bits(interval.discharge()), bits(last(series.negativeValues))) << c.what;
        EXPECT_EQ(bits(interval.balance()), bits(last(series.totalValues))) << c.what;
        EXPECT_FALSE(std::signbit(interval.discharge()) && interval.discharge() == 0.0) << c.what;
    }
}

TEST(Increments, AmpereHourTexts)
{
    EXPECT_EQ(joinAmpereHours({"1.5", "0.25"}), QStringLiteral("1.5 / 0.25 Ah"));
    EXPECT_EQ(joinAmpereHours({"1.5"}), QStringLiteral("1.5 Ah"));
    // A charge that never flowed is 0 Ah; "-" is kept for one not computed.
    EXPECT_EQ(joinAmpereHours({"0"}), QStringLiteral("0 Ah"));
    EXPECT_EQ(joinAmpereHours({"0", "-"}), QStringLiteral("0 / - Ah"));
    EXPECT_EQ(joinAmpereHours({"-", "2"}), QStringLiteral("- / 2 Ah"));
    EXPECT_EQ(joinAmpereHours({}), QStringLiteral("-"));
}

TEST(Increments, EveryMeanHasTheSamePrecision)
{
    struct Case
    {
        double mean;
        const char *unit;
        const char *shown;
    };
    const Case cases[] = {
        {2.5, "V", "2.50000000 V"},
        {-37.2217, "A", "-37.22170000 A"},
        {53.617458681234, "V", "53.61745868 V"},
        {1e-9, "A", "0.00000000 A"},
        {std::numeric_limits<double>::quiet_NaN(), "A", "-"},
        {std::numeric_limits<double>::infinity(), "V", "-"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(meanValueText(c.mean, QLatin1String(c.unit)), QLatin1String(c.shown)) << c.shown;
}
