// Where the program finds its files and keeps each user's settings.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/inisettings.h"
#include "core/runtimepaths.h"
#include "common/testutil.h"

using testutil::readFile;
using testutil::ScopedConfigHome;
using testutil::writeFile;

namespace {

const QByteArray kShipped("Language=ENG\nExplorerPath=C:\\\nMeanWinX=0\n");

class RuntimePathsTest : public ::testing::Test
{
protected:
    QString path(const QString &rel) const { return m_dir.path() + QLatin1Char('/') + rel; }
    QString buildBin() const { return path("build/bin"); }
    QString prefixBin() const { return path("prefix/bin"); }
    QString prefixData() const { return path("prefix/share/evrin-viewer"); }
    QString userConfig() const { return path("home/.config/Tarvik"); }

    // The shipped files as the build copies them beside the binary or the
    // installation puts them below share/.
    void shipTo(const QString &folder)
    {
        ASSERT_TRUE(QDir().mkpath(folder + "/Ini"));
        ASSERT_TRUE(QDir().mkpath(folder + "/Lang"));
        ASSERT_TRUE(writeFile(folder + "/Ini/EvrinViewer.ini", kShipped));
        ASSERT_TRUE(writeFile(folder + "/Lang/LANG_ENG.txt", "Evrin-Viewer:EVRIN_VIEWER=Evrin-Viewer\n"));
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(RuntimePathsTest, BuildFolderInstallationAndNeither)
{
    shipTo(buildBin());
    shipTo(prefixData());
    ASSERT_TRUE(QDir().mkpath(prefixBin()));
    ASSERT_TRUE(QDir().mkpath(path("empty/bin")));
    // A share folder beside a build folder with its own files changes nothing.
    shipTo(path("build/share/evrin-viewer"));

    struct Case {
        const char *name;
        QString app;
        QString data;
        QString settings;
        bool perUser;
    };
    const Case cases[] = {
        {"build folder", buildBin(), buildBin(), buildBin() + "/Ini/EvrinViewer.ini", false},
        // Installed into a prefix the user owns: still the user's own copy,
        // so that the shipped file stays what was installed.
        {"installation", prefixBin(), prefixData(), userConfig() + "/EvrinViewer.ini", true},
        // No shipped file anywhere: the start fails over it as before.
        {"nothing shipped", path("empty/bin"), path("empty/bin"), path("empty/bin") + "/Ini/EvrinViewer.ini", false},
    };
    for (const Case &c : cases) {
        const RuntimePaths p = resolveRuntimePaths(c.app, userConfig());
        EXPECT_EQ(p.dataFolder, c.data) << c.name;
        EXPECT_EQ(p.settingsFile, c.settings) << c.name;
        EXPECT_EQ(p.perUserSettings, c.perUser) << c.name;
        EXPECT_TRUE(QFileInfo(p.shippedSettingsFile).isFile() || !c.perUser) << c.name;
    }
    EXPECT_FALSE(QFileInfo::exists(userConfig())) << "resolving must not write";
}

TEST_F(RuntimePathsTest, ABuildFolderTheUserCannotWriteGivesThemTheirOwnSettings)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    shipTo(buildBin());
    const QString ini = buildBin() + "/Ini/EvrinViewer.ini";
    struct Case { const char *name; QString file; QFile::Permissions mode; };
    const Case cases[] = {
        {"read-only file", ini, QFile::ReadOwner},
        {"read-only folder", buildBin() + "/Ini", QFile::ReadOwner | QFile::ExeOwner},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(QFile::setPermissions(c.file, c.mode));
        const RuntimePaths p = resolveRuntimePaths(buildBin(), userConfig());
        EXPECT_TRUE(p.perUserSettings) << c.name;
        EXPECT_EQ(p.dataFolder, buildBin()) << c.name;
        EXPECT_EQ(p.shippedSettingsFile, ini) << c.name;
        EXPECT_EQ(p.settingsFile, userConfig() + "/EvrinViewer.ini") << c.name;
        QFile::setPermissions(buildBin() + "/Ini", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(ini, QFile::ReadOwner | QFile::WriteOwner);
    }
}

TEST_F(RuntimePathsTest, TheUsersCopyIsMadeOnceAndWritableEvenFromAReadOnlyShippedFile)
{
    shipTo(prefixData());
    ASSERT_TRUE(QDir().mkpath(prefixBin()));
    const QString shipped = prefixData() + "/Ini/EvrinViewer.ini";
    ASSERT_TRUE(QFile::setPermissions(shipped, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const RuntimePaths p = resolveRuntimePaths(prefixBin(), userConfig());

    QString error;
    ASSERT_TRUE(createUserSettings(p, &error)) << error.toStdString();
    EXPECT_EQ(readFile(p.settingsFile), kShipped);
    EXPECT_TRUE(QFileInfo(p.settingsFile).permissions() & QFile::WriteOwner);

    // A later start keeps what the user changed.
    ASSERT_TRUE(writeFile(p.settingsFile, "Language=GER\n"));
    ASSERT_TRUE(createUserSettings(p));
    EXPECT_EQ(readFile(p.settingsFile), QByteArray("Language=GER\n"));
    EXPECT_EQ(readFile(shipped), kShipped);

    // Where the home cannot take the copy, that is reported.
    ASSERT_TRUE(writeFile(path("blocked"), "a file, not a folder"));
    const RuntimePaths blocked = resolveRuntimePaths(prefixBin(), path("blocked/Tarvik"));
    error.clear();
    EXPECT_FALSE(createUserSettings(blocked, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(RuntimePathsTest, InstalledSettingsAreReadFromTheShippedFileAndSavedToTheUsersOwn)
{
    shipTo(prefixData());
    ASSERT_TRUE(QDir().mkpath(prefixBin()));
    const QString shipped = prefixData() + "/Ini/EvrinViewer.ini";
    {
        ScopedConfigHome config(path("home/.config"));
        IniSettings ini(QString(), prefixBin());
        EXPECT_EQ(ini.iniPath(), userConfig() + "/EvrinViewer.ini");
        EXPECT_EQ(ini.baseFolder(), prefixData());   // languages and examples come from share/
        EXPECT_EQ(ini.value("Language"), "ENG");
        ini.setValue("MeanWinX", "120");
        ASSERT_TRUE(ini.save()) << ini.errorString().toStdString();
        EXPECT_EQ(IniSettings(QString(), prefixBin()).value("MeanWinX"), "120");
    }
    EXPECT_EQ(readFile(shipped), kShipped);

    // A home that cannot take the copy: the shipped settings still start the
    // program, and saving says why it fails instead of touching the shipped file.
    ASSERT_TRUE(writeFile(path("blocked"), "a file, not a folder"));
    ScopedConfigHome config(path("blocked"));
    IniSettings ini(QString(), prefixBin());
    EXPECT_TRUE(ini.fileRead());
    EXPECT_EQ(ini.value("Language"), "ENG");
    ini.setValue("MeanWinX", "7");
    EXPECT_FALSE(ini.save());
    EXPECT_FALSE(ini.errorString().isEmpty());
    EXPECT_EQ(readFile(shipped), kShipped);
}

// A copy made by an older version (or edited) lacks keys: they are read from
// the shipped file, and a setting changed is written into the copy.
TEST_F(RuntimePathsTest, AUserCopyLackingAKeyReadsItFromTheShippedFileAndKeepsItOnceChanged)
{
    shipTo(prefixData());
    ASSERT_TRUE(QDir().mkpath(prefixBin()));
    ScopedConfigHome config(path("home/.config"));
    ASSERT_TRUE(QDir().mkpath(userConfig()));
    const QString copy = userConfig() + "/EvrinViewer.ini";
    ASSERT_TRUE(writeFile(copy, "Language=ENG\r\nMeanWinX=5\r\n"));   // no ExplorerPath=
    {
        IniSettings ini(QString(), prefixBin());
        EXPECT_TRUE(ini.hasShippedDefaults());
        EXPECT_EQ(ini.shippedPath(), prefixData() + "/Ini/EvrinViewer.ini");
        EXPECT_EQ(ini.value("ExplorerPath"), "C:\\");   // from the shipped file
        EXPECT_EQ(ini.value("MeanWinX"), "5");          // the user's own wins
        ini.setPathValue("ExplorerPath", "/srv/recordings");
        ini.setValue("MeanWinX", "5");                  // unchanged: not rewritten
        ASSERT_TRUE(ini.save()) << ini.errorString().toStdString();
    }
    EXPECT_EQ(readFile(copy), QByteArray("Language=ENG\r\nMeanWinX=5\r\nExplorerPath=/srv/recordings\r\n"));
    EXPECT_EQ(IniSettings(QString(), prefixBin()).nativePathValue("ExplorerPath"), "/srv/recordings");
    EXPECT_EQ(readFile(prefixData() + "/Ini/EvrinViewer.ini"), kShipped);

    // An empty copy is filled with the shipped settings at the start, once;
    // a change is then saved among them.
    ASSERT_TRUE(writeFile(copy, ""));
    IniSettings empty(QString(), prefixBin());
    EXPECT_EQ(empty.userCopy(), IniSettings::UserCopy::Filled);
    EXPECT_FALSE(empty.isEmpty());
    EXPECT_EQ(readFile(copy), kShipped);
    EXPECT_EQ(empty.value("Language"), "ENG");
    empty.setValue("Language", "GER");
    ASSERT_TRUE(empty.save());
    EXPECT_EQ(readFile(copy), QByteArray("Language=GER\r\nExplorerPath=C:\\\r\nMeanWinX=0\r\n"));
    EXPECT_EQ(IniSettings(QString(), prefixBin()).userCopy(), IniSettings::UserCopy::Read);

    // A build folder's own settings have no shipped file behind them.
    shipTo(buildBin());
    EXPECT_FALSE(IniSettings(QString(), buildBin()).hasShippedDefaults());
}
