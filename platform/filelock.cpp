#include "platform/filelock.h"

#include "platform/filereplace.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

QString FileLock::lockPathFor(const QString &file)
{
    const QFileInfo info(file);
    return info.path() + QLatin1String("/.") + info.fileName() + QLatin1String(".lock");
}

FileLock::FileLock(const QString &file)
{
    const QByteArray path = QFile::encodeName(lockPathFor(file));
    // Each lock opens the companion itself: flock belongs to the open file
    // description, so two windows in one process exclude each other as well.
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (m_fd < 0 && (errno == EACCES || errno == EROFS))
        m_fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (m_fd < 0)
        return;
    int rc;
    do {
        rc = fileWriteCalls().flock(m_fd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    m_held = rc == 0;
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // lets the lock go
}

} // namespace platform
