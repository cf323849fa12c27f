#include "core/runtimepaths.h"

#include "store/filestore.h"
#include "store/userfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>

namespace {

const char kShippedSettings[] = "/Ini/EvrinViewer.ini";
const char kInstalledData[] = "/../share/evrin-viewer";

bool holdsProgramFiles(const QString &folder)
{
    return QFileInfo(folder + QLatin1String(kShippedSettings)).isFile()
        || QFileInfo(folder + QLatin1String("/Lang")).isDir();
}

// The settings are saved by replacing the file, so its folder must be writable too.
bool settingsWritable(const QString &file)
{
    const QFileInfo info(file);
    const QFileInfo folder(info.absolutePath());
    return info.isFile() && info.isWritable() && folder.isDir() && folder.isWritable();
}

// Each missing folder of the path in turn; "<folder>: <reason>" names the
// one that could not be made.
bool makeFolders(const QString &folder, QString *error)
{
    QString failedAt;
    if (store::makeFolders(folder, error, &failedAt))
        return true;
    const int why = errno;
    // The folder that stops it is the one it would be made in: that one the
    // user must change, the missing one does not exist.
    if (error && (why == EACCES || why == EPERM || why == EROFS))
        *error = QStringLiteral("the folder %1 cannot be written (%2)")
                     .arg(QDir::toNativeSeparators(QFileInfo(failedAt).path()), qt_error_string(why));
    return false;
}

} // namespace

QString userConfigFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1String("/Tarvik");
}

RuntimePaths resolveRuntimePaths(const QString &applicationFolder, const QString &userConfig)
{
    RuntimePaths paths;
    paths.dataFolder = applicationFolder;
    if (!holdsProgramFiles(applicationFolder)) {
        const QString installed = QDir::cleanPath(applicationFolder + QLatin1String(kInstalledData));
        if (holdsProgramFiles(installed))
            paths.dataFolder = installed;
    }
    paths.shippedSettingsFile = paths.dataFolder + QLatin1String(kShippedSettings);
    paths.settingsFile = paths.shippedSettingsFile;

    // Beside the binary as long as that works; with no shipped file at all the
    // start fails over the missing file, not over a stale copy in the home.
    const bool besideBinary = paths.dataFolder == applicationFolder;
    if ((besideBinary && settingsWritable(paths.shippedSettingsFile))
        || !QFileInfo(paths.shippedSettingsFile).isFile())
        return paths;
    paths.settingsFile = userConfig + QLatin1String("/EvrinViewer.ini");
    paths.perUserSettings = true;
    return paths;
}

RuntimePaths resolveRuntimePaths(const QString &applicationFolder)
{
    return resolveRuntimePaths(applicationFolder, userConfigFolder());
}

bool createUserSettings(const RuntimePaths &paths, QString *error)
{
    if (!paths.perUserSettings || QFileInfo::exists(paths.settingsFile))
        return true;
    QByteArray bytes;
    if (!store::readWhole(paths.shippedSettingsFile, &bytes, store::Reach::UsersFile, error))
        return false;
    const QString folder = QFileInfo(paths.settingsFile).absolutePath();
    if (!makeFolders(folder, error))
        return false;
    // Two windows starting at once: one makes it, the other finds it made.
    const store::FileLock lock(paths.settingsFile);
    if (lock.timedOut()) {
        if (error)
            *error = lock.busyReason();
        return false;
    }
    if (QFileInfo::exists(paths.settingsFile))
        return true;
    // Written, not copied: a copy would keep the shipped file's read-only mode.
    return store::replaceUsersFile(paths.settingsFile, bytes, error);
}
