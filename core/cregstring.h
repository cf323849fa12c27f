#pragma once

#include <QString>

// A named string setting with a default, kept in memory only: every start begins
// with the default, and setValue lasts until the process ends.
//
// The folder settings ("Import Dir.", "Description Path", ...) default to a folder
// beside the program's folder. The objects are made before main, when the program
// path is not known yet, so that default is derived from
// QCoreApplication::applicationFilePath() on the first getValue after the
// application object exists (unless setValue came first).
class CRegString
{
public:
    CRegString(const QString &key, const QString &defaultValue);
    // With a known program file: the folder default is derived at once.
    CRegString(const QString &key, const QString &defaultValue, const QString &programFilePath);
    virtual ~CRegString() = default;

    CRegString(const CRegString &) = delete;
    CRegString &operator=(const CRegString &) = delete;

    QString key() const { return m_key; }
    QString getValue();
    int setValue(const QString &text);

    // The default of a folder setting for this program file: the parent of the
    // program's folder followed by the key's suffix. The suffix takes the
    // separator of the program path ("\" for "C:\Tools\App\bin\x.exe", "/" for a
    // path of this machine), so a stored Windows path keeps its exact text.
    // Empty for keys that are no folder setting.
    static QString folderDefault(const QString &key, const QString &programFilePath);
    static bool isFolderKey(const QString &key);

private:
    QString m_key;
    QString m_value;
    bool m_folderDefaultPending = false;
};
