/*
 * Holds the program's private temporary folder. A ScratchFolder owns a QTemporaryDir through its
 * Folder, which with default settings removes the folder and its contents when destroyed. Files
 * and folders inside it are addressed by name through filePath, and writes make new files through
 * createFreshFile. syncWritten and startWriteBack hand an open descriptor to the platform's write
 * calls.
 */
#include "store/filestore.h"

#include "platform/filereplace.h"
#include "platform/folderentries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

bool syncWritten(int fd, const QString &shownPath, QString *error)
{
    // Only the fsync result decides; the message names shownPath, since the descriptor alone says
    // nothing to a reader.
    if (platform::fileWriteCalls().fsync(fd) == 0)
        return true;
    if (error)
        *error = QStringLiteral("%1: %2 (fsync)").arg(QDir::toNativeSeparators(shownPath), qt_error_string(errno));
    return false;
}

void startWriteBack(int fd)
{
    platform::fileWriteCalls().startWriteBack(fd);
}

struct ScratchFolder::Folder
{
    QTemporaryDir dir;
};

ScratchFolder::ScratchFolder()
    : m_folder(new Folder)
{
}

ScratchFolder::~ScratchFolder() = default;

// The other methods assume a valid folder; errorString says why creating it failed.
bool ScratchFolder::isValid() const
{
    return m_folder->dir.isValid();
}

QString ScratchFolder::errorString() const
{
    return m_folder->dir.errorString();
}

QString ScratchFolder::filePath(const QString &name) const
{
    return m_folder->dir.filePath(name);
}

bool ScratchFolder::write(const QString &name, const QByteArray &bytes, QString *error)
{
    // Nothing else writes here: a new file, never through a link.
    const QString path = filePath(name);
    const int fd = platform::createFreshFile(path, error);
    if (fd < 0)
        return false;
    // A short or failed write closes the descriptor and reports errno from the write.
    if (!platform::writeAll(fd, bytes.constData(), size_t(bytes.size()))) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), qt_error_string(errno));
        ::close(fd);
        return false;
    }
    // A close error is reported the same way as a write error.
    if (::close(fd) != 0) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), qt_error_string(errno));
        return false;
    }
    return true;
}

bool ScratchFolder::makeFolder(const QString &name, QString *error)
{
    const QString path = filePath(name);
    // Mode 0700 keeps the folder to its owner; an existing entry with that name makes mkdir fail
    // with EEXIST.
    if (platform::fileWriteCalls().mkdir(QFile::encodeName(path).constData(), 0700) == 0)
        return true;
    if (error)
        *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), qt_error_string(errno));
    return false;
}

bool ScratchFolder::read(const QString &name, QByteArray *bytes, QString *error)
{
    return readWhole(filePath(name), bytes, Reach::OwnFile, error);
}

} // namespace store
