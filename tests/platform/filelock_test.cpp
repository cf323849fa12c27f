#include "platform/filelock.h"

#include "common/testutil.h"
#include "platform/filereplace.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <cerrno>
#include <sys/file.h>

namespace {

// Says when a lock had to wait for another holder.
class WaitReport : public platform::FileWriteCalls
{
public:
    WaitReport() { platform::setFileWriteCalls(this); }
    ~WaitReport() override { platform::setFileWriteCalls(nullptr); }
    int flock(int fd, int operation) override
    {
        if (FileWriteCalls::flock(fd, operation | LOCK_NB) == 0)
            return 0;
        if (errno != EWOULDBLOCK)
            return -1;
        {
            std::lock_guard<std::mutex> lock(mutex);
            waiting = true;
        }
        changed.notify_all();
        return FileWriteCalls::flock(fd, operation);
    }
    bool waitUntilWaiting()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::minutes(2), [this] { return waiting; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool waiting = false;
};

} // namespace

// Two windows of one process each lock the file; the second waits until the
// first lets go, though the first replaced the file meanwhile.
TEST(FileLock, ASecondLockWaitsUntilTheFirstGoesThoughTheFileWasReplaced)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("EvrinViewer.ini"));
    ASSERT_TRUE(testutil::writeFile(file, "old"));
    EXPECT_EQ(platform::FileLock::lockPathFor(file), dir.filePath(QStringLiteral(".EvrinViewer.ini.lock")));

    WaitReport report;
    std::atomic<bool> secondHeld{false};
    std::thread second;
    {
        platform::FileLock first(file);
        ASSERT_TRUE(first.held());
        ASSERT_TRUE(platform::replaceFile(file, "new"));
        second = std::thread([&] {
            platform::FileLock lock(file);
            secondHeld = lock.held();
        });
        ASSERT_TRUE(report.waitUntilWaiting());
        EXPECT_FALSE(secondHeld);
    }
    second.join();
    EXPECT_TRUE(secondHeld);
    EXPECT_EQ(testutil::readFile(file), QByteArray("new"));
    // The companion stays; nothing else is left.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{".EvrinViewer.ini.lock", "EvrinViewer.ini"}));
}

// No lock to be had: the job goes ahead at once, and its own write says why.
TEST(FileLock, AFolderThatCannotHoldTheCompanionGivesNoLockAndNoWait)
{
    QTemporaryDir dir;
    const platform::FileLock lock(dir.filePath(QStringLiteral("no folder/EvrinViewer.ini")));
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("no folder"))));
}
