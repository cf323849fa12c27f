#include "platform/filelock.h"

#include "platform/clock.h"
#include "platform/filereplace.h"
#include "platform/recordinglock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// How often a held lock is tried again: short beside the limit, long beside a try.
constexpr int kRetryMs = 20;

} // namespace

QString FileLock::lockPathFor(const QString &file)
{
    const QFileInfo info(file);
    return info.path() + QLatin1String("/.") + info.fileName() + QLatin1String(".lock");
}

FileLock::FileLock(const QString &file, int waitMs)
    : m_file(file)
    , m_waitMs(waitMs)
{
    const QByteArray path = QFile::encodeName(lockPathFor(file));
    // Each lock opens the companion itself: flock belongs to the open file
    // description, so two windows in one process exclude each other as well.
    FileWriteCalls &calls = fileWriteCalls();
    bool made = false;
    m_fd = calls.openForWriting(path.constData(), O_RDWR | O_NOFOLLOW);
    if (m_fd < 0 && errno == ENOENT) {
        m_fd = calls.create(path.constData(), 0666);
        made = m_fd >= 0;
        if (m_fd < 0 && errno == EEXIST) // another window made it meanwhile
            m_fd = calls.openForWriting(path.constData(), O_RDWR | O_NOFOLLOW);
    }
    if (m_fd < 0 && (errno == EACCES || errno == EROFS))
        m_fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (m_fd < 0)
        return;
    // A lock file made new is put on the disk with its name, as every other
    // file beside it: a power cut never leaves a folder entry without it.
    if (made && calls.fsync(m_fd) == 0)
        (void)syncFolder(QFileInfo(lockPathFor(file)).absolutePath());
    MonotonicClock &clock = monotonicClock();
    const qint64 end = clock.milliseconds() + qMax(waitMs, 0);
    for (;;) {
        const int rc = calls.flock(m_fd, LOCK_EX | LOCK_NB);
        if (rc == 0) {
            m_held = true;
            return;
        }
        if (errno == EINTR)
            continue;
        // A file system without locks: unlocked, as before.
        if (errno != EWOULDBLOCK)
            return;
        if (clock.milliseconds() >= end)
            break;
        clock.sleep(kRetryMs);
    }
    m_timedOut = true;
}

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // lets the lock go
}

QString FileLock::busyReason() const
{
    if (!m_timedOut)
        return QString();
    const QString lock = QDir::toNativeSeparators(lockPathFor(m_file));
    // The process the system lists as holding it: the window to bring back.
    const RecordingLock::Holder holder = RecordingLock::holder(lockPathFor(m_file));
    const QString who = holder.pid > 0 ? QStringLiteral(", held by %1, process %2")
                                             .arg(QString::fromLocal8Bit(holder.name.c_str()))
                                             .arg(holder.pid)
                                       : QString();
    return QStringLiteral("%1: locked by another window of the program (%2%3) for more than %4 seconds")
        .arg(QDir::toNativeSeparators(m_file), lock, who)
        .arg((m_waitMs + 999) / 1000);
}

QStringList FileLock::removeLeftoverTemporaries() const
{
    QStringList removed;
    if (!m_held)
        return removed;
    const QFileInfo info(m_file);
    const int dirFd = ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return removed;
    const int listFd = ::dup(dirFd);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        ::close(dirFd);
        return removed;
    }
    QList<QByteArray> names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (isTemporaryNameOf(QFile::decodeName(name), info.fileName()))
            names.append(name);
    }
    ::closedir(dir);
    for (const QByteArray &name : qAsConst(names)) {
        struct stat st;
        // A link or anything but a plain file under such a name is not one of ours.
        if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (fileWriteCalls().unlinkat(dirFd, name.constData(), 0) == 0)
            removed.append(QFile::decodeName(name));
    }
    ::close(dirFd);
    return removed;
}

} // namespace platform
