// The user's own copy of the settings as a start finds it: missing, empty,
// without a language, unreadable, in a folder that cannot be written. Each is
// read the next time as this time left it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/inisettings.h"
#include "common/settingscopies.h"
#include "common/testutil.h"
#include "platform/filelock.h"

using testutil::readFile;
using testutil::ScopedConfigHome;
using testutil::writeFile;

namespace {

const QByteArray kShipped("Language=ENG\nExplorerPath=C:\\\nMeanWinX=0\n");

// An installation (bin/ and share/evrin-viewer/) and a home whose config
// folder holds the user's copy.
class UserCopyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(bin()));
        ASSERT_TRUE(QDir().mkpath(data() + "/Ini"));
        ASSERT_TRUE(QDir().mkpath(data() + "/Lang"));
        ASSERT_TRUE(writeFile(shipped(), kShipped));
        ASSERT_TRUE(QDir().mkpath(configFolder()));
        m_config = std::make_unique<ScopedConfigHome>(m_dir.path() + "/config");
    }
    void TearDown() override { m_config.reset(); }

public:
    QString bin() const { return m_dir.path() + "/prefix/bin"; }
    QString data() const { return m_dir.path() + "/prefix/share/evrin-viewer"; }
    QString shipped() const { return data() + "/Ini/EvrinViewer.ini"; }
    QString configFolder() const { return m_dir.path() + "/config/Tarvik"; }
    QString copy() const { return configFolder() + "/EvrinViewer.ini"; }

protected:
    QTemporaryDir m_dir;
    std::unique_ptr<ScopedConfigHome> m_config;
};

using Guard = std::shared_ptr<void>;

} // namespace

// What a start finds, what it says about it, and what one change then does
// to the file: never a write over a copy that was not read, never a promise
// where nothing can be written.
TEST_F(UserCopyTest, EachCopyIsReadSavedAndFoundAgainAsItIs)
{
    using UC = IniSettings::UserCopy;
    struct Case
    {
        const char *name;
        // Puts the copy in place; what it returns holds the condition until the end.
        std::function<Guard(UserCopyTest &)> setUp;
        UC state;
        const char *language;
        const char *problem;       // in copyProblem(); <config> stands for the config folder
        const char *fileAfterStart; // nullptr: no plain file to read
        bool saves;                // a changed setting reaches the file
        const char *saveError;     // in errorString() when it does not
        UC stateNextTime;
    };
    const Case cases[] = {
        {"no copy yet",
         [](UserCopyTest &) { return Guard(); }, UC::Read, "ENG", "", kShipped.constData(), true, "", UC::Read},
        {"empty copy",
         [](UserCopyTest &t) { writeFile(t.copy(), ""); return Guard(); }, UC::Filled, "ENG", "",
         kShipped.constData(), true, "", UC::Read},
        {"copy with lines but no setting",
         [](UserCopyTest &t) { writeFile(t.copy(), "\xEF\xBB\xBF\r\n# nothing\r\n"); return Guard(); }, UC::Filled,
         "ENG", "", kShipped.constData(), true, "", UC::Read},
        {"copy the user may not read",
         [](UserCopyTest &t) {
             writeFile(t.copy(), "Language=GER\r\n");
             return Guard(std::make_shared<testutil::UnreadableFile>(t.copy()));
         },
         UC::Unreadable, "ENG", "Permission denied", nullptr, false, "Permission denied; it could not be read", UC::Unreadable},
        {"folder in the copy's place",
         [](UserCopyTest &t) { QDir().mkpath(t.copy()); return Guard(); }, UC::Unreadable, "ENG", "Is a directory", nullptr,
         false, "Is a directory; it could not be read", UC::Unreadable},
        {"read-only config folder, no copy yet",
         [](UserCopyTest &t) { return Guard(std::make_shared<testutil::ReadOnlyFolder>(t.configFolder())); },
         UC::NotMade, "ENG", "its folder <config> cannot be written (Permission denied)", nullptr, false,
         "its folder <config> cannot be written (Permission denied)", UC::NotMade},
        // ~/.config read-only and ~/.config/Tarvik not there: the folder
        // named is the one that cannot be written, not the missing one.
        {"read-only folder above a config folder not made yet",
         [](UserCopyTest &t) {
             QDir(t.configFolder()).removeRecursively();
             return Guard(std::make_shared<testutil::ReadOnlyFolder>(QFileInfo(t.configFolder()).path()));
         },
         // (The save's own reason differs between root and a user.)
         UC::NotMade, "ENG", "the folder <above> cannot be written (Permission denied)", nullptr, false, "",
         UC::NotMade},
        {"read-only config folder, empty copy",
         [](UserCopyTest &t) {
             writeFile(t.copy(), "");
             return Guard(std::make_shared<testutil::ReadOnlyFolder>(t.configFolder()));
         },
         UC::NotFilled, "ENG", "its folder <config> cannot be written (Permission denied)", "", false,
         "its folder <config> cannot be written (Permission denied)", UC::NotFilled},
        {"read-only config folder, copy of the user's",
         [](UserCopyTest &t) {
             writeFile(t.copy(), "Language=PTB\n");
             return Guard(std::make_shared<testutil::ReadOnlyFolder>(t.configFolder()));
         },
         UC::Read, "PTB", "", "Language=PTB\n", false, "its folder <config> cannot be written (Permission denied)",
         UC::Read},
    };
    const auto said = [this](const char *text) {
        return QString::fromLatin1(text)
            .replace(QLatin1String("<config>"), configFolder())
            .replace(QLatin1String("<above>"), QFileInfo(configFolder()).path());
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(configFolder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(configFolder()));
        {
            const Guard condition = c.setUp(*this);
            IniSettings ini(QString(), bin());
            EXPECT_EQ(ini.userCopy(), c.state);
            EXPECT_TRUE(ini.copyProblem().contains(said(c.problem))) << ini.copyProblem().toStdString();
            EXPECT_EQ(ini.copyProblem().isEmpty(), QByteArray(c.problem).isEmpty()) << ini.copyProblem().toStdString();
            if (c.fileAfterStart)
                EXPECT_EQ(readFile(copy()), QByteArray(c.fileAfterStart));
            // The shipped settings stand in wherever the copy gives none.
            EXPECT_FALSE(ini.value("ExplorerPath").isEmpty());
            EXPECT_EQ(ini.value("Language"), QLatin1String(c.language));

            const QByteArray before = QFileInfo(copy()).isFile() && c.fileAfterStart ? readFile(copy()) : QByteArray();
            ini.setValue("MeanWinX", "42");
            EXPECT_EQ(ini.save(), c.saves) << ini.errorString().toStdString();
            if (c.saves) {
                EXPECT_TRUE(readFile(copy()).contains("MeanWinX=42\r\n"));
            } else {
                // The file and the reason, and the old file left as it was.
                EXPECT_TRUE(ini.errorString().startsWith(copy() + ": ")) << ini.errorString().toStdString();
                EXPECT_TRUE(ini.errorString().contains(said(c.saveError))) << ini.errorString().toStdString();
                if (c.fileAfterStart)
                    EXPECT_EQ(readFile(copy()), before);
                EXPECT_TRUE(ini.hasUnsavedChanges());
            }
            // The lock companion of a save stays on purpose.
            QStringList left = QDir(configFolder()).entryList(QDir::Files | QDir::Hidden);
            left.removeAll(QFileInfo(platform::FileLock::lockPathFor(copy())).fileName());
            EXPECT_EQ(left, QFileInfo(copy()).isFile() ? QStringList{"EvrinViewer.ini"} : QStringList())
                << "a temporary file was left";

            // The next start, the condition still there.
            const IniSettings next(QString(), bin());
            EXPECT_EQ(next.userCopy(), c.stateNextTime);
            if (c.saves)
                EXPECT_EQ(next.value("MeanWinX"), "42");
        }
        QFile::setPermissions(copy(), QFile::ReadOwner | QFile::WriteOwner);
    }
    EXPECT_EQ(readFile(shipped()), kShipped);
}

// A value the user chose stands in the file after the save, even where it is
// what this store read: the shipped file's for a key the copy lacks, or the
// value another window has changed since. Where the file already holds it,
// nothing is written and the file keeps its bytes.
TEST_F(UserCopyTest, ARecordedValueIsWrittenEvenWhenItIsTheValueRead)
{
    struct Case
    {
        const char *name;
        QByteArray copyText;
        const char *otherWindowWrites; // Language another store saves after this one read
        QByteArray fileAfter;
    };
    const Case cases[] = {
        {"key lacking, the shipped value stood in", "MeanWinX=5\n", nullptr, "MeanWinX=5\r\nLanguage=ENG\r\n"},
        {"another window switched meanwhile", "Language=ENG\r\nMeanWinX=5\r\n", "GER",
         "Language=ENG\r\nMeanWinX=5\r\n"},
        {"already in the file", "Language=ENG\nMeanWinX=5\n", nullptr, "Language=ENG\nMeanWinX=5\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeFile(copy(), c.copyText));
        IniSettings ini(QString(), bin());
        if (c.otherWindowWrites) {
            IniSettings other(QString(), bin());
            other.setValue("Language", c.otherWindowWrites);
            ASSERT_TRUE(other.save());
        }
        // As a plain setting, the value read is no change and loses.
        ini.setValue("Language", "ENG");
        EXPECT_FALSE(ini.hasUnsavedChanges());
        ini.recordValue("Language", "ENG");
        EXPECT_TRUE(ini.hasUnsavedChanges());
        ASSERT_TRUE(ini.save()) << ini.errorString().toStdString();
        EXPECT_FALSE(ini.hasUnsavedChanges());
        EXPECT_EQ(readFile(copy()), c.fileAfter);
        EXPECT_EQ(IniSettings(QString(), bin()).value("Language"), "ENG");
    }
}

// The build folder's own settings and a base folder have no shipped file
// behind them: an unreadable file there is said as such, not as missing.
TEST_F(UserCopyTest, ASettingsFileWithoutAShippedOneBehindItIsUnreadableOrMissing)
{
    const QString base = m_dir.path() + "/base";
    ASSERT_TRUE(QDir().mkpath(base + "/Ini"));
    const IniSettings missing(base, QString());
    EXPECT_FALSE(missing.fileRead());
    EXPECT_EQ(missing.userCopy(), IniSettings::UserCopy::Read);

    ASSERT_TRUE(QDir().mkpath(base + "/Ini/EvrinViewer.ini"));
    const IniSettings folder(base, QString());
    EXPECT_FALSE(folder.fileRead());
    EXPECT_EQ(folder.userCopy(), IniSettings::UserCopy::Unreadable);
    EXPECT_EQ(folder.copyProblem(), qt_error_string(EISDIR));
    EXPECT_FALSE(folder.hasShippedDefaults());
}
