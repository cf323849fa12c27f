/*
 * Tests GraphicConfig, which keeps a view's settings in a Config.ini file in a given folder: one
 * GLOBAL_CONFIG section and one CHANNEL_n section per record. Constructing a GraphicConfig reads
 * the file if it is there, and isNew tells whether it was absent. initialise, addChannel and the
 * setters change records in memory, and write stores the whole file again with CRLF line ends and
 * six-decimal numbers, so reading a file and writing it back gives the same bytes. The tests also
 * cover reading damaged input, committing provisional channels, deleting and restoring, folder
 * matching, failed writes, damage classes and change tracking.
 */
#include "plot/graphicconfig.h"
#include "common/testutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

namespace {

// Three colours for initialise; with four channels, the fourth channel gets the first colour
// again.
const QStringList kColors = {"#ff0000", "#00ff00", "#0000ff"};

// The file of a configuration with two curves, as the program writes it.
const QByteArray kTwoCurves = "[GLOBAL_CONFIG]\r\n"
                              "GraphicName=/data/rec1\r\n"
                              "NumberOfChannels=2\r\n"
                              "ScaleIsSec=0\r\n"
                              "WithDots=0\r\n"
                              "xMin=10.500000\r\n"
                              "xMax=20.250000\r\n"
                              "startEndStruct_Start=1.000000;2.000000;\r\n"
                              "startEndStruct_End=3.000000;4.000000;\r\n"
                              "\r\n"
                              "[CHANNEL_0]\r\n"
                              "ChannelColor=#ff0000\r\n"
                              "ChanIndex=0\r\n"
                              "ChanLevel=1\r\n"
                              "Polarity=0\r\n"
                              "Deleted=0\r\n"
                              "ChannelName=Voltage\r\n"
                              "yMin=0.000000\r\n"
                              "yMax=0.000000\r\n"
                              "levelOutStruct=\r\n"
                              "\r\n"
                              "[CHANNEL_1]\r\n"
                              "ChannelColor=#00ff00\r\n"
                              "ChanIndex=3\r\n"
                              "ChanLevel=0\r\n"
                              "Polarity=0\r\n"
                              "Deleted=0\r\n"
                              "ChannelName=Current\r\n"
                              "yMin=0.000000\r\n"
                              "yMax=0.000000\r\n"
                              "levelOutStruct=2;1;\r\n"
                              "\r\n";

// Reads back the file written under the exact name Config.ini in the folder.
QByteArray configBytes(const QTemporaryDir &dir)
{
    return testutil::readFile(dir.filePath("Config.ini"));
}

// A configuration file with its own values, read back and written again.
QByteArray roundTrip(const QByteArray &bytes)
{
    // Writes the bytes as a stored file, reads them and writes them again; the result equals the
    // input only if no field is lost or reformatted on the way.
    QTemporaryDir dir;
    testutil::writeFile(dir.filePath("Config.ini"), bytes);
    GraphicConfig config(dir.path());
    EXPECT_FALSE(config.isNew());
    EXPECT_TRUE(config.write());
    return configBytes(dir);
}

// Values that push the writer: bytes above 0x7F in names, an "=" inside the graphic name, a
// seconds scale, a large x and a negative x, empty start and end lists, and a four-value level
// list.
const QByteArray kRich = "[GLOBAL_CONFIG]\r\n"
                         "GraphicName=Pr\xFC" "fstand 7 = links\r\n"
                         "NumberOfChannels=3\r\n"
                         "ScaleIsSec=1\r\n"
                         "WithDots=1\r\n"
                         "xMin=1330000000.123457\r\n"
                         "xMax=-0.500000\r\n"
                         "startEndStruct_Start=\r\n"
                         "startEndStruct_End=\r\n"
                         "\r\n"
                         "[CHANNEL_0]\r\n"
                         "ChannelColor=#123456\r\n"
                         "ChanIndex=13\r\n"
                         "ChanLevel=3\r\n"
                         "Polarity=1\r\n"
                         "Deleted=1\r\n"
                         "ChannelName=Temperatur \xB0" "C\r\n"
                         "yMin=-273.150000\r\n"
                         "yMax=1234567.890000\r\n"
                         "levelOutStruct=3;2;1;0;\r\n"
                         "\r\n"
                         "[CHANNEL_1]\r\n"
                         "ChannelColor=#abcdef\r\n"
                         "ChanIndex=3\r\n"
                         "ChanLevel=0\r\n"
                         "Polarity=0\r\n"
                         "Deleted=0\r\n"
                         "ChannelName=U\r\n"
                         "yMin=0.000001\r\n"
                         "yMax=99999.999999\r\n"
                         "levelOutStruct=\r\n"
                         "\r\n";

} // namespace

TEST(GraphicConfig, WritesTheExactFileAndReadsItBack)
{
    QTemporaryDir dir;
    {
        GraphicConfig config(dir.path());
        EXPECT_TRUE(config.isNew());
        // Two channels, with indices 0 and 3 and levels 1 and 0; the colours are taken from the
        // list in order.
        config.initialise(2, {0, 3}, {1, 0}, {"Voltage", "Current"}, "/data/rec1", kColors);
        config.setXRange(10.5, 20.25);
        config.setStartEnd({1, 2}, {3, 4});
        // The level-out values are keyed by channel index: index 3 is record 1, so they appear
        // under CHANNEL_1 in the expected file.
        config.setChannelLevelOut(3, {2, 1});
        ASSERT_TRUE(config.write());
    }
    // Each start and end value is written with a ";" after it, and an empty level list is written
    // as its bare key.
    EXPECT_EQ(configBytes(dir), kTwoCurves);

    GraphicConfig back(dir.path());
    EXPECT_FALSE(back.isNew());
    EXPECT_EQ(back.graphicName(), QStringLiteral("/data/rec1"));
    EXPECT_EQ(back.numberOfChannels(), 2);
    // recordCount counts the records read from sections, and numberOfChannels is the stored count;
    // here both are 2.
    EXPECT_EQ(back.recordCount(), 2);
    EXPECT_EQ(back.xMin(), 10.5);
    EXPECT_EQ(back.xMax(), 20.25);
    EXPECT_EQ(back.startValues(), (QList<double>{1, 2}));
    EXPECT_EQ(back.endValues(), (QList<double>{3, 4}));
    // The getters take a record position, not a channel index: record 1 holds channel index 3.
    EXPECT_EQ(back.channelIndex(1), 3);
    EXPECT_EQ(back.channelLevel(0), 1);
    EXPECT_EQ(back.channelName(1), QStringLiteral("Current"));
    EXPECT_EQ(back.channelColor(0), QStringLiteral("#ff0000"));
    EXPECT_EQ(back.channelLevelOut(1), (QList<int>{2, 1}));
    // Writing a file that was read and left unchanged gives the same bytes again.
    ASSERT_TRUE(back.write());
    EXPECT_EQ(configBytes(dir), kTwoCurves);
}

TEST(GraphicConfig, RoundTripIsByteForByteAlsoUnderAGermanLocale)
{
    EXPECT_EQ(roundTrip(kRich), kRich);
    EXPECT_EQ(roundTrip(kTwoCurves), kTwoCurves);

    // GermanLocale puts the C library in a locale with a decimal comma while it lives; the stored
    // numbers must not follow that locale.
    testutil::GermanLocale german;
    if (!german.active())
        GTEST_SKIP() << "no German locale installed (scripts/common.sh generates de_DE with locale-gen)";
    // The locale is really in force: the C library writes a decimal comma.
    char buffer[32];
    // snprintf shows the locale is really in force, so the round trips below run under it.
    std::snprintf(buffer, sizeof buffer, "%f", 1.5);
    ASSERT_STREQ(buffer, "1,500000");
    EXPECT_EQ(roundTrip(kRich), kRich);
    EXPECT_EQ(roundTrip(kTwoCurves), kTwoCurves);
    QTemporaryDir dir;
    GraphicConfig config(dir.path());
    config.initialise(1, {0}, {0}, {"x"}, "g", kColors);
    config.setXRange(0.25, 1e6);
    ASSERT_TRUE(config.write());
    // Newly set values are written with a decimal point too: 0.25 and 1e6 become "0.250000" and
    // "1000000.000000".
    EXPECT_TRUE(configBytes(dir).contains("xMin=0.250000\r\nxMax=1000000.000000\r\n"));
}

TEST(GraphicConfig, ReaderCases)
{
    // The graphic name keeps everything after the first "=". "1,5" and "nan" are refused and leave
    // 0. In "1;;2;x;" the empty field is skipped and "x" gives 0, so the end values are {1, 2, 0}.
    const QByteArray head = "[GLOBAL_CONFIG]\nGraphicName=a=b\nNumberOfChannels=3\nxMin=1,5\nxMax=nan\n"
                            "startEndStruct_Start=\nstartEndStruct_End=1;;2;x;\n\n";
    // CHANNEL_1 is absent and CHANNEL_0 has no yMin, while CHANNEL_2 has one.
    const QByteArray sections = "[CHANNEL_0]\nChanIndex=4\nyMax=7\nlevelOutStruct=1;;2;\n\n"
                                "[CHANNEL_2]\nChanIndex=6\nyMin=-1\nyMax=inf\n\n";
    QTemporaryDir dir;
    // Three extra bytes placed before the first header must not stop the file from being read.
    testutil::writeFile(dir.filePath("Config.ini"), "\xEF\xBB\xBF" + head + sections);
    GraphicConfig config(dir.path());
    ASSERT_FALSE(config.isNew());
    EXPECT_EQ(config.graphicName(), QStringLiteral("a=b")); // everything after the first "="
    EXPECT_EQ(config.numberOfChannels(), 3);
    EXPECT_EQ(config.xMin(), 0.0); // a decimal comma does not convert
    EXPECT_EQ(config.xMax(), 0.0); // nor does a non-finite number
    EXPECT_TRUE(config.startValues().isEmpty());
    EXPECT_EQ(config.endValues(), (QList<double>{1, 2, 0}));
    // Sections 0 and 2 only: two records.
    ASSERT_EQ(config.recordCount(), 2);
    EXPECT_EQ(config.channelIndex(0), 4);
    EXPECT_EQ(config.channelLevelOut(0), (QList<int>{1, 2}));
    EXPECT_EQ(config.channelYMax(0), 7.0);
    // CHANNEL_0 has no yMin, so the reader takes the -1 of the section after it.
    EXPECT_EQ(config.channelYMin(0), -1.0); // a key missing in its section comes from the next
    // CHANNEL_2's yMax of "inf" is refused and gives 0.
    EXPECT_EQ(config.channelYMax(1), 0.0);
    EXPECT_EQ(config.channelIndex(1), 6);
    // Out-of-range positions give defaults.
    EXPECT_EQ(config.channelIndex(5), -1);
    EXPECT_TRUE(config.channelName(-1).isEmpty());

    // On writing, the two records become CHANNEL_0 and CHANNEL_1, while the stored count stays 3
    // and the empty start list is still written as its key.
    ASSERT_TRUE(config.write());
    const QByteArray written = configBytes(dir);
    EXPECT_TRUE(written.contains("NumberOfChannels=3\r\n"));
    EXPECT_TRUE(written.contains("[CHANNEL_0]\r\n"));
    EXPECT_TRUE(written.contains("[CHANNEL_1]\r\n"));
    EXPECT_FALSE(written.contains("[CHANNEL_2]"));
    EXPECT_TRUE(written.contains("startEndStruct_Start=\r\n"));

    // Only the exact name is the configuration.
    QTemporaryDir other;
    testutil::writeFile(other.filePath("config.ini"), kTwoCurves);
    // A name that differs only in case is not read, so the config counts as new.
    EXPECT_TRUE(GraphicConfig(other.path()).isNew());
}

TEST(GraphicConfig, DamagedFilesLoadWithoutHangingOrCrashing)
{
    // Each file is damaged a different way: a huge or negative count, broken section headers, a
    // line made only of "=", a list of 200000 empty fields, and NUL bytes with stray carriage
    // returns.
    const QByteArray cases[] = {
        "NumberOfChannels=2000000000\n[CHANNEL_0]\nChanIndex=1\n[CHANNEL_1999999999]\nChanIndex=2\n",
        "NumberOfChannels=-5\n[CHANNEL_0]\n",
        "[CHANNEL_0\nNumberOfChannels=1\n[CHANNEL_00]\n[CHANNEL_-0]\n",
        QByteArray(100000, '='),
        QByteArray("levelOutStruct=") + QByteArray(200000, ';') + "\nNumberOfChannels=1\n[CHANNEL_0]\n",
        QByteArray("\0\0\0=\r\r\n", 7),
    };
    QElapsedTimer timer;
    timer.start();
    for (const QByteArray &bytes : cases) {
        QTemporaryDir dir;
        testutil::writeFile(dir.filePath("Config.ini"), bytes);
        GraphicConfig config(dir.path());
        EXPECT_FALSE(config.isNew());
        // At most two records result: the two sections in the first case. The reader does not
        // create records up to the stated count.
        EXPECT_LE(config.recordCount(), 2);
        EXPECT_TRUE(config.write());
        // Committing, in both modes, and deleting must also cope with whatever was read.
        config.commitAddedChannels(false);
        config.commitAddedChannels(true);
        config.deleteChannel(2, true);
    }
    EXPECT_LT(timer.elapsed(), 60000); // a loop per stated channel would take many minutes
}

TEST(GraphicConfig, AddedChannelsGetTheWritersLevelAndCommitByRecordCount)
{
    const struct
    {
        long long samples;
        int level;
    } levels[] = {{99999, 0}, {100000, 0}, {100001, 1}, {1600000, 2}, {10000000, 3}};
    for (const auto &c : levels) {
        QTemporaryDir dir;
        GraphicConfig config(dir.path());
        // On a new config the added channel is record 0.
        config.addChannel(40, c.samples, -1, 1, "Power", "#000000");
        EXPECT_EQ(config.channelLevel(0), c.level) << c.samples;
    }

    // A file whose NumberOfChannels is larger than its sections.
    QTemporaryDir dir;
    // The file states five channels but has only two sections.
    testutil::writeFile(dir.filePath("Config.ini"),
                        "NumberOfChannels=5\n[CHANNEL_0]\nChanIndex=0\nlevelOutStruct=1;\n[CHANNEL_1]\nChanIndex=1\n");
    GraphicConfig config(dir.path());
    ASSERT_EQ(config.recordCount(), 2);
    // Each added channel adds a record and raises the stated count, giving 2 + 2 = 4 records and 5
    // + 2 = 7 channels.
    config.addChannel(8, 10, 0, 1, "P", "#000000");
    config.addChannel(9, 10, 0, 1, "E", "#000000");
    EXPECT_EQ(config.recordCount(), 4);
    EXPECT_EQ(config.numberOfChannels(), 7);
    // Committing with false drops the provisional records and restores the count, while the
    // records read from the file stay.
    config.commitAddedChannels(false);
    EXPECT_EQ(config.recordCount(), 2);
    EXPECT_EQ(config.numberOfChannels(), 5);
    EXPECT_EQ(config.channelIndex(1), 1);
    config.addChannel(8, 10, 0, 1, "P", "#000000");
    // Committing with true keeps the added record, giving 3 records; afterwards, record 0's level
    // list read from the file is empty.
    config.commitAddedChannels(true);
    EXPECT_EQ(config.recordCount(), 3);
    EXPECT_TRUE(config.channelLevelOut(0).isEmpty());
    config.commitAddedChannels(false); // nothing provisional left
    EXPECT_EQ(config.recordCount(), 3);
}

TEST(GraphicConfig, DeleteRestoreAndSetters)
{
    QTemporaryDir dir;
    GraphicConfig config(dir.path());
    // With no records, all channels count as deleted.
    EXPECT_TRUE(config.allChannelsDeleted());
    // Channel index 3 appears twice, at positions 1 and 2.
    config.initialise(4, {0, 3, 3, 5}, {0, 1, 1, 2}, {"Voltage", "Current", "Current", "Voltage"}, "g",
                      kColors);
    // Four channels but three colours: record 3 gets the first colour again.
    EXPECT_EQ(config.channelColor(3), QStringLiteral("#ff0000")); // colours repeat
    config.setStartEnd({1}, {2});
    config.setChannelLevelOut(0, {4});
    // setChannelYRange takes a channel index, so both records of channel 3, at positions 1 and 2,
    // get -2 to 2.
    config.setChannelYRange(3, -2, 2);
    EXPECT_EQ(config.channelYMin(1), -2.0);
    EXPECT_EQ(config.channelYMax(2), 2.0);

    // Deleting channel 3 without removing it flags only its last record, position 2, and leaves
    // position 1 alone.
    config.deleteChannel(3, false);
    EXPECT_FALSE(config.channelDeleted(1));
    EXPECT_TRUE(config.channelDeleted(2)); // the last record of the channel
    config.deleteChannel(-1, false);       // a calculated curve: no record, nothing happens
    // An unknown channel index with removal changes nothing either.
    config.deleteChannel(77, true);
    EXPECT_EQ(config.recordCount(), 4);
    // Restoring "Voltage" clears the flag on record 0, and record 2, a Current record, stays
    // deleted. By this point the start values and record 0's level list set above are gone.
    config.deleteChannel(0, false);
    config.restoreChannel("Voltage");
    EXPECT_FALSE(config.channelDeleted(0));
    EXPECT_TRUE(config.channelDeleted(2));
    EXPECT_TRUE(config.startValues().isEmpty());
    EXPECT_TRUE(config.channelLevelOut(0).isEmpty());
    // Deleting with removal takes out record 2 and lowers the stated count, so channel 5 moves to
    // position 2.
    config.deleteChannel(3, true);
    EXPECT_EQ(config.recordCount(), 3);
    EXPECT_EQ(config.numberOfChannels(), 3);
    EXPECT_EQ(config.channelIndex(2), 5);
    config.clearDeletedFlags();
    EXPECT_FALSE(config.allChannelsDeleted());

    // A name with a line end stays on its line.
    config.setChannelName(5, "two\r\nlines");
    ASSERT_TRUE(config.write());
    GraphicConfig back(dir.path());
    EXPECT_EQ(back.recordCount(), 3);
    // The CR and LF each become a space, so the name reads back with two spaces and the file keeps
    // its line structure.
    EXPECT_EQ(back.channelName(2), QStringLiteral("two  lines"));
}

TEST(GraphicConfig, MatchesOnlyTheSameFolder)
{
    // Folders match after separators are unified, a trailing separator is dropped and "." and ".."
    // are resolved. A folder that only shares a prefix does not match.
    GraphicConfig config("/data/rec/a/b");
    EXPECT_TRUE(config.matchesFolder("/data/rec/a/b"));
    EXPECT_TRUE(config.matchesFolder("/data/rec/a/b/"));
    EXPECT_TRUE(config.matchesFolder("\\data\\rec\\a\\b"));
    EXPECT_TRUE(config.matchesFolder("/data/rec/x/../a/./b"));
    EXPECT_FALSE(config.matchesFolder("/data/rec/a_b"));
    EXPECT_FALSE(config.matchesFolder("/data/rec_a_b"));
    EXPECT_FALSE(config.matchesFolder("/data/rec/a/b2"));
}

TEST(GraphicConfig, WriteFailuresAreReportedAndRemoveAlwaysSucceeds)
{
    QTemporaryDir dir;
    testutil::writeFile(dir.filePath("Config.ini"), kTwoCurves);
    GraphicConfig config(dir.path());
    // This change is never written; the config is used only for remove below.
    config.setGraphicName("changed");
    // The folder is gone meanwhile: nothing can be written.
    GraphicConfig lost(dir.path() + "/missing");
    EXPECT_FALSE(lost.write());
    // The temporary file cannot be made where a directory has its place.
    QTemporaryDir blocked;
    testutil::writeFile(blocked.filePath("Config.ini"), kTwoCurves);
    GraphicConfig replaced(blocked.path());
    // The stored file is moved aside and a directory takes its name; the failed write must leave
    // both of them as they are.
    ASSERT_TRUE(QDir(blocked.path()).rename("Config.ini", "keep"));
    ASSERT_TRUE(QDir(blocked.path()).mkpath("Config.ini/inner"));
    EXPECT_FALSE(replaced.write());
    EXPECT_TRUE(QFileInfo(blocked.filePath("Config.ini")).isDir());
    EXPECT_EQ(testutil::readFile(blocked.filePath("keep")), kTwoCurves);
    // remove deletes the file and still reports success when there is nothing left to delete.
    EXPECT_TRUE(config.remove());
    EXPECT_FALSE(QFile::exists(dir.filePath("Config.ini")));
    EXPECT_TRUE(config.remove());
}

TEST(GraphicConfig, TellsWhyAStoredFileCannotGiveAView)
{
    using D = GraphicConfig::Damage;
    // Cuts the file 20 bytes past the start of the CHANNEL_1 header, inside its first key line.
    const int half = kTwoCurves.indexOf("[CHANNEL_1]") + 20;
    struct Case { const char *name; QByteArray bytes; D expected; };
    // Empty or blank files are Empty. Text without NumberOfChannels is NotAConfiguration. A count
    // of zero or less is NoChannel. Fewer sections than counted, or a cut section, is Incomplete.
    const Case cases[] = {
        {"whole", kTwoCurves, D::None},
        {"line ends LF", QByteArray(kTwoCurves).replace("\r\n", "\n"), D::None},
        {"empty", QByteArray(), D::Empty},
        {"blank lines", "\r\n\r\n  \r\n", D::Empty},
        {"binary", QByteArray("\x7F" "ELF\0\x01\x02=\xFF\xFE", 10), D::NotAConfiguration},
        {"no count", QByteArray(kTwoCurves).replace("NumberOfChannels=2\r\n", ""), D::NotAConfiguration},
        {"no channel", QByteArray(kTwoCurves).replace("NumberOfChannels=2", "NumberOfChannels=0"), D::NoChannel},
        {"negative", QByteArray(kTwoCurves).replace("NumberOfChannels=2", "NumberOfChannels=-3"), D::NoChannel},
        {"section missing", kTwoCurves.left(kTwoCurves.indexOf("[CHANNEL_1]")), D::Incomplete},
        {"cut in a section", kTwoCurves.left(half), D::Incomplete},
        {"more counted", QByteArray(kTwoCurves).replace("NumberOfChannels=2", "NumberOfChannels=3"), D::Incomplete},
        {"huge count", QByteArray(kTwoCurves).replace("NumberOfChannels=2", "NumberOfChannels=2000000000"),
         D::Incomplete},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(testutil::writeFile(dir.filePath("Config.ini"), c.bytes));
        GraphicConfig config(dir.path());
        // A damaged file still counts as present, not new.
        EXPECT_FALSE(config.isNew());
        EXPECT_EQ(config.damage(), c.expected);
        // Started anew, it is empty and replaces the file on its first write.
        config.startNew();
        EXPECT_TRUE(config.isNew());
        EXPECT_EQ(config.damage(), D::None);
        EXPECT_EQ(config.recordCount(), 0);
        // After startNew, one channel written to the same folder reads back undamaged.
        config.initialise(1, {5}, {0}, {QStringLiteral("U")}, QStringLiteral("g"), kColors);
        ASSERT_TRUE(config.write());
        GraphicConfig again(dir.path());
        EXPECT_EQ(again.damage(), D::None);
        EXPECT_EQ(again.channelIndex(0), 5);
    }
    // No file: new, nothing damaged.
    QTemporaryDir none;
    // A missing file has no damage.
    EXPECT_EQ(GraphicConfig(none.path()).damage(), D::None);
}

// A closing view is stored only when it changed since it was read or last
// written; a file written by an older program in another layout counts as
// what it reads as.
TEST(GraphicConfig, ChangedSinceStoredComparesWithWhatWasReadOrWritten)
{
    QTemporaryDir dir;
    {
        GraphicConfig fresh(dir.path());
        EXPECT_TRUE(fresh.changedSinceStored()) << "nothing is stored yet";
    }
    // The same values with LF line ends and padded numbers.
    QByteArray older = kTwoCurves;
    // LF line ends and an unpadded number differ from what write produces, but the values are
    // those of kTwoCurves.
    older.replace("\r\n", "\n");
    older.replace("xMin=10.500000", "xMin=10.5");
    ASSERT_TRUE(testutil::writeFile(dir.filePath("Config.ini"), older));
    GraphicConfig config(dir.path());
    // The comparison is on the values read, not the bytes, so the older layout is not a change.
    EXPECT_FALSE(config.changedSinceStored());

    config.setXRange(10.5, 20.25); // the same values again
    EXPECT_FALSE(config.changedSinceStored());
    // Channel index 3 is record 1; changing its colour and then setting it back shows the check
    // compares values rather than setting a dirty flag.
    config.setChannelColor(3, "#000000");
    EXPECT_TRUE(config.changedSinceStored());
    config.setChannelColor(3, "#00ff00");
    EXPECT_FALSE(config.changedSinceStored()) << "changed back";

    config.setGraphicName("Bench 7");
    ASSERT_TRUE(config.write());
    // A write makes the written values the new reference.
    EXPECT_FALSE(config.changedSinceStored());
    config.remove();
    // After remove there is no stored file, and after startNew nothing has been stored, so both
    // count as changed.
    EXPECT_TRUE(config.changedSinceStored()) << "the file is gone";
    ASSERT_TRUE(config.write());
    config.startNew();
    EXPECT_TRUE(config.changedSinceStored());

    // What the view was opened with is a mark of its own.
    config.initialise(1, {0}, {0}, {"U"}, "rec", kColors);
    // markOpened takes a separate reference: changedSinceOpened compares with the values at this
    // call.
    config.markOpened();
    EXPECT_FALSE(config.changedSinceOpened());
    config.setChannelYRange(0, -1, 1);
    EXPECT_TRUE(config.changedSinceOpened());
}
