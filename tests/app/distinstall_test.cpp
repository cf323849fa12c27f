// The build's copy of the runtime files into the program folder.
#include "common/testutil.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the copy step of the build from dist/ into folder; its exit code.
int installDist(const QString &folder)
{
    // Merged channels let readAll on failure show the script's errors together with its normal
    // output.
    QProcess cmake;
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    // cmake -P runs the script without a project, with SOURCE and DEST defined as cache variables.
    cmake.start(QStringLiteral(EVRIN_CMAKE_COMMAND),
                {QStringLiteral("-DSOURCE=" EVRIN_DIST_DIR), QStringLiteral("-DDEST=") + folder,
                 QStringLiteral("-P"), QStringLiteral(EVRIN_SOURCE_DIR "/cmake/InstallDist.cmake")});
    // A run that hangs for 60 s returns -1, which every caller's ASSERT_EQ against 0 rejects.
    if (!cmake.waitForFinished(60000))
        return -1;
    if (cmake.exitCode() != 0)
        ADD_FAILURE() << cmake.readAll().constData();
    // A crash returns -1 instead of the exit code Qt reports for it.
    return cmake.exitStatus() == QProcess::NormalExit ? cmake.exitCode() : -1;
}

} // namespace

TEST(DistInstall, AFreshFolderGetsEverythingAndALaterBuildKeepsTheUsersSettings)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath(QStringLiteral("Ini/EvrinViewer.ini"));
    const QString english = dir.filePath(QStringLiteral("Lang/LANG_ENG.txt"));
    const QByteArray shippedIni = testutil::readFile(QStringLiteral(EVRIN_DIST_DIR "/Ini/EvrinViewer.ini"));
    const QByteArray shippedEnglish = testutil::readFile(QStringLiteral(EVRIN_DIST_DIR "/Lang/LANG_ENG.txt"));
    // Without this, a missing shipped file would read as empty on both sides and the comparisons
    // would pass.
    ASSERT_FALSE(shippedIni.isEmpty());

    ASSERT_EQ(installDist(dir.path()), 0);
    EXPECT_EQ(testutil::readFile(ini), shippedIni);
    EXPECT_EQ(testutil::readFile(english), shippedEnglish);
    for (const char *name : {"Config/Version.txt", "Lang/LANG_GER.txt", "Lang/LANG_PTB.txt",
                             "help/Evrin-Viewer_User_Manual_ENG.htm"})
        EXPECT_TRUE(QFileInfo(dir.filePath(QLatin1String(name))).isFile()) << name;

    // The user changed a setting; a language file was damaged.
    const QByteArray changed = shippedIni + "Language=GER\r\n";
    // Second install: the edited settings file must stay as the user left it, while the damaged
    // language file is copied again.
    ASSERT_TRUE(testutil::writeFile(ini, changed));
    ASSERT_TRUE(testutil::writeFile(english, "damaged"));
    ASSERT_EQ(installDist(dir.path()), 0);
    EXPECT_EQ(testutil::readFile(ini), changed) << "the user's settings were reset";
    EXPECT_EQ(testutil::readFile(english), shippedEnglish) << "the program's own files are refreshed";

    // Settings that are gone come back as shipped.
    ASSERT_TRUE(QFile::remove(ini));
    // A removed settings file is treated as absent, so this run copies it from dist again.
    ASSERT_EQ(installDist(dir.path()), 0);
    EXPECT_EQ(testutil::readFile(ini), shippedIni);
}
