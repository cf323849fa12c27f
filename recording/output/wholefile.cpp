#include "recording/output/wholefile.h"

#include "platform/filereplace.h"
#include "platform/folderentries.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace recording {

bool readWholeFile(const QString &path, QByteArray *bytes, QString *error)
{
    const int fd = platform::openPlainFile(path, error);
    if (fd < 0)
        return false;
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (error)
            *error = QDir::toNativeSeparators(path) + QStringLiteral(": ") + file.errorString();
        return false;
    }
    *bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QDir::toNativeSeparators(path) + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

bool replaceWholeFile(const QString &path, const QByteArray &bytes)
{
    return platform::replaceOwnFile(path, bytes);
}

bool replaceWholeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    return platform::replaceOwnFile(path, bytes, error);
}

} // namespace recording
