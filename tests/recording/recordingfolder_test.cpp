#include "recording/loading/recordingfolder.h"

#include <gtest/gtest.h>

#include <string>

// Every form of a recording's place comes from its index file's path: the
// folder, its name, the suffix and the Latin-1 bytes the file functions take.
TEST(RecordingFolder, FormsDeriveFromTheIndexFile)
{
    const struct
    {
        RecordingFolder folder;
        QString indexFile, path, name, suffix;
        std::string latin1Path, latin1Prefix;
    } cases[] = {
        {RecordingFolder::ofIndexFile(QStringLiteral("C:\\data\\Rec1\\Record.dat")), QStringLiteral("C:/data/Rec1/Record.dat"),
         QStringLiteral("C:/data/Rec1"), QStringLiteral("Rec1"), QStringLiteral("dat"), "C:/data/Rec1", "C:/data/Rec1/"},
        {RecordingFolder::ofFolder(QStringLiteral("/tmp/Mess\u00e9 5")), QStringLiteral("/tmp/Mess\u00e9 5/Record.dat"),
         QStringLiteral("/tmp/Mess\u00e9 5"), QStringLiteral("Mess\u00e9 5"), QStringLiteral("dat"), "/tmp/Mess\xe9 5",
         "/tmp/Mess\xe9 5/"},
        {RecordingFolder::ofLatin1IndexFile("/tmp/\xb0" "C/Record.DAT"), QStringLiteral("/tmp/\u00b0C/Record.DAT"),
         QStringLiteral("/tmp/\u00b0C"), QStringLiteral("\u00b0C"), QStringLiteral("DAT"), "/tmp/\xb0" "C", "/tmp/\xb0" "C/"},
        // No folder at all, and the root: nothing to delete from or list.
        {RecordingFolder::ofLatin1IndexFile("no-separator"), QStringLiteral("no-separator"), QString(), QString(), QString(),
         "", ""},
        {RecordingFolder::ofIndexFile(QStringLiteral("/Record.dat")), QStringLiteral("/Record.dat"), QString(), QString(),
         QStringLiteral("dat"), "", "/"},
    };
    for (const auto &c : cases) {
        const RecordingFolder &f = c.folder;
        EXPECT_FALSE(f.isEmpty()) << c.indexFile.toStdString();
        EXPECT_EQ(f.indexFile(), c.indexFile);
        EXPECT_EQ(f.path(), c.path) << c.indexFile.toStdString();
        EXPECT_EQ(f.name(), c.name) << c.indexFile.toStdString();
        EXPECT_EQ(f.indexSuffix(), c.suffix) << c.indexFile.toStdString();
        EXPECT_EQ(f.latin1Path(), c.latin1Path) << c.indexFile.toStdString();
        EXPECT_EQ(f.latin1Prefix(), c.latin1Prefix) << c.indexFile.toStdString();
        // Latin-1 bytes, one per character, whatever the local encoding.
        EXPECT_EQ(f.latin1IndexFile(), std::string(c.indexFile.toLatin1().constData()));
    }
    EXPECT_TRUE(RecordingFolder().isEmpty());
    EXPECT_TRUE(RecordingFolder().latin1Prefix().empty());
}
