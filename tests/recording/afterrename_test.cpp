// A disk error after a job's change took effect (the folder's sync right
// after the new "Record.dat" is renamed into place) is said as an error of a
// change that was made: the files the index now names stay, and nothing says
// the recording is unchanged.
#include "common/diskfaults.h"
#include "common/testutil.h"
#include "recording/import/derivedchannels.h"
#include "recording/output/deletefileshandler.h"
#include "recordingtestutil.h"
#include "smallrecording.h"

#include <QDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

using namespace recording;
using testutil::DiskCall;

namespace {

constexpr double kStart = 1372928700.0;

// How many folder syncs come before the rename that puts "Record.dat" in
// place when `job` runs on a sound disk (the job then runs again for the test).
int folderSyncsBeforeIndex(const std::function<void()> &job)
{
    testutil::FailingCall watch(DiskCall::Create, 1 << 30);
    job();
    const std::vector<std::string> log = watch.log();
    const auto index = std::find(log.begin(), log.end(), "rename Record.dat");
    EXPECT_NE(index, log.end());
    return int(std::count(log.begin(), index, "folder_sync"));
}

DerivedChannelsResult addOneChannel(const QString &folder)
{
    DerivedChannelsWriter writer;
    EXPECT_TRUE(writer.begin(RecordingFolder::ofFolder(folder), {{"V", "Mean"}}, true));
    for (int k = 0; k < 500; ++k)
        writer.add(0, kStart + 0.5 * k, 0.25 * k);
    return writer.commit();
}

TEST(AfterRename, DerivedChannelsStayWhenTheFolderSyncAfterTheIndexFails)
{
    rectest::Folder probe;
    rectest::makeSmallRecording(probe, kStart, true);
    const int syncs = folderSyncsBeforeIndex([&] { addOneChannel(probe.path()); });

    rectest::Folder folder;
    rectest::makeSmallRecording(folder, kStart, true);
    DerivedChannelsResult result;
    {
        testutil::FailingCall failing(DiskCall::FolderSync, syncs);
        result = addOneChannel(folder.path());
        ASSERT_TRUE(failing.hit());
    }
    // Added, and said to be: the index lists the channel, its files are there.
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    ASSERT_EQ(result.numbers.size(), 1u);
    EXPECT_FALSE(result.diskError.isEmpty());
    EXPECT_TRUE(result.diskError.contains(QString::fromLocal8Bit(std::strerror(EIO)))) << result.diskError.toStdString();
    const QByteArray record = folder.read(QStringLiteral("Record.dat"));
    const QByteArray section = "CHANNEL_" + QByteArray::number(result.numbers.front());
    EXPECT_TRUE(record.contains("[" + section + "]"));
    bool partThere = false;
    for (const QString &name : QDir(folder.path()).entryList(QDir::Files))
        partThere = partThere || name.startsWith(QString::fromLatin1(section + "_"));
    EXPECT_TRUE(partThere) << "the part files the index names were removed";
    EXPECT_TRUE(folder.read(QStringLiteral("Dict.lib")).contains(section + "_"));

    // One sync earlier (before the rename) nothing is changed, and it is said.
    rectest::Folder before;
    rectest::makeSmallRecording(before, kStart, true);
    const QMap<QString, QByteArray> untouched = rectest::snapshot(before.path());
    {
        testutil::FailingCall failing(DiskCall::FolderSync, syncs - 1);
        result = addOneChannel(before.path());
    }
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(rectest::snapshot(before.path()), untouched);
}

ChannelDeletionResult deleteFirstChannel(const QString &folder)
{
    return deleteChannelFiles(folder, QDir(folder).entryList(QDir::Files), {{"CHANNEL_0", "CHANNEL_0", "0"}},
                              [](int, int, int) {});
}

TEST(AfterRename, DeletionIsToldDoneWhenTheFolderSyncAfterTheIndexFails)
{
    rectest::Folder probe;
    rectest::makeSmallRecording(probe, kStart, false);
    ASSERT_TRUE(probe.read(QStringLiteral("Record.dat")).contains("[CHANNEL_0]"));
    const int syncs = folderSyncsBeforeIndex([&] { deleteFirstChannel(probe.path()); });

    rectest::Folder folder;
    rectest::makeSmallRecording(folder, kStart, false);
    ChannelDeletionResult result;
    {
        testutil::FailingCall failing(DiskCall::FolderSync, syncs);
        result = deleteFirstChannel(folder.path());
        ASSERT_TRUE(failing.hit());
    }
    EXPECT_EQ(result.error, DeleteFilesHandler::DiskError);
    EXPECT_TRUE(result.indexChanged);
    EXPECT_FALSE(result.diskError.isEmpty());
    EXPECT_FALSE(folder.read(QStringLiteral("Record.dat")).contains("[CHANNEL_0]"));
    // The deletion went on: the channel's part files are gone.
    for (const QString &name : QDir(folder.path()).entryList(QDir::Files))
        EXPECT_FALSE(name.startsWith(QStringLiteral("CHANNEL_0."))) << name.toStdString();
}

// The removals are on the disk too: a folder sync follows the last unlink.
TEST(AfterRename, DeletionSyncsTheFolderAfterItsRemovals)
{
    rectest::Folder folder;
    rectest::makeSmallRecording(folder, kStart, false);
    testutil::FailingCall watch(DiskCall::Create, 1 << 30);
    const ChannelDeletionResult result = deleteFirstChannel(folder.path());
    ASSERT_EQ(result.error, DeleteFilesHandler::NoError);
    const std::vector<std::string> log = watch.log();
    const auto lastUnlink = std::find_if(log.rbegin(), log.rend(), [](const std::string &call) {
        return call.rfind("unlink CHANNEL_0.", 0) == 0;
    });
    ASSERT_NE(lastUnlink, log.rend());
    EXPECT_NE(std::find(log.rbegin(), lastUnlink, "folder_sync"), lastUnlink);
}

} // namespace
