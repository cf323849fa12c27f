#include "lodtestutil.h"

#include "recording/output/channelwriter.h"
#include "recording/loading/levelloading.h"
#include "recording/loading/partfileindex.h"
#include "recording/loading/recorddata.h"
#include "common/levelrecording.h"
#include "common/testutil.h"

#include <QFile>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <algorithm>
#include <atomic>
#include <random>
#include <thread>

using lod::LoadResult;
using namespace lodtest;

namespace {

// The loaders called as a curve calls them, each load kept until the next one
// for the checks below.
lod::CurveLoad &lastLoad()
{
    static lod::CurveLoad load;
    return load;
}

LoadResult keep(lod::CurveLoad load)
{
    lastLoad() = std::move(load);
    return lastLoad().result;
}

lod::WindowRequest requestOf(lod::WindowStep step, double xStart, double xEnd, int channel, int slot,
                             const PartFileIndex &index, const std::string &stem, bool xInSeconds, bool invert)
{
    lod::WindowRequest request;
    request.step = step;
    request.xStart = xStart;
    request.xEnd = xEnd;
    request.channel = channel;
    request.slot = slot;
    request.partFileIndex = &index;
    request.stem = stem;
    request.xInSeconds = xInSeconds;
    request.invert = invert;
    return request;
}

// A window load at the level the view shows the channel at; the view keeps what it got.
LoadResult load(RecordData &d, lod::WindowRequest request)
{
    request.level = shownOf(d).level(request.channel);
    const LoadResult result = keep(d.loadWindow(request));
    shownOf(d).took(request, lastLoad());
    return result;
}

LoadResult window(RecordData &d, lod::WindowStep step, double xStart, double xEnd, int channel, int slot,
                  const PartFileIndex &index, const std::string &stem, bool xInSeconds, bool invert)
{
    return load(d, requestOf(step, xStart, xEnd, channel, slot, index, stem, xInSeconds, invert));
}

LoadResult whole(RecordData &d, int channel, int slot, lod::CurveLoad load)
{
    const LoadResult result = keep(std::move(load));
    shownOf(d).took(channel, slot, lastLoad());
    return result;
}

LoadResult loadChannelLevel(RecordData &d, int channel, int slot, bool invert = false)
{
    return whole(d, channel, slot, d.loadChannelLevel(channel, slot, invert));
}

LoadResult loadForScaleChange(RecordData &d, int channel, int slot, bool invert = false)
{
    return whole(d, channel, slot, d.loadForScaleChange(channel, slot, invert));
}

LoadResult reloadForGoBack(RecordData &d, int channel, bool xInSeconds, int slot, bool invert = false)
{
    return whole(d, channel, slot, d.reloadForGoBack(channel, xInSeconds, slot, invert));
}

LoadResult loadForOpen(RecordData &d, int slot, int channel, double xStart, double xEnd, const PartFileIndex &index,
                       bool xInSeconds, bool invert = false)
{
    return window(d, lod::WindowStep::Open, xStart, xEnd, channel, slot, index, "", xInSeconds, invert);
}

LoadResult loadForRescale(RecordData &d, double xStart, double xEnd, int slot, int channel, const PartFileIndex &index,
                          const std::string &stem, bool goFiner, bool xInSeconds, int visibleCount, bool invert)
{
    lod::WindowRequest request =
        requestOf(lod::WindowStep::Rescale, xStart, xEnd, channel, slot, index, stem, xInSeconds, invert);
    request.goFiner = goFiner;
    request.visibleCount = visibleCount;
    return load(d, request);
}

LoadResult loadForGoBack(RecordData &d, double xStart, double xEnd, int slot, int channel, const PartFileIndex &index,
                         const std::string &stem, bool xInSeconds, bool invert, int level)
{
    lod::WindowRequest request =
        requestOf(lod::WindowStep::GoBack, xStart, xEnd, channel, slot, index, stem, xInSeconds, invert);
    request.goBackLevel = level;
    return load(d, request);
}

LoadResult loadMorePoints(RecordData &d, double xStart, double xEnd, int channel, const PartFileIndex &index,
                          const std::string &stem, bool xInSeconds, bool invert, int slot, bool mayGoCoarser = true)
{
    lod::WindowRequest request =
        requestOf(lod::WindowStep::MorePoints, xStart, xEnd, channel, slot, index, stem, xInSeconds, invert);
    request.mayGoCoarser = mayGoCoarser;
    return load(d, request);
}

LoadResult loadFinerLevel(RecordData &d, double xStart, double xEnd, int channel, const PartFileIndex &index,
                          const std::string &stem, bool xInSeconds, bool invert, int slot)
{
    return window(d, lod::WindowStep::Finer, xStart, xEnd, channel, slot, index, stem, xInSeconds, invert);
}

LoadResult loadCoarserLevel(RecordData &d, double xStart, double xEnd, int channel, const PartFileIndex &index,
                            const std::string &stem, bool xInSeconds, bool invert, int slot)
{
    return window(d, lod::WindowStep::Coarser, xStart, xEnd, channel, slot, index, stem, xInSeconds, invert);
}


// Channel 3 with 200000 samples: level 0 in four parts (the first starts at
// time 0), overview level 1 in one part. Channel 13 beside it, short.
const Recording &twoChannels()
{
    static Recording r(Channels{{3, 200000}, {13, 5000}});
    return r;
}

// Checks that the loaded samples are exactly samples [first, last] of level 0.
void expectLevel0Run(int channel, long long first, long long last, bool inSeconds, bool invert)
{
    ASSERT_EQ(lastLoad().samples.x.size(), size_t(last - first + 1));
    ASSERT_EQ(lastLoad().samples.y.size(), lastLoad().samples.x.size());
    for (long long i = first; i <= last; ++i) {
        const size_t k = size_t(i - first);
        ASSERT_EQ(lastLoad().samples.x[k], inSeconds ? time1Of(i) : time2Of(i)) << i;
        ASSERT_EQ(lastLoad().samples.y[k], invert ? -valueOf(channel, i) : valueOf(channel, i)) << i;
    }
}

std::vector<std::string> names(const std::vector<const PartFileEntry *> &parts)
{
    std::vector<std::string> out;
    for (const PartFileEntry *p : parts)
        out.push_back(p->name);
    return out;
}

// The recording's Record.dat read, its channels and levels taken; false
// when the file could not be read.
bool readRecording(RecordData &d, const QString &folder)
{
    if (d.readRecordFile(folder + "/Record.dat"))
        return false;
    d.parseChannels();
    showAnew(d);
    return true;
}

} // namespace

TEST(PartFileIndex, DictionaryAndPartFilesGiveTheSameIndex)
{
    const Recording &r = twoChannels();
    Opened o(r);
    ASSERT_EQ(o.built, PartFileIndex::BuildResult::FromDictionary);
    // 200000 samples: parts of 65536 lines, so four level-0 parts.
    const auto *parts = o.index.parts("CHANNEL_3", 0, TimeColumn::Time1);
    ASSERT_NE(parts, nullptr);
    ASSERT_EQ(parts->size(), 4u);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ((*parts)[size_t(p)].part, p);
        EXPECT_EQ((*parts)[size_t(p)].time1, time1Of(p * 65536LL));
        EXPECT_EQ((*parts)[size_t(p)].time2, time2Of(p * 65536LL));
    }
    EXPECT_EQ(o.index.levelsOf("CHANNEL_3"), (std::vector<int>{0, 1}));
    EXPECT_EQ(o.index.levelsOf("channel_13"), (std::vector<int>{0}));

    // Without the dictionary the first lines of the part files give the same.
    QTemporaryDir copy;
    for (const QString &name : QDir(r.dir.path()).entryList(QDir::Files)) {
        if (name != QLatin1String("Dict.lib"))
            QFile::copy(r.dir.filePath(name), copy.filePath(name));
    }
    PartFileIndex fromParts;
    ASSERT_EQ(fromParts.build(copy.path()), PartFileIndex::BuildResult::FromPartFiles);
    EXPECT_EQ(fromParts.size(), o.index.size());
    for (const int level : {0, 1}) {
        for (const TimeColumn column : {TimeColumn::Time1, TimeColumn::Time2}) {
            const auto *a = o.index.parts("CHANNEL_3", level, column);
            const auto *b = fromParts.parts("CHANNEL_3", level, column);
            ASSERT_TRUE(a && b);
            ASSERT_EQ(a->size(), b->size());
            for (size_t i = 0; i < a->size(); ++i) {
                EXPECT_EQ((*a)[i].name, (*b)[i].name);
                EXPECT_EQ((*a)[i].time(column), (*b)[i].time(column));
            }
        }
    }
}

TEST(PartFileIndex, DamagedDictionaryLinesAreLeftOutAndNamesMustStayInTheFolder)
{
    QTemporaryDir dir;
    testutil::writeFile(dir.filePath("Dict.lib"),
                        "CHANNEL_0.0_0\t100.5\t0.25\r\n"
                        "CHANNEL_0.0_1\tnan\t3\n"
                        "../CHANNEL_0.0_2\t1\t1\n"
                        "CHANNEL_0.0_3\n"
                        "\n"
                        "garbage\t1\t2\n"
                        "CHANNEL_0.0_4\t200\t\n"
                        + QByteArray(5000, 'x') + "\n"
                        "CHANNEL_1_V.2_7\t300.75\t4.5");
    PartFileIndex index;
    ASSERT_EQ(index.build(dir.path()), PartFileIndex::BuildResult::FromDictionary);
    double t = 0;
    ASSERT_TRUE(index.timeOf("CHANNEL_0.0_0", TimeColumn::Time2, &t));
    EXPECT_EQ(t, 100.5);
    ASSERT_TRUE(index.timeOf("CHANNEL_0.0_0", TimeColumn::Time1, &t));
    EXPECT_EQ(t, 0.25);
    EXPECT_FALSE(index.timeOf("CHANNEL_0.0_1", TimeColumn::Time1, &t));
    EXPECT_FALSE(index.timeOf("../CHANNEL_0.0_2", TimeColumn::Time1, &t));
    EXPECT_FALSE(index.timeOf("CHANNEL_0.0_3", TimeColumn::Time1, &t));
    EXPECT_FALSE(index.timeOf("CHANNEL_0.0_4", TimeColumn::Time1, &t)); // an empty time is no time
    ASSERT_TRUE(index.timeOf("CHANNEL_1_V.2_7", TimeColumn::Time1, &t));
    EXPECT_EQ(t, 4.5);
    EXPECT_EQ(index.rejectedLines(), 6);
    EXPECT_EQ(index.size(), 2u);
}

// Parts starting at 0, 10, 20, 30 and 40.
TEST(PartFileIndex, WindowSelection)
{
    PartFileIndex index;
    for (int p = 0; p < 5; ++p)
        ASSERT_TRUE(index.insert("CHANNEL_3.1_" + std::to_string(p), 1000.0 + 10 * p, 10.0 * p));
    ASSERT_TRUE(index.insert("CHANNEL_3.2_0", 1000.0, 0.0));
    const struct
    {
        double start, end;
        std::vector<std::string> parts;
    } cases[] = {
        {15, 25, {"CHANNEL_3.1_1", "CHANNEL_3.1_2"}},
        {-5, 25, {"CHANNEL_3.1_0", "CHANNEL_3.1_1", "CHANNEL_3.1_2"}},
        {45, 50, {"CHANNEL_3.1_4"}},
        {10, 20, {"CHANNEL_3.1_1", "CHANNEL_3.1_2"}}, // the closing sample starts the next part
        {10, 19.5, {"CHANNEL_3.1_1"}},
        {41, 40, {"CHANNEL_3.1_4"}},
        {0, 45, {"CHANNEL_3.1_0", "CHANNEL_3.1_1", "CHANNEL_3.1_2", "CHANNEL_3.1_3", "CHANNEL_3.1_4"}},
        {-9, -5, {"CHANNEL_3.1_0"}},
        {35, 15, {"CHANNEL_3.1_4"}},           // reversed window: the last part
    };
    for (const auto &c : cases) {
        EXPECT_EQ(names(index.selectWindow("CHANNEL_3", 1, c.start, c.end, TimeColumn::Time1)), c.parts)
            << c.start << " " << c.end;
    }
    // Time 2 has the same order here; one part alone is read whatever the window.
    EXPECT_EQ(names(index.selectWindow("channel_3", 1, 1015, 1025, TimeColumn::Time2)),
              (std::vector<std::string>{"CHANNEL_3.1_1", "CHANNEL_3.1_2"}));
    EXPECT_EQ(names(index.selectWindow("CHANNEL_3", 2, 500, 600, TimeColumn::Time1)),
              (std::vector<std::string>{"CHANNEL_3.2_0"}));
    EXPECT_TRUE(index.selectWindow("CHANNEL_3", 3, 0, 10, TimeColumn::Time1).empty());
    EXPECT_TRUE(index.selectWindow("CHANNEL_30", 1, 0, 10, TimeColumn::Time1).empty());
}

TEST(PartParsing, DamagedLinesAreLeftOutAndCounted)
{
    const QByteArray bytes = "1.0\t2.0\t3.5\t4\r\n"
                             "\r\n"                       // empty
                             "1.5\t2.5\r\n"               // short
                             "2.0\t3.0\tnan\t1\n"         // not finite
                             "inf\t3.0\t1\t1\n"
                             "2.5\t3.5\tabc\t7\n"         // no number: no sample, never 0
                             "3.0\t4.0\t1e999\t1\n"       // out of range
                             "0.5\t1.0\t-2\n"             // time going back, no range code
                             + QByteArray("4.0\t5.0\t6.0\t9") + QByteArray(3000, '7') + "\n"
                             "5.0\t6.0\t+7.25\t 3";        // no line end at the end
    const ParsedPart p = parsePartBytes(bytes.constData(), size_t(bytes.size()));
    EXPECT_EQ(p.time1, (std::vector<double>{1.0, 0.5, 4.0, 5.0}));
    EXPECT_EQ(p.value, (std::vector<double>{3.5, -2.0, 6.0, 7.25}));
    EXPECT_EQ(p.rangeCode, (std::vector<int>{4, -1, INT32_MAX, 3}));
    EXPECT_EQ(p.skippedLines, 5); // an empty line is no damage
    EXPECT_FALSE(p.time1Ascending);
}

// Numbers of every digit count and layout read exactly as std::from_chars reads them.
TEST(PartParsing, NumbersAreTheCorrectlyRoundedDoubles)
{
    std::mt19937_64 random(42);
    QByteArray bytes;
    std::vector<std::string> fields;
    const char *fixed[] = {"1372928700.001007080078", "-0.000000", "0.5", "007.250", "5.", "99999999999999.9999",
                           "1234567890123456789", "0.000000000000001", "-12345.123456789012345", "1e5", "-.5"};
    for (const char *f : fixed)
        fields.push_back(f);
    for (int i = 0; i < 20000; ++i) {
        const int wholeDigits = int(random() % 17);
        const int fractionDigits = int(random() % 17);
        std::string f = random() % 2 ? "-" : "";
        for (int d = 0; d < wholeDigits; ++d)
            f += char('0' + random() % 10);
        if (wholeDigits == 0)
            f += '0';
        if (fractionDigits > 0 || random() % 2)
            f += '.';
        for (int d = 0; d < fractionDigits; ++d)
            f += char('0' + random() % 10);
        fields.push_back(f);
    }
    for (int i = 0; i < 2000; ++i) {
        // As the writers print them.
        char line[128];
        const double t = 1.3e9 + double(random() % 100000000) / 1024.0;
        std::snprintf(line, sizeof line, "%.12f", t);
        fields.push_back(line);
        std::snprintf(line, sizeof line, "%.11f", t - 1.3e9);
        fields.push_back(line);
    }
    for (const std::string &f : fields)
        bytes += QByteArray::fromStdString(f + "\t" + f + "\t" + f + "\t1\n");
    const ParsedPart p = parsePartBytes(bytes.constData(), size_t(bytes.size()));
    ASSERT_EQ(p.size(), fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        const std::string &f = fields[i];
        double expected = 0;
        std::from_chars(f.data() + (f[0] == '+' ? 1 : 0), f.data() + f.size(), expected);
        ASSERT_EQ(p.time1[i], expected) << f;
        ASSERT_EQ(p.time2[i], expected) << f;
        ASSERT_EQ(p.value[i], expected) << f;
        ASSERT_EQ(std::signbit(p.value[i]), std::signbit(expected)) << f;
    }
}

TEST(LevelLoading, LevelAfterAStepStaysBetweenLevelZeroAndTheOverview)
{
    using S = lod::WindowStep;
    struct Case { int level; S step; int overview; int expected; };
    const Case cases[] = {
        {3, S::Finer, 5, 2},   {1, S::Finer, 5, 0},   {0, S::Finer, 5, 0},
        {3, S::Coarser, 5, 4}, {4, S::Coarser, 5, 5}, {5, S::Coarser, 5, 5},
        {0, S::Coarser, 0, 0}, {3, S::MorePoints, 5, 3}, {0, S::MorePoints, 5, 0},
        // A stored level past the overview comes back to it.
        {7, S::Coarser, 5, 5},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lod::levelAfterStep(c.level, c.step, c.overview), c.expected)
            << c.level << " " << int(c.step) << " " << c.overview;
}

TEST(LevelLoading, RescaleRuleAndWriterLevels)
{
    const struct
    {
        int level, visible, expected;
    } rescale[] = {{5, 1, 1}, {5, 2, 2}, {5, 24, 2}, {5, 25, 3}, {5, 390, 3}, {5, 391, 4}, {3, 50, 1},
                   {1, 10, 0}, {4, 7000, 3}, {0, 5, 0}, {3, 0, 0}, {2, -4, 0}, {9, 2000000000, 8}};
    for (const auto &c : rescale)
        EXPECT_EQ(lod::rescaleLevel(c.level, c.visible), c.expected) << c.level << " " << c.visible;

    const struct
    {
        long long samples;
        int level;
    } levels[] = {{0, 0},          {99999, 0},       {100000, 0},      {100001, 1},      {1600000, 2},
                  {10000000, 3},   {850033, 1},      {850034, 1},      {850065, 1},      {850066, 2},
                  {7225305, 2},    {7225306, 2},     {7225993, 2},     {7225994, 3},     {61415118, 3},
                  {61424633, 3},   {61424634, 4}};
    for (const auto &c : levels)
        EXPECT_EQ(lod::overviewLevelForSamples(c.samples), c.level) << c.samples;
}

TEST(LevelLoading, WholeOverviewLevelOfALevelOneChannel)
{
    const Recording &r = twoChannels();
    Opened o(r);
    EXPECT_EQ(o.data.overviewLevel(3), 1);
    EXPECT_EQ(o.data.overviewLevel(13), 0);
    ASSERT_EQ(loadChannelLevel(o.data, 3, 0), LoadResult::Loaded);
    const ParsedPart part = [&] {
        QFile f(r.path("CHANNEL_3.1_0"));
        f.open(QIODevice::ReadOnly);
        const QByteArray b = f.readAll();
        return parsePartBytes(b.constData(), size_t(b.size()));
    }();
    ASSERT_GT(part.size(), 20000u);
    EXPECT_EQ(lastLoad().samples.x, part.time2); // date and time
    EXPECT_EQ(lastLoad().samples.y, part.value);
    EXPECT_EQ(shownOf(o.data).rangeCodes(0), part.rangeCode);
    EXPECT_FALSE(o.data.namedChannelFiles());
    EXPECT_EQ(o.data.currentChannelName(), "Voltage 3");
    EXPECT_EQ(o.data.currentChannelUnit(), "V");
    EXPECT_EQ(o.data.currentNameSuffix(), QStringLiteral("3"));

    ASSERT_EQ(loadForScaleChange(o.data, 3, 1), LoadResult::Loaded);
    EXPECT_EQ(lastLoad().samples.x, part.time1); // seconds
    EXPECT_EQ(shownOf(o.data).rangeCodes(1), part.rangeCode);
    EXPECT_EQ(shownOf(o.data).rangeCodes(0), part.rangeCode); // another slot is left alone

    // Channel 13 beside it: its own files, not those of channel 3 or 1.
    ASSERT_EQ(loadChannelLevel(o.data, 13, 2), LoadResult::Loaded);
    expectLevel0Run(13, 0, 4999, false, false);
}

TEST(LevelLoading, WindowAcrossPartBoundariesFromTheStartAtZero)
{
    const Recording &r = twoChannels();
    Opened o(r);
    shownOf(o.data).setLevel(3, 0);
    // Samples lie 0.5 s apart; level 0's parts end at samples 65535, 131071
    // and 196607.
    const struct
    {
        long long first, last;          // sample numbers of the window ends
        double startOffset, endOffset;  // added to the times: off the sample grid
        long long expectedFirst, expectedLast;
    } cases[] = {
        {65530, 65540, 0.0, 0.0, 65530, 65540},     // across the first boundary, ends on a sample
        {0, 10, 0.0, 0.0, 0, 10},                   // the first part starts at time 0
        {65530, 131080, 0.0, 0.0, 65530, 131080},   // three parts
        {199990, 199999, 0.0, 0.0, 199990, 199999},
        {131070, 131075, 0.0, 0.25, 131070, 196607}, // end between samples: the selected parts to their end
        {65530, 65535, 0.0, 0.25, 65530, 65536},     // end between two parts: the next part's first closes it
        {65535, 65540, 0.25, 0.0, 65535, 65540},     // start between two parts: the one before it too
        {100, 110, 0.25, 0.0, 100, 110},             // start between samples: the one before it too
        {100, 110, 0.4e-6, 0.0, 100, 110},           // a stored start half a microsecond past its sample
        {100, 110, -0.4e-6, 0.0, 100, 110},          // or before it
        {0, 10, -3.0, 0.0, 0, 10},                   // a start before the recording
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        ASSERT_EQ(loadForOpen(o.data, 0, 3, time1Of(c.first) + c.startOffset, time1Of(c.last) + c.endOffset, o.index,
                              true),
                  LoadResult::Loaded);
        expectLevel0Run(3, c.expectedFirst, c.expectedLast, true, false);
        EXPECT_EQ(lastLoad().level, 0);
    }
    // The same in date and time, inverted.
    ASSERT_EQ(loadForOpen(o.data, 1, 3, time2Of(65530), time2Of(65540), o.index, false, true), LoadResult::Loaded);
    expectLevel0Run(3, 65530, 65540, false, true);
    ASSERT_EQ(shownOf(o.data).rangeCodes(1).size(), 11u);
    EXPECT_EQ(shownOf(o.data).rangeCodes(1).front(), codeOf(65530));

    // Zoom and scroll loaders stop at the first sample at or after the end;
    // a band begins at the sample at or before its start, a scroll at the
    // first one after it.
    ASSERT_EQ(loadForRescale(o.data, time1Of(100), time1Of(200) + 0.25, 0, 3, o.index, "", false, true, 0, false),
              LoadResult::Loaded);
    expectLevel0Run(3, 100, 201, true, false);
    ASSERT_EQ(loadForRescale(o.data, time1Of(100) + 0.25, time1Of(200), 0, 3, o.index, "", false, true, 0, false),
              LoadResult::Loaded);
    expectLevel0Run(3, 100, 200, true, false);
    ASSERT_EQ(loadForRescale(o.data, time1Of(65535) + 0.25, time1Of(65540), 0, 3, o.index, "", false, true, 0, false),
              LoadResult::Loaded);
    expectLevel0Run(3, 65535, 65540, true, false);
    ASSERT_EQ(loadMorePoints(o.data, time1Of(100) + 0.25, time1Of(200), 3, o.index, "", true, false, 0, false),
              LoadResult::Loaded);
    expectLevel0Run(3, 101, 200, true, false);
}

// The window loads read only the lines they need; they must give what reading
// every selected part from its top gives.
TEST(LevelLoading, WindowLoadsMatchReadingThePartsWhole)
{
    const Recording &r = twoChannels();
    Opened o(r);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> at(-100.0, 100100.0);
    // The reference side reads each part file whole once; the loads under test
    // start from an empty cache every time.
    std::map<std::string, ParsedPart> parsed;
    const auto wholePart = [&](const std::string &name) -> const ParsedPart & {
        auto it = parsed.find(name);
        if (it == parsed.end()) {
            const QByteArray bytes = testutil::readFile(r.path(name));
            it = parsed.emplace(name, parsePartBytes(bytes.constData(), size_t(bytes.size()))).first;
        }
        return it->second;
    };
    const auto check = [&](double a, double b) {
        for (const lod::WindowEnd end : {lod::WindowEnd::FirstAtOrAfterEnd, lod::WindowEnd::ExactlyAtEnd}) {
            for (const lod::WindowStart start :
                 {lod::WindowStart::FirstAtOrAfterStart, lod::WindowStart::LastAtOrBeforeStart}) {
                for (const int level : {0, 1}) {
                    PartFileCache::clear();
                    lod::Samples got;
                    ASSERT_EQ(lod::loadWindow(o.index, r.folder, "CHANNEL_3", level, a, b, TimeColumn::Time1, end,
                                              false, got, start)
                                  .result,
                              LoadResult::Loaded);
                    // Every sample of the selected parts in order, then the
                    // next part's first (the closer of an end between parts).
                    const std::vector<const PartFileEntry *> selected =
                        o.index.selectWindow("CHANNEL_3", level, a, b, TimeColumn::Time1);
                    std::vector<size_t> from; // where each part's samples begin in `all`
                    lod::Samples all;
                    for (const PartFileEntry *e : selected) {
                        const ParsedPart &part = wholePart(e->name);
                        from.push_back(all.x.size());
                        for (size_t k = 0; k < part.size(); ++k) {
                            all.x.push_back(part.time1[k]);
                            all.y.push_back(part.value[k]);
                            all.rangeCodes.push_back(part.rangeCode[k]);
                        }
                    }
                    const std::vector<PartFileEntry> &listed = *o.index.parts("CHANNEL_3", level, TimeColumn::Time1);
                    const size_t partsEnd = all.x.size();
                    if (selected.back() != &listed.back()) {
                        const ParsedPart &next = wholePart((selected.back() + 1)->name);
                        all.x.push_back(next.time1[0]);
                        all.y.push_back(next.value[0]);
                        all.rangeCodes.push_back(next.rangeCode[0]);
                    }
                    // A sample within half a microsecond of the start is at it.
                    const bool before = start == lod::WindowStart::LastAtOrBeforeStart;
                    size_t first = size_t(std::lower_bound(all.x.begin(), all.x.begin() + long(partsEnd),
                                                           before ? a - 0.5e-6 : a)
                                          - all.x.begin());
                    if (before && first > 0 && (first == partsEnd || all.x[first] > a + 0.5e-6))
                        --first;
                    size_t last = first;
                    while (last + 1 < all.x.size()
                           && !(end == lod::WindowEnd::FirstAtOrAfterEnd ? all.x[last] >= b : all.x[last] == b)
                           && (last + 1 < partsEnd || (all.x[last] < b && all.x[last + 1] >= b)))
                        ++last;
                    lod::Samples expected;
                    if (first < all.x.size()) {
                        expected.x.assign(all.x.begin() + long(first), all.x.begin() + long(last) + 1);
                        expected.y.assign(all.y.begin() + long(first), all.y.begin() + long(last) + 1);
                        expected.rangeCodes.assign(all.rangeCodes.begin() + long(first),
                                                   all.rangeCodes.begin() + long(last) + 1);
                    }
                    ASSERT_EQ(got.x, expected.x) << a << " " << b << " level " << level;
                    ASSERT_EQ(got.y, expected.y);
                    ASSERT_EQ(got.rangeCodes, expected.rangeCodes);
                    // At or before the start, or within half a microsecond after it.
                    if (start == lod::WindowStart::LastAtOrBeforeStart && !got.x.empty() && a > all.x.front())
                        EXPECT_LE(got.x.front(), a + 0.5e-6);
                    if (!got.x.empty() && b < all.x.back())
                        EXPECT_GE(got.x.back(), b);
                }
            }
        }
    };
    for (int i = 0; i < 24; ++i) {
        double a = at(random);
        double b = a + at(random) / (1 + i % 7);
        if (i % 5 == 0)
            a = std::floor(a * 2) / 2; // on a sample
        if (i % 3 == 0)
            b = std::floor(b * 2) / 2;
        SCOPED_TRACE(i);
        check(a, b);
    }
    // Windows that start on a part's first sample, within half a microsecond
    // of it (a stored view's six decimals) or just beyond that, and between
    // its samples: the previous part's last sample comes only when no sample
    // lies within half a microsecond of the start.
    const std::vector<PartFileEntry> &level0 = *o.index.parts("CHANNEL_3", 0, TimeColumn::Time1);
    const std::vector<PartFileEntry> &level1 = *o.index.parts("CHANNEL_3", 1, TimeColumn::Time1);
    for (const std::vector<PartFileEntry> *parts : {&level0, &level1}) {
        for (size_t k = 1; k < parts->size(); ++k) {
            const double first = wholePart((*parts)[k].name).time1[0];
            for (const double off : {0.0, 0.3e-6, -0.3e-6, 0.7e-6, -0.7e-6, 0.25, -0.25}) {
                SCOPED_TRACE((*parts)[k].name + " start " + std::to_string(off * 1e6) + " us from its first sample");
                check(first + off, first + 40.0);
            }
        }
    }
}

TEST(LevelLoading, LevelStepsOnZoomScrollAndGoBack)
{
    const Recording &r = twoChannels();
    Opened o(r);
    RecordData &d = o.data;
    const PartFileIndex &ix = o.index;
    ASSERT_EQ(shownOf(d).level(3), 1);
    const double a = time1Of(1000);
    const double b = time1Of(3000);

    // Rubber band at level 1 with few samples visible: to level 0.
    ASSERT_EQ(loadForRescale(d, a, b, 2, 3, ix, "CHANNEL_3", true, true, 10, false), LoadResult::Loaded);
    EXPECT_EQ(shownOf(d).level(3), 0);
    EXPECT_EQ(lastLoad().level, 0);
    expectLevel0Run(3, 1000, 3000, true, false);

    // Wheel: finer at level 0 is the limit; coarser goes to 1, then is the limit.
    EXPECT_EQ(loadFinerLevel(d, a, b, 3, ix, "", true, false, 2), LoadResult::AtLimit);
    EXPECT_TRUE(lastLoad().samples.x.empty());
    EXPECT_EQ(shownOf(d).level(3), 0);
    EXPECT_EQ(loadCoarserLevel(d, a, b, 3, ix, "", true, false, 2), LoadResult::Loaded);
    EXPECT_EQ(shownOf(d).level(3), 1);
    EXPECT_FALSE(lastLoad().samples.x.empty());
    EXPECT_GE(lastLoad().samples.x.front(), a);
    EXPECT_GE(lastLoad().samples.x.back(), b);
    EXPECT_EQ(loadCoarserLevel(d, a, b, 3, ix, "", true, false, 2), LoadResult::AtLimit);
    EXPECT_EQ(lastLoad().level, 1);
    EXPECT_EQ(loadFinerLevel(d, a, b, 3, ix, "", true, false, 2), LoadResult::Loaded);
    EXPECT_EQ(shownOf(d).level(3), 0);
    expectLevel0Run(3, 1000, 3000, true, false);

    // Scroll over four level-0 parts: the first level that needs at most two.
    ASSERT_EQ(loadMorePoints(d, time1Of(10), time1Of(199000), 3, ix, "", true, false, 2), LoadResult::Loaded);
    EXPECT_EQ(shownOf(d).level(3), 1);
    EXPECT_EQ(lastLoad().level, 1);
    shownOf(d).setLevel(3, 0);
    ASSERT_EQ(loadMorePoints(d, a, b, 3, ix, "", true, false, 2), LoadResult::Loaded);
    EXPECT_EQ(shownOf(d).level(3), 0);

    // Go back to the level the rubber band left, then nothing more to go back to.
    ASSERT_EQ(loadForGoBack(d, a, b, 2, 3, ix, "", true, false, 1), LoadResult::Loaded);
    EXPECT_EQ(shownOf(d).level(3), 1);
    const std::vector<int> codes = shownOf(d).rangeCodes(2);
    EXPECT_EQ(loadForGoBack(d, a, b, 2, 3, ix, "", true, false, -1), LoadResult::NothingLoaded);
    EXPECT_EQ(shownOf(d).level(3), 1);
    EXPECT_EQ(shownOf(d).rangeCodes(2), codes); // the curve keeps its samples

    // A go-back without zoom history: the whole overview level.
    shownOf(d).setLevel(3, 0);
    ASSERT_EQ(reloadForGoBack(d, 3, true, 2), LoadResult::Loaded);
    EXPECT_EQ(shownOf(d).level(3), 1);
    EXPECT_EQ(lastLoad().level, 1);
    EXPECT_EQ(lastLoad().samples.x.front(), 0.0);
}

TEST(LevelLoading, EveryLoaderAppliesTheInvertFlag)
{
    const Recording &r = twoChannels();
    Opened o(r);
    RecordData &d = o.data;
    const PartFileIndex &ix = o.index;
    const double a = time1Of(500);
    const double b = time1Of(900);
    using Loader = std::function<bool(bool invert)>;
    const std::vector<std::pair<const char *, Loader>> loaders = {
        {"loadChannelLevel", [&](bool inv) { return loadChannelLevel(d, 3, 0, inv) == LoadResult::Loaded; }},
        {"loadForScaleChange", [&](bool inv) { return loadForScaleChange(d, 3, 0, inv) == LoadResult::Loaded; }},
        {"reloadForGoBack", [&](bool inv) { return reloadForGoBack(d, 3, true, 0, inv) == LoadResult::Loaded; }},
        {"loadForOpen", [&](bool inv) { return loadForOpen(d, 0, 3, a, b, ix, true, inv) == LoadResult::Loaded; }},
        {"loadForRescale",
         [&](bool inv) { return loadForRescale(d, a, b, 0, 3, ix, "", false, true, 0, inv) == LoadResult::Loaded; }},
        {"loadMorePoints",
         [&](bool inv) { return loadMorePoints(d, a, b, 3, ix, "", true, inv, 0) == LoadResult::Loaded; }},
        {"loadCoarserLevel",
         [&](bool inv) {
             shownOf(d).setLevel(3, 0);
             return loadCoarserLevel(d, a, b, 3, ix, "", true, inv, 0) == LoadResult::Loaded;
         }},
        {"loadFinerLevel",
         [&](bool inv) {
             shownOf(d).setLevel(3, 1);
             return loadFinerLevel(d, a, b, 3, ix, "", true, inv, 0) == LoadResult::Loaded;
         }},
    };
    for (const auto &loader : loaders) {
        shownOf(d).setLevel(3, 1);
        ASSERT_TRUE(loader.second(false)) << loader.first;
        const std::vector<double> x = lastLoad().samples.x;
        const std::vector<double> y = lastLoad().samples.y;
        const std::vector<int> codes = shownOf(d).rangeCodes(0);
        ASSERT_FALSE(y.empty()) << loader.first;
        shownOf(d).setLevel(3, 1);
        ASSERT_TRUE(loader.second(true)) << loader.first;
        EXPECT_EQ(lastLoad().samples.x, x) << loader.first;
        EXPECT_EQ(shownOf(d).rangeCodes(0), codes) << loader.first;
        ASSERT_EQ(lastLoad().samples.y.size(), y.size()) << loader.first;
        for (size_t i = 0; i < y.size(); ++i)
            ASSERT_EQ(lastLoad().samples.y[i], -y[i]) << loader.first << " " << i;
    }
}

TEST(LevelLoading, FailuresLeaveTheLevelsAsTheyWere)
{
    Recording r(Channels{{3, 200000}, {30, 10}});
    ASSERT_TRUE(QFile::remove(r.path("CHANNEL_3.0_2")));
    Opened o(r);
    RecordData &d = o.data;
    const PartFileIndex &ix = o.index;
    shownOf(d).setLevel(3, 1);

    // The window needs the missing part.
    ASSERT_EQ(loadForRescale(d, time1Of(131000), time1Of(140000), 0, 3, ix, "", true, true, 10, false),
              LoadResult::Failed);
    EXPECT_TRUE(lastLoad().samples.x.empty());
    EXPECT_EQ(shownOf(d).level(3), 1);
    EXPECT_EQ(loadFinerLevel(d, time1Of(131000), time1Of(140000), 3, ix, "", true, false, 0), LoadResult::Failed);
    EXPECT_EQ(shownOf(d).level(3), 1);
    shownOf(d).setLevel(3, 0);
    EXPECT_EQ(loadForOpen(d, 0, 3, time1Of(131000), time1Of(140000), ix, true), LoadResult::Failed);
    EXPECT_EQ(d.missingFilesText(), r.folder + "CHANNEL_3.0_2");
    // Windows that do not need it still load.
    EXPECT_EQ(loadForOpen(d, 0, 3, time1Of(0), time1Of(1000), ix, true), LoadResult::Loaded);

    // A level the index does not know (a damaged stored level), an unknown
    // channel, slots outside the eight curve slots.
    shownOf(d).setLevel(3, 7);
    EXPECT_EQ(loadForOpen(d, 0, 3, 0, 10, ix, true), LoadResult::Failed);
    shownOf(d).setLevel(3, 0);
    EXPECT_EQ(loadForOpen(d, 0, 3, std::nan(""), 10, ix, true), LoadResult::Failed);
    EXPECT_EQ(loadChannelLevel(d, 4, 0), LoadResult::Failed);
    EXPECT_EQ(loadForOpen(d, 0, 4, 0, 10, ix, true), LoadResult::Failed);
    for (const int slot : {-1, 8, 13}) {
        EXPECT_EQ(loadChannelLevel(d, 30, slot), LoadResult::Failed);
        EXPECT_EQ(loadForOpen(d, slot, 30, 0, 10, ix, true), LoadResult::Failed);
        EXPECT_EQ(loadFinerLevel(d, 0, 10, 30, ix, "", true, false, slot), LoadResult::Failed);
        EXPECT_TRUE(shownOf(d).rangeCodes(slot).empty());
    }
    EXPECT_EQ(loadChannelLevel(d, 30, 7), LoadResult::Loaded);
}

TEST(LevelLoading, WholeLevelWithAMissingPart)
{
    // 65535 samples: one part file although the index says two.
    Recording r(Channels{{0, 65535}, {1, 140000}}, "A");
    Opened o(r);
    ASSERT_FALSE(r.exists("CHANNEL_0.0_1"));
    ASSERT_EQ(loadChannelLevel(o.data, 0, 0), LoadResult::Loaded);
    EXPECT_EQ(lastLoad().samples.x.size(), 65535u);

    // Channel 1 at its overview level 1 (16468 lines, one part) without its part.
    ASSERT_TRUE(QFile::remove(r.path("CHANNEL_1.1_0")));
    EXPECT_EQ(loadChannelLevel(o.data, 1, 0), LoadResult::Failed);
    EXPECT_EQ(o.data.missingFilesText(), r.folder + "CHANNEL_1.1_0 ||\n" + r.folder + "CHANNEL_1_A.1_0");
    EXPECT_TRUE(lastLoad().samples.x.empty());
}

TEST(LevelLoading, UnitNamedPartFiles)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    {
        recording::OutputFile dict;
        ASSERT_TRUE(dict.open(folder + "/Dict.lib", true));
        recording::ChannelWriter w(2, folder, "V", &dict, true);
        for (long long i = 0; i < 300; ++i)
            ASSERT_EQ(w.addSample(time1Of(i), time2Of(i), valueOf(2, i), codeOf(i), false), 0);
        ASSERT_TRUE(w.close());
        ASSERT_TRUE(dict.close());
    }
    testutil::writeFile(dir.filePath("Record.dat"),
                        "[Language]\r\nLang=ENG\r\n\r\n[Channel]\r\nCH2=CHANNEL_2\r\n\r\n[CHANNEL_2]\r\nLevelNum=0\r\n"
                        "IndexNum=1\r\nLines=300\r\nName=U\r\nUnit=U [V]\r\n\r\n");
    RecordData d;
    ASSERT_TRUE(readRecording(d, folder));
    PartFileIndex index;
    ASSERT_EQ(index.build(folder), PartFileIndex::BuildResult::FromDictionary);
    d.setNamedChannelFiles(false);
    ASSERT_EQ(loadForOpen(d, 0, 2, time1Of(10), time1Of(20), index, true), LoadResult::Loaded);
    EXPECT_TRUE(d.namedChannelFiles());
    expectLevel0Run(2, 10, 20, true, false);
    EXPECT_EQ(d.partStem(2), "CHANNEL_2_V");
    ASSERT_EQ(loadForScaleChange(d, 2, 0), LoadResult::Loaded);
    expectLevel0Run(2, 0, 299, true, false);
    ASSERT_EQ(loadChannelLevel(d, 2, 0), LoadResult::Loaded);
    expectLevel0Run(2, 0, 299, false, false);
}

TEST(LevelLoading, RepeatedLoadsComeFromTheCacheUntilTheFileChanges)
{
    Recording r(Channels{{5, 1000}});
    Opened o(r);
    shownOf(o.data).setLevel(5, 0);
    ASSERT_EQ(loadForOpen(o.data, 0, 5, 0, time1Of(999), o.index, true), LoadResult::Loaded);
    const auto parses = PartFileCache::parseCount();
    ASSERT_EQ(loadForOpen(o.data, 0, 5, 0, time1Of(999), o.index, true), LoadResult::Loaded);
    EXPECT_EQ(PartFileCache::parseCount(), parses);
    expectLevel0Run(5, 0, 999, true, false);

    // Rewritten with the same size: the change time tells.
    QFile f(r.path("CHANNEL_5.0_0"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    const int tab = bytes.indexOf('\t', bytes.indexOf('\t') + 1);
    bytes[tab + 1] = '7'; // value of sample 0: 5000 -> 7000
    f.seek(0);
    f.write(bytes);
    f.close();
    ASSERT_EQ(loadForOpen(o.data, 0, 5, 0, time1Of(999), o.index, true), LoadResult::Loaded);
    EXPECT_EQ(PartFileCache::parseCount(), parses + 1);
    EXPECT_EQ(lastLoad().samples.y.front(), 7000.0);
}

TEST(LevelLoading, DamagedPartLinesGiveAClearLoad)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    testutil::writeFile(dir.filePath("Record.dat"),
                        "[Language]\r\nLang=ENG\r\n\r\n[Channel]\r\nCH0=CHANNEL_0\r\n\r\n[CHANNEL_0]\r\nLevelNum=0\r\n"
                        "IndexNum=1\r\nLines=6\r\nName=U\r\nUnit=U [V]\r\n\r\n");
    testutil::writeFile(dir.filePath("Dict.lib"), "CHANNEL_0.0_0\t100\t0\r\n");
    testutil::writeFile(dir.filePath("CHANNEL_0.0_0"), "0\t100\t1\t0\r\n3\t103\t4\t0\r\n\r\n1\t101\tnan\t0\r\n"
                                                       "2\t102\t3\r\n" + QByteArray(4000, '9') + "\r\n1\t101\t2\t0\r\n");
    RecordData d;
    ASSERT_TRUE(readRecording(d, folder));
    PartFileIndex index;
    index.build(folder);
    ASSERT_EQ(loadForOpen(d, 0, 0, 1, 2, index, true), LoadResult::Loaded);
    // Times go back: every line at or after the start up to the closing one.
    EXPECT_EQ(lastLoad().samples.x, (std::vector<double>{3, 2}));
    EXPECT_EQ(lastLoad().samples.y, (std::vector<double>{4, 3}));
    EXPECT_EQ(shownOf(d).rangeCodes(0), (std::vector<int>{0, -1}));
    EXPECT_EQ(lastLoad().skippedLines, 2);
    ASSERT_EQ(loadChannelLevel(d, 0, 0), LoadResult::Loaded);
    EXPECT_EQ(lastLoad().samples.x.size(), 4u);
}

TEST(LevelLoading, WindowsPastTheEndAndALostLastPart)
{
    Recording r(Channels{{3, 200000}});
    Opened o(r);
    RecordData &d = o.data;
    const PartFileIndex &ix = o.index;
    const double a = time1Of(1000), b = time1Of(3000);

    // Zoom-in over four level-0 parts keeps level 0; a scroll may climb.
    shownOf(d).setLevel(3, 0);
    ASSERT_EQ(loadMorePoints(d, time1Of(10), time1Of(199000), 3, ix, "", true, false, 2, false), LoadResult::Loaded);
    EXPECT_EQ(shownOf(d).level(3), 0);
    EXPECT_EQ(lastLoad().samples.x.size(), 199000u - 10u + 1u);

    // A window after the last sample loads nothing; the level and the slot's
    // range codes stay as the curve shows them.
    ASSERT_EQ(loadMorePoints(d, a, b, 3, ix, "", true, false, 2), LoadResult::Loaded);
    const std::vector<int> codes = shownOf(d).rangeCodes(2);
    ASSERT_FALSE(codes.empty());
    const double past0 = time1Of(250000), past1 = time1Of(260000);
    EXPECT_EQ(loadMorePoints(d, past0, past1, 3, ix, "", true, false, 2), LoadResult::NothingLoaded);
    EXPECT_EQ(loadFinerLevel(d, past0, past1, 3, ix, "", true, false, 2), LoadResult::AtLimit);
    shownOf(d).setLevel(3, 1);
    EXPECT_NE(loadFinerLevel(d, past0, past1, 3, ix, "", true, false, 2), LoadResult::Loaded);
    EXPECT_EQ(shownOf(d).level(3), 1);
    EXPECT_EQ(loadForRescale(d, past0, past1, 2, 3, ix, "", true, true, 5, false), LoadResult::NothingLoaded);
    EXPECT_EQ(shownOf(d).rangeCodes(2), codes);

    // The last level-0 part lost: a window reaching into it shows what is left.
    ASSERT_TRUE(QFile::remove(r.path("CHANNEL_3.0_3")));
    PartFileCache::clear();
    shownOf(d).setLevel(3, 0);
    ASSERT_EQ(loadForOpen(d, 0, 3, time1Of(190000), time1Of(199999), ix, true), LoadResult::Loaded);
    ASSERT_FALSE(lastLoad().samples.x.empty());
    EXPECT_EQ(lastLoad().samples.x.front(), time1Of(190000));
    EXPECT_EQ(lastLoad().samples.x.back(), time1Of(196607)); // the last sample of part 2
    ASSERT_EQ(loadMorePoints(d, time1Of(190000), time1Of(199999), 3, ix, "", true, false, 0, false),
              LoadResult::Loaded);
    EXPECT_EQ(lastLoad().samples.x.back(), time1Of(196607));
}

// Lines just off the writers' form, where a one-pass reading could go wrong:
// each reads as searching its tab-separated fields reads it.
TEST(PartParsing, LinesOffTheWritersFormReadAsTheirFieldsSay)
{
    struct Case
    {
        const char *line;
        double t1, t2, value;
        int code;
    };
    const Case cases[] = {
        {"1\t2\t3\n", 1, 2, 3, -1},
        {"1\t2\t3\t\n", 1, 2, 3, 0},          // empty range code
        {"1\t2\t3\t4\t5\n", 1, 2, 3, 4},      // a fifth field
        {"1\t2\t3\r\t9\n", 1, 2, 3, 9},        // a lone CR before the range code
        {"1\t2\t3\t-0\r\n", 1, 2, 3, 0},
        {" 1\t+2\t3e1\t 6\n", 1, 2, 30, 6},   // blanks, a plus and an exponent
        {"1.\t.5\t-0.0\t7x\n", 1, 0.5, -0.0, 7},
        {"12345678901234567\t2\t3\n", 12345678901234567.0, 2, 3, -1},
        {"1\t2\t3\t-5\r", 1, 2, 3, -5},       // the last line, ending in CR only
    };
    // Between them, lines that are no sample: never read as a prefix or as 0.
    const char *refused[] = {"1\t2\t3\r4\n", "-.\t2\t3\n", "1\t2x\t3\n"};
    QByteArray bytes;
    for (size_t i = 0; i < std::size(cases); ++i)
        bytes += QByteArray(cases[i].line) + (i < std::size(refused) ? refused[i] : "");
    const ParsedPart both = parsePartBytes(bytes.constData(), size_t(bytes.size()));
    const ParsedPart second = parsePartBytes(bytes.constData(), size_t(bytes.size()), TimeColumn::Time2);
    const ParsedPart first = parsePartBytes(bytes.constData(), size_t(bytes.size()), TimeColumn::Time1);
    ASSERT_EQ(both.size(), std::size(cases));
    ASSERT_EQ(second.size(), std::size(cases));
    ASSERT_EQ(first.size(), std::size(cases));
    EXPECT_TRUE(second.time1.empty());
    EXPECT_EQ(both.skippedLines, int(std::size(refused)));
    EXPECT_EQ(second.skippedLines, int(std::size(refused)));
    EXPECT_EQ(first.skippedLines, int(std::size(refused)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        EXPECT_EQ(both.time1[i], c.t1) << c.line;
        EXPECT_EQ(both.time2[i], c.t2) << c.line;
        EXPECT_EQ(both.value[i], c.value) << c.line;
        EXPECT_EQ(std::signbit(both.value[i]), std::signbit(c.value)) << c.line;
        EXPECT_EQ(both.rangeCode[i], c.code) << c.line;
        EXPECT_EQ(second.time2[i], c.t2) << c.line;
        EXPECT_EQ(second.value[i], c.value) << c.line;
        EXPECT_EQ(second.rangeCode[i], c.code) << c.line;
    }
}

TEST(LevelLoading, TheCacheTellsWhichWindowsItHolds)
{
    const Recording &r = twoChannels();
    PartFileCache::clear();
    const QString part = r.path("CHANNEL_3.0_1");
    const double a = time1Of(70000), b = time1Of(71000);
    EXPECT_FALSE(PartFileCache::holdsWindow(part, TimeColumn::Time1, a, b, false));
    ASSERT_NE(PartFileCache::getWindow(part, TimeColumn::Time1, a, b, false), nullptr);
    EXPECT_TRUE(PartFileCache::holdsWindow(part, TimeColumn::Time1, a, b, false));
    EXPECT_TRUE(PartFileCache::holdsWindow(part, TimeColumn::Time1, a + 10, b - 10, false));
    EXPECT_FALSE(PartFileCache::holdsWindow(part, TimeColumn::Time1, a - 100, b, false));
    EXPECT_FALSE(PartFileCache::holdsWindow(part, TimeColumn::Time2, time2Of(70000), time2Of(71000), false));
    EXPECT_FALSE(PartFileCache::holdsWindow(part + "x", TimeColumn::Time1, a, b, false));
}

// What the cache read of a channel's files, and as which file: the identity
// its open found, kept as it was when the file is replaced afterwards.
TEST(LevelLoading, TheCacheTellsWhichFilesItReadAndAsWhat)
{
    Recording r(Channels{{3, 70000}, {30, 300}});
    PartFileCache::clear();
    const QString prefix = r.folder + "CHANNEL_3.";
    EXPECT_TRUE(PartFileCache::filesRead(prefix).empty());
    const QString first = r.path("CHANNEL_3.0_0"), second = r.path("CHANNEL_3.0_1");
    ASSERT_NE(PartFileCache::get(first, TimeColumn::Time1), nullptr);
    ASSERT_NE(PartFileCache::getWindow(second, TimeColumn::Time2, time2Of(65600), time2Of(65700), false), nullptr);
    ASSERT_NE(PartFileCache::get(r.path("CHANNEL_30.0_0"), TimeColumn::Time1), nullptr);

    std::map<QString, store::FileIdentity> read;
    for (const PartFileCache::FileRead &f : PartFileCache::filesRead(prefix))
        read[f.path] = f.identity;
    ASSERT_EQ(read.size(), 2u);
    ASSERT_EQ(read.count(first), 1u);
    ASSERT_EQ(read.count(second), 1u);
    EXPECT_TRUE(read[first].exists);
    EXPECT_EQ(read[first], store::identityOf(first));
    EXPECT_EQ(read[second], store::identityOf(second));

    // Rewritten elsewhere with the same bytes, as a new file put in place.
    const QByteArray bytes = testutil::readFile(first);
    const QString fresh = r.path("CHANNEL_3.0_0.new");
    {
        QFile f(fresh);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    ASSERT_EQ(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(first).constData()), 0);
    const std::vector<PartFileCache::FileRead> after = PartFileCache::filesRead(prefix);
    const auto kept = std::find_if(after.begin(), after.end(), [&](const PartFileCache::FileRead &f) {
        return f.path == first;
    });
    ASSERT_NE(kept, after.end());
    EXPECT_EQ(kept->identity, read[first]);
    EXPECT_NE(kept->identity, store::identityOf(first));
}

TEST(PartFileIndex, PartsTheDictionaryListsButTheFolderLacks)
{
    Recording r(Channels{{3, 200000}, {4, 300}});
    Opened o(r);
    EXPECT_TRUE(o.index.missingParts(r.folder, "CHANNEL_3").empty());
    ASSERT_TRUE(QFile::remove(r.path("CHANNEL_3.0_3")));
    ASSERT_TRUE(QFile::remove(r.path("CHANNEL_3.0_1")));
    EXPECT_EQ(o.index.missingParts(r.folder, "CHANNEL_3"),
              (std::vector<std::string>{"CHANNEL_3.0_1", "CHANNEL_3.0_3"}));
    EXPECT_TRUE(o.index.missingParts(r.folder, "CHANNEL_4").empty());
    EXPECT_TRUE(o.index.missingParts(r.folder, "CHANNEL_5").empty());
    // A folder in a part's place is no part file either.
    ASSERT_TRUE(QDir(r.dir.path()).mkdir("CHANNEL_3.0_1"));
    EXPECT_EQ(o.index.missingParts(r.folder, "CHANNEL_3"),
              (std::vector<std::string>{"CHANNEL_3.0_1", "CHANNEL_3.0_3"}));
}

// Readers that ask for one part at the same time (the open's parse ahead and
// the open's own load) get one parse, with every line of the file in order.
TEST(LevelLoading, ReadersOfOnePartAtOnceShareOneParse)
{
    Recording r(Channels{{2, 70000}});
    const QString part = r.folder + "CHANNEL_2.0_0";
    const QByteArray bytes = testutil::readFile(r.path("CHANNEL_2.0_0"));
    const ParsedPart expected = parsePartBytes(bytes.constData(), size_t(bytes.size()), TimeColumn::Time2);
    ASSERT_EQ(expected.size(), 65536u);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        PartFileCache::clear();
        const auto parses = PartFileCache::parseCount();
        std::atomic<bool> go{false};
        std::vector<std::shared_ptr<const ParsedPart>> got(6);
        std::vector<std::thread> readers;
        for (size_t k = 0; k < got.size(); ++k)
            readers.emplace_back([&, k] {
                while (!go)
                    std::this_thread::yield();
                got[k] = PartFileCache::get(part, TimeColumn::Time2);
            });
        go = true;
        for (std::thread &t : readers)
            t.join();
        EXPECT_EQ(PartFileCache::parseCount(), parses + 1);
        for (const auto &p : got) {
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p, got.front());
        }
        EXPECT_EQ(got.front()->time2, expected.time2);
        EXPECT_EQ(got.front()->value, expected.value);
        EXPECT_EQ(got.front()->rangeCode, expected.rangeCode);
    }
}

// A window that a coarser level gave (its first to its last sample, as the
// view shows the whole recording) holds level 0's first and last samples, at
// every loader that goes finer; a window inside the recording is not widened.
TEST(LevelLoading, AWindowOverTheWholeCoarserLevelHoldsEverySample)
{
    for (const levelrec::Case &c : levelrec::kCases) {
        SCOPED_TRACE(c.name);
        const levelrec::LevelRecording rec(c.samples, c.first);
        RecordData d;
        d.readRecordFile(rec.folder + "Record.dat");
        d.parseChannels();
        showAnew(d);
        PartFileIndex ix;
        ASSERT_EQ(ix.build(rec.folder), PartFileIndex::BuildResult::FromDictionary);
        const int overview = shownOf(d).level(1);
        ASSERT_EQ(overview > 0, c.coarser);
        const double first = rec.writtenTime2(0);
        const double last = rec.writtenTime2(c.samples - 1);
        auto expectEverySample = [&](const char *loader) {
            SCOPED_TRACE(loader);
            ASSERT_EQ(lastLoad().samples.x.size(), size_t(c.samples));
            EXPECT_EQ(lastLoad().samples.x.front(), first);
            EXPECT_EQ(lastLoad().samples.x.back(), last);
            EXPECT_EQ(lastLoad().samples.y.front(), levelrec::valueOf(1, 0));
            EXPECT_EQ(lastLoad().samples.y.back(), levelrec::valueOf(1, c.samples - 1));
        };
        // The view at opening: the overview level whole, in date and time.
        ASSERT_EQ(loadChannelLevel(d, 1, 0), LoadResult::Loaded);
        const double a = lastLoad().samples.x.front();
        const double b = lastLoad().samples.x.back();
        if (c.coarser) {
            EXPECT_GT(a, first);
            EXPECT_LT(b, last);
        }

        // Opened again with the view stored in the graphic configuration: its
        // range has six decimals, so its start may lie up to half a
        // microsecond past the first sample the view showed.
        shownOf(d).setLevel(1, overview);
        ASSERT_EQ(loadForOpen(d, 0, 1, a + 0.4e-6, b, ix, false), LoadResult::Loaded);
        EXPECT_EQ(lastLoad().samples.x.front(), a);

        // Rubber band over the whole curve, a few samples said visible: level 0.
        ASSERT_EQ(loadForRescale(d, a, b, 0, 1, ix, "", true, false, 10, false), LoadResult::Loaded);
        EXPECT_EQ(lastLoad().level, 0);
        expectEverySample("loadForRescale");
        // Wheel in from the overview.
        shownOf(d).setLevel(1, overview);
        if (c.coarser) {
            ASSERT_EQ(loadFinerLevel(d, a, b, 1, ix, "", false, false, 0), LoadResult::Loaded);
            expectEverySample("loadFinerLevel");
        }
        // Scroll or reload at level 0.
        shownOf(d).setLevel(1, 0);
        ASSERT_EQ(loadMorePoints(d, a, b, 1, ix, "", false, false, 0, false), LoadResult::Loaded);
        expectEverySample("loadMorePoints");

        // Inside the recording the window is the window, and the coarsest
        // level is not parsed for it: its first and last lines tell.
        const long long from = c.samples / 3;
        const long long to = from + 40;
        PartFileCache::clear();
        ASSERT_EQ(loadMorePoints(d, rec.writtenTime2(from), rec.writtenTime2(to), 1, ix, "", false, false, 0, false),
                  LoadResult::Loaded);
        ASSERT_EQ(lastLoad().samples.x.size(), size_t(to - from + 1));
        EXPECT_EQ(lastLoad().samples.x.front(), rec.writtenTime2(from));
        EXPECT_EQ(lastLoad().samples.x.back(), rec.writtenTime2(to));
        if (c.coarser)
            EXPECT_FALSE(PartFileCache::holdsWindow(rec.path(lod::partFileName(rec.stem(1), overview, 0)),
                                                    TimeColumn::Time2, a, b, false));
    }
}

// A window read from a part by searching its lines: the lines from the one
// before the window to the closing one, as a whole parse has them, whatever
// the line ends, lines across the blocks the search reads, and a last line
// without its end.
TEST(LevelLoading, WindowOfAPartIsTheWholeParsesLines)
{
    QTemporaryDir dir;
    std::mt19937 random(11);
    for (const char *lineEnd : {"\n", "\r\n"}) {
        for (const bool lastEnded : {true, false}) {
            SCOPED_TRACE(std::string(lineEnd == std::string("\n") ? "lf" : "cr lf") + (lastEnded ? "" : ", no last end"));
            // Line lengths vary (padded values), so lines start anywhere in a
            // block; some are long enough that the line after the one a
            // search step lands in ends beyond the bytes read for it.
            QByteArray bytes;
            const int lines = 900;
            for (int i = 0; i < lines; ++i) {
                const int digits = i % 9 == 0 ? 1000 + int(random() % 1500) : 1 + int(random() % 60);
                bytes += QByteArray::number(i) + ".5\t" + QByteArray::number(1000 + i) + ".25\t0."
                         + QByteArray(digits, '3') + "\t" + QByteArray::number(i % 4);
                if (i + 1 < lines || lastEnded)
                    bytes += lineEnd;
            }
            const QString path = dir.path() + "/part" + QString::number(bytes.size());
            ASSERT_TRUE(testutil::writeFile(path, bytes));
            const ParsedPart whole = parsePartBytes(bytes.constData(), size_t(bytes.size()));
            ASSERT_EQ(whole.size(), size_t(lines));
            for (int k = 0; k < 40; ++k) {
                const int a = int(random() % (lines + 20)) - 10;
                const int b = a + int(random() % 200);
                const bool exactEnd = k % 2 == 0;
                // Between two lines' times, or on one.
                const double xStart = k % 3 == 0 ? a + 0.5 : a + 0.75;
                const double xEnd = k % 4 == 0 ? b + 0.5 : b + 0.75;
                PartFileCache::clear();
                const auto part = PartFileCache::getWindow(path, TimeColumn::Time1, xStart, xEnd, exactEnd);
                ASSERT_TRUE(part);
                // From the line before the first at or after xStart to the
                // closing line (or the last).
                const auto &t = whole.time1;
                const size_t first = size_t(std::lower_bound(t.begin(), t.end(), xStart) - t.begin());
                const size_t from = first == 0 ? 0 : first - 1;
                const size_t closing = size_t(std::lower_bound(t.begin() + long(first), t.end(), xEnd) - t.begin());
                const size_t to = closing == t.size() || (exactEnd && t[closing] != xEnd) ? t.size() : closing + 1;
                SCOPED_TRACE(std::to_string(xStart) + " " + std::to_string(xEnd));
                ASSERT_EQ(part->time1, std::vector<double>(t.begin() + long(from), t.begin() + long(to)));
                ASSERT_EQ(part->value, std::vector<double>(whole.value.begin() + long(from), whole.value.begin() + long(to)));
                ASSERT_EQ(part->rangeCode,
                          std::vector<int>(whole.rangeCode.begin() + long(from), whole.rangeCode.begin() + long(to)));
            }
        }
    }
}

// A part's first and last sample times from its head and tail: the line ends
// the writers and other programs leave, damaged lines at either end (left out
// as the loaders leave them out) and lines longer than the first read.
TEST(LevelEdges, FirstAndLastSampleTimeOfAPart)
{
    QTemporaryDir dir;
    const std::string longTail(700, '7');
    struct Row
    {
        const char *name;
        QByteArray bytes;
        bool readable;
        double first1, first2, last1, last2;
    };
    QByteArray many;
    for (int i = 0; i < 40; ++i)
        many += QByteArray::number(i) + ".5\t" + QByteArray::number(1000 + i) + ".25\t1.0\t0\r\n";
    const Row rows[] = {
        {"lf", "1.5\t11.5\t0.1\t0\n2.5\t12.5\t0.2\t0\n3.5\t13.5\t0.3\t0\n", true, 1.5, 11.5, 3.5, 13.5},
        {"no_line_end", "1.5\t11.5\t0.1\t0\n2.5\t12.5\t0.2\t0\n3.5\t13.5\t0.3\t0", true, 1.5, 11.5, 3.5, 13.5},
        {"cr_lf", "1.5\t11.5\t0.1\t0\r\n2.5\t12.5\t0.2\t0\r\n3.5\t13.5\t0.3\t0\r\n", true, 1.5, 11.5, 3.5, 13.5},
        {"one_line", "7.25\t17.25\t0.1\t0\r\n", true, 7.25, 17.25, 7.25, 17.25},
        {"many_lines_cr_lf", many, true, 0.5, 1000.25, 39.5, 1039.25},
        {"damaged_ends", "x\n1.5\t11.5\t0.1\t0\n2.5\t12.5\t0.2\t0\n3.5\t13.", true, 1.5, 11.5, 2.5, 12.5},
        {"longer_than_the_first_read",
         QByteArray("1.5\t11.5\t0.") + longTail.c_str() + "\t0\r\n2.5\t12.5\t0." + longTail.c_str() + "\t0\r\n", true,
         1.5, 11.5, 2.5, 12.5},
        {"empty", "", false, 0, 0, 0, 0},
        {"no_sample", "\r\n\r\nnot a line\r\n", false, 0, 0, 0, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = dir.path() + "/" + row.name;
        ASSERT_TRUE(testutil::writeFile(path, row.bytes));
        double t = -1.0;
        EXPECT_EQ(lod::firstSampleTime(path, TimeColumn::Time1, &t), row.readable);
        if (row.readable) {
            EXPECT_EQ(t, row.first1);
            ASSERT_TRUE(lod::firstSampleTime(path, TimeColumn::Time2, &t));
            EXPECT_EQ(t, row.first2);
            ASSERT_TRUE(lod::lastSampleTime(path, TimeColumn::Time1, &t));
            EXPECT_EQ(t, row.last1);
            ASSERT_TRUE(lod::lastSampleTime(path, TimeColumn::Time2, &t));
            EXPECT_EQ(t, row.last2);
        } else {
            EXPECT_FALSE(lod::lastSampleTime(path, TimeColumn::Time2, &t));
        }
    }
    double t = 0.0;
    EXPECT_FALSE(lod::lastSampleTime(dir.path() + "/missing", TimeColumn::Time1, &t));
    EXPECT_FALSE(lod::lastSampleTime(dir.path(), TimeColumn::Time1, &t)); // a folder
}

// Level 0's edges of a recording with a coarser level: the samples the
// writers wrote first and last, in both columns (the dictionary's time 1 has
// fewer decimals than the part's); a lost or empty last part ends the level.
TEST(LevelEdges, Level0EdgesOfARecording)
{
    // Sample i at (i + 1) ticks of 328 / 32768 s, as a logger's import.
    const double tick = 328.0 / 32768.0;
    const levelrec::LevelRecording rec(200000, tick, tick);
    ASSERT_EQ(rec.partCount(0, 0), 4);
    PartFileIndex ix;
    ASSERT_EQ(ix.build(rec.folder), PartFileIndex::BuildResult::FromDictionary);
    const std::string stem = rec.stem(0);
    double first = 0.0, last = 0.0;
    ASSERT_TRUE(lod::level0Edges(ix, rec.folder, stem, TimeColumn::Time1, &first, &last));
    EXPECT_EQ(first, rec.writtenTime1(0));
    EXPECT_EQ(last, rec.writtenTime1(rec.samples - 1));
    double dictionary = 0.0;
    ASSERT_TRUE(ix.timeOf(lod::partFileName(stem, 0, 0), TimeColumn::Time1, &dictionary));
    EXPECT_GT(dictionary, first); // why the part's head is read
    ASSERT_TRUE(lod::level0Edges(ix, rec.folder, stem, TimeColumn::Time2, &first, &last));
    EXPECT_EQ(first, rec.writtenTime2(0));
    EXPECT_EQ(last, rec.writtenTime2(rec.samples - 1));
    EXPECT_FALSE(lod::level0Edges(ix, rec.folder, "CHANNEL_7", TimeColumn::Time2, &first, &last));

    // The last part emptied, then lost: the part before holds the last sample.
    const long long lastOfPart2 = 3 * 65536 - 1;
    ASSERT_TRUE(testutil::writeFile(rec.path(lod::partFileName(stem, 0, 3)), QByteArray()));
    ASSERT_TRUE(lod::level0Edges(ix, rec.folder, stem, TimeColumn::Time2, &first, &last));
    EXPECT_EQ(last, rec.writtenTime2(lastOfPart2));
    ASSERT_TRUE(QFile::remove(rec.path(lod::partFileName(stem, 0, 3))));
    ASSERT_TRUE(lod::level0Edges(ix, rec.folder, stem, TimeColumn::Time1, &first, &last));
    EXPECT_EQ(first, rec.writtenTime1(0));
    EXPECT_EQ(last, rec.writtenTime1(lastOfPart2));
    // Two parts gone at the end, or the first one: no edges.
    ASSERT_TRUE(QFile::remove(rec.path(lod::partFileName(stem, 0, 2))));
    EXPECT_FALSE(lod::level0Edges(ix, rec.folder, stem, TimeColumn::Time1, &first, &last));
    ASSERT_TRUE(lod::level0Edges(ix, rec.folder, rec.stem(1), TimeColumn::Time1, &first, &last));
    ASSERT_TRUE(QFile::remove(rec.path(lod::partFileName(rec.stem(1), 0, 0))));
    EXPECT_FALSE(lod::level0Edges(ix, rec.folder, rec.stem(1), TimeColumn::Time1, &first, &last));
}
