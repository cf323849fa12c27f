// Every reader of a recording's files reads only plain files: a pipe, a link
// to a file outside the folder or a folder in the place of a part file,
// "Record.dat" or "Dict.lib" is refused at once, and the failure names the
// file and why. A part file that is missing at the end of a level still ends
// the level.
#include "lodtestutil.h"

#include "common/plantedentry.h"
#include "recording/loading/channelcursors.h"
#include "recording/loading/levelloading.h"
#include "recording/loading/partfileindex.h"
#include "recording/loading/partfilelookup.h"
#include "recording/loading/recorddata.h"
#include "recording/output/wholefile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

using lod::LoadResult;
using planted::Case;

namespace {

// Channel 1 with two level-0 parts (65535 lines and the rest) and no coarser
// level, written once and copied for every test.
const lodtest::Recording &original()
{
    static const lodtest::Recording r(lodtest::Channels{{1, 70000}});
    return r;
}

class PlainFiles : public testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        PartFileCache::clear();
        for (const QFileInfo &info : QDir(original().dir.path()).entryInfoList(QDir::Files))
            ASSERT_TRUE(QFile::copy(info.filePath(), m_dir.filePath(info.fileName())));
        m_folder = m_dir.path() + "/";
        m_stem = QFile::exists(path("CHANNEL_1_V.0_0")) ? "CHANNEL_1_V" : "CHANNEL_1";
        ASSERT_TRUE(QFile::exists(path(part(1))));
        ASSERT_FALSE(QFile::exists(path(part(2))));
    }

    std::string part(int n) const { return lod::partFileName(m_stem, 0, n); }
    QString path(const std::string &name) const { return m_folder + QString::fromStdString(name); }
    // Puts the case's entry in the place of the named file.
    QString plant(const std::string &name)
    {
        const QString p = path(name);
        if (GetParam().kind == planted::Kind::Pipe)
            m_pipe = p;
        EXPECT_TRUE(planted::plant(p, GetParam().kind, m_outside)) << name;
        return p;
    }
    template <typename F>
    auto promptly(F call) -> decltype(call())
    {
        return planted::promptly(std::move(call), m_pipe);
    }

    QTemporaryDir m_dir;
    QTemporaryDir m_outside;
    QString m_folder; // with a trailing "/"
    std::string m_stem;
    QString m_pipe;
};

} // namespace

TEST_P(PlainFiles, PartCacheRefusesTheEntry)
{
    const QString planted = plant(part(1));
    const QString &latin1 = planted;
    QString whole, window;
    EXPECT_EQ(promptly([&] { return PartFileCache::get(latin1, TimeColumn::Time1, &whole); }), nullptr);
    EXPECT_TRUE(planted::namesFile(whole, planted, GetParam()));
    EXPECT_EQ(promptly([&] { return PartFileCache::getWindow(latin1, TimeColumn::Time1, 0, 1e9, false, &window); }),
              nullptr);
    EXPECT_TRUE(planted::namesFile(window, planted, GetParam()));
    EXPECT_FALSE(PartFileCache::holdsWindow(latin1, TimeColumn::Time1, 0, 1e9, false));
}

// A part read and kept by the cache, then replaced by the entry (a link to a
// copy of the same bytes): the kept parse is not served for it, nor is the
// file behind the link read, and the refusal names the file.
TEST_P(PlainFiles, PartCacheRefusesAnEntryPlantedAfterARead)
{
    const QString file = path(part(1));
    ASSERT_NE(PartFileCache::get(file, TimeColumn::Time1), nullptr);
    ASSERT_TRUE(PartFileCache::holdsWindow(file, TimeColumn::Time1, 0, 1e9, false));
    const QString planted = plant(part(1));
    QString whole, window;
    EXPECT_EQ(promptly([&] { return PartFileCache::get(planted, TimeColumn::Time1, &whole); }), nullptr);
    EXPECT_TRUE(planted::namesFile(whole, planted, GetParam())) << whole.toStdString();
    EXPECT_EQ(promptly([&] { return PartFileCache::getWindow(planted, TimeColumn::Time1, 0, 1e9, false, &window); }),
              nullptr);
    EXPECT_TRUE(planted::namesFile(window, planted, GetParam())) << window.toStdString();
    EXPECT_FALSE(PartFileCache::holdsWindow(planted, TimeColumn::Time1, 0, 1e9, false));
}

// The planted entry is the level's last part: a missing last part would end
// the level, this one fails it.
TEST_P(PlainFiles, LevelLoadsFailOnATrailingPartThatIsNoFile)
{
    const QString planted = plant(part(1));
    lod::Samples samples;
    const lod::LoadOutcome whole = promptly(
        [&] { return lod::loadWholeLevel(m_folder, m_stem, 0, 2, TimeColumn::Time1, false, samples); });
    EXPECT_EQ(whole.result, LoadResult::Failed);
    EXPECT_EQ(whole.failedPath, planted);
    EXPECT_TRUE(planted::namesFile(whole.error, planted, GetParam()));

    PartFileIndex index;
    ASSERT_EQ(index.build(m_folder), PartFileIndex::BuildResult::FromDictionary);
    samples.clear();
    const lod::LoadOutcome window = promptly([&] {
        return lod::loadWindow(index, m_folder, m_stem, 0, 0.0, 1e9, TimeColumn::Time1,
                               lod::WindowEnd::FirstAtOrAfterEnd, false, samples);
    });
    EXPECT_EQ(window.result, LoadResult::Failed);
    EXPECT_TRUE(planted::namesFile(window.error, planted, GetParam()));
}

TEST_P(PlainFiles, EdgeTimesFailOnThePlantedPart)
{
    PartFileIndex index;
    ASSERT_EQ(index.build(m_folder), PartFileIndex::BuildResult::FromDictionary);
    const QString planted = plant(part(1));
    double time = 0.0;
    QString first, last, edges;
    const QString &latin1 = planted;
    EXPECT_FALSE(promptly([&] { return lod::firstSampleTime(latin1, TimeColumn::Time1, &time, &first); }));
    EXPECT_TRUE(planted::namesFile(first, planted, GetParam()));
    EXPECT_FALSE(promptly([&] { return lod::lastSampleTime(latin1, TimeColumn::Time1, &time, &last); }));
    EXPECT_TRUE(planted::namesFile(last, planted, GetParam()));
    // Not the edge of part 0 taken for the recording's end.
    double from = 0.0, to = 0.0;
    EXPECT_FALSE(promptly(
        [&] { return lod::level0Edges(index, m_folder, m_stem, TimeColumn::Time1, &from, &to, &edges); }));
    EXPECT_TRUE(planted::namesFile(edges, planted, GetParam()));
}

TEST_P(PlainFiles, IndexFromThePartFilesRefusesTheEntry)
{
    ASSERT_TRUE(QFile::remove(path("Dict.lib")));
    const QString planted = plant(part(1));
    PartFileIndex index;
    EXPECT_EQ(promptly([&] { return index.build(m_folder); }), PartFileIndex::BuildResult::PartUnreadable);
    EXPECT_EQ(index.failedPath(), planted);
    EXPECT_TRUE(planted::namesFile(index.error(), planted, GetParam()));
}

// A dictionary that is no plain file is not read: the part files give the
// index, and the build says why.
TEST_P(PlainFiles, DictionaryThatIsNoFileIsRefusedAndThePartsGiveTheIndex)
{
    const QString planted = plant("Dict.lib");
    PartFileIndex index;
    EXPECT_EQ(promptly([&] { return index.build(m_folder); }), PartFileIndex::BuildResult::DictionaryRefused);
    EXPECT_TRUE(planted::namesFile(index.error(), planted, GetParam()));
    ASSERT_NE(index.parts(m_stem, 0, TimeColumn::Time1), nullptr);
    EXPECT_EQ(index.parts(m_stem, 0, TimeColumn::Time1)->size(), 2u);

    QString why;
    EXPECT_EQ(promptly([&] { return loadPartFileDictionary(planted, &why); }), nullptr);
    EXPECT_TRUE(planted::namesFile(why, planted, GetParam()));
    const PartFileLookup lookup = promptly(
        [&] { return lookupChannelPartFiles(m_dir.path(), 1, "V", m_stem != "CHANNEL_1", 0, 1e9, true); });
    EXPECT_TRUE(lookup.files.isEmpty());
    // Found by name only when the listing shows it; named with its reason then.
    if (!lookup.noDictionary)
        EXPECT_TRUE(planted::namesFile(lookup.error, planted, GetParam()));
}

TEST_P(PlainFiles, RecordIndexThatIsNoFileIsRefused)
{
    const QString planted = plant("Record.dat");
    QByteArray bytes;
    QString why;
    EXPECT_FALSE(promptly([&] { return recording::readWholeFile(planted, &bytes, &why); }));
    EXPECT_TRUE(planted::namesFile(why, planted, GetParam()));

    RecordData data;
    EXPECT_TRUE(promptly([&] { return data.readRecordFile(m_folder + "Record.dat"); }));
    EXPECT_TRUE(data.recordLines().isEmpty());
    EXPECT_TRUE(planted::namesFile(data.recordFileError(), planted, GetParam()));
}

// The loads the view makes: the overview level whole, and the stored view's window.
TEST_P(PlainFiles, RecordDataLoadsNameThePart)
{
    RecordData data;
    ASSERT_FALSE(data.readRecordFile(m_folder + "Record.dat"));
    data.parseChannels();
    ASSERT_GE(data.sectionOfChannel(1), 0);
    const QString planted = plant(part(1));

    const lod::CurveLoad whole = promptly([&] { return data.loadChannelLevel(1, 0); });
    EXPECT_EQ(whole.result, LoadResult::Failed);
    EXPECT_TRUE(whole.samples.x.empty());
    EXPECT_TRUE(planted::namesFile(data.partFileError(), planted, GetParam()));

    PartFileIndex index;
    ASSERT_EQ(index.build(m_folder), PartFileIndex::BuildResult::FromDictionary);
    lod::WindowRequest request;
    request.step = lod::WindowStep::Open;
    request.xStart = 0.0;
    request.xEnd = 1e9;
    request.channel = 1;
    request.slot = 0;
    request.partFileIndex = &index;
    request.xInSeconds = true;
    request.level = 0;
    const lod::CurveLoad window = promptly([&] { return data.loadWindow(request); });
    EXPECT_EQ(window.result, LoadResult::Failed);
    EXPECT_TRUE(planted::namesFile(data.partFileError(), planted, GetParam()));
}

TEST_P(PlainFiles, CursorsEndOnThePlantedPartAndSayWhy)
{
    const QString first = path(part(0));
    const QString second = plant(part(1));

    // A later part: the cursor reads the first, then ends on it.
    AscChannelCursor asc(true, false);
    asc.addFile(first, 0, 1e9, 1);
    asc.addFile(second, 0, 1e9, 1);
    const long long lines = promptly([&] {
        long long n = 0;
        if (!asc.seekToStart())
            return -1LL;
        while (!asc.atEnd())
            n += asc.readNextLine();
        return n;
    });
    EXPECT_GT(lines, 60000);
    EXPECT_TRUE(asc.openFailed());
    EXPECT_EQ(asc.failedPath(), second);
    EXPECT_TRUE(planted::namesFile(asc.openError(), second, GetParam()));

    // The first part: nothing to seek in.
    TextChannelCursor text("U", true);
    text.addFile(second, 0, 1e9);
    EXPECT_FALSE(promptly([&] { return text.seekToStart(); }));
    EXPECT_TRUE(planted::namesFile(text.openError(), second, GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Entries, PlainFiles, testing::ValuesIn(planted::kCases), planted::caseName);

// What stays as it was: a missing last part ends the level for the loaders
// and the cursors, without a reason (there is no file to give one).
TEST(PlainFilesMissing, MissingTrailingPartStillEndsTheLevel)
{
    PartFileCache::clear();
    QTemporaryDir dir;
    for (const QFileInfo &info : QDir(original().dir.path()).entryInfoList(QDir::Files))
        ASSERT_TRUE(QFile::copy(info.filePath(), dir.filePath(info.fileName())));
    const QString folder = dir.path() + QLatin1Char('/');
    const std::string stem = QFile::exists(dir.filePath("CHANNEL_1_V.0_0")) ? "CHANNEL_1_V" : "CHANNEL_1";
    ASSERT_TRUE(QFile::remove(recording::joinFolder(folder, lod::partFileName(stem, 0, 1))));

    lod::Samples samples;
    const lod::LoadOutcome whole = lod::loadWholeLevel(folder, stem, 0, 2, TimeColumn::Time1, false, samples);
    EXPECT_EQ(whole.result, LoadResult::Loaded);
    const std::size_t kept = samples.size(); // part 0's
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, 70000u);
    EXPECT_TRUE(whole.error.isEmpty());

    PartFileIndex index;
    ASSERT_EQ(index.build(folder), PartFileIndex::BuildResult::FromDictionary);
    double first = 0.0, last = 0.0;
    QString edges;
    EXPECT_TRUE(lod::level0Edges(index, folder, stem, TimeColumn::Time1, &first, &last, &edges));
    EXPECT_EQ(last, lodtest::time1Of((long long)kept - 1));
    EXPECT_TRUE(edges.isEmpty());

    AscChannelCursor asc(true, false);
    asc.addFile(recording::joinFolder(folder, lod::partFileName(stem, 0, 0)), 0, 1e9, 1);
    asc.addFile(recording::joinFolder(folder, lod::partFileName(stem, 0, 1)), 0, 1e9, 1);
    ASSERT_TRUE(asc.seekToStart());
    while (!asc.atEnd())
        asc.readNextLine();
    EXPECT_TRUE(asc.openFailed());
    EXPECT_TRUE(asc.openError().isEmpty());
}
