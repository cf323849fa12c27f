// What a power cut may leave: every call a job makes through the file-call
// layer is recorded (writes, syncs, renames, removals, per file) and checked
// for the order of a durable commit.
#include "common/dbcsignals.h"
#include "common/rawlogfile.h"
#include "common/testutil.h"
#include "platform/filereplace.h"
#include "recording/format/rawlogwriter.h"
#include "recording/import/clogobj.h"
#include "recording/output/recordingswap.h"
#include "recordingtestutil.h"
#include "smallrecording.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace recording;

namespace {

constexpr double kStart = 1372928700.0;

using Inode = std::pair<quint64, quint64>;

Inode inodeOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {0, 0};
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

QString pathOfFd(int fd)
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), buffer,
                                 sizeof buffer - 1);
    return n > 0 ? QFile::decodeName(QByteArray(buffer, int(n))) : QString();
}

// Every call of the file-call layer, in the order they were made (the
// writers' threads included), with the file or folder each one touched.
class CallRecorder : public platform::FileWriteCalls
{
public:
    struct Call
    {
        enum Kind { Write, Sync, Rename, Remove } kind;
        QString path; // the renamed or removed entry, the written or synced file
        QString to;
        Inode inode;
        Inode toFolder; // of a rename's target folder
        bool folder = false;
    };

    CallRecorder() { platform::setFileWriteCalls(this); }
    ~CallRecorder() override { platform::setFileWriteCalls(nullptr); }

    ssize_t write(int fd, const void *data, size_t size) override
    {
        const ssize_t n = FileWriteCalls::write(fd, data, size);
        if (n > 0)
            onFd(Call::Write, fd);
        return n;
    }
    int fsync(int fd) override
    {
        const int r = FileWriteCalls::fsync(fd);
        if (r == 0)
            onFd(Call::Sync, fd);
        return r;
    }
    int rename(const char *from, const char *to) override
    {
        Call c = entry(Call::Rename, QFile::decodeName(from));
        const int r = FileWriteCalls::rename(from, to);
        if (r == 0)
            addRename(c, QFile::decodeName(to));
        return r;
    }
    int renameNoReplace(const char *from, const char *to) override
    {
        Call c = entry(Call::Rename, QFile::decodeName(from));
        const int r = FileWriteCalls::renameNoReplace(from, to);
        if (r == 0)
            addRename(c, QFile::decodeName(to));
        return r;
    }
    int unlink(const char *path) override { return removed(QFile::decodeName(path), FileWriteCalls::unlink(path)); }
    int rmdir(const char *path) override { return removed(QFile::decodeName(path), FileWriteCalls::rmdir(path)); }
    int unlinkat(int dirFd, const char *name, int flags) override
    {
        const QString path = pathOfFd(dirFd) + QLatin1Char('/') + QFile::decodeName(name);
        return removed(path, FileWriteCalls::unlinkat(dirFd, name, flags));
    }

    std::vector<Call> calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }

private:
    void add(const Call &c)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(c);
    }
    void onFd(Call::Kind kind, int fd)
    {
        struct stat st;
        if (::fstat(fd, &st) != 0)
            return;
        Call c{kind, pathOfFd(fd), QString(), {quint64(st.st_dev), quint64(st.st_ino)}, {}, S_ISDIR(st.st_mode)};
        add(c);
    }
    Call entry(Call::Kind kind, const QString &path)
    {
        struct stat st;
        const bool there = ::lstat(QFile::encodeName(path).constData(), &st) == 0;
        return Call{kind, path, QString(), there ? Inode{quint64(st.st_dev), quint64(st.st_ino)} : Inode{},
                    {}, there && S_ISDIR(st.st_mode)};
    }
    void addRename(Call c, const QString &to)
    {
        c.to = to;
        c.toFolder = inodeOf(QFileInfo(to).absolutePath());
        add(c);
    }
    int removed(const QString &path, int result)
    {
        // Looked at after the call: the entry is gone, but what it was is
        // known from the calls before (its inode was written, synced or moved).
        if (result == 0) {
            Call c{Call::Remove, path, QString(), lastInodeAt(path), {}, false};
            add(c);
        }
        return result;
    }
    Inode lastInodeAt(const QString &path)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_calls.rbegin(); it != m_calls.rend(); ++it) {
            if (it->kind == Call::Rename && it->to == path)
                return it->inode;
            if (it->kind != Call::Rename && it->path == path)
                return it->inode;
        }
        return {};
    }

    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};

using Call = CallRecorder::Call;

// What a job that publishes a recording through folder/Record.dat must keep:
// - every file of the folder it wrote or moved in was synced after its last
//   write and before the index went in;
// - every file was synced before it was renamed, and every rename's target
//   folder synced after it, before the index went in (the index's own after it);
// - nothing of the earlier recording (its files by inode, the swap folder
//   that holds them) was removed before the folder was synced after the index.
void expectDurableCommit(const std::vector<Call> &calls, const QString &folder, const std::set<Inode> &earlier,
                         bool wholeRecordingNew)
{
    const QString index = QDir(folder).filePath(QStringLiteral("Record.dat"));
    const Inode folderInode = inodeOf(folder);
    int published = -1;
    for (int i = 0; i < int(calls.size()); ++i) {
        if (calls[i].kind == Call::Rename && calls[i].to == index)
            published = i;
    }
    ASSERT_GE(published, 0) << "no index was renamed in";
    int durable = -1;
    for (int i = published + 1; i < int(calls.size()) && durable < 0; ++i) {
        if (calls[i].kind == Call::Sync && calls[i].inode == folderInode)
            durable = i;
    }
    ASSERT_GE(durable, 0) << "the folder was not synced after the index went in";

    auto lastOf = [&](Call::Kind kind, const Inode &inode, int before) {
        int at = -1;
        for (int i = 0; i < before; ++i) {
            if (calls[i].kind == kind && calls[i].inode == inode)
                at = i;
        }
        return at;
    };
    auto folderSyncedBetween = [&](const Inode &dir, int after, int before) {
        for (int i = after + 1; i < before; ++i) {
            if (calls[i].kind == Call::Sync && calls[i].inode == dir)
                return true;
        }
        return false;
    };

    // The files of the folder as published.
    int checked = 0;
    for (const QString &name : recordingFilesIn(folder)) {
        const Inode inode = inodeOf(QDir(folder).filePath(name));
        const int written = lastOf(Call::Write, inode, int(calls.size()));
        bool movedIn = false;
        for (const Call &c : calls)
            movedIn = movedIn || (c.kind == Call::Rename && c.inode == inode);
        if (written < 0 && !movedIn) {
            EXPECT_FALSE(wholeRecordingNew) << name.toStdString() << " is not of this job";
            continue;
        }
        ++checked;
        const int synced = lastOf(Call::Sync, inode, published);
        EXPECT_GE(synced, 0) << name.toStdString() << " was not synced before the index went in";
        EXPECT_GT(synced, written) << name.toStdString() << " was written after its sync";
        if (written >= 0 && !movedIn)
            EXPECT_TRUE(folderSyncedBetween(folderInode, written, published))
                << name.toStdString() << ": its name was not on the disk before the index";
    }
    EXPECT_GE(checked, 1);

    for (int i = 0; i < int(calls.size()); ++i) {
        const Call &c = calls[i];
        if (c.kind == Call::Rename) {
            SCOPED_TRACE(("rename " + c.path + " -> " + c.to).toStdString());
            if (!c.folder) {
                const int synced = lastOf(Call::Sync, c.inode, i);
                EXPECT_GE(synced, 0) << "renamed before it was synced";
                EXPECT_GT(synced, lastOf(Call::Write, c.inode, i)) << "written after its sync";
            }
            const int until = i < published ? published : durable + 1;
            EXPECT_TRUE(folderSyncedBetween(c.toFolder, i, until)) << "its target folder was not synced after it";
        }
        if (c.kind == Call::Remove) {
            SCOPED_TRACE(("removed " + c.path).toStdString());
            const bool ofEarlier = earlier.count(c.inode) > 0
                                   || QFileInfo(c.path).fileName().startsWith(QLatin1String(".evrin-swap-"))
                                   || c.path.contains(QLatin1String("/.evrin-swap-"));
            if (ofEarlier)
                EXPECT_GT(i, durable) << "removed before the new recording was on the disk";
        }
    }
}

std::set<Inode> recordingInodes(const QString &folder)
{
    std::set<Inode> inodes;
    for (const QString &name : recordingFilesIn(folder))
        inodes.insert(inodeOf(QDir(folder).filePath(name)));
    return inodes;
}

enum Kind { RawLog, Csv, Trace };

void runImport(Kind kind, const QString &input, const QString &folder)
{
    CLogObj job;
    rectest::prepareImport(job, input, folder,
                           kind == RawLog ? CLogObj::RawLogJob : kind == Csv ? CLogObj::CsvJob : CLogObj::CanTraceJob);
    if (kind == Trace) {
        job.setAscJob({testsignals::plainSignal("123", "0", "16", "1", "V", "Sig", false)}, {input}, true);
        job.setAscStartFlag(1);
    }
    job.runJob();
}

QString inputFile(const QTemporaryDir &dir, Kind kind)
{
    if (kind == RawLog) {
        // Enough samples for a second part file and coarser levels.
        RawLogWriter w;
        w.time(2013, 7, 4, 9, 5, 0);
        for (int i = 0; i < 150000; ++i)
            w.sample(0, i * 3, 0, std::uint32_t(i));
        const QString path = dir.filePath(QStringLiteral("EVREC.LOG"));
        EXPECT_TRUE(testutil::saveRawLog(w, path));
        return path;
    }
    const QString path = dir.filePath(kind == Csv ? QStringLiteral("table.csv") : QStringLiteral("run1.asc"));
    EXPECT_TRUE(testutil::writeFile(path, kind == Csv ? QByteArray("Time;Voltage;Current\n0;1.5;2\n1;2.5;3\n")
                                                      : QByteArray("date Mon Mar 5 10:20:30 2012\n"
                                                                   "0.100000 1 123 Rx d 8 01 02 03 04 05 06 07 08\n"
                                                                   "0.200000 1 123 Rx d 8 09 02 03 04 05 06 07 08\n")));
    return path;
}

} // namespace

// An import into an empty folder and over a recording (raw log, table, CAN
// trace with its raw-log copy) publishes the new recording only on the disk
// and removes the earlier one only after that.
TEST(DurableCommit, ImportsSyncEveryFileBeforeTheIndexAndRemoveTheEarlierRecordingAfter)
{
    const struct
    {
        const char *what;
        Kind kind;
        bool over;
    } cases[] = {
        {"raw log into an empty folder", RawLog, false},
        {"raw log over a recording", RawLog, true},
        {"table into an empty folder", Csv, false},
        {"table over a recording", Csv, true},
        {"CAN trace into an empty folder", Trace, false},
        {"CAN trace over a recording", Trace, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir src, top;
        const QString input = inputFile(src, c.kind);
        const QString folder = top.filePath(QStringLiteral("rec"));
        ASSERT_TRUE(QDir().mkpath(folder));
        if (c.over) {
            ASSERT_NO_FATAL_FAILURE(rectest::makeTwoChannelRecording(folder, "Old", "Older", 40, kStart, 7, 1));
            ASSERT_TRUE(testutil::writeFile(folder + "/Config.ini", "[Graphic]\r\nCurves=2\r\n"));
        }
        const std::set<Inode> earlier = recordingInodes(folder);
        std::vector<Call> calls;
        {
            CallRecorder recorder;
            runImport(c.kind, input, folder);
            calls = recorder.calls();
        }
        for (const Inode &inode : earlier)
            EXPECT_EQ(recordingInodes(folder).count(inode), 0u) << "an earlier file stayed";
        expectDurableCommit(calls, folder, earlier, true);
    }
}

// The derived job's part files (a channel without samples, one with coarser
// levels) and its dictionary lines are on the disk before the index lists them.
TEST(DurableCommit, TheDerivedJobSyncsItsPartFilesAndDictionaryBeforeTheIndex)
{
    QTemporaryDir top;
    const QString folder = top.path();
    ASSERT_NO_FATAL_FAILURE(rectest::makeTwoChannelRecording(folder, "Current", "Voltage", 30, kStart, 1, 1));
    const std::set<Inode> earlier = recordingInodes(folder);
    FunctionChannelRecord silent, power;
    silent.unit = "Ah";
    silent.name = "Charge";
    for (int k = 0; k < 150000; ++k) {
        power.times.push_back(kStart + k * 0.5);
        power.values.push_back(k);
    }
    power.unit = "W";
    power.name = "Power";
    std::vector<Call> calls;
    {
        CallRecorder recorder;
        CLogObj job;
        job.setFinishPause(0);
        job.setJob(0, folder, CLogObj::DerivedChannelsJob);
        job.setDestination(folder);
        for (const FunctionChannelRecord &r : {silent, power})
            job.addFunctionChannel(r.times, r.values, r.unit, r.name, true);
        QSignalSpy finished(&job, &CLogObj::finishedFunc);
        job.runJob();
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), 1);
        calls = recorder.calls();
    }
    EXPECT_FALSE(QDir(folder).entryList({QStringLiteral("CHANNEL_*_W.1_0")}, QDir::Files).isEmpty())
        << "the channel has coarser levels";
    expectDurableCommit(calls, folder, earlier, false);
}

// The open's settlement of a swap stopped after the earlier index went out
// rolls forward the same way: synced, published, only then removed.
TEST(DurableCommit, TheSettlementOfAStoppedSwapRollsForwardDurably)
{
    // Renames of the swap: its folder, 4 earlier files out, ".earlier", 4 new in.
    for (int killAt = 2; killAt < 10; ++killAt) {
        SCOPED_TRACE(killAt);
        QTemporaryDir top;
        const QString folder = top.filePath(QStringLiteral("rec"));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_NO_FATAL_FAILURE(rectest::makeTwoChannelRecording(folder, "Old", "Older", 30, kStart, 7, 7));
        const std::set<Inode> earlier = recordingInodes(folder);
        const AsideFolder aside = makeAsideFolder(folder);
        ASSERT_FALSE(aside.path.isEmpty());
        ASSERT_NO_FATAL_FAILURE(rectest::makeTwoChannelRecording(aside.path, "New", "Newer", 30, kStart, 3, 3));
        const pid_t pid = ::fork();
        if (pid == 0) {
            struct Stop : platform::FileWriteCalls
            {
                int count = 0, at = 0;
                int rename(const char *from, const char *to) override
                {
                    if (count++ == at)
                        ::_exit(0);
                    return FileWriteCalls::rename(from, to);
                }
            } stop;
            stop.at = killAt;
            platform::setFileWriteCalls(&stop);
            swapInRecording(folder, aside.path);
            ::_exit(1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the swap ended before rename " << killAt;
        ASSERT_FALSE(hasRecordingIndex(folder)) << "the earlier index is still in: no roll forward";
        std::vector<Call> calls;
        {
            CallRecorder recorder;
            EXPECT_EQ(settleInterruptedSwaps(folder).result, SwapSettlement::RolledForward);
            calls = recorder.calls();
        }
        expectDurableCommit(calls, folder, earlier, false);
    }
}
