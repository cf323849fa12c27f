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
    const QString v = value(key);
    return v.isEmpty() ? QStringLiteral("C:\\") : v;
}

QString IniSettings::nativePathValue(const QString &key) const
{
    return platform::nativePath(pathValue(key));
}

void IniSettings::setPathValue(const QString &key, const QString &path)
{
    // Unchanged, the stored text stays as it is (and an absent key absent).
    if (platform::nativePath(pathValue(key)) != path)
        setValue(key, path);
}

void IniSettings::setValue(const QString &key, const QString &value)
{
    // Shut-down writes every folder key back: an unchanged one must not
    // overwrite what another window saved meanwhile.
    const QPair<QString, QString> *current = findEntry(m_entries, key);
    if (current ? current->second == value : value == this->value(key))
        return;
    bool found = false;
    for (auto &entry : m_entries) {
        if (entry.first == key) {
            entry.second = value;
            found = true;
            break;
        }
    }
    if (!found)
        m_entries.append({key, value});
    if (!m_changed.contains(key))
        m_changed.append(key);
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
    // written from what we hold; one that exists but cannot be read is not
    // replaced.
    Entries merged;
    if (info.exists()) {
        QString error;
        if (!readEntries(m_iniPath, &merged, &error)) {
            m_errorString = QDir::toNativeSeparators(m_iniPath) + QLatin1String(": ") + error;
            return false;
        }
        for (const QString &key : qAsConst(m_changed)) {
            const QString value = findEntry(m_entries, key)->second;
            bool found = false;
            for (auto &entry : merged) {
                if (entry.first == key) {
                    entry.second = value;
                    found = true;
                    break;
                }
            }
            if (!found)
                merged.append({key, value});
        }
    } else {
        merged = m_entries;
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
    m_entries = merged;
    m_changed.clear();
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
