#include "common/lockholder.h"
#include "common/testutil.h"
#include "platform/recordinglock.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

using platform::RecordingLock;

namespace {

// In a child process: 0 when it got the folder, 1 when it was busy, 2 else.
int lockInChild(const QString &folder)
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
    const QString folder = dir.path();
    RecordingLock first, second;
    ASSERT_EQ(first.tryLock(folder), RecordingLock::Locked);
    EXPECT_TRUE(first.held());
    EXPECT_EQ(second.tryLock(folder), RecordingLock::Busy);
    EXPECT_FALSE(second.held());
    EXPECT_EQ(lockInChild(folder), 1);
    // Another folder is free meanwhile.
    EXPECT_EQ(second.tryLock(other.path()), RecordingLock::Locked);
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
    EXPECT_EQ(RecordingLock().tryLock(dir.path() + "/missing"), RecordingLock::NoFolder);
}

// The holder the system lists is named: a process of its own, or this one;
// a folder nobody holds, or one that is not there, has none.
TEST(RecordingLock, TheHolderIsTheProcessTheSystemLists)
{
    QTemporaryDir dir, free;
    const QString folder = dir.path();
    std::string ownName;
    std::getline(std::ifstream("/proc/self/comm"), ownName);
    {
        testutil::LockHoldingProcess other(dir.path());
        ASSERT_TRUE(other.locked());
        EXPECT_EQ(RecordingLock().tryLock(folder), RecordingLock::Busy);
        const RecordingLock::Holder held = RecordingLock::holder(folder);
        EXPECT_EQ(held.pid, long(other.pid()));
        EXPECT_EQ(held.name, ownName) << "the child runs this program";
        EXPECT_EQ(RecordingLock::holder(free.path()).pid, 0);
    }
    EXPECT_EQ(RecordingLock::holder(folder).pid, 0) << "the child let go";
    RecordingLock mine;
    ASSERT_EQ(mine.tryLock(folder), RecordingLock::Locked);
    EXPECT_EQ(RecordingLock::holder(folder).pid, long(::getpid()));
    EXPECT_EQ(RecordingLock::holder(folder + "/missing").pid, 0);
}
