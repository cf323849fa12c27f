/*
 * Tests the FAT card formatter at three levels: the image-level maker and reader, checked against
 * mtools and blkid; boot-sector parsing and the one FAT-type rule; and LinuxCardFormatter run
 * against a sysfs tree, /dev folder, mountinfo and swaps file built inside a temporary folder.
 * RecordingRunner lets mkfs write only to files inside that folder and merely records every other
 * command. RecordingUDisks stands in for the UDisks2 service on the unprivileged path. The tests
 * then compare the recorded call sequences, the returned mount folder and the error text, and read
 * the device file back to see whether the card was touched.
 */
#include "platform/cardformatter.h"
#include "platform/clock.h"
#include "platform/udisks.h"

#include "common/testutil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace platform;

namespace {

// A sparse image file of the given size.
QString makeImage(const QString &path, qint64 bytes)
{
    // QFile::resize on the freshly created file sets its length without writing data. An empty
    // string means failure, which callers test with isEmpty.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(bytes))
        return QString();
    return path;
}

QString runTool(const QString &program, const QStringList &args)
{
    QProcess p;
    // Merged channels put a tool's error messages into the returned text, which the failed
    // expectations print.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // Waits up to 120 s. Whatever was printed is returned regardless of exit status. A program
    // that cannot start gives empty text.
    p.waitForFinished(120000);
    return QString::fromLocal8Bit(p.readAll());
}

// The volume's UUID as blkid, and so UDisks2, reads it.
QString blkidUuid(const QString &image)
{
    // With a path list given, findExecutable searches only those two folders.
    const QString blkid = QStandardPaths::findExecutable(QStringLiteral("blkid"),
                                                         {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (blkid.isEmpty())
        return QStringLiteral("(blkid is missing)");
    // -p probes the file itself, and -o value -s UUID prints only the UUID's value. trimmed drops
    // the trailing newline.
    return runTool(blkid, {QStringLiteral("-p"), QStringLiteral("-o"), QStringLiteral("value"), QStringLiteral("-s"),
                           QStringLiteral("UUID"), image})
        .trimmed();
}

void writeText(const QString &path, const QByteArray &text)
{
    // Makes the parent folders first, since the sysfs-like files sit several levels deep.
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(testutil::writeFile(path, text));
}

// Runs mkfs for real, but only on files inside the test's own folder; the
// rest (umount, mount, udisksctl) is only recorded.
class RecordingRunner : public CommandRunner
{
public:
    explicit RecordingRunner(const QString &allowed) : m_allowed(allowed) {}
    QStringList calls;
    QString mountOutput;
    int run(const QString &program, const QStringList &arguments, QString *output) override
    {
        // Each call is recorded as the program's file name followed by its arguments, e.g.
        // "mkfs.vfat -F 16 -n EVREC <dev>/sdb1".
        calls.append(QFileInfo(program).fileName() + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));
        if (program == mkfsProgram()) {
            // mkfs's last argument is its target. Anything outside the allowed folder gets 99 and
            // is never run.
            if (!arguments.last().startsWith(m_allowed + QLatin1Char('/')))
                return 99; // never a real device
            // The base class runs the program for real.
            return CommandRunner::run(program, arguments, output);
        }
        // Every other program (umount, mkdir, mount) succeeds without running and hands back
        // mountOutput as its output.
        if (output)
            *output = mountOutput;
        return 0;
    }

private:
    QString m_allowed;
};

// What the service is asked when the file system is written through the
// device it opened: open, unmount, rescan, then mount the new vfat.
QStringList writtenThroughTheService(const QString &device)
{
    // The order the unprivileged OpenDevice path is expected to produce.
    return {QStringLiteral("open ") + device, QStringLiteral("unmount ") + device, QStringLiteral("rescan ") + device,
            QStringLiteral("mount ") + device + QStringLiteral(" vfat")};
}

} // namespace

TEST(CardFormatter, FormattedImageReadsEvrecAndFat16ThroughMtools)
{
    // Fails rather than skips when mkfs cannot be found, since the tests below need a real file
    // system.
    ASSERT_FALSE(mkfsProgram().isEmpty()) << "dosfstools is missing";
    QTemporaryDir dir;
    const QString image = makeImage(dir.filePath(QStringLiteral("card.img")), 20 * 1048576);
    QString error;
    // Formats the 20 MiB image with label EVREC; error gets the reason on failure.
    ASSERT_TRUE(makeFatFileSystem(image, 20 * 1048576, QStringLiteral("EVREC"), &error)) << error.toStdString();

    const FatVolume v = readFatVolume(image);
    EXPECT_TRUE(v.ok);
    EXPECT_EQ(v.label, QStringLiteral("EVREC"));
    // The reader reports a FAT16 volume as "FAT", while mtools calls it FAT16 below.
    EXPECT_EQ(v.fileSystem, QStringLiteral("FAT"));
    EXPECT_EQ(v.sizeBytes, 20 * 1048576);

    // mtools, which knows nothing of our reader, sees the same volume.
    const QString info = runTool(QStringLiteral("minfo"), {QStringLiteral("-i"), image, QStringLiteral("::")});
    // mtools pads the label to 11 characters and the type to 8, hence the spaces.
    EXPECT_TRUE(info.contains(QStringLiteral("disk label=\"EVREC      \""))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("disk type=\"FAT16   \""))) << info.toStdString();
    const QString listing = runTool(QStringLiteral("mdir"), {QStringLiteral("-i"), image, QStringLiteral("::")});
    EXPECT_TRUE(listing.contains(QStringLiteral("Volume in drive : is EVREC"))) << listing.toStdString();
    // The reader's UUID must be blkid's form: four uppercase hex digits, a dash, four more.
    EXPECT_EQ(v.uuid, blkidUuid(image));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{4}-[0-9A-F]{4}$")).match(v.uuid).hasMatch())
        << v.uuid.toStdString();
}

TEST(CardFormatter, CardsFrom4096MiBGetFat32)
{
    // The boundary is exactly 4096 MiB: 4095 MiB stays FAT16, 4096 MiB needs FAT32.
    EXPECT_FALSE(needsFat32(4095LL * 1048576));
    EXPECT_TRUE(needsFat32(4096LL * 1048576));
    QTemporaryDir dir;
    // 4200 MiB, above the boundary, so the maker must choose FAT32.
    const qint64 bytes = 4200LL * 1048576;
    const QString image = makeImage(dir.filePath(QStringLiteral("big.img")), bytes);
    QString error;
    ASSERT_TRUE(makeFatFileSystem(image, bytes, QStringLiteral("EVREC"), &error)) << error.toStdString();
    const FatVolume v = readFatVolume(image);
    EXPECT_TRUE(v.ok);
    EXPECT_EQ(v.label, QStringLiteral("EVREC"));
    // "FAT32" here, where the 20 MiB volume gave "FAT".
    EXPECT_EQ(v.fileSystem, QStringLiteral("FAT32"));
    const QString info = runTool(QStringLiteral("minfo"), {QStringLiteral("-i"), image, QStringLiteral("::")});
    EXPECT_TRUE(info.contains(QStringLiteral("disk type=\"FAT32   \""))) << info.toStdString();
    // The serial sits elsewhere in a FAT32 boot sector; UDisks2 shows blkid's form of it.
    EXPECT_EQ(v.uuid, blkidUuid(image));
}

TEST(CardFormatter, BrokenBootSectorsAreNotRead)
{
    QTemporaryDir dir;
    const QString image = makeImage(dir.filePath(QStringLiteral("card.img")), 20 * 1048576);
    ASSERT_TRUE(makeFatFileSystem(image, 20 * 1048576, QStringLiteral("EVREC"), nullptr));
    // The first 512 bytes, the boot sector, which each case below alters.
    const QByteArray good = testutil::readFile(image).left(512);
    // The unaltered sector parses, so each failure below comes from the one change made.
    ASSERT_TRUE(parseFatBootSector(good).ok);

    struct Case
    {
        const char *name;
        int offset; // -1: cut the sector short
        char value;
    };
    // Offsets in the FAT boot sector: 510 starts the signature, 11 the bytes-per-sector field, 13
    // sectors per cluster, 16 the number of FATs. Three sectors per cluster is not a power of two.
    const Case cases[] = {{"short", -1, 0}, {"no signature", 510, 0}, {"sector size 0", 11, 0},
                          {"no clusters per sector", 13, 0}, {"three sectors per cluster", 13, 3},
                          {"no FATs", 16, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray s = good;
        // 300 bytes is shorter than a sector.
        if (c.offset < 0)
            s.truncate(300);
        else
            s[c.offset] = c.value;
        // Bytes per sector is a 16-bit little-endian field at 11 and 12. For 512 (0x0200), byte 11
        // is already 0 and byte 12 holds 2, so zeroing only byte 11 would leave 512 and the sector
        // would still parse.
        if (c.offset == 11)
            s[12] = 0;
        EXPECT_FALSE(parseFatBootSector(s).ok);
    }
    // A missing file reads as not ok rather than failing some other way.
    EXPECT_FALSE(readFatVolume(dir.filePath(QStringLiteral("missing.img"))).ok);
}

// A made-up system: a USB card (sdb, partition sdb1), a fixed disk (sda)
// holding the root file system, and a removable stick (sdc) whose second
// partition holds a system mount.
class LinuxCardFormatterTest : public ::testing::Test
{
protected:
    // Builds sys/ and dev/ in the temporary folder. Disks and partitions get their files plus a
    // link in sys/dev/block named major:minor, and mountinfo and swaps files are written.
    void SetUp() override
    {
        sys = dir.path() + QStringLiteral("/sys");
        dev = dir.path() + QStringLiteral("/dev");
        QDir().mkpath(dev);
        QDir().mkpath(sys + QStringLiteral("/dev/block"));
        // sdb is 8:16 and removable. Its partition sdb1 becomes 8:17, the number the CARD mount
        // line carries.
        addDisk(QStringLiteral("devices/pci0000:00/usb1/1-1/host6/block/sdb"), QStringLiteral("sdb"), 8, 16, true,
                {QStringLiteral("sdb1")});
        // sda is 8:0 and fixed. Its partitions are 8:1 (mounted at /) and 8:2 (mounted at /data).
        addDisk(QStringLiteral("devices/pci0000:00/ata1/host0/block/sda"), QStringLiteral("sda"), 8, 0, false,
                {QStringLiteral("sda1"), QStringLiteral("sda2")});
        // sdc is 8:32 and removable. sdc2, 8:34, holds /boot/efi, which makes the STICK partition
        // on the same disk refused.
        addDisk(QStringLiteral("devices/platform/card/block/sdc"), QStringLiteral("sdc"), 8, 32, true,
                {QStringLiteral("sdc1"), QStringLiteral("sdc2")});
        // Only sdb1 gets a device file: a 20 MiB image that mkfs and the readers work on.
        ASSERT_FALSE(makeImage(dev + QStringLiteral("/sdb1"), 20 * 1048576).isEmpty());
        // Mountinfo fields: mount id, parent id, major:minor, root, mount point, options, the "-"
        // separator, type, source and super options.
        writeMounts("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                    "23 22 8:2 / /data rw - ext4 /dev/sda2 rw\n"
                    "24 22 8:17 / /media/user/CARD rw - vfat /dev/sdb1 rw\n"
                    "25 22 8:33 / /media/user/STICK rw - vfat /dev/sdc1 rw\n"
                    "26 22 8:34 / /boot/efi rw - vfat /dev/sdc2 rw\n");
        // Only the header line, so nothing is in use as swap.
        writeText(swaps(), "Filename Type Size Used Priority\n");
    }

    void addDisk(const QString &path, const QString &name, int major, int minor, bool removable,
                 const QStringList &partitions)
    {
        const QString folder = sys + QLatin1Char('/') + path;
        writeText(folder + QStringLiteral("/removable"), removable ? "1\n" : "0\n");
        // The dev file holds "major:minor", matching the link name made below.
        writeText(folder + QStringLiteral("/dev"), QStringLiteral("%1:%2\n").arg(major).arg(minor).toLatin1());
        writeText(folder + QStringLiteral("/uevent"), "DEVNAME=" + name.toLatin1() + "\n");
        // Sizes count 512-byte sectors: 40960 × 512 = 20 MiB, the size of sdb1's image.
        writeText(folder + QStringLiteral("/size"), "40960\n");
        // The link by major:minor lets a mountinfo entry such as 8:17 lead to the device's folder.
        QFile::link(folder, sys + QStringLiteral("/dev/block/%1:%2").arg(major).arg(minor));
        // Partitions are numbered from 1 and take minor + n, e.g. sdb (minor 16) gives sdb1 8:17.
        int n = 1;
        for (const QString &p : partitions) {
            const QString pf = folder + QLatin1Char('/') + p;
            writeText(pf + QStringLiteral("/partition"), QByteArray::number(n) + "\n");
            writeText(pf + QStringLiteral("/dev"), QStringLiteral("%1:%2\n").arg(major).arg(minor + n).toLatin1());
            writeText(pf + QStringLiteral("/uevent"), "DEVNAME=" + p.toLatin1() + "\n");
            writeText(pf + QStringLiteral("/size"), "40960\n");
            QFile::link(pf, sys + QStringLiteral("/dev/block/%1:%2").arg(major).arg(minor + n));
            ++n;
        }
    }
    void writeMounts(const QByteArray &text) { writeText(mountInfo(), text); }
    QString mountInfo() const { return dir.path() + QStringLiteral("/mountinfo"); }
    QString swaps() const { return dir.path() + QStringLiteral("/swaps"); }
    LinuxCardFormatter formatter(CommandRunner *runner, bool privileged = true)
    {
        // All system paths point into the temporary folder, so nothing of the real machine is
        // read.
        LinuxCardFormatter f(mountInfo(), sys, dev, swaps(), runner);
        f.setPrivileged(privileged);
        // The first argument is the wait's limit in milliseconds and the second the pause between
        // probes, as the bounded-wait test shows with 300 and 10. Here the limit is 2000 ms with 1
        // ms pauses.
        f.setVolumeWait(2000, 1);
        return f;
    }

    QTemporaryDir dir;
    QString sys, dev;
};

TEST_F(LinuxCardFormatterTest, RemovableCardIsUnmountedFormattedAndMountedAgain)
{
    // dev/sdb1 lies inside the allowed folder, so mkfs really writes the image.
    RecordingRunner runner(dir.path());
    LinuxCardFormatter f = formatter(&runner);
    QString error;
    EXPECT_EQ(f.formattableDevice(QStringLiteral("/media/user/CARD"), &error), dev + QStringLiteral("/sdb1"))
        << error.toStdString();

    QString at;
    // Given with a trailing slash, the mount folder still matches and comes back without it.
    ASSERT_TRUE(f.format(QStringLiteral("/media/user/CARD/"), QStringLiteral("EVREC"), &at, &error))
        << error.toStdString();
    EXPECT_EQ(at, QStringLiteral("/media/user/CARD"));
    // Exactly four commands, in this order: unmount, mkfs, make the folder, mount.
    ASSERT_EQ(runner.calls.size(), 4);
    EXPECT_EQ(runner.calls[0], QStringLiteral("umount /media/user/CARD"));
    EXPECT_EQ(runner.calls[1], QStringLiteral("mkfs.vfat -F 16 -n EVREC ") + dev + QStringLiteral("/sdb1"));
    EXPECT_EQ(runner.calls[2], QStringLiteral("mkdir -p /media/user/CARD"));
    EXPECT_EQ(runner.calls[3], QStringLiteral("mount ") + dev + QStringLiteral("/sdb1 /media/user/CARD"));
    // Read from the image mkfs just wrote.
    const FatVolume v = f.volumeInfo(QStringLiteral("/media/user/CARD"));
    EXPECT_TRUE(v.ok);
    EXPECT_EQ(v.label, QStringLiteral("EVREC"));
    EXPECT_EQ(v.fileSystem, QStringLiteral("FAT"));
}

TEST_F(LinuxCardFormatterTest, WithoutRootRightsUDisks2FormatsAndMountsTheCardWhereItLikes)
{
    // Nothing runs on the device itself: a normal user may not write to it.
    RecordingRunner runner(dir.path());
    RecordingUDisks udisks;
    // Formats the image in place, and succeeds only if the formatter passed two mkfs arguments
    // ("-F 16").
    udisks.onFormat = [](const QString &device, const QString &label, const QStringList &arguments) {
        return makeFatFileSystem(device, QFileInfo(device).size(), label, nullptr) && arguments.size() == 2;
    };
    LinuxCardFormatter f = formatter(&runner, false);
    f.setUDisks(&udisks);
    QString at, error;
    ASSERT_TRUE(f.format(QStringLiteral("/media/user/CARD"), QStringLiteral("EVREC"), &at, &error))
        << error.toStdString();
    // UDisks2 mounts under a folder named after the new label, not the old mount point.
    EXPECT_EQ(at, QStringLiteral("/media/user/EVREC"));
    // Not a single command runs through the runner on this path.
    EXPECT_TRUE(runner.calls.isEmpty()) << runner.calls.join(QLatin1Char('\n')).toStdString();
    const QString device = dev + QStringLiteral("/sdb1");
    EXPECT_EQ(udisks.calls, (QStringList{QStringLiteral("unmount ") + device,
                                         QStringLiteral("format ") + device + QStringLiteral(" vfat EVREC -F 16"),
                                         QStringLiteral("mount ") + device + QStringLiteral(" vfat")}));

    // A big card asks for FAT32 by the card's size.
    writeText(sys + QStringLiteral("/devices/pci0000:00/usb1/1-1/host6/block/sdb/sdb1/size"),
              QByteArray::number((4096LL << 20) / 512) + "\n");
    udisks.calls.clear();
    udisks.onFormat = nullptr;
    ASSERT_TRUE(f.format(QStringLiteral("/media/user/CARD"), QStringLiteral("EVREC"), &at, &error));
    // The second call is the format, after the unmount.
    EXPECT_EQ(udisks.calls.value(1), QStringLiteral("format ") + device + QStringLiteral(" vfat EVREC -F 32"));

    // Each failure says which step failed; after a failed format the card is mounted again.
    struct Case
    {
        const char *failAt;
        const char *reason;
        int calls;
    };
    // Failing the unmount stops at that call. A failed format is followed by mounting the card
    // again (3 calls). A failed mount is the third call.
    const Case cases[] = {{"unmount", "could not be unmounted", 1},
                          {"format", "could not be formatted", 3},
                          {"mount", "could not be mounted again", 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failAt);
        udisks.calls.clear();
        // Names the step the fake service fails.
        udisks.failAt = QLatin1String(c.failAt);
        error.clear();
        EXPECT_FALSE(f.format(QStringLiteral("/media/user/CARD"), QStringLiteral("EVREC"), &at, &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
        EXPECT_EQ(udisks.calls.size(), c.calls);
    }
}

// Asked right before the first touch of the card, a "no" leaves the card as
// it was, on each of the three ways a card is formatted; a "yes" is asked once.
TEST_F(LinuxCardFormatterTest, AFormatStoppedBeforeTheCardIsTouchedLeavesItAsItWas)
{
    // The Root way runs mkfs for real on the image.
    ASSERT_FALSE(mkfsProgram().isEmpty()) << "dosfstools is missing";
    const QString device = dev + QStringLiteral("/sdb1");
    // The first 4096 bytes of the card, or empty when the image cannot be opened.
    const auto head = [&device] {
        QFile f(device);
        return f.open(QIODevice::ReadOnly) ? f.read(4096) : QByteArray();
    };
    // Root formats through the runner, UDisksFormat through the service's format, UDisksDevice
    // writes through the device the service opens.
    enum Way { Root, UDisksFormat, UDisksDevice };
    for (const Way way : {Root, UDisksFormat, UDisksDevice}) {
        SCOPED_TRACE(int(way));
        const QByteArray before = head();
        RecordingRunner runner(dir.path());
        RecordingUDisks udisks;
        if (way == UDisksDevice) {
            // 2.9.4 takes the OpenDevice way: formatTakesMkfsArguments is false for it, as tested
            // below.
            udisks.serviceVersion = QStringLiteral("2.9.4");
            // A real read-write descriptor on the image, standing in for the one the service hands
            // over.
            udisks.onOpen = [](const QString &d) { return ::open(QFile::encodeName(d).constData(), O_RDWR | O_CLOEXEC); };
        }
        // Privileged only on the Root way; the two others go through UDisks2.
        LinuxCardFormatter f = formatter(&runner, way == Root);
        f.setUDisks(&udisks);
        int asked = 0;
        QString at, error;
        // Starts true, so the test sees format set it to false.
        bool formatted = true;
        EXPECT_FALSE(f.format(QStringLiteral("/media/user/CARD"), QStringLiteral("EVREC"), &at, &error, &formatted,
                              [&asked] {
                                  ++asked;
                                  return false;
                              }));
        EXPECT_EQ(asked, 1);
        EXPECT_FALSE(formatted);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_TRUE(runner.calls.isEmpty()) << runner.calls.join(QLatin1Char('\n')).toStdString();
        // Opening is allowed before the question, since it changes nothing on the card.
        for (const QString &call : udisks.calls)
            EXPECT_TRUE(call.startsWith(QLatin1String("open "))) << call.toStdString();
        // The card's first 4096 bytes are unchanged.
        EXPECT_EQ(head(), before);

        // Let through, it formats, and asks no more.
        asked = 0;
        // The same formatter again, this time let through.
        EXPECT_TRUE(f.format(QStringLiteral("/media/user/CARD"), QStringLiteral("EVREC"), &at, &error, &formatted,
                             [&asked] {
                                 ++asked;
                                 return true;
                             }))
            << error.toStdString();
        EXPECT_EQ(asked, 1);
        EXPECT_TRUE(formatted);
    }
}

// UDisks2 before 2.10 drops the mkfs arguments of Block.Format, and mkfs then
// makes a 1900 MiB card FAT32, which the card check refuses after the card
// was wiped. Such a UDisks2 never formats: the file system is made and
// checked in an image first and written through the device UDisks2 opens;
// where it cannot open it, the card is not touched.
TEST_F(LinuxCardFormatterTest, UDisksThatDropsTheMkfsArgumentsNeverFormatsTheCard)
{
    ASSERT_FALSE(mkfsProgram().isEmpty()) << "dosfstools is missing";
    const QString device = dev + QStringLiteral("/sdb1");
    const QString sizeFile = sys + QStringLiteral("/devices/pci0000:00/usb1/1-1/host6/block/sdb/sdb1/size");
    // As 2.9 does: mkfs without the arguments, choosing the FAT type itself.
    const auto mkfsAlone = [](const QString &target, const QString &label, const QStringList &arguments) {
        // Builds "mkfs <given arguments> -n <label> <target>". QProcess::execute returns mkfs's
        // exit code, so 0 means the file system was made.
        QStringList args = arguments;
        args << QStringLiteral("-n") << label << target;
        return QProcess::execute(mkfsProgram(), args) == 0;
    };
    // What the user had on the card, to be found again after a refusal.
    QByteArray old(2 << 20, '\0');
    for (int i = 0; i < old.size(); ++i)
        old[i] = char(i * 7 + (i >> 9));
    const auto head = [&device](int bytes) {
        QFile f(device);
        return f.open(QIODevice::ReadOnly) ? f.read(bytes) : QByteArray();
    };

    struct Case
    {
        qint64 mib;
        const char *fileSystem;
    };
    // 1900 MiB must end as FAT (FAT16) and 4096 MiB as FAT32, each by the card rule.
    for (const Case &c : {Case{1900, "FAT"}, Case{4096, "FAT32"}}) {
        SCOPED_TRACE(c.mib);
        // Shifting by 20 turns MiB into bytes.
        const qint64 bytes = c.mib << 20;
        // Removed first, so makeImage starts from an empty file of the new size.
        QFile::remove(device);
        ASSERT_FALSE(makeImage(device, bytes).isEmpty());
        {
            QFile f(device);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.write(old) == old.size());
        }
        // Sectors of 512 bytes: 1900 MiB gives 3891200.
        writeText(sizeFile, QByteArray::number(bytes / 512) + "\n");
        writeText(QFileInfo(sizeFile).path() + QStringLiteral("/start"), "2048\n"); // the partition's first sector

        RecordingRunner runner(dir.path());
        RecordingUDisks udisks;
        udisks.serviceVersion = QStringLiteral("2.9.4");
        udisks.onFormat = mkfsAlone;
        LinuxCardFormatter f = formatter(&runner, false);
        f.setUDisks(&udisks);

        // No OpenDevice: refused before anything happened to the card.
        QString at, error;
        // No onOpen yet, so the service cannot open the card.
        EXPECT_FALSE(f.format(QStringLiteral("/media/user/CARD"), QStringLiteral("EVREC"), &at, &error));
        EXPECT_TRUE(error.contains(QLatin1String("UDisks2 2.9.4")) && error.contains(QLatin1String("not formatted")))
            << error.toStdString();
        // The open was the only call: no unmount, format or mount followed.
        EXPECT_EQ(udisks.calls, QStringList{QStringLiteral("open ") + device});
        // The user's data and the image's size are both intact after the refusal.
        EXPECT_EQ(head(old.size()), old);
        EXPECT_EQ(QFileInfo(device).size(), bytes);

        // With OpenDevice the file system of the card's rule is written through it.
        udisks.calls.clear();
        // Now the service can open the card, so the file system goes through that descriptor.
        udisks.onOpen = [](const QString &d) { return ::open(QFile::encodeName(d).constData(), O_RDWR | O_CLOEXEC); };
        ASSERT_TRUE(f.format(QStringLiteral("/media/user/CARD"), QStringLiteral("EVREC"), &at, &error))
            << error.toStdString();
        EXPECT_EQ(at, QStringLiteral("/media/user/EVREC"));
        EXPECT_EQ(udisks.calls, writtenThroughTheService(device));
        // Not privileged, so nothing went through the runner.
        EXPECT_TRUE(runner.calls.isEmpty()) << runner.calls.join(QLatin1Char('\n')).toStdString();
        const FatVolume v = f.volumeInfo(QStringLiteral("/media/user/CARD"));
        EXPECT_TRUE(v.ok);
        EXPECT_EQ(v.label, QStringLiteral("EVREC"));
        EXPECT_EQ(v.fileSystem, QLatin1String(c.fileSystem));
        // Accepted by the same rule the card check applies.
        EXPECT_TRUE(hasCardFatType(v));
        // Made for the partition: its start is the volume's hidden sectors, as mkfs on the device sets it.
        const QByteArray boot = head(512);
        ASSERT_EQ(boot.size(), 512);
        // Bytes 28 to 31 of a FAT boot sector are the little-endian hidden-sectors count. It must
        // equal the 2048 written as the partition's start.
        EXPECT_EQ(quint32(uchar(boot[28]) | uchar(boot[29]) << 8 | uchar(boot[30]) << 16 | quint32(uchar(boot[31])) << 24),
                  2048u);
        const QString listing = runTool(QStringLiteral("mdir"), {QStringLiteral("-i"), device, QStringLiteral("::")});
        EXPECT_TRUE(listing.contains(QStringLiteral("Volume in drive : is EVREC"))) << listing.toStdString();
    }

    // What Format of that version would have made of the 1900 MiB card.
    const QString other = makeImage(dir.filePath(QStringLiteral("format29.img")), 1900LL << 20);
    RecordingUDisks udisks;
    udisks.serviceVersion = QStringLiteral("2.9.4");
    udisks.onFormat = mkfsAlone;
    // The format is asked for -F 16, yet the volume it leaves is expected to be FAT32.
    ASSERT_TRUE(udisks.format(other, QStringLiteral("vfat"), QStringLiteral("EVREC"),
                              {QStringLiteral("-F"), QStringLiteral("16")}, nullptr));
    FatVolume made = readFatVolume(other);
    // Set by hand, since the card rule weighs FAT32 against the device's size.
    made.deviceBytes = 1900LL << 20;
    EXPECT_EQ(made.fileSystem, QStringLiteral("FAT32"));
    EXPECT_FALSE(hasCardFatType(made));

    // Below 2.10, or with an unknown version, the mkfs arguments are taken as dropped.
    EXPECT_FALSE(UDisks::formatTakesMkfsArguments(QStringLiteral("2.9.4")));
    EXPECT_FALSE(UDisks::formatTakesMkfsArguments(QString()));
    EXPECT_TRUE(UDisks::formatTakesMkfsArguments(QStringLiteral("2.10.0")));
    EXPECT_TRUE(UDisks::formatTakesMkfsArguments(QStringLiteral("2.11")));
}

// UDisks2 2.9 keeps its view of a card written through OpenDevice (the old
// file system's type and UUID) until udev has read the card again; mounting
// by that view failed, and a card that held ext4, exFAT or NTFS was reported
// as failed although it was formatted.
TEST_F(LinuxCardFormatterTest, CardThatHeldAnotherFileSystemIsMountedAsTheNewVolume)
{
    ASSERT_FALSE(mkfsProgram().isEmpty()) << "dosfstools is missing";
    const QString device = dev + QStringLiteral("/sdb1");
    struct Case
    {
        const char *type;
        const char *uuid;
        const char *label;
    };
    // Three earlier file systems, each with a UUID in its own form. The ext4 and NTFS ones have no
    // label.
    const Case cases[] = {{"ext4", "0b5cb1a6-3f0e-4d47-9a0e-6c2f1d8e5b21", ""},
                          {"exfat", "6F2A-11C4", "OLDCARD"},
                          {"ntfs", "3C8A2F1B5E6D7A90", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        QFile::remove(device);
        ASSERT_FALSE(makeImage(device, 20 * 1048576).isEmpty());
        RecordingUDisks udisks;
        udisks.serviceVersion = QStringLiteral("2.9.4");
        // The fake service's view starts as the old file system.
        udisks.holds(QLatin1String(c.type), QLatin1String(c.uuid), QLatin1String(c.label));
        udisks.onOpen = [](const QString &d) { return ::open(QFile::encodeName(d).constData(), O_RDWR | O_CLOEXEC); };
        LinuxCardFormatter f = formatter(nullptr, false);
        f.setUDisks(&udisks);

        QString at, error;
        ASSERT_TRUE(f.format(QStringLiteral("/media/user/CARD"), QStringLiteral("EVREC"), &at, &error))
            << error.toStdString();
        // Mounted after the service saw the new volume: the folder has the new label.
        EXPECT_EQ(at, QStringLiteral("/media/user/EVREC"));
        EXPECT_EQ(udisks.calls, writtenThroughTheService(device));
        const FatVolume written = readFatVolume(device);
        ASSERT_TRUE(written.ok);
        EXPECT_EQ(written.label, QStringLiteral("EVREC"));
        // After the format the service's view shows the new vfat volume, with the UUID actually
        // written.
        EXPECT_EQ(udisks.view.type, QStringLiteral("vfat"));
        EXPECT_EQ(udisks.view.uuid, written.uuid);
        // The view was probed more than once before the mount.
        EXPECT_GE(udisks.probes, 2);

        // What the mount met before: the old view, mounted by its own type,
        // fails naming the old volume, as the service does.
        RecordingUDisks stale;
        stale.holds(QLatin1String(c.type), QLatin1String(c.uuid), QLatin1String(c.label));
        QString why;
        // Mounted by the stale view with no type given, the mount gives no folder. The reason
        // names the old label, or the old UUID when there is no label (ext4, NTFS).
        EXPECT_TRUE(stale.mount(device, QString(), &why).isEmpty());
        EXPECT_TRUE(why.contains(QLatin1String(*c.label ? c.label : c.uuid))) << why.toStdString();
    }
}

// Where the service does not renew its view (Rescan refused, udev slow), the
// wait ends and the card is still mounted, as FAT by the explicit type.
TEST_F(LinuxCardFormatterTest, ViewThatStaysOldIsWaitedForBoundedlyAndTheCardMountedAsFat)
{
    ASSERT_FALSE(mkfsProgram().isEmpty()) << "dosfstools is missing";
    const QString device = dev + QStringLiteral("/sdb1");
    const QString oldUuid = QStringLiteral("0b5cb1a6-3f0e-4d47-9a0e-6c2f1d8e5b21");
    struct Case
    {
        const char *name;
        const char *failAt;
        int probesUntilSeen;
    };
    // Either the rescan call fails, or it succeeds and the view never changes (-1).
    const Case cases[] = {{"rescan refused", "rescan", 2}, {"rescan without effect", "", -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingUDisks udisks;
        udisks.serviceVersion = QStringLiteral("2.9.4");
        udisks.holds(QStringLiteral("ext4"), oldUuid, QString());
        udisks.failAt = QLatin1String(c.failAt);
        udisks.probesUntilSeen = c.probesUntilSeen;
        udisks.onOpen = [](const QString &d) { return ::open(QFile::encodeName(d).constData(), O_RDWR | O_CLOEXEC); };
        LinuxCardFormatter f = formatter(nullptr, false);
        f.setUDisks(&udisks);
        // A 300 ms limit with 10 ms pauses.
        f.setVolumeWait(300, 10);

        // Time moves by the formatter's pauses alone: the wait runs to its
        // limit and no further, a probe per pause.
        platform::SteppingClock pauses(0);
        // The formatter reads time from this clock, so the test needs no real waiting.
        platform::setMonotonicClock(&pauses);
        QString at, error;
        const bool formatted = f.format(QStringLiteral("/media/user/CARD"), QStringLiteral("EVREC"), &at, &error);
        // Reset before the ASSERT below; a failing ASSERT returns at once and would otherwise
        // leave this clock installed.
        platform::setMonotonicClock(nullptr);
        ASSERT_TRUE(formatted) << error.toStdString();
        // 300 to 310 ms: the wait may pass its limit by at most one 10 ms pause.
        EXPECT_GE(pauses.milliseconds(), 300);
        EXPECT_LE(pauses.milliseconds(), 310);
        // At most 300 / 10 + 2 = 32 probes.
        EXPECT_LE(udisks.probes, 300 / 10 + 2);
        // The service names the folder after the view it still has.
        EXPECT_EQ(at, QStringLiteral("/media/user/") + oldUuid);
        // The last call mounts with vfat named explicitly, not by the old view's type.
        EXPECT_EQ(udisks.calls.last(), QStringLiteral("mount ") + device + QStringLiteral(" vfat"));
        EXPECT_EQ(udisks.view.type, QStringLiteral("ext4"));
        // The card does hold a FAT volume despite the stale view.
        EXPECT_TRUE(readFatVolume(device).ok);
    }
}

// A refusal of the system's policy reaches the caller with its D-Bus error
// name, so that it can be explained; the card keeps what it held.
TEST_F(LinuxCardFormatterTest, RefusedAuthorizationIsNamedInTheReasonAndLeavesTheCard)
{
    const QString device = dev + QStringLiteral("/sdb1");
    // 1 MiB of varying bytes, rewritten before each case and expected back afterwards.
    QByteArray old(1 << 20, '\0');
    for (int i = 0; i < old.size(); ++i)
        old[i] = char(i * 13 + (i >> 8));
    struct Case
    {
        const char *version;
        const char *failAt;
        const char *errorName;
        AuthorizationFault fault;
        int calls;
    };
    // On 2.9.4 the refusal comes at the open, the only call. On 2.10.1 it comes at the format,
    // after the unmount and followed by mounting again: 3 calls.
    const Case cases[] = {
        {"2.9.4", "open", "org.freedesktop.UDisks2.Error.NotAuthorizedDismissed", AuthorizationFault::Dismissed, 1},
        {"2.9.4", "open", "org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain", AuthorizationFault::NoPrompt, 1},
        {"2.9.4", "open", "org.freedesktop.UDisks2.Error.NotAuthorized", AuthorizationFault::NotAuthorized, 1},
        {"2.10.1", "format", "org.freedesktop.UDisks2.Error.NotAuthorized", AuthorizationFault::NotAuthorized, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.failAt), QLatin1String(c.errorName)).toStdString());
        {
            QFile f(device);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.write(old) == old.size());
        }
        RecordingUDisks udisks;
        udisks.serviceVersion = QLatin1String(c.version);
        udisks.failAt = QLatin1String(c.failAt);
        // The service's wording, with the D-Bus error name in parentheses, is what
        // authorizationFault reads.
        udisks.failReason = QStringLiteral("Not authorized to perform operation (%1)").arg(QLatin1String(c.errorName));
        udisks.onOpen = [](const QString &d) { return ::open(QFile::encodeName(d).constData(), O_RDWR | O_CLOEXEC); };
        LinuxCardFormatter f = formatter(nullptr, false);
        f.setUDisks(&udisks);
        QString at, error;
        EXPECT_FALSE(f.format(QStringLiteral("/media/user/CARD"), QStringLiteral("EVREC"), &at, &error));
        EXPECT_EQ(UDisks::authorizationFault(error), c.fault) << error.toStdString();
        EXPECT_EQ(udisks.calls.size(), c.calls) << udisks.calls.join(QLatin1Char('\n')).toStdString();
        QFile card(device);
        ASSERT_TRUE(card.open(QIODevice::ReadOnly));
        // The card still holds what was written before the case.
        EXPECT_EQ(card.read(old.size()), old);
    }
}

TEST(UDisks, AuthorizationFaultByTheErrorName)
{
    struct Case
    {
        const char *reason;
        AuthorizationFault fault;
    };
    // The name counts only where it stands whole, whether in parentheses, after "GDBus.Error:" or
    // inside the formatter's longer reason. "NotAuthorizedSomehow", other error names and text
    // without a name give None.
    const Case cases[] = {
        {"Not authorized to perform operation (org.freedesktop.UDisks2.Error.NotAuthorized)",
         AuthorizationFault::NotAuthorized},
        {"Authentication is required (org.freedesktop.UDisks2.Error.NotAuthorizedCanObtain)",
         AuthorizationFault::NoPrompt},
        {"GDBus.Error:org.freedesktop.UDisks2.Error.NotAuthorizedDismissed: Not authorized to perform operation",
         AuthorizationFault::Dismissed},
        {"UDisks2 2.9.4 cannot make the card's FAT type: the card cannot be opened for writing (Not authorized "
         "(org.freedesktop.UDisks2.Error.NotAuthorizedDismissed)); the card was not formatted",
         AuthorizationFault::Dismissed},
        {"org.freedesktop.UDisks2.Error.NotAuthorized", AuthorizationFault::NotAuthorized},
        {"Not authorized to perform operation", AuthorizationFault::None},
        {"org.freedesktop.UDisks2.Error.NotAuthorizedSomehow", AuthorizationFault::None},
        {"Error mounting /dev/sdb1 (org.freedesktop.UDisks2.Error.Failed)", AuthorizationFault::None},
        {"org.freedesktop.UDisks2.Error.DeviceBusy", AuthorizationFault::None},
        {"", AuthorizationFault::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(UDisks::authorizationFault(QLatin1String(c.reason)), c.fault);
    }
}

TEST(CardFormatter, OneFatRuleForTheFormatAndTheCheck)
{
    const qint64 MiB = 1048576;
    struct Case
    {
        const char *name;
        FatVolume volume;
        bool accepted;
    };
    // FAT16 is accepted on any size. FAT32 is judged by the device's size, not the file system's:
    // a file system 16 KiB short of a 4096 MiB card passes, while a 4095 MiB card is refused. An
    // unknown device size (0) lets FAT32 pass.
    const Case cases[] = {
        {"FAT16 on a small card", {true, "EVREC", "FAT", 1900 * MiB, 1900 * MiB}, true},
        {"FAT16 on a big card", {true, "EVREC", "FAT", 3900 * MiB, 7600 * MiB}, true},
        {"FAT32 on a small card", {true, "EVREC", "FAT32", 1900 * MiB, 1900 * MiB}, false},
        {"FAT32 on a 4096 MiB card, file system a little smaller", {true, "EVREC", "FAT32", 4096 * MiB - 16384, 4096 * MiB}, true},
        {"FAT32 on a 4095 MiB card", {true, "EVREC", "FAT32", 4095 * MiB, 4095 * MiB}, false},
        {"FAT32, device size unknown", {true, "EVREC", "FAT32", 7600 * MiB, 0}, true},
        {"other file system", {true, "EVREC", "NTFS", 7600 * MiB, 7600 * MiB}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hasCardFatType(c.volume), c.accepted);
    }
}

TEST(UDisks, ObjectPathOfADeviceWhenUDisks2CannotBeAsked)
{
    // The object path is the device name under block_devices. In "dm-0" the dash becomes "_2d",
    // its ASCII code in hex.
    EXPECT_EQ(DBusUDisks::fallbackObjectPath(QStringLiteral("/dev/sdb1")),
              QStringLiteral("/org/freedesktop/UDisks2/block_devices/sdb1"));
    EXPECT_EQ(DBusUDisks::fallbackObjectPath(QStringLiteral("/dev/mmcblk0p1")),
              QStringLiteral("/org/freedesktop/UDisks2/block_devices/mmcblk0p1"));
    EXPECT_EQ(DBusUDisks::fallbackObjectPath(QStringLiteral("/dev/dm-0")),
              QStringLiteral("/org/freedesktop/UDisks2/block_devices/dm_2d0"));
}

TEST_F(LinuxCardFormatterTest, EverythingButALoneRemovableCardIsRefusedUntouched)
{
    struct Case
    {
        const char *name;
        const char *root;
        QByteArray extraMounts;
        QByteArray swaps;
        const char *reason;
    };
    // Each case is refused, and its reason must contain the given text.
    const Case cases[] = {
        {"fixed disk", "/data", "", "", "not a removable medium"},
        {"system disk", "/", "", "", "not a removable medium"},
        {"no mount point", "/media/user/CARD/folder", "", "", "not a mount point"},
        {"other partition holds a system mount", "/media/user/STICK", "", "", "system mount /boot/efi"},
        {"card mounted twice", "/media/user/CARD", "30 22 8:17 / /mnt/again rw - vfat /dev/sdb1 rw\n", "",
         "also mounted at /mnt/again"},
        {"card holds swap", "/media/user/CARD", "", "/dev/sdb1 partition 1024 0 -2\n", "swap"},
    };
    // Read once, so each case appends its extra lines to the same base rather than to the previous
    // case's.
    const QByteArray mounts = testutil::readFile(mountInfo());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeMounts(mounts + c.extraMounts);
        QByteArray swapText = "Filename Type Size Used Priority\n";
        if (!c.swaps.isEmpty())
            swapText += QByteArray(c.swaps).replace("/dev", dev.toLatin1());
        writeText(swaps(), swapText);
        RecordingRunner runner(dir.path());
        LinuxCardFormatter f = formatter(&runner);
        QString at, error;
        EXPECT_FALSE(f.format(QLatin1String(c.root), QStringLiteral("EVREC"), &at, &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
        // Refused before any command ran.
        EXPECT_TRUE(runner.calls.isEmpty()) << runner.calls.join(QLatin1Char('\n')).toStdString();
    }
}

TEST(FakeCardFormatter, FormatsItsImageAndEmptiesTheFolder)
{
    QTemporaryDir card, dir;
    ASSERT_TRUE(testutil::writeFile(card.filePath(QStringLiteral("EVREC.LOG")), "old"));
    ASSERT_TRUE(QDir(card.path()).mkdir(QStringLiteral("sub")));
    FakeCardFormatter f;
    // The fake formats the image mapped to the folder instead of a device.
    f.images.insert(card.path(), makeImage(dir.filePath(QStringLiteral("card.img")), 16 * 1048576));
    QString at, error;
    ASSERT_TRUE(f.format(card.path(), QStringLiteral("EVREC"), &at, &error)) << error.toStdString();
    EXPECT_EQ(at, card.path());
    // Both the file and the subfolder are gone.
    EXPECT_TRUE(QDir(card.path()).isEmpty());
    EXPECT_EQ(f.volumeInfo(card.path()).label, QStringLiteral("EVREC"));
}

// A user may not open the device: the volume is what UDisks2 shows of it,
// by the FAT version blkid found, and the card's size is the device's.
TEST_F(LinuxCardFormatterTest, WithoutRootRightsTheVolumeIsWhatUDisks2Shows)
{
    const qint64 MiB = 1048576;
    struct Case
    {
        const char *name;
        UDisksProbe seen;
        bool ok;
        const char *fileSystem;
        bool cardType; // on the 20 MiB card
    };
    // FAT12 and FAT16 both read as "FAT" and suit the 20 MiB card. FAT32 is a volume but not the
    // card's type at this size. A vfat without a version keeps "vfat". exFAT, or no answer from
    // the service, is not ok.
    const Case cases[] = {
        {"FAT16", {true, "vfat", "1A2B-3C4D", "EVREC", true, "FAT16", 20 * MiB}, true, "FAT", true},
        {"FAT12", {true, "vfat", "1A2B-3C4D", "EVREC", true, "FAT12", 20 * MiB}, true, "FAT", true},
        {"FAT32", {true, "vfat", "1A2B-3C4D", "EVREC", true, "FAT32", 20 * MiB}, true, "FAT32", false},
        {"no version", {true, "vfat", "1A2B-3C4D", "EVREC", true, "", 20 * MiB}, true, "vfat", false},
        {"exFAT", {true, "exfat", "1A2B-3C4D", "EVREC", true, "1.0", 20 * MiB}, false, "", false},
        {"UDisks2 cannot be asked", {}, false, "", false},
    };
    // The device file holds another volume: it must not be what is read.
    ASSERT_TRUE(makeFatFileSystem(dev + QStringLiteral("/sdb1"), 20 * MiB, QStringLiteral("DEVICE"), nullptr));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingUDisks udisks;
        udisks.view = c.seen;
        LinuxCardFormatter f = formatter(nullptr, false);
        f.setUDisks(&udisks);
        const FatVolume v = f.volumeInfo(QStringLiteral("/media/user/CARD"));
        EXPECT_EQ(v.ok, c.ok);
        EXPECT_EQ(v.fileSystem, QLatin1String(c.fileSystem));
        EXPECT_EQ(hasCardFatType(v), c.cardType);
        if (!c.ok)
            continue;
        EXPECT_EQ(v.label, QStringLiteral("EVREC"));
        EXPECT_EQ(v.uuid, QStringLiteral("1A2B-3C4D"));
        EXPECT_EQ(v.deviceBytes, 20 * MiB);
        // A single probe per volumeInfo call.
        EXPECT_EQ(udisks.probes, 1);
    }
}
