/*
 * Checks that a settings save and the first per-user copy of the shipped settings either land
 * whole or leave things as they were, with disk faults injected. manyKeys supplies a 301-line
 * settings file used as the earlier and shipped content. The first test runs IniSettings::save
 * through testutil::expectSafeReplacement. The second runs createUserSettings once under each
 * fault from testutil::diskFaults and then once with none, so that last success shows no failed
 * round left anything behind to block it.
 */
#include "common/diskfaults.h"
#include "common/testutil.h"
#include "core/inisettings.h"
#include "core/runtimepaths.h"
#include "platform/filelock.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds a Language line plus 300 KeyN lines with CRLF endings, 301 lines in all; for i = 7 the
// line is "Key7=value of key 7\r\n", the line the first test changes.
QByteArray manyKeys()
{
    QByteArray ini = "Language=ENG\r\n";
    for (int i = 0; i < 300; ++i)
        ini += "Key" + QByteArray::number(i) + "=value of key " + QByteArray::number(i) + "\r\n";
    return ini;
}

} // namespace

// Saving the settings on a full disk returned success over an empty file.
TEST(SettingsReplacement, IniSettingsSave)
{
    QTemporaryDir dir;
    const QString app = dir.filePath(QStringLiteral("app"));
    ASSERT_TRUE(QDir().mkpath(app + "/Ini"));
    const QString path = app + "/Ini/EvrinViewer.ini";
    ASSERT_TRUE(testutil::writeFile(path, manyKeys()));
    // With an empty first argument and the file in app/Ini, the settings are read from and saved
    // to that file, as the iniPath assertion confirms, not to a per-user copy.
    IniSettings ini(QString(), app);
    ASSERT_TRUE(ini.fileRead());
    ASSERT_EQ(ini.iniPath(), path);
    ini.setValue(QStringLiteral("Key7"), QStringLiteral("changed"));
    testutil::expectSafeReplacement(path, manyKeys(), 1000, [&](QString *error) {
        const bool ok = ini.save();
        *error = ini.errorString();
        return ok;
    });
    EXPECT_TRUE(testutil::readFile(path).contains("Key7=changed\r\n"));
}

// A cut first copy of the shipped settings would be kept for good: the next
// start finds a file and never copies again.
TEST(SettingsReplacement, TheFirstSettingsCopyIsWholeOrNotThere)
{
    QTemporaryDir dir;
    // The paths are set by hand rather than resolved, so neither a program folder nor a home
    // folder is needed; perUserSettings marks the target as the user's own copy, as resolution
    // does for an installation.
    RuntimePaths paths;
    paths.shippedSettingsFile = dir.filePath(QStringLiteral("share/Ini/EvrinViewer.ini"));
    paths.settingsFile = dir.filePath(QStringLiteral("home/Tarvik/EvrinViewer.ini"));
    paths.perUserSettings = true;
    ASSERT_TRUE(QDir().mkpath(QFileInfo(paths.shippedSettingsFile).absolutePath()));
    ASSERT_TRUE(testutil::writeFile(paths.shippedSettingsFile, manyKeys()));

    for (testutil::DiskFault fault : testutil::diskFaults()) {
        SCOPED_TRACE(testutil::faultName(fault));
        QString error;
        bool ok = true;
        {
            testutil::DiskFaultScope scope(fault, 1000);
            // The scope closes before the checks, so the fault is gone before the folder is listed
            // and before the next round begins.
            ok = createUserSettings(paths, &error);
        }
        EXPECT_FALSE(ok);
        EXPECT_TRUE(error.contains(QStringLiteral("EvrinViewer.ini"))) << error.toStdString();
        // The lock two starting windows make it under stays on purpose.
        QStringList left = QDir(QFileInfo(paths.settingsFile).absolutePath())
                               .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // Only the lock file may stay; once its name from lockPathFor is removed, any cut copy or
        // temporary file is still in the list.
        left.removeAll(QFileInfo(platform::FileLock::lockPathFor(paths.settingsFile)).fileName());
        EXPECT_EQ(left, QStringList()) << "a cut copy or a temporary file was left";
    }
    // With no fault the copy must now succeed and match manyKeys byte for byte, so no failed round
    // left a file that would stop the copy.
    QString error;
    EXPECT_TRUE(createUserSettings(paths, &error)) << error.toStdString();
    EXPECT_EQ(testutil::readFile(paths.settingsFile), manyKeys());
}
