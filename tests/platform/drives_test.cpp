/*
 * Tests the Linux drive lookup against a made-up system: FakeSystem builds a temporary sysfs tree
 * and a mountinfo file, and LinuxDriveInfo is pointed at both paths. The first test checks which
 * paths count as removable mount roots, the second checks that missing system files give "not
 * removable" and no device, and the third checks the table-driven test double and swapping it in
 * through setDriveInfo.
 */
#include "platform/drives.h"

#include "common/testutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::LinuxDriveInfo;

namespace {

// A made-up system: a sysfs tree with devices and block links, and a
// mountinfo file.
struct FakeSystem
{
    // Everything lives under this temporary directory, which is deleted with the FakeSystem, so
    // each test starts from an empty tree.
    QTemporaryDir root;
    QString sys() const { return root.path() + QStringLiteral("/sys"); }
    QString mountInfo() const { return root.path() + QStringLiteral("/mountinfo"); }

    // A disk (and optionally its partition) at devicePath below sys/devices,
    // linked from sys/dev/block/<majorMinor>.
    void addDevice(const QString &devicePath, const QString &majorMinor, const char *removable,
                   const QString &partition = QString())
    {
        const QString disk = sys() + QStringLiteral("/devices/") + devicePath;
        QString target = disk;
        ASSERT_TRUE(QDir().mkpath(disk));
        // A null flag writes no removable file at all, as for the MMC device below.
        if (removable)
            ASSERT_TRUE(testutil::writeFile(disk + QStringLiteral("/removable"), removable));
        if (!partition.isEmpty()) {
            // With a partition, the block link points at the partition directory, so any removable
            // flag sits on its parent disk directory.
            target = disk + QLatin1Char('/') + partition;
            ASSERT_TRUE(QDir().mkpath(target));
        }
        ASSERT_TRUE(QDir().mkpath(sys() + QStringLiteral("/dev/block")));
        // A fatal assertion here returns only from addDevice, not from the calling test.
        ASSERT_TRUE(QFile::link(target, sys() + QStringLiteral("/dev/block/") + majorMinor));
    }
    void setMounts(const QByteArray &lines) { ASSERT_TRUE(testutil::writeFile(mountInfo(), lines)); }
};

} // namespace

TEST(Drives, RemovableRootsFromMountInfoAndSysfs)
{
    FakeSystem s;
    QTemporaryDir mounts;
    const QString card = mounts.path() + QStringLiteral("/SD CARD");
    const QString stick = mounts.path() + QStringLiteral("/stick");
    const QString disk = mounts.path() + QStringLiteral("/data");
    const QString reader = mounts.path() + QStringLiteral("/reader");
    // The imports directory exists so that a real folder below a mount root can be checked.
    for (const QString &m : {card, stick, disk, reader, card + QStringLiteral("/imports")})
        ASSERT_TRUE(QDir().mkpath(m));
    s.addDevice(QStringLiteral("pci0000:00/0000:00:14.0/host0/block/sdb"), QStringLiteral("8:17"), "1",
                QStringLiteral("sdb1"));
    // This device's flag is "0" but the stick is expected to be removable, and only its usb1 path
    // differs from the fixed disk's.
    s.addDevice(QStringLiteral("pci0000:00/0000:00:14.0/usb1/1-2/host6/block/sdc"), QStringLiteral("8:33"), "0",
                QStringLiteral("sdc1"));
    s.addDevice(QStringLiteral("pci0000:00/ata1/host0/block/sda"), QStringLiteral("8:1"), "0", QStringLiteral("sda1"));
    s.addDevice(QStringLiteral("platform/mmc_host/mmc0/mmc0:0001/block/mmcblk0"), QStringLiteral("179:1"), nullptr,
                QStringLiteral("mmcblk0p1"));
    QByteArray escapedCard = card.toLocal8Bit();
    // Mountinfo writes a space in a mount point as octal \040, so "SD CARD" appears as
    // "SD\040CARD". The case table expects the unescaped path to match it.
    escapedCard.replace(' ', "\\040");
    // Fields are mount id, parent id, major:minor, root, mount point, options, "-", type and
    // source. 0:45 has no link in sys/dev/block.
    s.setMounts("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                "30 22 8:17 / " + escapedCard + " rw - vfat /dev/sdb1 rw\n"
                "31 22 8:33 / " + stick.toLocal8Bit() + " rw - vfat /dev/sdc1 rw\n"
                "32 22 8:1 / " + disk.toLocal8Bit() + " rw - ext4 /dev/sda1 rw\n"
                "33 22 179:1 / " + reader.toLocal8Bit() + " rw - vfat /dev/mmcblk0p1 rw\n"
                "34 22 0:45 / " + mounts.path().toLocal8Bit() + "/tmp rw - tmpfs tmpfs rw\n");
    const LinuxDriveInfo info(s.mountInfo(), s.sys());

    struct Case { QString path; bool removable; };
    const Case cases[] = {
        {card, true},                                  // removable flag of the disk
        {card + QLatin1Char('/'), true},
        {card + QStringLiteral("/imports"), false},    // below the root
        {stick, true},                                 // on USB
        {reader, true},                                // on MMC
        {disk, false},
        {QStringLiteral("/"), false},
        {mounts.path() + QStringLiteral("/tmp"), false}, // no block device
        {QString(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(info.isRemovableRoot(c.path), c.removable) << c.path.toStdString();
}

TEST(Drives, UnreadableSystemFilesAnswerNotRemovable)
{
    QTemporaryDir dir;
    // Neither path exists, so every answer has to fall back to the empty result.
    const LinuxDriveInfo info(dir.filePath(QStringLiteral("missing")), dir.filePath(QStringLiteral("nosys")));
    EXPECT_FALSE(info.isRemovableRoot(dir.path()));
    EXPECT_TRUE(info.deviceMountedAt(dir.path()).isEmpty());
}

TEST(Drives, TestDoubleAnswersFromItsTables)
{
    platform::FakeDriveInfo fake;
    fake.removableRoots = {QStringLiteral("/media/card")};
    fake.mountPoints = {QStringLiteral("/"), QStringLiteral("/media/card")};
    EXPECT_TRUE(fake.isRemovableRoot(QStringLiteral("/media/card/")));
    EXPECT_FALSE(fake.isRemovableRoot(QStringLiteral("/media/card/x")));
    // This is the longest listed mount point that is a whole-component prefix, so "/media/cardx"
    // falls back to "/".
    EXPECT_EQ(fake.mountPointOf(QStringLiteral("/media/card/EVREC.LOG")), QStringLiteral("/media/card"));
    EXPECT_EQ(fake.mountPointOf(QStringLiteral("/media/cardx/EVREC.LOG")), QStringLiteral("/"));
    platform::setDriveInfo(&fake);
    EXPECT_EQ(&platform::driveInfo(), &fake);
    // Reset before the fake goes out of scope, since driveInfo() hands out the address that was
    // set.
    platform::setDriveInfo(nullptr);
    EXPECT_NE(&platform::driveInfo(), &fake);
}
