/*
 * Test doubles that replace the process's file-write calls or monotonic clock to fake disk
 * trouble: writes that run out of room, an fsync that fails, one chosen call that fails while
 * every call is logged, and a second save started just before a rename. Each constructor installs
 * its object through platform::setFileWriteCalls or setMonotonicClock, and each destructor sets
 * nullptr again, so only one double is in effect at a time. expectSafeReplacement drives a writer
 * through every DiskFault via DiskFaultScope, then once without a fault.
 */
#include "diskfaults.h"

#include "testutil.h"

#include "platform/filelock.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testutil {

ShortWriteDisk::ShortWriteDisk(qint64 room)
    : m_room(room)
{
    platform::setFileWriteCalls(this);
}

ShortWriteDisk::~ShortWriteDisk()
{
    platform::setFileWriteCalls(nullptr);
}

ssize_t ShortWriteDisk::write(int fd, const void *data, size_t size)
{
    // Files are written from their start on: the offset is what the file holds.
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    // Room left is the room minus the current offset, never below 0. Example: room 1000, offset
    // 900, size 500 gives left 100.
    const qint64 left = std::max<qint64>(0, m_room - qint64(at));
    // The cap of 333 forces short counts even when room is plentiful. In the example, take is
    // min(500, 100, 333) = 100; at offset 1000 take is 0 and 0 is returned with errno untouched.
    const size_t take = size_t(std::min<qint64>({qint64(size), left, 333}));
    if (take == 0)
        return 0;
    return ::write(fd, data, take);
}

FailingSync::FailingSync(int good)
    : m_good(good)
{
    platform::setFileWriteCalls(this);
}

FailingSync::~FailingSync()
{
    platform::setFileWriteCalls(nullptr);
}

int FailingSync::fsync(int fd)
{
    // Post-decrement: with good 2, the first two calls see 2 and 1 and go through, and the third
    // sees 0 and fails. The counter keeps falling, so every later fsync fails too.
    if (m_good-- > 0)
        return ::fsync(fd);
    errno = EIO;
    return -1;
}

const std::vector<DiskCall> &diskCalls()
{
    // Every DiskCall enumerator, in declaration order, so a test can loop over all kinds.
    static const std::vector<DiskCall> all = {DiskCall::Create, DiskCall::Open,       DiskCall::Write,
                                              DiskCall::WriteShort, DiskCall::Truncate, DiskCall::Fsync,
                                              DiskCall::FolderSync, DiskCall::Rename, DiskCall::Link,
                                              DiskCall::Unlink, DiskCall::Mkdir,      DiskCall::Rmdir,
                                              DiskCall::Lock,   DiskCall::Chmod,      DiskCall::Times};
    return all;
}

const char *callName(DiskCall call)
{
    switch (call) {
    case DiskCall::Create: return "create";
    case DiskCall::Open: return "open";
    case DiskCall::Write: return "write";
    case DiskCall::WriteShort: return "write_short";
    case DiskCall::Truncate: return "truncate";
    case DiskCall::Fsync: return "fsync";
    case DiskCall::FolderSync: return "folder_sync";
    case DiskCall::Rename: return "rename";
    case DiskCall::Link: return "link";
    case DiskCall::Unlink: return "unlink";
    case DiskCall::Mkdir: return "mkdir";
    case DiskCall::Rmdir: return "rmdir";
    case DiskCall::Lock: return "lock";
    case DiskCall::Chmod: return "chmod";
    case DiskCall::Times: return "times";
    }
    // Reached only for a value outside the enumerators.
    return "?";
}

FailingCall::FailingCall(DiskCall kind, int at)
    : m_kind(kind)
    , m_at(at)
{
    platform::setFileWriteCalls(this);
}

FailingCall::~FailingCall()
{
    platform::setFileWriteCalls(nullptr);
}

std::vector<std::string> FailingCall::log() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_log;
}

bool FailingCall::fails(DiskCall kind, const char *path)
{
    {
        // The entry is built before the kind check, so the log records every call, not only those
        // of the failing kind.
        std::string entry = callName(kind);
        if (path) {
            const char *slash = std::strrchr(path, '/');
            entry += ' ';
            entry += slash ? slash + 1 : path;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_log.push_back(entry);
    }
    const bool write = kind == DiskCall::Write;
    // A WriteShort double counts Write calls, since the short write is a kind of write.
    const bool ours = kind == m_kind || (write && m_kind == DiskCall::WriteShort);
    if (!ours)
        return false;
    // m_seen counts only calls of this kind; post-increment makes the call numbered m_at fail.
    // Example: at 1 lets call 0 through and fails call 1, after which hit() is true.
    return m_seen++ == m_at;
}

ssize_t FailingCall::write(int fd, const void *data, size_t size)
{
    // Once the halved write has happened, every later write takes nothing, like a full disk.
    if (m_kind == DiskCall::WriteShort && m_shortDone)
        return 0;
    if (!fails(DiskCall::Write, nullptr))
        return FileWriteCalls::write(fd, data, size);
    // Write fails by taking nothing; WriteShort writes half instead, for example 3 bytes of 7, and
    // nothing for a size of 0 or 1.
    if (m_kind == DiskCall::Write)
        return 0;
    m_shortDone = true;
    return size > 1 ? FileWriteCalls::write(fd, data, size / 2) : 0;
}

int FailingCall::fsync(int fd)
{
    struct stat st;
    // fstat decides whether a folder or a file is being synced; if fstat fails, the call counts as
    // a file's Fsync.
    const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    if (!fails(folder ? DiskCall::FolderSync : DiskCall::Fsync, nullptr))
        return FileWriteCalls::fsync(fd);
    errno = EIO;
    return -1;
}

// Notes and counts the call; the failing one returns -1 with EIO, and every other is forwarded
// unchanged.
#define EVRIN_FAIL_OR(kind, path, call)                                                                                \
    do {                                                                                                               \
        if (fails(kind, path)) {                                                                                       \
            errno = EIO;                                                                                               \
            return -1;                                                                                                 \
        }                                                                                                              \
        return call;                                                                                                   \
    } while (false)

int FailingCall::rename(const char *from, const char *to)
{
    EVRIN_FAIL_OR(DiskCall::Rename, to, FileWriteCalls::rename(from, to));
}

int FailingCall::renameNoReplace(const char *from, const char *to)
{
    // The system's fallback renames through the calls above: counted once here.
    if (fails(DiskCall::Rename, to)) {
        errno = EIO;
        return -1;
    }
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int FailingCall::exchange(const char *a, const char *b)
{
    EVRIN_FAIL_OR(DiskCall::Rename, b, FileWriteCalls::exchange(a, b));
}

int FailingCall::mkdir(const char *path, mode_t mode)
{
    EVRIN_FAIL_OR(DiskCall::Mkdir, path, FileWriteCalls::mkdir(path, mode));
}

int FailingCall::ftruncate(int fd, off_t length)
{
    EVRIN_FAIL_OR(DiskCall::Truncate, nullptr, FileWriteCalls::ftruncate(fd, length));
}

int FailingCall::flock(int fd, int operation)
{
    EVRIN_FAIL_OR(DiskCall::Lock, nullptr, FileWriteCalls::flock(fd, operation));
}

int FailingCall::create(const char *path, mode_t mode)
{
    EVRIN_FAIL_OR(DiskCall::Create, path, FileWriteCalls::create(path, mode));
}

int FailingCall::openForWriting(const char *path, int flags, mode_t mode)
{
    EVRIN_FAIL_OR(DiskCall::Open, path, FileWriteCalls::openForWriting(path, flags, mode));
}

int FailingCall::link(const char *from, const char *to)
{
    EVRIN_FAIL_OR(DiskCall::Link, to, FileWriteCalls::link(from, to));
}

int FailingCall::unlink(const char *path)
{
    EVRIN_FAIL_OR(DiskCall::Unlink, path, FileWriteCalls::unlink(path));
}

int FailingCall::rmdir(const char *path)
{
    EVRIN_FAIL_OR(DiskCall::Rmdir, path, FileWriteCalls::rmdir(path));
}

int FailingCall::unlinkat(int dirFd, const char *name, int flags)
{
    // The AT_REMOVEDIR flag decides whether this counts as an Rmdir or an Unlink. The logged name
    // is relative to dirFd.
    EVRIN_FAIL_OR((flags & AT_REMOVEDIR) ? DiskCall::Rmdir : DiskCall::Unlink, name,
                  FileWriteCalls::unlinkat(dirFd, name, flags));
}

int FailingCall::fchmod(int fd, mode_t mode)
{
    EVRIN_FAIL_OR(DiskCall::Chmod, nullptr, FileWriteCalls::fchmod(fd, mode));
}

int FailingCall::fchown(int fd, uid_t owner, gid_t group)
{
    // Owner changes share the Chmod counter with mode changes.
    EVRIN_FAIL_OR(DiskCall::Chmod, nullptr, FileWriteCalls::fchown(fd, owner, group));
}

int FailingCall::futimens(int fd, const struct timespec times[2])
{
    EVRIN_FAIL_OR(DiskCall::Times, nullptr, FileWriteCalls::futimens(fd, times));
}

#undef EVRIN_FAIL_OR

SaveDuringRename::SaveDuringRename(std::function<bool()> inner)
    : m_inner(std::move(inner))
{
    platform::setFileWriteCalls(this);
}

SaveDuringRename::~SaveDuringRename()
{
    // The inner save is joined before the double is uninstalled, so it never runs on without it.
    if (m_thread.joinable())
        m_thread.join();
    platform::setFileWriteCalls(nullptr);
}

int SaveDuringRename::rename(const char *from, const char *to)
{
    // exchange lets only the first rename start the inner save; later renames go straight through.
    if (!m_started.exchange(true)) {
        m_thread = std::thread([this] {
            const bool ok = m_inner();
            std::lock_guard<std::mutex> lock(m_mutex);
            m_result = ok;
            m_ended = true;
            m_changed.notify_all();
        });
        std::unique_lock<std::mutex> lock(m_mutex);
        // The outer rename waits until the inner save blocks on a lock or ends. The two-minute cap
        // keeps a stuck inner save from hanging the test.
        m_changed.wait_for(lock, std::chrono::minutes(2), [this] { return m_waited || m_ended; });
    }
    return FileWriteCalls::rename(from, to);
}

int SaveDuringRename::flock(int fd, int operation)
{
    // A non-blocking try first shows whether the lock is free without waiting. Errors other than
    // EWOULDBLOCK are returned with errno from that call.
    if (FileWriteCalls::flock(fd, operation | LOCK_NB) == 0)
        return 0;
    if (errno != EWOULDBLOCK)
        return -1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Contention is recorded and signalled before waiting, so the held rename can continue and
        // release the lock.
        m_waited = true;
        m_changed.notify_all();
    }
    // A caller that asked for LOCK_NB gets the busy answer; otherwise it blocks for real.
    if (operation & LOCK_NB) {
        errno = EWOULDBLOCK;
        return -1;
    }
    return FileWriteCalls::flock(fd, operation);
}

StoppedClock::StoppedClock()
{
    platform::setMonotonicClock(this);
}

StoppedClock::~StoppedClock()
{
    platform::setMonotonicClock(nullptr);
}

void StoppedClock::sleep(int ms)
{
    // milliseconds() stays at 0, so only this real sleep paces a waiting loop, and the time never
    // runs out. Non-positive waits return at once.
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool SaveDuringRename::innerResult()
{
    // Joining first makes m_result final. It stays false when rename never started the thread.
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_result;
}

const std::vector<DiskFault> &diskFaults()
{
    static const std::vector<DiskFault> all = {DiskFault::FileSizeLimit, DiskFault::ShortWrites,
                                               DiskFault::FailingSync};
    return all;
}

const char *faultName(DiskFault fault)
{
    switch (fault) {
    case DiskFault::FileSizeLimit:
        return "file-size limit";
    case DiskFault::ShortWrites:
        return "disk that takes no more bytes";
    case DiskFault::FailingSync:
        return "failing fsync";
    }
    return "?";
}

DiskFaultScope::DiskFaultScope(DiskFault fault, qint64 room)
{
    switch (fault) {
    case DiskFault::FileSizeLimit:
        m_held = std::make_shared<FileSizeLimit>(room);
        break;
    case DiskFault::ShortWrites:
        m_held = std::make_shared<ShortWriteDisk>(room);
        break;
    case DiskFault::FailingSync:
        // The default good count of 0 makes the very first fsync fail.
        m_held = std::make_shared<FailingSync>();
        break;
    }
}

DiskFaultScope::~DiskFaultScope() = default;

void expectSafeReplacement(const QString &path, const QByteArray &old, qint64 room,
                           const std::function<bool(QString *error)> &write)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QDir folder = info.absoluteDir();
    ASSERT_TRUE(writeFile(path, old)) << path.toStdString();
    // The lock companion stays on purpose, so it is left out of the listings compared below.
    const QString lock = QFileInfo(platform::FileLock::lockPathFor(path)).fileName();
    const auto entries = [&] {
        QStringList names = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.removeAll(lock);
        return names;
    };
    // The snapshot is taken after the old contents were written, so only leftovers of the writer
    // can differ.
    const QStringList before = entries();

    for (DiskFault fault : diskFaults()) {
        SCOPED_TRACE(faultName(fault));
        QString error;
        bool ok = true;
        {
            // The inner block removes the fault before the checks read the disk.
            DiskFaultScope scope(fault, room);
            ok = write(&error);
        }
        EXPECT_FALSE(ok) << "a failed replacement was reported as success";
        EXPECT_TRUE(error.contains(name)) << "the error does not name the file: " << error.toStdString();
        EXPECT_EQ(readFile(path), old) << "the old file was changed";
        EXPECT_EQ(entries(), before)
            << "something was left beside the file";
    }

    // The last run has no fault: it must succeed, leave the error empty and change the contents.
    QString error;
    EXPECT_TRUE(write(&error)) << error.toStdString();
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_NE(readFile(path), old) << "the new contents did not arrive";
}

} // namespace testutil
