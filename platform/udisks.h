#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace platform {

// What UDisks2 last probed on a block device: its Block properties IdType,
// IdUUID, IdLabel, IdVersion and Size, and whether it offers the Filesystem
// interface. The service reads the device as root, so this is how a user
// who may not open the device learns what it holds. It
// keeps that view until the kernel and udev report the device anew, so
// after a file system was written through an opened device it may still
// name the old one.
struct UDisksProbe
{
    bool ok = false; // false: UDisks2 could not be asked
    QString type;    // "vfat", "ext4", "exfat", "ntfs", ...
    QString uuid;    // "1A2B-3C4D" for FAT
    QString label;
    bool filesystem = false;
    QString version; // "FAT12", "FAT16", "FAT32" for FAT
    qint64 size = 0; // of the device, in bytes
};

// Why the desktop's policy (polkit) refused a UDisks2 call, from the D-Bus
// error name the reason text carries.
enum class AuthorizationFault {
    None,          // no authorization error
    NotAuthorized, // refused: a wrong password, or not allowed to this user at all
    Dismissed,     // a password was asked for and the prompt was cancelled
    NoPrompt,      // a password is needed but none could be asked for (no agent)
};

// What card formatting needs of UDisks2, the desktop's disk service: a user
// without root rights unmounts, formats and mounts a removable medium through
// it under the system's policy (polkit). Mounting and, from 2.10, formatting
// a removable medium are granted to the user at the machine; opening a device
// for writing (OpenDevice, what older versions need) takes an administrator's
// password, so a user who is not an administrator cannot get it.
class UDisks
{
public:
    virtual ~UDisks() = default;
    // device: the block device file ("/dev/sdb1"). False with the reason.
    virtual bool unmount(const QString &device, QString *error) = 0;
    // Block.Format with the file system type, its label and extra arguments for mkfs.
    virtual bool format(const QString &device, const QString &type, const QString &label,
                        const QStringList &mkfsArguments, QString *error) = 0;
    // Where the device is mounted now; empty with the reason when it was not.
    // fileSystemType overrides the type UDisks2 probed ("fstype" of
    // Filesystem.Mount); empty: UDisks2's own.
    virtual QString mount(const QString &device, const QString &fileSystemType, QString *error) = 0;
    // The service's version ("2.9.4"); empty with the reason when it cannot be read.
    virtual QString version(QString *error) = 0;
    // Block.OpenDevice for reading and writing, under the system's policy: a
    // descriptor the caller owns and closes; -1 with the reason.
    virtual int openDevice(const QString &device, QString *error) = 0;
    // Block.Rescan: asks the kernel and udev to read the device again, which
    // UDisks2 then takes up a moment later. Never asks the user for consent.
    virtual bool rescan(const QString &device, QString *error) = 0;
    // What UDisks2 shows of the device now.
    virtual UDisksProbe probe(const QString &device, QString *error) = 0;

    // The policy's refusal that a reason given by these calls names.
    static AuthorizationFault authorizationFault(const QString &reason);

    // Whether Block.Format of that version passes "mkfs-args" on to mkfs
    // (from 2.10; older ones drop them and mkfs picks the FAT type itself).
    static bool formatTakesMkfsArguments(const QString &version);
};

// org.freedesktop.UDisks2 on the system bus.
class DBusUDisks : public UDisks
{
public:
    bool unmount(const QString &device, QString *error) override;
    bool format(const QString &device, const QString &type, const QString &label, const QStringList &mkfsArguments,
                QString *error) override;
    QString mount(const QString &device, const QString &fileSystemType, QString *error) override;
    QString version(QString *error) override;
    int openDevice(const QString &device, QString *error) override;
    bool rescan(const QString &device, QString *error) override;
    UDisksProbe probe(const QString &device, QString *error) override;

    // The object path UDisks2 gives a block device file when it cannot be asked:
    // "/org/freedesktop/UDisks2/block_devices/" and the kernel name, every
    // byte but letters, digits and "_" written as "_" and two hex digits.
    static QString fallbackObjectPath(const QString &device);
};

// Remembers the calls ("unmount <device>", "format <device> <type> <label> <arguments>",
// "mount <device>[ <type>]", "open <device>", "rescan <device>"); for tests. A
// non-empty failAt makes the call that starts with it fail, with failReason
// or else that text as the reason.
//
// It keeps UDisks2's view of the device as the real service does: the view
// changes on Format, and after a file system was written through an opened
// device only once Rescan was called and a few probes have passed. Mount
// takes the view's type unless told one and fails when that is not what the
// device holds, naming the mount point the view gives (label, else UUID).
class RecordingUDisks : public UDisks
{
public:
    QStringList calls;
    QString failAt;
    QString failReason; // the failing call's reason; empty: failAt itself
    // UDisks2's view of the device.
    UDisksProbe view{true, QStringLiteral("vfat"), QString(), QStringLiteral("EVREC"), true};
    // The type of what the device holds while it has no FAT boot sector.
    QString formerType = QStringLiteral("vfat");
    // Probes after a Rescan until the view shows what the device holds; -1: never.
    int probesUntilSeen = 2;
    int probes = 0;
    // The version it answers (empty: cannot be read). Below 2.10 format drops
    // the mkfs arguments, as those versions do.
    QString serviceVersion = QStringLiteral("2.10.1");
    // Called on format, e.g. to make the file system on an image for real;
    // gets the arguments mkfs would get.
    std::function<bool(const QString &device, const QString &label, const QStringList &mkfsArguments)> onFormat;
    // Called on openDevice (e.g. to open an image); unset: the method is missing.
    std::function<int(const QString &device)> onOpen;
    // Called after a mount succeeded, e.g. to note it in a made-up mount table.
    std::function<void(const QString &device, const QString &mountPoint)> onMount;
    // The file the service reads and writes for every device: it runs as
    // root and opens what the user may not. Empty: the device file itself.
    // onFormat and onOpen get this file.
    QString deviceImage;

    // A device holding another file system, and UDisks2 seeing it.
    void holds(const QString &type, const QString &uuid, const QString &label);

    bool unmount(const QString &device, QString *error) override;
    bool format(const QString &device, const QString &type, const QString &label, const QStringList &mkfsArguments,
                QString *error) override;
    QString mount(const QString &device, const QString &fileSystemType, QString *error) override;
    QString version(QString *error) override;
    int openDevice(const QString &device, QString *error) override;
    bool rescan(const QString &device, QString *error) override;
    UDisksProbe probe(const QString &device, QString *error) override;

private:
    bool record(const QString &call, QString *error);
    // What a fresh probe of the device finds.
    UDisksProbe probeDevice(const QString &device) const;
    QString served(const QString &device) const { return deviceImage.isEmpty() ? device : deviceImage; }
    int m_untilSeen = -1; // probes until the view is renewed; -1: none pending
};

} // namespace platform
