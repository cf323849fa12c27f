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

#include <algorithm>
#include <unistd.h>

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
    const QDir dir(folder.path());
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
    const QString path = folder.path();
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
        for (const QString &name : before.keys())
            EXPECT_EQ(after.value(name), before.value(name)) << name.toStdString();
        // The retry finds the recording as it was and adds the channel.
        EXPECT_EQ(addDerivedChannel(folder), 1);
        EXPECT_GT(folder.read("Record.dat").size(), index.size());
    }
}

// A disk that takes `room` more bytes in all, whatever the file, and then
// nothing: as a full disk does, a rollback that would rewrite a file finds no
// room either.
class SharedRoom : public platform::FileWriteCalls
{
public:
    explicit SharedRoom(qint64 room) : m_left(room) { platform::setFileWriteCalls(this); }
    ~SharedRoom() override { platform::setFileWriteCalls(nullptr); }
    ssize_t write(int fd, const void *data, size_t size) override
    {
        const size_t take = size_t(std::min<qint64>({qint64(size), m_left, 333}));
        m_used += qint64(size);
        if (take == 0)
            return 0;
        const ssize_t n = ::write(fd, data, take);
        m_left -= n > 0 ? n : 0;
        return n;
    }
    qint64 used() const { return m_used; }

private:
    qint64 m_left;
    qint64 m_used = 0;
};

// The reported case: on a full disk the job's dictionary lines were cut off
// part way, the rollback could not rewrite the dictionary for lack of room,
// and the next job's first line was glued onto the cut one. With the disk
// full at every byte the job writes, the folder comes back byte for byte and
// the next job's lines each stand on a line of their own.
TEST(RecordingReplacement, DerivedChannelJobOnAFullDiskTakesEveryByteBack)
{
    rectest::Folder probe;
    makeRecording(probe);
    const qint64 dictBefore = probe.read("Dict.lib").size();
    qint64 total = 0;
    {
        SharedRoom unlimited(1 << 30);
        ASSERT_EQ(addDerivedChannel(probe), 1);
        total = unlimited.used();
    }
    // The part files come first, then the dictionary lines, then the index:
    // every byte of the lines is a place to stop, elsewhere every few.
    const qint64 lines = probe.read("Dict.lib").size() - dictBefore;
    const qint64 linesFrom = total - probe.read("Record.dat").size() - lines;
    ASSERT_GT(lines, 10);
    ASSERT_GT(linesFrom, 0);
    for (qint64 room = 0; room < total; room += room >= linesFrom - 1 && room <= linesFrom + lines ? 1 : 11) {
        SCOPED_TRACE(room);
        rectest::Folder folder;
        makeRecording(folder);
        const QMap<QString, QByteArray> before = contents(folder);
        int code = -1;
        {
            SharedRoom disk(room);
            code = addDerivedChannel(folder);
        }
        EXPECT_EQ(code, 0) << "the job reported success";
        EXPECT_EQ(contents(folder), before);
        ASSERT_EQ(addDerivedChannel(folder), 1);
        for (const QByteArray &line : folder.lines("Dict.lib"))
            EXPECT_TRUE(line.startsWith("CHANNEL_") && line.count('\t') >= 2) << line.constData();
    }
}

// A dictionary that does not end with a line end (cut by another program)
// gets the job's lines on a line of their own.
TEST(RecordingReplacement, DerivedChannelLinesStartOnALineOfTheirOwn)
{
    rectest::Folder folder;
    makeRecording(folder);
    QByteArray dict = folder.read("Dict.lib");
    ASSERT_TRUE(dict.endsWith("\r\n"));
    dict.chop(2);
    ASSERT_TRUE(testutil::writeFile(folder.file("Dict.lib"), dict));
    ASSERT_EQ(addDerivedChannel(folder), 1);
    const QByteArray after = folder.read("Dict.lib");
    EXPECT_TRUE(after.startsWith(dict + "\r\nCHANNEL_")) << after.mid(dict.size() - 20, 60).constData();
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
