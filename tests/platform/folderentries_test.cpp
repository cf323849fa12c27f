/*
 * Tests the folder-entry helpers against links, pipes, folders and the working directory: removing
 * a folder tree, opening only plain files, creating a fresh file where a link was planted,
 * refusing to replace an own file through a link, and counting a tree's bytes. Each test builds
 * its entries inside a QTemporaryDir and checks that files outside the target keep their bytes.
 * WorkingDirectory moves the current directory for one test and puts it back when it goes.
 */
#include "common/plantedentry.h"
#include "common/testutil.h"
#include "platform/filereplace.h"
#include "platform/folderentries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The working directory moved into a folder of the test's own while it lives.
class WorkingDirectory
{
public:
    // The current path is saved before the move so that the destructor can restore it and later
    // tests run where they started.
    explicit WorkingDirectory(const QString &path) : m_before(QDir::currentPath()) { QDir::setCurrent(path); }
    ~WorkingDirectory() { QDir::setCurrent(m_before); }

private:
    QString m_before;
};

} // namespace

TEST(FolderEntries, RemovingAFolderNeverReachesTheWorkingDirectoryOrThroughALink)
{
    QTemporaryDir top;
    const QString canary = top.filePath(QStringLiteral("canary"));
    const QString decoy = top.filePath(QStringLiteral("decoy"));
    const QString rec = top.filePath(QStringLiteral("rec"));
    ASSERT_TRUE(QDir().mkpath(canary + QStringLiteral("/inner")) && QDir().mkpath(decoy) && QDir().mkpath(rec));
    ASSERT_TRUE(testutil::writeFile(canary + QStringLiteral("/inner/keep.txt"), "canary"));
    ASSERT_TRUE(testutil::writeFile(decoy + QStringLiteral("/victim.txt"), "decoy"));

    // With the canary folder as the working directory, "." and "inner" name it and its child; each
    // path below must be refused with an error, and keep.txt still reading "canary" shows nothing
    // under it went.
    WorkingDirectory cwd(canary);
    QString error;
    for (const QString &path : {QString(), QStringLiteral("."), QStringLiteral("inner"), QStringLiteral("/")}) {
        EXPECT_FALSE(platform::removeFolderTree(path, &error)) << path.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_EQ(testutil::readFile(canary + QStringLiteral("/inner/keep.txt")), QByteArray("canary"));

    // A planted link in place of a folder of ours is refused as a whole ...
    const QString planted = rec + QStringLiteral("/.evrin-import-Q1w2e3");
    // The link has the form of an import folder name but points at decoy, so a removal that
    // followed it would empty a folder outside rec.
    ASSERT_EQ(::symlink("../decoy", QFile::encodeName(planted).constData()), 0);
    EXPECT_FALSE(platform::removeFolderTree(planted, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("link"))) << error.toStdString();
    EXPECT_EQ(platform::standingAt(planted), platform::Standing::Link);

    // ... and a link inside a folder that goes is removed as a link.
    const QString aside = rec + QStringLiteral("/.evrin-import-abcdef");
    ASSERT_TRUE(QDir().mkpath(aside + QStringLiteral("/sub")));
    ASSERT_TRUE(testutil::writeFile(aside + QStringLiteral("/sub/part"), "x"));
    // One link inside the doomed tree names a folder and another names a file outside it; both
    // must be unlinked, not followed, which is why victim.txt must still read "decoy" afterwards.
    ASSERT_EQ(::symlink(QFile::encodeName(decoy).constData(), QFile::encodeName(aside + "/sub/to-decoy").constData()), 0);
    ASSERT_EQ(::symlink("../../decoy/victim.txt", QFile::encodeName(aside + "/victim-link").constData()), 0);
    EXPECT_TRUE(platform::removeFolderTree(aside, &error)) << error.toStdString();
    EXPECT_EQ(platform::standingAt(aside), platform::Standing::Missing);
    EXPECT_EQ(testutil::readFile(decoy + QStringLiteral("/victim.txt")), QByteArray("decoy"));
    // A second removal of the same, now missing, path must return true.
    EXPECT_TRUE(platform::removeFolderTree(aside)) << "a folder that is gone already is no failure";
}

TEST(FolderEntries, OnlyPlainFilesAreOpenedForReadingAndAPipeDoesNotBlock)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("CHANNEL_0.0_0"));
    ASSERT_TRUE(testutil::writeFile(plain, "1\t2\t3\r\n"));
    const QString fifo = dir.filePath(QStringLiteral("CHANNEL_1.0_0"));
    // A pipe opened for reading blocks until a writer comes, so this entry tests that
    // openPlainFile refuses it without opening it that way.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString link = dir.filePath(QStringLiteral("CHANNEL_2.0_0"));
    ASSERT_EQ(::symlink("/etc/passwd", QFile::encodeName(link).constData()), 0);
    const QString folder = dir.filePath(QStringLiteral("CHANNEL_3.0_0"));
    ASSERT_TRUE(QDir().mkpath(folder));

    QString error;
    const int fd = platform::openPlainFile(plain, &error);
    EXPECT_GE(fd, 0);
    EXPECT_TRUE(error.isEmpty());
    ::close(fd);

    const struct {
        QString path;
        const char *reason;
    } refused[] = {{fifo, "pipe"}, {link, "link"}, {folder, "folder"}, {dir.filePath("none"), "No such file"}};
    for (const auto &c : refused) {
        // A reader blocked on the pipe would never come back: run it aside.
        const auto result = planted::promptly(
            [&] {
                QString why;
                const int f = platform::openPlainFile(c.path, &why);
                if (f >= 0)
                    ::close(f);
                return std::make_pair(f, why);
            },
            fifo);
        EXPECT_LT(result.first, 0) << c.reason;
        EXPECT_TRUE(result.second.contains(QFileInfo(c.path).fileName())) << result.second.toStdString();
        EXPECT_TRUE(result.second.contains(QLatin1String(c.reason))) << result.second.toStdString();
    }
    // fopenPlain applies the same refusal to the link and gives no stream.
    EXPECT_EQ(platform::fopenPlain(link), nullptr);
}

TEST(FolderEntries, AFreshFileReplacesAPlantedLinkWithoutWritingThroughIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("elsewhere")) && QDir().mkpath(dir.filePath("rec")));
    const QString victim = dir.filePath(QStringLiteral("elsewhere/victim.txt"));
    ASSERT_TRUE(testutil::writeFile(victim, "precious"));
    const QString side = dir.filePath(QStringLiteral("rec/CHANNEL_0.0_0.polarity-new"));
    // The link is relative to rec, so writing through it would reach elsewhere/victim.txt.
    ASSERT_EQ(::symlink("../elsewhere/victim.txt", QFile::encodeName(side).constData()), 0);

    // The link itself must be replaced by a new file, leaving its target untouched.
    const int fd = platform::createFreshFile(side);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "new", 3), 3);
    ::close(fd);
    EXPECT_EQ(platform::standingAt(side), platform::Standing::File);
    EXPECT_EQ(testutil::readFile(side), QByteArray("new"));
    EXPECT_EQ(testutil::readFile(victim), QByteArray("precious"));

    // A stale file of the same name goes too; a folder in the way stays and fails.
    EXPECT_GE(platform::createFreshFile(side), 0);
    // A second fresh file over the three bytes just written leaves an empty file, so an old file
    // of that name is not reused.
    EXPECT_EQ(QFileInfo(side).size(), 0);
    const QString blocked = dir.filePath(QStringLiteral("rec/blocked"));
    ASSERT_TRUE(QDir().mkpath(blocked));
    QString error;
    EXPECT_LT(platform::createFreshFile(blocked, &error), 0);
    EXPECT_TRUE(error.contains(QStringLiteral("blocked"))) << error.toStdString();
}

TEST(FolderEntries, AnOwnFileIsNeverReplacedThroughALink)
{
    QTemporaryDir dir;
    const QString outside = dir.filePath(QStringLiteral("outside.dat"));
    ASSERT_TRUE(testutil::writeFile(outside, "outside"));
    const QString index = dir.filePath(QStringLiteral("Record.dat"));
    ASSERT_EQ(::symlink("outside.dat", QFile::encodeName(index).constData()), 0);

    QString error;
    // replaceOwnFile refuses a link at the name and says so, naming the file.
    EXPECT_FALSE(platform::replaceOwnFile(index, "new index", &error));
    EXPECT_TRUE(error.contains(QStringLiteral("Record.dat")) && error.contains(QStringLiteral("link")))
        << error.toStdString();
    EXPECT_EQ(testutil::readFile(outside), QByteArray("outside"));
    EXPECT_EQ(platform::standingAt(index), platform::Standing::Link);
    // Only outside.dat and the link are listed, so the refused replacement left no temporary
    // behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);

    // A user's own file behind a link (their settings in a dotfiles folder) is
    // still replaced where it is.
    EXPECT_TRUE(platform::replaceFile(index, "followed", &error)) << error.toStdString();
    // replaceFile, unlike replaceOwnFile, follows the link and writes into outside.dat.
    EXPECT_EQ(testutil::readFile(outside), QByteArray("followed"));
}

TEST(FolderEntries, TreeBytesCountFilesButNotWhatLinksName)
{
    QTemporaryDir dir;
    const QString aside = dir.filePath(QStringLiteral(".evrin-import-xyz"));
    ASSERT_TRUE(QDir().mkpath(aside + QStringLiteral("/sub")));
    ASSERT_TRUE(testutil::writeFile(aside + QStringLiteral("/a"), QByteArray(1000, 'a')));
    ASSERT_TRUE(testutil::writeFile(aside + QStringLiteral("/sub/b"), QByteArray(234, 'b')));
    ASSERT_TRUE(testutil::writeFile(dir.filePath("big"), QByteArray(100000, 'c')));
    ASSERT_EQ(::symlink("../big", QFile::encodeName(aside + "/to-big").constData()), 0);
    // The count is 1000 bytes of a plus 234 of sub/b; the 100000 bytes of big reached through
    // to-big are not counted.
    EXPECT_EQ(platform::folderTreeBytes(aside), 1234);
    // An empty path counts as zero bytes.
    EXPECT_EQ(platform::folderTreeBytes(QString()), 0);
}
