/*
 * Holds string settings in memory and derives defaults for the folder keys from the program's
 * path. The key table maps each folder key to a suffix. folderDefault climbs two levels up from
 * the program file and appends that suffix, and getValue applies it lazily until setValue
 * overrides it.
 */
#include "core/cregstring.h"

#include <QCoreApplication>

namespace {

struct FolderSuffix
{
    const char *key;
    const char *suffix;
};

const FolderSuffix kFolderSuffixes[] = {
    {"Description Path", "\\Description\\"},
    {"Import Dir.", "\\WorkDir\\ImportDir\\"},
    {"DIAExport Dir.", "\\WorkDir\\ExportDir\\DIADem"},
    {"CSVExport Dir.", "\\WorkDir\\ExportDir\\CSV"},
    {"ASCExport Dir.", "\\WorkDir\\ExportDir\\ASC"},
    {"Config Dir.", "\\Parameter"},
    {"Evrin-Config Dir.", "\\WorkDir\\CfgDir"},
    {"Log Dir.", "\\LogFile"},
    {"CNF Dir.", "\\LogFile"},
    {"Reg Dir.", "\\WorkDir\\ImportDir"},
};

const char *suffixOf(const QString &key)
{
    for (const FolderSuffix &f : kFolderSuffixes) {
        if (key == QLatin1String(f.key))
            return f.suffix;
    }
    return nullptr;
}

int lastSeparator(const QString &path)
{
    return qMax(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
}

} // namespace

CRegString::CRegString(const QString &key, const QString &defaultValue)
    : m_key(key), m_value(defaultValue), m_folderDefaultPending(isFolderKey(key))
{
}

CRegString::CRegString(const QString &key, const QString &defaultValue, const QString &programFilePath)
    : m_key(key), m_value(defaultValue)
{
    if (isFolderKey(key))
        m_value = folderDefault(key, programFilePath);
}

bool CRegString::isFolderKey(const QString &key)
{
    return suffixOf(key) != nullptr;
}

QString CRegString::folderDefault(const QString &key, const QString &programFilePath)
{
    const char *suffix = suffixOf(key);
    if (!suffix)
        return QString();
    // Cut the program file name, then the program's own folder.
    QString parent = programFilePath;
    // Two cuts turn "C:\Tools\App\bin\x.exe" into "C:\Tools\App"; a path without separators leaves
    // an empty parent, so only the suffix remains.
    for (int i = 0; i < 2; ++i) {
        const int cut = lastSeparator(parent);
        parent = cut < 0 ? QString() : parent.left(cut);
    }
    QString tail = QString::fromLatin1(suffix);
    // Mixed or slash-only paths get forward slashes, e.g. "/opt/app/bin/x" with "Import Dir."
    // gives "/opt/app/WorkDir/ImportDir/".
    const bool windowsStyle = !programFilePath.contains(QLatin1Char('/'))
        && programFilePath.contains(QLatin1Char('\\'));
    if (!windowsStyle)
        tail.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return parent + tail;
}

QString CRegString::getValue()
{
    // Without an application object the default is returned unchanged, and the derivation waits
    // for a later call.
    if (m_folderDefaultPending && QCoreApplication::instance()) {
        m_value = folderDefault(m_key, QCoreApplication::applicationFilePath());
        m_folderDefaultPending = false;
    }
    return m_value;
}

int CRegString::setValue(const QString &text)
{
    m_value = text;
    // Clearing the pending flag keeps a later getValue from overwriting the set text; the result
    // is always 0.
    m_folderDefaultPending = false;
    return 0;
}
