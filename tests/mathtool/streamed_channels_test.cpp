// Derived channels computed as a stream and written chunk by chunk give the
// very same recording folder as the whole series computed first and then
// written by the derived-channel job: the functions dialog's engine and the
// math tool, both x modes, on recordings whose time steps back and that hold
// lines that are no sample, across many chunk, input-part and output-part
// ends.
#include "analysis/chargeengines.h"
#include "calc_fixture.h"
#include "mathtool/performcalculation.h"
#include "recording/import/clogobj.h"
#include "recording/import/derivedchannels.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

using namespace calc;

namespace {

const double kBase = 1700000000.0;

// A recording folder: "Record.dat", "Dict.lib" and the part files of a
// current (CHANNEL_1, mA) and a voltage (CHANNEL_2, V).
class Recording
{
public:
    // Lines of one part file: a sample "relative TAB absolute TAB value TAB 0",
    // or a text as it stands.
    struct Line
    {
        double t = 0;
        double value = 0;
        const char *text = nullptr;
    };
    using Parts = std::vector<std::vector<Line>>;

    Recording(const Parts &current, const Parts &voltage, bool named)
    {
        const char *stems[2] = {named ? "CHANNEL_1_mA" : "CHANNEL_1", named ? "CHANNEL_2_V" : "CHANNEL_2"};
        QByteArray dict;
        for (int c = 0; c < 2; ++c) {
            const Parts &parts = c == 0 ? current : voltage;
            for (std::size_t p = 0; p < parts.size(); ++p) {
                const QString name = QStringLiteral("%1.0_%2").arg(stems[c]).arg(p);
                QByteArray bytes;
                char buffer[128];
                bool first = true;
                for (const Line &l : parts[p]) {
                    if (l.text) {
                        bytes += l.text;
                        continue;
                    }
                    std::snprintf(buffer, sizeof buffer, "%.11f\t%.12f\t%f\t0\r\n", l.t, kBase + l.t, l.value);
                    bytes += buffer;
                    if (first) {
                        std::snprintf(buffer, sizeof buffer, "\t%.12f\t%.8f\r\n", kBase + l.t, l.t);
                        dict += name.toLatin1();
                        dict += buffer;
                        first = false;
                    }
                }
                write(name, bytes);
                (c == 0 ? m_current : m_voltage) << m_dir.filePath(name);
            }
        }
        write("Dict.lib", dict);
        write("Record.dat", "[Language]\r\nLang=ENG\r\n\r\n[Channel]\r\nCH1=CHANNEL_1\r\nCH2=CHANNEL_2\r\n\r\n"
                            "[CHANNEL_1]\r\nLevelNum=0\r\nName=I\r\nUnit=I [mA]\r\n\r\n"
                            "[CHANNEL_2]\r\nLevelNum=0\r\nName=U\r\nUnit=U [V]\r\n\r\n");
    }

    QString folder() const { return m_dir.path(); }
    const QStringList &current() const { return m_current; }
    const QStringList &voltage() const { return m_voltage; }

    // A second folder with the same files, for the other way of writing.
    QString copy(QTemporaryDir &into) const
    {
        // Plain copies: QFile::copy syncs every file to the disk.
        const QDir from(m_dir.path());
        for (const QString &name : from.entryList(QDir::Files)) {
            QFile in(from.filePath(name)), out(QDir(into.path()).filePath(name));
            if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
                out.write(in.readAll());
        }
        return into.path();
    }

private:
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile f(m_dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QTemporaryDir m_dir;
    QStringList m_current, m_voltage;
};

// Every file of a folder by name.
std::map<QString, QByteArray> filesOf(const QString &folder)
{
    std::map<QString, QByteArray> files;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files)) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            files[name] = f.readAll();
    }
    return files;
}

void expectSameFolder(const QString &expected, const QString &actual)
{
    const auto a = filesOf(expected), b = filesOf(actual);
    QStringList namesA, namesB;
    for (const auto &f : a)
        namesA << f.first;
    for (const auto &f : b)
        namesB << f.first;
    ASSERT_EQ(namesB, namesA);
    for (const auto &f : a)
        EXPECT_TRUE(b.at(f.first) == f.second) << "differs: " << f.first.toStdString();
}

// The way of today: the whole series held, then the derived-channel job.
struct HeldPart
{
    QVector<double> times, values;
    QString name;
};
int writeHeld(const QString &folder, const std::vector<HeldPart> &parts, const QString &unit, bool named)
{
    CLogObj job;
    job.setFinishPause(0);
    job.setJob(0, folder, CLogObj::DerivedChannelsJob);
    job.setDestination(folder);
    for (const HeldPart &p : parts)
        if (!p.times.isEmpty())
            job.addFunctionChannel(std::vector<double>(p.times.begin(), p.times.end()),
                                   std::vector<double>(p.values.begin(), p.values.end()), unit, p.name, named);
    QSignalSpy finished(&job, &CLogObj::finishedFunc);
    job.runJob();
    return finished.size() == 1 ? finished.at(0).at(0).toInt() : -99;
}

const char *const kPartNames[3] = {"Plus", "Minus", "All"};

recording::DerivedTarget targetOf(const QString &folder, bool named, std::initializer_list<int> parts)
{
    recording::DerivedTarget t;
    t.folder = folder;
    t.named = named;
    for (int p : parts)
        t.channels.push_back({p, QString::fromLatin1(kPartNames[p])});
    return t;
}

// A current in mA that steps back in time inside a part and across parts,
// with a "nan" line and a short line; a voltage with a line of "nan"s. The
// pattern repeats `repeat` times, `perPart` repeats to a pair of part files.
Recording::Parts currentParts(int repeat, bool alwaysNegative = false, int perPart = 1)
{
    Recording::Parts parts;
    double t0 = 100.0;
    for (int r = 0; r < repeat; ++r) {
        if (r % perPart == 0)
            parts.resize(parts.size() + 2);
        std::vector<Recording::Line> &a = parts[parts.size() - 2], &b = parts.back();
        for (int k = 0; k < 12; ++k)
            a.push_back({t0 + 0.5 * k, alwaysNegative ? -1300.0 * std::fabs(std::sin(k + r)) - 1.0
                                                      : 1000.0 * std::sin(k + r) + 250.0});
        a.push_back({0, 0, "105.50000000000\t1700000105.500000000000\tnan\t0\r\n"});
        a.push_back({0, 0, "106.0\t1700000106.0\r\n"});
        for (int k = 0; k < 6; ++k) // back by 1.5 s
            a.push_back({t0 + 4.0 + 0.5 * k, alwaysNegative ? -800.0 - k : -800.0 + 300.0 * k});
        for (int k = 0; k < 8; ++k) // back again, across the part boundary
            b.push_back({t0 + 5.5 + 0.5 * k, alwaysNegative ? -120.0 * (k % 3) - 1 : 120.0 * (k % 3) - 100.0});
        t0 += 9.5;
    }
    return parts;
}

Recording::Parts voltageParts(int repeat, int perPart = 1)
{
    Recording::Parts parts;
    double t0 = 99.75;
    for (int r = 0; r < repeat; ++r) {
        if (r % perPart == 0)
            parts.resize(parts.size() + 2);
        std::vector<Recording::Line> &a = parts[parts.size() - 2], &b = parts.back();
        for (int k = 0; k < 9; ++k)
            a.push_back({t0 + 1.0 * k, 12.0 + 0.25 * k});
        a.push_back({0, 0, "nan\tnan\tnan\t0\r\n"});
        for (int k = 0; k < 6; ++k)
            b.push_back({t0 + 3.25 + 0.75 * k, 11.0 - 0.5 * k});
        t0 += 9.5;
    }
    return parts;
}

// Small chunks, so that every series crosses many chunk ends.
struct SmallChunks
{
    SmallChunks() { recording::DerivedChannelsWriter::setChunkSamples(3); }
    ~SmallChunks() { recording::DerivedChannelsWriter::setChunkSamples(0); }
};

// The functions dialog's engine: streamed into the recording, against the
// series held and then written as the window writes them.
void compareFunctions(const Recording &rec, analysis::FunctionMode mode, bool seconds, bool named,
                      std::initializer_list<int> parts)
{
    QTemporaryDir other;
    const QString streamed = rec.copy(other);
    const analysis::FunctionInput current{rec.current(), -1e12, 1e12, false, analysis::functionScale(1.0, 1e-3)};
    const analysis::FunctionInput voltage{rec.voltage(), -1e12, 1e12, false, analysis::functionScale(1.0, 1.0)};

    const auto held = analysis::computeFunctionsFromFiles(mode, current, voltage, seconds);
    ASSERT_EQ(held.code, analysis::FunctionsResult::Code::Done);
    const auto &s = held.series;
    const QVector<double> times[3] = {seconds ? s.positiveAbsolute : s.positiveTimes,
                                      seconds ? s.negativeAbsolute : s.negativeTimes,
                                      seconds ? s.totalAbsolute : s.totalTimes};
    const QVector<double> values[3] = {s.positiveValues, s.negativeValues, s.totalValues};
    std::vector<HeldPart> chosen;
    for (int p : parts)
        chosen.push_back({times[p], values[p], QString::fromLatin1(kPartNames[p])});
    const QString unit = QString::fromLatin1(analysis::functionUnit(mode));
    ASSERT_EQ(writeHeld(rec.folder(), chosen, unit, named), 1);

    const auto r = analysis::writeFunctionsIntoRecording(mode, current, voltage, seconds,
                                                         targetOf(streamed, named, parts));
    ASSERT_EQ(r.code, analysis::FunctionsResult::Code::Done);
    expectSameFolder(rec.folder(), streamed);
    // What the plot's configuration needs comes with the channels.
    int k = 0;
    for (int p : parts) {
        if (times[p].isEmpty())
            continue;
        ASSERT_LT(std::size_t(k), r.written.channels.size());
        const recording::WrittenChannel &c = r.written.channels[std::size_t(k++)];
        const analysis::Extremes e = analysis::extremesOf(values[p]);
        EXPECT_EQ(c.written, values[p].size());
        EXPECT_EQ(c.minimum, e.minimum);
        EXPECT_EQ(c.maximum, e.maximum);
        EXPECT_EQ(c.name, QString::fromLatin1(kPartNames[p]));
    }
    EXPECT_EQ(std::size_t(k), r.written.channels.size());
}

// One block; a constant (0.5 for a quotient, else 4) comes on the first arrow.
DiagramSnapshot diagramOf(int kind, int bufferSize = 3, bool voltageFirst = false)
{
    return oneBlockDiagram(kind, bufferSize, voltageFirst, kind == Quotient ? 0.5f : 4.0f, true);
}

struct MathRun
{
    std::unique_ptr<PerformCalculation> calc;
    int error = -99;
};

MathRun runMath(const Recording &rec, const DiagramSnapshot &d, bool seconds, const recording::DerivedTarget *target,
                calcstream::Plan *plan = nullptr)
{
    CalculationChannel ci = channel("I", "mA"), cv = channel("U", "V");
    ci.partFiles = rec.current();
    cv.partFiles = rec.voltage();
    const DiagramCheck check = checkDiagram(d, {ci, cv});
    EXPECT_TRUE(check.ok()) << check.messageKeys.join(' ').toStdString();
    MathRun run;
    run.calc = std::make_unique<PerformCalculation>(seconds);
    run.calc->addInputChannel(rec.current(), -1e12, 1e12, "mA", "CH1:I");
    run.calc->addInputChannel(rec.voltage(), -1e12, 1e12, "V", "CH2:U");
    run.calc->setDiagram(d);
    run.calc->setNodeList(check.order);
    if (plan)
        *plan = run.calc->plan();
    if (target)
        run.calc->setDestination(*target);
    QSignalSpy finished(run.calc.get(), &PerformCalculation::blockCalculationFinished);
    run.calc->calculate();
    run.error = finished.size() == 1 ? finished.at(0).at(0).toInt() : -99;
    return run;
}

// The math tool: streamed (or, for what does not stream, computed whole and
// written by the same writer) against the result held and handed to the job.
void compareMath(const Recording &rec, const DiagramSnapshot &d, bool seconds, bool named, bool streamable = true)
{
    QTemporaryDir other;
    const QString streamed = rec.copy(other);
    MathRun whole = runMath(rec, d, seconds, nullptr);
    ASSERT_EQ(whole.error, 0);
    const int kind = whole.calc->resultKind();
    PerformCalculation::Results held = whole.calc->takeResults();
    std::vector<HeldPart> parts;
    recording::DerivedTarget target = targetOf(streamed, named, {});
    if (kind >= 2 && kind <= 4) {
        parts = {{held.positiveTimes, held.positiveValues, kPartNames[0]},
                 {held.negativeTimes, held.negativeValues, kPartNames[1]},
                 {held.totalTimes, held.totalValues, kPartNames[2]}};
        target = targetOf(streamed, named, {0, 1, 2});
    } else {
        parts = {{held.totalTimes, held.totalValues, kPartNames[2]}};
        target = targetOf(streamed, named, {2});
    }
    const QString unit = PerformCalculation::unitOfKind(kind, held.unit);
    ASSERT_EQ(writeHeld(rec.folder(), parts, unit, named), 1);

    calcstream::Plan plan;
    MathRun run = runMath(rec, d, seconds, &target, &plan);
    EXPECT_EQ(plan.streamable, streamable);
    EXPECT_EQ(plan.kind, kind);
    EXPECT_EQ(PerformCalculation::unitOfKind(plan.kind, plan.unit), unit);
    ASSERT_EQ(run.error, 0) << run.calc->errorKey().toStdString() << " " << run.calc->errorMessage().toStdString();
    EXPECT_EQ(run.calc->resultKind(), kind);
    // Its report counts the same values left out.
    EXPECT_EQ(run.calc->droppedSamples(), whole.calc->droppedSamples());
    expectSameFolder(rec.folder(), streamed);
}

} // namespace

TEST(StreamedChannels, FunctionsEngineWritesWhatTheHeldSeriesGive)
{
    SmallChunks chunks;
    const struct
    {
        analysis::FunctionMode mode;
        const char *name;
    } modes[] = {{analysis::FunctionMode::Charge, "charge"},
                 {analysis::FunctionMode::Power, "power"},
                 {analysis::FunctionMode::Energy, "energy"}};
    for (const bool seconds : {true, false}) {
        for (const auto &m : modes) {
            SCOPED_TRACE(testing::Message() << m.name << (seconds ? ", seconds" : ", date"));
            const Recording rec(currentParts(3), voltageParts(3), !seconds);
            compareFunctions(rec, m.mode, seconds, !seconds, {0, 1, 2});
            // The total alone.
            const Recording again(currentParts(2), voltageParts(2), false);
            compareFunctions(again, m.mode, seconds, false, {2});
        }
    }
    // A current that is never positive: the positive part stays empty, and the
    // parts after it take the numbers on, as when the empty part is left out.
    const Recording negative(currentParts(2, true), voltageParts(2), true);
    compareFunctions(negative, analysis::FunctionMode::Charge, true, true, {0, 1, 2});
}

TEST(StreamedChannels, MathToolWritesWhatTheHeldResultGives)
{
    SmallChunks chunks;
    for (const bool seconds : {true, false}) {
        SCOPED_TRACE(seconds ? "seconds" : "date");
        const Recording rec(currentParts(3), voltageParts(3), seconds);
        for (const int kind : {AmpHour, Power, Energy, Mean, RollingAverage, Sum, Product}) {
            SCOPED_TRACE(kind);
            compareMath(rec, diagramOf(kind), seconds, seconds);
        }
        // The lines that are no sample are counted for the report: per
        // repeat a "nan" and a short line of the current, a "nan" line of
        // the voltage; streamed, only the inputs the diagram reads count.
        for (const auto &c : {std::make_pair(int(AmpHour), 6LL), std::make_pair(int(Power), 9LL)}) {
            QTemporaryDir other;
            const recording::DerivedTarget target = targetOf(rec.copy(other), false, {0, 1, 2});
            EXPECT_EQ(runMath(rec, diagramOf(c.first), seconds, &target).calc->skippedInputLines(), c.second);
            EXPECT_EQ(runMath(rec, diagramOf(c.first), seconds, nullptr).calc->skippedInputLines(), 9LL);
        }
        // The voltage on the first arrow; windows summed anew and slid; a
        // rolling depth beyond the samples.
        compareMath(rec, diagramOf(Quotient), seconds, seconds);
        compareMath(rec, diagramOf(Power, 3, true), seconds, seconds);
        for (const int depth : {1, 2, 32, 33, 40, 500})
            compareMath(rec, diagramOf(RollingAverage, depth), seconds, seconds);
        compareMath(rec, diagramOf(Mean, 7), seconds, seconds);

        // Chains: the means of each part of a charge, an energy summed with a
        // constant, and a rolling mean of a mean of a channel.
        DiagramBuilder g;
        const int i = g.block(Input, "CH1:I"), ah = g.block(AmpHour), roll = g.block(RollingAverage);
        g.d.blocks[roll].bufferSize = 40;
        g.chain({i, ah, roll, g.block(Output)});
        compareMath(rec, g.d, seconds, false);

        DiagramBuilder e;
        const int ci = e.block(Input, "CH1:I"), cu = e.block(Input, "CH2:U"), wh = e.block(Energy);
        const int sum = e.block(Sum), mean = e.block(Mean);
        e.d.blocks[mean].bufferSize = 2;
        e.link(cu, wh);
        e.link(ci, wh);
        e.link(wh, mean);
        e.link(mean, sum);
        e.link(e.constant(-2.5f), sum);
        e.link(sum, e.block(Output));
        compareMath(rec, e.d, seconds, true);

        // The effective value does not stream: computed whole, written the same way.
        compareMath(rec, diagramOf(EffectiveResult, 2), seconds, false, false);
    }
}

// Long series: the new channels run over several part files and a coarser
// level, written chunk by chunk in the default chunk size.
TEST(StreamedChannels, LongSeriesCrossPartFilesAndLevels)
{
    const Recording rec(currentParts(4200, false, 1500), voltageParts(4200, 1500), false);
    compareFunctions(rec, analysis::FunctionMode::Charge, true, false, {0, 1, 2});
    compareMath(rec, diagramOf(Power), false, true);
    // Parsed ahead, the voltage's stamps are not converted when the time is
    // field 1: the same channels.
    compareMath(rec, diagramOf(Energy), true, false);
    ASSERT_TRUE(filesOf(rec.folder()).count("CHANNEL_5.1_0")) << "the charge's total reached level 1";
}

// A job that cannot finish leaves the recording as it was, and tells why as
// the whole-series run does: a missing or damaged part file (also one the
// current never reaches in power, as the thread loads every input whole), an
// operand without samples, a stop, a result without a finite value, a part
// file that cannot be written.
TEST(StreamedChannels, FailuresLeaveTheRecordingAsItWas)
{
    SmallChunks chunks;
    const Recording rec(currentParts(3), voltageParts(3), false);
    const auto before = filesOf(rec.folder());
    auto unchanged = [&] {
        const auto now = filesOf(rec.folder());
        EXPECT_TRUE(now == before) << "the folder changed";
    };
    const recording::DerivedTarget all = targetOf(rec.folder(), false, {0, 1, 2});

    // The math tool tells what the thread loading input after input would.
    struct Case
    {
        const char *what;
        std::function<void(QStringList &current, QStringList &voltage)> damage;
        DiagramSnapshot diagram;
    };
    QTemporaryDir scratch;
    const QString longLine = QDir(scratch.path()).filePath("long");
    {
        QFile f(longLine);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("110.0\t1700000110.0\t" + QByteArray(70000, '1') + "\t0\r\n");
    }
    const Case cases[] = {
        {"a missing current part", [](QStringList &c, QStringList &) { c[2] += "-gone"; }, diagramOf(AmpHour)},
        {"a damaged voltage part", [&](QStringList &, QStringList &v) { v[3] = longLine; }, diagramOf(Power)},
        {"both", [&](QStringList &c, QStringList &v) { c[4] += "-gone"; v[1] = longLine; }, diagramOf(Energy)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QStringList current = rec.current(), voltage = rec.voltage();
        c.damage(current, voltage);
        auto run = [&](const recording::DerivedTarget *target) {
            const DiagramCheck check = checkDiagram(c.diagram, {channel("I", "mA"), channel("U", "V")});
            auto calc = std::make_unique<PerformCalculation>(true);
            calc->addInputChannel(current, -1e12, 1e12, "mA", "CH1:I");
            calc->addInputChannel(voltage, -1e12, 1e12, "V", "CH2:U");
            calc->setDiagram(c.diagram);
            calc->setNodeList(check.order);
            if (target)
                calc->setDestination(*target);
            calc->calculate();
            return calc;
        };
        const auto whole = run(nullptr);
        const auto streamed = run(&all);
        EXPECT_EQ(whole->error(), -1);
        EXPECT_EQ(streamed->error(), -1);
        EXPECT_EQ(streamed->errorKey(), whole->errorKey());
        EXPECT_EQ(streamed->errorMessage(), whole->errorMessage());
        unchanged();

        // The functions dialog passes a long line by as no sample; a missing
        // current part fails it.
        if (current != rec.current()) {
            const analysis::FunctionInput ci{current, -1e12, 1e12, false, 1e-3};
            const analysis::FunctionInput cu{voltage, -1e12, 1e12, false, 1.0};
            const auto dialog =
                analysis::writeFunctionsIntoRecording(analysis::FunctionMode::Energy, ci, cu, true, all);
            EXPECT_EQ(dialog.code, analysis::FunctionsResult::Code::OpenFailed);
            EXPECT_EQ(dialog.failedPath, current[current.size() > 4 && current[4].endsWith("-gone") ? 4 : 2]);
            unchanged();
        }
    }

    // An operand without samples: the input's window lies after its data.
    {
        const DiagramSnapshot d = diagramOf(Mean);
        const DiagramCheck check = checkDiagram(d, {channel("I", "mA"), channel("U", "V")});
        PerformCalculation calc(true);
        calc.addInputChannel(rec.current(), 1e9, 2e9, "mA", "CH1:I");
        calc.setDiagram(d);
        calc.setNodeList(check.order);
        calc.setDestination(all);
        calc.calculate();
        EXPECT_EQ(calc.error(), 1);
        EXPECT_EQ(calc.errorKey(), QStringLiteral("Tk:Evrin-Viewer:MATH_TOOL_DIAGRAM_ERROR_26"));
        unchanged();
    }
    // Stopped before it starts.
    {
        const DiagramSnapshot d = diagramOf(AmpHour);
        const DiagramCheck check = checkDiagram(d, {channel("I", "mA"), channel("U", "V")});
        PerformCalculation calc(false);
        calc.addInputChannel(rec.current(), -1e12, 1e12, "mA", "CH1:I");
        calc.setDiagram(d);
        calc.setNodeList(check.order);
        calc.setDestination(all);
        calc.requestStop();
        calc.calculate();
        EXPECT_EQ(calc.error(), -1);
        EXPECT_EQ(calc.errorKey(), QStringLiteral("Tk:Evrin-Viewer:MATH_TOOL_CALCULATION_STOPPED"));
        unchanged();

        std::atomic<bool> abort{true};
        const analysis::FunctionInput ci{rec.current(), -1e12, 1e12, false, 1e-3};
        const auto dialog =
            analysis::writeFunctionsIntoRecording(analysis::FunctionMode::Charge, ci, {}, true, all, {}, &abort);
        EXPECT_EQ(dialog.code, analysis::FunctionsResult::Code::Aborted);
        unchanged();
    }
    // A quotient by 0: no finite value, nothing to write.
    {
        DiagramSnapshot d = diagramOf(Quotient);
        for (DiagramSnapshot::Block &b : d.blocks)
            if (b.kind == Constant)
                b.offset = 0.0f;
        const MathRun run = runMath(rec, d, true, &all);
        EXPECT_EQ(run.error, 2);
        EXPECT_EQ(run.calc->errorKey(), QStringLiteral("Tk:Evrin-Viewer:DERIVED_EMPTY_RESULT"));
        EXPECT_GT(run.calc->droppedSamples(), 0);
        unchanged();
    }
    // A part file that cannot be written: a directory in its place (the
    // folder then holds it, and nothing else new).
    {
        ASSERT_TRUE(QDir(rec.folder()).mkdir("CHANNEL_4.0_0"));
        const MathRun run = runMath(rec, diagramOf(AmpHour), true, &all);
        EXPECT_EQ(run.error, -1);
        EXPECT_EQ(run.calc->errorKey(), QStringLiteral("Tk:Evrin-Viewer:EXPORT_ERROR_FUNC_MSG"));
        unchanged();
        const analysis::FunctionInput ci{rec.current(), -1e12, 1e12, false, 1e-3};
        const auto dialog = analysis::writeFunctionsIntoRecording(analysis::FunctionMode::Charge, ci, {}, true, all);
        EXPECT_EQ(dialog.code, analysis::FunctionsResult::Code::WriteFailed);
        unchanged();
        // With the positive part left out, the negative part takes number 3,
        // the total number 4 (blocked): renumbered parts are taken back too.
        const auto two = analysis::writeFunctionsIntoRecording(analysis::FunctionMode::Charge, ci, {}, true,
                                                               targetOf(rec.folder(), false, {1, 2}));
        EXPECT_EQ(two.code, analysis::FunctionsResult::Code::WriteFailed);
        unchanged();
    }
}
