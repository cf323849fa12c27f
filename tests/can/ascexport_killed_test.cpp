// The trace and its DBC file go in place both or neither, also when the
// export is killed before any call that changes the disk, or a power cut
// keeps only some of its renames: the next job or export leaves the earlier
// pair or the new pair, whole, and the user's other files.
#include "can/ascexport.h"

#include "common/killedwrites.h"
#include "common/testutil.h"
#include "recording/format/recordingformat.h"
#include "recording/loading/partfilelookup.h"
#include "recording/output/channelwriter.h"
#include "recording/output/outputfile.h"
#include "recording/output/recordinghold.h"
#include "store/exportset.h"
#include "exportsources.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using store::ExportSet;
using testutil::FolderState;

namespace {

can::AscExportJob pairJob(const exportsources::TraceSource &source, const QString &folder, const QString &signal)
{
    can::AscExportJob job;
    job.dbcPath = folder + "/pair.dbc";
    job.ascPath = folder + "/pair.asc";
    job.useTime1 = true;
    job.windowStart = 0;
    job.windowEnd = 1;
    job.dateSeconds = exportsources::kStart;
    can::AscExportChannel c;
    c.name = signal;
    c.unit = QStringLiteral("A");
    c.files = source.parts;
    job.channels.push_back(c);
    return job;
}

} // namespace

TEST(AscExportKilled, BeforeEveryCallTheNextJobLeavesOnePairWhole)
{
    exportsources::TraceSource source;
    ASSERT_FALSE(source.parts.isEmpty());
    for (const bool recordingFolder : {false, true}) {
        for (const bool earlier : {false, true}) {
            SCOPED_TRACE(std::string(recordingFolder ? "recording" : "plain")
                         + (earlier ? ", an earlier pair" : ", no earlier pair"));
            QTemporaryDir dir;
            const QString folder = dir.path();
            if (recordingFolder) {
                testutil::writeFile(folder + "/Record.dat", "[CHANNEL_1]\r\nCH1=1\r\n");
                testutil::writeFile(folder + "/Dict.lib", "CHANNEL_1.0_0\t0\t1\r\n");
                testutil::writeFile(folder + "/CHANNEL_1.0_0", "0\t1372928700\t1.5\t0\r\n");
            }
            testutil::writeFile(folder + "/notes.txt", "the user's");
            if (earlier) {
                testutil::writeFile(folder + "/pair.asc", "the trace it was imported from");
                testutil::writeFile(folder + "/pair.dbc", "the earlier dbc");
            }
            const can::AscExportJob job = pairJob(source, folder, QStringLiteral("Current"));
            const FolderState before = testutil::folderState(folder);
            int calls = 0;
            {
                testutil::KillAtCall count;
                platform::setFileWriteCalls(&count);
                ASSERT_EQ(can::runAscExport(job), can::AscExportResult::Done);
                platform::setFileWriteCalls(nullptr);
                calls = count.count();
            }
            const FolderState after = testutil::folderState(folder);
            ASSERT_NE(after, before);
            int earlierEnds = 0, newEnds = 0;
            for (int at = 1; at <= calls; ++at) {
                SCOPED_TRACE("killed before call " + std::to_string(at) + " of " + std::to_string(calls));
                testutil::layOutFolder(folder, before);
                EXPECT_TRUE(testutil::runKilledAt(at, [&] { can::runAscExport(job); }));
                if (recordingFolder) {
                    const recording::RecordingCheck opened = recording::checkRecording(folder);
                    EXPECT_TRUE(opened.leftovers.names.isEmpty())
                        << opened.leftovers.names.join(' ').toStdString();
                    recording::RecordingHold hold;
                    EXPECT_EQ(hold.take(folder), recording::RecordingHold::Held);
                } else {
                    // The next export into the folder settles it first.
                    ExportSet next;
                    next.add(folder + "/other.dbc", ExportSet::UsersName);
                    next.discard();
                }
                const FolderState now = testutil::folderState(folder);
                earlierEnds += now == before;
                newEnds += now == after;
                EXPECT_TRUE(now == before || now == after) << testutil::describeState(now);
            }
            EXPECT_GT(earlierEnds, 0);
            EXPECT_GT(newEnds, 0);
        }
    }
}

// A file system without an atomic exchange or hard links (FAT, exFAT) needs
// none: the pair goes in place by renames alone, and every state a power cut
// leaves of them, when both go in and when the DBC file's rename fails and
// the pair is taken back, is settled into one whole pair.
TEST(AscExportPowerCut, RenamesAloneAndEveryStateTheyCanLeaveEndWithOnePair)
{
    struct RenamesOnly : testutil::RecordedNames
    {
        using RecordedNames::RecordedNames;
        bool dbcFails = false;
        int rename(const char *from, const char *to) override
        {
            if (dbcFails && QByteArray(to).endsWith(".dbc") && !QByteArray(from).endsWith("-old")) {
                errno = EIO;
                return -1;
            }
            return RecordedNames::rename(from, to);
        }
        int exchange(const char *, const char *) override { return errno = EINVAL, -1; }
        int renameNoReplace(const char *, const char *) override { return errno = EINVAL, -1; }
    };
    exportsources::TraceSource source;
    for (const bool dbcFails : {false, true}) {
        SCOPED_TRACE(dbcFails ? "the DBC file's rename fails" : "both go in");
        QTemporaryDir dir;
        const QString folder = dir.path();
        testutil::writeFile(folder + "/notes.txt", "the user's");
        testutil::writeFile(folder + "/pair.asc", "the trace it was imported from");
        testutil::writeFile(folder + "/pair.dbc", "the earlier dbc");
        const FolderState earlier = testutil::folderState(folder);
        const can::AscExportJob job = pairJob(source, folder, QStringLiteral("Current"));
        ASSERT_EQ(can::runAscExport(job), can::AscExportResult::Done);
        const FolderState fresh = testutil::folderState(folder);
        testutil::layOutFolder(folder, earlier);

        RenamesOnly recorded(folder);
        recorded.dbcFails = dbcFails;
        platform::setFileWriteCalls(&recorded);
        can::AscExportProblem problem;
        const can::AscExportResult result = can::runAscExport(job, {}, nullptr, nullptr, &problem);
        platform::setFileWriteCalls(nullptr);
        EXPECT_EQ(result, dbcFails ? can::AscExportResult::CannotCreate : can::AscExportResult::Done);
        EXPECT_EQ(testutil::folderState(folder), dbcFails ? earlier : fresh);
        EXPECT_FALSE(problem.unsettled);

        testutil::expectEveryPowerCutSettles(folder, recorded, ExportSet::settleFolder, earlier, fresh, 8u);
    }
}

// Not a check of its own: the export for ../shared/tools/sync-order, into
// EVRIN_EXPORT_FOLDER (the part files it reads are made elsewhere); run once
// before, so that the traced run replaces files another process wrote:
//   EVRIN_EXPORT_FOLDER=/tmp/x sync-order --under /tmp/x test_can
//       --gtest_also_run_disabled_tests --gtest_filter='*SyncOrderRun*'
TEST(AscExportTool, DISABLED_SyncOrderRun)
{
    const QString folder = qEnvironmentVariable("EVRIN_EXPORT_FOLDER");
    ASSERT_FALSE(folder.isEmpty());
    exportsources::TraceSource source;
    const QString signal = QDir(folder).isEmpty() ? QStringLiteral("First") : QStringLiteral("Second");
    EXPECT_EQ(can::runAscExport(pairJob(source, folder, signal)), can::AscExportResult::Done);
}

// A DBC name that is the user's link to a file in another folder: the file
// behind it gets the new text, the link stays, and neither folder keeps a
// name of the export's own; killed half way, the next export into the first
// folder settles both.
TEST(AscExportKilled, ADbcLinkedIntoAnotherFolderGoesInWithTheTrace)
{
    exportsources::TraceSource source;
    QTemporaryDir dir, shared;
    const QString folder = dir.path();
    testutil::writeFile(shared.path() + "/common.dbc", "the shared dbc");
    ASSERT_TRUE(QFile::link(shared.path() + "/common.dbc", folder + "/pair.dbc"));
    testutil::writeFile(folder + "/pair.asc", "the trace it was imported from");
    const can::AscExportJob job = pairJob(source, folder, QStringLiteral("Current"));
    const FolderState before = testutil::folderState(folder), sharedBefore = testutil::folderState(shared.path());
    ASSERT_EQ(can::runAscExport(job), can::AscExportResult::Done);
    const FolderState after = testutil::folderState(folder), sharedAfter = testutil::folderState(shared.path());
    EXPECT_TRUE(QFileInfo(folder + "/pair.dbc").isSymLink());
    EXPECT_TRUE(testutil::readFile(shared.path() + "/common.dbc").startsWith("VERSION"));
    EXPECT_EQ(sharedAfter.size(), 1u) << testutil::describeState(sharedAfter);
    EXPECT_EQ(after.size(), 2u) << testutil::describeState(after);

    for (int at = 1; at < 40; ++at) {
        SCOPED_TRACE("killed before call " + std::to_string(at));
        testutil::writeFile(shared.path() + "/common.dbc", "the shared dbc");
        testutil::writeFile(folder + "/pair.asc", "the trace it was imported from");
        if (!testutil::runKilledAt(at, [&] { can::runAscExport(job); }))
            break;
        ExportSet::settleFolder(folder);
        ExportSet::settleFolder(shared.path());
        const FolderState now = testutil::folderState(folder), sharedNow = testutil::folderState(shared.path());
        EXPECT_TRUE((now == before && sharedNow == sharedBefore) || (now == after && sharedNow == sharedAfter))
            << testutil::describeState(now) << " |" << testutil::describeState(sharedNow);
    }
}
