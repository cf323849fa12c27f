#pragma once

#include <QSet>
#include <QString>
#include <QHash>

namespace platform {

// A mount point field of /proc/self/mountinfo with its octal escapes (blanks,
// tabs, new lines, backslashes) undone.
QString unescapeMountField(const QByteArray &field);

// What the program asks about drives. A "removable root" is where a card or
// stick is mounted: writing a recording there would put it on the medium the
// logger records to.
class DriveInfo
{
public:
    virtual ~DriveInfo() = default;
    // True when path is the mount point of a removable medium (not a folder
    // below it).
    virtual bool isRemovableRoot(const QString &path) const = 0;
    // The mount point that holds path; empty when none is known.
    virtual QString mountPointOf(const QString &path) const = 0;
    virtual QString volumeLabel(const QString &path) const = 0;
    // -1 when unknown.
    virtual qint64 freeBytes(const QString &path) const = 0;
    // Size of the file system mounted at path; -1 when unknown.
    virtual qint64 totalBytes(const QString &path) const;
};

// Linux: a mount point (from mountinfo) of a block device whose sysfs
// "removable" flag is 1, or that sits on USB or MMC. The two files are
// parameters so that tests can give a made-up system.
class LinuxDriveInfo : public DriveInfo
{
public:
    explicit LinuxDriveInfo(const QString &mountInfoFile = QStringLiteral("/proc/self/mountinfo"),
                            const QString &sysRoot = QStringLiteral("/sys"));
    bool isRemovableRoot(const QString &path) const override;
    QString mountPointOf(const QString &path) const override;
    QString volumeLabel(const QString &path) const override;
    qint64 freeBytes(const QString &path) const override;
    qint64 totalBytes(const QString &path) const override;

    // "major:minor" of the file system mounted exactly at path; empty when path
    // is no mount point.
    QString deviceMountedAt(const QString &path) const;
    bool isRemovableDevice(const QString &majorMinor) const;

private:
    QString m_mountInfoFile;
    QString m_sysRoot;
};

// Answers from tables, for tests.
class FakeDriveInfo : public DriveInfo
{
public:
    QSet<QString> removableRoots;
    QHash<QString, QString> labels;
    // Mount points to answer mountPointOf with: the longest that holds the path.
    QSet<QString> mountPoints;

    bool isRemovableRoot(const QString &path) const override;
    QString mountPointOf(const QString &path) const override;
    QString volumeLabel(const QString &path) const override { return labels.value(path); }
    qint64 freeBytes(const QString &) const override { return -1; }
    QHash<QString, qint64> totals;
    qint64 totalBytes(const QString &path) const override;
};

// The instance in use; setDriveInfo(nullptr) goes back to the system's. The
// caller keeps ownership of what it sets.
DriveInfo &driveInfo();
void setDriveInfo(DriveInfo *info);

// A path without a trailing "/" (except for "/"), "\" turned into "/".
QString normalizedDrivePath(const QString &path);

} // namespace platform
