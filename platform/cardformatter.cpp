/*
 * Formats the removable card mounted at a folder as FAT, and reads which FAT volume a card or an
 * image file holds. The Linux formatter first checks, in formattableDevice, that the folder is a
 * mount point of a removable medium whose disk holds no system mount, no second mount of the
 * device and no swap. Then it takes one of three paths. As root it runs umount, mkfs.vfat and
 * mount itself. Otherwise it asks UDisks2 to format when the format call takes mkfs arguments;
 * when it does not, it makes and checks a FAT image in a temporary file and copies the image's
 * metadata through a descriptor UDisks2 opened. After that last path it remembers the written
 * volume, so volumeInfo reports it while UDisks2 may still show the old one. cardFormatter() hands
 * out the formatter set through setCardFormatter, or else one shared LinuxCardFormatter.
 */
#include "platform/cardformatter.h"

#include "platform/clock.h"
#include "platform/drives.h"
#include "platform/udisks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace platform {

namespace {

// Set by setCardFormatter; while it is null, cardFormatter() returns the Linux formatter.
CardFormatter *g_override = nullptr;

// Little-endian 16-bit value at byte `at`; for example bytes 0x00 0x02 give 512. The caller must
// make sure at+1 is inside `b`; parseFatBootSector does so by checking the size first.
unsigned le16(const QByteArray &b, int at)
{
    return uint8_t(b[at]) | (unsigned(uint8_t(b[at + 1])) << 8);
}

quint32 le32(const QByteArray &b, int at)
{
    // Low half first, so bytes 00 00 01 00 give 0x00010000.
    return le16(b, at) | (quint32(le16(b, at + 2)) << 16);
}

QString trimmedField(const QByteArray &b, int at, int size)
{
    QString s = QString::fromLatin1(b.mid(at, size));
    // FAT pads fixed-width text with spaces; the NULs are cut as well, so an all-zero field gives
    // an empty string.
    while (s.endsWith(QLatin1Char(' ')) || s.endsWith(QChar(0)))
        s.chop(1);
    return s;
}

// Mount points whose loss would take the system with them.
bool isSystemMountPoint(const QString &mountPoint)
{
    static const char *const system[] = {"/",     "/boot", "/usr", "/var",  "/home", "/etc", "/opt",
                                         "/srv",  "/root", "/snap", "/nix", "/lib",  "/bin", "/sbin"};
    for (const char *s : system) {
        const QString p = QLatin1String(s);
        // Each entry matches itself and every path below it. "/" matches only itself, because
        // otherwise every path would count. So "/usr/local" matches "/usr", while "/usrdata" does
        // not.
        if (mountPoint == p || (p != QLatin1String("/") && mountPoint.startsWith(p + QLatin1Char('/'))))
            return true;
    }
    return false;
}

// (major:minor, mount point) of every mount.
QList<QPair<QString, QString>> readMounts(const QString &mountInfoFile)
{
    // A file that cannot be opened gives an empty list, and the checks in formattableDevice that
    // use it then find nothing.
    QList<QPair<QString, QString>> mounts;
    QFile file(mountInfoFile);
    if (!file.open(QIODevice::ReadOnly))
        return mounts;
    for (const QByteArray &line : file.readAll().split('\n')) {
        // simplified() collapses runs of blanks. In each mountinfo line the third field is
        // major:minor and the fifth is the mount point, with its escapes undone. Shorter lines,
        // such as the empty one after the last newline, are skipped.
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5)
            mounts.append({QString::fromLatin1(fields.at(2)), normalizedDrivePath(unescapeMountField(fields.at(4)))});
    }
    return mounts;
}

QString readTrimmed(const QString &path)
{
    QFile f(path);
    // Used for one-line sysfs attributes (dev, size, start, logical_block_size); empty when the
    // file cannot be opened.
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().trimmed()) : QString();
}

// Whether the format stops before it touches the card (mayTouch said no).
bool stoppedBeforeTouching(const std::function<bool()> &mayTouch, QString *error)
{
    // A missing callback lets the format go on; only a callback that returns false stops it.
    if (!mayTouch || mayTouch())
        return false;
    if (error)
        *error = QStringLiteral("the card could not be formatted: stopped before anything was done to it");
    return true;
}

// Mounts the card again, also after a failed format, so that the card is not
// lost to the user. A formatted card is mounted as FAT whatever UDisks2 still
// thinks it holds; after a failed one UDisks2 picks the type.
bool mountAfterFormat(UDisks &udisks, const QString &device, bool formatted, const QString &formatError,
                      QString *newRoot, QString *error, bool *formattedOut)
{
    if (formattedOut)
        *formattedOut = formatted;
    QString why;
    // The mount runs in both cases. After a failed format its result is ignored and the format's
    // error is reported instead.
    const QString mountedAt = udisks.mount(device, formatted ? QStringLiteral("vfat") : QString(), &why);
    if (!formatted) {
        if (error)
            *error = QStringLiteral("the card could not be formatted: %1").arg(formatError);
        return false;
    }
    if (mountedAt.isEmpty()) {
        if (error)
            *error = QStringLiteral("the card was formatted but could not be mounted again: %1").arg(why);
        return false;
    }
    if (newRoot)
        *newRoot = normalizedDrivePath(mountedAt);
    return true;
}

// UDisks2 keeps its view of a device written through OpenDevice (the old
// file system's type, UUID and label, which it mounts by and names the mount
// point after) until udev has read the device again. Asks for that and waits,
// bounded, until it shows the FAT volume written; true when it does.
bool waitUntilUDisksSees(UDisks &udisks, const QString &device, const QString &uuid, int timeoutMs, int pollMs)
{
    QString ignored;
    // The rescan's own result does not matter; only the probes below decide.
    udisks.rescan(device, &ignored);
    MonotonicClock &clock = monotonicClock();
    const qint64 start = clock.milliseconds();
    for (;;) {
        const UDisksProbe seen = udisks.probe(device, &ignored);
        // An empty uuid means no serial was written, so any vfat UUID is accepted. The case is
        // ignored, since the UUID written is in upper case.
        if (seen.ok && seen.filesystem && seen.type == QLatin1String("vfat")
            && (uuid.isEmpty() || seen.uuid.compare(uuid, Qt::CaseInsensitive) == 0))
            return true;
        // Checked only after a probe, so even a zero timeout probes once.
        if (clock.milliseconds() - start >= timeoutMs)
            return false;
        // A pollMs below 1 would spin, so there is at least 1 ms between probes.
        clock.sleep(qMax(pollMs, 1));
    }
}

// A FAT volume as UDisks2 shows it, from what blkid read of the device.
FatVolume volumeOf(const UDisksProbe &seen)
{
    FatVolume v;
    if (!seen.ok || seen.type != QLatin1String("vfat"))
        return v;
    v.ok = true;
    v.label = seen.label;
    v.uuid = seen.uuid;
    // FAT12 and FAT16 both become "FAT", as parseFatBootSector names everything below FAT32. Any
    // other version passes through as given, or the type does when no version was reported.
    if (seen.version == QLatin1String("FAT12") || seen.version == QLatin1String("FAT16"))
        v.fileSystem = QStringLiteral("FAT");
    else if (seen.version == QLatin1String("FAT32"))
        v.fileSystem = seen.version;
    else
        v.fileSystem = seen.version.isEmpty() ? seen.type : seen.version;
    // A negative size becomes 0, which hasCardFatType takes as "device size unknown".
    v.deviceBytes = qMax<qint64>(seen.size, 0);
    return v;
}

} // namespace

FatVolume parseFatBootSector(const QByteArray &sector)
{
    FatVolume v;
    // Without the 0x55 0xAA signature at bytes 510-511, or on a sector shorter than 512 bytes, the
    // result keeps ok false.
    if (sector.size() < 512 || uint8_t(sector[510]) != 0x55 || uint8_t(sector[511]) != 0xAA)
        return v;
    const unsigned bytesPerSector = le16(sector, 11);
    const unsigned sectorsPerCluster = uint8_t(sector[13]);
    const unsigned reserved = le16(sector, 14);
    const unsigned fats = uint8_t(sector[16]);
    const unsigned rootEntries = le16(sector, 17);
    // The 16-bit counts are zero on larger volumes. The 32-bit total at offset 32 and the 32-bit
    // FAT size at offset 36 then hold the value.
    const quint64 total = le16(sector, 19) ? le16(sector, 19) : le32(sector, 32);
    const quint64 fatSectors = le16(sector, 22) ? le16(sector, 22) : le32(sector, 36);
    const bool bpsOk = bytesPerSector == 512 || bytesPerSector == 1024 || bytesPerSector == 2048
                       || bytesPerSector == 4096;
    // The sectors per cluster must be a power of two: the bit test clears the lowest set bit, so 8
    // passes and 6 fails.
    if (!bpsOk || sectorsPerCluster == 0 || (sectorsPerCluster & (sectorsPerCluster - 1)) || reserved == 0
        || fats == 0 || total == 0)
        return v;
    // Root folder entries take 32 bytes each, rounded up to whole sectors. For example, 512
    // entries at 512 bytes per sector take 32 sectors; FAT32 has 0 entries and so 0 sectors.
    const quint64 rootSectors = (quint64(rootEntries) * 32 + bytesPerSector - 1) / bytesPerSector;
    const quint64 meta = reserved + fats * fatSectors + rootSectors;
    // A volume whose metadata fills all of its sectors has no data area and is rejected.
    if (meta >= total)
        return v;
    // The type follows from the cluster count, not from the type text.
    const quint64 clusters = (total - meta) / sectorsPerCluster;
    // Worked example: 15,523,840 sectors, 32 reserved, 2 FATs of 15,152 sectors, no root entries,
    // 8 sectors per cluster. Then meta is 30,336, and (15,523,840 - 30,336) / 8 = 1,936,688
    // clusters, which is at least 65525, so the volume is FAT32.
    const bool fat32 = clusters >= 65525;
    // The extended fields follow the FAT32-only fields on FAT32, hence offset 64 against 36.
    // Signature 0x29 at +2 marks that the serial at +3 and the 11-byte label at +7 are present.
    const int extended = fat32 ? 64 : 36;
    if (uint8_t(sector[extended + 2]) == 0x29) {
        const quint32 serial = le32(sector, extended + 3);
        // High half first, each half as four upper-case hex digits: serial 0x1A2B3C4D gives
        // "1A2B-3C4D".
        v.uuid = QStringLiteral("%1-%2")
                     .arg(serial >> 16, 4, 16, QLatin1Char('0'))
                     .arg(serial & 0xFFFF, 4, 16, QLatin1Char('0'))
                     .toUpper();
        v.label = trimmedField(sector, extended + 7, 11);
        // "NO NAME" is the label of an unlabelled FAT volume, so it is reported as no label.
        if (v.label == QLatin1String("NO NAME"))
            v.label.clear();
    }
    v.fileSystem = fat32 ? QStringLiteral("FAT32") : QStringLiteral("FAT");
    // The size the file system claims, not the device's; deviceBytes is filled in by callers.
    v.sizeBytes = qint64(total * bytesPerSector);
    v.ok = true;
    return v;
}

FatVolume readFatVolume(const QString &deviceOrImage)
{
    QFile f(deviceOrImage);
    // A file that cannot be opened, or that is shorter than 512 bytes, gives a volume with ok
    // false.
    if (!f.open(QIODevice::ReadOnly))
        return FatVolume();
    return parseFatBootSector(f.read(512));
}

bool needsFat32(qint64 bytes)
{
    // bytes >> 20 counts whole MiB, so the threshold is 4 GiB. 4,294,967,296 bytes give 4096 and
    // FAT32; one byte less gives 4095 and FAT16. A negative or unknown size gives FAT16.
    return (bytes >> 20) >= 4096;
}

bool hasCardFatType(const FatVolume &volume)
{
    // FAT12/16 is always accepted. FAT32 is accepted only on a medium of 4 GiB or more, so a 2 GB
    // card holding FAT32 fails this check.
    if (volume.fileSystem == QLatin1String("FAT"))
        return true;
    // Without the device's size the file system's stands in (the older rule).
    const qint64 bytes = volume.deviceBytes > 0 ? volume.deviceBytes : volume.sizeBytes;
    return volume.fileSystem == QLatin1String("FAT32") && needsFat32(bytes);
}

int CommandRunner::run(const QString &program, const QStringList &arguments, QString *output)
{
    QProcess p;
    // stderr is merged into stdout, so `output` carries the program's error text too.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    // -1 when the program does not start within 10 s, including when it is not installed.
    if (!p.waitForStarted(10000))
        return -1;
    // Unmounting flushes what the card still has to write: that may take a while.
    if (!p.waitForFinished(10 * 60 * 1000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAll()).trimmed();
    // -1 after a crash. `output` is only filled when the program finished within the limit.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString mkfsProgram()
{
    const QStringList folders = {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin"),
                                 QStringLiteral("/bin")};
    // Only these system folders are searched, not PATH; an empty result means none of them holds
    // mkfs.vfat.
    return QStandardPaths::findExecutable(QStringLiteral("mkfs.vfat"), folders);
}

// Bytes from the volume's start to the end of the root folder: boot area, FATs, fixed root folder,
// plus FAT32's first cluster. These are all the bytes formatThroughDevice copies. It returns -1
// for a sector that parseFatBootSector rejects. Using the FAT32 example above: (32 + 2×15,152 + 0
// + 8) × 512 = 15,536,128 bytes.
qint64 fatMetadataBytes(const QByteArray &sector)
{
    const FatVolume v = parseFatBootSector(sector);
    if (!v.ok)
        return -1;
    const qint64 bytesPerSector = le16(sector, 11);
    const qint64 sectorsPerCluster = uint8_t(sector[13]);
    const qint64 reserved = le16(sector, 14);
    const qint64 fats = uint8_t(sector[16]);
    const qint64 rootSectors = (qint64(le16(sector, 17)) * 32 + bytesPerSector - 1) / bytesPerSector;
    const qint64 fatSectors = le16(sector, 22) ? le16(sector, 22) : le32(sector, 36);
    // FAT32 keeps its root folder in the first cluster.
    const qint64 rootCluster = v.fileSystem == QLatin1String("FAT32") ? sectorsPerCluster : 0;
    return (reserved + fats * fatSectors + rootSectors + rootCluster) * bytesPerSector;
}

bool makeFatFileSystem(const QString &target, qint64 bytes, const QString &label, QString *error,
                       CommandRunner *runner, qint64 hiddenSectors, int sectorSize)
{
    CommandRunner plain;
    // With no runner given, a plain CommandRunner on the stack runs mkfs.vfat.
    CommandRunner &r = runner ? *runner : plain;
    const QString program = mkfsProgram();
    if (program.isEmpty()) {
        if (error)
            *error = QStringLiteral("mkfs.vfat is not installed (package dosfstools)");
        return false;
    }
    // FAT32 from 4 GiB on and FAT16 below, the choice hasCardFatType accepts. An unknown size (-1)
    // gives FAT16.
    QStringList args = {QStringLiteral("-F"), needsFat32(bytes) ? QStringLiteral("32") : QStringLiteral("16"),
                        QStringLiteral("-n"), label};
    // Where the file system is made for a partition elsewhere: its place and sectors.
    if (hiddenSectors > 0)
        args << QStringLiteral("-h") << QString::number(hiddenSectors);
    // Only logical sector sizes above 512 are passed on.
    if (sectorSize > 512)
        args << QStringLiteral("-S") << QString::number(sectorSize);
    args << target;
    QString output;
    const int code = r.run(program, args, &output);
    if (code != 0) {
        if (error)
            *error = output.isEmpty() ? QStringLiteral("mkfs.vfat failed") : output;
        return false;
    }
    return true;
}

// Every system file is read from the paths given here. Whether the process runs as root is fixed
// once, from the effective user id at construction.
LinuxCardFormatter::LinuxCardFormatter(const QString &mountInfoFile, const QString &sysRoot, const QString &devRoot,
                                       const QString &swapsFile, CommandRunner *runner)
    : m_mountInfoFile(mountInfoFile)
    , m_sysRoot(sysRoot)
    , m_devRoot(devRoot)
    , m_swapsFile(swapsFile)
    , m_runner(runner)
    , m_privileged(geteuid() == 0)
{
}

QString LinuxCardFormatter::deviceFile(const QString &majorMinor) const
{
    // Maps major:minor to a device file through the DEVNAME line of the sysfs uevent;
    // "DEVNAME=sdb1" gives m_devRoot + "/sdb1".
    const QString uevent = m_sysRoot + QStringLiteral("/dev/block/") + majorMinor + QStringLiteral("/uevent");
    QFile f(uevent);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (!line.startsWith("DEVNAME="))
            continue;
        const QString name = QString::fromLatin1(line.mid(8).trimmed());
        // A kernel name: never a way out of the device folder.
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+(/[A-Za-z0-9_-]+)*$"));
        // The pattern admits no dot and no leading slash, so neither ".." nor an absolute name can
        // pass.
        if (!plain.match(name).hasMatch())
            return QString();
        return m_devRoot + QLatin1Char('/') + name;
    }
    return QString();
}

QStringList LinuxCardFormatter::devicesOfSameDisk(const QString &majorMinor) const
{
    // The sysfs link is resolved to the device's real folder. A partition's folder holds a
    // "partition" file, and its parent folder is the whole disk.
    QString folder = QFileInfo(m_sysRoot + QStringLiteral("/dev/block/") + majorMinor).canonicalFilePath();
    if (folder.isEmpty())
        return {majorMinor};
    if (QFileInfo::exists(folder + QStringLiteral("/partition")))
        folder = QFileInfo(folder).path();
    QStringList out;
    const QString disk = readTrimmed(folder + QStringLiteral("/dev"));
    if (!disk.isEmpty())
        out.append(disk);
    for (const QFileInfo &sub : QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (QFileInfo::exists(sub.filePath() + QStringLiteral("/partition"))) {
            const QString part = readTrimmed(sub.filePath() + QStringLiteral("/dev"));
            if (!part.isEmpty())
                out.append(part);
        }
    }
    // The device asked about is always in the list, even when sysfs did not list it.
    if (!out.contains(majorMinor))
        out.append(majorMinor);
    return out;
}

qint64 LinuxCardFormatter::deviceBytes(const QString &majorMinor) const
{
    bool ok = false;
    const qint64 sectors = readTrimmed(m_sysRoot + QStringLiteral("/dev/block/") + majorMinor + QStringLiteral("/size"))
                               .toLongLong(&ok);
    // The sysfs size counts 512-byte units whatever the logical sector size: 31,116,288 gives
    // 15,931,539,456 bytes. The result is -1 when the size cannot be read.
    return ok ? sectors * 512 : -1;
}

QString LinuxCardFormatter::formattableDevice(const QString &root, QString *error) const
{
    const auto refuse = [error](const QString &why) {
        if (error)
            *error = why;
        return QString();
    };
    const LinuxDriveInfo drives(m_mountInfoFile, m_sysRoot);
    const QString wanted = normalizedDrivePath(root);
    const QString majorMinor = drives.deviceMountedAt(wanted);
    if (majorMinor.isEmpty())
        return refuse(QStringLiteral("%1 is not a mount point").arg(root));
    if (!drives.isRemovableDevice(majorMinor))
        return refuse(QStringLiteral("%1 is not a removable medium").arg(root));
    const QString device = deviceFile(majorMinor);
    if (device.isEmpty())
        return refuse(QStringLiteral("no device file for %1").arg(root));

    const QStringList disk = devicesOfSameDisk(majorMinor);
    QString canonicalRoot = QFileInfo(wanted).canonicalFilePath();
    if (canonicalRoot.isEmpty())
        canonicalRoot = wanted;
    // Every mount of any device on the same disk is checked. A system mount point anywhere on the
    // disk refuses the format. The device itself may be mounted only at root, either as given or
    // in its canonical form.
    for (const auto &m : readMounts(m_mountInfoFile)) {
        if (!disk.contains(m.first))
            continue;
        if (isSystemMountPoint(m.second))
            return refuse(QStringLiteral("the medium at %1 holds the system mount %2").arg(root, m.second));
        if (m.first == majorMinor && m.second != canonicalRoot && m.second != wanted)
            return refuse(QStringLiteral("the medium at %1 is also mounted at %2").arg(root, m.second));
    }
    // The device files of the whole disk, so swap on any of its partitions is found. An
    // unresolvable device gives an empty name, which the non-empty test below keeps from matching.
    QStringList diskFiles;
    for (const QString &d : disk)
        diskFiles.append(deviceFile(d));
    QFile swaps(m_swapsFile);
    if (swaps.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : swaps.readAll().split('\n')) {
            // A swaps line starts with the device file; its header line matches no device file.
            const QString name = QString::fromLatin1(line.simplified().split(' ').value(0));
            if (!name.isEmpty() && diskFiles.contains(name))
                return refuse(QStringLiteral("the medium at %1 holds swap space").arg(root));
        }
    }
    return device;
}

bool LinuxCardFormatter::format(const QString &root, const QString &label, QString *newRoot, QString *error,
                                bool *formatted, const std::function<bool()> &mayTouch)
{
    // Outputs and the remembered volume are reset before any check, so a failed format leaves
    // nothing from an earlier call.
    if (formatted)
        *formatted = false;
    m_writtenDevice.clear();
    m_written = FatVolume();
    const QString device = formattableDevice(root, error);
    if (device.isEmpty())
        return false;
    const LinuxDriveInfo drives(m_mountInfoFile, m_sysRoot);
    // Size of the device mounted at root, or -1 when sysfs cannot tell.
    const qint64 bytes = deviceBytes(drives.deviceMountedAt(normalizedDrivePath(root)));
    if (!m_privileged) {
        // A normal user may not write to the device: UDisks2 formats it.
        DBusUDisks system;
        UDisks &udisks = m_udisks ? *m_udisks : system;
        QString why;
        const QString version = udisks.version(&why);
        // When UDisks2's format cannot pass mkfs arguments, the FAT type cannot be chosen there.
        // The file system is then made here and written through a device descriptor instead.
        if (!UDisks::formatTakesMkfsArguments(version))
            return formatThroughDevice(udisks, version, device, drives.deviceMountedAt(normalizedDrivePath(root)),
                                       bytes, label, newRoot, error, formatted, mayTouch);
        if (stoppedBeforeTouching(mayTouch, error))
            return false;
        if (!udisks.unmount(device, &why)) {
            if (error)
                *error = QStringLiteral("the card could not be unmounted: %1").arg(why);
            return false;
        }
        // These are the arguments makeFatFileSystem gives mkfs for the same size, so both paths
        // make the same FAT type.
        const QStringList fatType = {QStringLiteral("-F"), needsFat32(bytes) ? QStringLiteral("32") : QStringLiteral("16")};
        const bool made = udisks.format(device, QStringLiteral("vfat"), label, fatType, &why);
        return mountAfterFormat(udisks, device, made, why, newRoot, error, formatted);
    }

    CommandRunner plain;
    CommandRunner &r = m_runner ? *m_runner : plain;
    QString output;
    if (stoppedBeforeTouching(mayTouch, error))
        return false;
    // The folder, not the device, is unmounted, and that folder is mounted again below.
    if (r.run(QStringLiteral("umount"), {normalizedDrivePath(root)}, &output) != 0) {
        if (error)
            *error = QStringLiteral("the card could not be unmounted: %1").arg(output);
        return false;
    }
    // m_runner may be null; makeFatFileSystem then uses its own plain runner, as `r` does here.
    const bool made = makeFatFileSystem(device, bytes, label, error, m_runner);
    // Mounted again also after a failed format, so that the card is not lost to the user.
    QString mountOutput;
    const QString mountedAt = normalizedDrivePath(root);
    // A desktop's automounter may have removed its folder on the unmount.
    r.run(QStringLiteral("mkdir"), {QStringLiteral("-p"), mountedAt}, nullptr);
    const int mounted = r.run(QStringLiteral("mount"), {device, mountedAt}, &mountOutput);
    // After a failed format the mount has still been tried. *formatted stays false, and the error
    // from makeFatFileSystem stands.
    if (!made)
        return false;
    if (formatted)
        *formatted = true;
    if (mounted != 0) {
        if (error)
            *error = QStringLiteral("the card was formatted but could not be mounted again: %1").arg(mountOutput);
        return false;
    }
    if (newRoot)
        *newRoot = mountedAt;
    return true;
}

bool LinuxCardFormatter::formatThroughDevice(UDisks &udisks, const QString &version, const QString &device,
                                             const QString &majorMinor, qint64 bytes, const QString &label,
                                             QString *newRoot, QString *error, bool *formatted,
                                             const std::function<bool()> &mayTouch)
{
    const QString service = version.isEmpty() ? QStringLiteral("UDisks2") : QStringLiteral("UDisks2 %1").arg(version);
    const auto refuse = [error, &service](const QString &why) {
        if (error)
            *error = QStringLiteral("%1 cannot make the card's FAT type: %2; the card was not formatted").arg(service, why);
        return false;
    };
    // deviceBytes gave -1 or 0, so no image of the card's size can be made.
    if (bytes <= 0)
        return refuse(QStringLiteral("the card's size is unknown"));
    // The new file system is made and checked first, in an image of the
    // card's size: only one the card check accepts is ever written.
    QTemporaryFile image(QDir::temp().filePath(QStringLiteral("evrin-card-XXXXXX.img")));
    if (!image.open() || !image.resize(bytes))
        return refuse(QStringLiteral("no room for the file system's image in %1").arg(QDir::tempPath()));
    image.close();
    QString why;
    // The partition's start, passed as hidden sectors, and the disk's logical sector size make the
    // boot sector describe its place on this card.
    if (!makeFatFileSystem(image.fileName(), bytes, label, &why, nullptr, partitionStart(majorMinor),
                           logicalSectorSize(majorMinor)))
        return refuse(why);
    QFile made(image.fileName());
    if (!made.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("the file system's image cannot be read"));
    const QByteArray bootSector = made.read(512);
    FatVolume volume = parseFatBootSector(bootSector);
    volume.deviceBytes = bytes;
    const qint64 metadata = fatMetadataBytes(bootSector);
    // Refused unless the label is exactly the one asked for, the type passes hasCardFatType for
    // the card's size, and the metadata fits in the card.
    if (!volume.ok || volume.label != label || !hasCardFatType(volume) || metadata <= 0 || metadata > bytes)
        return refuse(QStringLiteral("mkfs.vfat made %1 \"%2\"").arg(volume.fileSystem, volume.label));

    // Opened before the unmount: a card that cannot be written stays as it was.
    const int fd = udisks.openDevice(device, &why);
    if (fd < 0)
        return refuse(QStringLiteral("the card cannot be opened for writing (%1)").arg(why));
    // The image and the system's password prompt may have taken a while.
    if (stoppedBeforeTouching(mayTouch, error)) {
        ::close(fd);
        return false;
    }
    // The descriptor is closed on each early return from here on.
    if (!udisks.unmount(device, &why)) {
        ::close(fd);
        if (error)
            *error = QStringLiteral("the card could not be unmounted: %1").arg(why);
        return false;
    }
    // Boot sector, FATs and root folder as mkfs wrote them; the clusters
    // behind them are free in the new FATs.
    QString writeError;
    QByteArray chunk;
    if (!made.seek(0))
        writeError = QStringLiteral("the file system's image cannot be read");
    // The metadata is copied at the same offsets in chunks of at most 1 MiB. The 15,536,128 bytes
    // above take 14 chunks of 1,048,576 and one of 856,064. A read that yields nothing counts as a
    // failure, so `at` cannot stop advancing.
    for (qint64 at = 0; at < metadata && writeError.isEmpty(); at += chunk.size()) {
        chunk = made.read(qMin<qint64>(metadata - at, 1 << 20));
        const ssize_t n = chunk.isEmpty() ? -1 : ::pwrite(fd, chunk.constData(), size_t(chunk.size()), off_t(at));
        if (n != ssize_t(chunk.size()))
            writeError = n < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("short write");
    }
    // fsync pushes the writes out before the boot sector is read back.
    if (writeError.isEmpty() && ::fsync(fd) != 0)
        writeError = QString::fromLocal8Bit(std::strerror(errno));
    if (writeError.isEmpty()) {
        char back[512];
        // Only the first 512 bytes are compared, against the boot sector that was checked.
        if (::pread(fd, back, sizeof back, 0) != ssize_t(sizeof back) || QByteArray(back, sizeof back) != bootSector)
            writeError = QStringLiteral("the boot sector does not read back");
    }
    // Closed first: the last writer's close is what makes udev read the device.
    ::close(fd);
    if (writeError.isEmpty()) {
        // The boot sector the card gave back is the one checked above.
        m_writtenDevice = device;
        m_written = volume;
        // The wait's result is ignored; the card is mounted either way, as FAT.
        waitUntilUDisksSees(udisks, device, volume.uuid, m_volumeWaitMs, m_volumePollMs);
    }
    // A write error is passed as the format error, so the card is still mounted again with the
    // type UDisks2 picks.
    return mountAfterFormat(udisks, device, writeError.isEmpty(), writeError, newRoot, error, formatted);
}

qint64 LinuxCardFormatter::partitionStart(const QString &majorMinor) const
{
    bool ok = false;
    const qint64 start = readTrimmed(m_sysRoot + QStringLiteral("/dev/block/") + majorMinor + QStringLiteral("/start"))
                             .toLongLong(&ok);
    // Units as in sysfs; a whole disk has no "start" file and gives 0, so no hidden sectors are
    // passed.
    return ok && start > 0 ? start : 0;
}

int LinuxCardFormatter::logicalSectorSize(const QString &majorMinor) const
{
    // A partition has its disk's queue.
    QString folder = QFileInfo(m_sysRoot + QStringLiteral("/dev/block/") + majorMinor).canonicalFilePath();
    if (!folder.isEmpty() && QFileInfo::exists(folder + QStringLiteral("/partition")))
        folder = QFileInfo(folder).path();
    bool ok = false;
    const int size = readTrimmed(folder + QStringLiteral("/queue/logical_block_size")).toInt(&ok);
    // Any other value, or one that cannot be read, gives 512.
    return ok && (size == 1024 || size == 2048 || size == 4096) ? size : 512;
}

FatVolume LinuxCardFormatter::volumeInfo(const QString &root)
{
    const LinuxDriveInfo drives(m_mountInfoFile, m_sysRoot);
    const QString majorMinor = drives.deviceMountedAt(root);
    const QString device = deviceFile(majorMinor);
    if (device.isEmpty())
        return FatVolume();
    FatVolume volume;
    if (m_privileged) {
        // As root the device's boot sector is read directly.
        volume = readFatVolume(device);
    } else if (device == m_writtenDevice) {
        // UDisks2 may still show the former file system here, even one of
        // FAT, while the card holds what was read back through its descriptor.
        volume = m_written;
    } else {
        DBusUDisks system;
        UDisks &udisks = m_udisks ? *m_udisks : system;
        QString ignored;
        volume = volumeOf(udisks.probe(device, &ignored));
    }
    // The sysfs device size replaces the size from the file system or probe, so hasCardFatType
    // judges by the device.
    const qint64 bytes = deviceBytes(majorMinor);
    if (bytes > 0)
        volume.deviceBytes = bytes;
    return volume;
}

bool FakeCardFormatter::format(const QString &root, const QString &label, QString *newRoot, QString *error,
                               bool *cardFormatted, const std::function<bool()> &mayTouch)
{
    if (cardFormatted)
        *cardFormatted = false;
    // A scripted refusal returns before mayTouch is asked and before anything changes.
    if (refuse) {
        if (error)
            *error = refusal;
        return false;
    }
    if (stoppedBeforeTouching(mayTouch, error))
        return false;
    const QString image = images.value(root);
    // With an image registered for root, mkfs.vfat runs on it at the image file's size.
    if (!image.isEmpty() && !makeFatFileSystem(image, QFileInfo(image).size(), label, error))
        return false;
    QDir dir(root);
    // Empties the root folder, hidden files too. Symbolic links to folders are removed as links,
    // so their targets stay.
    for (const QFileInfo &entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
    formatted.append(root);
    if (cardFormatted)
        *cardFormatted = true;
    // The contents are already gone and *cardFormatted is true, but the call fails as a failed
    // remount does.
    if (notMountedAgain) {
        if (error)
            *error = QStringLiteral("the card was formatted but could not be mounted again: not mounted");
        return false;
    }
    const QString at = remountAt.isEmpty() ? root : remountAt;
    // The image moves with the new root, so volumeInfo at that root still reads it.
    if (at != root && !image.isEmpty())
        images.insert(at, image);
    if (newRoot)
        *newRoot = at;
    return true;
}

FatVolume FakeCardFormatter::volumeInfo(const QString &root)
{
    // Every call is counted. The first unreadableReads calls return a volume with ok false.
    ++volumeReads;
    if (unreadableReads > 0) {
        --unreadableReads;
        return FatVolume();
    }
    const QString image = images.value(root);
    // Without an image the scripted volume is returned as set.
    if (image.isEmpty())
        return volume;
    FatVolume v = readFatVolume(image);
    v.deviceBytes = QFileInfo(image).size();
    return v;
}

CardFormatter &cardFormatter()
{
    // Built on first use. An override wins while it is set.
    static LinuxCardFormatter system;
    return g_override ? *g_override : system;
}

void setCardFormatter(CardFormatter *formatter)
{
    // Passing null returns cardFormatter() to the Linux formatter; the caller keeps ownership of
    // `formatter`.
    g_override = formatter;
}

} // namespace platform
