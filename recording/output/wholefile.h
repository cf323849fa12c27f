#pragma once

#include <QByteArray>
#include <QString>

namespace recording {

// The whole file; false when it cannot be opened or read.
bool readWholeFile(const QString &path, QByteArray *bytes);

// Writes the bytes beside the file and puts them in its place only when all
// were written and synced, so a failed write leaves the old file as it was.
// `error`, when given, receives "<file>: <reason>".
bool replaceWholeFile(const QString &path, const QByteArray &bytes);
bool replaceWholeFile(const QString &path, const QByteArray &bytes, QString *error);

} // namespace recording
