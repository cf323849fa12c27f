#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace platform {

// What card formatting needs of UDisks2, the desktop's disk service: a user
// without root rights unmounts, formats and mounts a removable medium through
// it, and the desktop's policy asks for consent as a file manager's would.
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
    virtual QString mount(const QString &device, QString *error) = 0;
    // The service's version ("2.9.4"); empty with the reason when it cannot be read.
    virtual QString version(QString *error) = 0;
    // Block.OpenDevice for reading and writing, under the desktop's policy: a
    // descriptor the caller owns and closes; -1 with the reason.
    virtual int openDevice(const QString &device, QString *error) = 0;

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
    QString mount(const QString &device, QString *error) override;
    QString version(QString *error) override;
    int openDevice(const QString &device, QString *error) override;

    // The object path UDisks2 gives a block device file when it cannot be asked:
    // "/org/freedesktop/UDisks2/block_devices/" and the kernel name, every
    // byte but letters, digits and "_" written as "_" and two hex digits.
    static QString fallbackObjectPath(const QString &device);
};

// Remembers the calls ("unmount <device>", "format <device> <type> <label> <arguments>",
// "mount <device>", "open <device>"); for tests. A non-empty failAt makes the
// call that starts with it fail with that text as the reason.
class RecordingUDisks : public UDisks
{
public:
    QStringList calls;
    QString failAt;
    QString mountedAt = QStringLiteral("/media/user/EVREC");
    // The version it answers (empty: cannot be read). Below 2.10 format drops
    // the mkfs arguments, as those versions do.
    QString serviceVersion = QStringLiteral("2.10.1");
    // Called on format, e.g. to make the file system on an image for real;
    // gets the arguments mkfs would get.
    std::function<bool(const QString &device, const QString &label, const QStringList &mkfsArguments)> onFormat;
    // Called on openDevice (e.g. to open an image); unset: the method is missing.
    std::function<int(const QString &device)> onOpen;

    bool unmount(const QString &device, QString *error) override;
    bool format(const QString &device, const QString &type, const QString &label, const QStringList &mkfsArguments,
                QString *error) override;
    QString mount(const QString &device, QString *error) override;
    QString version(QString *error) override;
    int openDevice(const QString &device, QString *error) override;

private:
    bool record(const QString &call, QString *error);
};

} // namespace platform
