/*
 * Builds the list form of forEachTextLine by copying each line's view out of bytes.
 */
#include "core/textlines.h"

QList<QByteArray> splitTextLines(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    forEachTextLine(bytes, [&](const char *line, int length) {
        lines.append(bytes.mid(int(line - bytes.constData()), length));
    });
    return lines;
}
