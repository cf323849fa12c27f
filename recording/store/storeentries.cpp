/*
 * Thin wrappers over platform entry and file calls, plus a process-wide record of renames whose
 * folders may not yet be synced. moveEntry records each rename; before a rename lands on a name
 * that an earlier rename moved away from, beforeTaking syncs that rename's unsynced source and
 * destination folders. A caller takes mark() before syncing a folder, and folderSynced then ticks
 * off renames up to that number, dropping those whose folders are both synced. The file helpers
 * write fully, sync before close and keep errno for the caller.
 */
#include "recording/store/storeentries.h"

#include "recording/store/recordingstore.h"
#include "recording/store/renameorder.h"

#include "platform/filereplace.h"
#include "platform/folderentries.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace recording::store {

namespace {

// "<path>: <reason>", errno kept for the caller.
bool fail(QString *error, const QString &path, int why)
{
    // errno is set as well, so a caller can still read why after the message is built.
    if (error)
        *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), qt_error_string(why));
    errno = why;
    return false;
}

} // namespace

namespace renameorder {

namespace {

// One rename whose source and destination folders may not both be synced yet; number orders it
// against mark().
struct Pending
{
    QString from;
    QString fromFolder;
    QString toFolder;
    bool fromSynced = false;
    bool toSynced = false;
    std::uint64_t number = 0;
};

std::mutex g_mutex;
std::vector<Pending> g_pending;
std::uint64_t g_count = 0;
// A job syncs its folders after its renames; a caller that never does must
// not make the list grow without end.
constexpr std::size_t kMostPending = 4096;

QString cleaned(const QString &path)
{
    // The path is resolved against the current folder and cleaned lexically, so two spellings of
    // one path compare equal; links are not resolved.
    return QDir::cleanPath(QDir::isRelativePath(path) ? QDir::current().absoluteFilePath(path) : path);
}

QString folderPart(const QString &cleanPath)
{
    const int slash = cleanPath.lastIndexOf(QLatin1Char('/'));
    // "/rec/x.dat" gives "/rec", and "/x.dat" (slash at 0) gives "/".
    return slash <= 0 ? QStringLiteral("/") : cleanPath.left(slash);
}

} // namespace

void renamed(const QString &from, const QString &to)
{
    Pending p;
    p.from = cleaned(from);
    p.fromFolder = folderPart(p.from);
    p.toFolder = folderPart(cleaned(to));
    std::lock_guard<std::mutex> lock(g_mutex);
    // When the list is full, the oldest rename is dropped and no longer forces a sync.
    if (g_pending.size() >= kMostPending)
        g_pending.erase(g_pending.begin());
    p.number = ++g_count;
    g_pending.push_back(p);
}

bool beforeTaking(const QString &to, QString *error)
{
    const QString name = cleaned(to);
    QStringList folders;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        for (const Pending &p : g_pending) {
            // Only renames whose source is the name about to be taken matter.
            if (p.from != name)
                continue;
            if (!p.fromSynced && !folders.contains(p.fromFolder))
                folders.append(p.fromFolder);
            if (!p.toSynced && !folders.contains(p.toFolder))
                folders.append(p.toFolder);
        }
    }
    // The folders are synced after the lock is released, so the mutex is not held during disk I/O.
    for (const QString &folder : folders) {
        if (!syncFolder(folder, error))
            return false;
    }
    return true;
}

std::uint64_t mark()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Taken before a folder sync: renames numbered above it happened after that sync began, so it
    // does not cover them.
    return g_count;
}

void folderSynced(const QString &folder, std::uint64_t upTo)
{
    const QString synced = cleaned(folder);
    std::lock_guard<std::mutex> lock(g_mutex);
    for (Pending &p : g_pending) {
        // A rename made after the mark is not covered by this sync.
        if (p.number > upTo)
            continue;
        p.fromSynced = p.fromSynced || p.fromFolder == synced;
        p.toSynced = p.toSynced || p.toFolder == synced;
    }
    // A rename is forgotten once both of its folders are synced.
    g_pending.erase(std::remove_if(g_pending.begin(), g_pending.end(),
                                   [](const Pending &p) { return p.fromSynced && p.toSynced; }),
                    g_pending.end());
}

} // namespace renameorder

Kind kindOf(const QString &path)
{
    switch (platform::entryKind(path)) {
    case platform::EntryKind::Missing:
        return Kind::Missing;
    case platform::EntryKind::File:
        return Kind::File;
    case platform::EntryKind::Folder:
        return Kind::Folder;
    case platform::EntryKind::Link:
        return Kind::Link;
    case platform::EntryKind::Other:
        break;
    }
    // Other, and any kind not listed above, map to Kind::Other.
    return Kind::Other;
}

bool isFileOrLinkToFile(const QString &path)
{
    return platform::isFileOrLinkToFile(path);
}

QStringList entryNames(const QString &folder)
{
    return platform::entryNames(folder);
}

qint64 bytesUnder(const QString &path)
{
    return platform::folderTreeBytes(path);
}

bool moveEntry(const QString &from, const QString &to, QString *error)
{
    // The earlier renames away from `to` are made durable before this rename replaces that name.
    if (!renameorder::beforeTaking(to, error))
        return false;
    if (platform::fileWriteCalls().rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData())
        != 0)
        return fail(error, from, errno);
    // The rename is recorded only after it succeeded.
    renameorder::renamed(from, to);
    return true;
}

bool syncFile(const QString &path, QString *error)
{
    return platform::syncFile(path, error);
}

bool makeOwnFolder(const QString &path, QString *error)
{
    if (platform::fileWriteCalls().mkdir(QFile::encodeName(path).constData(), 0700) != 0)
        return fail(error, path, errno);
    return true;
}

bool removeEmptyFolder(const QString &path, QString *error)
{
    // A folder that is already gone counts as removed.
    if (platform::fileWriteCalls().rmdir(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        return fail(error, path, errno);
    return true;
}

bool removeFolderTree(const QString &path, QString *error)
{
    return platform::removeFolderTree(path, error);
}

int createFresh(const QString &path, QString *error)
{
    return platform::createFreshFile(path, error);
}

bool writeFresh(const QString &path, const char *data, std::size_t size, QString *error)
{
    const int fd = platform::createFreshFile(path, error);
    if (fd < 0)
        return false;
    if (!writeAll(fd, data, size)) {
        // errno is saved before close can change it.
        const int why = errno;
        ::close(fd);
        return fail(error, path, why);
    }
    return closeSynced(fd, path, error);
}

int openForAppend(const QString &path, bool *made, QString *error)
{
    return platform::openForAppend(path, made, error);
}

bool appendToExisting(const QString &path, const QByteArray &bytes, QString *error)
{
    // Without O_CREAT, a missing file fails; O_NONBLOCK keeps a pipe's open from waiting, and the
    // fstat below refuses anything that is not a plain file with EINVAL.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(error, path, errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(error, path, EINVAL);
    }
    if (!writeAll(fd, bytes.constData(), std::size_t(bytes.size()))) {
        const int why = errno;
        ::close(fd);
        return fail(error, path, why);
    }
    return closeSynced(fd, path, error);
}

int namesOf(int fd)
{
    return platform::plainFileNames(fd);
}

bool writeAll(int fd, const char *data, std::size_t size)
{
    platform::FileWriteCalls &calls = platform::fileWriteCalls();
    while (size > 0) {
        const ssize_t n = calls.write(fd, data, size);
        // An interrupted write is retried.
        if (n < 0 && errno == EINTR)
            continue;
        // A write that answers 0 or more than was asked counts as a failure, and errno is set to
        // ENOSPC because write set none. A short write, such as 4 of 10 bytes, just advances and
        // the loop writes the other 6.
        if (n <= 0 || std::size_t(n) > size) {
            if (n >= 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

bool closeSynced(int fd, const QString &shownPath, QString *error)
{
    bool ok = platform::fileWriteCalls().fsync(fd) == 0;
    int why = errno;
    // A close error replaces the reason only when fsync succeeded.
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = errno;
    }
    return ok || fail(error, shownPath, why);
}

bool markModified(const QString &path)
{
    const int fd = platform::openPlainFile(path);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok) {
        struct timespec now;
        ::clock_gettime(CLOCK_REALTIME, &now);
        struct timespec later = st.st_mtim;
        // The mtime moves to now, or to the old mtime plus 1000 ns when the clock is not past
        // that, so it always increases. Example: 5 s + 999999500 ns gives 6 s + 500 ns after the
        // carry.
        later.tv_nsec += 1000;
        if (later.tv_nsec >= 1000000000L) {
            later.tv_nsec -= 1000000000L;
            ++later.tv_sec;
        }
        const bool nowIsLater = now.tv_sec > later.tv_sec || (now.tv_sec == later.tv_sec && now.tv_nsec > later.tv_nsec);
        // UTIME_OMIT leaves the access time as it is.
        const struct timespec times[2] = {{0, UTIME_OMIT}, nowIsLater ? now : later};
        ok = ::futimens(fd, times) == 0;
    }
    ::close(fd);
    return ok;
}

} // namespace recording::store
