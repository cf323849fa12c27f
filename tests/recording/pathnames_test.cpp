// Every job on folders named as users and archives name them: whatever
// characters a folder's name holds, the job works on that folder, and a
// folder beside it whose name is the "?" form of it (what a name turned into
// Latin-1 would give) keeps every byte.
#include "common/rawlogfile.h"
#include "recording/format/rawlogwriter.h"
#include "recording/import/clogobj.h"
#include "recording/import/derivedchannels.h"
#include "recording/loading/partfileindex.h"
#include "recording/loading/recorddata.h"
#include "recording/loading/recordingfolder.h"
#include "recording/output/deletefileshandler.h"
#include "recording/output/polarityinversion.h"
#include "recording/output/recordinghold.h"
#include "recording/recordingtestutil.h"
#include "recording/smallrecording.h"
#include "common/pathnamecases.h"
#include "common/testutil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using recording::DerivedChannelsWriter;
using namespace pathcases;

namespace {

// The "?" form's recording, its table's folder and its input folder.
QMap<QByteArray, QByteArray> siblingTree(const QString &sibling)
{
    // Each key from tree() is prefixed with its folder's suffix ("", " c" or " i"), so entries of
    // the three folders cannot collide in the one map, and one equality check at the end covers
    // all three.
    QMap<QByteArray, QByteArray> out;
    for (const char *suffix : {"", " c", " i"}) {
        const auto part = tree(sibling + QLatin1String(suffix));
        for (auto it = part.begin(); it != part.end(); ++it)
            out[QByteArray(suffix) + it.key()] = it.value();
    }
    return out;
}

recording::RawLogWriter loggerFile()
{
    recording::RawLogWriter log;
    log.time(2013, 7, 4, 9, 5, 0);
    log.scale(0, 1, 1000, "A");
    log.scale(1, 1, 100, "V");
    // Twenty samples per channel: channel 0 falls by 25 a step and channel 1 rises by 3, so at i =
    // 4 they are 1400 and 1212. The last argument grows by 8192 a step (i = 4 gives 32768) and is
    // shared by both channels.
    for (int i = 0; i < 20; ++i) {
        log.sample(0, 1500 - 25 * i, 0, std::uint32_t(i * 32768 / 4));
        log.sample(1, 1200 + 3 * i, 0, std::uint32_t(i * 32768 / 4));
    }
    return log;
}

// The parameter is an index into kCases and whether the "?" sibling tree is built; each test gets
// its own temporary root.
class PathNames : public ::testing::TestWithParam<std::tuple<int, bool>>
{
protected:
    QTemporaryDir root;
};

TEST_P(PathNames, EveryJobWorksOnTheFolderNamedAndTheQuestionFormStays)
{
    const Case &c = kCases[std::get<0>(GetParam())];
    const bool withSibling = std::get<1>(GetParam());
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(root.isValid());
    QString parent = root.path();
    QString siblingParent = root.path();
    // An empty parent means the folders sit directly in the root, and the sibling's parent is the
    // root too.
    if (!c.parent.isEmpty()) {
        const QString name = QFile::decodeName(c.parent);
        parent += QLatin1Char('/') + name;
        siblingParent += QLatin1Char('/') + questionForm(name);
        ASSERT_TRUE(makeFolder(parent));
    }
    const QString leaf = QFile::decodeName(c.leaf);
    // The case can only show something if decoding and re-encoding give back the exact bytes;
    // otherwise the test stops here.
    ASSERT_EQ(QFile::encodeName(leaf), c.leaf) << "the name round-trips";
    const QString folder = parent + QLatin1Char('/') + leaf;
    const QString table = folder + QStringLiteral(" c");
    const QString input = folder + QStringLiteral(" i");
    ASSERT_TRUE(makeFolder(folder));
    ASSERT_TRUE(makeFolder(table));
    ASSERT_TRUE(makeFolder(input));

    // The "?" forms hold a recording of their own, and a table.
    QMap<QByteArray, QByteArray> siblingBefore;
    // Computed in both modes, but used only when withSibling is set.
    const QString sibling = siblingParent + QLatin1Char('/') + questionForm(leaf);
    if (withSibling) {
        ASSERT_TRUE(QDir().mkpath(sibling));
        ASSERT_TRUE(QDir().mkpath(sibling + QStringLiteral(" c")));
        ASSERT_TRUE(QDir().mkpath(sibling + QStringLiteral(" i")));
        rectest::makeTwoChannelRecording(sibling, "Current", "Voltage", 50, 1372928700.0, 2, 3);
        ASSERT_TRUE(testutil::saveRawLog(loggerFile(), sibling + QStringLiteral(" i/EVREC.LOG")));
        ASSERT_TRUE(testutil::writeFile(sibling + QStringLiteral(" i/table.csv"), "Time;Voltage\n0;9\n"));
        // The snapshot is taken only after all three sibling folders are filled, so any later
        // change to them shows up in the final comparison.
        siblingBefore = siblingTree(sibling);
        // An empty snapshot would make that final comparison pass trivially.
        ASSERT_FALSE(siblingBefore.isEmpty());
    }

    // The imports: a logger file and a table, each read from such a folder.
    const QString log = input + QStringLiteral("/EVREC.LOG");
    ASSERT_TRUE(testutil::saveRawLog(loggerFile(), log));
    {
        CLogObj job;
        rectest::prepareImport(job, log, folder, CLogObj::RawLogJob);
        job.runJob();
        EXPECT_EQ(job.importResult(), 0);
    }
    const QString csv = input + QStringLiteral("/table.csv");
    ASSERT_TRUE(testutil::writeFile(csv, "Time;Voltage\n0;1.5\n1;2.5\n2;3.5\n"));
    {
        CLogObj job;
        rectest::prepareImport(job, csv, table, CLogObj::CsvJob);
        // The count is read right after runJob without waiting, so finishedCSV must be emitted
        // during runJob itself.
        QSignalSpy finished(&job, &CLogObj::finishedCSV);
        job.runJob();
        ASSERT_EQ(finished.count(), 1);
        EXPECT_TRUE(QFile::exists(table + QStringLiteral("/Record.dat")));
    }

    // Opened: the index and the part files of the folder named.
    RecordData data;
    ASSERT_FALSE(data.readRecordFile(RecordingFolder::ofFolder(folder).indexFile())) << data.recordFileError().toStdString();
    ASSERT_EQ(data.parseChannels(), 2);
    // folder() is expected to carry a trailing slash.
    EXPECT_EQ(data.folder(), folder + QLatin1Char('/'));
    PartFileIndex index;
    EXPECT_EQ(index.build(folder), PartFileIndex::BuildResult::FromDictionary);
    // Index 1 pairs the second channel's number with its section name, which is both the stem of
    // the part files and the channel later inverted and deleted.
    const int channel = data.channelNumbers().at(1);
    const std::string stem = data.sectionNames().at(1); // the logger's plain part files
    ASSERT_FALSE(stem.empty());
    EXPECT_TRUE(index.missingParts(folder, stem).empty());

    // A derived channel.
    {
        DerivedChannelsWriter writer;
        writer.setThreaded(false);
        // Adds one derived channel, so Record.dat goes from 2 to 3 channels after commit.
        ASSERT_TRUE(writer.begin(RecordingFolder::ofFolder(folder), {{"V", "twice"}}, true))
            << writer.error().toStdString();
        for (int k = 0; k < 20; ++k)
            writer.add(0, 1372928700.0 + k, 2.0 * k);
        EXPECT_TRUE(writer.commit().ok);
    }
    RecordData derived;
    ASSERT_FALSE(derived.readRecordFile(folder + QStringLiteral("/Record.dat")));
    EXPECT_EQ(derived.parseChannels(), 3);

    // The inversion, then what an open settles.
    const polarity::Outcome inverted = polarity::invertChannel(folder, {stem});
    EXPECT_EQ(inverted.result, polarity::Result::Inverted) << inverted.error.toStdString();
    EXPECT_FALSE(inverted.files.empty());
    // Every file the inversion touched must lie inside the named folder, never in the "?" form
    // beside it.
    for (const QString &f : inverted.files)
        EXPECT_TRUE(f.startsWith(folder + QLatin1Char('/'))) << f.toStdString();
    // After a completed inversion, opening the folder finds nothing left to settle, and the
    // recording is not marked busy.
    EXPECT_EQ(polarity::settleOnOpen(folder).what, polarity::Settled::Nothing);
    EXPECT_FALSE(recording::checkRecording(folder).busy);

    // The deletion of the channel inverted.
    {
        DeleteFilesHandler handler(folder);
        // No pause after the deletion, so the wait below ends as soon as the work does.
        handler.setFinishPause(0);
        const std::string plain = "CHANNEL_" + std::to_string(channel);
        // The last flag is true when the stem is not the plain "CHANNEL_<n>" form: for channel 1
        // with stem "CHANNEL_1_V" it is true, with stem "CHANNEL_1" false.
        handler.addFile(QString::fromStdString(stem), QString::number(channel), stem != plain);
        QSignalSpy finished(&handler, &DeleteFilesHandler::finishDeleting);
        handler.start();
        // Waits up to 120000 ms; the signal's first argument must be 0.
        ASSERT_TRUE(finished.wait(120000));
        EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
    }
    RecordData after;
    ASSERT_FALSE(after.readRecordFile(folder + QStringLiteral("/Record.dat")));
    // Deleting the inverted channel brings the count back from 3 to 2, and no file named after its
    // stem may remain.
    EXPECT_EQ(after.parseChannels(), 2);
    EXPECT_TRUE(QDir(folder).entryList({QString::fromStdString(stem) + QStringLiteral(".*")}, QDir::Files).isEmpty());

    // The sibling's three folders must match the earlier snapshot byte for byte.
    if (withSibling)
        EXPECT_EQ(siblingTree(sibling), siblingBefore);
}

// One test per combination of path case and sibling flag, named by caseName.
INSTANTIATE_TEST_SUITE_P(Folders, PathNames, pathcases::allCases(), pathcases::caseName);

} // namespace
