#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

namespace platform {

class UDisks;

// What a FAT boot sector says about its volume.
struct FatVolume
{
    bool ok = false;
    QString label;      // trailing blanks removed
    QString fileSystem; // "FAT" for FAT12 and FAT16, "FAT32"
    qint64 sizeBytes = 0;   // 0 when only the system's view of the volume is known
    qint64 deviceBytes = 0; // of the device or image holding it; 0 when unknown
    QString uuid;           // the volume's serial as blkid and UDisks2 give it ("1A2B-3C4D"); empty without
};

FatVolume parseFatBootSector(const QByteArray &sector);
// Reads the boot sector of a device or an image file.
FatVolume readFatVolume(const QString &deviceOrImage);

// Cards from 4096 MiB get FAT32, smaller ones FAT16. bytes is the size of the
// device, never of the file system on it: mkfs leaves a few sectors of a 4096 MiB
// card out, and the check after the format must come to the format's answer.
bool needsFat32(qint64 bytes);
// Whether a volume is of the type the FAT rule gives its device: FAT16 always
// (what the logger reads everywhere), FAT32 only where the rule gives it.
bool hasCardFatType(const FatVolume &volume);

// Runs a program with fixed arguments (no shell) and returns its exit code,
// -1 when it could not run; output gets stdout and stderr.
class CommandRunner
{
public:
    virtual ~CommandRunner() = default;
    virtual int run(const QString &program, const QStringList &arguments, QString *output);
};

// Path of mkfs.vfat, looked for in the system folders only; empty when missing.
QString mkfsProgram();
// Makes a FAT file system with label on a device or an image file of the
// given size (FAT16 or FAT32 by size). An image made for a partition gets
// the partition's start (hidden sectors) and its disk's sector size.
bool makeFatFileSystem(const QString &target, qint64 bytes, const QString &label, QString *error,
                       CommandRunner *runner = nullptr, qint64 hiddenSectors = 0, int sectorSize = 512);
// Bytes from the start of a FAT volume to the end of its root folder: what
// mkfs writes; -1 for a sector that is no FAT boot sector.
qint64 fatMetadataBytes(const QByteArray &bootSector);

// Formats the card mounted at a folder.
class CardFormatter
{
public:
    virtual ~CardFormatter() = default;
    // Formats the medium mounted at root with FAT and label and mounts it again;
    // *newRoot is where it is mounted now. False with the reason when refused
    // or failed; a refused medium is not touched. *formatted: whether the
    // medium holds the new file system, so that a failure after it (not
    // mounted again) is not taken for one that left the medium as it was.
    // mayTouch is asked once, right before the medium is first touched (its
    // unmount): false stops the format there, the medium as it was.
    virtual bool format(const QString &root, const QString &label, QString *newRoot, QString *error,
                        bool *formatted = nullptr, const std::function<bool()> &mayTouch = {}) = 0;
    // Label and file system of the volume mounted at root.
    virtual FatVolume volumeInfo(const QString &root) = 0;
};

// Linux: the device mounted at root must be removable (the drive layer's
// sysfs rule), mounted only there, and no file system of its disk may be a
// system mount or swap. The system files are parameters so that tests can
// give a made-up system.
class LinuxCardFormatter : public CardFormatter
{
public:
    explicit LinuxCardFormatter(const QString &mountInfoFile = QStringLiteral("/proc/self/mountinfo"),
                                const QString &sysRoot = QStringLiteral("/sys"),
                                const QString &devRoot = QStringLiteral("/dev"),
                                const QString &swapsFile = QStringLiteral("/proc/swaps"),
                                CommandRunner *runner = nullptr);

    bool format(const QString &root, const QString &label, QString *newRoot, QString *error,
                bool *formatted = nullptr, const std::function<bool()> &mayTouch = {}) override;
    // With root rights from the device's boot sector. Without them the
    // device cannot be opened (root:disk 0660): UDisks2's view of it, or
    // the boot sector the format read back through the descriptor UDisks2
    // gave, when that view still shows the former file system.
    FatVolume volumeInfo(const QString &root) override;

    // The device file behind root when it may be formatted; empty with the
    // reason otherwise.
    QString formattableDevice(const QString &root, QString *error) const;
    // Size of the block device "major:minor" in bytes; -1 when unknown.
    qint64 deviceBytes(const QString &majorMinor) const;
    // Unmounting, formatting and mounting with root rights are done directly;
    // without them through UDisks2, under the desktop's policy.
    void setPrivileged(bool privileged) { m_privileged = privileged; }
    // The UDisks2 in use; nullptr is the system's. The caller keeps ownership.
    void setUDisks(UDisks *udisks) { m_udisks = udisks; }
    // How long, and in which steps, to wait for UDisks2 to see a file system
    // written through the device it opened before mounting it.
    void setVolumeWait(int timeoutMs, int pollMs)
    {
        m_volumeWaitMs = timeoutMs;
        m_volumePollMs = pollMs;
    }

private:
    // For a UDisks2 whose Format cannot be told the FAT type: the file system
    // is made and checked in an image first, then written to the device that
    // UDisks2 opens for the user; nothing is touched when that cannot be done.
    bool formatThroughDevice(UDisks &udisks, const QString &version, const QString &device,
                             const QString &majorMinor, qint64 bytes, const QString &label, QString *newRoot,
                             QString *error, bool *formatted, const std::function<bool()> &mayTouch);
    qint64 partitionStart(const QString &majorMinor) const; // sectors, 0 when not a partition
    int logicalSectorSize(const QString &majorMinor) const;
    QString deviceFile(const QString &majorMinor) const;
    QStringList devicesOfSameDisk(const QString &majorMinor) const;

    QString m_mountInfoFile;
    QString m_sysRoot;
    QString m_devRoot;
    QString m_swapsFile;
    CommandRunner *m_runner;
    bool m_privileged;
    UDisks *m_udisks = nullptr;
    int m_volumeWaitMs = 10000;
    int m_volumePollMs = 250;
    // The last format's boot sector as read back through UDisks2's descriptor.
    QString m_writtenDevice;
    FatVolume m_written;
};

// A folder poses as the card. With an image file given for its root, the
// image is formatted for real and its boot sector answers volumeInfo; the
// folder is emptied as a fresh file system would be.
class FakeCardFormatter : public CardFormatter
{
public:
    QHash<QString, QString> images; // root -> image file
    bool refuse = false;            // format fails without touching anything
    QString refusal = QStringLiteral("refused");
    bool notMountedAgain = false;   // format fails after it formatted
    int unreadableReads = 0; // volumeInfo fails this many times first
    FatVolume volume;        // answer for a root without an image
    QString remountAt;       // where the card comes back; empty = same root
    QStringList formatted;   // roots formatted so far
    int volumeReads = 0;

    bool format(const QString &root, const QString &label, QString *newRoot, QString *error,
                bool *formatted = nullptr, const std::function<bool()> &mayTouch = {}) override;
    FatVolume volumeInfo(const QString &root) override;
};

// The instance in use; setCardFormatter(nullptr) goes back to the system's.
// The caller keeps ownership of what it sets.
CardFormatter &cardFormatter();
void setCardFormatter(CardFormatter *formatter);

} // namespace platform
