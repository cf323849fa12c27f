/*
 * Reads a file whole, or replaces it whole through QSaveFile so that the old contents stay until
 * the commit succeeds.
 */
#include "recording/wholefile.h"

#include <QFile>
#include <QSaveFile>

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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A short write cancels, which leaves the old file untouched.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace recording
