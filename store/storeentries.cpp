/*
 * Carries out the store's entry-level file calls and keeps the process-wide list of renames not
 * yet durable. Each successful moveEntry adds an entry through renamed, and beforeTaking, run
 * before a rename, syncs the folders of earlier renames that freed the same folded path.
 * folderSynced takes a mark read before a folder sync, ticks off entries up to that mark, and
 * drops those whose two folders are both synced. The remaining functions wrap platform calls, and
 * their failures go through fail, which sets both the message and errno.
 */
#include "store/storeentries.h"

#include "store/filestore.h"
#include "store/renameorder.h"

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

namespace store {

namespace {

// "<path>: <reason>", errno kept for the caller.
bool fail(QString *error, const QString &path, int why)
{
    if (error)
        *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), qt_error_string(why));
    // Set last, so a close or unlink done by the caller before calling fail cannot change the
    // errno the caller's caller sees.
    errno = why;
    return false;
}

} // namespace

namespace renameorder {

namespace {

// One rename not yet durable: its source path folded for comparison, and both folders, each ticked
// off once synced.
struct Pending
{
    QString from; // folded
    QString fromFolder;
    QString toFolder;
    bool fromSynced = false;
    bool toSynced = false;
    // Order stamp from g_count, compared with a mark in folderSynced.
    std::uint64_t number = 0;
};

// Guards g_pending, g_count and g_mostPending; folder syncs themselves run without holding it.
std::mutex g_mutex;
std::vector<Pending> g_pending;
std::uint64_t g_count = 0;
// A job syncs its folders after its renames; a caller that never does must
// not make the list grow without end: at this many, its folders are synced.
std::size_t g_mostPending = 4096;

QString cleaned(const QString &path)
{
    // Relative paths become absolute against the current folder before cleaning, so "a/../b" and
    // "<cwd>/b" compare equal.
    return QDir::cleanPath(QDir::isRelativePath(path) ? QDir::current().absoluteFilePath(path) : path);
}

QString folderPart(const QString &cleanPath)
{
    const int slash = cleanPath.lastIndexOf(QLatin1Char('/'));
    // "/rec/a.dat" gives "/rec"; "/a.dat" (slash at index 0) and a path without any slash both
    // give "/".
    return slash <= 0 ? QStringLiteral("/") : cleanPath.left(slash);
}

// The folders of the renames not yet durable, for syncing outside the lock.
QStringList unsyncedFolders(const QString &freed)
{
    QStringList folders;
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const Pending &p : g_pending) {
        // A null freed selects every entry; otherwise only renames whose folded source equals it.
        if (!freed.isNull() && p.from != freed)
            continue;
        // Each folder appears once, even when many entries share it.
        if (!p.fromSynced && !folders.contains(p.fromFolder))
            folders.append(p.fromFolder);
        if (!p.toSynced && !folders.contains(p.toFolder))
            folders.append(p.toFolder);
    }
    return folders;
}


} // namespace

QString folded(const QString &path)
{
    QString out = path;
    for (QChar &c : out) {
        const ushort u = c.unicode();
        // A-Z, and the Latin-1 capitals but the multiplication sign.
        if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7))
            c = QChar(ushort(u + 0x20));
    }
    return out;
}

void renamed(const QString &from, const QString &to)
{
    Pending p;
    const QString source = cleaned(from);
    p.from = folded(source);
    p.fromFolder = folderPart(source);
    p.toFolder = folderPart(cleaned(to));
    bool full = false;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        // Numbered under the lock, so numbers follow the order in which entries enter the list.
        p.number = ++g_count;
        g_pending.push_back(p);
        full = g_pending.size() >= g_mostPending;
    }
    // Synced, never forgotten: a name freed is only taken once it is on the
    // disk. A failed sync keeps them listed, to be tried again.
    if (full)
        syncFolders(unsyncedFolders(QString()), nullptr);
}

bool beforeTaking(const QString &to, QString *error)
{
    // When no pending rename freed this path, the folder list is empty and this returns true
    // without syncing anything.
    return syncFolders(unsyncedFolders(folded(cleaned(to))), error);
}

std::uint64_t mark()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Renames numbered after this value were made later and are not covered by a sync started now.
    return g_count;
}

void folderSynced(const QString &folder, std::uint64_t upTo)
{
    const QString synced = cleaned(folder);
    std::lock_guard<std::mutex> lock(g_mutex);
    for (Pending &p : g_pending) {
        // Entries newer than the mark may have reached the folder after the sync began, so they
        // are not ticked off.
        if (p.number > upTo)
            continue;
        p.fromSynced = p.fromSynced || p.fromFolder == synced;
        p.toSynced = p.toSynced || p.toFolder == synced;
    }
    // An entry leaves the list only when both its folders are synced, and only here.
    g_pending.erase(std::remove_if(g_pending.begin(), g_pending.end(),
                                   [](const Pending &p) { return p.fromSynced && p.toSynced; }),
                    g_pending.end());
}

std::size_t pending()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_pending.size();
}

void setMostPending(std::size_t most)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Zero restores the default of 4096.
    g_mostPending = most == 0 ? 4096 : most;
}

} // namespace renameorder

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
    if (!renameorder::beforeTaking(to, error))
        return false;
    if (platform::fileWriteCalls().rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData())
        != 0)
        return fail(error, from, errno);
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
    // ENOENT counts as success, so removing a folder twice is harmless.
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
    // Made new here: a file not whole on the disk does not stay.
    const QByteArray encoded = QFile::encodeName(path);
    if (!writeAll(fd, data, size)) {
        // errno is saved before close and unlink can overwrite it.
        const int why = errno;
        ::close(fd);
        platform::fileWriteCalls().unlink(encoded.constData());
        return fail(error, path, why);
    }
    // closeSynced has already closed fd on failure, so only the name is removed here.
    if (!closeSynced(fd, path, error)) {
        const int why = errno;
        platform::fileWriteCalls().unlink(encoded.constData());
        // Restored because unlink may have changed errno.
        errno = why;
        return false;
    }
    return true;
}

int openForAppend(const QString &path, bool *made, QString *error)
{
    return platform::openForAppend(path, made, error);
}

bool appendToExisting(const QString &path, const QByteArray &bytes, QString *error)
{
    // Without O_CREAT a missing file fails with ENOENT; O_NONBLOCK keeps the open of a pipe from
    // waiting.
    const int fd = platform::fileWriteCalls().openForWriting(QFile::encodeName(path).constData(),
                                                             O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return fail(error, path, errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // A folder, pipe or device is refused with EINVAL.
        return fail(error, path, EINVAL);
    }
    const off_t before = st.st_size;
    // A line not whole on the disk is taken off again.
    const bool written = writeAll(fd, bytes.constData(), std::size_t(bytes.size()));
    // fsync is tried only when every byte was written.
    const bool synced = written && platform::fileWriteCalls().fsync(fd) == 0;
    if (!synced) {
        const int why = errno;
        (void)platform::fileWriteCalls().ftruncate(fd, before);
        ::close(fd);
        fail(error, path, why);
        // The suffix marks that every byte was written and fsync was the step that failed.
        if (error && written)
            *error += QStringLiteral(" (fsync)");
        errno = why;
        return false;
    }
    ::close(fd);
    return true;
}

int namesOf(int fd)
{
    return platform::plainFileNames(fd);
}

bool writeAll(int fd, const char *data, std::size_t size)
{
    return platform::writeAll(fd, data, size);
}

bool closeSynced(int fd, const QString &shownPath, QString *error)
{
    // An fsync error wins over a later close error; close's errno is used only when fsync
    // succeeded.
    bool ok = platform::fileWriteCalls().fsync(fd) == 0;
    int why = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        why = errno;
    }
    return ok || fail(error, shownPath, why);
}

bool markModified(const QString &path, QString *error)
{
    const int fd = platform::openPlainFile(path, error);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int why = errno;
        ::close(fd);
        return fail(error, path, why);
    }
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct timespec later = st.st_mtim;
    // Example: an mtime of 10 s 999999500 ns becomes 11 s 500 ns, one microsecond later.
    later.tv_nsec += 1000;
    if (later.tv_nsec >= 1000000000L) {
        later.tv_nsec -= 1000000000L;
        ++later.tv_sec;
    }
    const bool nowIsLater = now.tv_sec > later.tv_sec || (now.tv_sec == later.tv_sec && now.tv_nsec > later.tv_nsec);
    // The access time stays as it is (UTIME_OMIT); the new mtime is the current time when that is
    // later, otherwise the bumped old time, so either way it moves past the old value.
    const struct timespec times[2] = {{0, UTIME_OMIT}, nowIsLater ? now : later};
    const bool ok = platform::fileWriteCalls().futimens(fd, times) == 0;
    const int why = errno;
    ::close(fd);
    return ok || fail(error, path, why);
}

bool syncFolders(const QStringList &folders, QString *error)
{
    // An empty list succeeds without syncing anything.
    bool ok = true;
    for (const QString &folder : folders) {
        QString why;
        if (!syncFolder(folder, &why)) {
            if (ok && error)
                *error = why;
            ok = false;
        }
    }
    return ok;
}

} // namespace store
