// The calculation thread over generated part files.
#include "calc_fixture.h"
#include "mathtool/performcalculation.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace calc;

namespace {

// Error keys compared with errorKey(): the first two for a part file that cannot be read, the
// third for a block that finds no operand.
const QString kMissing = QStringLiteral("Tk:Evrin-Viewer:MATH_TOOL_PART_FILE_MISSING");
const QString kDamaged = QStringLiteral("Tk:Evrin-Viewer:MATH_TOOL_PART_FILE_DAMAGED");
const QString kOperand = QStringLiteral("Tk:Evrin-Viewer:MATH_TOOL_DIAGRAM_ERROR_26");

// Paths of a channel's part files in order, the time window to load, the unit and the key in
// "CHn:Title" form.
struct Channel
{
    QStringList parts;
    double start, end;
    QString unit, key;
};

// Checks the diagram, hands it to a thread with the channels and runs it here.
struct CalcRun
{
    // check.order is the node order handed to the thread.
    DiagramCheck check;
    std::unique_ptr<PerformCalculation> calc;
    // The spies are made before calculate() so no emission of the run is missed.
    std::unique_ptr<QSignalSpy> finished, labels;

    CalcRun(const DiagramSnapshot &d, const std::vector<Channel> &channels, bool timeInFirstColumn = true)
    {
        QVector<CalculationChannel> list;
        for (const Channel &c : channels) {
            CalculationChannel cc;
            // The title is the text after the first colon; a key without one keeps its whole text,
            // since indexOf gives -1 and mid(0) returns everything.
            cc.title = c.key.mid(c.key.indexOf(':') + 1);
            cc.unit = c.unit;
            cc.partFiles = c.parts;
            list << cc;
        }
        // The check sees the channels only as title and unit; the part files and windows reach the
        // thread separately through addInputChannel.
        check = checkDiagram(d, list);
        calc = std::make_unique<PerformCalculation>(timeInFirstColumn);
        finished = std::make_unique<QSignalSpy>(calc.get(), &PerformCalculation::blockCalculationFinished);
        labels = std::make_unique<QSignalSpy>(calc.get(), &PerformCalculation::updateBlockCalculationProgressLbl);
        for (const Channel &c : channels)
            calc->addInputChannel(c.parts, c.start, c.end, c.unit, c.key);
        calc->setDiagram(d);
        calc->setNodeList(check.order);
        // calculate() does the whole run in this thread, so the spies hold every emission once it
        // returns.
        calc->calculate();
    }
    // 99 marks a run whose finish did not arrive exactly once, kept apart from the codes 0, 1 and
    // -1 the tests expect.
    int error() const { return finished->size() == 1 ? finished->at(0).at(0).toInt() : 99; }
    // The first argument of each label signal, in emission order.
    QVector<int> labelFlags() const
    {
        QVector<int> flags;
        for (const QList<QVariant> &args : *labels)
            flags << args.at(0).toInt();
        return flags;
    }
};

class CalcThread : public ::testing::Test
{
protected:
    // A fresh temporary folder for each test, removed with the fixture.
    QTemporaryDir dir;
    QString folder() const { return dir.path(); }
    const QString ch1 = QStringLiteral("CH1:Current");
    const QString ch2 = QStringLiteral("CH2:Voltage");
};

// Input first, then each kind in the given order, then the output, each feeding the next; block
// indexes follow the data flow, unlike the hand-built diagrams of the ordering test.
DiagramSnapshot chainOf(const QString &inputKey, std::initializer_list<int> kinds)
{
    DiagramBuilder g;
    int previous = g.block(Input, inputKey);
    for (int kind : kinds) {
        const int b = g.block(kind);
        g.link(previous, b);
        previous = b;
    }
    g.link(previous, g.block(Output));
    return g.d;
}

} // namespace

TEST_F(CalcThread, ChargeOverThreePartFiles)
{
    const QStringList parts = writeChannel(folder(), "CHANNEL_0", 30, 10, [](int) { return 3.6; });
    // 30 samples, ten per part file, at times 100 to 129.
    CalcRun run(chainOf(ch1, {AmpHour}), {{parts, 100, 129, "A", ch1}});
    ASSERT_TRUE(run.check.ok());
    EXPECT_EQ(run.error(), 0);
    // The trace starts with 0 and ends with 11; between them each block run adds a 1 followed by
    // its kind, here 2 for the charge.
    EXPECT_EQ(run.calc->stateTrace(), (QVector<int>{0, 1, 2, 1, 11}));
    EXPECT_EQ(run.calc->resultKind(), 2);
    EXPECT_EQ(run.labelFlags(), QVector<int>{2});
    const QVector<double> total = run.calc->resultValues();
    // One result per interval, 29 from 30 samples, the last 29 s * 3.6 A / 3600 = 0.029 Ah.
    ASSERT_EQ(total.size(), 29);
    EXPECT_NEAR(total.last(), 0.029, 1e-12);
    EXPECT_EQ(run.calc->positiveValues(), total);
    EXPECT_TRUE(run.calc->negativeValues().isEmpty());
    EXPECT_EQ(run.calc->resultUnit(), "Ah");
    EXPECT_EQ(run.calc->openedFiles(), parts);

    // takeResults moves the result series out, leaving the thread's own empty.
    PerformCalculation::Results moved = run.calc->takeResults();
    EXPECT_EQ(moved.totalValues.size(), 29);
    EXPECT_EQ(moved.kind, 2);
    EXPECT_TRUE(run.calc->resultValues().isEmpty());
}

// Loading starts at the first line at or after the start and stops at the
// first line at or after the end, opening no part after it.
TEST_F(CalcThread, LoadedRangeAndPartsOpened)
{
    // Each value equals its sample index, so the first and last values loaded show which lines
    // were read.
    const QStringList parts = writeChannel(folder(), "CHANNEL_0", 40, 10, [](int k) { return k; });
    // Ending at 114.5 still loads the line at 115, the first at or after the end, and starting at
    // 102.5 first loads 103; starting in part 3 still opens every part before it.
    struct Case
    {
        const char *name;
        double start, end;
        int opened, first, last; // parts opened; first and last value loaded
    } cases[] = {
        {"whole channel", 100, 139, 4, 0, 39},
        {"end inside part 2 of 4", 100, 114, 2, 0, 14},
        {"end between two samples", 100, 114.5, 2, 0, 15},
        {"start between two samples of part 1", 102.5, 139, 4, 3, 39},
        {"start in part 3", 125, 131, 4, 25, 31},
    };
    for (const Case &c : cases) {
        DiagramBuilder g;
        const int in = g.block(Input, ch1), s = g.block(Sum), out = g.block(Output);
        g.link(in, s);
        // A sum with the constant 0 hands the loaded values on unchanged.
        g.link(g.constant(0.0f), s);
        g.link(s, out);
        CalcRun sum(g.d, {{parts, c.start, c.end, "A", ch1}});
        ASSERT_EQ(sum.error(), 0) << c.name;
        // Parts are expected to open from the first on, so the opened files form a leading slice
        // of the list.
        EXPECT_EQ(sum.calc->openedFiles(), parts.mid(0, c.opened)) << c.name;
        const QVector<double> v = sum.calc->resultValues();
        ASSERT_FALSE(v.isEmpty()) << c.name;
        EXPECT_EQ(v.first(), c.first) << c.name;
        EXPECT_EQ(v.last(), c.last) << c.name;
        EXPECT_EQ(v.size(), c.last - c.first + 1) << c.name;
    }
}

TEST_F(CalcThread, DamagedOrMissingPartFilesEndWithAMessage)
{
    struct Case
    {
        const char *name;
        QByteArray secondPart; // empty: the file is deleted
        QString key;
        QString detail;
    };
    const QByteArray good = "110.00000000000\t1700000110.000000000000\t1.000000\t0\r\n";
    const std::vector<Case> cases = {
        {"missing part", QByteArray(), kMissing, "CHANNEL_0.0_1"},
        {"long line", good + "111.0\t1700000111.0\t1.0\t" + QByteArray(70000, '7') + "\r\n", kDamaged, "line 2"},
    };
    // Lines that are no sample and times going back are read, not refused:
    // see MathToolAndFunctionsDialog in functions_alike_test.cpp.
    for (const Case &c : cases) {
        QTemporaryDir d;
        const QStringList parts = writeChannel(d.path(), "CHANNEL_0", 30, 10, [](int) { return 1.0; });
        // The second part is deleted in every case and, except for the missing one, written anew
        // with the case's bytes.
        QFile::remove(parts[1]);
        if (!c.secondPart.isEmpty()) {
            QFile f(parts[1]);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.secondPart);
        }
        CalcRun run(chainOf(ch1, {AmpHour}), {{parts, 100, 129, "A", ch1}});
        // A failed load ends with -1, goes straight from state 0 to 11, shows no block label and
        // has opened only the first two parts.
        EXPECT_EQ(run.error(), -1) << c.name;
        EXPECT_EQ(run.calc->errorKey(), c.key) << c.name;
        EXPECT_TRUE(run.calc->errorMessage().contains(c.detail))
            << c.name << ": " << run.calc->errorMessage().toStdString();
        EXPECT_EQ(run.calc->stateTrace(), (QVector<int>{0, 11})) << c.name;
        EXPECT_TRUE(run.labelFlags().isEmpty()) << c.name;
        EXPECT_EQ(run.calc->openedFiles(), parts.mid(0, 2)) << c.name;
    }
    // A folder in place of a part file cannot be read either.
    QTemporaryDir d;
    QStringList parts = writeChannel(d.path(), "CHANNEL_0", 10, 10, [](int) { return 1.0; });
    // The folder is listed after a good part and the window runs to 200, so reading goes on into
    // it.
    parts << d.path();
    CalcRun run(chainOf(ch1, {AmpHour}), {{parts, 100, 200, "A", ch1}});
    EXPECT_EQ(run.error(), -1);
    EXPECT_EQ(run.calc->errorKey(), kMissing);
}

TEST_F(CalcThread, MissingOperandsEndWithErrorOne)
{
    const QStringList a = writeChannel(folder(), "CHANNEL_0", 5, 10, [](int k) { return k; });
    const QStringList b = writeChannel(folder(), "CHANNEL_1", 5, 10, [](int k) { return k; });
    // A sum of two channels has no constant; the check lets a file's diagram through.
    CalcRun two(twoInputs(Sum, ch1, ch2), {{a, 100, 104, "A", ch1}, {b, 100, 104, "V", ch2}});
    EXPECT_EQ(two.error(), 1);
    EXPECT_EQ(two.calc->errorKey(), kOperand);
    EXPECT_EQ(two.calc->stateTrace(), (QVector<int>{0, 1, 11}));

    // A channel whose window holds no line: the node has no operand.
    CalcRun empty(chainOf(ch1, {Mean}), {{a, 500, 600, "A", ch1}});
    // The window 500 to 600 lies wholly past the samples at 100 to 104.
    EXPECT_EQ(empty.error(), 1);

    // A block kind without an operation.
    CalcRun curved(chainOf(ch1, {CurvedShape}), {{a, 100, 104, "A", ch1}});
    EXPECT_EQ(curved.error(), 1);
}

TEST_F(CalcThread, SumWithAConstantAndMeansOfParts)
{
    // Values -4 to 5 in three parts of at most four lines; adding 2 gives -2 to 7.
    const QStringList parts = writeChannel(folder(), "CHANNEL_0", 10, 4, [](int k) { return k - 4.0; });
    // The constant may come over either arrow.
    for (bool constantFirst : {true, false}) {
        DiagramBuilder g;
        const int in = g.block(Input, ch1), s = g.block(Sum), out = g.block(Output);
        const int c = g.constant(2.0f);
        g.link(constantFirst ? c : in, s);
        g.link(constantFirst ? in : c, s);
        g.link(s, out);
        CalcRun run(g.d, {{parts, 100, 109, "mV", ch1}});
        ASSERT_EQ(run.error(), 0);
        // Kind 8 marks a sum, and the input's unit passes through unchanged.
        EXPECT_EQ(run.calc->resultKind(), 8);
        EXPECT_EQ(run.calc->resultUnit(), "mV");
        EXPECT_EQ(run.calc->resultValues(), (QVector<double>{-2, -1, 0, 1, 2, 3, 4, 5, 6, 7}));
    }

    CalcRun mean(chainOf(ch1, {Mean}), {{parts, 100, 109, "mV", ch1}});
    ASSERT_EQ(mean.error(), 0);
    EXPECT_EQ(mean.calc->resultKind(), 5);
    EXPECT_EQ(mean.calc->resultUnit(), "mV");

    // Charge, then a rolling mean of each of its three parts; the kind stays charge.
    const QStringList amps = writeChannel(folder(), "CHANNEL_1", 8, 10, [](int k) { return k % 2 ? 3600.0 : -1800.0; });
    // Currents alternate -1800 and 3600 A, so the charge has both a positive and a negative part.
    CalcRun rolled(chainOf(ch1, {AmpHour, RollingAverage}), {{amps, 100, 107, "A", ch1}});
    ASSERT_EQ(rolled.error(), 0);
    EXPECT_EQ(rolled.calc->resultKind(), 2);
    EXPECT_EQ(rolled.calc->resultUnit(), "Ah");
    // One label for the charge, then three for the rolling mean, one for each of its positive,
    // negative and total parts.
    EXPECT_EQ(rolled.labelFlags(), (QVector<int>{2, 6, 6, 6}));
    const CalculationNode &charge = rolled.calc->nodes()[0];
    // The rolling mean keeps the times of the series it smooths.
    EXPECT_EQ(rolled.calc->positiveTimes(), charge.positiveTimes);
    EXPECT_EQ(rolled.calc->negativeTimes(), charge.negativeTimes);
    EXPECT_EQ(rolled.calc->resultTimes(), charge.totalTimes);
    ASSERT_GE(rolled.calc->positiveValues().size(), 2);
    // The second output of a rolling mean is the mean of the first two inputs.
    EXPECT_NEAR(rolled.calc->positiveValues()[1], (charge.positiveValues[0] + charge.positiveValues[1]) / 2, 1e-12);
}

// The two diagrams the former ordering got wrong now run feeders first.
TEST_F(CalcThread, WrongOrderExamplesRunFeedersFirst)
{
    // 400 samples, 100 per part, every 0.01 s from 0; the sine's period is 50 samples.
    const QStringList parts =
        writeChannel(folder(), "CHANNEL_0", 400, 100, [](int k) { return 2.0 * std::sin(2 * M_PI * k / 50.0); }, 0.0, 0.01);
    {
        // input -> mean -> rolling mean -> sum (with a constant) -> output, the sum first on the scene.
        DiagramBuilder g;
        // Blocks are created in scene order, the sum first, so their indexes run against the data
        // flow.
        const int s = g.block(Sum), r = g.block(RollingAverage), m = g.block(Mean), in = g.block(Input, ch1);
        const int out = g.block(Output);
        g.link(in, m);
        g.link(m, r);
        g.link(r, s);
        g.link(g.constant(1.0f), s);
        g.link(s, out);
        CalcRun run(g.d, {{parts, 0, 3.99, "A", ch1}});
        ASSERT_TRUE(run.check.ok());
        ASSERT_EQ(run.error(), 0);
        // Kinds 5, 6 and 8 in the trace show mean, rolling mean and sum running in feeder order
        // whatever their indexes.
        EXPECT_EQ(run.calc->stateTrace(), (QVector<int>{0, 1, 5, 1, 6, 1, 8, 1, 11}));
        // nodes()[1] is the rolling mean, second in run order; the sum after it keeps its length.
        EXPECT_EQ(run.calc->resultValues().size(), run.calc->nodes()[1].totalValues.size());
    }
    {
        // input -> charge -> mean -> rolling mean -> effective value -> output,
        // scene order effective value, rolling mean, mean, charge.
        DiagramBuilder g;
        const int e = g.block(EffectiveResult), r = g.block(RollingAverage), m = g.block(Mean), ah = g.block(AmpHour);
        const int in = g.block(Input, ch1), out = g.block(Output);
        g.d.blocks[e].offset = 0.0f;
        g.chain({in, ah, m, r, e, out});
        // A cosine current: its charge swings around zero.
        const QStringList cosine = writeChannel(folder(), "CHANNEL_1", 400, 100,
                                                [](int k) { return std::cos(2 * M_PI * k / 50.0); }, 0.0, 0.01);
        CalcRun run(g.d, {{cosine, 0, 3.99, "A", ch1}});
        ASSERT_TRUE(run.check.ok());
        ASSERT_EQ(run.error(), 0);
        // Kinds 2, 5, 6 and 7: charge, mean, rolling mean, effective value, again in feeder order.
        EXPECT_EQ(run.calc->stateTrace(), (QVector<int>{0, 1, 2, 1, 5, 1, 6, 1, 7, 1, 11}));
        EXPECT_EQ(run.check.resultBlock, e);
        // Every node found its feeder filled; the effective value is handed over.
        for (const CalculationNode &n : run.calc->nodes())
            EXPECT_FALSE(n.totalTimes.isEmpty()) << n.block;
        // The result handed over is the last node's, and that node belongs to the effective value
        // block.
        EXPECT_EQ(run.calc->resultTimes(), run.calc->nodes().last().totalTimes);
        EXPECT_EQ(run.calc->nodes().last().block, e);
    }
}

TEST_F(CalcThread, UnitPrefixesAreScaled)
{
    // 2000 mA scales to 2 A; times 12 V gives 24 W.
    const QStringList i = writeChannel(folder(), "CHANNEL_0", 4, 10, [](int) { return 2000.0; }); // mA
    const QStringList u = writeChannel(folder(), "CHANNEL_1", 4, 10, [](int) { return 12.0; });   // V
    // twoInputs puts its first channel, the voltage, on the first arrow into the power block.
    CalcRun run(twoInputs(Power, ch2, ch1), {{i, 100, 103, "mA", ch1}, {u, 100, 103, "V", ch2}});
    ASSERT_TRUE(run.check.ok());
    ASSERT_EQ(run.error(), 0);
    EXPECT_EQ(run.calc->resultKind(), 3);
    EXPECT_EQ(run.calc->resultUnit(), "W");
    const QVector<double> w = run.calc->resultValues();
    ASSERT_EQ(w.size(), 4);
    for (double v : w)
        EXPECT_NEAR(v, 24.0, 1e-12);
}

TEST_F(CalcThread, NonFiniteResultsAreLeftOut)
{
    // Values -2 to 2 over the constant 0 give -inf, -inf, NaN, inf, inf; all five are dropped, the
    // run still ends with 0, and droppedSamples reports the count.
    const QStringList parts = writeChannel(folder(), "CHANNEL_0", 5, 10, [](int k) { return k - 2.0; });
    DiagramBuilder g;
    const int in = g.block(Input, ch1), q = g.block(Quotient), out = g.block(Output);
    g.link(in, q);
    g.link(g.constant(0.0f), q);
    g.link(q, out);
    CalcRun run(g.d, {{parts, 100, 104, "A", ch1}});
    ASSERT_EQ(run.error(), 0);
    EXPECT_EQ(run.calc->resultKind(), 10);
    EXPECT_TRUE(run.calc->resultValues().isEmpty());
    EXPECT_EQ(run.calc->droppedSamples(), 5);
}

// Numbers in part files do not depend on the user's locale.
TEST_F(CalcThread, GermanLocaleReadsTheSameNumbers)
{
    const QStringList parts = writeChannel(folder(), "CHANNEL_0", 4, 10, [](int k) { return 12.5 + k; });
    // The current locale name is copied into a string before setlocale can change it.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // A failed setlocale leaves the locale as it was, so skipping here needs no restore.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale installed";
    CalcRun run(chainOf(ch1, {Mean}), {{parts, 100, 103, "A", ch1}});
    // Restored before any assertion, so a failure cannot leave later tests in the German locale.
    std::setlocale(LC_ALL, before.c_str());
    ASSERT_EQ(run.error(), 0);
    // One block of 2 samples before the last block: mean of 12.5 and 13.5.
    EXPECT_EQ(run.calc->resultValues(), QVector<double>{13.0});
}

// On its own thread, with every signal connected before the start, the finish
// arrives even when the run fails at once.
TEST_F(CalcThread, RunsOnItsThreadAndCanBeStopped)
{
    const QStringList parts = writeChannel(folder(), "CHANNEL_0", 30, 10, [](int) { return 3.6; });
    const DiagramSnapshot d = chainOf(ch1, {AmpHour});
    // The check gets the title and unit that "CH1:Current" yields in CalcRun.
    const DiagramCheck check = checkDiagram(d, {channel("Current", "A")});
    ASSERT_TRUE(check.ok());

    PerformCalculation calc(true);
    QSignalSpy started(&calc, &PerformCalculation::startBlockCalculation);
    QSignalSpy progress(&calc, &PerformCalculation::updateBlockCalculationProgress);
    QSignalSpy finished(&calc, &PerformCalculation::blockCalculationFinished);
    calc.addInputChannel(parts, 100, 129, "A", ch1);
    calc.setDiagram(d);
    calc.setNodeList(check.order);
    // start() runs the work on the object's own thread; every spy is already in place.
    calc.start();
    // The spy's wait runs the event loop until the finish arrives or two minutes pass; calc.wait()
    // then joins the thread before its results are read.
    ASSERT_TRUE(finished.wait(120000));
    calc.wait();
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
    EXPECT_EQ(progress.first().at(0).toInt(), 3 << 16);
    EXPECT_NEAR(calc.takeResults().totalValues.last(), 0.029, 1e-12);

    PerformCalculation stopped(true);
    QSignalSpy stoppedFinish(&stopped, &PerformCalculation::blockCalculationFinished);
    stopped.addInputChannel(parts, 100, 129, "A", ch1);
    stopped.setDiagram(d);
    stopped.setNodeList(check.order);
    // A stop asked for before the start ends the run at once with -1 and the stopped key, and the
    // finish signal still arrives.
    stopped.requestStop();
    stopped.start();
    ASSERT_TRUE(stoppedFinish.wait(120000));
    EXPECT_EQ(stoppedFinish.at(0).at(0).toInt(), -1);
    stopped.wait();
    EXPECT_EQ(stopped.errorKey(), "Tk:Evrin-Viewer:MATH_TOOL_CALCULATION_STOPPED");
}
