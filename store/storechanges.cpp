/*
 * Changes existing entries of a recording folder. cutBack shortens a plain file and syncs it.
 * FolderRenames renames inside one folder, routing each rename through renameorder so that a freed
 * name is not taken before its rename is durable. It remembers whether any rename happened since
 * the last sync, so a caller makes its renames first and then calls sync once.
 */
#include "store/filestore.h"

#include "platform/filereplace.h"
#include "store/renameorder.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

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
    platform::FileWriteCalls &calls = platform::fileWriteCalls();
    // With O_NOFOLLOW a link makes the open fail with ELOOP, which is reported below as a link.
    const int fd = calls.openForWriting(QFile::encodeName(path).constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        const int why = errno;
        return refuse(error, path, why == ELOOP ? QStringLiteral("is a link, not a plain file") : qt_error_string(why));
    }
    // Checked on the file opened: another name made meanwhile keeps its bytes.
    struct stat st;
    // A file with more than one name is refused, so truncating cannot shorten the bytes seen under
    // another name.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        ::close(fd);
        return refuse(error, path, QStringLiteral("is not a plain file with one name"));
    }
    if (calls.ftruncate(fd, off_t(size)) != 0) {
        const int why = errno;
        ::close(fd);
        return refuse(error, path, qt_error_string(why));
    }
    const bool ok = calls.fsync(fd) == 0;
    // errno is taken before close can change it.
    const int why = errno;
    ::close(fd);
    if (synced)
        *synced = ok;
    if (!ok)
        refuse(error, path, qt_error_string(why) + QStringLiteral(" (fsync)"));
    // Once truncated, the call succeeds even if fsync failed; synced stays false and error holds
    // the fsync reason.
    return true;
}

bool FolderRenames::rename(const QString &fromName, const QString &toName, QString *error)
{
    const QDir dir(m_folder);
    const QString from = dir.filePath(fromName);
    const QString to = dir.filePath(toName);
    // One rule for every rename: a name an earlier one freed waits for it.
    if (!renameorder::beforeTaking(to, error))
        return false;
    if (platform::fileWriteCalls().rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData())
        != 0)
        return refuse(error, to, qt_error_string(errno) + QStringLiteral(" (rename)"));
    // Noted only after the rename succeeded, with full paths, so the order list sees only renames
    // that happened.
    renameorder::renamed(from, to);
    m_pending = true;
    return true;
}

bool FolderRenames::sync(QString *error)
{
    if (!m_pending)
        return true;
    // On failure m_pending stays set, so a later sync tries the folder again.
    if (!syncFolder(m_folder, error))
        return false;
    m_pending = false;
    return true;
}

} // namespace store
