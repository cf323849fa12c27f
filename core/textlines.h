#pragma once

#include <QByteArray>
#include <QList>

// Settings and language files may come from Windows (CR LF), from an editor that
// adds a UTF-8 byte-order mark, or from here (LF). Splits the raw bytes into lines
// without their line ends; a leading byte-order mark is dropped, lines of any
// length stay whole, and a final line end does not produce an empty last line.
QList<QByteArray> splitTextLines(const QByteArray &bytes);
