#pragma once

#include <QByteArray>
#include <QString>

namespace recording {

// The whole file; false when it cannot be opened or read.
bool readWholeFile(const QString &path, QByteArray *bytes);

// Writes the bytes beside the file and puts them in its place only when all
// were written, so a failed write leaves the old file as it was.
bool replaceWholeFile(const QString &path, const QByteArray &bytes);

} // namespace recording
