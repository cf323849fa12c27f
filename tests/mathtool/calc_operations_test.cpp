// The block operations over plain series, without a thread.
#include "mathtool/blockoperations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <utility>
#include <vector>

namespace {

// Returns f(0) to f(n-1) in order; an n of zero or less gives an empty vector.
QVector<double> seq(int n, const std::function<double(int)> &f)
{
    QVector<double> v;
    for (int k = 0; k < n; ++k)
        v << f(k);
    return v;
}

// The values 0 to n-1, used both as sample times one second apart and as sample values.
QVector<double> range(int n)
{
    return seq(n, [](int k) { return double(k); });
}

// A Reporter left as constructed, shared by every call whose progress and labels are not checked;
// the progress test builds its own.
const blockops::Reporter kQuiet;

// The size assertion comes first so the loop never reads past either vector; inside a helper a
// failed ASSERT_EQ returns only from here, so the calling loop goes on with the next case.
void expectNear(const QVector<double> &actual, const QVector<double> &expected, double tolerance, const char *what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (int k = 0; k < actual.size(); ++k)
        EXPECT_NEAR(actual[k], expected[k], tolerance) << what << " at " << k;
}

// One row of the table: run builds and fills a fresh node, part picks which of its three series is
// compared, and name labels each failure.
struct OperationCase
{
    const char *name;
    std::function<CalculationNode()> run;
    int part; // 0 positive, 1 negative, 2 total
    QVector<double> times, values;
};

// Any part other than 0 or 1 selects the total series, the same numbering the mean and rolling
// mean take as their target argument.
QVector<double> &timesOf(CalculationNode &n, int part)
{
    return part == 0 ? n.positiveTimes : part == 1 ? n.negativeTimes : n.totalTimes;
}
QVector<double> &valuesOf(CalculationNode &n, int part)
{
    return part == 0 ? n.positiveValues : part == 1 ? n.negativeValues : n.totalValues;
}

} // namespace

TEST(CalcOperations, EdgeCasesOfEachBlock)
{
    // 3.6 A for one second is 3.6 As, that is 0.001 Ah, so eleven samples give ten interval
    // results, the k-th at time k+1 holding (k+1) * 0.001 Ah.
    const QVector<double> t11 = range(11);
    const QVector<double> amps = seq(11, [](int) { return 3.6; });
    // For the mean with N = 3: blocks 0-2, 3-5 and 6-8 give 1, 4 and 7, each stamped at the time
    // of the sample after its block (3, 6, 9); with only nine samples the last block has no
    // following sample and is left out.
    const QVector<double> t10 = range(10), v10 = range(10);
    // For the rolling mean with N = 2: until N samples precede, each output is the mean up to and
    // including its sample (1, then 1.5); after that it is the mean of the N samples before it
    // (1.5 at time 2, 2.5 at time 3).
    const QVector<double> t4 = range(4), v4 = {1, 2, 3, 4};
    // Three samples with N = 5 never fill a window, so every output is the mean so far: 1, 1.5, 2.
    const QVector<double> t3 = range(3), v3 = {1, 2, 3};
    // 100 samples per second over five seconds; the period is 100 samples, that is 1 s, and
    // amplitude 2 gives an effective value of 2 / sqrt 2 = sqrt 2.
    const QVector<double> tSine = seq(501, [](int k) { return k / 100.0; });
    // A phase keeps neighbouring samples around a peak from being equal.
    const QVector<double> sine = seq(501, [](int k) { return 2.0 * std::sin(2 * M_PI * (k + 0.3) / 100.0); });
    // Same period at amplitude 0.5, for the case that expects no result at offset 1.
    const QVector<double> small = seq(501, [](int k) { return 0.5 * std::sin(2 * M_PI * (k + 0.3) / 100.0); });
    const double root2 = std::sqrt(2.0);
    // Expected result times, one per period, 1 s apart.
    const QVector<double> peaks = {0.26, 1.26, 2.26, 3.26};

    // Power holds B at its latest value for each time of A: B is 10, 20, 30 at 0, 2, 4, so A's
    // times 1 and 3 get 10 and 20; a time of A before B's first sample takes B's first value (0.5
    // gives 2 * 7 = 14). In the sign split the products are 5, -5, 0, 10 and the zero at time 2
    // lands in the negative part. Energy: 2 * 1800 = 3600 over one second adds 1 after the
    // division by 3600, giving 1 and 2. combineInputs takes the kind third: 8 adds, 9 multiplies,
    // 10 divides the channel by the constant.
    const std::vector<OperationCase> cases = {
        {"charge of 3.6 A for 10 s, total", [&] { CalculationNode n; blockops::calculateAmpHours({t11, amps}, 1.0, n, kQuiet); return n; }, 2,
         seq(10, [](int k) { return k + 1.0; }), seq(10, [](int k) { return (k + 1) * 0.001; })},
        {"charge of 3.6 A: positive part equals the total", [&] { CalculationNode n; blockops::calculateAmpHours({t11, amps}, 1.0, n, kQuiet); return n; }, 0,
         seq(10, [](int k) { return k + 1.0; }), seq(10, [](int k) { return (k + 1) * 0.001; })},
        {"charge of 3.6 A: no negative part", [&] { CalculationNode n; blockops::calculateAmpHours({t11, amps}, 1.0, n, kQuiet); return n; }, 1, {}, {}},
        {"charge of 3600 mA scaled to amperes", [&] { CalculationNode n; blockops::calculateAmpHours({t11, seq(11, [](int) { return 3600.0; })}, 1e-3, n, kQuiet); return n; }, 2,
         seq(10, [](int k) { return k + 1.0; }), seq(10, [](int k) { return (k + 1) * 0.001; })},
        {"power with B at half the rate", [&] { CalculationNode n; blockops::calculatePower({range(5), seq(5, [](int) { return 1.0; })}, {{0, 2, 4}, {10, 20, 30}}, 1.0, 1.0, n, kQuiet); return n; }, 2,
         range(5), {10, 10, 20, 20, 30}},
        {"power with B between the samples of A", [&] { CalculationNode n; blockops::calculatePower({{0.5, 1.5}, {2, 3}}, {{1}, {7}}, 1.0, 1.0, n, kQuiet); return n; }, 2,
         {0.5, 1.5}, {14, 21}},
        {"power split by sign", [&] { CalculationNode n; blockops::calculatePower({range(4), {1, -1, 0, 2}}, {range(4), {5, 5, 5, 5}}, 1.0, 1.0, n, kQuiet); return n; }, 1,
         {1, 2}, {-5, 0}},
        {"energy: running sums on the times of A", [&] { CalculationNode n; blockops::calculateEnergy({range(3), {2, 2, 2}}, {range(3), {1800, 1800, 1800}}, 1.0, 1.0, n, kQuiet); return n; }, 2,
         {1, 2}, {1, 2}},
        {"mean of 10 samples, N = 3", [&] { CalculationNode n; blockops::calculateMean({t10, v10}, 3, 2, n, kQuiet); return n; }, 2,
         {3, 6, 9}, {1, 4, 7}},
        {"mean of 9 samples, N = 3", [&] { CalculationNode n; blockops::calculateMean({range(9), range(9)}, 3, 2, n, kQuiet); return n; }, 2,
         {3, 6}, {1, 4}},
        {"rolling mean N = 2", [&] { CalculationNode n; blockops::calculateRollingMean({t4, v4}, 2, 2, n, kQuiet); return n; }, 2,
         t4, {1, 1.5, 1.5, 2.5}},
        {"rolling mean of 3 samples, N = 5", [&] { CalculationNode n; blockops::calculateRollingMean({t3, v3}, 5, 2, n, kQuiet); return n; }, 2,
         t3, {1, 1.5, 2}},
        {"rolling mean into the negative part only", [&] { CalculationNode n; blockops::calculateRollingMean({t4, v4}, 2, 1, n, kQuiet); return n; }, 1,
         t4, {1, 1.5, 1.5, 2.5}},
        {"effective value of a sine, offset 0", [&] { CalculationNode n; blockops::calculateEffectiveValue({tSine, sine}, 2, 0.0f, 1.0f, 2, n, kQuiet); return n; }, 2,
         peaks, {root2, root2, root2, root2}},
        {"effective value of a sine, offset 1", [&] { CalculationNode n; blockops::calculateEffectiveValue({tSine, sine}, 2, 1.0f, 1.0f, 2, n, kQuiet); return n; }, 2,
         peaks, {root2, root2, root2, root2}},
        {"effective value: a small sine never crosses zero", [&] { CalculationNode n; blockops::calculateEffectiveValue({tSine, small}, 2, 1.0f, 1.0f, 2, n, kQuiet); return n; }, 2,
         {}, {}},
        {"sum with a constant keeps sample 0", [&] { CalculationNode n; blockops::combineInputs({t3, v3}, 2.5, 8, n, kQuiet); return n; }, 2,
         t3, {3.5, 4.5, 5.5}},
        {"product", [&] { CalculationNode n; blockops::combineInputs({t3, v3}, -2, 9, n, kQuiet); return n; }, 2,
         t3, {-2, -4, -6}},
        {"quotient: the channel divided by the constant", [&] { CalculationNode n; blockops::combineInputs({t3, v3}, 4, 10, n, kQuiet); return n; }, 2,
         t3, {0.25, 0.5, 0.75}},
    };
    // Each case runs on a fresh node, and both times and values must match to 1e-12.
    for (const OperationCase &c : cases) {
        CalculationNode node = c.run();
        expectNear(timesOf(node, c.part), c.times, 1e-12, c.name);
        expectNear(valuesOf(node, c.part), c.values, 1e-12, c.name);
    }
}

TEST(CalcOperations, ChargeOfAChangingCurrentKeepsSeparateRunningSums)
{
    CalculationNode n;
    // Each interval takes the current at its closing sample, so sample 0's zero adds nothing: +1
    // Ah at time 1, -2 at 2, +1 at 3 (positive sum 2), -1 at 4 (negative sum -3), +0.5 at 5
    // (positive 2.5). The two parts keep separate running sums and the total is their sum, here
    // 2.5 - 3 = -0.5.
    blockops::calculateAmpHours({range(6), {0, 3600, -7200, 3600, -3600, 1800}}, 1.0, n, kQuiet);
    EXPECT_EQ(n.positiveTimes, (QVector<double>{1, 3, 5}));
    EXPECT_EQ(n.negativeTimes, (QVector<double>{2, 4}));
    expectNear(n.positiveValues, {1, 2, 2.5}, 1e-12, "positive");
    expectNear(n.negativeValues, {-2, -3}, 1e-12, "negative");
    ASSERT_EQ(n.totalValues.size(), 5);
    EXPECT_NEAR(n.totalValues.last(), n.positiveValues.last() + n.negativeValues.last(), 1e-12);
}

TEST(CalcOperations, QuotientByZeroGivesNonFiniteValuesThatTheHandOverDrops)
{
    CalculationNode n;
    // Dividing by the constant 0 gives 1/0 = inf, 0/0 = NaN and -1/0 = -inf; dropNonFinite returns
    // how many samples it removed, here all three, times included.
    blockops::combineInputs({range(3), {1, 0, -1}}, 0.0, 10, n, kQuiet);
    ASSERT_EQ(n.totalValues.size(), 3);
    EXPECT_TRUE(std::isinf(n.totalValues[0]));
    EXPECT_TRUE(std::isnan(n.totalValues[1]));
    EXPECT_EQ(blockops::dropNonFinite(n), 3);
    EXPECT_TRUE(n.totalTimes.isEmpty());
    EXPECT_TRUE(n.totalValues.isEmpty());
}

// The sliding window sum stays within 1e-12 of summing each window anew,
// over long series with a large offset, and recovers after non-finite values.
TEST(CalcOperations, RollingMeanMatchesAFreshSumOfEachWindow)
{
    // A fixed seed keeps the series, and so any failure, the same on every run.
    std::mt19937_64 random(23);
    std::uniform_real_distribution<double> noise(-1000.0, 1000.0);
    const int n = 200000;
    QVector<double> values(n);
    // Values near 1e6 with every seventh sample's noise scaled up to about ±1e6, so large terms
    // keep entering and leaving the window and rounding has room to build up.
    for (int k = 0; k < n; ++k)
        values[k] = 1.0e6 + noise(random) * (k % 7 == 0 ? 1000.0 : 1.0);
    // The reference reads through a plain pointer: QVector's operator[] on a
    // non-const vector checks for sharing on every call, a few hundred million
    // times in an unoptimised build.
    const double *v = values.constData();
    // Windows from a single sample up to 65537 samples.
    for (int window : {1, 3, 1000, 65537}) {
        const QVector<double> rolled = blockops::rollingMeanValues(values, window, 6, kQuiet);
        ASSERT_EQ(rolled.size(), n);
        // The step (i % 97) + 1 checks an uneven spread of positions while keeping the fresh sums
        // affordable; positions before the first full window are not compared.
        for (int i = window; i < n; i += (i % 97) + 1) {
            double sum = 0.0, magnitude = 0.0;
            for (int l = i - window; l < i; ++l) {
                sum += v[l];
                magnitude += std::fabs(v[l]);
            }
            // The bound scales with the mean magnitude in the window, since the large samples set
            // the size of any rounding error.
            ASSERT_LE(std::fabs(rolled[i] - sum / window), 1e-12 * magnitude / window) << "N " << window << " at " << i;
        }
    }
    QVector<double> spiky = {1, 2, INFINITY, 4, 5, 6, NAN, 8, 9, 10, 11};
    const QVector<double> rolled = blockops::rollingMeanValues(spiky, 3, 6, kQuiet);
    // With N = 3 the infinity at index 2 lies in the windows of outputs 3 to 5 and the NaN at
    // index 6 in those of 7 to 9; once each has left the window the outputs are exact again.
    EXPECT_TRUE(std::isinf(rolled[3]) && std::isinf(rolled[5]));
    EXPECT_TRUE(std::isnan(rolled[7]) && std::isnan(rolled[9]));
    EXPECT_DOUBLE_EQ(rolled[6], 5.0);   // 4, 5, 6
    EXPECT_DOUBLE_EQ(rolled[10], 9.0);  // 8, 9, 10
}

TEST(CalcOperations, BufferSizesFromFilesNeitherHangNorReadOutside)
{
    const QVector<double> t = range(20), v = seq(20, [](int k) { return std::sin(k); });
    // Zero, negative, one, and a size far beyond the series' length, each run through the mean,
    // rolling mean and effective value on one node.
    for (int size : {0, -5, 1, 1 << 30}) {
        CalculationNode n;
        blockops::calculateMean({t, v}, size, 2, n, kQuiet);
        blockops::calculateRollingMean({t, v}, size, 0, n, kQuiet);
        blockops::calculateEffectiveValue({t, v}, size, 0.0f, 1.0f, 1, n, kQuiet);
        // Each operation fills its own series here: the mean the total, the rolling mean the
        // positive, the effective value the negative; the rolling mean keeps one output per
        // sample.
        EXPECT_LE(n.totalValues.size(), 19) << size;
        EXPECT_EQ(n.positiveValues.size(), 20) << size;
    }
    CalculationNode n;
    // With N = 1 each block is one sample stamped at the next sample's time, so the last sample
    // yields nothing.
    blockops::calculateMean({t, v}, 1, 2, n, kQuiet);
    EXPECT_EQ(n.totalValues.size(), 19); // every sample but the last, each its own mean
    EXPECT_DOUBLE_EQ(n.totalValues[4], v[4]);
}

TEST(CalcOperations, ProgressComesInQuartersAfterTheLabel)
{
    // Each progress call records its (maximum, current) pair and each label call its flag.
    std::vector<std::pair<int, int>> seen;
    std::vector<int> labels;
    blockops::Reporter r;
    r.progress = [&](int m, int c) { seen.emplace_back(m, c); };
    r.label = [&](int f) { labels.push_back(f); };
    CalculationNode n;
    blockops::calculateAmpHours({range(9), range(9)}, 1.0, n, r);
    EXPECT_EQ(labels, std::vector<int>{2});
    // Nine samples report at 0 and then every 2, a quarter of 9 rounded down, up to 8, and once
    // more at 9 when done; the single label, flag 2, comes before them.
    const std::vector<std::pair<int, int>> expected = {{9, 0}, {9, 2}, {9, 4}, {9, 6}, {9, 8}, {9, 9}};
    EXPECT_EQ(seen, expected);

    seen.clear();
    labels.clear();
    // The rolling mean announces flag 6 and its progress runs from 0 up to its sample count, 8.
    blockops::calculateRollingMean({range(8), range(8)}, 2, 2, n, r);
    EXPECT_EQ(labels, std::vector<int>{6});
    EXPECT_EQ(seen.front(), std::make_pair(8, 0));
    EXPECT_EQ(seen.back(), std::make_pair(8, 8));
}
