/*
 * Finds and loads the module description file that matches a connected module's signature.
 * descriptionFolders builds the search list in a fixed order: the "Description Path" setting when
 * it is set and not its default, then the user's folder, then the program's folder. Each folder
 * passes through folderPath, so the same folder written two ways is listed only once.
 * ConnectAndLoadDescription runs close, connect, read signature, find file, read description, and
 * closes the client again on each failure after it connects. setChosenDescriptionFolder stores a
 * chosen folder in both the setting and the settings file, and restoreChosenDescriptionFolder
 * reads it back at start-up.
 */
#include "module/moduleconnection.h"

#include "core/cregstring.h"
#include "core/inisettings.h"
#include "core/regstrings.h"
#include "core/runtimepaths.h"
#include "module/tomax_client.h"
#include "module/tomaxtext.h"
#include "platform/documents.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>

namespace {

// Key in the settings file: setChosenDescriptionFolder writes it and
// restoreChosenDescriptionFolder reads it back.
const char kDescriptionKey[] = "DescriptionPath";

// A folder path as the messages show it and the search compares it: native,
// clean, with a trailing "/".
QString folderPath(const QString &folder)
{
    QString path = QDir::cleanPath(platform::nativePath(folder));
    // cleanPath drops a trailing slash, so one is added again; "a/b" and "a/b/" then give the same
    // text, and the contains check in descriptionFolders sees them as one folder.
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

} // namespace

QString descriptionFolder()
{
    // Unlike the search folders, this is not passed through folderPath, so no trailing "/" is
    // added.
    return platform::nativePath(regDescriptionPath.getValue());
}

QString userDescriptionFolder()
{
    return folderPath(platform::commonDocumentsFolder() + QLatin1String("/Tarvik/Evrin-Viewer/Description"));
}

QString programDescriptionFolder()
{
    return folderPath(resolveRuntimePaths(QCoreApplication::applicationDirPath()).dataFolder
                      + QLatin1String("/Description"));
}

QStringList descriptionFolders()
{
    QStringList folders;
    // The default "Description/" beside the program's folder is /usr/Description
    // for an installed program: no place for a user's file, so it is not searched.
    const QString setting = regDescriptionPath.getValue();
    // An empty setting or one equal to its default adds nothing here, so the search starts with
    // the user's folder.
    if (!setting.isEmpty()
        && setting != CRegString::folderDefault(regDescriptionPath.key(), QCoreApplication::applicationFilePath()))
        folders << folderPath(setting);
    for (const QString &folder : {userDescriptionFolder(), programDescriptionFolder()}) {
        // A folder already in the list keeps its earlier place: if the setting names the user's
        // folder, that folder is listed once, first.
        if (!folders.contains(folder))
            folders << folder;
    }
    return folders;
}

void setChosenDescriptionFolder(IniSettings *settings, const QString &folder)
{
    // An empty choice stores the default path and an empty key, so restoreChosenDescriptionFolder
    // later leaves the setting alone.
    regDescriptionPath.setValue(folder.isEmpty()
        ? CRegString::folderDefault(regDescriptionPath.key(), QCoreApplication::applicationFilePath())
        : folderPath(folder));
    if (settings)
        settings->setValue(QLatin1String(kDescriptionKey), folder.isEmpty() ? QString() : folderPath(folder));
}

void restoreChosenDescriptionFolder(const IniSettings *settings)
{
    // With no settings or no key the text is empty and the current setting stays as it is.
    const QString folder = settings ? settings->value(QLatin1String(kDescriptionKey)) : QString();
    if (!folder.isEmpty())
        regDescriptionPath.setValue(folder);
}

QString descriptionFileName(unsigned signature)
{
    // The signature as eight upper-case hex digits with leading zeros: 0x10A04 gives
    // "0x00010A04_0.tmf".
    return QStringLiteral("0x%1_0.tmf").arg(QStringLiteral("%1").arg(signature, 8, 16, QLatin1Char('0')).toUpper());
}

QString findDescriptionFile(const QStringList &folders, unsigned signature)
{
    // The first folder with a match wins, so a file in the chosen folder shadows one in the user's
    // or program's folder.
    for (const QString &folder : folders) {
        const QString file = findDescriptionFile(folder, signature);
        if (!file.isEmpty())
            return file;
    }
    return QString();
}

QString findDescriptionFile(const QString &folder, unsigned signature)
{
    const QString pattern = QStringLiteral("0x%1_*.tmf").arg(QStringLiteral("%1").arg(signature, 8, 16, QLatin1Char('0')).toUpper());
    // Windows matches file names without regard to case; the name order makes
    // the choice the same on every file system.
    const QDir dir(platform::nativePath(folder));
    const QStringList names = dir.entryList({pattern}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        // 11 characters are skipped: "0x", eight hex digits and "_". What remains is, for example,
        // "0.tmf" or "12.tmf".
        const QByteArray rest = name.mid(11).toLatin1();
        long long number = 0;
        // A rest that scanInteger cannot read counts as 0, so such a name is taken like "_0".
        if (!tomaxtext::scanInteger(rest.constData(), 10, &number))
            number = 0;
        if (number == 0)
            return dir.filePath(name);
    }
    return QString();
}

int ConnectAndLoadDescription(ToMaX_Client *client, int port, std::wstring descriptionFolder)
{
    // The single wide-character folder becomes a one-entry list for the list overload.
    return ConnectAndLoadDescription(client, port, QStringList{tomaxtext::pathOfWide(descriptionFolder.c_str())});
}

int ConnectAndLoadDescription(ToMaX_Client *client, int port, const QStringList &descriptionFolders)
{
    // A null client is reported like a failed connect, with 5.
    if (!client)
        return 5;
    // Any earlier connection is closed before connecting anew.
    client->Close();
    if (client->Connect(port) != 0)
        return 5;
    const int signatureResult = client->GetSignature();
    if (signatureResult != 0) {
        client->Close();
        // Every signature error other than 12 is reported as 10.
        return signatureResult == 12 ? 12 : 10;
    }
    const QString file = findDescriptionFile(descriptionFolders, client->SignatureRead);
    if (file.isEmpty()) {
        client->Close();
        return 4;
    }
    // A chosen file that cannot be read leaves no description: not a success.
    const std::wstring path = tomaxtext::widePath(file);
    // A non-zero result is handled like a missing file: the client is closed and the result is 4.
    if (client->Read_Desc_File(path.c_str(), 0, -1) != 0) {
        client->Close();
        return 4;
    }
    // On success the client stays connected for the caller.
    return 0;
}

unsigned GetModuleSignature(ToMaX_Client *client)
{
    // A null client reads as "no signature", 0.
    return client ? client->SignatureRead : 0u;
}
