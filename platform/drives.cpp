/*
 * Answers drive questions through a replaceable DriveInfo: driveInfo() returns whatever
 * setDriveInfo installed, else one static LinuxDriveInfo. The Linux version finds the device
 * mounted exactly at a path by scanning the mountinfo file. It then follows the sysfs block link
 * to read the partition's or disk's removable flag, falling back to USB or MMC in the device path.
 * Sizes, labels and mount points come from QStorageInfo. Paths are normalized first, so
 * "/media/x/", "\media\x" and "/media/x" compare equal.
 */
#include "platform/drives.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace platform {

// mountinfo escapes blanks, tabs, new lines and backslashes as octal.
QString unescapeMountField(const QByteArray &field)
{
    // Example: "/media/my\040card" becomes "/media/my card", octal 040 being a blank; a backslash
    // not followed by three octal digits is copied as it stands.
    QByteArray out;
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int code = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out.append(char(code));
                // Skips the three digits; the loop's ++i then moves past the last one.
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QFile::decodeName(out);
}

namespace {

// Not owned here: whatever setDriveInfo stores must outlive its use through driveInfo().
DriveInfo *g_override = nullptr;

// "/" holds every absolute path; "/media/a" holds "/media/a" and "/media/a/b" but not "/media/ab".
bool holds(const QString &mountPoint, const QString &path)
{
    if (mountPoint == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    return path == mountPoint || path.startsWith(mountPoint + QLatin1Char('/'));
}

} // namespace

QString normalizedDrivePath(const QString &path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // cleanPath folds ".", ".." and doubled slashes; the loop then drops any trailing slash,
    // keeping a lone "/".
    p = QDir::cleanPath(p);
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

LinuxDriveInfo::LinuxDriveInfo(const QString &mountInfoFile, const QString &sysRoot)
    : m_mountInfoFile(mountInfoFile)
    , m_sysRoot(sysRoot)
{
}

QString LinuxDriveInfo::deviceMountedAt(const QString &path) const
{
    QString wanted = normalizedDrivePath(path);
    // Resolves symbolic links so the path can match mountinfo; for a path that does not exist
    // canonicalFilePath is empty and the normalized path is used.
    const QString canonical = QFileInfo(wanted).canonicalFilePath();
    if (!canonical.isEmpty())
        wanted = canonical;

    // An unreadable file gives an empty device, which isRemovableDevice treats as not removable.
    QFile file(m_mountInfoFile);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QString device;
    // The last line that mounts there wins: it hides the earlier ones.
    for (const QByteArray &line : file.readAll().split('\n')) {
        // Field 3 (index 2) is "major:minor", field 5 (index 4) the mount point; blanks inside
        // mount points are escaped, so splitting on blanks keeps them whole.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 5)
            continue;
        if (normalizedDrivePath(unescapeMountField(fields.at(4))) == wanted)
            device = QString::fromLatin1(fields.at(2));
    }
    return device;
}

bool LinuxDriveInfo::isRemovableDevice(const QString &majorMinor) const
{
    if (majorMinor.isEmpty() || majorMinor.startsWith(QLatin1String("0:")))
        return false; // no block device behind it (tmpfs, network, ...)
    // For "8:1" this is /sys/dev/block/8:1, a link whose canonical path is the device's sysfs
    // folder.
    const QString link = m_sysRoot + QStringLiteral("/dev/block/") + majorMinor;
    const QString device = QFileInfo(link).canonicalFilePath();
    if (device.isEmpty())
        return false;
    const auto flagIn = [](const QString &folder) {
        QFile f(folder + QStringLiteral("/removable"));
        return f.open(QIODevice::ReadOnly) && f.readAll().trimmed() == "1";
    };
    // A partition has no flag of its own; its disk has.
    if (flagIn(device) || flagIn(QFileInfo(device).path()))
        return true;
    // Else removable when the resolved device path runs through a USB or MMC node.
    return device.contains(QLatin1String("/usb")) || device.contains(QLatin1String("/mmc"));
}

bool LinuxDriveInfo::isRemovableRoot(const QString &path) const
{
    if (path.trimmed().isEmpty())
        return false;
    return isRemovableDevice(deviceMountedAt(path));
}

QString LinuxDriveInfo::mountPointOf(const QString &path) const
{
    // rootPath is the mount point of the file system holding path, normalized like every other
    // path here.
    const QStorageInfo storage(normalizedDrivePath(path));
    return storage.isValid() ? normalizedDrivePath(storage.rootPath()) : QString();
}

QString LinuxDriveInfo::volumeLabel(const QString &path) const
{
    const QStorageInfo storage(normalizedDrivePath(path));
    return storage.isValid() ? storage.name() : QString();
}

qint64 LinuxDriveInfo::freeBytes(const QString &path) const
{
    const QStorageInfo storage(normalizedDrivePath(path));
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

qint64 DriveInfo::totalBytes(const QString &) const
{
    // Default for implementations that cannot tell a size.
    return -1;
}

qint64 LinuxDriveInfo::totalBytes(const QString &path) const
{
    const QStorageInfo storage(normalizedDrivePath(path));
    return storage.isValid() ? storage.bytesTotal() : -1;
}

qint64 FakeDriveInfo::totalBytes(const QString &path) const
{
    const QString p = normalizedDrivePath(path);
    // Compares normalized keys one by one, so a table key "/media/a/" still answers "/media/a"; a
    // plain hash lookup would need the exact spelling.
    for (auto it = totals.begin(); it != totals.end(); ++it) {
        if (normalizedDrivePath(it.key()) == p)
            return it.value();
    }
    return -1;
}

bool FakeDriveInfo::isRemovableRoot(const QString &path) const
{
    const QString p = normalizedDrivePath(path);
    for (const QString &root : removableRoots) {
        if (normalizedDrivePath(root) == p)
            return true;
    }
    return false;
}

QString FakeDriveInfo::mountPointOf(const QString &path) const
{
    const QString p = normalizedDrivePath(path);
    // Longest holder wins: with {"/", "/media/a"}, "/media/a/x" gives "/media/a"; a path no entry
    // holds gives empty.
    QString best;
    for (const QString &m : mountPoints) {
        const QString mp = normalizedDrivePath(m);
        if (holds(mp, p) && mp.size() > best.size())
            best = mp;
    }
    return best;
}

DriveInfo &driveInfo()
{
    // Built on first use, reading /proc/self/mountinfo and /sys.
    static LinuxDriveInfo system;
    return g_override ? *g_override : system;
}

void setDriveInfo(DriveInfo *info)
{
    // nullptr sends driveInfo() back to the system instance.
    g_override = info;
}

} // namespace platform
