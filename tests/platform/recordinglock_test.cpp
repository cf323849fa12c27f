#include "platform/recordinglock.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

using platform::RecordingLock;

namespace {

// In a child process: 0 when it got the folder, 1 when it was busy, 2 else.
int lockInChild(const std::string &folder)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        RecordingLock lock;
        const RecordingLock::Result r = lock.tryLock(folder);
        ::_exit(r == RecordingLock::Locked ? 0 : r == RecordingLock::Busy ? 1 : 2);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

} // namespace

// Two jobs of one process each open the folder: they exclude each other as
// two processes do, and the lock leaves no file in the folder.
TEST(RecordingLock, SecondJobOnAFolderIsRefusedInTheProcessAndInAnother)
{
    QTemporaryDir dir, other;
    const std::string folder = dir.path().toStdString();
    RecordingLock first, second;
    ASSERT_EQ(first.tryLock(folder), RecordingLock::Locked);
    EXPECT_TRUE(first.held());
    EXPECT_EQ(second.tryLock(folder), RecordingLock::Busy);
    EXPECT_FALSE(second.held());
    EXPECT_EQ(lockInChild(folder), 1);
    // Another folder is free meanwhile.
    EXPECT_EQ(second.tryLock(other.path().toStdString()), RecordingLock::Locked);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());

    first.unlock();
    EXPECT_EQ(lockInChild(folder), 0);
    EXPECT_EQ(second.tryLock(folder), RecordingLock::Locked);
    EXPECT_EQ(first.tryLock(folder), RecordingLock::Busy);
    {
        // A job that ends lets the folder go.
        RecordingLock scoped;
        second.unlock();
        EXPECT_EQ(scoped.tryLock(folder), RecordingLock::Locked);
    }
    EXPECT_EQ(first.tryLock(folder), RecordingLock::Locked);
    EXPECT_EQ(RecordingLock().tryLock(dir.path().toStdString() + "/missing"), RecordingLock::NoFolder);
}
