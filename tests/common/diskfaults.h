#pragma once

#include "platform/clock.h"
#include "platform/filereplace.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testutil {

// A disk with room for `room` bytes of a file written through
// platform::fileWriteCalls(): before that every write takes at most a few
// hundred bytes (short counts that must be continued), the write that reaches
// the end takes what fits, every later one returns 0 without an error, as a
// full tmpfs or card does. A file given up gives its room back, as on a real
// disk, so a later smaller file fits. Installed while it lives.
class ShortWriteDisk : public platform::FileWriteCalls
{
public:
    explicit ShortWriteDisk(qint64 room);
    ~ShortWriteDisk() override;
    ssize_t write(int fd, const void *data, size_t size) override;

private:
    const qint64 m_room;
};

// Writes go through; fsync succeeds `good` times, then fails with EIO.
// Installed while it lives.
class FailingSync : public platform::FileWriteCalls
{
public:
    explicit FailingSync(int good = 0);
    ~FailingSync() override;
    int fsync(int fd) override;

private:
    std::atomic<int> m_good;
};

// The kinds of call that change the disk, as a double tells them apart.
enum class DiskCall {
    Create,      // a new file (O_CREAT | O_EXCL)
    Open,        // the append and truncate opens, a lock file's
    Write,       // takes nothing, without an error (a full card)
    WriteShort,  // takes half, then nothing more
    Truncate,
    Fsync,       // a file's
    FolderSync,  // a folder's
    Rename,      // rename, the no-replace rename and the exchange
    Link,
    Unlink,
    Mkdir,
    Rmdir,
    Lock,
    Chmod,       // a new file given the mode or owner of the one it replaces
    Times        // a file's modification time moved on
};
const std::vector<DiskCall> &diskCalls();
const char *callName(DiskCall call);

// Fails the call of one kind numbered `at` (from 0) with EIO (a write as its
// kind says), and lets every other through. Counts the calls of that kind
// and keeps the order of every call (kinds and paths where there are), so
// that a test sees what came between two steps. Installed while it lives.
class FailingCall : public platform::FileWriteCalls
{
public:
    FailingCall(DiskCall kind, int at);
    ~FailingCall() override;
    // The failure happened.
    bool hit() const { return m_seen > m_at; }
    int seen() const { return m_seen; }
    // Every call so far: "<kind> <name>" (the last part of the path), in order.
    std::vector<std::string> log() const;

    ssize_t write(int fd, const void *data, size_t size) override;
    int fsync(int fd) override;
    int rename(const char *from, const char *to) override;
    int renameNoReplace(const char *from, const char *to) override;
    int exchange(const char *a, const char *b) override;
    int mkdir(const char *path, mode_t mode) override;
    int ftruncate(int fd, off_t length) override;
    int flock(int fd, int operation) override;
    int create(const char *path, mode_t mode) override;
    int openForWriting(const char *path, int flags, mode_t mode) override;
    int link(const char *from, const char *to) override;
    int unlink(const char *path) override;
    int rmdir(const char *path) override;
    int unlinkat(int dirFd, const char *name, int flags) override;
    int fchmod(int fd, mode_t mode) override;
    int fchown(int fd, uid_t owner, gid_t group) override;
    int futimens(int fd, const struct timespec times[2]) override;

private:
    // Notes a call; true when this one fails.
    bool fails(DiskCall kind, const char *path);

    const DiskCall m_kind;
    const int m_at;
    std::atomic<int> m_seen{0};
    bool m_shortDone = false; // WriteShort: the disk is full from here on
    mutable std::mutex m_mutex;
    std::vector<std::string> m_log;
};

// Time that stands still while its sleeps are really slept: a lock waits for
// its holder however long that takes on a loaded machine, as it did before
// the wait had a limit. Installed while it lives.
class StoppedClock : public platform::MonotonicClock
{
public:
    StoppedClock();
    ~StoppedClock() override;
    qint64 milliseconds() override { return 0; }
    void sleep(int ms) override;
};

// A second window's save started from inside the first one's, just before
// the first one's rename: `inner` runs on a thread of its own, and the rename
// goes on once `inner` waits for a file lock (platform::FileLock), or once
// it has ended without waiting, or after two minutes. Only the first rename
// is held. Installed while it lives, with a StoppedClock: the inner save
// waits as long as the outer one takes.
class SaveDuringRename : public platform::FileWriteCalls
{
public:
    explicit SaveDuringRename(std::function<bool()> inner);
    ~SaveDuringRename() override;
    int rename(const char *from, const char *to) override;
    int flock(int fd, int operation) override;

    // Waits for the inner save to end; its result (false when it never ran).
    bool innerResult();
    // The inner save found the lock held and waited for it.
    bool innerWaited() const { return m_waited; }

private:
    StoppedClock m_clock;
    std::function<bool()> m_inner;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_waited{false};
    bool m_ended = false;
    bool m_result = false;
};

enum class DiskFault { FileSizeLimit, ShortWrites, FailingSync };
const std::vector<DiskFault> &diskFaults();
const char *faultName(DiskFault fault);

// The fault in place for a block; `room` is the file-size limit or the bytes
// the short-writing disk takes.
class DiskFaultScope
{
public:
    DiskFaultScope(DiskFault fault, qint64 room);
    ~DiskFaultScope();

private:
    std::shared_ptr<void> m_held;
};

// The check every writer that replaces a file must pass. For every fault: the
// file holds `old`, `write` runs under the fault with `room` bytes and must
// fail with an error text naming the file, and the file must still hold `old`
// byte for byte with nothing left beside it (but the file's lock companion,
// which stays on purpose). Then `write` runs without a fault
// and must succeed and change the file.
void expectSafeReplacement(const QString &path, const QByteArray &old, qint64 room,
                           const std::function<bool(QString *error)> &write);

} // namespace testutil
