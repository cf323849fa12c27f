/*
 * Checks the platform path helpers. Stored Windows paths become native ones, with a drive letter
 * standing for the home folder. Joining keeps one separator, a drive without a folder counts as a
 * root, and the common documents folder has a name.
 */
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/documents.h"
#include "platform/paths.h"

using platform::nativePath;

TEST(Paths, StoredWindowsPathsBecomeNative)
{
    const QString home = QDir::homePath();
    struct Case { const char *stored; QString expected; };
    // A path without a drive, like "\Ini\EvrinViewer.ini", only has its backslashes turned into
    // slashes, and the empty path stays empty.
    const Case cases[] = {
        {"C:\\", home + "/"},
        {"c:", home + "/"},
        {"D:\\Data\\Rec 1\\", home + "/Data/Rec 1/"},
        {"C:/Data/x.txt", home + "/Data/x.txt"},
        {"\\Ini\\EvrinViewer.ini", "/Ini/EvrinViewer.ini"},
        {"/tmp/a", "/tmp/a"},
        {"relative\\dir", "relative/dir"},
        {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nativePath(QString::fromLatin1(c.stored)), c.expected) << c.stored;
}

TEST(Paths, JoinKeepsOneSeparator)
{
    EXPECT_EQ(platform::joinPath("/opt/ev", "\\Ini\\EvrinViewer.ini"), "/opt/ev/Ini/EvrinViewer.ini");
    EXPECT_EQ(platform::joinPath("/opt/ev/", "Lang/LANG_ENG.txt"), "/opt/ev/Lang/LANG_ENG.txt");
    EXPECT_EQ(platform::joinPath("/", "\\x"), "/x");
    EXPECT_TRUE(platform::isDriveRoot("C:\\"));
    EXPECT_FALSE(platform::isDriveRoot("C:\\a"));
}

TEST(Paths, CommonDocumentsFolderIsNamed)
{
    EXPECT_FALSE(platform::commonDocumentsFolder().isEmpty());
}
