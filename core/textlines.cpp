#include "core/textlines.h"

QList<QByteArray> splitTextLines(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    int pos = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const int size = bytes.size();
    while (pos < size) {
        int end = bytes.indexOf('\n', pos);
        const int next = end < 0 ? size : end + 1;
        if (end < 0)
            end = size;
        int len = end - pos;
        if (len > 0 && bytes.at(pos + len - 1) == '\r')
            --len;
        lines.append(bytes.mid(pos, len));
        pos = next;
    }
    return lines;
}
