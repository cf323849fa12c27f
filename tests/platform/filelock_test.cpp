#include "platform/filelock.h"

#include "common/diskfaults.h"
#include "common/testutil.h"
#include "platform/clock.h"
#include "platform/filereplace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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
        if (operation & LOCK_NB) {
            errno = EWOULDBLOCK;
            return -1;
        }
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
    // However long the first takes on a loaded machine.
    testutil::StoppedClock noLimit;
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

// A holder that never lets go (a window stopped with Ctrl+Z): the wait ends
// at its limit on the test clock, the lock is not held, and the reason names
// the file, its lock file and the process that holds it.
TEST(FileLock, AHolderThatNeverLetsGoIsWaitedForOnlyUpToTheLimit)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Predefinitions.ini"));
    ASSERT_TRUE(testutil::writeFile(file, "sets"));
    const int holder = ::open(QFile::encodeName(platform::FileLock::lockPathFor(file)).constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    for (const int limit : {platform::FileLock::kDefaultWaitMs, 2000, 0}) {
        SCOPED_TRACE(limit);
        platform::SteppingClock clock(0);
        platform::setMonotonicClock(&clock);
        const platform::FileLock lock(file, limit);
        platform::setMonotonicClock(nullptr);
        EXPECT_FALSE(lock.held());
        EXPECT_TRUE(lock.timedOut());
        EXPECT_GE(clock.milliseconds(), limit);
        EXPECT_LT(clock.milliseconds(), limit + 100);
        const QString reason = lock.busyReason();
        EXPECT_TRUE(reason.startsWith(file + QStringLiteral(": locked by another window of the program ("))) << reason.toStdString();
        EXPECT_TRUE(reason.contains(dir.filePath(QStringLiteral(".Predefinitions.ini.lock")))) << reason.toStdString();
        EXPECT_TRUE(reason.contains(QStringLiteral("process %1").arg(::getpid()))) << reason.toStdString();
        EXPECT_TRUE(reason.endsWith(QStringLiteral("for more than %1 seconds").arg((limit + 999) / 1000)))
            << reason.toStdString();
        EXPECT_TRUE(lock.removeLeftoverTemporaries().isEmpty());
    }
    ::close(holder);
    const platform::FileLock lock(file);
    EXPECT_TRUE(lock.held());
    EXPECT_FALSE(lock.timedOut());
    EXPECT_TRUE(lock.busyReason().isEmpty());
}

// Under the lock, what a replacement of the file left when it was killed
// between its write and its rename is removed; nothing of the user's and no
// other file's temporary, and nothing while the lock is not held.
TEST(FileLock, TheHolderRemovesOnlyTheFilesOwnLeftoverTemporaries)
{
    struct Entry
    {
        const char *name;
        enum Kind { File, Link, Folder } kind;
        bool removed;
    };
    const Entry entries[] = {
        {".evrin-new-EvrinViewer.ini.aB3xYz", Entry::File, true},
        {".evrin-new-EvrinViewer.ini.000000", Entry::File, true},
        {".evrin-new-Predefinitions.ini.aB3xYz", Entry::File, false},   // another file's, under its own lock
        {"EvrinViewer.ini.aB3xYz", Entry::File, false},                  // the user's own copy
        {".evrin-new-EvrinViewer.ini.aB3xY", Entry::File, false},        // five letters
        {".evrin-new-EvrinViewer.ini.aB3xYz.bak", Entry::File, false},
        {".evrin-new-EvrinViewer.ini.aB3-Yz", Entry::File, false},
        {"evrin-new-EvrinViewer.ini.aB3xYz", Entry::File, false},        // not hidden
        {".evrin-new-EvrinViewer.ini.lInk00", Entry::Link, false},       // a link is never ours
        {".evrin-new-EvrinViewer.ini.fOlder", Entry::Folder, false},
    };
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("EvrinViewer.ini"));
    ASSERT_TRUE(testutil::writeFile(file, "Language=ENG\r\n"));
    const QString linked = dir.filePath(QStringLiteral("linked"));
    ASSERT_TRUE(testutil::writeFile(linked, "the user's"));
    for (const Entry &e : entries) {
        const QString path = dir.filePath(QLatin1String(e.name));
        if (e.kind == Entry::File)
            ASSERT_TRUE(testutil::writeFile(path, "half a file"));
        else if (e.kind == Entry::Link)
            ASSERT_TRUE(QFile::link(linked, path));
        else
            ASSERT_TRUE(QDir().mkdir(path));
    }
    {
        // Held by a stopped window: nothing is touched.
        const int holder = ::open(QFile::encodeName(platform::FileLock::lockPathFor(file)).constData(),
                                  O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        platform::SteppingClock clock(0);
        platform::setMonotonicClock(&clock);
        const platform::FileLock busy(file);
        platform::setMonotonicClock(nullptr);
        ::close(holder);
        ASSERT_TRUE(busy.timedOut());
        EXPECT_TRUE(busy.removeLeftoverTemporaries().isEmpty());
        for (const Entry &e : entries)
            EXPECT_TRUE(QFileInfo(dir.filePath(QLatin1String(e.name))).exists()) << e.name;
    }
    const platform::FileLock lock(file);
    ASSERT_TRUE(lock.held());
    QStringList expected;
    for (const Entry &e : entries)
        if (e.removed)
            expected << QLatin1String(e.name);
    QStringList removed = lock.removeLeftoverTemporaries();
    removed.sort();
    expected.sort();
    EXPECT_EQ(removed, expected);
    for (const Entry &e : entries) {
        const QFileInfo info(dir.filePath(QLatin1String(e.name)));
        EXPECT_EQ(info.exists() || info.isSymLink(), !e.removed) << e.name;
    }
    EXPECT_EQ(testutil::readFile(linked), QByteArray("the user's"));
    EXPECT_EQ(testutil::readFile(file), QByteArray("Language=ENG\r\n"));
}
