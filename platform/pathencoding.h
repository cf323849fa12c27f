#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// A path is the system's name, bytes on Linux, which a desktop writes as
// UTF-8 whatever LANG says. Qt turns paths into those bytes through the
// locale's codec (QFile::encodeName/decodeName, QDir, QFileInfo, the file
// dialog); this makes that codec UTF-8 in every environment (LANG=C too) and
// lossless: a byte that is not part of valid UTF-8 (a folder name an archive
// made) is carried in the string as the lone surrogate U+DC80..U+DCFF and
// becomes the same byte again, so such a folder opens as itself.
// Called by main and every test main before any path is used.
void setupPathEncoding();

// The conversions of that codec, for tests and callers that hold raw names.
QString decodeSystemName(const QByteArray &bytes);
QByteArray encodeSystemName(const QString &name);

} // namespace platform
