#pragma once

#include <QByteArray>
#include <QList>

#include <cstring>

// Settings and language files may come from Windows (CR LF), from an editor that
// adds a UTF-8 byte-order mark, or from here (LF). Splits the raw bytes into lines
// without their line ends; a leading byte-order mark is dropped, lines of any
// length stay whole, and a final line end does not produce an empty last line.
QList<QByteArray> splitTextLines(const QByteArray &bytes);

// The lines of `size` bytes at `data`, one at a time, as forEachTextLine gives
// them but without looking for a byte-order mark: for a text read in pieces
// that end at a line end.
template <class Line>
void forEachLineOf(const char *data, int size, Line &&line)
{
    int pos = 0;
    while (pos < size) {
        const void *lf = std::memchr(data + pos, '\n', std::size_t(size - pos));
        const int end = lf ? int(static_cast<const char *>(lf) - data) : size;
        int len = end - pos;
        if (len > 0 && data[pos + len - 1] == '\r')
            --len;
        line(data + pos, len);
        pos = lf ? end + 1 : size;
    }
}

// The same lines one at a time, without a list (a large file's lines would
// take more memory than its bytes): line(const char *data, int length) for
// each, a view into `bytes`.
template <class Line>
void forEachTextLine(const QByteArray &bytes, Line &&line)
{
    const int skip = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    forEachLineOf(bytes.constData() + skip, bytes.size() - skip, line);
}
