// The text, DIAdem and ASC exports against a disk that fails once its files
// are renamed into place (the folder's sync after the renames): the files
// are there and the export says so, naming the disk's error. A rename of the
// last file that fails instead leaves the earlier files, and says it failed.
#include "can/ascexport.h"
#include "export/channelexport.h"
#include "export/exportui.h"

#include "common/diskfaults.h"
#include "common/killedwrites.h"
#include "common/languagetexts.h"
#include "common/testutil.h"
#include "recording/format/recordingformat.h"
#include "recording/loading/partfilelookup.h"
#include "recording/output/channelwriter.h"
#include "recording/output/outputfile.h"
#include "store/exportset.h"
#include "exportsources.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using testutil::DiskCall;
using testutil::FolderState;

namespace {

// What an export run tells: done or not, the error it names, the disk's
// error of a done one.
struct Told
{
    bool done = false;
    QString error;
    QString diskError;
    bool tookBack = false;
};

enum class Kind { Text, Diadem, Asc };

Told runExport(Kind kind, const exportsources::TraceSource &source, const QString &folder, double base)
{
    Told told;
    if (kind == Kind::Asc) {
        can::AscExportJob job;
        job.dbcPath = folder + "/pair.dbc";
        job.ascPath = folder + "/pair.asc";
        job.useTime1 = true;
        job.windowEnd = 1;
        job.dateSeconds = exportsources::kStart;
        can::AscExportChannel c;
        c.name = QStringLiteral("Current%1").arg(int(base));
        c.unit = QStringLiteral("A");
        c.files = source.parts;
        job.channels.push_back(c);
        can::AscExportProblem problem;
        told.done = can::runAscExport(job, {}, nullptr, nullptr, &problem) == can::AscExportResult::Done;
        told.error = problem.reason;
        told.diskError = problem.diskError;
        told.tookBack = problem.traceTakenBack;
        return told;
    }
    channelexport::Progress progress;
    const channelexport::Job job = exportsources::twoCurves(folder, base);
    const channelexport::Result r = kind == Kind::Diadem ? channelexport::exportDiadem(job, progress)
                                                         : channelexport::exportText(job, progress);
    told.done = r.status == channelexport::Result::Status::Done;
    told.error = r.error;
    told.diskError = r.diskError;
    return told;
}

// The files the user sees: the program's hidden ones left out.
FolderState visible(const FolderState &state)
{
    FolderState out;
    for (const auto &f : state)
        if (f.first.rfind(".evrin-", 0) != 0)
            out.insert(f);
    return out;
}

// Which call of `kind` the fault hits, counted on a sound run from the log.
int callToFail(const std::vector<std::string> &log, bool syncAfterRenames)
{
    auto last = std::find_if(log.rbegin(), log.rend(), [](const std::string &e) { return e.rfind("rename ", 0) == 0; });
    EXPECT_NE(last, log.rend());
    const auto lastRename = last.base() - 1;
    if (!syncAfterRenames)
        return int(std::count_if(log.begin(), lastRename, [](const std::string &e) { return e.rfind("rename ", 0) == 0; }));
    return int(std::count(log.begin(), lastRename, std::string("folder_sync")));
}

} // namespace

TEST(ExportDiskError, SyncAfterTheRenamesSaysDoneWithTheErrorAndLastRenameFailingKeepsTheEarlierFiles)
{
    exportsources::TraceSource source;
    ASSERT_FALSE(source.parts.isEmpty());
    const QString eio = qt_error_string(EIO);
    for (const Kind kind : {Kind::Text, Kind::Diadem, Kind::Asc}) {
        for (const bool earlier : {false, true}) {
            for (const bool syncAfterRenames : {true, false}) {
                const char *kindName = kind == Kind::Text ? "text" : kind == Kind::Diadem ? "DIAdem" : "ASC";
                SCOPED_TRACE(std::string(kindName) + (earlier ? ", earlier files" : ", no earlier files")
                             + (syncAfterRenames ? ", the folder sync after the renames failing"
                                                 : ", the rename of the last file failing"));
                QTemporaryDir dir;
                const QString folder = dir.path();
                testutil::writeFile(folder + "/notes.txt", "the user's");
                if (earlier)
                    ASSERT_TRUE(runExport(kind, source, folder, 7).done);
                const FolderState before = testutil::folderState(folder);

                // The new set on a sound disk, and the calls it takes.
                std::vector<std::string> log;
                {
                    testutil::FailingCall watch(DiskCall::Create, 1 << 30);
                    ASSERT_TRUE(runExport(kind, source, folder, 1).done);
                    log = watch.log();
                }
                const FolderState fresh = testutil::folderState(folder);
                ASSERT_NE(visible(fresh), visible(before));
                testutil::layOutFolder(folder, before);

                Told told;
                {
                    testutil::FailingCall failing(syncAfterRenames ? DiskCall::FolderSync : DiskCall::Rename,
                                                  callToFail(log, syncAfterRenames));
                    told = runExport(kind, source, folder, 1);
                    ASSERT_TRUE(failing.hit());
                }
                if (syncAfterRenames) {
                    // In place and said to be, with the disk's error.
                    EXPECT_TRUE(told.done) << told.error.toStdString();
                    EXPECT_TRUE(told.diskError.contains(eio)) << told.diskError.toStdString();
                    EXPECT_TRUE(told.diskError.contains(QDir::toNativeSeparators(folder)))
                        << told.diskError.toStdString();
                    EXPECT_EQ(visible(testutil::folderState(folder)), visible(fresh));
                    QStringList texts;
                    for (const char *language : {"ENG", "GER", "PTB"}) {
                        testutil::LanguageTexts scope(language);
                        ASSERT_TRUE(scope.loaded()) << language;
                        const QString text = ExportUi::doneWithDiskErrorText(told.diskError);
                        texts << text;
                        EXPECT_TRUE(text.endsWith(told.diskError)) << language << ": " << text.toStdString();
                        EXPECT_FALSE(text.contains(QLatin1String("EXPORT_DONE_DISK_ERROR")))
                            << language << ": " << text.toStdString();
                        EXPECT_NE(text.size(), told.diskError.size()) << language;
                    }
                    texts.removeDuplicates();
                    EXPECT_EQ(texts.size(), 3) << "said in each language";
                } else {
                    // Nothing changed, and said so with the reason.
                    EXPECT_FALSE(told.done);
                    EXPECT_TRUE(told.diskError.isEmpty()) << told.diskError.toStdString();
                    EXPECT_TRUE(told.error.contains(eio)) << told.error.toStdString();
                    EXPECT_EQ(visible(testutil::folderState(folder)), visible(before));
                    if (kind == Kind::Asc)
                        EXPECT_TRUE(told.tookBack);
                }
                // The next export's settlement leaves nothing of ours.
                store::ExportSet::settleFolder(folder);
                EXPECT_EQ(testutil::folderState(folder), syncAfterRenames ? fresh : before)
                    << testutil::describeState(testutil::folderState(folder));
            }
        }
    }
}
