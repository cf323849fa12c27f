#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/testutil.h"
#include "recording/loading/partfilelookup.h"
#include "recording/loading/partfileindex.h"

namespace {

const double kBase = 1372928700.0;

// A dictionary line as the channel writers write it: name, time 2, time 1.
QByteArray dictLine(const char *name, double time1)
{
    char line[160];
    std::snprintf(line, sizeof(line), "%s\t%.12f\t%.8f\r\n", name, kBase + time1, time1);
    return line;
}

QStringList names(const QStringList &paths)
{
    QStringList out;
    for (const QString &p : paths)
        out << p.section('/', -1);
    return out;
}

struct Folder
{
    QTemporaryDir dir;
    explicit Folder(const QByteArray &dict) { testutil::writeFile(dir.path() + "/Dict.lib", dict); }
    QStringList lookup(int channel, const char *unit, bool named, double start, double end, bool useTime1 = true)
    {
        const PartFileLookup result = lookupChannelPartFiles(dir.path(), channel, unit, named, start, end, useTime1);
        EXPECT_FALSE(result.noDictionary);
        for (const QString &p : result.files)
            EXPECT_TRUE(p.startsWith(dir.path() + "/"));
        return names(result.files);
    }
};

} // namespace

TEST(PartFileLookup, WindowCases)
{
    // Channels and levels interleave as the writers produce them.
    Folder f(dictLine("CHANNEL_2.0_0", 0) + dictLine("CHANNEL_12.0_0", 0) + dictLine("CHANNEL_2.0_1", 100)
             + dictLine("CHANNEL_2.1_0", 100) + dictLine("CHANNEL_2.0_2", 200) + dictLine("CHANNEL_2.0_3", 300));
    struct Case { double start, end; QStringList expected; };
    const Case cases[] = {
        {150, 160, {"CHANNEL_2.0_1", "CHANNEL_2.0_2"}},
        {50, 60, {"CHANNEL_2.0_0", "CHANNEL_2.0_1"}},  // a part starting at time 0 is a real part
        {-10, 150, {"CHANNEL_2.0_0", "CHANNEL_2.0_1", "CHANNEL_2.0_2"}},
        {250, 1000, {"CHANNEL_2.0_2", "CHANNEL_2.0_3"}},
        {1000, 2000, {"CHANNEL_2.0_3"}},
        {100, 200, {"CHANNEL_2.0_1", "CHANNEL_2.0_2", "CHANNEL_2.0_3"}},  // 200 starts inside the window
    };
    for (const Case &c : cases)
        EXPECT_EQ(f.lookup(2, "", false, c.start, c.end), c.expected) << c.start << " " << c.end;
    // The same window in time 2.
    EXPECT_EQ(f.lookup(2, "", false, kBase + 150, kBase + 160, false),
              (QStringList{"CHANNEL_2.0_1", "CHANNEL_2.0_2"}));
}

TEST(PartFileLookup, ChannelsAreMatchedExactly)
{
    Folder f(dictLine("CHANNEL_3_V.0_0", 1) + dictLine("CHANNEL_13_V.0_0", 1) + dictLine("CHANNEL_3_mV.0_0", 1)
             + dictLine("CHANNEL_3.0_0", 1) + dictLine("CHANNEL_13.0_0", 1) + dictLine("CHANNEL_3_m.s.0_0", 1)
             + dictLine("CHANNEL_3_V.1_0", 1));
    EXPECT_EQ(f.lookup(3, "V", true, 0, 10), QStringList{"CHANNEL_3_V.0_0"});
    EXPECT_EQ(f.lookup(13, "V", true, 0, 10), QStringList{"CHANNEL_13_V.0_0"});
    EXPECT_EQ(f.lookup(3, "", false, 0, 10), QStringList{"CHANNEL_3.0_0"});
    EXPECT_EQ(f.lookup(3, "m.s", true, 0, 10), QStringList{"CHANNEL_3_m.s.0_0"});
    EXPECT_TRUE(f.lookup(4, "", false, 0, 10).isEmpty());
}

// A recording may list channels in both name forms (one added by another
// program): each is found in the form its own parts are listed in, the form
// asked for only preferred where the channel is listed in both.
TEST(PartFileLookup, EachChannelIsFoundInTheFormItsPartsAreListedIn)
{
    const QByteArray dict = dictLine("CHANNEL_0.0_0", 0) + dictLine("CHANNEL_0.0_1", 100)
                            + dictLine("CHANNEL_2_W.0_0", 0) + dictLine("CHANNEL_5.0_0", 0)
                            + dictLine("CHANNEL_5_A.0_0", 0);
    Folder f(dict);
    struct Case { int channel; const char *unit; bool named; QStringList expected; };
    const Case cases[] = {
        {0, "A", true, {"CHANNEL_0.0_0", "CHANNEL_0.0_1"}},
        {0, "A", false, {"CHANNEL_0.0_0", "CHANNEL_0.0_1"}},
        {2, "W", false, {"CHANNEL_2_W.0_0"}},
        {2, "W", true, {"CHANNEL_2_W.0_0"}},
        {2, "V", false, {}},  // another unit names other files
        {5, "A", true, {"CHANNEL_5_A.0_0"}},
        {5, "A", false, {"CHANNEL_5.0_0"}},
    };
    const auto entries = loadPartFileDictionary(f.dir.path() + "/Dict.lib");
    ASSERT_TRUE(entries);
    for (const Case &c : cases) {
        EXPECT_EQ(f.lookup(c.channel, c.unit, c.named, -10, 1000), c.expected) << c.channel << " " << c.named;
        EXPECT_EQ(names(allChannelPartFiles(*entries, f.dir.path(), c.channel, c.unit, c.named)), c.expected)
            << c.channel << " " << c.named;
    }
}

TEST(PartFileLookup, UnsafeNamesAndOddLinesAreLeftOut)
{
    Folder f("CHANNEL_1_..\\x.0_0\t1\t1\n../CHANNEL_1.0_0\t1\t1\nCHANNEL_1.0_0\n"
             + dictLine("CHANNEL_1.0_1", 5) + "CHANNEL_1.0_2\tabc\tdef\n" + "CHANNEL_1.0_9\t0\t0\n");
    // Lines without their two times, or with text for them, name no part.
    EXPECT_EQ(f.lookup(1, "", false, 6, 7), QStringList{"CHANNEL_1.0_1"});
}

// The empty channel's line is told by its own form, "<name>\t0\t0": a part
// whose first sample lies at 1970-01-01 00:00:00 is written with decimals
// and is a real part.
TEST(PartFileLookup, SampleAtTimeZeroIsARealPartTheEmptyChannelLineIsNot)
{
    Folder f("CHANNEL_0.0_0\t0.000000000000\t0.00000000\r\n"
             "CHANNEL_0.0_1\t100.000000000000\t100.00000000\r\n"
             "CHANNEL_5.0_0\t0\t0\r\n"
             "CHANNEL_6_V.0_0\t0.000000000\t0.000000000\r\n" // split form
             "CHANNEL_7.0_0\t0\t0.00000000\r\n");
    EXPECT_EQ(f.lookup(0, "", false, 0, 50), (QStringList{"CHANNEL_0.0_0", "CHANNEL_0.0_1"}));
    EXPECT_EQ(f.lookup(0, "", false, 0, 50, false), (QStringList{"CHANNEL_0.0_0", "CHANNEL_0.0_1"}));
    EXPECT_TRUE(f.lookup(5, "", false, -10, 10).isEmpty());
    EXPECT_EQ(f.lookup(6, "V", true, 0, 10), QStringList{"CHANNEL_6_V.0_0"});
    EXPECT_EQ(f.lookup(7, "", false, 0, 10), QStringList{"CHANNEL_7.0_0"});
}

TEST(PartFileLookup, NoDictionaryAndCacheFollowsTheFile)
{
    QTemporaryDir empty;
    testutil::writeFile(empty.path() + "/Record.dat", "x");
    const PartFileLookup none = lookupChannelPartFiles(empty.path(), 0, "", false, 0, 1, true);
    EXPECT_TRUE(none.noDictionary);
    EXPECT_TRUE(none.files.isEmpty());

    Folder f(dictLine("CHANNEL_0.0_0", 1));
    EXPECT_EQ(f.lookup(0, "", false, 0, 10), QStringList{"CHANNEL_0.0_0"});
    testutil::writeFile(f.dir.path() + "/Dict.lib", dictLine("CHANNEL_0.0_0", 1) + dictLine("CHANNEL_0.0_1", 5));
    EXPECT_EQ(f.lookup(0, "", false, 6, 10), QStringList{"CHANNEL_0.0_1"});
}

TEST(PartFileLookup, SuffixSearchIsCaseSensitiveAndOrdered)
{
    QTemporaryDir dir;
    for (const char *name : {"b.lib", "a.LIB", "C.lib", "x.tar.lib", "Record.dat"})
        testutil::writeFile(dir.path() + "/" + name, "x");
    // A folder of that suffix is no file.
    ASSERT_TRUE(QDir(dir.path()).mkdir("A.lib"));
    EXPECT_EQ(findFileBySuffix(dir.path(), "lib"), dir.path() + "/C.lib");
    EXPECT_EQ(findFileBySuffix(dir.path(), "tar.lib"), dir.path() + "/x.tar.lib");
    EXPECT_TRUE(findFileBySuffix(dir.path(), "ini").isEmpty());
}

// What a folder listing takes for a file: a plain file or a link to one;
// never a link that leads nowhere, a pipe or a folder, whatever their names.
TEST(PartFileLookup, SuffixSearchTakesALinkToAFileAndPassesOverWhatIsNone)
{
    QTemporaryDir dir, outside;
    testutil::writeFile(outside.path() + "/dictionary", dictLine("CHANNEL_0.0_0", 1));
    const auto at = [&dir](const char *name) { return QFile::encodeName(dir.path() + "/" + name); };
    ASSERT_EQ(::symlink("nowhere", at("a.lib").constData()), 0);
    ASSERT_EQ(::mkfifo(at("b.lib").constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("c.lib"));
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path() + "/dictionary").constData(), at("d.lib").constData()), 0);
    testutil::writeFile(dir.path() + "/e.lib", "x");
    EXPECT_EQ(findFileBySuffix(dir.path(), "lib"), dir.path() + "/d.lib");
    ASSERT_EQ(::unlink(at("d.lib").constData()), 0);
    EXPECT_EQ(findFileBySuffix(dir.path(), "lib"), dir.path() + "/e.lib");
    // A folder given with its closing "/" names the same files.
    EXPECT_EQ(findFileBySuffix(dir.path() + "/", "lib"), dir.path() + "/e.lib");
}

// A dictionary rewritten to the same size within the same millisecond (a
// job that adds a part and drops one) is read again: the cache keeps the
// file's modification time to the nanosecond.
TEST(PartFileLookup, CacheSeesARewriteOfTheSameSizeInTheSameMillisecond)
{
    Folder f(dictLine("CHANNEL_0.0_1", 1));
    const QByteArray dict = QFile::encodeName(f.dir.path() + "/Dict.lib");
    const auto setModified = [&dict](long nanoseconds) {
        const timespec times[2] = {{1700000000, nanoseconds}, {1700000000, nanoseconds}};
        return ::utimensat(AT_FDCWD, dict.constData(), times, 0) == 0;
    };
    ASSERT_TRUE(setModified(100));
    EXPECT_EQ(f.lookup(0, "", false, 0, 10), QStringList{"CHANNEL_0.0_1"});
    testutil::writeFile(f.dir.path() + "/Dict.lib", dictLine("CHANNEL_0.0_2", 1));
    ASSERT_TRUE(setModified(200));
    EXPECT_EQ(f.lookup(0, "", false, 0, 10), QStringList{"CHANNEL_0.0_2"});
}

// The parts the index lists that the folder no longer holds as a file or a
// link to one, level by level and in part order, from one listing of the
// folder.
TEST(PartFileLookup, MissingPartsAreThoseWithNoFileOrLinkToOne)
{
    Folder f(dictLine("CHANNEL_3.0_0", 0) + dictLine("CHANNEL_3.0_1", 10) + dictLine("CHANNEL_3.0_2", 20)
             + dictLine("CHANNEL_3.0_3", 30) + dictLine("CHANNEL_3.0_4", 40) + dictLine("CHANNEL_3.0_5", 50)
             + dictLine("CHANNEL_3.1_0", 0) + dictLine("CHANNEL_3.1_1", 25) + dictLine("CHANNEL_4.0_0", 0));
    QTemporaryDir outside;
    testutil::writeFile(outside.path() + "/part", "0\t1\t2\r\n");
    const auto at = [&f](const char *name) { return QFile::encodeName(f.dir.path() + "/" + name); };
    struct Entry { const char *name; const char *what; };
    const Entry entries[] = {
        {"CHANNEL_3.0_0", "file"},   {"CHANNEL_3.0_1", "none"},   {"CHANNEL_3.0_2", "link"},
        {"CHANNEL_3.0_3", "broken"}, {"CHANNEL_3.0_4", "folder"}, {"CHANNEL_3.0_5", "pipe"},
        {"CHANNEL_3.1_0", "none"},   {"CHANNEL_3.1_1", "file"},   {"CHANNEL_4.0_0", "none"},
    };
    for (const Entry &e : entries) {
        const std::string what = e.what;
        if (what == "file")
            ASSERT_TRUE(testutil::writeFile(f.dir.path() + "/" + e.name, "0\t1\t2\r\n"));
        else if (what == "link")
            ASSERT_EQ(::symlink(QFile::encodeName(outside.path() + "/part").constData(), at(e.name).constData()), 0);
        else if (what == "broken")
            ASSERT_EQ(::symlink("nowhere", at(e.name).constData()), 0);
        else if (what == "folder")
            ASSERT_TRUE(QDir(f.dir.path()).mkdir(e.name));
        else if (what == "pipe")
            ASSERT_EQ(::mkfifo(at(e.name).constData(), 0600), 0);
    }
    PartFileIndex index;
    ASSERT_EQ(index.build(f.dir.path()), PartFileIndex::BuildResult::FromDictionary);
    const std::vector<std::string> expected = {"CHANNEL_3.0_1", "CHANNEL_3.0_3", "CHANNEL_3.0_4", "CHANNEL_3.0_5",
                                               "CHANNEL_3.1_0"};
    EXPECT_EQ(index.missingParts(f.dir.path(), "CHANNEL_3"), expected);
    EXPECT_EQ(index.missingParts(f.dir.path() + "/", "CHANNEL_3"), expected);
    EXPECT_EQ(index.missingParts(f.dir.path(), "CHANNEL_4"), std::vector<std::string>{"CHANNEL_4.0_0"});
    // A folder that is gone holds none of them.
    EXPECT_EQ(index.missingParts(f.dir.path() + "/gone", "CHANNEL_4"), std::vector<std::string>{"CHANNEL_4.0_0"});
}
