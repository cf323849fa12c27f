/*
 * Opens files for reading in one of three reaches and hands out a raw descriptor, a QFile, a C
 * stream or the whole contents. openForReading picks the route: Reach::OwnFile goes through the
 * platform's plain-file open, and every other reach through openUsersFile. That open does not
 * block, checks the file's kind with fstat, waits for a writer only when a stream was asked for
 * and a FIFO was found, and then restores blocking reads. openFile, openStream and readWhole each
 * start from openForReading and close the descriptor themselves when wrapping or reading fails.
 * Errors come back as "<path>: <reason>" through the optional error pointer.
 */
#include "store/filestore.h"

#include "platform/folderentries.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

void setError(QString *error, const QString &path, const QString &reason)
{
    if (error)
        *error = path + QStringLiteral(": ") + reason;
}

QString reasonOf(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Waits until the pipe open as fd has bytes or its writer came and went:
// a read of a pipe that no writer has opened yet would end at once.
bool waitForWriter(int fd)
{
    pollfd wait{fd, POLLIN, 0};
    for (;;) {
        const int n = ::poll(&wait, 1, -1);
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
    }
}

// A file the user chose: a link is followed, anything but a plain file
// behind it refused before a read could block on it; a pipe only for a
// stream, and then waited for.
int openUsersFile(const QString &path, bool pipe, QString *error)
{
    // O_NONBLOCK keeps the open of a FIFO that has no writer from hanging; the flag is cleared
    // again before the descriptor is returned.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // errno is saved before setError builds its message and put back after it, so the caller
        // sees the open's own reason.
        const int why = errno;
        setError(error, path, reasonOf(why));
        errno = why;
        return -1;
    }
    struct stat st;
    const bool statted = ::fstat(fd, &st) == 0;
    // A FIFO opened under Reach::UsersFile does not count as a stream and falls to the refusal
    // below.
    const bool stream = statted && pipe && S_ISFIFO(st.st_mode);
    if (stream && !waitForWriter(fd)) {
        const int why = errno;
        ::close(fd);
        setError(error, path, reasonOf(why));
        errno = why;
        return -1;
    }
    if (!statted || (!S_ISREG(st.st_mode) && !stream)) {
        // A failed fstat keeps its own errno, a folder gives EISDIR, and anything else gives
        // EINVAL, which is worded as "is not a plain file".
        const int why = !statted ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        setError(error, path, why == EINVAL ? QStringLiteral("is not a plain file") : reasonOf(why));
        errno = why;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (error)
        error->clear();
    return fd;
}

} // namespace

int openForReading(const QString &path, Reach reach, QString *error)
{
    return reach == Reach::OwnFile ? platform::openPlainFile(path, error)
                                   : openUsersFile(path, reach == Reach::UsersStream, error);
}

std::unique_ptr<QFile> openFile(const QString &path, Reach reach, QString *error)
{
    const int fd = openForReading(path, reach, error);
    if (fd < 0)
        return nullptr;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        setError(error, path, file->errorString());
        ::close(fd);
        return nullptr;
    }
    return file;
}

std::FILE *openStream(const QString &path, Reach reach, QString *error)
{
    const int fd = openForReading(path, reach, error);
    if (fd < 0)
        return nullptr;
    std::FILE *stream = ::fdopen(fd, "rb");
    if (!stream) {
        const int why = errno;
        ::close(fd);
        setError(error, path, reasonOf(why));
    }
    return stream;
}

bool readWhole(const QString &path, QByteArray *bytes, Reach reach, QString *error)
{
    const int fd = openForReading(path, reach, error);
    if (fd < 0)
        return false;
    // The bytes collect in a local array and reach *bytes only after a complete read, so a failure
    // leaves the caller's array untouched.
    QByteArray read;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int why = errno;
            ::close(fd);
            setError(error, path, reasonOf(why));
            return false;
        }
        read.append(buffer, int(n));
    }
    ::close(fd);
    *bytes = read;
    return true;
}

} // namespace store
