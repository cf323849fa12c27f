#include "recording/loading/recordingfolder.h"

#include <gtest/gtest.h>

#include <string>

// Every form of a recording's place comes from its index file's path: the
// folder, its name, the suffix and the prefix part-file names are appended
// to, each the path as given, whatever characters it holds.
TEST(RecordingFolder, FormsDeriveFromTheIndexFile)
{
    const struct
    {
        RecordingFolder folder;
        QString indexFile, path, name, suffix, prefix;
    } cases[] = {
        {RecordingFolder::ofIndexFile(QStringLiteral("C:\\data\\Rec1\\Record.dat")), QStringLiteral("C:/data/Rec1/Record.dat"),
         QStringLiteral("C:/data/Rec1"), QStringLiteral("Rec1"), QStringLiteral("dat"), QStringLiteral("C:/data/Rec1/")},
        {RecordingFolder::ofFolder(QStringLiteral("/tmp/Mess\u00e9 5")), QStringLiteral("/tmp/Mess\u00e9 5/Record.dat"),
         QStringLiteral("/tmp/Mess\u00e9 5"), QStringLiteral("Mess\u00e9 5"), QStringLiteral("dat"),
         QStringLiteral("/tmp/Mess\u00e9 5/")},
        // Outside Latin-1: the name stays whole.
        {RecordingFolder::ofFolder(QStringLiteral("/home/\u0414\u043e\u043a/Lauf \u2013 warm")),
         QStringLiteral("/home/\u0414\u043e\u043a/Lauf \u2013 warm/Record.dat"),
         QStringLiteral("/home/\u0414\u043e\u043a/Lauf \u2013 warm"), QStringLiteral("Lauf \u2013 warm"), QStringLiteral("dat"),
         QStringLiteral("/home/\u0414\u043e\u043a/Lauf \u2013 warm/")},
        // No folder at all, and the root: nothing to delete from or list.
        {RecordingFolder::ofIndexFile(QStringLiteral("no-separator")), QStringLiteral("no-separator"), QString(), QString(),
         QString(), QString()},
        {RecordingFolder::ofIndexFile(QStringLiteral("/Record.dat")), QStringLiteral("/Record.dat"), QString(), QString(),
         QStringLiteral("dat"), QStringLiteral("/")},
    };
    for (const auto &c : cases) {
        const RecordingFolder &f = c.folder;
        EXPECT_FALSE(f.isEmpty()) << c.indexFile.toStdString();
        EXPECT_EQ(f.indexFile(), c.indexFile);
        EXPECT_EQ(f.path(), c.path) << c.indexFile.toStdString();
        EXPECT_EQ(f.name(), c.name) << c.indexFile.toStdString();
        EXPECT_EQ(f.indexSuffix(), c.suffix) << c.indexFile.toStdString();
        EXPECT_EQ(f.prefix(), c.prefix) << c.indexFile.toStdString();
    }
    EXPECT_TRUE(RecordingFolder().isEmpty());
    EXPECT_TRUE(RecordingFolder().prefix().isEmpty());
}
