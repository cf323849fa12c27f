// The manual page tells where a base folder argument makes the program look
// for its language files: the folder the program really reads them from.
#include "common/testutil.h"
#include "core/inisettings.h"
#include "core/translation.h"
#include "platform/filelock.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ManualPage, NamesTheLanguageFolderOfABaseFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Ini")));
    ASSERT_TRUE(testutil::writeFile(dir.filePath("Ini/EvrinViewer.ini"), "Language=GER\r\n"));
    const IniSettings withArgument(dir.path(), QStringLiteral("/nowhere"));
    const QString file = languageFileName(withArgument, true);
    // Under the user's data folder ($XDG_DATA_HOME), not the base folder.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    ASSERT_TRUE(file.startsWith(data + QLatin1Char('/'))) << file.toStdString();
    EXPECT_FALSE(file.startsWith(dir.path())) << file.toStdString();
    const QString folder = QFileInfo(file).path().mid(data.size() + 1) + QLatin1Char('/');
    EXPECT_EQ(QFileInfo(file).fileName(), QStringLiteral("LANG_GER.txt"));

    const QByteArray page = testutil::readFile(QStringLiteral(EVRIN_SOURCE_DIR "/packaging/evrin-viewer.1.in"));
    ASSERT_FALSE(page.isEmpty());
    const int option = page.indexOf(".I base-folder\n");
    ASSERT_GE(option, 0);
    const QByteArray text = page.mid(option, page.indexOf("\n.TP", option + 1) - option);
    EXPECT_TRUE(text.contains(folder.toLatin1())) << folder.toStdString() << "\n" << text.toStdString();
    EXPECT_TRUE(text.contains("$XDG_DATA_HOME"));
    EXPECT_TRUE(text.contains("LANG_ <code> .txt"));
    EXPECT_TRUE(text.contains(".B Language="));
}

// The files a user finds beside their settings are named in the manual:
// the two lock files as the program names them.
TEST(ManualPage, NamesTheLockFilesBesideTheSettings)
{
    const QByteArray page = testutil::readFile(QStringLiteral(EVRIN_SOURCE_DIR "/packaging/evrin-viewer.1.in"));
    const int files = page.indexOf(".SH FILES\n");
    ASSERT_GE(files, 0);
    const QByteArray section = page.mid(files, page.indexOf("\n.SH ", files + 1) - files);
    for (const char *file : {"~/.config/Tarvik/EvrinViewer.ini", "~/.config/Tarvik/Predefinitions.ini"}) {
        const QByteArray lock = platform::FileLock::lockPathFor(QLatin1String(file)).toLatin1();
        EXPECT_TRUE(section.contains(lock)) << lock.toStdString();
    }
    EXPECT_TRUE(section.contains(".evrin-new-"));
}
