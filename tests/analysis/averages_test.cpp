// Block and rolling means: the formulas on arrays, the O(n) rolling sum
// against direct sums, and the workers on recordings of our own import with
// the derived-channel job writing their results.
#include "analysisfixture.h"

#include "analysis/averagehandler.h"
#include "analysis/averages.h"
#include "analysis/functionsrawdata.h"
#include "analysis/windowreader.h"
#include "plot/framework/plotcurve.h"
#include "plot/graphicconfig.h"
#include "recording/import/clogobj.h"

#include <QFile>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <random>

using analysistest::ImportedRecording;
using V = QVector<double>;

namespace {

// Gives first, first + 1, …, first + n - 1. It serves as both times and values, so the expected
// means follow by plain arithmetic.
V iota(int n, double first = 0.0)
{
    V v;
    for (int i = 0; i < n; ++i)
        v.append(first + i);
    return v;
}

void runToEnd(QThread &worker)
{
    worker.start();
    // An ASSERT in this helper returns only from the helper; a worker still running after 60 s
    // fails the test.
    ASSERT_TRUE(worker.wait(60000));
}

// Runs an averaging worker without its pauses: the codes it finished with.
QList<int> finishCodes(AverageHandler &handler)
{
    handler.setPauses(0, 0);
    // The spy is attached before the thread starts, so no finish emission is missed.
    QSignalSpy finished(&handler, &AverageHandler::finishedAverage);
    runToEnd(handler);
    QList<int> codes;
    for (const QList<QVariant> &signal : finished)
        codes << signal.at(0).toInt();
    return codes;
}

} // namespace

TEST(BlockMeans, PointsStampedWithTheSampleAfterTheirBlock)
{
    struct Case
    {
        int count, n;
        V times, means;
    } cases[] = {
        {10, 5, {5}, {2}},                       // samples 5..9 dropped
        {11, 5, {5, 10}, {2, 7}},
        {3, 2, {2}, {0.5}},
        {5, 5, {}, {}},                          // count <= N: nothing
        {4, 5, {}, {}},
        {0, 2, {}, {}},
    };
    // For 10 samples with N = 5, samples 0..4 average 2 and are stamped at sample 5; samples 5..9
    // have no sample after them and give nothing.
    for (const Case &c : cases) {
        // Times run 100 + index, so a point stamped at sample k shows up as 100 + k.
        const auto r = analysis::blockMeans(iota(c.count, 100.0), iota(c.count), c.n);
        V shifted;
        for (double t : c.times)
            shifted.append(t + 100.0);
        EXPECT_EQ(r.times, shifted) << c.count << "/" << c.n;
        EXPECT_EQ(r.means, c.means) << c.count << "/" << c.n;
        // The block count is (count - 1) / N: 9 / 5 = 1, 10 / 5 = 2 and 2 / 2 = 1.
        EXPECT_EQ(r.means.size(), c.count > 0 ? (c.count - 1) / c.n : 0);
    }
    // The blocks {3,1,2,2,2} and {9,-4,0,0,0} average 2 and 1; with 1000 as the absolute start
    // they are stamped 1005 and 1010.
    const auto r = analysis::blockMeans(iota(11), {3, 1, 2, 2, 2, 9, -4, 0, 0, 0, 1}, 5, 1000.0);
    EXPECT_EQ(r.absolute, V({1005, 1010}));
    EXPECT_EQ(r.minimum, 1.0);
    EXPECT_EQ(r.maximum, 2.0);
}

TEST(RollingMeans, WarmUpThenTheMeanOfTheNSamplesBefore)
{
    struct Case
    {
        V values;
        int n;
        V means;
    } cases[] = {
        {{1, 2, 3, 4, 5, 6}, 3, {1, 1.5, 2, 2, 3, 4}},
        {{2, 4, 6}, 3, {2, 3, 4}},              // n = N: warm-up only
        {{2, 4}, 5, {2, 3}},                    // n < N: n warm-up means, no padding
        {{1, 3, 5, 7}, 2, {1, 2, 2, 4}},        // N = 2: v0, (v0+v1)/2, then (v_{i-2}+v_{i-1})/2
        {{}, 3, {}},
    };
    // Below index N a mean covers samples 0..i; from N on it covers the N samples before i. For
    // 1..6 with N = 3, index 3 gives (1+2+3)/3 = 2 and index 5 gives (3+4+5)/3 = 4.
    for (const Case &c : cases) {
        const auto r = analysis::rollingMeans(iota(c.values.size()), c.values, c.n);
        EXPECT_EQ(r.means, c.means) << c.n;
        // Every input sample keeps its time, so there is one mean per sample.
        EXPECT_EQ(r.times, iota(c.values.size()));
    }
    // The means are 1, 2, 2 and 4, which gives a minimum of 1 and a maximum of 4.
    const auto r = analysis::rollingMeans(iota(4), {1, 3, 5, 7}, 2);
    EXPECT_EQ(r.minimum, 1.0);
    EXPECT_EQ(r.maximum, 4.0);
}

TEST(RollingMeans, RunningSumStaysWithinRoundingOfDirectSums)
{
    // A fixed seed makes a failing index reproducible.
    std::mt19937_64 random(21);
    std::normal_distribution<double> noise(0.0, 1.0);
    // Every 1000th sample is a spike scaled by 1e4 against noise of 1e-3, so a running sum must
    // add and later remove large terms exactly.
    V values;
    // A large offset with small noise: the case a plain running sum loses.
    for (int i = 0; i < 200000; ++i)
        values.append(12345.678 + noise(random) * (i % 1000 == 0 ? 1e4 : 1e-3));
    // The windows run from 2 up to 150000, reaching beyond 65536 and close to the series length,
    // where most indexes are still in warm-up.
    for (int n : {2, 7, 1000, 65536, 150000}) {
        const auto r = analysis::rollingMeans(iota(values.size()), values, n);
        ASSERT_EQ(r.means.size(), values.size());
        // Direct sums at spread-out points, each with long double.
        for (int i = 0; i < values.size(); i += 997) {
            long double s = 0;
            // from and to follow the same warm-up rule: 0..i below n, and i - n..i - 1 after that.
            const int from = i < n ? 0 : i - n;
            const int to = i < n ? i : i - 1;
            for (int j = from; j <= to; ++j)
                s += values[j];
            const double direct = double(s / (to - from + 1));
            // The tolerance is relative: 1e-12 of the direct mean.
            EXPECT_NEAR(r.means[i], direct, 1e-12 * std::abs(direct)) << "N " << n << " i " << i;
        }
    }
}

TEST(Averages, NonFiniteSamplesAreLeftOut)
{
    const double nan = std::nan("");
    // With the NaN and the infinity dropped, the series is 1 at time 0 and 3 at time 2, giving
    // warm-up means of 1 and (1 + 3) / 2 = 2 at those times.
    const auto r = analysis::rollingMeans(iota(4), {1, nan, 3, INFINITY}, 2);
    EXPECT_EQ(r.means, V({1, 2}));
    EXPECT_EQ(r.times, V({0, 2}));
    // Filtered to 1, 3, 5, 7 at times 0, 2, 3, 4, the block {1, 3} averages 2 and is stamped at 3,
    // the next kept sample; 5 and 7 have no sample after them.
    const auto b = analysis::blockMeans(iota(5), {1, nan, 3, 5, 7}, 2);
    EXPECT_EQ(b.means, V({2}));
    EXPECT_EQ(b.times, V({3}));
}

namespace {

QByteArray table(int rows, double startValue = 1.0)
{
    // Time i goes in column 0 and the value startValue + i in column 1, which the import makes
    // channel 0.
    QByteArray t = "Time;Voltage\n";
    for (int i = 0; i < rows; ++i)
        t += QByteArray::number(i) + ";" + QByteArray::number(startValue + i) + "\n";
    return t;
}

// The recording's first absolute time, from its first part file.
double firstAbsolute(const QStringList &files)
{
    analysis::WindowReader reader(files, -1e300, 1e300, true, false);
    analysis::WindowSample s;
    // Returns -1 when no sample can be read.
    return reader.next(s) ? s.absolute : -1.0;
}

} // namespace

TEST(AverageHandler, FilesInSecondsModeGiveAbsoluteStampsAndInvert)
{
    ImportedRecording rec(table(11));
    const QStringList files = rec.files(0, "V", 0, 10, true);
    ASSERT_FALSE(files.isEmpty());
    const double t0 = firstAbsolute(files);
    // The absolute stamps must lie far from the relative ones, or the checks below could not tell
    // them apart.
    ASSERT_GT(t0, 1e8);
    // Values 1..11 at times 0..10 with N = 5: the blocks 1..5 and 6..10 average 3 and 8, are
    // stamped at 5 and 10, and come out as -3 and -8.
    AverageHandler handler(5, nullptr, 0, true, true);
    handler.setFiles(files, 0, 10);
    ASSERT_EQ(finishCodes(handler), QList<int>{0});
    EXPECT_EQ(handler.times(), V({5, 10}));
    EXPECT_EQ(handler.absoluteTimes(), V({t0 + 5, t0 + 10}));
    EXPECT_EQ(handler.means(), V({-3, -8}));
    EXPECT_EQ(handler.minimum(), -8.0);
    EXPECT_EQ(handler.maximum(), -3.0);
}

TEST(AverageHandler, CurveSourceTakesTheSamplesAsHeldAndTheOffset)
{
    evplot::QwtPlotCurve curve;
    curve.setSamples(V({0, 1, 2, 3, 4, 5}), V({1, 2, 3, 4, 5, 6}));
    // The curve's samples give the same means as the rolling case over 1..6 with N = 3, and the
    // offset 1000 is added to each x to give the absolute times.
    RollingAverageHandler handler(3, &curve, 1, true, true); // invert is not applied again
    handler.setAbsoluteOffset(1000.0);
    ASSERT_EQ(finishCodes(handler).size(), 1);
    EXPECT_EQ(handler.means(), V({1, 1.5, 2, 2, 3, 4}));
    EXPECT_EQ(handler.absoluteTimes(), V({1000, 1001, 1002, 1003, 1004, 1005}));
}

TEST(AverageHandler, UnreadableOrMissingPartFilesEndWithOne)
{
    ImportedRecording rec(table(3));
    // Two inputs are tried, a single named part path and an empty list; both must end with code 1
    // and no means.
    for (const QStringList &files : {QStringList{rec.path(QStringLiteral("CHANNEL_0.0_9"))}, QStringList()}) {
        RollingAverageHandler handler(2, nullptr, 0, true, false);
        handler.setFiles(files, 0, 2);
        ASSERT_EQ(finishCodes(handler), QList<int>{1});
        EXPECT_TRUE(handler.means().isEmpty());
    }
}

namespace {

// Runs the derived-channel job on the folder and keeps the graphic records
// the way the window does: added before, renumbered and committed after.
struct DerivedRun
{
    bool ok = false;
    std::vector<int> numbers;
};

DerivedRun writeDerived(const QString &folder, const std::vector<recording::FunctionChannelRecord> &records,
                        const QStringList &names)
{
    GraphicConfig config(folder);
    // Each record is registered under a placeholder number 100 + j, with its sample count, before
    // the job runs.
    for (int j = 0; j < int(records.size()); ++j)
        config.addChannel(100 + j, qint64(records[j].times.size()), 0, 1, names.at(j), QStringLiteral("red"));
    CLogObj job;
    job.setDestination(folder);
    job.setJob(0, folder, CLogObj::DerivedChannelsJob);
    job.setFinishPause(0);
    for (const auto &r : records)
        job.addFunctionChannel(r.times, r.values, r.unit, r.name, false);
    QSignalSpy finished(&job, &CLogObj::finishedFunc);
    job.runJob();
    DerivedRun run;
    // This job reports success as code 1, while the import's success code is 0.
    run.ok = finished.count() == 1 && finished.at(0).at(0).toInt() == 1;
    run.numbers = job.newChannelNumbers();
    if (run.ok) {
        // The placeholders take the numbers the job assigned.
        config.renumberAddedChannels(run.numbers);
        config.commitAddedChannels(true);
    } else {
        config.commitAddedChannels(false);
    }
    EXPECT_TRUE(config.write());
    return run;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so the comparisons still run.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::vector<double> toStd(const V &v)
{
    return std::vector<double>(v.begin(), v.end());
}

} // namespace

TEST(DerivedChannels, BlockAverageAndAChargeWithAnEmptyNegativePartIntoTheRecording)
{
    // Channel 0 in V, channel 1 in A (always charging).
    QByteArray t = "Time;Voltage;Current\n";
    const int rows = 110000; // more than one part file and one overview level
    // Voltage cycles through 1..7, and the current stays at 2, so the charge only grows.
    for (int i = 0; i < rows; ++i)
        t += QByteArray::number(i) + ";" + QByteArray::number(1 + i % 7) + ";2\n";
    ImportedRecording rec(t);
    const QString folder = rec.folder.path();
    const QStringList voltage = rec.files(0, "V", 0, rows - 1, true);
    const QStringList current = rec.files(1, "A", 0, rows - 1, true);
    ASSERT_GE(voltage.size(), 2);
    const double t0 = firstAbsolute(voltage);

    AverageHandler average(10, nullptr, 0, true, false);
    average.setFiles(voltage, 0, rows - 1);
    average.setPauses(0, 0);
    runToEnd(average);
    // (110000 - 1) / 10 = 10999 block means.
    ASSERT_EQ(average.means().size(), (rows - 1) / 10);

    FunctionsRawData charge(0, 1.0f, 0.0f, true, false, false);
    charge.setFiles(current, {}, 0, rows - 1, 0, 0);
    runToEnd(charge);
    // A constant positive current leaves the negative part empty, and the total has one value per
    // interval, which is rows - 1.
    ASSERT_TRUE(charge.negativeTimes().isEmpty());
    ASSERT_EQ(charge.totalTimes().size(), rows - 1);

    // The block average, then the two parts of the charge that hold data.
    DerivedRun first = writeDerived(
        folder, {{toStd(average.absoluteTimes()), toStd(average.means()), QStringLiteral("V"), QStringLiteral("Avg")}},
        {QStringLiteral("Avg")});
    ASSERT_TRUE(first.ok);
    // Channels 0 and 1 come from the import, so the first derived channel is 2 and the next two
    // are 3 and 4; the empty negative part is never handed to the job.
    ASSERT_EQ(first.numbers, std::vector<int>({2}));
    DerivedRun second = writeDerived(folder,
                                     {{toStd(charge.positiveAbsoluteTimes()), toStd(charge.positiveValues()),
                                       QStringLiteral("Ah"), QStringLiteral("Q+")},
                                      {toStd(charge.totalAbsoluteTimes()), toStd(charge.totalValues()),
                                       QStringLiteral("Ah"), QStringLiteral("Q")}},
                                     {QStringLiteral("Q+"), QStringLiteral("Q")});
    ASSERT_TRUE(second.ok);
    ASSERT_EQ(second.numbers, std::vector<int>({3, 4}));

    const QByteArray record = readAll(folder + QStringLiteral("/Record.dat"));
    // Record.dat must name each new channel and hold a section for the first and the last of them.
    for (const char *line : {"CH2=CHANNEL_2", "CH3=CHANNEL_3", "CH4=CHANNEL_4", "[CHANNEL_2]", "[CHANNEL_4]"})
        EXPECT_TRUE(record.contains(line)) << line;
    const QByteArray config = readAll(folder + QStringLiteral("/Config.ini"));
    for (const char *text : {"Avg", "Q+"})
        EXPECT_TRUE(config.contains(text)) << text;
    GraphicConfig reread(folder);
    QList<int> indexes;
    for (int p = 0; p < reread.recordCount(); ++p)
        indexes << reread.channelIndex(p);
    EXPECT_TRUE(indexes.contains(2) && indexes.contains(3) && indexes.contains(4)) << indexes.size();

    // Every level of the new channels exists, and level 0 carries absolute
    // time in column 1 and relative time in column 0.
    auto levels = [&](int channel) {
        QSet<QString> out;
        const QString prefix = QStringLiteral("CHANNEL_%1.").arg(channel);
        // Part names read CHANNEL_<n>.<level>_…, so the text between the dot and the first
        // underscore is the level.
        for (const QString &f : QDir(folder).entryList({prefix + QLatin1Char('*')}, QDir::Files))
            out.insert(f.mid(prefix.size()).section(QLatin1Char('_'), 0, 0));
        return out;
    };
    EXPECT_TRUE(levels(2).contains(QStringLiteral("0")));
    // The total has one sample less than its source: the same levels.
    EXPECT_EQ(levels(4), levels(1));
    EXPECT_GE(levels(1).size(), 2);
    const QStringList avg = rec.files(2, "V", 0, rows, true);
    ASSERT_FALSE(avg.isEmpty());
    analysis::WindowReader reader(avg, -1e300, 1e300, true, false);
    analysis::WindowSample s;
    ASSERT_TRUE(reader.next(s));
    // The first block covers samples 0..9 and is stamped at sample 10; its values 1..7, 1, 2, 3
    // sum to 34, a mean of 3.4.
    EXPECT_NEAR(s.absolute, t0 + 10, 1e-6);
    EXPECT_NEAR(s.seconds, 10, 1e-6);
    EXPECT_NEAR(s.value, (1 + 2 + 3 + 4 + 5 + 6 + 7 + 1 + 2 + 3) / 10.0, 1e-6);
}

namespace {

// Every file of the folder but the plot's configuration (the window writes
// that), by name.
QMap<QString, QByteArray> recordingFiles(const QString &folder)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        if (name != QLatin1String("Config.ini"))
            files.insert(name, readAll(QDir(folder).filePath(name)));
    return files;
}

QString copyOf(const QString &folder, const QTemporaryDir &into)
{
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        EXPECT_TRUE(testutil::writeFile(into.filePath(name), readAll(QDir(folder).filePath(name))));
    return into.path();
}

} // namespace

// The workers given the recording as their destination write the channel as
// they compute it: the same files as the held result handed to the job, and
// the value range the plot's configuration needs.
TEST(DerivedChannels, WorkersStreamingIntoTheRecordingWriteWhatTheHeldResultsGive)
{
    QByteArray t = "Time;Voltage;Current\n";
    // Rows come every 0.25 s for about 1250 s, with voltage cycling through 1..7 and a current of
    // 3·sin(0.01 i), which changes sign.
    const int rows = 5000;
    for (int i = 0; i < rows; ++i)
        t += QByteArray::number(i * 0.25) + ";" + QByteArray::number(1 + i % 7) + ";"
             + QByteArray::number(std::sin(i * 0.01) * 3) + "\n";
    ImportedRecording rec(t);
    const QString held = rec.folder.path();
    QTemporaryDir other;
    // The copy is taken before either folder gets a derived channel, so both start out identical.
    const QString streamed = copyOf(held, other);
    // The window of 10..1200 s lies inside the recording's 0..1249.75 s.
    const QStringList voltage = rec.files(0, "V", 10, 1200, true);
    const QStringList current = rec.files(1, "A", 10, 1200, true);

    // A block average and an inverted rolling average: held and handed to
    // the job, then streamed.
    auto compare = [&](auto &whole, auto &worker, auto finishSignal) {
        // The held worker runs first and its result goes through the job into the held folder; its
        // twin then writes straight into the copy.
        runToEnd(whole);
        ASSERT_FALSE(whole.means().isEmpty());
        ASSERT_TRUE(writeDerived(held, {{toStd(whole.absoluteTimes()), toStd(whole.means()), QStringLiteral("V"),
                                         QStringLiteral("Avg")}},
                                 {QStringLiteral("Avg")})
                        .ok);
        worker.setDestination(streamed, false, QStringLiteral("V"), QStringLiteral("Avg"));
        QSignalSpy finished(&worker, finishSignal);
        runToEnd(worker);
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
        ASSERT_EQ(worker.written().channels.size(), 1u);
        const recording::WrittenChannel &c = worker.written().channels[0];
        // The streamed channel must match the held result in count, minimum and maximum.
        EXPECT_EQ(c.written, whole.means().size());
        EXPECT_EQ(c.minimum, whole.minimum());
        EXPECT_EQ(c.maximum, whole.maximum());
        // Config.ini is left out of the comparison, and every other file must match byte for byte.
        EXPECT_TRUE(recordingFiles(held) == recordingFiles(streamed));
    };
    AverageHandler block(7, nullptr, 0, true, false), blockStreamed(7, nullptr, 0, true, false);
    RollingAverageHandler roll(40, nullptr, 0, true, true), rollStreamed(40, nullptr, 0, true, true);
    // All four workers get the same channel, window and zero pauses, so each twin pair computes
    // the same thing.
    for (AverageHandler *w : std::initializer_list<AverageHandler *>{&block, &blockStreamed, &roll, &rollStreamed}) {
        w->setFiles(voltage, 10, 1200);
        w->setPauses(0, 0);
    }
    compare(block, blockStreamed, &AverageHandler::finishedAverage);
    // Both folders already hold the block average, so the rolling average becomes the next channel
    // in each.
    compare(roll, rollStreamed, &AverageHandler::finishedAverage);

    // The charge, power and energy worker.
    FunctionsRawData whole(2, 1.0, 1.0, true, false, false);
    whole.setFiles(current, voltage, 10, 1200, 10, 1200);
    runToEnd(whole);
    ASSERT_FALSE(whole.totalTimes().isEmpty());
    ASSERT_TRUE(writeDerived(held,
                             {{toStd(whole.positiveAbsoluteTimes()), toStd(whole.positiveValues()),
                               QStringLiteral("Wh"), QStringLiteral("E+")},
                              {toStd(whole.totalAbsoluteTimes()), toStd(whole.totalValues()), QStringLiteral("Wh"),
                               QStringLiteral("E")}},
                             {QStringLiteral("E+"), QStringLiteral("E")})
                    .ok);
    FunctionsRawData worker(2, 1.0, 1.0, true, false, false);
    worker.setFiles(current, voltage, 10, 1200, 10, 1200);
    recording::DerivedTarget target;
    target.folder = streamed;
    // The indexes pick the outputs written as E+ and E, matching the positive and total results
    // handed to the job above.
    target.channels = {{0, QStringLiteral("E+")}, {2, QStringLiteral("E")}};
    worker.setDestination(target);
    QSignalSpy finished(&worker, &FunctionsRawData::finishedCalcFunc);
    runToEnd(worker);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), int(FunctionsRawData::Done));
    // Streaming into the folder leaves nothing held in memory.
    EXPECT_TRUE(worker.totalTimes().isEmpty()) << "nothing held";
    ASSERT_EQ(worker.written().channels.size(), 2u);
    // channels[1] is the second target, E, so its maximum must equal the held total's.
    EXPECT_EQ(worker.written().channels[1].maximum, whole.totalMaximum());
    EXPECT_TRUE(recordingFiles(held) == recordingFiles(streamed));

    // Every chosen part empty: nothing to write, the folder as it was.
    FunctionsRawData none(0, 1.0, 1.0, true, false, false);
    // A window far past the recording's end selects no data.
    none.setFiles(current, {}, 1e9, 2e9, 0, 0);
    none.setDestination(target);
    QSignalSpy nothing(&none, &FunctionsRawData::finishedCalcFunc);
    const auto before = recordingFiles(streamed);
    runToEnd(none);
    ASSERT_EQ(nothing.count(), 1);
    EXPECT_EQ(nothing.at(0).at(0).toInt(), int(FunctionsRawData::NothingToWrite));
    // No file may be changed, added or removed.
    EXPECT_TRUE(recordingFiles(streamed) == before);
}
