#pragma once

#include "platform/filereplace.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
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
// byte for byte with nothing left beside it. Then `write` runs without a fault
// and must succeed and change the file.
void expectSafeReplacement(const QString &path, const QByteArray &old, qint64 room,
                           const std::function<bool(QString *error)> &write);

} // namespace testutil
