/*
 * Finds the first character that Latin-1 cannot hold and builds the translated refusal message
 * from it.
 */
#include "latin1text.h"

#include "core/translation.h"

namespace recording {

QString firstCharacterOutsideLatin1(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() <= 0xff)
            continue;
        // A valid surrogate pair is returned whole, while a lone surrogate is returned by itself.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            return text.mid(i, 2);
        return QString(c);
    }
    return QString();
}

QString latin1RefusalText(const QString &text)
{
    const QString c = firstCharacterOutsideLatin1(text);
    if (c.isEmpty())
        return QString();
    // The message gets the full text as its first argument and the offending character as its
    // second.
    return tk("Tk:Evrin-Viewer:NAME_NOT_LATIN1").arg(text, c);
}

} // namespace recording
