#include "recording/store/recordingstore.h"

#include "platform/filereplace.h"
#include "platform/folderentries.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace recording::store {

bool isOwnHiddenName(const QString &fileName)
{
    return fileName.startsWith(QLatin1String(".evrin-"));
}

bool isTemporaryName(const QString &fileName)
{
    return platform::isTemporaryName(fileName);
}

Standing standingOf(const QString &path)
{
    switch (platform::entryKind(path)) {
    case platform::EntryKind::Missing:
        return Standing::Missing;
    case platform::EntryKind::File:
        return platform::plainFileNames(path) > 1 ? Standing::MoreNames : Standing::OneName;
    default:
        return Standing::NotPlain;
    }
}

namespace {

bool failed(QString *error, const QString &path, int code)
{
    if (error)
        *error = path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(code));
    return false;
}

QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

} // namespace

bool removeOwn(const QString &path, QString *error)
{
    switch (standingOf(path)) {
    case Standing::Missing:
        return true;
    case Standing::NotPlain:
        return failed(error, path, EPERM);
    default:
        break;
    }
    if (platform::fileWriteCalls().unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        return failed(error, path, errno);
    return platform::syncFolder(folderOf(path), error);
}

QString moveAside(const QString &path, const QString &suffix, QString *error)
{
    if (standingOf(path) == Standing::Missing || standingOf(path) == Standing::NotPlain) {
        failed(error, path, standingOf(path) == Standing::Missing ? ENOENT : EPERM);
        return QString();
    }
    const QByteArray from = QFile::encodeName(path);
    for (int n = 1; n < 1000; ++n) {
        const QString target = path + suffix + (n == 1 ? QString() : QString::number(n));
        if (platform::fileWriteCalls().renameNoReplace(from.constData(), QFile::encodeName(target).constData()) == 0)
            return platform::syncFolder(folderOf(path), error) ? target : QString();
        if (errno != EEXIST) {
            failed(error, path, errno);
            return QString();
        }
    }
    failed(error, path, EEXIST);
    return QString();
}

bool replaceWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    // A rename puts a new file under the name: other names keep the old one.
    return platform::replaceOwnFile(path, bytes, error);
}

int separateForAppend(const QString &path, QString *error)
{
    return platform::separateFile(path, error);
}

bool appendWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    bool made = false;
    int fd = platform::openForAppend(path, &made, error);
    if (fd < 0)
        return false;
    if (platform::plainFileNames(fd) > 1) {
        platform::closeFile(fd);
        fd = separateForAppend(path, error);
        if (fd < 0)
            return false;
    }
    if (!platform::writeSyncClose(fd, bytes, path, error))
        return false;
    return !made || platform::syncFolder(QFileInfo(path).absolutePath(), error);
}

NewFile::NewFile(const QString &path, Publish how)
    : m_path(path)
    , m_file(new platform::FileReplacement(path))
{
    m_file->setOwnFile(true);
    m_file->setOnlyWhereNothingIs(how == OnlyWhereNothingIs);
}

NewFile::~NewFile() = default;

bool NewFile::open()
{
    const bool ok = m_file->open();
    m_inTheWay = m_file->inTheWay();
    return ok;
}

bool NewFile::write(const char *data, qint64 size)
{
    return m_file->write(data, size);
}

bool NewFile::publish()
{
    const bool ok = m_file->commit();
    m_inTheWay = m_file->inTheWay();
    return ok;
}

void NewFile::discard()
{
    m_file->discard();
}

QString NewFile::errorString() const
{
    return m_file->errorString();
}

} // namespace recording::store
