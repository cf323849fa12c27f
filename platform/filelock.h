#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Keeps every other writer of one file (another window, in this process or
// another) waiting while this one reads the file, merges its own changes in
// and replaces it. The file's own inode goes with every replacement, so the
// lock is the system's advisory lock on a companion file beside it
// (lockPathFor), which stays for good: removing it would let a third writer
// lock a new one while a second still waits on the old.
//
// Held from construction to destruction. A holder that does not let go (a
// window stopped with Ctrl+Z or in a debugger, a stalled network home) is
// waited for waitMs of platform::monotonicClock(), then the lock is not held
// and timedOut() says so: the caller writes nothing and says why
// (busyReason()). Where there is no lock to be had at all (a folder that
// cannot take the companion, a file system without locks) the job goes
// ahead unlocked as it always did; its own write then says what is wrong.
class FileLock
{
public:
    static constexpr int kDefaultWaitMs = 5000;

    explicit FileLock(const QString &file, int waitMs = kDefaultWaitMs);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    bool held() const { return m_held; }
    // Another holder kept the lock for the whole wait.
    bool timedOut() const { return m_timedOut; }
    // After a time-out: "<file>: locked by another window of the program
    // (<lock file>, held by <name>, process <id>) for more than N seconds".
    QString busyReason() const;

    // Only while held: removes the temporaries that replacements of the file
    // left when they were stopped between their write and their rename
    // (".evrin-new-<name>.<letters>", plain files only). Every writer of the
    // file writes under this lock, so none of them is one still being
    // written. Answers the names removed.
    QStringList removeLeftoverTemporaries() const;

    // "<folder>/.<name>.lock" for "<folder>/<name>".
    static QString lockPathFor(const QString &file);

private:
    QString m_file;
    int m_fd = -1;
    int m_waitMs = 0;
    bool m_held = false;
    bool m_timedOut = false;
};

} // namespace platform
