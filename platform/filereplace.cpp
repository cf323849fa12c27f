#include "platform/filereplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Small writes are gathered so that a writer that streams lines does not make
// one system call per line; larger ones go straight through.
constexpr int kBufferBytes = 64 * 1024;

FileWriteCalls g_systemCalls;
std::atomic<FileWriteCalls *> g_calls{&g_systemCalls};

// Past a file-size limit the system sends SIGXFSZ, whose default ends the
// program; ignored, the write fails with EFBIG and is reported like a full
// disk. Looked at on every replacement: something may have put the default back.
void ignoreFileSizeSignal()
{
    struct sigaction current = {};
    if (sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, nullptr);
    }
}

} // namespace

ssize_t FileWriteCalls::write(int fd, const void *data, size_t size)
{
    return ::write(fd, data, size);
}

int FileWriteCalls::fsync(int fd)
{
    return ::fsync(fd);
}

int FileWriteCalls::rename(const char *from, const char *to)
{
    return ::rename(from, to);
}

int FileWriteCalls::mkdir(const char *path, mode_t mode)
{
    return ::mkdir(path, mode);
}

int FileWriteCalls::ftruncate(int fd, off_t length)
{
    return ::ftruncate(fd, length);
}

int FileWriteCalls::flock(int fd, int operation)
{
    return ::flock(fd, operation);
}

int FileWriteCalls::create(const char *path, mode_t mode)
{
    return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
}

FileWriteCalls &fileWriteCalls()
{
    return *g_calls.load();
}

void setFileWriteCalls(FileWriteCalls *calls)
{
    g_calls.store(calls ? calls : &g_systemCalls);
}

namespace {

const char kNameLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

QByteArray randomSuffix()
{
    QByteArray suffix;
    for (int i = 0; i < 6; ++i)
        suffix += kNameLetters[QRandomGenerator::global()->bounded(int(sizeof kNameLetters - 1))];
    return suffix;
}

} // namespace

QString unwritableReason(const QString &folder)
{
    const QByteArray base = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".evrin-write-")));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray probe = base + randomSuffix();
        const int fd = fileWriteCalls().create(probe.constData(), 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.constData());
            return QString();
        }
        if (errno != EEXIST)
            return qt_error_string(errno);
    }
    return qt_error_string(EEXIST);
}

FileReplacement::FileReplacement(const QString &path)
    : m_path(path)
{
}

FileReplacement::~FileReplacement()
{
    discard();
}

bool FileReplacement::fail(const QString &reason)
{
    discard();
    m_failed = true;
    m_error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_path), reason);
    return false;
}

bool FileReplacement::failErrno(const char *what, int error)
{
    return fail(QStringLiteral("%1 (%2)").arg(qt_error_string(error), QLatin1String(what)));
}

bool FileReplacement::open()
{
    if (m_fd >= 0 || m_failed)
        return false;
    ignoreFileSizeSignal();

    // A link keeps pointing at the file it named; the file behind it is
    // replaced. A file of our own is never reached through a link.
    const QFileInfo info(m_path);
    QString target = m_path;
    if (info.isSymLink()) {
        if (m_ownFile)
            return fail(QStringLiteral("is a link, not a plain file; it was not written"));
        target = info.exists() ? info.canonicalFilePath() : info.symLinkTarget();
    }
    m_target = QFile::encodeName(target);

    struct stat old = {};
    const bool exists = ::stat(m_target.constData(), &old) == 0;
    if (exists) {
        if (S_ISDIR(old.st_mode))
            return failErrno("open", EISDIR);
        if (m_ownFile && !S_ISREG(old.st_mode))
            return fail(QStringLiteral("is not a plain file; it was not written"));
        if (::access(m_target.constData(), W_OK) != 0)
            return failErrno("open", errno);
    } else if (errno != ENOENT) {
        return failErrno("open", errno);
    }

    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        const QByteArray name = m_target + '.' + randomSuffix();
        // 0666 less the umask, like any new file; an old file's mode follows.
        const int fd = fileWriteCalls().create(name.constData(), 0666);
        if (fd >= 0) {
            m_fd = fd;
            m_temp = name;
        } else if (errno != EEXIST) {
            return failErrno("open", errno);
        }
    }
    if (m_fd < 0)
        return failErrno("open", EEXIST);
    if (exists) {
        // Best effort: a file system without modes (a FAT card) refuses, and
        // only root may give the file back to its owner.
        (void)::fchmod(m_fd, old.st_mode & 07777);
        // A card without owners, a root-squashing share or an owner unknown
        // to this user namespace refuses (EPERM, EINVAL): the file then stays
        // root's, as before. Any other failure is one of the disk.
        if (::geteuid() == 0 && ::fchown(m_fd, old.st_uid, old.st_gid) != 0 && errno != EPERM
            && errno != EINVAL && errno != EOPNOTSUPP)
            return failErrno("fchown", errno);
    }
    m_buffer.reserve(kBufferBytes);
    return true;
}

bool FileReplacement::writeOut(const char *data, size_t size)
{
    FileWriteCalls &calls = fileWriteCalls();
    while (size > 0) {
        const ssize_t n = calls.write(m_fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return failErrno("write", errno);
        }
        // A full disk (tmpfs, a card) may take part of a write and then
        // nothing, without an error.
        if (n == 0 || size_t(n) > size)
            return fail(QStringLiteral("the disk took no more bytes (%1)").arg(qt_error_string(ENOSPC)));
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool FileReplacement::flushBuffer()
{
    if (m_buffer.isEmpty())
        return true;
    const bool ok = writeOut(m_buffer.constData(), size_t(m_buffer.size()));
    m_buffer.clear();
    return ok;
}

bool FileReplacement::write(const char *data, qint64 size)
{
    if (m_fd < 0 || m_failed || size < 0)
        return false;
    if (m_buffer.size() + size <= kBufferBytes) {
        m_buffer.append(data, int(size));
        return true;
    }
    if (!flushBuffer())
        return false;
    if (size >= kBufferBytes)
        return writeOut(data, size_t(size));
    m_buffer.append(data, int(size));
    return true;
}

bool FileReplacement::commit()
{
    if (m_fd < 0 || m_failed)
        return false;
    if (!flushBuffer())
        return false;
    if (fileWriteCalls().fsync(m_fd) != 0)
        return failErrno("fsync", errno);
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0)
        return failErrno("close", errno);
    if (fileWriteCalls().rename(m_temp.constData(), m_target.constData()) != 0)
        return failErrno("rename", errno);
    m_temp.clear();

    // The new name must reach the disk too. File systems that cannot sync a
    // folder say so with EINVAL; the file itself is on the disk by now.
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(m_target)).absolutePath());
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        const bool synced = fileWriteCalls().fsync(dir) == 0 || errno == EINVAL || errno == ENOTSUP;
        const int why = errno;
        ::close(dir);
        if (!synced)
            return failErrno("fsync of the folder", why);
    }
    return true;
}

void FileReplacement::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.isEmpty()) {
        ::unlink(m_temp.constData());
        m_temp.clear();
    }
    m_buffer.clear();
}

namespace {

bool replaceWith(FileReplacement &out, const QByteArray &bytes, QString *error)
{
    const bool ok = out.open() && out.write(bytes) && out.commit();
    if (error)
        *error = out.errorString();
    return ok;
}

} // namespace

bool replaceFile(const QString &path, const QByteArray &bytes, QString *error)
{
    FileReplacement out(path);
    return replaceWith(out, bytes, error);
}

bool replaceOwnFile(const QString &path, const QByteArray &bytes, QString *error)
{
    FileReplacement out(path);
    out.setOwnFile(true);
    return replaceWith(out, bytes, error);
}

} // namespace platform
