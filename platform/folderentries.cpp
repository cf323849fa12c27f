#include "platform/folderentries.h"

#include "platform/filereplace.h"
#include "platform/replaceable.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

int EntryStatusCalls::lstat(const char *path, struct stat *st)
{
    return ::lstat(path, st);
}

int EntryStatusCalls::stat(const char *path, struct stat *st)
{
    return ::stat(path, st);
}

namespace {

// The installed status calls: get() answers the object given to setEntryStatusCalls, or the
// system's when none is.
Replaceable<EntryStatusCalls, EntryStatusCalls> g_statusCalls;

// lstat by name through the installed calls, the path encoded as the system expects
// (QFile::encodeName).
int lstatPath(const QString &path, struct stat *st)
{
    return g_statusCalls.get().lstat(QFile::encodeName(path).constData(), st);
}

// For example "/data/a.dat" with "Permission denied" gives "/data/a.dat: Permission denied".
QString describe(const QString &path, const QString &reason)
{
    return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason);
}

void setError(QString *error, const QString &path, const QString &reason)
{
    if (error)
        *error = describe(path, reason);
}

// The reason given for a mode that is not S_ISREG; anything neither a folder nor a pipe, such as a
// socket or a device, counts as special.
QString notPlainReason(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("is a folder, not a file");
    if (S_ISFIFO(mode))
        return QStringLiteral("is a pipe, not a file");
    return QStringLiteral("is a device or special file, not a plain file");
}

// Keeps the first thing that went wrong.
void noteFirst(QString *error, const QString &path, int why)
{
    // A null error records nothing; later calls find the string non-empty and leave it, so the
    // deepest walk's first failure is the one reported.
    if (error && error->isEmpty())
        *error = describe(path, qt_error_string(why));
}

// Removes what dirFd's folder holds (and closes dirFd); links are never
// followed: every folder is opened with O_NOFOLLOW, everything else unlinked.
bool emptyFolderAt(int dirFd, const QString &shownPath, QString *error)
{
    // On success fdopendir takes dirFd over and the closedir below closes it; on failure the
    // descriptor is still ours and is closed here.
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        noteFirst(error, shownPath, errno);
        ::close(dirFd);
        return false;
    }
    bool ok = true;
    // Entries are removed while the same stream is read; a name gone between readdir and fstatat
    // is skipped, not counted as a failure.
    while (struct dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // Every step resolves names within the folder already open, not by path from the top, so a
        // rename higher up does not change what is removed.
        const int fd = ::dirfd(dir);
        struct stat st;
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone meanwhile
        const QString inner = shownPath + QLatin1Char('/') + QFile::decodeName(name);
        // AT_SYMLINK_NOFOLLOW makes a link to a folder take the unlink branch, so only the link
        // goes.
        if (S_ISDIR(st.st_mode)) {
            // O_NOFOLLOW refuses a folder swapped for a link after fstatat; a failure is noted and
            // the walk goes on with the next entry.
            const int sub = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                noteFirst(error, inner, errno);
                ok = false;
                continue;
            }
            // The recursion closes sub itself; a folder that kept anything is left in place, its
            // reason already noted.
            if (!emptyFolderAt(sub, inner, error)) {
                ok = false;
                continue;
            }
            if (fileWriteCalls().unlinkat(fd, name, AT_REMOVEDIR) != 0) {
                noteFirst(error, inner, errno);
                ok = false;
            }
        } else if (fileWriteCalls().unlinkat(fd, name, 0) != 0) {
            noteFirst(error, inner, errno);
            ok = false;
        }
    }
    ::closedir(dir);
    return ok;
}

} // namespace

EntryStatusCalls &entryStatusCalls()
{
    return g_statusCalls.get();
}

void setEntryStatusCalls(EntryStatusCalls *calls)
{
    g_statusCalls.set(calls);
}

QStringList entryNames(const QString &folder)
{
    QStringList names;
    // An empty name answers no names without touching the disk.
    if (folder.isEmpty())
        return names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const struct dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
            names.append(QFile::decodeName(name));
    }
    ::closedir(dir);
    // readdir gives no order; sorting makes the list the same from call to call.
    std::sort(names.begin(), names.end());
    return names;
}

bool isFileOrLinkToFile(const QString &path)
{
    struct stat st;
    // stat follows links, so a link to a plain file counts and a dangling link fails; an empty
    // path answers false.
    return !path.isEmpty() && g_statusCalls.get().stat(QFile::encodeName(path).constData(), &st) == 0
        && S_ISREG(st.st_mode);
}

Standing standingAt(const QString &path)
{
    Standing standing;
    struct stat st;
    // lstat, so a link is reported as Link whatever it points at; a missing entry or an empty path
    // leaves Missing with names 0.
    if (path.isEmpty() || lstatPath(path, &st) != 0)
        return standing;
    if (S_ISLNK(st.st_mode)) {
        standing.kind = Standing::Link;
    } else if (S_ISREG(st.st_mode)) {
        standing.kind = Standing::File;
        standing.names = int(st.st_nlink);
    } else {
        standing.kind = S_ISDIR(st.st_mode) ? Standing::Folder : Standing::Other;
    }
    return standing;
}

int plainFileNames(int fd)
{
    struct stat st;
    // fstat on the descriptor answers for the file opened, even if its name now leads elsewhere; a
    // failed fstat or a non-plain file gives 0.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    return int(st.st_nlink);
}

int openPlainFile(const QString &path, QString *error)
{
    const QByteArray encoded = QFile::encodeName(path);
    // O_NONBLOCK keeps open from waiting on a FIFO no writer holds; O_NOFOLLOW refuses a link as
    // the last part.
    const int fd = ::open(encoded.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int why = errno;
        // O_NOFOLLOW answers ELOOP for a link as the last part of the path.
        setError(error, path, why == ELOOP ? QStringLiteral("is a link, not a plain file")
                                           : qt_error_string(why));
        errno = why;
        return -1;
    }
    struct stat st;
    const bool statted = ::fstat(fd, &st) == 0;
    // Checked on the descriptor, so what is refused is exactly what was opened; a non-plain file
    // leaves EINVAL in errno.
    if (!statted || !S_ISREG(st.st_mode)) {
        const int why = statted ? EINVAL : errno;
        ::close(fd);
        setError(error, path, statted ? notPlainReason(st.st_mode) : qt_error_string(why));
        errno = why;
        return -1;
    }
    // Reads of a plain file do not block anyway; cleared so that nothing
    // downstream sees EAGAIN.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // Success empties error, so a reused string holds no stale message.
    if (error)
        error->clear();
    return fd;
}

std::FILE *fopenPlain(const QString &path, QString *error)
{
    const int fd = openPlainFile(path, error);
    if (fd < 0)
        return nullptr;
    // On success the stream owns fd and fclose releases it; on failure fd is closed here and
    // nullptr answered.
    std::FILE *file = ::fdopen(fd, "rb");
    if (!file) {
        const int why = errno;
        ::close(fd);
        setError(error, path, qt_error_string(why));
    }
    return file;
}

std::FILE *fopenPath(const QString &path, const char *mode)
{
    // No check of what stands at path, unlike fopenPlain: links are followed and any mode fopen
    // takes is passed on.
    return std::fopen(QFile::encodeName(path).constData(), mode);
}

int createFreshFile(const QString &path, QString *error)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st;
    // A folder stops here with EISDIR; any other entry is unlinked first so that create, which
    // uses O_EXCL, can make the file.
    if (lstatPath(path, &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            setError(error, path, notPlainReason(st.st_mode));
            errno = EISDIR;
            return -1;
        }
        // The entry goes, never what a link names.
        if (fileWriteCalls().unlink(encoded.constData()) != 0 && errno != ENOENT) {
            const int why = errno;
            setError(error, path, qt_error_string(why));
            errno = why;
            return -1;
        }
    }
    // Because of O_EXCL, anything that appears at path between the unlink and here makes this fail
    // rather than be opened.
    const int fd = fileWriteCalls().create(encoded.constData(), 0666);
    if (fd < 0) {
        const int why = errno;
        setError(error, path, qt_error_string(why));
        errno = why;
        return -1;
    }
    if (error)
        error->clear();
    return fd;
}

bool removeFolderTree(const QString &path, QString *error)
{
    // A relative path would resolve against the working directory, so only absolute paths go on.
    if (path.isEmpty() || QDir::isRelativePath(path)) {
        setError(error, path.isEmpty() ? QStringLiteral("(no path)") : path,
                 QStringLiteral("not removed: only a full path is removed"));
        return false;
    }
    // cleanPath turns "/data/.." into "/", which is refused here as well.
    const QString clean = QDir::cleanPath(path);
    if (clean == QLatin1String("/")) {
        setError(error, clean, QStringLiteral("not removed: the root folder"));
        return false;
    }
    const QByteArray encoded = QFile::encodeName(clean);
    struct stat st;
    if (lstatPath(clean, &st) != 0) {
        // A path with nothing at it counts as removed.
        if (errno == ENOENT)
            return true;
        setError(error, clean, qt_error_string(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        setError(error, clean,
                 S_ISLNK(st.st_mode) ? QStringLiteral("not removed: is a link, not a folder")
                                     : QStringLiteral("not removed: is not a folder"));
        return false;
    }
    // O_NOFOLLOW makes a folder swapped for a link between the lstat and this open fail here.
    const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        setError(error, clean, qt_error_string(errno));
        return false;
    }
    QString first;
    // emptyFolderAt owns fd from here and closes it on every path; its first message becomes error
    // as a whole.
    if (!emptyFolderAt(fd, clean, &first)) {
        if (error)
            *error = first;
        return false;
    }
    // ENOENT means something else removed it meanwhile, which still counts as success.
    if (fileWriteCalls().rmdir(encoded.constData()) != 0 && errno != ENOENT) {
        setError(error, clean, qt_error_string(errno));
        return false;
    }
    return true;
}

FileIdentity fileIdentity(const QString &path)
{
    FileIdentity id;
    struct stat st;
    if (path.isEmpty() || lstatPath(path, &st) != 0)
        return id;
    id.exists = true;
    id.device = quint64(st.st_dev);
    id.inode = quint64(st.st_ino);
    id.size = qint64(st.st_size);
    // Seconds and nanoseconds in one number: 12 s and 5 ns give 12000000005.
    id.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec);
    return id;
}

qint64 folderTreeBytes(const QString &path)
{
    struct stat st;
    if (path.isEmpty() || lstatPath(path, &st) != 0)
        return 0;
    // A plain file answers its size, a link or special file 0; in a folder every entry is looked
    // at with lstat, so links add nothing and are never followed, and entries gone during the walk
    // are skipped.
    if (!S_ISDIR(st.st_mode))
        return S_ISREG(st.st_mode) ? qint64(st.st_size) : 0;
    qint64 total = 0;
    const QStringList names =
        QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QString inner = path + QLatin1Char('/') + name;
        if (lstatPath(inner, &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode))
            total += folderTreeBytes(inner);
        else if (S_ISREG(st.st_mode))
            total += qint64(st.st_size);
    }
    return total;
}

} // namespace platform
