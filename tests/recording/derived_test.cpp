#include "recording/import/clogobj.h"
#include "recording/import/derivedchannels.h"
#include "recording/output/recordingoutput.h"
#include "recordingtestutil.h"
#include "smallrecording.h"
#include "common/testutil.h"

#include <QDir>
#include <QMap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using namespace recording;

namespace {

constexpr double kStart = 1372928700.0;

// A recording of channel 0 (5 samples, time 1 from 10 s) and channel 3,
// announced but silent, whose dictionary line carries the times 0.
void makeRecording(const rectest::Folder &folder)
{
    rectest::makeSmallRecording(folder, kStart, true);
}

struct DerivedRun
{
    int code = -99;
    int finishes = 0;
    std::vector<int> numbers;
    QList<int> progress;

    void run(const rectest::Folder &folder, const std::vector<FunctionChannelRecord> &records, bool named)
    {
        CLogObj job;
        job.setFinishPause(0);
        job.setJob(0, folder.path(), CLogObj::DerivedChannelsJob);
        job.setDestination(folder.path());
        for (const FunctionChannelRecord &r : records)
            job.addFunctionChannel(r.times, r.values, r.unit, r.name, named);
        QSignalSpy finished(&job, &CLogObj::finishedFunc);
        QSignalSpy updates(&job, &CLogObj::updateFunc);
        job.runJob();
        finishes = finished.count();
        if (finishes == 1)
            code = finished.at(0).at(0).toInt();
        numbers = job.newChannelNumbers();
        for (const QList<QVariant> &u : updates)
            progress << u.at(0).toInt();
    }
};

RecordingFolder recordingOf(const rectest::Folder &folder)
{
    return RecordingFolder::ofFolder(folder.path());
}

FunctionChannelRecord ramp(std::size_t n, double firstTime, const char *unit, const char *name)
{
    FunctionChannelRecord r;
    for (std::size_t k = 0; k < n; ++k) {
        r.times.push_back(firstTime + double(k) * 0.5);
        r.values.push_back(double(k));
    }
    r.unit = unit;
    r.name = name;
    return r;
}

} // namespace

TEST(DerivedChannels, AppendedAfterAnAnnouncedButSilentChannel)
{
    rectest::Folder folder;
    makeRecording(folder);
    const QByteArray oldIndex = folder.read("Record.dat");

    DerivedRun r;
    r.run(folder, {ramp(3, kStart + 1, "Ah", "Charge"), ramp(200000, kStart, "W", "Power")}, true);
    ASSERT_EQ(r.finishes, 1);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.numbers, std::vector<int>({4, 5}));

    // Lined up with the recording: its earliest time 2 (not the silent
    // channel's 0) is time 1 = 10 s.
    EXPECT_EQ(folder.lines("CHANNEL_4_Ah.0_0"), QByteArrayList({
        "11.00000000000\t1372928701.000000000000\t0.000000\t-1",
        "11.50000000000\t1372928701.500000000000\t1.000000\t-1",
        "12.00000000000\t1372928702.000000000000\t2.000000\t-1",
    }));
    const QByteArrayList dict = folder.lines("Dict.lib");
    EXPECT_TRUE(dict.contains("CHANNEL_4_Ah.0_0\t1372928701.000000000000\t11.00000000"));
    EXPECT_TRUE(dict.contains("CHANNEL_5_W.0_0\t1372928700.000000000000\t10.00000000"));
    EXPECT_TRUE(folder.exists("CHANNEL_5_W.1_0"));

    QByteArrayList expected = splitRecordLines(oldIndex);
    const int listEnd = expected.indexOf("CH3=CHANNEL_3") + 1;
    expected.insert(listEnd, "CH5=CHANNEL_5");
    expected.insert(listEnd, "CH4=CHANNEL_4");
    expected += QByteArrayList({
        "[CHANNEL_4]", "LevelNum=0", "IndexNum=1", "Lines=3", "Name=Charge", "Unit=Charge [Ah]", "",
        "[CHANNEL_5]", "LevelNum=0", "IndexNum=4", "Lines=200000", "Name=Power", "Unit=Power [W]", "",
        "[CHANNEL_5]", "LevelNum=1", "IndexNum=1", "Lines=23528", "Name=Power", "Unit=Power [W]", "",
    });
    EXPECT_EQ(folder.lines("Record.dat"), expected);
    EXPECT_TRUE(r.progress.contains(200)) << "progress in steps of total / 1000";
}

TEST(DerivedChannels, PlainFormAndTheTimeOfTheFirstSample)
{
    rectest::Folder folder;
    makeRecording(folder);
    DerivedRun r;
    r.run(folder, {ramp(1, kStart + 5, "A/s", "Slope")}, false);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(folder.lines("CHANNEL_4.0_0"), QByteArrayList({"15.00000000000\t1372928705.000000000000\t0.000000\t-1"}));
}

// Record.dat is written back from these lines: line ends of either kind go,
// everything else (a byte-order mark, a lone CR inside a line) stays.
TEST(DerivedChannels, RecordLinesKeepAllButTheirEnds)
{
    const struct
    {
        QByteArray text;
        QList<QByteArray> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb\nc", {"a", "b", "c"}},
        {"a\n\n", {"a", ""}},
        {"\r\n", {""}},
        {"a\r\r\nb\rc\r", {"a\r", "b\rc"}},
        {"\xEF\xBB\xBF[Channel]\r\nCH0=CHANNEL_0\r\n", {"\xEF\xBB\xBF[Channel]", "CH0=CHANNEL_0"}},
        {"\xEF\xBB\xBF", {"\xEF\xBB\xBF"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(splitRecordLines(c.text), c.lines) << c.text.toStdString();
}

// New numbers count on from every number the index mentions: a second import
// appended to the folder may hold higher ones than the first channel list.
TEST(DerivedChannels, NumbersNeverCollide)
{
    const QList<QByteArray> lines = splitRecordLines("[Language]\r\nLang=ENG\r\n\r\n[Channel]\r\nCH0=CHANNEL_0\r\n"
                                                     "CH1=CHANNEL_1\r\n\r\n[CHANNEL_0]\r\n\r\n[Language]\r\n"
                                                     "[Channel]\r\nCH12=CHANNEL_12\r\n\r\n[CHANNEL_12]\r\n");
    EXPECT_EQ(highestChannelNumber(lines), 12);
    EXPECT_EQ(highestChannelNumber(splitRecordLines("[Channel]\n\n")), 0);
    EXPECT_EQ(highestChannelNumber(splitRecordLines("[Channel]\nCH2=CHANNEL_2\n\n[CHANNEL_7]\n")), 7);

    QList<QByteArray> list = lines;
    ASSERT_TRUE(insertChannelListLines(list, {13, 14}));
    EXPECT_EQ(list.mid(4, 4), QList<QByteArray>({"CH0=CHANNEL_0", "CH1=CHANNEL_1", "CH13=CHANNEL_13", "CH14=CHANNEL_14"}));
    EXPECT_TRUE(list.at(8).isEmpty());
}

TEST(DerivedChannels, EarliestTimes)
{
    struct Case { const char *dict; bool found; double time1, time2; };
    const Case cases[] = {
        {"CHANNEL_3.0_0\t0\t0\r\nCHANNEL_0.0_0\t1372928700.000000000000\t10.00000000\r\n", true, 10, kStart},
        {"CHANNEL_0.0_0\t1372928800.5\t3\nCHANNEL_1.0_0\t1372928700.25\t2.5\n", true, 2.5, 1372928700.25},
        {"CHANNEL_0.0_0\t1372928700.000000000\t0.000000000\n", true, 0, kStart}, // split layout
        {"CHANNEL_3.0_0\t0\t0\n", false, 0, 0},
        {"", false, 0, 0},
        {"garbage\nCHANNEL_0.0_0\tx\t1\n", false, 0, 0},
    };
    for (const Case &c : cases) {
        const EarliestTimes e = findEarliestTimes(c.dict);
        EXPECT_EQ(e.found, c.found) << c.dict;
        if (c.found) {
            EXPECT_EQ(e.time1, c.time1) << c.dict;
            EXPECT_EQ(e.time2, c.time2) << c.dict;
        }
    }
}

TEST(DerivedChannels, FailuresLeaveTheIndexAlone)
{
    struct Case { const char *what; QByteArray record; QByteArray dict; };
    const Case cases[] = {
        {"no channel list", "[Language]\r\nLang=ENG\r\n\r\n", "CHANNEL_0.0_0\t1372928700\t1\r\n"},
        {"no end of the channel list", "[Channel]\r\nCH0=CHANNEL_0", "CHANNEL_0.0_0\t1372928700\t1\r\n"},
        {"no sample time", "[Channel]\r\nCH0=CHANNEL_0\r\n\r\n", "CHANNEL_0.0_0\t0\t0\r\n"},
    };
    for (const Case &c : cases) {
        rectest::Folder folder;
        ASSERT_TRUE(testutil::writeFile(folder.file("Record.dat"), c.record));
        ASSERT_TRUE(testutil::writeFile(folder.file("Dict.lib"), c.dict));
        DerivedRun r;
        r.run(folder, {ramp(3, kStart, "V", "x")}, false);
        EXPECT_EQ(r.code, 0) << c.what;
        EXPECT_EQ(folder.read("Record.dat"), c.record) << c.what;
    }
    {
        rectest::Folder folder;
        makeRecording(folder);
        const QByteArray index = folder.read("Record.dat");
        ASSERT_TRUE(folder.block("CHANNEL_4_V.0_0"));
        DerivedRun r;
        r.run(folder, {ramp(3, kStart, "V", "x")}, true);
        EXPECT_EQ(r.code, 0) << "a part file that cannot be written";
        EXPECT_EQ(folder.read("Record.dat"), index);
    }
}

// A folder Latin-1 cannot name gets the channels, and the folder its Latin-1
// form would name is left alone.
TEST(DerivedChannels, AFolderLatin1CannotNameGetsTheChannelsAndItsLookAlikeNone)
{
    QTemporaryDir root;
    const QString real = root.filePath(QStringLiteral("Messung \u0141\u00f3d\u017a"));
    const QString lookAlike = root.filePath(QStringLiteral("Messung ?\u00f3d?"));
    for (const QString &to : {real, lookAlike}) {
        rectest::Folder made;
        makeRecording(made);
        ASSERT_TRUE(QDir().rename(made.path(), to));
    }
    const auto snapshot = [](const QString &folder) {
        QMap<QString, QByteArray> files;
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
            QFile f(QDir(folder).filePath(name));
            files[name] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
        }
        return files;
    };
    const auto realBefore = snapshot(real);
    const auto lookAlikeBefore = snapshot(lookAlike);
    {
        DerivedChannelsWriter writer;
        writer.setThreaded(false);
        ASSERT_TRUE(writer.begin(RecordingFolder::ofFolder(real), {{"V", "x"}}, true)) << writer.error().toStdString();
        for (int k = 0; k < 10; ++k)
            writer.add(0, kStart + k, 0.5 * k);
        EXPECT_TRUE(writer.commit().ok);
    }
    const auto realAfter = snapshot(real);
    EXPECT_NE(realAfter[QStringLiteral("Record.dat")], realBefore[QStringLiteral("Record.dat")]);
    EXPECT_GT(realAfter.size(), realBefore.size());
    EXPECT_EQ(snapshot(lookAlike), lookAlikeBefore);
}

// No folder is no folder: never the working directory, even when a
// recording lies there.
TEST(DerivedChannels, NoFolderIsRefusedAndTheWorkingDirectoryLeftAlone)
{
    rectest::Folder made;
    makeRecording(made);
    const QString folder = made.path();
    const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    const QString working = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder));
    bool began = true;
    {
        DerivedChannelsWriter writer;
        writer.setThreaded(false);
        began = writer.begin(RecordingFolder(), {{"V", "x"}}, true);
    }
    QDir::setCurrent(working);
    EXPECT_FALSE(began);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);
}

TEST(DerivedChannels, UnitsStayInsideTheFolder)
{
    struct Case { const char *unit; const char *safe; };
    const Case cases[] = {{"Ah", "Ah"}, {"A/s", "A_s"}, {"..", "__"}, {"a\\b", "a_b"}, {"\xB0" "C", "\xB0" "C"},
                          {"m.s", "m.s"}, {"x\ty", "x_y"}};
    for (const Case &c : cases)
        EXPECT_EQ(safeFileUnit(c.unit), c.safe) << c.unit;

    rectest::Folder folder;
    makeRecording(folder);
    DerivedRun r;
    r.run(folder, {ramp(2, kStart, "../x", "Up")}, true);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(folder.exists("CHANNEL_4____x.0_0"));
    EXPECT_TRUE(folder.read("Record.dat").contains("Unit=Up [___x]\r\n"));
}

// A failure after the first channel was written leaves the folder as it was,
// so a retry takes the same numbers without listing a part twice.
TEST(DerivedChannels, AFailedJobTakesBackItsFilesAndDictionaryLines)
{
    rectest::Folder folder;
    makeRecording(folder);
    const QByteArray index = folder.read("Record.dat");
    const QByteArray dict = folder.read("Dict.lib");
    ASSERT_TRUE(folder.block("CHANNEL_5_V.0_0"));
    const std::vector<FunctionChannelRecord> records = {ramp(200000, kStart, "A", "First"),
                                                        ramp(3, kStart, "V", "Second")};
    DerivedRun failed;
    failed.run(folder, records, true);
    EXPECT_EQ(failed.code, 0);
    EXPECT_EQ(folder.read("Record.dat"), index);
    EXPECT_EQ(folder.read("Dict.lib"), dict);
    EXPECT_EQ(QDir(folder.file(QString())).entryList({"CHANNEL_4*"}, QDir::Files), QStringList());

    ASSERT_TRUE(QDir(folder.file(QString())).rmdir(QStringLiteral("CHANNEL_5_V.0_0")));
    DerivedRun retry;
    retry.run(folder, records, true);
    EXPECT_EQ(retry.code, 1);
    EXPECT_EQ(retry.numbers, std::vector<int>({4, 5}));
    const QByteArrayList lines = folder.lines("Dict.lib");
    for (const char *part : {"CHANNEL_4_A.0_0\t", "CHANNEL_4_A.1_0\t", "CHANNEL_5_V.0_0\t"}) {
        int count = 0;
        for (const QByteArray &line : lines)
            count += line.startsWith(part);
        EXPECT_EQ(count, 1) << part;
    }
}

// Part files and dictionary lines of a channel the index does not list were
// left by a job that was stopped (between its dictionary and its index, or
// before both): the next job removes them (and no other file) before it
// numbers its channels.
TEST(DerivedChannels, NumbersCountOnFromTheDictionaryAndThePartFiles)
{
    EXPECT_EQ(highestPartFileChannel("CHANNEL_0.0_0\t1\t2\r\nCHANNEL_9_V.1_3\t1\t2\r\nnoise\r\n", {}), 9);
    EXPECT_EQ(highestPartFileChannel("", {"CHANNEL_2.0_0", "CHANNEL_12_x.0_1", "CHANNEL_99.txt", "notes.ini"}), 12);
    EXPECT_EQ(highestPartFileChannel("CHANNEL_x.0_0\t1\t2\n", {"Record.dat"}), 0);

    rectest::Folder folder;
    makeRecording(folder);
    const QByteArray before = folder.read("Record.dat");
    ASSERT_TRUE(testutil::writeFile(folder.file("Dict.lib"),
                                    folder.read("Dict.lib") + "CHANNEL_9_W.0_0\t1372928700.000000000000\t10.00000000\r\n"));
    ASSERT_TRUE(testutil::writeFile(folder.file("CHANNEL_11.0_0"), "stray"));
    ASSERT_TRUE(testutil::writeFile(folder.file("CHANNEL_11_W.1_0"), "stray"));
    ASSERT_TRUE(testutil::writeFile(folder.file("CHANNEL_11.txt"), "mine"));
    ASSERT_TRUE(testutil::writeFile(folder.file("CHANNEL_11.0_0.bak"), "mine"));
    DerivedRun r;
    r.run(folder, {ramp(3, kStart, "W", "Power")}, true);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.numbers, std::vector<int>({highestChannelNumber(splitRecordLines(before)) + 1}));
    EXPECT_FALSE(folder.exists("CHANNEL_11.0_0"));
    EXPECT_FALSE(folder.exists("CHANNEL_11_W.1_0"));
    EXPECT_EQ(folder.read("CHANNEL_11.txt"), "mine");
    EXPECT_EQ(folder.read("CHANNEL_11.0_0.bak"), "mine");
    EXPECT_FALSE(folder.read("Dict.lib").contains("CHANNEL_9_W.0_0"));
}

namespace {

QMap<QString, QByteArray> folderFiles(const rectest::Folder &folder)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : QDir(folder.file(QString())).entryList(QDir::Files))
        files.insert(name, folder.read(name));
    return files;
}

// Feeds three channels sample by sample, as a calculation hands its parts
// over: the first gets nothing, the others interleave.
DerivedChannelsResult streamThree(const rectest::Folder &folder, bool threaded, bool commit)
{
    DerivedChannelsWriter writer;
    writer.setThreaded(threaded);
    EXPECT_TRUE(writer.begin(recordingOf(folder), {{"Ah", "Plus"}, {"Ah", "Minus"}, {"Ah", "All"}}, true));
    for (int k = 0; k < 150000; ++k) {
        const double t = kStart + 0.25 * k;
        if (k % 3 == 0)
            writer.add(1, t, -0.5 * k);
        writer.add(2, t, k % 7 == 0 ? std::nan("") : 0.125 * k);
    }
    writer.setName(2, "Total");
    if (!commit)
        return DerivedChannelsResult(); // the destructor takes everything back
    return writer.commit();
}

} // namespace

// The writer the calculations stream into: the same folder whether each
// channel is written on its own thread or all on one; a channel without a
// sample takes no number; one not committed leaves the folder as it was.
TEST(DerivedChannels, StreamedChannelsWithAndWithoutThreads)
{
    DerivedChannelsWriter::setChunkSamples(1000);
    rectest::Folder threaded, single, abandoned;
    for (const rectest::Folder *f : {&threaded, &single, &abandoned})
        makeRecording(*f);
    const QMap<QString, QByteArray> before = folderFiles(abandoned);

    const DerivedChannelsResult a = streamThree(threaded, true, true);
    const DerivedChannelsResult b = streamThree(single, false, true);
    streamThree(abandoned, true, false);
    DerivedChannelsWriter::setChunkSamples(0);

    ASSERT_TRUE(a.ok) << a.error.toStdString();
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(a.numbers, std::vector<int>({4, 5}));
    EXPECT_TRUE(folderFiles(threaded) == folderFiles(single));
    EXPECT_TRUE(folderFiles(abandoned) == before);
    ASSERT_EQ(a.channels.size(), 2u);
    EXPECT_EQ(a.channels[0].requested, 1);
    EXPECT_EQ(a.channels[0].written, 50000);
    EXPECT_EQ(a.channels[0].minimum, -0.5 * 149997);
    EXPECT_EQ(a.channels[1].name, QStringLiteral("Total"));
    EXPECT_EQ(a.channels[1].samples, 150000);
    EXPECT_EQ(a.channels[1].written, 150000 - 21429) << "nan is counted, not written";
    EXPECT_EQ(a.skippedSamples, 21429);
    EXPECT_TRUE(threaded.exists("CHANNEL_5_Ah.1_0"));
    EXPECT_FALSE(threaded.exists("CHANNEL_6_Ah.0_0"));
    const QByteArray index = threaded.read("Record.dat");
    EXPECT_TRUE(index.contains("CH5=CHANNEL_5\r\n\r\n"));
    EXPECT_TRUE(index.contains("[CHANNEL_5]\r\nLevelNum=1\r\n"));
    EXPECT_TRUE(index.contains("Name=Total\r\nUnit=Total [Ah]\r\n"));
    EXPECT_FALSE(index.contains("Plus"));
    EXPECT_TRUE(threaded.read("Dict.lib").contains("\r\nCHANNEL_5_Ah.0_1\t"));
}

namespace {

// Three channels handed over interleaved, each crossing part ends and level
// hand-overs: noise, stretches of values with long lines, infinite and nan
// values, and in the last channel a time that is not finite near its end
// (time 1 stays nan from there: everything after it is counted, not written).
DerivedChannelsResult streamVaried(const rectest::Folder &folder, bool threaded, int samples)
{
    DerivedChannelsWriter writer;
    writer.setThreaded(threaded);
    EXPECT_TRUE(writer.begin(recordingOf(folder), {{"W", "Plus"}, {"W", "Minus"}, {"W", "Total"}}, true));
    std::uint32_t state = 11;
    for (int k = 0; k < samples; ++k) {
        state = state * 1664525u + 1013904223u;
        const double t = kStart + 0.001 * k;
        double v = double(state >> 8) * 1e-3 - 8000.0;
        if ((k / 500) % 9 == 4)
            v *= 1e200;
        if (state % 101 == 0)
            v = std::nan("");
        else if (state % 211 == 0)
            v = (state & 1) ? HUGE_VAL : -HUGE_VAL;
        writer.add(0, t, v);
        if (k % 3 != 0)
            writer.add(1, t - 0.0005, -v);
        writer.add(2, k == samples - 50 ? std::nan("") : t + 0.0002, k * 0.5);
    }
    return writer.commit();
}

} // namespace

// The lines formatted by each channel's thread and the formatters that help
// it, and written by the channel's thread, are the bytes the calling thread
// alone writes, whatever the chunk size: chunks that end anywhere in a part
// or a level's block, formatted out of order, text that outgrows its first
// buffer.
TEST(DerivedChannels, ThreadedWriterWritesTheBytesOfTheUnthreadedOne)
{
    struct Case
    {
        std::size_t chunk;
        int samples;
    };
    const Case cases[] = {{1, 4000}, {7, 30000}, {1000, 210000}, {0, 210000}};
    for (const Case &c : cases) {
        SCOPED_TRACE("chunk " + std::to_string(c.chunk));
        DerivedChannelsWriter::setChunkSamples(c.chunk);
        rectest::Folder threaded, single;
        makeRecording(threaded);
        makeRecording(single);
        const DerivedChannelsResult a = streamVaried(threaded, true, c.samples);
        const DerivedChannelsResult b = streamVaried(single, false, c.samples);
        DerivedChannelsWriter::setChunkSamples(0);
        ASSERT_TRUE(a.ok) << a.error.toStdString();
        ASSERT_TRUE(b.ok) << b.error.toStdString();
        EXPECT_TRUE(folderFiles(threaded) == folderFiles(single));
        EXPECT_EQ(a.samplesWritten, b.samplesWritten);
        EXPECT_EQ(a.skippedSamples, b.skippedSamples);
        ASSERT_EQ(a.channels.size(), 3u);
        ASSERT_EQ(b.channels.size(), 3u);
        for (std::size_t j = 0; j < 3; ++j) {
            EXPECT_EQ(a.channels[j].samples, b.channels[j].samples);
            EXPECT_EQ(a.channels[j].written, b.channels[j].written);
            EXPECT_EQ(a.channels[j].levelLines, b.channels[j].levelLines);
            EXPECT_EQ(a.channels[j].minimum, b.channels[j].minimum);
            EXPECT_EQ(a.channels[j].maximum, b.channels[j].maximum);
        }
        EXPECT_EQ(a.channels[2].written, c.samples - 50) << "after a time that is not finite nothing is written";
        if (c.samples > 200000) {
            EXPECT_GE(a.channels[0].levelLines.size(), 2u);
            EXPECT_TRUE(threaded.exists("CHANNEL_4_W.0_2"));
        }
    }
}

namespace {

// A result's parts as the calculations hand them over: each sample to the
// positive or the negative part, mostly just before the total's. Values the
// same as the total's and ones that differ, -0.0 beside the total's 0.0,
// samples at times the total does not have, values that are not finite, a
// step back in time, and the parts' time 1 drifting from the total's (each
// adds up its own time differences).
DerivedChannelsResult streamParts(const rectest::Folder &folder, bool threaded, int samples)
{
    DerivedChannelsWriter writer;
    writer.setThreaded(threaded);
    EXPECT_TRUE(writer.begin(recordingOf(folder), {{"W", "Plus"}, {"W", "Minus"}, {"W", "Total"}}, true));
    double total = 0.0;
    for (int k = 0; k < samples; ++k) {
        const double t = kStart + 0.001 * (k < samples / 2 ? k : k - 700);
        const double step = (k % 13) * 0.37 - 1.5;
        total = k % 10 == 0 ? 0.0 : total + step;
        const int part = k % 5 == 0 ? 1 : 0;
        const double partTime = k % 97 == 0 ? t + 0.0003 : t;
        double value = k % 4 == 0 ? total : total * 0.5;
        if (k % 10 == 0)
            value = -0.0;
        if (k % 211 == 0)
            value = std::nan("");
        if (k % 3 == 0) {
            writer.add(2, t, total);
            writer.add(part, partTime, value);
        } else {
            writer.add(part, partTime, value);
            writer.add(2, t, k % 301 == 0 ? HUGE_VAL : total);
        }
    }
    return writer.commit();
}

// A recording whose time 1 starts far above its time 2, as from a clock
// that counts from long ago: there a derived channel's time 1 is rounded at
// every step, so that a part's sums drift from the total's.
void makeRecordingWithLargeTime1(const rectest::Folder &folder)
{
    recording::RecordingOutput out;
    ASSERT_TRUE(out.setDestination(folder.path()));
    out.names[0] = "Current";
    out.units[0] = "A";
    for (int k = 0; k < 5; ++k)
        ASSERT_EQ(out.addSample(0, 5e9 + 0.1 + k, kStart + k, k, 1), 0);
    ASSERT_TRUE(out.closeChannelWriters());
    ASSERT_EQ(out.writeRecordDat("ENG"), 0);
}

} // namespace

// A result's parts, each on its thread, get the bytes of the sample-by-sample
// writer, whatever the chunk size, also where a part's time 1 has drifted
// from the total's.
TEST(DerivedChannels, ThreadedPartsHaveTheBytesOfTheOneThreadWriter)
{
    struct Case
    {
        std::size_t chunk;
        bool largeTime1;
    };
    const Case cases[] = {{1, false}, {7, false}, {1000, false}, {0, false}, {1000, true}};
    for (const Case &k : cases) {
        const std::size_t chunk = k.chunk;
        SCOPED_TRACE("chunk " + std::to_string(chunk) + (k.largeTime1 ? ", large time 1" : ""));
        DerivedChannelsWriter::setChunkSamples(chunk);
        rectest::Folder alone, threaded;
        for (const rectest::Folder *f : {&alone, &threaded}) {
            if (k.largeTime1)
                makeRecordingWithLargeTime1(*f);
            else
                makeRecording(*f);
        }
        const int samples = chunk == 1 ? 6000 : 120000;
        // Unthreaded, every line is formatted for itself, sample by sample.
        const DerivedChannelsResult a = streamParts(alone, false, samples);
        const DerivedChannelsResult b = streamParts(threaded, true, samples);
        DerivedChannelsWriter::setChunkSamples(0);
        ASSERT_TRUE(a.ok) << a.error.toStdString();
        ASSERT_TRUE(b.ok) << b.error.toStdString();
        ASSERT_EQ(a.channels.size(), 3u);
        EXPECT_TRUE(folderFiles(threaded) == folderFiles(alone));
        EXPECT_EQ(b.samplesWritten, a.samplesWritten);
        EXPECT_EQ(b.skippedSamples, a.skippedSamples);
        const QString minus = QStringLiteral("CHANNEL_%1_W.0_0").arg(a.channels[1].number);
        EXPECT_TRUE(alone.read(minus).contains("\t-0.000000\t-1\r\n"));
    }
}

namespace {

// Eight channels, more than the formatted chunks all channels may hold at
// once, handed over unevenly in tiny chunks: some channels wait for room
// while the others hold it.
DerivedChannelsResult streamMany(const rectest::Folder &folder, bool threaded, int samples)
{
    DerivedChannelsWriter writer;
    writer.setThreaded(threaded);
    std::vector<recording::DerivedChannelLabel> labels;
    for (int j = 0; j < 8; ++j)
        labels.push_back({"V", QStringLiteral("C%1").arg(j)});
    EXPECT_TRUE(writer.begin(recordingOf(folder), labels, true));
    for (int k = 0; k < samples; ++k) {
        const double t = kStart + 0.01 * k;
        for (int j = 0; j < 8; ++j) {
            if (j == 0 || k % (j + 1) == 0)
                writer.add(j, t, k * 0.25 - j);
        }
    }
    return writer.commit();
}

} // namespace

// Every channel gets its lines written even when the channels together want
// more formatted chunks than there are: none waits for ever.
TEST(DerivedChannels, ManyChannelsInTinyChunksAllFinish)
{
    for (std::size_t chunk : {std::size_t(1), std::size_t(3), std::size_t(50)}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        DerivedChannelsWriter::setChunkSamples(chunk);
        rectest::Folder threaded, single;
        makeRecording(threaded);
        makeRecording(single);
        const DerivedChannelsResult a = streamMany(threaded, true, 20000);
        const DerivedChannelsResult b = streamMany(single, false, 20000);
        DerivedChannelsWriter::setChunkSamples(0);
        ASSERT_TRUE(a.ok) << a.error.toStdString();
        ASSERT_TRUE(b.ok);
        EXPECT_EQ(a.channels.size(), 8u);
        EXPECT_EQ(a.samplesWritten, b.samplesWritten);
        EXPECT_TRUE(folderFiles(threaded) == folderFiles(single));
    }
}

// A part file that cannot be made in the middle of a channel fails the job
// on the channel's thread; the formatters stop, and the folder is as it was.
TEST(DerivedChannels, AWriteFailingMidwayIsTakenBack)
{
    for (std::size_t chunk : {std::size_t(5), std::size_t(0)}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        DerivedChannelsWriter::setChunkSamples(chunk);
        rectest::Folder folder;
        makeRecording(folder);
        const QMap<QString, QByteArray> before = folderFiles(folder);
        ASSERT_TRUE(folder.block("CHANNEL_5_W.0_1"));
        DerivedChannelsWriter writer;
        ASSERT_TRUE(writer.begin(recordingOf(folder), {{"W", "Plus"}, {"W", "Total"}}, true));
        // The producer can be at most a bounded number of chunks ahead of the
        // failing write (at line 65536), far fewer than these samples.
        const int samples = 2000000;
        int k = 0;
        for (; k < samples && !writer.failed(); ++k) {
            writer.add(0, kStart + 0.001 * k, k);
            writer.add(1, kStart + 0.001 * k, -k);
        }
        const DerivedChannelsResult r = writer.commit();
        DerivedChannelsWriter::setChunkSamples(0);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(writer.failed());
        EXPECT_LT(k, samples) << "the producer learns of the failure while it goes on";
        ASSERT_TRUE(QDir(folder.file(QString())).rmdir(QStringLiteral("CHANNEL_5_W.0_1")));
        EXPECT_TRUE(folderFiles(folder) == before);
    }
}
