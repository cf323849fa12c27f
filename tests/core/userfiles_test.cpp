/*
 * Tests the store helpers for user files. openForUpdate opens a plain file for reading and
 * writing, falls back to read-only and reports this through the writable flag; writeAt writes at
 * an offset into that stream; opensForWriting checks whether a file can be opened for writing; and
 * makeFolders creates a path one level at a time. testutil::FailingCall makes one kind of disk
 * call fail, so the fallback and error paths run without any change to permissions.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>

#include "common/diskfaults.h"
#include "common/testutil.h"
#include "store/userfiles.h"

namespace {

// A user's file read and changed in place: a read after a write sees it,
// even where the stream had read those bytes before.
TEST(UserFiles, UpdatedInPlaceAndReadBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("m\xfc" "ller.cnf"));
    ASSERT_TRUE(testutil::writeFile(path, "0123456789"));
    bool writable = false;
    std::FILE *f = store::openForUpdate(path, &writable);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(writable);
    char got[11] = {};
    // Reading all ten bytes first means the stream has already read the old bytes 3 to 5; the
    // reread after writeAt must still show "abc", not those earlier bytes.
    ASSERT_EQ(std::fread(got, 1, 10, f), 10u);
    QString error;
    ASSERT_TRUE(store::writeAt(f, 3, "abc", 3, &error, path)) << error.toStdString();
    // From offset 2, five bytes: '2', then "abc" written at offsets 3 to 5, then '6' at offset 6,
    // giving "2abc6".
    ASSERT_EQ(std::fseek(f, 2, SEEK_SET), 0);
    ASSERT_EQ(std::fread(got, 1, 5, f), 5u);
    EXPECT_EQ(QByteArray(got, 5), "2abc6");
    std::fclose(f);
    EXPECT_EQ(testutil::readFile(path), "012abc6789");
}

// Where the file may not be written it is still opened for reading, and a
// write into it fails with the file named; never anything but a plain file.
TEST(UserFiles, ReadOnlyWhereItMayNotBeWrittenAndNeverAPipe)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("EvRec.cnf"));
    ASSERT_TRUE(testutil::writeFile(path, "0123"));
    {
        testutil::FailingCall refused(testutil::DiskCall::Open, 0);
        bool writable = true;
        // writable starts as true, so the test sees openForUpdate set it to false when opening for
        // writing is refused.
        std::FILE *f = store::openForUpdate(path, &writable);
        ASSERT_NE(f, nullptr);
        EXPECT_FALSE(writable);
        QString error;
        // The stream is read-only, so the write fails and the error must name the file; the fgetc
        // after it shows the stream still reads from offset 0.
        EXPECT_FALSE(store::writeAt(f, 0, "x", 1, &error, path));
        EXPECT_TRUE(error.contains(QStringLiteral("EvRec.cnf"))) << error.toStdString();
        EXPECT_EQ(std::fgetc(f), '0');
        std::fclose(f);
    }
    {
        testutil::FailingCall refused(testutil::DiskCall::Open, 0);
        EXPECT_FALSE(store::opensForWriting(path));
    }
    // Once the refusal ends the check succeeds, and the unchanged "0123" shows that neither check
    // wrote to the file.
    EXPECT_TRUE(store::opensForWriting(path));
    EXPECT_EQ(testutil::readFile(path), "0123");

    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    // A FIFO and a folder are both refused by openForUpdate, the FIFO with a "not a plain file"
    // message.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QString error;
    EXPECT_EQ(store::openForUpdate(pipe, nullptr, &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("not a plain file"))) << error.toStdString();
    EXPECT_EQ(store::openForUpdate(dir.path()), nullptr);
}

TEST(UserFiles, FoldersMadeOneByOneAndTheOneNotMadeNamed)
{
    QTemporaryDir dir;
    EXPECT_TRUE(store::makeFolders(dir.filePath(QStringLiteral("a/b/c"))));
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("a/b/c"))).exists());
    // A second call on folders that already exist still returns true.
    EXPECT_TRUE(store::makeFolders(dir.filePath(QStringLiteral("a/b/c"))));

    QString error, failedAt;
    {
        // With the injected mkdir failure, x is made but x/y is not; failedAt names x/y, errno is
        // EIO, and the error text starts with the native form of that path followed by ": ".
        testutil::FailingCall failing(testutil::DiskCall::Mkdir, 1);
        EXPECT_FALSE(store::makeFolders(dir.filePath(QStringLiteral("x/y/z")), &error, &failedAt));
        EXPECT_EQ(errno, EIO);
    }
    EXPECT_EQ(failedAt, dir.filePath(QStringLiteral("x/y")));
    EXPECT_TRUE(error.startsWith(QDir::toNativeSeparators(failedAt) + QStringLiteral(": "))) << error.toStdString();
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("x"))).exists());
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("x/y"))).exists());
}

} // namespace
