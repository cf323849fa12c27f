/*
 * Cleans a name for a line-based file: line breaks become one blank between kept characters, other
 * control characters vanish, and the ends are trimmed.
 */
#include "plot/storedtext.h"

namespace {

bool isLineBreak(QChar c)
{
    const ushort u = c.unicode();
    return u == '\n' || u == '\r' || u == '\t' || u == '\v' || u == '\f' || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool isControl(QChar c)
{
    const ushort u = c.unicode();
    return u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F);
}

} // namespace

QString cleanStoredName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    bool blankPending = false;
    for (const QChar c : name) {
        // Tested before isControl, since tab, newline and 0x85 also fall in its ranges and would
        // otherwise vanish without a blank.
        if (isLineBreak(c)) {
            blankPending = true;
            continue;
        }
        if (isControl(c))
            continue;
        // So "a\r\nb" gives "a b".
        if (blankPending && !out.isEmpty() && !out.endsWith(QLatin1Char(' ')))
            out += QLatin1Char(' ');
        blankPending = false;
        out += c;
    }
    return out.trimmed();
}

