/*
 * Makes folders, opens a file the user chose for in-place update, checks whether a file can be
 * written, writes at an offset and resizes an open file. Creating, opening for writing and
 * truncating go through platform::fileWriteCalls(). Failures pass through failed(), which builds
 * "<native path>: <system message> (<step>)", sets errno to the code and returns false, so a
 * caller can return its result directly. openForUpdate falls back to a read-only open through
 * openForReading when the open for writing fails.
 */
#include "store/userfiles.h"

#include "platform/filereplace.h"
#include "store/filestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

bool failed(QString *error, const QString &path, int code, const char *what = nullptr)
{
    if (error) {
        *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), qt_error_string(code));
        if (what)
            *error += QStringLiteral(" (%1)").arg(QLatin1String(what));
    }
    errno = code;
    return false;
}

} // namespace

bool makeFolders(const QString &folder, QString *error, QString *failedAt)
{
    const QString clean = QDir::cleanPath(folder);
    QStringList missing;
    QString at = clean;
    // Walks up from the deepest folder and collects the missing ones top-down: with only /a
    // present, /a/b/c gives the list /a/b, /a/b/c.
    while (!at.isEmpty() && !QFileInfo(at).isDir()) {
        missing.prepend(at);
        const int cut = at.lastIndexOf(QLatin1Char('/'));
        // cut <= 0 ends the walk at a name like "/a", whose slash is at index 0, or at a relative
        // name with no slash at all.
        if (cut <= 0)
            break;
        at = at.left(cut);
    }
    for (const QString &path : qAsConst(missing)) {
        // Another process may make it meanwhile: that is as good.
        if (platform::fileWriteCalls().mkdir(QFile::encodeName(path).constData(), 0777) != 0 && errno != EEXIST) {
            if (failedAt)
                *failedAt = path;
            // The first folder that cannot be made ends the call, and the deeper ones are not
            // tried.
            return failed(error, path, errno);
        }
    }
    return true;
}

std::FILE *openForUpdate(const QString &path, bool *writable, QString *error)
{
    if (writable)
        *writable = false;
    const QByteArray name = QFile::encodeName(path);
    // Not blocking on a pipe: anything but a plain file is refused below.
    int fd = platform::fileWriteCalls().openForWriting(name.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // canWrite records the outcome of the first open only, and the fdopen mode below follows it.
    const bool canWrite = fd >= 0;
    if (fd >= 0) {
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            if (error)
                *error = QDir::toNativeSeparators(path) + QStringLiteral(": is not a plain file");
            errno = EINVAL;
            return nullptr;
        }
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    } else {
        // The fallback opens under Reach::UsersFile, so a FIFO is refused rather than waited for.
        fd = openForReading(path, Reach::UsersFile, error);
        if (fd < 0)
            return nullptr;
    }
    std::FILE *stream = ::fdopen(fd, canWrite ? "r+b" : "rb");
    if (!stream) {
        const int why = errno;
        ::close(fd);
        failed(error, path, why);
        return nullptr;
    }
    if (writable)
        *writable = canWrite;
    return stream;
}

bool opensForWriting(const QString &path)
{
    // With O_NONBLOCK, a FIFO that has no reader fails the probe at once instead of blocking it.
    const int fd = platform::fileWriteCalls().openForWriting(QFile::encodeName(path).constData(),
                                                              O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool writeAt(int fd, long long offset, const char *data, std::size_t size, QString *error, const QString &shownPath)
{
    // lseek places the write at offset, whatever position the descriptor had before.
    if (::lseek(fd, off_t(offset), SEEK_SET) < 0)
        return failed(error, shownPath, errno, "seek");
    platform::ignoreFileSizeSignal();
    if (!platform::writeAll(fd, data, size))
        return failed(error, shownPath, errno, "write");
    return true;
}

bool writeAt(std::FILE *stream, long long offset, const char *data, std::size_t size, QString *error,
             const QString &shownPath)
{
    // Flushed before and after: the stream then holds no bytes read before
    // the write, and finds its place anew at its next seek.
    if (!stream || std::fflush(stream) != 0)
        return failed(error, shownPath, stream ? errno : EBADF, "write");
    const bool written = writeAt(::fileno(stream), offset, data, size, error, shownPath);
    // errno from the write is kept across the closing fflush, so a failure reports the write's
    // reason and not the flush's.
    const int why = errno;
    std::fflush(stream);
    errno = why;
    return written;
}

bool resizeOpen(int fd, long long size, const QString &shownPath, QString *error)
{
    platform::ignoreFileSizeSignal();
    if (platform::fileWriteCalls().ftruncate(fd, off_t(size)) != 0)
        return failed(error, shownPath, errno, "truncate");
    return true;
}

} // namespace store
