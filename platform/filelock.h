#pragma once

#include <QString>

namespace platform {

// Keeps every other writer of one file (another window, in this process or
// another) waiting while this one reads the file, merges its own changes in
// and replaces it. The file's own inode goes with every replacement, so the
// lock is the system's advisory lock on a companion file beside it
// (lockPathFor), which stays for good: removing it would let a third writer
// lock a new one while a second still waits on the old.
//
// Held from construction (waiting as long as another holder keeps it) to
// destruction. Where there is no lock to be had (a folder that cannot take
// the companion, a file system without locks) the job goes ahead unlocked
// as it always did; its own write then says what is wrong.
class FileLock
{
public:
    explicit FileLock(const QString &file);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

    bool held() const { return m_held; }

    // "<folder>/.<name>.lock" for "<folder>/<name>".
    static QString lockPathFor(const QString &file);

private:
    int m_fd = -1;
    bool m_held = false;
};

} // namespace platform
