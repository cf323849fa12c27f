#include "common/diskfaults.h"
#include "common/testutil.h"
#include "recording/import/clogobj.h"
#include "recording/output/deletefileshandler.h"
#include "recording/output/recordingoutput.h"
#include "recording/output/wholefile.h"
#include "recordingtestutil.h"
#include "smallrecording.h"

#include <QDir>
#include <QMap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace recording;

namespace {

constexpr double kStart = 1372928700.0;

// Channel 0 with five samples in its part files, as an import leaves it.
void makeRecording(const rectest::Folder &folder)
{
    rectest::makeSmallRecording(folder, kStart, false);
}

QMap<QString, QByteArray> contents(const rectest::Folder &folder)
{
    QMap<QString, QByteArray> all;
    const QDir dir(QString::fromStdString(folder.path()));
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
        all.insert(name, folder.read(name));
    return all;
}

// Adds one derived channel of three samples; the job's finish code (1 done).
int addDerivedChannel(const rectest::Folder &folder)
{
    CLogObj job;
    job.setFinishPause(0);
    job.setJob(0, folder.path(), CLogObj::DerivedChannelsJob);
    job.setDestination(folder.path());
    job.addFunctionChannel({kStart, kStart + 0.5, kStart + 1}, {1, 2, 3}, "V", "derived", true);
    QSignalSpy finished(&job, &CLogObj::finishedFunc);
    job.runJob();
    return finished.count() == 1 ? finished.at(0).at(0).toInt() : -99;
}

ChannelDeletionResult deleteChannelZero(const rectest::Folder &folder)
{
    const QString path = QString::fromStdString(folder.path());
    return deleteChannelFiles(path, QDir(path).entryList(QDir::Files), {{"CHANNEL_0", "CHANNEL_0", "0"}},
                              [](int, int, int) {});
}

} // namespace

// The reported case: 15,000 bytes under a file-size limit of 4,096 left 4,096
// bytes and reported success. Both forms, the old one without a text.
TEST(RecordingReplacement, ReplaceWholeFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Record.dat"));
    const QByteArray fresh(15000, 'n');
    testutil::expectSafeReplacement(path, QByteArray(700, 'o'), 4096, [&](QString *error) {
        return replaceWholeFile(path, fresh, error);
    });
    testutil::expectSafeReplacement(path, QByteArray(700, 'o'), 4096, [&](QString *error) {
        const bool ok = replaceWholeFile(path, fresh);
        if (!ok)
            *error = QStringLiteral("Record.dat"); // this form has no text of its own
        return ok;
    });
}

// A derived-channel job with room for its part files but not for the new
// index used to report success over a "Record.dat" of 0 bytes.
TEST(RecordingReplacement, DerivedChannelJobThatCannotWriteTheIndexFailsAndLeavesTheFolder)
{
    for (testutil::DiskFault fault : testutil::diskFaults()) {
        SCOPED_TRACE(testutil::faultName(fault));
        rectest::Folder folder;
        makeRecording(folder);
        const QByteArray index = folder.read("Record.dat");
        const QMap<QString, QByteArray> before = contents(folder);
        // Room for the part files of three samples and the old dictionary,
        // not for the new index.
        int code = -1;
        {
            testutil::DiskFaultScope scope(fault, index.size());
            code = addDerivedChannel(folder);
        }
        EXPECT_EQ(code, 0) << "the job reported success";
        const QMap<QString, QByteArray> after = contents(folder);
        EXPECT_EQ(after.keys(), before.keys()) << "the job's part files were not taken back";
        for (const QString &name : before.keys()) {
            // Undoing the job's dictionary lines is a rewrite too: a disk
            // that fails every sync cannot take it.
            if (name == "Dict.lib" && fault == testutil::DiskFault::FailingSync)
                continue;
            EXPECT_EQ(after.value(name), before.value(name)) << name.toStdString();
        }
        // The retry finds the recording as it was and adds the channel.
        EXPECT_EQ(addDerivedChannel(folder), 1);
        EXPECT_GT(folder.read("Record.dat").size(), index.size());
    }
}

TEST(RecordingReplacement, DeletionThatCannotRewriteAnIndexFileKeepsItAndThePartFiles)
{
    for (testutil::DiskFault fault : testutil::diskFaults()) {
        SCOPED_TRACE(testutil::faultName(fault));
        rectest::Folder folder;
        makeRecording(folder);
        const QMap<QString, QByteArray> before = contents(folder);
        ChannelDeletionResult result;
        {
            testutil::DiskFaultScope scope(fault, 1);
            result = deleteChannelZero(folder);
        }
        EXPECT_EQ(result.error, int(DeleteFilesHandler::RecordDatError));
        EXPECT_FALSE(result.indexChanged);
        EXPECT_EQ(contents(folder), before);
    }
    // "Record.dat" is replaced (a sync for the file, one for the folder), the
    // sync of "Dict.lib" fails: it stays whole, and no part file goes while
    // the dictionary still names it.
    rectest::Folder folder;
    makeRecording(folder);
    const QMap<QString, QByteArray> before = contents(folder);
    const QByteArray newIndex = recordDatWithout(before.value("Record.dat"), {{"CHANNEL_0", "CHANNEL_0", "0"}});
    ChannelDeletionResult result;
    {
        testutil::FailingSync sync(2);
        result = deleteChannelZero(folder);
    }
    EXPECT_EQ(result.error, int(DeleteFilesHandler::DictLibError));
    EXPECT_TRUE(result.indexChanged);
    EXPECT_EQ(folder.read("Record.dat"), newIndex);
    QMap<QString, QByteArray> after = contents(folder);
    after.insert("Record.dat", before.value("Record.dat"));
    EXPECT_EQ(after, before);
}
