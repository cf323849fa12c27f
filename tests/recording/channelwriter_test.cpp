#include "recording/output/channelwriter.h"
#include "recording/format/recordingformat.h"
#include "recordingtestutil.h"
#include "common/testutil.h"

#include <QDir>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <unordered_map>
#include <vector>

using namespace recording;

namespace {

struct WriterRun
{
    rectest::Folder folder;
    OutputFile dict;
    std::vector<std::int64_t> levels;
    bool closed = false;

    WriterRun() { dict.open(folder.path() + "/Dict.lib", true); }

    // A ramp: sample i (from 1) has time 1 = i, time 2 = 1e9 + i, value = i.
    void ramp(std::int64_t n, bool named = false, const std::string &suffix = std::string())
    {
        ChannelWriter w(0, folder.path(), suffix, &dict, named);
        for (std::int64_t i = 1; i <= n; ++i)
            ASSERT_EQ(w.addSample(double(i), 1e9 + double(i), double(i), 1, false), 0);
        closed = w.close();
        levels = w.levelLines();
        dict.close();
    }
};

} // namespace

struct LevelCase
{
    std::int64_t samples;
    std::vector<std::int64_t> levelLines;
};

class ChannelWriterLevels : public ::testing::TestWithParam<LevelCase>
{
};

// Line counts of every level, checked against the part files on disk.
TEST_P(ChannelWriterLevels, PartFilesHoldTheCountedLines)
{
    const LevelCase &c = GetParam();
    WriterRun run;
    run.ramp(c.samples);
    ASSERT_TRUE(run.closed);
    EXPECT_EQ(run.levels, c.levelLines);
    // The rule the plot configuration counts levels with gives the same lines.
    std::vector<std::int64_t> counted{c.samples};
    while (coarserLevelLines(counted.back()) > 0)
        counted.push_back(coarserLevelLines(counted.back()));
    EXPECT_EQ(counted, run.levels);
    EXPECT_EQ(coarsestLevelForSamples(c.samples), int(run.levels.size()) - 1);

    int dictLines = 0;
    for (size_t level = 0; level < c.levelLines.size(); ++level) {
        const std::int64_t lines = c.levelLines[level];
        const std::int64_t parts = partCount(lines);
        std::int64_t found = 0;
        for (std::int64_t part = 0; part < parts; ++part) {
            const QString name = QString::fromStdString(partFileName(0, "", false, int(level), int(part)));
            ASSERT_TRUE(run.folder.exists(name)) << name.toStdString();
            const int n = run.folder.lineCount(name);
            EXPECT_LE(n, kLinesPerPart);
            if (part + 1 < parts)
                EXPECT_EQ(n, kLinesPerPart);
            found += n;
            if (n > 0)
                ++dictLines;
        }
        EXPECT_EQ(found, lines) << "level " << level;
        EXPECT_FALSE(run.folder.exists(QString::fromStdString(partFileName(0, "", false, int(level), int(parts)))));
    }
    EXPECT_FALSE(run.folder.exists(
        QString::fromStdString(partFileName(0, "", false, int(c.levelLines.size()), 0))));
    EXPECT_EQ(run.folder.lineCount("Dict.lib"), dictLines);
}

INSTANTIATE_TEST_SUITE_P(Counts, ChannelWriterLevels,
                         ::testing::Values(LevelCase{17, {17}}, LevelCase{65535, {65535}},
                                           LevelCase{65536, {65536}}, LevelCase{100000, {100000}},
                                           LevelCase{100001, {100001, 11764}},
                                           LevelCase{200000, {200000, 23528}},
                                           LevelCase{557073, {557073, 65534}},
                                           LevelCase{1000000, {1000000, 117640, 13838}},
                                           // Just under and over a second coarser level.
                                           LevelCase{850034, {850034, 99998}},
                                           LevelCase{850066, {850066, 100002, 11764}}),
                         [](const ::testing::TestParamInfo<LevelCase> &info) {
                             return "samples" + std::to_string(info.param.samples);
                         });

TEST(ChannelWriter, FirstLinesOfTheCoarserLevelAreTheBlockExtremes)
{
    WriterRun run;
    run.ramp(100001);
    const QByteArrayList level1 = run.folder.lines("CHANNEL_0.1_0");
    ASSERT_EQ(level1.size(), 11764);
    EXPECT_EQ(level1[0], "1.00000000000\t1000000001.000000000000\t1.000000\t1");
    EXPECT_EQ(level1[1], "17.00000000000\t1000000017.000000000000\t17.000000\t1");
    EXPECT_EQ(level1[2], "18.00000000000\t1000000018.000000000000\t18.000000\t1");

    // Dictionary: level 0 part 0, level 0 part 1, then level 1 part 0 (opened by
    // the hand-over at the 100001st sample).
    const QByteArrayList dict = run.folder.lines("Dict.lib");
    ASSERT_EQ(dict.size(), 3);
    EXPECT_EQ(dict[0], "CHANNEL_0.0_0\t1000000001.000000000000\t1.00000000");
    EXPECT_EQ(dict[1], "CHANNEL_0.0_1\t1000065537.000000000000\t65537.00000000");
    EXPECT_EQ(dict[2], "CHANNEL_0.1_0\t1000000001.000000000000\t1.00000000");
}

// Blocks with equal values, with the maximum first, and values beyond any start
// value: the pair is taken from the block's own samples.
TEST(ChannelWriter, BlockPairsInTimeOrder)
{
    struct Case
    {
        const char *what;
        std::function<double(int)> value; // by index in the block, 0-16
        QByteArray first;
        QByteArray second;
    };
    const Case cases[] = {
        {"equal", [](int) { return 5.0; }, "1.00000000000\t1.000000000000\t5.000000\t0",
         "1.00000000000\t1.000000000000\t5.000000\t0"},
        {"falling", [](int i) { return 100.0 - i; }, "1.00000000000\t1.000000000000\t100.000000\t0",
         "17.00000000000\t17.000000000000\t84.000000\t0"},
        {"above start value", [](int i) { return 2e8 + i % 3; }, "1.00000000000\t1.000000000000\t200000000.000000\t0",
         "3.00000000000\t3.000000000000\t200000002.000000\t0"},
        {"below start value", [](int) { return -3e8; }, "1.00000000000\t1.000000000000\t-300000000.000000\t0",
         "1.00000000000\t1.000000000000\t-300000000.000000\t0"},
    };
    for (const Case &c : cases) {
        rectest::Folder folder;
        OutputFile dict;
        ASSERT_TRUE(dict.open(folder.path() + "/Dict.lib", true));
        ChannelWriter w(0, folder.path(), "", &dict, false);
        for (int i = 0; i < 100001; ++i)
            ASSERT_EQ(w.addSample(i + 1, i + 1, c.value(i % 17), 0, false), 0);
        ASSERT_TRUE(w.close());
        const QByteArrayList level1 = folder.lines("CHANNEL_0.1_0");
        ASSERT_GE(level1.size(), 2) << c.what;
        EXPECT_EQ(level1[0], c.first) << c.what;
        EXPECT_EQ(level1[1], c.second) << c.what;
    }
}

// A coarser level writes the very line the finer level wrote for each sample
// it keeps (it copies it rather than formatting it again): whether the lines
// came formatted or not, sample by sample or in runs cut anywhere (part files
// and hand-overs inside a run, blocks across runs), in either layout, and
// with buffers so small that a block's lines are written out before the
// block is complete. Every way gives the same folder.
namespace {

enum class LineInput { Samples, TimePairs, Runs };
struct CoarserLevelCase
{
    bool split;
    LineInput input;
    std::size_t buffer;
    int samples;
};

// Writes a noisy channel through one way of input and checks each level's
// lines against those of the level below; `files` receives the folder.
void writeAndCompareLevels(const CoarserLevelCase &c, std::map<QString, QByteArray> *files)
{
    using Input = LineInput;
    constexpr Input Samples = Input::Samples, TimePairs = Input::TimePairs, Runs = Input::Runs;
    struct RestoreBuffers
    {
        ~RestoreBuffers() { OutputFile::setDefaultBufferSize(0); }
    } restore;
    const std::string what = std::string(c.split ? "split" : "plain") + " input " + std::to_string(int(c.input))
                             + " buffer " + std::to_string(c.buffer) + " " + std::to_string(c.samples);
    OutputFile::setDefaultBufferSize(c.buffer);
    rectest::Folder folder;
    OutputFile dict;
    ASSERT_TRUE(dict.open(folder.path() + "/Dict.lib", true));
    // Runs go to the level writer itself, as a finer level hands its pairs over.
    ChannelLevelWriter w(0, 0, folder.path(), "", &dict, false);
    std::vector<std::int64_t> levelLines;
    std::vector<ChannelLineSample> samples;
    std::vector<ChannelLineTimes> times;
    std::string text;
    std::uint32_t state = 7;
    char line[kMaxLineChars];
    std::uint32_t runLength = 1;
    for (int i = 1; i <= c.samples; ++i) {
        state = state * 1664525u + 1013904223u;
        const double t1 = i * 0.001;
        const double t2 = 1372928700.0 + t1;
        // Noisy, with long lines now and then.
        const double v = (state >> 9) % 7 == 0 ? double(state) * 1e12 : std::sin(i * 0.01) * 100 + (state >> 20) * 1e-3;
        const int rc = int(state >> 28);
        const char *end = formatChannelLine(line, t1, t2, v, rc, c.split);
        char pair[kMaxTimePairChars];
        const char *pairEnd = formatTimePair(pair, t1, t2, c.split);
        switch (c.input) {
        case Samples: ASSERT_EQ(w.addSample(t1, t2, v, rc, c.split), 0) << what; break;
        case TimePairs:
            ASSERT_EQ(w.addSample(t1, t2, v, rc, c.split, pair, std::size_t(pairEnd - pair)), 0) << what;
            break;
        case Runs:
            text.append(line, std::size_t(end - line));
            times.push_back(ChannelLineTimes{t1, t2, c.split});
            samples.push_back(ChannelLineSample{v, rc, std::uint32_t(times.size() - 1),
                                                std::uint32_t(samples.size()), std::uint32_t(text.size())});
            if (samples.size() == runLength || i == c.samples) {
                ChannelLineRun run;
                run.samples = samples.data();
                run.count = std::uint32_t(samples.size());
                run.times = times.data();
                run.text = text.data();
                ASSERT_EQ(w.addLines(run), 0) << what;
                samples.clear();
                times.clear();
                text.clear();
                runLength = 1 + (state >> 8) % 7000;
            }
            break;
        }
    }
    ASSERT_TRUE(w.close(levelLines)) << what;
    dict.close();
    // Each level's lines against those of the level below it (the
    // largest case only its coarsest level, to stay quick).
    const std::size_t levels = levelLines.size();
    for (std::size_t level = c.samples > 850034 ? levels - 1 : 1; level < levels; ++level) {
        std::unordered_map<std::string, QByteArray> finer; // by time 1
        for (int part = 0; part < partCount(levelLines[level - 1]); ++part) {
            for (const QByteArray &l : folder.lines(QString("CHANNEL_0.%1_%2").arg(level - 1).arg(part)))
                finer[l.left(l.indexOf('\t')).toStdString()] = l;
        }
        ASSERT_EQ(std::int64_t(finer.size()), levelLines[level - 1]) << what;
        std::int64_t found = 0;
        for (int part = 0; part < partCount(levelLines[level]); ++part) {
            for (const QByteArray &l : folder.lines(QString("CHANNEL_0.%1_%2").arg(level).arg(part))) {
                const auto sample = finer.find(l.left(l.indexOf('\t')).toStdString());
                ASSERT_NE(sample, finer.end()) << what << " level " << level << ": " << l.toStdString();
                EXPECT_EQ(l, sample->second) << what << " level " << level;
                ++found;
            }
        }
        EXPECT_EQ(found, levelLines[level]) << what << " level " << level;
    }
    EXPECT_EQ(levelLines.size(), c.samples > 850034 ? 3u : 2u) << what;
    if (files) {
        for (const QString &name : QDir(folder.path()).entryList(QDir::Files))
            (*files)[name] = folder.read(name);
    }
}

// The three ways of input give the same folder, for one layout.
void threeWaysGiveOneFolder(bool split, std::size_t buffer)
{
    std::map<QString, QByteArray> first;
    for (LineInput input : {LineInput::Samples, LineInput::TimePairs, LineInput::Runs}) {
        std::map<QString, QByteArray> files;
        writeAndCompareLevels({split, input, buffer, 150000}, &files);
        if (input == LineInput::Samples)
            first = files;
        else
            EXPECT_TRUE(first == files) << (split ? "split" : "plain") << " input " << int(input);
    }
}

} // namespace

TEST(ChannelWriter, CoarserLevelsRepeatTheLinesOfTheSamplesTheyKeep)
{
    threeWaysGiveOneFolder(false, 0);
}

TEST(ChannelWriter, CoarserLevelsRepeatTheLinesOfTheSamplesTheyKeepInTheSplitLayout)
{
    threeWaysGiveOneFolder(true, 4096);
}

TEST(ChannelWriter, CoarserLevelsRepeatTheLinesOfTheSamplesTheyKeepDownToTheThirdLevel)
{
    writeAndCompareLevels({false, LineInput::Runs, 3000, 900000}, nullptr);
}

TEST(ChannelWriter, SplitLayout)
{
    rectest::Folder folder;
    OutputFile dict;
    ASSERT_TRUE(dict.open(folder.path() + "/Dict.lib", true));
    ChannelWriter w(2, folder.path(), "V", &dict, true);
    ASSERT_EQ(w.addSample(12.5, 1300000000.0, 1.25, -1, true), 0);
    ASSERT_TRUE(w.close());
    dict.close();
    EXPECT_EQ(folder.lines("CHANNEL_2_V.0_0"), QByteArrayList{"12.50000000000\t1300000000.500000000\t1.250000\t-1"});
    EXPECT_EQ(folder.lines("Dict.lib"), QByteArrayList{"CHANNEL_2_V.0_0\t1300000000.500000000\t12.500000000"});
}

TEST(ChannelWriter, NonFiniteSamplesAreSkippedAndCounted)
{
    rectest::Folder folder;
    OutputFile dict;
    ASSERT_TRUE(dict.open(folder.path() + "/Dict.lib", true));
    ChannelWriter w(0, folder.path(), "", &dict, false);
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(w.addSample(1, 1, std::nan(""), 0, false), 0);
    EXPECT_EQ(w.addSample(2, 2, 7.0, 0, false), 0);
    EXPECT_EQ(w.addSample(3, 3, -inf, 0, false), 0);
    EXPECT_EQ(w.addSample(inf, 4, 1.0, 0, false), 0);
    ASSERT_TRUE(w.close());
    EXPECT_EQ(w.skippedSamples(), 3);
    EXPECT_EQ(folder.lines("CHANNEL_0.0_0"), QByteArrayList{"2.00000000000\t2.000000000000\t7.000000\t0"});
}

TEST(ChannelWriter, FailuresAreReported)
{
    {
        // Part 0 cannot be created: every call fails and nothing reaches the dictionary.
        rectest::Folder folder;
        ASSERT_TRUE(folder.block("CHANNEL_0.0_0"));
        OutputFile dict;
        ASSERT_TRUE(dict.open(folder.path() + "/Dict.lib", true));
        ChannelWriter w(0, folder.path(), "", &dict, false);
        EXPECT_EQ(w.addSample(1, 1, 1, 0, false), -1);
        EXPECT_EQ(w.addSample(2, 2, 1, 0, false), -1);
        w.close();
        dict.close();
        EXPECT_EQ(folder.read("Dict.lib"), QByteArray());
    }
    {
        // The second part cannot be opened: the rollover and every later call fail.
        rectest::Folder folder;
        ASSERT_TRUE(folder.block("CHANNEL_0.0_1"));
        OutputFile dict;
        ASSERT_TRUE(dict.open(folder.path() + "/Dict.lib", true));
        ChannelWriter w(0, folder.path(), "", &dict, false);
        for (int i = 1; i < kLinesPerPart; ++i)
            ASSERT_EQ(w.addSample(i, i, 1, 0, false), 0);
        EXPECT_EQ(w.addSample(1e6, 1e6, 1, 0, false), -1);
        EXPECT_EQ(w.addSample(1e6 + 1, 1e6 + 1, 1, 0, false), -1);
        EXPECT_FALSE(w.close());
    }
    {
        // No dictionary.
        rectest::Folder folder;
        ChannelWriter w(0, folder.path(), "", nullptr, false);
        EXPECT_EQ(w.addSample(1, 1, 1, 0, false), -1);
        EXPECT_FALSE(w.close());
    }
    {
        // A suffix that would leave the folder is refused.
        rectest::Folder folder;
        OutputFile dict;
        ASSERT_TRUE(dict.open(folder.path() + "/Dict.lib", true));
        for (const char *suffix : {"../x", "a/b", "a\\b", "bad\nunit"}) {
            ChannelWriter w(0, folder.path(), suffix, &dict, true);
            EXPECT_EQ(w.addSample(1, 1, 1, 0, false), -1) << suffix;
        }
        // In the plain form the suffix is not part of any name.
        ChannelWriter plain(0, folder.path(), "../x", &dict, false);
        EXPECT_EQ(plain.addSample(1, 1, 1, 0, false), 0);
    }
}

TEST(RecordingFormat, ChannelLineUnderGermanLocale)
{
    char buf[kMaxLineChars];
    testutil::GermanLocale german;
    EVRIN_REQUIRE_GERMAN_LOCALE(german);
    char *end = formatChannelLine(buf, 1.0, 1372928701.0, -0.005, 3, false);
    EXPECT_EQ(std::string(buf, end), "1.00000000000\t1372928701.000000000000\t-0.005000\t3\r\n");
}
