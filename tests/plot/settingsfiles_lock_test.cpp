// The two files a window keeps its settings in, the settings and the curve
// sets: a save that finds the lock held by a window that never lets it go
// (stopped with Ctrl+Z, in a debugger, on a stalled network home) returns
// after the limit, names the file and its lock, keeps the change, and the
// next save writes it. A temporary that a killed save left beside the file
// is removed by the next save; a user's file of a similar name stays.
#include "core/inisettings.h"
#include "plot/channelpredefinitions.h"

#include "common/testutil.h"
#include "platform/clock.h"
#include "platform/filelock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// One store on its file, behind a few calls.
struct Store
{
    std::function<void()> change;
    std::function<bool()> save;
    std::function<QString()> error;
    std::function<bool()> pending;
};

struct Case
{
    const char *name;
    const char *file;            // under <base>/Ini
    const char *start;
    // Makes the store on the file, with its change.
    std::function<Store(const QString &base, const QString &file)> open;
    const char *changed;         // in the file once the change is written
};

// Holds the file's lock from another open file, as a stopped window does.
class StoppedHolder
{
public:
    explicit StoppedHolder(const QString &file)
        : m_fd(::open(QFile::encodeName(platform::FileLock::lockPathFor(file)).constData(),
                      O_RDWR | O_CREAT | O_CLOEXEC, 0666))
    {
        EXPECT_EQ(::flock(m_fd, LOCK_EX), 0);
    }
    ~StoppedHolder() { ::close(m_fd); }

private:
    int m_fd;
};

} // namespace

TEST(SettingsFiles, AHolderThatNeverLetsGoDelaysASaveOnlyUpToTheLimitAndTheChangeWaitsForTheNext)
{
    const Case cases[] = {
        {"settings", "EvrinViewer.ini", "Language=ENG\r\nk1=a\r\n",
         [](const QString &base, const QString &) {
             auto ini = std::make_shared<IniSettings>(base, QString());
             return Store{[ini] { ini->setValue(QStringLiteral("k1"), QStringLiteral("mine")); },
                          [ini] { return ini->save(); }, [ini] { return ini->errorString(); },
                          [ini] { return ini->hasUnsavedChanges(); }};
         },
         "Language=ENG\r\nk1=mine\r\n"},
        {"curve sets", "Predefinitions.ini",
         "[Kept]\r\nChanName=U\r\nChanColor=#ff0000\r\nChanMin=0.000000\r\nChanMax=1.000000\r\n\r\n",
         [](const QString &, const QString &file) {
             auto sets = std::make_shared<ChannelPredefinitions>(file);
             return Store{[sets] {
                              sets->addGroup(QStringLiteral("Mine"));
                              sets->addChannel(QStringLiteral("I"), QStringLiteral("#0000ff"), -1.0, 1.0);
                          },
                          [sets] { return sets->save(); }, [sets] { return sets->errorString(); },
                          [sets] { return sets->hasUnsavedChanges(); }};
         },
         "[Mine]\r\nChanName=I\r\nChanColor=#0000ff\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir base;
        ASSERT_TRUE(QDir().mkpath(base.filePath(QStringLiteral("Ini"))));
        const QString file = base.filePath(QStringLiteral("Ini/") + QLatin1String(c.file));
        ASSERT_TRUE(testutil::writeFile(file, c.start));
        // What a save killed between its write and its rename left, and a
        // user's backup under a similar name.
        const QString leftover = base.filePath(QStringLiteral("Ini/.evrin-new-%1.Qz81xA").arg(QLatin1String(c.file)));
        const QString users = base.filePath(QStringLiteral("Ini/%1.Qz81xA").arg(QLatin1String(c.file)));
        ASSERT_TRUE(testutil::writeFile(leftover, "half"));
        ASSERT_TRUE(testutil::writeFile(users, "the user's backup"));
        Store store = c.open(base.path(), file);
        store.change();
        {
            const StoppedHolder stopped(file);
            platform::SteppingClock clock(0);
            platform::setMonotonicClock(&clock);
            const bool saved = store.save();
            platform::setMonotonicClock(nullptr);
            EXPECT_FALSE(saved);
            // The limit on the test clock, not a wait for ever.
            EXPECT_GE(clock.milliseconds(), platform::FileLock::kDefaultWaitMs);
            EXPECT_LT(clock.milliseconds(), platform::FileLock::kDefaultWaitMs + 1000);
            EXPECT_TRUE(store.error().startsWith(file + QStringLiteral(": locked by another window")))
                << store.error().toStdString();
            EXPECT_TRUE(store.error().contains(platform::FileLock::lockPathFor(file))) << store.error().toStdString();
            EXPECT_TRUE(store.pending());
            EXPECT_EQ(testutil::readFile(file), QByteArray(c.start));
            EXPECT_TRUE(QFileInfo::exists(leftover)) << "removed without the lock";
        }
        ASSERT_TRUE(store.save()) << store.error().toStdString();
        EXPECT_FALSE(store.pending());
        EXPECT_TRUE(testutil::readFile(file).contains(c.changed)) << testutil::readFile(file).toStdString();
        EXPECT_TRUE(testutil::readFile(file).startsWith(QByteArray(c.start).left(10)));
        EXPECT_FALSE(QFileInfo::exists(leftover));
        EXPECT_EQ(testutil::readFile(users), QByteArray("the user's backup"));
        EXPECT_EQ(QDir(base.filePath(QStringLiteral("Ini"))).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{QStringLiteral(".%1.lock").arg(QLatin1String(c.file)), QLatin1String(c.file),
                               QStringLiteral("%1.Qz81xA").arg(QLatin1String(c.file))}));
    }
}
