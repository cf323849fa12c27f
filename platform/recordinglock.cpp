#include "platform/recordinglock.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

RecordingLock::~RecordingLock()
{
    unlock();
}

RecordingLock::Result RecordingLock::tryLock(const QString &folder)
{
    unlock();
    // Each lock opens the folder itself: flock belongs to the open file
    // description, so two locks in one process exclude each other as well.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

RecordingLock::Holder RecordingLock::holder(const QString &folder)
{
    Holder found;
    struct stat st = {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return found;
    // "1: FLOCK  ADVISORY  WRITE 4711 fe:00:247066 0 EOF": the device in
    // hex, the inode in decimal; "->" marks a waiter, not the holder.
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, where;
        long pid = 0;
        fields >> number >> kind;
        if (kind == "->")
            continue;
        if (kind != "FLOCK" || !(fields >> mode >> access >> pid >> where) || pid <= 0)
            continue;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3)
            continue;
        if (major == ::major(st.st_dev) && minor == ::minor(st.st_dev) && inode == st.st_ino) {
            found.pid = pid;
            break;
        }
    }
    if (found.pid > 0) {
        std::ifstream comm("/proc/" + std::to_string(found.pid) + "/comm");
        std::getline(comm, found.name);
    }
    return found;
}

void RecordingLock::unlock()
{
    if (m_fd < 0)
        return;
    ::close(m_fd); // lets the lock go
    m_fd = -1;
}

} // namespace platform
