/*
 * Turns paths stored in Windows form into paths of this machine. nativePath swaps backslashes for
 * slashes and maps any drive letter onto the home folder. joinPath passes its folder through
 * nativePath, and isDriveRoot uses the same drive-letter test.
 */
#include "platform/paths.h"

#include <QDir>

namespace platform {

namespace {

// Needs a letter, a colon, then either the end or a separator, so "C:x" or "1:" is not taken as a
// drive letter and passes through unchanged.
bool hasDriveLetter(const QString &s)
{
    return s.size() >= 2 && s.at(1) == QLatin1Char(':') && s.at(0).isLetter()
        && (s.size() == 2 || s.at(2) == QLatin1Char('\\') || s.at(2) == QLatin1Char('/'));
}

} // namespace

bool isDriveRoot(const QString &stored)
{
    return hasDriveLetter(stored) && stored.size() <= 3;
}

QString nativePath(const QString &stored)
{
    QString p = stored;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (hasDriveLetter(p)) {
        // After the swap, "C:\Data\x" is "C:/Data/x": rest drops its leading slash and becomes
        // "Data/x", which is appended to the home folder.
        QString rest = p.mid(2);
        while (rest.startsWith(QLatin1Char('/')))
            rest.remove(0, 1);
        const QString home = QDir::homePath();
        if (rest.isEmpty())
            return home.endsWith(QLatin1Char('/')) ? home : home + QLatin1Char('/');
        return home + QLatin1Char('/') + rest;
    }
    return p;
}

QString joinPath(const QString &folder, const QString &storedName)
{
    QString a = nativePath(folder);
    QString b = storedName;
    b.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The size check keeps a lone "/" as it is, so joining onto the root gives "/name" and not a
    // relative name.
    while (a.endsWith(QLatin1Char('/')) && a.size() > 1)
        a.chop(1);
    while (b.startsWith(QLatin1Char('/')))
        b.remove(0, 1);
    if (a.isEmpty())
        return b;
    if (a == QLatin1String("/"))
        return a + b;
    return a + QLatin1Char('/') + b;
}

} // namespace platform
