#include "recording/output/wholefile.h"

#include "platform/filereplace.h"

#include <QFile>

namespace recording {

bool readWholeFile(const QString &path, QByteArray *bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

bool replaceWholeFile(const QString &path, const QByteArray &bytes)
{
    return platform::replaceFile(path, bytes);
}

bool replaceWholeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    return platform::replaceFile(path, bytes, error);
}

} // namespace recording
