#pragma once

#include <QPair>
#include <QString>
#include <QVector>

// The store of "EvrinViewer.ini": flat "key=value" lines, no sections. Keys are
// matched exactly; the store never adds a key, so every key that is written back
// must already stand in the installed file. Text is Latin-1 both ways.
class IniSettings
{
public:
    // baseFolderArgument: the base folder from the command line, or empty;
    // applicationFolder: the folder of the program file. Without an argument
    // the settings file and the base folder are those of resolveRuntimePaths.
    IniSettings(const QString &baseFolderArgument, const QString &applicationFolder);

    QString value(const QString &key) const;
    // Like value, but "C:\" when the key is absent or empty.
    QString pathValue(const QString &key) const;
    // A folder or file setting as a path of this machine: pathValue read
    // through platform::nativePath, so a stored "C:\" is the home folder.
    // The one way every path setting is read.
    QString nativePathValue(const QString &key) const;
    // Stores a path read with nativePathValue: the stored text stays as it
    // was while the path is still the one it reads as.
    void setPathValue(const QString &key, const QString &path);
    // Replaces the value of the first entry with this key; an absent key is not added.
    void setValue(const QString &key, const QString &value);
    // Replaces the settings file atomically; false (old file left whole) on any failure.
    bool save();
    // Why the last load or save failed; empty after success.
    QString errorString() const { return m_errorString; }

    bool isEmpty() const { return m_entries.isEmpty(); }
    // False when the settings file could not be read at all.
    bool fileRead() const { return m_fileRead; }

    QString iniPath() const { return m_iniPath; }
    // The folder of the read-only files (languages, examples): the argument, or
    // the program's data folder.
    QString baseFolder() const { return m_baseFolder; }
    QString commonDocumentsFolder() const { return m_commonDocumentsFolder; }
    // Common documents folder + "\Tarvik\Config\" (native separators, trailing "/").
    QString configFolder() const;
    QString configVersion() const;
    QString descVersion() const { return m_descVersion; }

    const QVector<QPair<QString, QString>> &entries() const { return m_entries; }

private:
    void readSettingsFile(const QString &path);
    void readVersionFile(const QString &path);

    QVector<QPair<QString, QString>> m_entries;
    QString m_iniPath;
    QString m_baseFolder;
    QString m_commonDocumentsFolder;
    QString m_configVersion;
    QString m_descVersion;
    QString m_errorString;
    bool m_fileRead = false;
};

// The one store of the program; created by the main window, never deleted.
extern IniSettings *g_iniSettings;
