#pragma once

#include <QString>

#include <string>

namespace platform {

// Keeps a recording folder for one job that rewrites it: while one lock holds
// a folder, a second one on the same folder fails at once, in this process or
// another. The lock is the system's advisory lock on the folder's own
// directory, so no file appears in the folder, and it goes with the job's
// descriptor even when the job dies.
class RecordingLock
{
public:
    RecordingLock() = default;
    ~RecordingLock();
    RecordingLock(const RecordingLock &) = delete;
    RecordingLock &operator=(const RecordingLock &) = delete;

    enum Result {
        Locked,    // held now
        Busy,      // another job holds the folder
        NoFolder   // the folder cannot be opened
    };
    // A lock already held here is let go first.
    Result tryLock(const QString &folder);
    void unlock();
    bool held() const { return m_fd >= 0; }

    // The process holding folder's lock as the system lists it: its id and
    // command name. Id 0 when none can be seen (none holds it, or one the
    // system does not show, such as another machine's over a network share).
    struct Holder
    {
        long pid = 0;
        std::string name;
    };
    static Holder holder(const QString &folder);

private:
    int m_fd = -1;
};

} // namespace platform
