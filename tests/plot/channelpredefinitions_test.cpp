/*
 * Checks how ChannelPredefinitions reads and writes an Ini/Predefinitions.ini file of named
 * groups, each holding channels with a name, colour, minimum and maximum. Each test writes bytes
 * into a temporary folder through the fixture, builds a store on that folder, queries it by group
 * and channel index, and, where it saves, compares the file byte for byte. The cases cover a
 * German locale, LF input with a byte order mark, value-line rules, lines that carry no meaning,
 * exact first-match group lookup, a missing file, a blocked folder, and names outside Latin-1.
 */
#include "plot/channelpredefinitions.h"

#include "common/testutil.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Gives each test its own temporary folder with an Ini subfolder already made, so the store's file
// has somewhere to be written.
class PredefinitionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so no test runs on a folder that could not
        // be made.
        ASSERT_TRUE(tmp.isValid());
        ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("Ini")));
    }
    // The file the store is expected to use: Ini/Predefinitions.ini under the base folder, or
    // under the program folder when the base folder is empty, as the missing-file test shows.
    QString iniPath() const { return tmp.path() + QStringLiteral("/Ini/Predefinitions.ini"); }
    // ASSERT_TRUE in a void helper returns only from this helper; the calling test goes on, though
    // the failure is recorded.
    void writeIni(const QByteArray &bytes) { ASSERT_TRUE(testutil::writeFile(iniPath(), bytes)); }

    QTemporaryDir tmp;
};

// Laid out exactly as a save is expected to write it: CRLF line ends, six decimals per limit, a
// blank line after each group, one byte above 127 in a channel name and one empty ChanColor. A
// byte-exact comparison after saving therefore catches any change of encoding, number format or
// layout.
const QByteArray kTwoGroups =
    "[Battery]\r\n"
    "ChanName=U_Batt\r\n"
    "ChanColor=#ff0000\r\n"
    "ChanMin=-5.000000\r\n"
    "ChanMax=15.250000\r\n"
    "ChanName=T \xB0" "C\r\n"
    "ChanColor=blue\r\n"
    "ChanMin=0.000000\r\n"
    "ChanMax=1234567.125000\r\n"
    "\r\n"
    "[Motor]\r\n"
    "ChanName=I\r\n"
    "ChanColor=\r\n"
    "ChanMin=-0.500000\r\n"
    "ChanMax=0.001000\r\n"
    "ChanName=Speed\r\n"
    "ChanColor=darkGreen\r\n"
    "ChanMin=-100000.000000\r\n"
    "ChanMax=100000.000000\r\n"
    "\r\n";

// A German locale uses a decimal comma, so this checks that reading and writing limits ignore the
// locale: 15.250000 must read as 15.25 and be written back with a point.
TEST_F(PredefinitionsTest, TwoGroupsRoundTripByteExactUnderGermanLocale)
{
    writeIni(kTwoGroups);
    // The guard stays alive to the end of the test, so both loading and save() run while it is in
    // effect.
    testutil::GermanLocale german;
    EVRIN_REQUIRE_GERMAN_LOCALE(german);

    // The file is found through the first argument, so the nonexistent second folder shows that
    // the program folder is not used when a base folder is given.
    ChannelPredefinitions p(tmp.path(), QStringLiteral("/nonexistent"));
    ASSERT_EQ(p.groupCount(), 2);
    EXPECT_EQ(p.groupName(0), QStringLiteral("Battery"));
    EXPECT_EQ(p.groupName(1), QStringLiteral("Motor"));
    ASSERT_EQ(p.channelCount(0), 2);
    ASSERT_EQ(p.channelCount(1), 2);
    // fromLatin1 maps that single byte to one character, so this expects the file to be read one
    // byte per character; as UTF-8 that lone byte would not be valid.
    EXPECT_EQ(p.channelName(0, 1), QString::fromLatin1("T \xB0" "C"));
    EXPECT_EQ(p.channelColor(0, 0), QStringLiteral("#ff0000"));
    // An empty ChanColor value stays an empty string rather than becoming some default colour.
    EXPECT_EQ(p.channelColor(1, 0), QString());
    EXPECT_DOUBLE_EQ(p.channelMin(0, 0), -5.0);
    EXPECT_DOUBLE_EQ(p.channelMax(0, 0), 15.25);
    EXPECT_DOUBLE_EQ(p.channelMax(0, 1), 1234567.125);
    EXPECT_DOUBLE_EQ(p.channelMax(1, 0), 0.001);

    ASSERT_TRUE(p.save());
    // Byte-exact: 1234567.125 must come back as 1234567.125000, not in exponent form, with group
    // order and blank lines unchanged.
    EXPECT_EQ(testutil::readFile(iniPath()), kTwoGroups);
}

TEST_F(PredefinitionsTest, LfFileIsReadAndRewrittenWithCrLf)
{
    QByteArray lf = kTwoGroups;
    lf.replace("\r\n", "\n");
    // Both the leading UTF-8 byte order mark and LF line ends are accepted on reading; the save
    // must still give the CRLF text with no mark.
    writeIni("\xEF\xBB\xBF" + lf);
    ChannelPredefinitions p(tmp.path(), QString());
    ASSERT_EQ(p.groupCount(), 2);
    EXPECT_EQ(p.groupName(0), QStringLiteral("Battery"));
    ASSERT_TRUE(p.save());
    EXPECT_EQ(testutil::readFile(iniPath()), kTwoGroups);
}

TEST_F(PredefinitionsTest, ValueLinesFollowTheReadingRules)
{
    struct Case { const char *line; double min; double max; };
    // Worked results: ChanMin=1e3 gives 1000, so exponent form is read; ChanMin=abc and an empty
    // ChanMin= leave 0; ChanMax=7=8 gives 7, not 0.
    const Case cases[] = {
        {"ChanMin=1e3", 1000.0, 0.0},
        {"ChanMin=abc", 0.0, 0.0},
        {"ChanMax=7=8", 0.0, 7.0},
        {"ChanMaximum=9", 0.0, 9.0},   // any other key sets the maximum
        {"ChanMin=-2.5", -2.5, 0.0},
        {"ChanMin=", 0.0, 0.0},
    };
    for (const Case &c : cases) {
        // Blank lines between the header, the channel and the value line check that an empty line
        // ends neither the group nor the channel.
        writeIni(QByteArray("[G]\n\nChanName=A\n\n") + c.line + "\n");
        ChannelPredefinitions p(tmp.path(), QString());
        // The streamed line names the case in any failure message, since all cases share one test.
        ASSERT_EQ(p.groupCount(), 1) << c.line;
        ASSERT_EQ(p.channelCount(0), 1) << c.line;
        EXPECT_DOUBLE_EQ(p.channelMin(0, 0), c.min) << c.line;
        EXPECT_DOUBLE_EQ(p.channelMax(0, 0), c.max) << c.line;
    }
}

TEST_F(PredefinitionsTest, LinesWithoutMeaningAreSkipped)
{
    // Expected: lines before any header are dropped, a ChanColor before the first ChanName is
    // dropped, a line without '=' is ignored, and an empty header [] still opens a group with an
    // empty name.
    writeIni("ChanName=orphan\n"
             "ChanMin=3\n"
             "[G]\n"
             "ChanColor=red\n"      // before the group's first channel
             "no equals sign\n"
             "ChanName=A\n"
             "ChanColor=green\n"
             "[]\n");
    ChannelPredefinitions p(tmp.path(), QString());
    ASSERT_EQ(p.groupCount(), 2);
    ASSERT_EQ(p.channelCount(0), 1);
    EXPECT_EQ(p.channelName(0, 0), QStringLiteral("A"));
    EXPECT_EQ(p.channelColor(0, 0), QStringLiteral("green"));
    EXPECT_EQ(p.groupName(1), QString());
    EXPECT_EQ(p.channelCount(1), 0);
}

TEST_F(PredefinitionsTest, GroupLookupIsExactAndFindsTheFirst)
{
    // Two groups share the name Test; lookup is case-sensitive and returns the first match.
    writeIni("[Test]\n\n[B]\n\n[Test]\n\n");
    ChannelPredefinitions p(tmp.path(), QString());
    EXPECT_TRUE(p.hasGroup(QStringLiteral("Test")));
    EXPECT_FALSE(p.hasGroup(QStringLiteral("test")));
    EXPECT_EQ(p.indexOfGroup(QStringLiteral("Test")), 0);
    EXPECT_EQ(p.indexOfGroup(QStringLiteral("B")), 1);
    EXPECT_EQ(p.indexOfGroup(QStringLiteral("b")), -1);

    // Duplicates are kept apart: removing B moves the second Test down to index 1.
    p.removeGroup(1);
    EXPECT_EQ(p.groupCount(), 2);
    EXPECT_EQ(p.groupName(1), QStringLiteral("Test"));
}

TEST_F(PredefinitionsTest, MissingFileGivesEmptyStoreAndFirstSaveCreatesIt)
{
    // No base-folder argument: the program folder is used.
    ChannelPredefinitions p(QString(), tmp.path());
    EXPECT_TRUE(p.isEmpty());
    // With an empty base folder the path is built under the second argument.
    EXPECT_EQ(p.path(), iniPath());

    // No group exists yet, so this channel must be dropped: the saved file holds only New.
    p.addChannel(QStringLiteral("ignored"), QStringLiteral("red"), 0, 1); // no group yet
    p.addGroup(QStringLiteral("New"));
    // Six-place rounding: -1/3 is written -0.333333 and 2/3 is rounded up to 0.666667.
    p.addChannel(QStringLiteral("U"), QStringLiteral("red"), -1.0 / 3.0, 2.0 / 3.0);
    ASSERT_TRUE(p.save());
    EXPECT_EQ(testutil::readFile(iniPath()),
              QByteArray("[New]\r\nChanName=U\r\nChanColor=red\r\n"
                         "ChanMin=-0.333333\r\nChanMax=0.666667\r\n\r\n"));

    // With the last group removed, the file must read back as no bytes, and re-reading it gives an
    // empty store.
    p.removeGroup(0);
    ASSERT_TRUE(p.save());
    EXPECT_EQ(testutil::readFile(iniPath()), QByteArray());
    ChannelPredefinitions reread(QString(), tmp.path());
    EXPECT_TRUE(reread.isEmpty());
}

TEST_F(PredefinitionsTest, SaveFailsWhenTheFolderCannotHoldTheFile)
{
    QTemporaryDir other;
    // A plain file named Ini stands where the folder must go, so the save must fail and leave that
    // file's content as it was.
    ASSERT_TRUE(testutil::writeFile(other.path() + QStringLiteral("/Ini"), "not a folder"));
    ChannelPredefinitions p(other.path(), QString());
    p.addGroup(QStringLiteral("G"));
    EXPECT_FALSE(p.save());
    EXPECT_EQ(testutil::readFile(other.path() + QStringLiteral("/Ini")), QByteArray("not a folder"));
}

} // namespace

// Set and channel names Latin-1 cannot hold are kept whole: two names that
// differ only there stay two sets, each found, shown and removed as itself;
// names Latin-1 holds keep their one byte per letter.
TEST_F(PredefinitionsTest, NamesLatin1CannotHoldStayWholeAndApart)
{
    // Each case pairs a set and channel name with the header bytes expected in the file. The pair
    // one letter apart and the case of the first name with '?' in place of its non-Latin-1 letters
    // would collapse into one set if such letters were lost.
    const struct
    {
        const char *what;
        QString set;
        QString channel;
        QByteArray header; // the set's line in the file
    } cases[] = {
        {"Polish", QStringLiteral("\u0141\u00f3d\u017a"), QStringLiteral("U \u2013 Batt"),
         "[\xC5\x81\xC3\xB3" "d\xC5\xBA]\r\n"},
        {"Polish, one letter apart", QStringLiteral("\u0141\u00f3d\u017c"), QStringLiteral("U \u2013 Batt"),
         "[\xC5\x81\xC3\xB3" "d\xC5\xBC]\r\n"},
        {"Cyrillic", QStringLiteral("\u0414\u0430\u0442\u0447\u0438\u043a\u0438"), QStringLiteral("\u0422\u043e\u043a"),
         "[\xD0\x94\xD0\xB0\xD1\x82\xD1\x87\xD0\xB8\xD0\xBA\xD0\xB8]\r\n"},
        {"CJK", QStringLiteral("\u6E2C\u5B9A"), QStringLiteral("\u96FB\u5727"), "[\xE6\xB8\xAC\xE5\xAE\x9A]\r\n"},
        {"euro and quotes", QStringLiteral("Kosten \u20AC \u201Ewarm\u201C"), QStringLiteral("x"),
         "[Kosten \xE2\x82\xAC \xE2\x80\x9Ewarm\xE2\x80\x9C]\r\n"},
        {"Latin-1", QStringLiteral("Temp\u00e9rature"), QStringLiteral("T \u00b0C"), "[Temp\xE9rature]\r\n"},
        {"its '?' form", QStringLiteral("?\u00f3d?"), QStringLiteral("?"), "[?\xF3" "d?]\r\n"},
    };
    {
        // The store lives in its own scope so it is gone before the file is read; all seven sets
        // are written in one save.
        ChannelPredefinitions p(tmp.path(), QString());
        for (const auto &c : cases) {
            p.addGroup(c.set);
            p.addChannel(c.channel, QStringLiteral("#0000ff"), 0, 1);
        }
        ASSERT_TRUE(p.save()) << p.errorString().toStdString();
    }
    const QByteArray file = testutil::readFile(iniPath());
    // Only each set's header line is pinned down, hence contains rather than a full comparison.
    for (const auto &c : cases)
        EXPECT_TRUE(file.contains(c.header)) << c.what;

    // A fresh store must give every name back unchanged, each found at its own index.
    ChannelPredefinitions p(tmp.path(), QString());
    ASSERT_EQ(p.groupCount(), int(std::size(cases)));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(p.groupName(i), cases[i].set);
        EXPECT_EQ(p.indexOfGroup(cases[i].set), i);
        ASSERT_EQ(p.channelCount(i), 1);
        EXPECT_EQ(p.channelName(i, 0), cases[i].channel);
    }
    // Removing one removes that one only.
    p.removeGroup(p.indexOfGroup(cases[1].set));
    ASSERT_TRUE(p.save()) << p.errorString().toStdString();
    ChannelPredefinitions again(tmp.path(), QString());
    // Only the second Polish set is gone; the first, one letter apart, remains.
    EXPECT_FALSE(again.hasGroup(cases[1].set));
    EXPECT_TRUE(again.hasGroup(cases[0].set));
    EXPECT_EQ(again.groupCount(), int(std::size(cases)) - 1);
}
