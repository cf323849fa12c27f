#include "core/inisettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/runtimepaths.h"
#include "core/textlines.h"
#include "platform/documents.h"
#include "platform/filereplace.h"
#include "platform/paths.h"

IniSettings *g_iniSettings = nullptr;

namespace {

const char kIniName[] = "\\Ini\\EvrinViewer.ini";
const char kVersionName[] = "Config\\Version.txt";

// The text between the first "=" and the next "=" (or the line's end).
QString secondPart(const QByteArray &line)
{
    const int eq = line.indexOf('=');
    if (eq < 0)
        return QString();
    const int next = line.indexOf('=', eq + 1);
    return QString::fromLatin1(line.mid(eq + 1, next < 0 ? -1 : next - eq - 1));
}

using Entries = QVector<QPair<QString, QString>>;

// The "key=value" lines of a settings file; false (and why) when it cannot be read.
bool readEntries(const QString &path, Entries *entries, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFile::NoError) {
        *error = file.errorString();
        return false;
    }
    for (const QByteArray &line : splitTextLines(bytes)) {
        const int eq = line.indexOf('=');
        if (eq < 0)
            continue;
        // The value is all the text after the first "=", so a folder name that
        // holds "=" survives a save.
        entries->append({QString::fromLatin1(line.left(eq)), QString::fromLatin1(line.mid(eq + 1))});
    }
    return true;
}

const QPair<QString, QString> *findEntry(const Entries &entries, const QString &key)
{
    for (const auto &entry : entries) {
        if (entry.first == key)
            return &entry;
    }
    return nullptr;
}

// Sets the first entry with this key, or adds one at the end.
void putEntry(Entries &entries, const QString &key, const QString &value)
{
    for (auto &entry : entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    entries.append({key, value});
}

void removeEntry(Entries &entries, const QString &key)
{
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).first == key) {
            entries.remove(i);
            return;
        }
    }
}

// A number setting as every reader takes it: 0 for a text that is none.
int numberOf(const QString &text)
{
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    return ok ? number : 0;
}

QString pathOf(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("C:\\") : text;
}

} // namespace

IniSettings::IniSettings(const QString &baseFolderArgument, const QString &applicationFolder)
{
    m_commonDocumentsFolder = platform::commonDocumentsFolder();
    if (!baseFolderArgument.isEmpty()) {
        m_iniPath = platform::joinPath(baseFolderArgument, QString::fromLatin1(kIniName));
        m_baseFolder = baseFolderArgument;
        const int cut = qMax(baseFolderArgument.lastIndexOf(QLatin1Char('\\')),
                             baseFolderArgument.lastIndexOf(QLatin1Char('/')));
        const QString parent = cut < 0 ? QString() : baseFolderArgument.left(cut + 1);
        readVersionFile(platform::joinPath(parent, QString::fromLatin1(kVersionName)));
    } else {
        const RuntimePaths paths = resolveRuntimePaths(applicationFolder);
        m_iniPath = paths.settingsFile;
        m_baseFolder = paths.dataFolder;
        // Installed with the program's other read-only files.
        readVersionFile(platform::joinPath(paths.dataFolder, QString::fromLatin1(kVersionName)));
        // Without a copy of their own the user still starts with the shipped
        // settings; saving them then reports why it fails.
        if (!createUserSettings(paths)) {
            readSettingsFile(paths.shippedSettingsFile);
            return;
        }
        if (paths.perUserSettings) {
            // Keys a copy from an older version (or an edited one) lacks.
            m_shippedPath = paths.shippedSettingsFile;
            QString ignored;
            readEntries(m_shippedPath, &m_defaults, &ignored);
        }
    }
    readSettingsFile(m_iniPath);
}

void IniSettings::readVersionFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = splitTextLines(file.readAll());
    if (lines.size() > 0)
        m_configVersion = secondPart(lines.at(0));
    if (lines.size() > 1)
        m_descVersion = secondPart(lines.at(1));
}

void IniSettings::readSettingsFile(const QString &path)
{
    m_fileRead = readEntries(path, &m_entries, &m_errorString);
    m_saved = m_entries;
    m_lastFile = m_entries;
}

QString IniSettings::value(const QString &key) const
{
    const QPair<QString, QString> *entry = findEntry(m_entries, key);
    if (!entry)
        entry = findEntry(m_defaults, key);
    return entry ? entry->second : QString();
}

QString IniSettings::pathValue(const QString &key) const
{
    return pathOf(value(key));
}

QString IniSettings::nativePathValue(const QString &key) const
{
    return platform::nativePath(pathValue(key));
}

QString IniSettings::readValue(const QString &key) const
{
    const QPair<QString, QString> *entry = findEntry(m_saved, key);
    if (!entry)
        entry = findEntry(m_defaults, key);
    return entry ? entry->second : QString();
}

void IniSettings::dropChange(const QString &key)
{
    m_changed.removeAll(key);
    m_tidied.removeAll(key);
    if (const QPair<QString, QString> *saved = findEntry(m_saved, key))
        putEntry(m_entries, key, saved->second);
    else
        removeEntry(m_entries, key);
}

void IniSettings::setPathValue(const QString &key, const QString &path)
{
    // Unchanged, the stored text stays as it is (and an absent key absent).
    const QString read = readValue(key);
    if (path == read || path == pathOf(read) || path == platform::nativePath(pathOf(read))) {
        dropChange(key);
        return;
    }
    if (path != value(key) && path != nativePathValue(key))
        setValue(key, path);
}

void IniSettings::setValue(const QString &key, const QString &value)
{
    // Shut-down writes every folder key back: what this window read is no
    // change, whatever another window saved meanwhile.
    if (value == readValue(key)) {
        dropChange(key);
        return;
    }
    putEntry(m_entries, key, value);
    m_tidied.removeAll(key);
    if (!m_changed.contains(key))
        m_changed.append(key);
}

void IniSettings::tidyValue(const QString &key, const QString &text)
{
    // A key the file lacks stays absent: its value comes from elsewhere.
    if (text == readValue(key) || !findEntry(m_saved, key)) {
        dropChange(key);
        return;
    }
    putEntry(m_entries, key, text);
    m_changed.removeAll(key);
    if (!m_tidied.contains(key))
        m_tidied.append(key);
}

void IniSettings::setNumberValue(const QString &key, int value)
{
    const QString text = QString::number(value);
    if (numberOf(readValue(key)) == value)
        tidyValue(key, text);
    else
        setValue(key, text);
}

void IniSettings::setSwitchValue(const QString &key, bool on)
{
    const QString text = on ? QStringLiteral("1") : QStringLiteral("0");
    if ((numberOf(readValue(key)) != 0) == on)
        tidyValue(key, text);
    else
        setValue(key, text);
}

bool IniSettings::save()
{
    // A file that could not be read is never replaced by what little we hold.
    if (!m_fileRead) {
        m_errorString = QStringLiteral("%1 was not read, so it is not rewritten").arg(m_iniPath);
        return false;
    }
    const QFileInfo info(m_iniPath);
    if (info.exists() && !info.isWritable()) {
        m_errorString = QStringLiteral("%1 is read-only").arg(m_iniPath);
        return false;
    }
    // The file as it is now (another window may have saved since we read
    // it), with only our own changes applied. A file that has gone is
    // written as we last saw it; one that exists but cannot be read is not
    // replaced.
    Entries merged;
    if (info.exists()) {
        QString error;
        if (!readEntries(m_iniPath, &merged, &error)) {
            m_errorString = QDir::toNativeSeparators(m_iniPath) + QLatin1String(": ") + error;
            return false;
        }
    } else {
        merged = m_lastFile;
    }
    for (const QString &key : qAsConst(m_changed))
        putEntry(merged, key, findEntry(m_entries, key)->second);
    // Rewritten only where nobody changed the text since we read it.
    QStringList tidied;
    for (const QString &key : qAsConst(m_tidied)) {
        const QPair<QString, QString> *now = findEntry(merged, key);
        if (now && now->second == findEntry(m_saved, key)->second) {
            putEntry(merged, key, findEntry(m_entries, key)->second);
            tidied.append(key);
        }
    }
    QByteArray bytes;
    for (const auto &entry : qAsConst(merged)) {
        bytes += entry.first.toLatin1();
        bytes += '=';
        bytes += entry.second.toLatin1();
        bytes += "\r\n";
    }
    // Reading strips a leading byte-order mark; a first key that starts with
    // those bytes itself keeps them only behind a mark of its own.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.prepend("\xEF\xBB\xBF");
    if (!platform::replaceFile(m_iniPath, bytes, &m_errorString))
        return false;
    // What the window reads stays as it was: another window's values in the
    // file are not taken in, so they never look like changes of ours.
    for (const QString &key : qAsConst(m_changed) + tidied)
        putEntry(m_saved, key, findEntry(m_entries, key)->second);
    const QStringList pending = m_tidied;
    for (const QString &key : pending) {
        if (!tidied.contains(key))
            dropChange(key);
    }
    m_lastFile = merged;
    m_changed.clear();
    m_tidied.clear();
    m_errorString.clear();
    return true;
}

QString IniSettings::configFolder() const
{
    return platform::joinPath(m_commonDocumentsFolder, QStringLiteral("\\Tarvik\\Config\\"));
}

QString IniSettings::configVersion() const
{
    return m_configVersion.isEmpty() ? value(QStringLiteral("ConfigVersion")) : m_configVersion;
}
