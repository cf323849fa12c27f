#include "platform/recordinglock.h"

#include "platform/latin1file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

RecordingLock::~RecordingLock()
{
    unlock();
}

RecordingLock::Result RecordingLock::tryLock(const std::string &folder)
{
    unlock();
    // Each lock opens the folder itself: flock belongs to the open file
    // description, so two locks in one process exclude each other as well.
    const int fd = ::open(encodeLatin1Path(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return NoFolder;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        return Busy;
    }
    // A file system without locks cannot tell (rc != 0 otherwise): the job
    // goes ahead as it always did rather than being refused for ever.
    m_fd = fd;
    return Locked;
}

void RecordingLock::unlock()
{
    if (m_fd < 0)
        return;
    ::close(m_fd); // lets the lock go
    m_fd = -1;
}

} // namespace platform
