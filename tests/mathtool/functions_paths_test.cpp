// Charge, power and energy by every path that computes them: the functions
// dialog on held curves and on part files, the math tool's block operations
// and its stream, and the mean dialog's interval charge. One table of inputs,
// the same bits from each.
#include "analysis/chargeengines.h"
#include "analysis/functiondriver.h"
#include "calc_fixture.h"
#include "mathtool/blockoperations.h"
#include "mathtool/calculationstream.h"
#include "mathtool/performcalculation.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using V = QVector<double>;
const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kBase = 1700000000.0;

struct Samples
{
    V t, v;
};

struct Parts
{
    V values[3], times[3];
};

// Compares the raw bytes, so 0.0 and -0.0 count as different and an exact result is required. The
// size check comes first so that memcmp never reads past the shorter vector.
bool sameBits(const V &a, const V &b)
{
    return a.size() == b.size() && std::memcmp(a.constData(), b.constData(), sizeof(double) * size_t(a.size())) == 0;
}

// %.17g prints enough digits to tell any two doubles apart, so a failure message shows which last
// bits differ.
std::string text(const V &v)
{
    std::string s;
    char b[40];
    for (double x : v) {
        std::snprintf(b, sizeof b, "%.17g ", x);
        s += b;
    }
    return s;
}

// Checks the values and times of all three parts. `path` names the route under test in each
// failure message.
void expectSame(const Parts &expected, const Parts &actual, const char *path)
{
    for (int p = 0; p < 3; ++p) {
        EXPECT_TRUE(sameBits(expected.values[p], actual.values[p]))
            << path << ", part " << p << ": " << text(expected.values[p]) << "| " << text(actual.values[p]);
        EXPECT_TRUE(sameBits(expected.times[p], actual.times[p]))
            << path << ", part " << p << " times: " << text(expected.times[p]) << "| " << text(actual.times[p]);
    }
}

// One part file in the recording's line format; a sample without a time is
// written as a line of "nan" times.
QStringList writePart(const QString &folder, const QString &stem, const Samples &s)
{
    QByteArray bytes;
    char line[160];
    // Writes one tab-separated, CRLF-ended line per sample: the time, kBase plus the time, the
    // value, and a 0.
    for (int i = 0; i < s.t.size(); ++i) {
        // A sample with a NaN time gets "nan" in both time columns but keeps its value, so the
        // reader sees a value with no time.
        if (std::isnan(s.t[i]))
            std::snprintf(line, sizeof line, "nan\tnan\t%.17g\t0\r\n", s.v[i]);
        else
            std::snprintf(line, sizeof line, "%.17g\t%.17g\t%.17g\t0\r\n", s.t[i], kBase + s.t[i], s.v[i]);
        bytes += line;
    }
    // The file is named after the stem with ".0_0" appended. Its path is returned as a one-entry
    // part list for the loaders.
    const QString path = QDir(folder).filePath(stem + ".0_0");
    QFile f(path);
    // EXPECT rather than ASSERT, because the helper returns a value. A failed open is recorded and
    // the test goes on.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return {path};
}

// A result series and a calculation node name their six vectors alike.
template <class Result>
Parts ofParts(const Result &r)
{
    Parts p;
    // Fixes the part order used throughout: index 0 positive, 1 negative, 2 total.
    p.values[0] = r.positiveValues;
    p.values[1] = r.negativeValues;
    p.values[2] = r.totalValues;
    p.times[0] = r.positiveTimes;
    p.times[1] = r.negativeTimes;
    p.times[2] = r.totalTimes;
    return p;
}

// Rebuilds Parts from the stream's output. The third argument of add is ignored.
class CollectingSink : public calcstream::Sink
{
public:
    Parts parts;
    // Points are appended in arrival order, so the comparison with the array paths holds only if
    // the stream emits each part in the same order.
    void add(int part, double time, double, double value) override
    {
        parts.times[part].append(time);
        parts.values[part].append(value);
    }
};

// Drops every sample whose time is NaN and keeps values aligned with their times. The result is
// both the left-out reference input and the source of the expected point count.
Samples withoutNan(const Samples &s)
{
    Samples out;
    for (int i = 0; i < s.t.size(); ++i) {
        if (!std::isnan(s.t[i])) {
            out.t << s.t[i];
            out.v << s.v[i];
        }
    }
    return out;
}

// The reference path: the held-curve computations. Charge and energy receive the current's time
// vector in both time positions.
Parts arrays(analysis::FunctionMode mode, const Samples &i, const Samples &u)
{
    switch (mode) {
    case analysis::FunctionMode::Charge:
        return ofParts(analysis::computeChargeSeries(i.t, i.t, i.v));
    case analysis::FunctionMode::Power:
        return ofParts(analysis::computePowerSeries(i.t, i.v, u.t, u.v));
    case analysis::FunctionMode::Energy:
        return ofParts(analysis::computeEnergySeries(i.t, i.t, i.v, u.t, u.v));
    }
    // Reached only for a mode outside the three handled cases. It gives empty parts.
    return {};
}

Parts blocks(analysis::FunctionMode mode, const Samples &i, const Samples &u)
{
    // Every scale factor is 1.0, so block results must match the unscaled arrays. The quiet
    // reporter is passed to all three operations.
    CalculationNode node;
    const blockops::Reporter quiet;
    const blockops::Series a{i.t, i.v}, b{u.t, u.v};
    if (mode == analysis::FunctionMode::Charge)
        blockops::calculateAmpHours(a, 1.0, node, quiet);
    else if (mode == analysis::FunctionMode::Power)
        blockops::calculatePower(a, b, 1.0, 1.0, node, quiet);
    else
        blockops::calculateEnergy(a, b, 1.0, 1.0, node, quiet);
    return ofParts(node);
}

Parts dialogFiles(analysis::FunctionMode mode, const QStringList &current, const QStringList &voltage)
{
    // Bounds of ±1e12 enclose every time in the cases, so no sample is cut off.
    const analysis::FunctionInput in{current, -1e12, 1e12, false, 1.0};
    const analysis::FunctionInput un{voltage, -1e12, 1e12, false, 1.0};
    const analysis::FunctionsResult r = analysis::computeFunctionsFromFiles(mode, in, un, true);
    EXPECT_EQ(r.code, analysis::FunctionsResult::Code::Done);
    return ofParts(r.series);
}

Parts stream(analysis::FunctionMode mode, const QStringList &current, const QStringList &voltage)
{
    const int kind = mode == analysis::FunctionMode::Charge  ? calc::AmpHour
                     : mode == analysis::FunctionMode::Power ? calc::Power
                                                             : calc::Energy;
    const DiagramSnapshot d = oneBlockDiagram(kind, 3, false, 4.0f, false);
    CalculationChannel ci = channel("I", "A"), cv = channel("U", "V");
    ci.partFiles = current;
    cv.partFiles = voltage;
    // The order returned by the check drives both plan and run, so it must come from this same
    // diagram and channel set.
    const DiagramCheck check = checkDiagram(d, {ci, cv});
    EXPECT_TRUE(check.ok());
    // Charge needs only the current input. Power and energy also get the voltage channel.
    QVector<calcstream::Input> inputs{{current, -1e12, 1e12, "A", "CH1:I"}};
    if (mode != analysis::FunctionMode::Charge)
        inputs.append({voltage, -1e12, 1e12, "V", "CH2:U"});
    const calcstream::Plan plan = calcstream::plan(d, check.order, inputs);
    EXPECT_TRUE(plan.streamable);
    CollectingSink sink;
    // Results arrive only through sink.add, so sink.parts holds everything the stream produced.
    const calcstream::Outcome outcome = calcstream::run(d, check.order, inputs, true, plan, sink);
    EXPECT_EQ(outcome.status, calcstream::Outcome::Done);
    return sink.parts;
}

} // namespace

// NaN times, a first sample alone, gaps, sign changes and voltages at other
// times than the current's: every path gives the same bits, and a sample
// without a time counts as if it were not there.
TEST(FunctionPaths, EveryPathGivesTheSameBits)
{
    struct Case
    {
        const char *what;
        Samples current, voltage;
    };
    const Case cases[] = {
        {"one sample", {{5}, {2.2}}, {{5}, {3.1}}},
        {"a NaN time first", {{kNan, 0, 1, 2}, {9, 0.3, -0.7, 1.1}}, {{0, 2}, {12.1, 11.7}}},
        {"NaN times inside and last", {{0, 0.5, kNan, 1.5, 2, kNan}, {0.1, 0.2, 5, 0.3, -0.4, 7}},
         {{0, 1, 2}, {3.3, 3.7, 4.1}}},
        {"gaps", {{0, 0.25, 10, 10.5, 3600}, {1.7, 2.3, -0.9, 0.6, 0.35}}, {{0, 10, 3600}, {12.6, 12.2, 11.9}}},
        {"sign changes and zeros", {{0, 1, 2, 3, 4, 5, 6}, {0.3, -0.3, 0, 0.7, -1e-9, 0, 2.9}},
         {{0, 3, 6}, {-5.5, 7.25, -0.1}}},
        {"voltage between, before and after the current",
         {{1, 1.5, 2, 2.5, 3, 9}, {0.11, 0.13, -0.17, 0.19, 0.23, 0.29}},
         {{0.25, 1.75, 1.75, 2.5, 4}, {10.1, 10.3, 10.7, 10.9, 11.3}}},
        {"the same time twice at the start", {{1, 1, 2, 3}, {0.4, 0.6, -0.2, 0.9}},
         {{1, 1, 3}, {10.5, 20.25, 30.125}}},
        {"NaN voltage times", {{0, 1, 2, 3}, {1.1, 1.3, 1.7, 1.9}}, {{kNan, 0.5, kNan, 2.5}, {99, 4.4, 98, 5.5}}},
    };
    const analysis::FunctionMode modes[] = {analysis::FunctionMode::Charge, analysis::FunctionMode::Power,
                                            analysis::FunctionMode::Energy};
    // A fresh temporary folder for each case. Its part files vanish when `dir` goes out of scope
    // at the end of the iteration.
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QStringList current = writePart(dir.path(), "CHANNEL_1", c.current);
        const QStringList voltage = writePart(dir.path(), "CHANNEL_2", c.voltage);
        for (const analysis::FunctionMode mode : modes) {
            SCOPED_TRACE(testing::Message() << c.what << ", mode " << int(mode));
            // The reference is the held arrays with NaN samples kept. Every other path must match
            // it bit for bit.
            const Parts expected = arrays(mode, c.current, c.voltage);
            // The same arrays fed the NaN-free input must give identical bits. This is how a
            // timeless sample is shown to count as absent.
            expectSame(expected, arrays(mode, withoutNan(c.current), withoutNan(c.voltage)), "left out");
            expectSame(expected, blocks(mode, c.current, c.voltage), "block operations");
            expectSame(expected, dialogFiles(mode, current, voltage), "dialog on files");
            expectSame(expected, stream(mode, current, voltage), "stream");
            const int samples = withoutNan(c.current).t.size();
            // Power gives one point per sample, charge and energy one per interval. For "gaps", 5
            // samples give 5 power points and 4 otherwise. For "one sample", max keeps the count
            // at 0.
            const int points = mode == analysis::FunctionMode::Power ? samples : std::max(samples - 1, 0);
            EXPECT_EQ(expected.values[2].size(), points);
        }

        // The mean dialog's interval sums are the charge series' last sums.
        SCOPED_TRACE(c.what);
        const Parts charge = arrays(analysis::FunctionMode::Charge, c.current, c.voltage);
        // Wraps the last sum, or 0.0 when a part is empty. Adding 0.0 turns -0.0 into +0.0, so the
        // bytewise comparison sees a positive zero.
        const auto last = [](const V &v) { return V{v.isEmpty() ? 0.0 : v.constLast() + 0.0}; };
        const analysis::IntervalChargeResult files = analysis::computeIntervalCharge(current, -1e12, 1e12, true);
        // The same interval sums built incrementally. Every sample is fed, NaN times included,
        // with the time passed twice as in arrays.
        analysis::FunctionDriver<analysis::IntervalCharge> held;
        analysis::PartValues made;
        for (int i = 0; i < c.current.t.size(); ++i)
            held.add(c.current.t[i], c.current.t[i], c.current.v[i], made);
        // The file-based sums and the incrementally held sums are put through identical checks.
        const analysis::IntervalCharge *both[] = {&files.sums, &held.transform()};
        for (const analysis::IntervalCharge *sums : both) {
            // Only samples with a time are counted.
            EXPECT_EQ(sums->count(), withoutNan(c.current).t.size());
            EXPECT_TRUE(sameBits(V{sums->charge()}, last(charge.values[0])));
            EXPECT_TRUE(sameBits(V{sums->discharge()}, last(charge.values[1])));
            EXPECT_TRUE(sameBits(V{sums->balance()}, last(charge.values[2])));
            // hasCharge and hasDischarge must be true exactly when the matching charge part has
            // any point.
            EXPECT_EQ(sums->hasCharge(), !charge.values[0].isEmpty());
            EXPECT_EQ(sums->hasDischarge(), !charge.values[1].isEmpty());
        }
    }
}
