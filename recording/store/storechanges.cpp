/*
 * Two folder operations that keep names durable and single-name files intact. cutBack truncates a
 * plain file that has exactly one name and syncs it. FolderRenames renames entries within one
 * folder and records each name it frees; before a later rename takes a freed name, the folder is
 * synced, so the earlier rename lasts first. sync clears that record.
 */
#include "recording/store/recordingstore.h"

#include "platform/filereplace.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace recording::store {

namespace {

// Always answers false, with the message "<path>: <reason>".
bool refuse(QString *error, const QString &path, const QString &reason)
{
    if (error)
        *error = QDir::toNativeSeparators(path) + QStringLiteral(": ") + reason;
    return false;
}

} // namespace

bool cutBack(const QString &path, qint64 size, bool *synced, QString *error)
{
    if (synced)
        *synced = false;
    // Never through a link, and a pipe's open must not wait for a reader.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int why = errno;
        // With O_NOFOLLOW, ELOOP means the last component is a symbolic link.
        return refuse(error, path, why == ELOOP ? QStringLiteral("is a link, not a plain file") : qt_error_string(why));
    }
    // Checked on the file opened: another name made meanwhile keeps its bytes.
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        ::close(fd);
        return refuse(error, path, QStringLiteral("is not a plain file with one name"));
    }
    platform::FileWriteCalls &calls = platform::fileWriteCalls();
    if (calls.ftruncate(fd, off_t(size)) != 0) {
        const int why = errno;
        ::close(fd);
        return refuse(error, path, qt_error_string(why));
    }
    // A failed fsync still answers true because the size was already cut; the caller learns of it
    // through *synced and the error text.
    const bool ok = calls.fsync(fd) == 0;
    const int why = errno;
    ::close(fd);
    if (synced)
        *synced = ok;
    if (!ok)
        refuse(error, path, qt_error_string(why) + QStringLiteral(" (fsync)"));
    return true;
}

bool FolderRenames::rename(const QString &fromName, const QString &toName, QString *error)
{
    // Compared as a card's file system compares names.
    const bool freed = std::any_of(m_freed.begin(), m_freed.end(), [&toName](const QString &name) {
        return name.compare(toName, Qt::CaseInsensitive) == 0;
    });
    if (freed && !sync(error))
        return false;
    const QDir dir(m_folder);
    const QString to = dir.filePath(toName);
    if (platform::fileWriteCalls().rename(QFile::encodeName(dir.filePath(fromName)).constData(),
                                          QFile::encodeName(to).constData())
        != 0)
        return refuse(error, to, qt_error_string(errno) + QStringLiteral(" (rename)"));
    // The source name is free now, and a later rename onto it must wait for a folder sync.
    m_freed.push_back(fromName);
    m_pending = true;
    return true;
}

bool FolderRenames::sync(QString *error)
{
    if (!m_pending)
        return true;
    if (!syncFolder(m_folder, error))
        return false;
    // Once the folder is synced, the freed names need no more ordering.
    m_freed.clear();
    m_pending = false;
    return true;
}

} // namespace recording::store
