#pragma once

#include <QByteArray>
#include <QString>

namespace recording {

// The whole file; false when it cannot be opened or read. Only a plain file
// is read: a link, a pipe or a folder is refused without blocking. `error`,
// when given, receives "<file>: <reason>" on failure.
bool readWholeFile(const QString &path, QByteArray *bytes, QString *error = nullptr);

// Writes the bytes beside the file and puts them in its place only when all
// were written and synced, so a failed write leaves the old file as it was.
// `error`, when given, receives "<file>: <reason>".
bool replaceWholeFile(const QString &path, const QByteArray &bytes);
bool replaceWholeFile(const QString &path, const QByteArray &bytes, QString *error);

} // namespace recording
