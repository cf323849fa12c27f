/*
 * Replaces a file so that no reader sees a half-written one: the new bytes go to a temporary in
 * the same folder, are synced, renamed over the target, and then the folder is synced too. Every
 * call that changes the disk goes through the FileWriteCalls object that fileWriteCalls() returns,
 * and setFileWriteCalls can put another one in its place. FileReplacement is used as open, then
 * any number of writes, then commit; its first failure removes the temporary and leaves the reason
 * in its error. Temporaries are named from a fixed prefix, the target's name and random letters,
 * and are flocked while open, so leftovers can be recognised by isTemporaryNameOf and told apart
 * from live ones by isHeldByWriter.
 */
#include "platform/filereplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <csignal>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Small writes are gathered so that a writer that streams lines does not make
// one system call per line; larger ones go straight through.
constexpr int kBufferBytes = 64 * 1024;

// The default set, which calls the system directly.
FileWriteCalls g_systemCalls;
// Atomic so that a swap by setFileWriteCalls on one thread is seen whole by fileWriteCalls on
// another; the pointed-to object is not owned here.
std::atomic<FileWriteCalls *> g_calls{&g_systemCalls};

} // namespace

// By default SIGXFSZ ends the process when a write passes the file size limit; ignored, that write
// fails with EFBIG and is reported like any other. Only the default action is changed, so a
// handler or an ignore set elsewhere stays as it is.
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

namespace {

// The leading dot hides temporaries from ordinary folder listings.
const char kTemporaryPrefix[] = ".evrin-new-";
const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// Six of 62 letters give about 56.8 billion names per target, so a clash in createTemporaryBeside
// is rare.
constexpr int kTemporaryLetters = 6;
// The longest name most file systems take.
constexpr int kNameBytes = 255;

// Gives "<path in native separators>: <reason>", the form of every error this file writes.
QString describe(const QString &path, const QString &reason)
{
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason);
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

int FileWriteCalls::startWriteBack(int fd)
{
    // The whole file, without waiting for pages already under write-back.
    return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

int FileWriteCalls::rename(const char *from, const char *to)
{
    return ::rename(from, to);
}

// RENAME_NOREPLACE fails with EEXIST when the target exists; EINVAL means the file system lacks
// the flag and ENOSYS that the kernel does.
int FileWriteCalls::renameNoReplace(const char *from, const char *to)
{
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    // Any other error is final and is returned with its errno.
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without it: a second name made only where none is, then
    // the first one dropped; without hard links either, a look just before.
    if (link(from, to) == 0)
        return unlink(from) == 0 || errno == ENOENT ? 0 : -1;
    // The link failed because the target is there, which is the answer wanted.
    if (errno == EEXIST)
        return -1;
    struct stat st;
    // lstat, so that even a dangling link at the target counts as in the way.
    if (::lstat(to, &st) == 0) {
        errno = EEXIST;
        return -1;
    }
    // This object's own rename, reached only when hard links cannot be made and nothing stood at
    // the target.
    return rename(from, to);
}

// Swaps both names in one step; both must exist.
int FileWriteCalls::exchange(const char *a, const char *b)
{
    return ::renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE);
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
    // O_EXCL never follows a link: one standing at the name is EEXIST.
    return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

// O_CLOEXEC is always added so the descriptor is not handed to child processes; mode matters only
// when flags include O_CREAT.
int FileWriteCalls::openForWriting(const char *path, int flags, mode_t mode)
{
    return ::open(path, flags | O_CLOEXEC, mode);
}

int FileWriteCalls::link(const char *from, const char *to)
{
    return ::link(from, to);
}

int FileWriteCalls::unlink(const char *path)
{
    return ::unlink(path);
}

int FileWriteCalls::rmdir(const char *path)
{
    return ::rmdir(path);
}

int FileWriteCalls::unlinkat(int dirFd, const char *name, int flags)
{
    return ::unlinkat(dirFd, name, flags);
}

int FileWriteCalls::fchmod(int fd, mode_t mode)
{
    return ::fchmod(fd, mode);
}

int FileWriteCalls::fchown(int fd, uid_t owner, gid_t group)
{
    return ::fchown(fd, owner, group);
}

int FileWriteCalls::futimens(int fd, const struct timespec times[2])
{
    return ::futimens(fd, times);
}

// Errors that mean the file system or the share keeps no modes or owners, as opposed to a failing
// disk; callers go on after these.
bool keepsNoModes(int error)
{
    return error == EPERM || error == EINVAL || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS;
}

FileWriteCalls &fileWriteCalls()
{
    return *g_calls.load();
}

// A null pointer brings back the system calls; any other object must outlive every use of it.
void setFileWriteCalls(FileWriteCalls *calls)
{
    g_calls.store(calls ? calls : &g_systemCalls);
}

// Checks only the shape: prefix, at least one character of name, a dot, then six letters from
// kLetters. For ".evrin-new-notes.txt.a1B2c3" the size is 27, at least 11+2+6, and the dot is at
// 27-6-1 = 20.
bool isTemporaryName(const QString &fileName)
{
    const int prefix = int(sizeof kTemporaryPrefix) - 1;
    if (!fileName.startsWith(QLatin1String(kTemporaryPrefix)) || fileName.size() < prefix + 2 + kTemporaryLetters)
        return false;
    const int dot = fileName.size() - kTemporaryLetters - 1;
    if (fileName.at(dot) != QLatin1Char('.'))
        return false;
    for (int i = dot + 1; i < fileName.size(); ++i) {
        const QChar c = fileName.at(i);
        // Characters from 128 up are refused before the cast to char, which would otherwise cut
        // them down to an unrelated byte.
        if (c.unicode() >= 128 || !std::strchr(kLetters, char(c.unicode())))
            return false;
    }
    return true;
}

namespace {

// The part of a temporary's name before its letters: the prefix and the
// target's name, cut to leave room for the rest.
QByteArray temporaryStem(const QByteArray &targetName)
{
    QByteArray name = targetName;
    // room is 255-11-1-6 = 237 bytes, so the whole temporary name never passes kNameBytes.
    const int room = kNameBytes - int(sizeof kTemporaryPrefix - 1) - 1 - kTemporaryLetters;
    if (name.size() > room)
        name.truncate(room);
    return kTemporaryPrefix + name + '.';
}

} // namespace

// Compares encoded bytes, so a target longer than 237 bytes still matches its cut temporaries: for
// a 300-byte name the stem is 11+237+1 = 249 bytes and a match is 255.
bool isTemporaryNameOf(const QString &fileName, const QString &target)
{
    const QByteArray stem = temporaryStem(QFile::encodeName(target));
    const QByteArray name = QFile::encodeName(fileName);
    return name.size() == stem.size() + kTemporaryLetters && name.startsWith(stem) && isTemporaryName(fileName);
}

// Returns a descriptor the caller must close. Only EEXIST makes it try new letters, up to 100
// times; any other error returns -1 at once with errno and error set.
int createTemporaryBeside(const QString &target, QString *tempPath, QString *error)
{
    const QFileInfo info(target);
    const QByteArray folder = QFile::encodeName(info.absolutePath());
    const QByteArray stem = folder + '/' + temporaryStem(QFile::encodeName(info.fileName()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray path = stem;
        for (int i = 0; i < kTemporaryLetters; ++i)
            path += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))];
        // 0666 less the umask, like any new file.
        const int fd = fileWriteCalls().create(path.constData(), 0666);
        if (fd >= 0) {
            // Held while its writer has it open: another window's job does
            // not take it for a leftover. The lock goes with the descriptor,
            // also when the writer dies.
            (void)::flock(fd, LOCK_EX | LOCK_NB);
            if (tempPath)
                *tempPath = QFile::decodeName(path);
            if (error)
                error->clear();
            return fd;
        }
        if (errno != EEXIST) {
            const int why = errno;
            if (error)
                *error = describe(target, qt_error_string(why));
            errno = why;
            return -1;
        }
    }
    if (error)
        *error = describe(target, qt_error_string(EEXIST));
    errno = EEXIST;
    return -1;
}

// A shared try-lock fails with EWOULDBLOCK only while someone holds an exclusive lock, as the
// writer from createTemporaryBeside does. A missing file or a file system without locks gives
// false. O_NONBLOCK keeps the open from hanging on a FIFO under that name.
bool isHeldByWriter(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// Empty when a file can be made in the folder, otherwise the system's text for why not.
QString unwritableReason(const QString &folder)
{
    // One of our own temporaries, so that a probe a kill left behind is
    // cleared with the other leftovers.
    QString probe;
    const int fd = createTemporaryBeside(QDir(folder).filePath(QStringLiteral("write-probe")), &probe);
    if (fd < 0)
        return qt_error_string(errno);
    ::close(fd);
    fileWriteCalls().unlink(QFile::encodeName(probe).constData());
    return QString();
}

// fsync on the folder puts its new and renamed entries on the disk. EINVAL or ENOTSUP means the
// file system cannot sync a folder, and that counts as done.
bool syncFolder(const QString &folder, QString *error)
{
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that may be written but not read cannot be synced from here.
    if (dir < 0 && (errno == EACCES || errno == EPERM))
        return true;
    if (dir < 0) {
        const int why = errno;
        if (error)
            *error = describe(folder, qt_error_string(why));
        errno = why;
        return false;
    }
    const bool synced = fileWriteCalls().fsync(dir) == 0 || errno == EINVAL || errno == ENOTSUP;
    const int why = errno;
    ::close(dir);
    if (!synced && error)
        *error = describe(folder, qt_error_string(why));
    // errno is set again after close, so the caller sees the cause of the fsync.
    errno = why;
    return synced;
}

// Opens with O_NONBLOCK so a FIFO at the name does not block the open; non-blocking mode is
// dropped only after fstat has shown a plain file. On a link O_NOFOLLOW gives ELOOP, reported as
// such.
int openForAppend(const QString &path, bool *made, QString *error)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (made)
        *made = false;
    FileWriteCalls &calls = fileWriteCalls();
    int fd = calls.openForWriting(encoded.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0 && errno == ENOENT) {
        fd = calls.create(encoded.constData(), 0666);
        // create opens without O_APPEND, so it is added here; every write then lands at the end.
        if (fd >= 0 && ::fcntl(fd, F_SETFL, O_APPEND) != 0) {
            const int why = errno;
            ::close(fd);
            errno = why;
            fd = -1;
        }
        if (fd >= 0 && made)
            *made = true;
    }
    if (fd < 0) {
        const int why = errno;
        if (error)
            *error = describe(path, why == ELOOP ? QStringLiteral("is a link, not a plain file") : qt_error_string(why));
        errno = why;
        return -1;
    }
    struct stat st;
    // A FIFO or device at the name is refused; a folder already fails the write-only open.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error)
            *error = describe(path, QStringLiteral("is not a plain file"));
        errno = EINVAL;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

// Loops over short writes. When write takes nothing, errno becomes ENOSPC and stalled is set: with
// size 100, a write of 60 and then 0 returns false. A real error returns false with write's own
// errno and stalled false.
bool writeAll(int fd, const char *data, size_t size, bool *stalled)
{
    if (stalled)
        *stalled = false;
    FileWriteCalls &calls = fileWriteCalls();
    while (size > 0) {
        const ssize_t n = calls.write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || size_t(n) > size) {
            if (n >= 0) {
                // A full disk (tmpfs, a card) may take part of a write and
                // then nothing, without an error.
                errno = ENOSPC;
                if (stalled)
                    *stalled = true;
            }
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Copies the file into a fresh temporary with the same mode and renames it over the original, so
// the path names a new inode and other hard links keep the old one; owners are not copied. Returns
// the new file's descriptor, open for writing and past the copied bytes, for the caller to close.
int separateFile(const QString &path, QString *error)
{
    ignoreFileSizeSignal();
    const QByteArray encoded = QFile::encodeName(path);
    const int source = ::open(encoded.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (source < 0 || ::fstat(source, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int why = source < 0 ? errno : EINVAL;
        if (source >= 0)
            ::close(source);
        if (error)
            *error = describe(path, why == ELOOP || why == EINVAL ? QStringLiteral("is not a plain file")
                                                                  : qt_error_string(why));
        errno = why;
        return -1;
    }
    QString temp;
    const int fd = createTemporaryBeside(path, &temp, error);
    if (fd < 0) {
        ::close(source);
        return -1;
    }
    const QByteArray encodedTemp = QFile::encodeName(temp);
    // Closes both descriptors, removes the temporary and reports "<path>: <text> (<step>)" with
    // the step's errno.
    auto failed = [&](const char *what) {
        const int why = errno;
        ::close(source);
        ::close(fd);
        fileWriteCalls().unlink(encodedTemp.constData());
        if (error)
            *error = describe(path, QStringLiteral("%1 (%2)").arg(qt_error_string(why), QLatin1String(what)));
        errno = why;
        return -1;
    };
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(source, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed("read");
        if (n == 0)
            break;
        if (!writeAll(fd, buffer, size_t(n)))
            return failed("write");
    }
    // A card without modes refuses; any other failure is one of the disk.
    if (fileWriteCalls().fchmod(fd, st.st_mode & 07777) != 0 && !keepsNoModes(errno))
        return failed("fchmod");
    if (fileWriteCalls().fsync(fd) != 0)
        return failed("fsync");
    if (fileWriteCalls().rename(encodedTemp.constData(), encoded.constData()) != 0)
        return failed("rename");
    ::close(source);
    // The new file already has its name here; only its descriptor is closed, and the error comes
    // from syncFolder.
    if (!syncFolder(QFileInfo(path).absolutePath(), error)) {
        const int why = errno;
        ::close(fd);
        errno = why;
        return -1;
    }
    return fd;
}

// Always closes fd, even after a failure, and names the first step that failed. A close error
// counts only when write and fsync passed, so an earlier errno is not lost.
bool writeSyncClose(int fd, const QByteArray &bytes, const QString &shownPath, QString *error)
{
    ignoreFileSizeSignal();
    const char *what = "write";
    bool ok = writeAll(fd, bytes.constData(), size_t(bytes.size()));
    if (ok) {
        what = "fsync";
        ok = fileWriteCalls().fsync(fd) == 0;
    }
    int why = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        what = "close";
        why = errno;
    }
    if (!ok && error)
        *error = describe(shownPath, QStringLiteral("%1 (%2)").arg(qt_error_string(why), QLatin1String(what)));
    errno = why;
    return ok;
}

// A read-only descriptor is enough for fsync; O_NONBLOCK keeps the open from hanging on a FIFO.
bool syncFile(const QString &path, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int why = errno;
        if (error)
            *error = describe(path, qt_error_string(why));
        errno = why;
        return false;
    }
    const bool synced = fileWriteCalls().fsync(fd) == 0;
    const int why = errno;
    ::close(fd);
    if (!synced && error)
        *error = describe(path, QStringLiteral("%1 (fsync)").arg(qt_error_string(why)));
    errno = why;
    return synced;
}

void closeFile(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

FileReplacement::FileReplacement(const QString &path)
    : m_path(path)
{
}

// An uncommitted replacement loses its temporary here; after a commit there is neither a
// descriptor nor a temporary, so nothing happens.
FileReplacement::~FileReplacement()
{
    discard();
}

// After this, open, write and commit return false without calling fail again, so the first reason
// is the one kept.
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

// Works once: a second call, or one after a failure, returns false.
bool FileReplacement::open()
{
    if (m_fd >= 0 || m_failed)
        return false;
    ignoreFileSizeSignal();

    // A link keeps pointing at the file it named; the file behind it is
    // replaced. A file of our own is never reached through a link.
    const QFileInfo info(m_path);
    QString target = m_path;
    // exists() is false for a dangling link, so isSymLink is asked too.
    if (m_onlyWhereNothingIs && (info.exists() || info.isSymLink())) {
        m_inTheWay = true;
        return fail(QStringLiteral("is there already; it was not replaced"));
    }
    if (info.isSymLink()) {
        if (m_ownFile)
            return fail(QStringLiteral("is a link, not a plain file; it was not written"));
        // An existing target is reached by its canonical path with every link resolved; a dangling
        // link gives its own target, where the new file is then made.
        target = info.exists() ? info.canonicalFilePath() : info.symLinkTarget();
    }
    m_target = QFile::encodeName(target);

    struct stat old = {};
    // stat follows links, so a link to a folder is refused as a folder.
    const bool exists = ::stat(m_target.constData(), &old) == 0;
    if (exists) {
        if (S_ISDIR(old.st_mode))
            return failErrno("open", EISDIR);
        if (m_ownFile && !S_ISREG(old.st_mode))
            return fail(QStringLiteral("is not a plain file; it was not written"));
        // The rename needs only the folder's write permission; checking the file's own keeps a
        // read-only file from being replaced.
        if (::access(m_target.constData(), W_OK) != 0)
            return failErrno("open", errno);
    } else if (errno != ENOENT) {
        return failErrno("open", errno);
    }

    QString temp;
    // Made in the target's folder so the rename stays on one file system; a rename across file
    // systems fails with EXDEV.
    m_fd = createTemporaryBeside(QFile::decodeName(m_target), &temp);
    if (m_fd < 0) {
        const int why = errno;
        // The file itself may be writable: what stands in the way, and what
        // the user must change, is its folder.
        if (why == EACCES || why == EPERM || why == EROFS)
            return fail(QStringLiteral("its folder %1 cannot be written (%2)")
                            .arg(QDir::toNativeSeparators(QFileInfo(QFile::decodeName(m_target)).absolutePath()),
                                 qt_error_string(why)));
        return failErrno("open", why);
    }
    m_temp = QFile::encodeName(temp);
    // A new file keeps the mode the umask gives it.
    if (exists) {
        // A file system without modes (a FAT card) refuses: the new file
        // keeps the usual mode. Any other failure is one of the disk.
        if (fileWriteCalls().fchmod(m_fd, old.st_mode & 07777) != 0 && !keepsNoModes(errno))
            return failErrno("fchmod", errno);
        // Only root may give the file back to its owner. A card without
        // owners, a root-squashing share or an owner unknown to this user
        // namespace refuses (EPERM, EINVAL): the file then stays root's, as
        // before.
        if (::geteuid() == 0 && fileWriteCalls().fchown(m_fd, old.st_uid, old.st_gid) != 0 && !keepsNoModes(errno))
            return failErrno("fchown", errno);
    }
    m_buffer.reserve(kBufferBytes);
    return true;
}

bool FileReplacement::writeOut(const char *data, size_t size)
{
    bool stalled = false;
    if (writeAll(m_fd, data, size, &stalled))
        return true;
    if (stalled)
        return fail(QStringLiteral("the disk took no more bytes (%1)").arg(qt_error_string(ENOSPC)));
    return failErrno("write", errno);
}

// The buffer is emptied even on failure; fail has already discarded everything.
bool FileReplacement::flushBuffer()
{
    if (m_buffer.isEmpty())
        return true;
    const bool ok = writeOut(m_buffer.constData(), size_t(m_buffer.size()));
    m_buffer.clear();
    return ok;
}

// With 60 KiB buffered, 10 KiB more passes 64 KiB: the 60 KiB go out and the 10 KiB are buffered.
// 100 KiB goes straight through after the flush. int(size) fits, since only sizes within
// kBufferBytes reach the appends.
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

// The order is flush, fsync, rename, close, folder sync: the data are on the disk before the name
// points at them.
bool FileReplacement::commit()
{
    if (m_fd < 0 || m_failed)
        return false;
    if (!flushBuffer())
        return false;
    if (fileWriteCalls().fsync(m_fd) != 0)
        return failErrno("fsync", errno);
    // Closed only once it has its name: until then it is held as a temporary.
    const int fd = m_fd;
    const int renamed = m_onlyWhereNothingIs ? fileWriteCalls().renameNoReplace(m_temp.constData(), m_target.constData())
                                             : fileWriteCalls().rename(m_temp.constData(), m_target.constData());
    const int renameError = errno;
    // Cleared before close so discard never closes the same number again.
    m_fd = -1;
    const bool closed = ::close(fd) == 0;
    const int closeError = errno;
    // The temporary is still there, and fail's discard removes it.
    if (renamed != 0) {
        errno = renameError;
        if (m_onlyWhereNothingIs && errno == EEXIST) {
            m_inTheWay = true;
            return fail(QStringLiteral("came to be there meanwhile; it was not replaced"));
        }
        return failErrno("rename", errno);
    }
    // Cleared so that discard does not unlink what now stands at the target's name.
    m_temp.clear();
    // From here the target holds the new content, even if close or the folder sync fails below.
    m_inPlace = true;
    if (!closed)
        return failErrno("close", closeError);

    // The new name must reach the disk too; the file itself is on the disk by now.
    if (!syncFolder(QFileInfo(QFile::decodeName(m_target)).absolutePath()))
        return failErrno("fsync of the folder", errno);
    return true;
}

// Can be called any number of times; each part is cleared once done.
void FileReplacement::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.isEmpty()) {
        fileWriteCalls().unlink(m_temp.constData());
        m_temp.clear();
    }
    m_buffer.clear();
}

namespace {

// Each step runs only if the one before it succeeded; error gets errorString() whatever the
// outcome.
bool replaceWith(FileReplacement &out, const QByteArray &bytes, QString *error)
{
    const bool ok = out.open() && out.write(bytes) && out.commit();
    if (error)
        *error = out.errorString();
    return ok;
}

} // namespace

// A link is followed and the file behind it replaced.
bool replaceFile(const QString &path, const QByteArray &bytes, QString *error)
{
    FileReplacement out(path);
    return replaceWith(out, bytes, error);
}

// A link or anything but a plain file is refused instead of written.
bool replaceOwnFile(const QString &path, const QByteArray &bytes, QString *error)
{
    FileReplacement out(path);
    out.setOwnFile(true);
    return replaceWith(out, bytes, error);
}

} // namespace platform
