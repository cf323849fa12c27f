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
