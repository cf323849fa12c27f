// The math tool and the functions dialog's engine on the same recording: the
// same lines read, the same series computed, stamped with absolute times.
#include "analysis/chargeengines.h"
#include "calc_fixture.h"
#include "mathtool/performcalculation.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace calc;

namespace {

const double kBase = 1700000000.0;

// One part file per entry of `parts`; each line "relative\tabsolute\tvalue\t0"
// for a sample, or the text as it stands.
struct Line
{
    double t = 0;
    double value = 0;
    const char *text = nullptr;
};

QStringList writeParts(const QString &folder, const QString &stem, const std::vector<std::vector<Line>> &parts)
{
    QStringList paths;
    for (const auto &lines : parts) {
        QByteArray bytes;
        char buffer[128];
        for (const Line &l : lines) {
            if (l.text) {
                bytes += l.text;
                continue;
            }
            std::snprintf(buffer, sizeof buffer, "%.11f\t%.12f\t%f\t0\r\n", l.t, kBase + l.t, l.value);
            bytes += buffer;
        }
        const QString path = QDir(folder).filePath(stem + ".0_" + QString::number(paths.size()));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        paths << path;
    }
    return paths;
}

// A current in mA and a voltage, as the raw-log import may write them: a
// clock step back inside a part and across parts, a "nan" line and a short
// line (both passed by). Times are halves, so both time columns give the
// same differences.
struct Recording
{
    QTemporaryDir dir;
    QStringList current, voltage;
    Recording()
    {
        std::vector<std::vector<Line>> c(2), v(2);
        for (int k = 0; k < 12; ++k)
            c[0].push_back({100.0 + 0.5 * k, 1000.0 * std::sin(k) + 250.0});
        c[0].push_back({0, 0, "105.50000000000\t1700000105.500000000000\tnan\t0\r\n"});
        c[0].push_back({0, 0, "106.0\t1700000106.0\r\n"});
        for (int k = 0; k < 6; ++k) // back by 1.5 s
            c[0].push_back({104.0 + 0.5 * k, -800.0 + 300.0 * k});
        for (int k = 0; k < 8; ++k) // back again, across the part boundary
            c[1].push_back({105.5 + 0.5 * k, 120.0 * (k % 3) - 100.0});
        for (int k = 0; k < 9; ++k)
            v[0].push_back({99.75 + 1.0 * k, 12.0 + 0.25 * k});
        v[0].push_back({0, 0, "nan\tnan\tnan\t0\r\n"});
        for (int k = 0; k < 6; ++k)
            v[1].push_back({103.0 + 0.75 * k, 11.0 - 0.5 * k});
        current = writeParts(dir.path(), "CHANNEL_1", c);
        voltage = writeParts(dir.path(), "CHANNEL_2", v);
    }
};

PerformCalculation::Results runMathTool(const DiagramSnapshot &d, const Recording &r, bool seconds, int *error)
{
    CalculationChannel ci = channel("I", "mA"), cv = channel("U", "V");
    ci.partFiles = r.current;
    cv.partFiles = r.voltage;
    const DiagramCheck check = checkDiagram(d, {ci, cv});
    EXPECT_TRUE(check.ok()) << check.messageKeys.join(' ').toStdString();
    PerformCalculation calc(seconds);
    calc.addInputChannel(r.current, -1e12, 1e12, "mA", "CH1:I");
    calc.addInputChannel(r.voltage, -1e12, 1e12, "V", "CH2:U");
    calc.setDiagram(d);
    calc.setNodeList(check.order);
    calc.calculate();
    *error = calc.error();
    return calc.takeResults();
}

// One block; a constant of 4 comes on the second arrow.
DiagramSnapshot diagramOf(int kind, bool voltageFirst = false, int bufferSize = 3)
{
    return oneBlockDiagram(kind, bufferSize, voltageFirst, 4.0f, false);
}

} // namespace

// Charge, power and energy of both tools agree to the bit on a recording
// with steps back and lines that are no sample, in both x modes, whichever
// arrow brings the voltage; the stamps are the samples' absolute times.
TEST(MathToolAndFunctionsDialog, ComputeTheSameSeriesOnARecordingWithStepsBack)
{
    const Recording r;
    const struct
    {
        int kind;
        analysis::FunctionMode mode;
    } operations[] = {{AmpHour, analysis::FunctionMode::Charge},
                      {Power, analysis::FunctionMode::Power},
                      {Energy, analysis::FunctionMode::Energy}};
    for (const bool seconds : {true, false}) {
        for (const auto &op : operations) {
            for (const bool voltageFirst : {false, true}) {
                if (op.kind == AmpHour && voltageFirst)
                    continue;
                SCOPED_TRACE(testing::Message() << "kind " << op.kind << (seconds ? " seconds" : " date")
                                                << (voltageFirst ? ", voltage on the first arrow" : ""));
                int error = -2;
                const auto math = runMathTool(diagramOf(op.kind, voltageFirst), r, seconds, &error);
                ASSERT_EQ(error, 0);
                const analysis::FunctionInput current{r.current, -1e12, 1e12, false,
                                                      analysis::functionScale(1.0, 1e-3)};
                const analysis::FunctionInput voltage{r.voltage, -1e12, 1e12, false,
                                                      analysis::functionScale(1.0, 1.0)};
                const auto dialog = analysis::computeFunctionsFromFiles(op.mode, current, voltage, seconds);
                ASSERT_EQ(dialog.code, analysis::FunctionsResult::Code::Done);
                const auto &s = dialog.series;
                EXPECT_EQ(dialog.currentSamples, 26) << "the nan and the short line are passed by";
                EXPECT_EQ(math.totalValues, s.totalValues);
                EXPECT_EQ(math.positiveValues, s.positiveValues);
                EXPECT_EQ(math.negativeValues, s.negativeValues);
                EXPECT_EQ(math.totalTimes, seconds ? s.totalAbsolute : s.totalTimes);
                EXPECT_EQ(math.positiveTimes, seconds ? s.positiveAbsolute : s.positiveTimes);
                EXPECT_EQ(math.negativeTimes, seconds ? s.negativeAbsolute : s.negativeTimes);
                ASSERT_FALSE(math.totalTimes.isEmpty());
                EXPECT_GT(math.totalTimes.first(), kBase) << "seconds since 1970, not since the start";
            }
        }
    }
}

// Every operation of the math tool gives the same channel in both x modes:
// seconds mode computes on relative times but hands over absolute ones.
TEST(MathToolAndFunctionsDialog, SecondsModeResultsCarryAbsoluteTimes)
{
    const Recording r;
    for (const int kind : {AmpHour, Power, Energy, Mean, RollingAverage, EffectiveResult, Sum, Product, Quotient}) {
        SCOPED_TRACE(kind);
        int e1 = -2, e2 = -2;
        const auto seconds = runMathTool(diagramOf(kind), r, true, &e1);
        const auto date = runMathTool(diagramOf(kind), r, false, &e2);
        ASSERT_EQ(e1, 0);
        ASSERT_EQ(e2, 0);
        EXPECT_EQ(seconds.totalTimes, date.totalTimes);
        EXPECT_EQ(seconds.totalValues, date.totalValues);
        EXPECT_EQ(seconds.positiveTimes, date.positiveTimes);
        EXPECT_EQ(seconds.negativeTimes, date.negativeTimes);
        if (kind != EffectiveResult) {
            ASSERT_FALSE(seconds.totalTimes.isEmpty());
            EXPECT_GT(seconds.totalTimes.first(), kBase);
        }
    }
    // A chain keeps the stamps: charge, then its rolling mean.
    DiagramBuilder g;
    const int i = g.block(Input, "CH1:I"), ah = g.block(AmpHour), roll = g.block(RollingAverage);
    g.chain({i, ah, roll, g.block(Output)});
    int e1 = -2, e2 = -2;
    const auto seconds = runMathTool(g.d, r, true, &e1);
    const auto date = runMathTool(g.d, r, false, &e2);
    ASSERT_EQ(e1, 0);
    EXPECT_EQ(seconds.totalTimes, date.totalTimes);
    EXPECT_EQ(seconds.positiveTimes, date.positiveTimes);
    EXPECT_EQ(seconds.negativeTimes, date.negativeTimes);
    EXPECT_EQ(seconds.negativeValues, date.negativeValues);
}

// The functions dialog keeps typed factors as floats but the unit prefix in
// double: a mA channel is scaled by exactly 1e-3, as in the math tool.
TEST(MathToolAndFunctionsDialog, UnitPrefixesAreAppliedInDouble)
{
    EXPECT_EQ(analysis::functionScale(1.0, 1e-3), 1e-3);
    EXPECT_EQ(analysis::functionScale(1.0, 1e-6), 1e-6);
    EXPECT_EQ(analysis::functionScale(2.0, 1e-3), 2e-3);
    EXPECT_EQ(analysis::functionScale(0.1, 1.0), 0.10000000149011612);
    EXPECT_NE(analysis::functionScale(1.0, 1e-3), double(float(1e-3))) << "not narrowed to float";
}
