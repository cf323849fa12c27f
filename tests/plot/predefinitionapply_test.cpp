/*
 * Tests how channel predefinition groups are listed, chosen, name-checked and stored, and the
 * exact text of the file they are saved to. Each test builds a ChannelPredefinitions store on a
 * temporary folder, writes Predefinitions.ini under its Ini subfolder on save, and reads it back
 * by building another store on the same folder. The cases cover the menu entries against the
 * store's content and the choice by entry name and curve count. They also cover CRLF lines with
 * bounds at six decimals and a point under any locale, the cleaning of typed names so they cannot
 * add lines, and recovery from damaged lines.
 */
#include "plot/channelpredefinitions.h"
#include "plot/predefinitionapply.h"
#include "plot/storedtext.h"

#include "common/testutil.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The two placeholder menu texts handed to the functions: one for a store with no groups, one for
// choosing no group.
const QString kEmpty = QStringLiteral("(empty)");
const QString kNone = QStringLiteral("(none)");

class PredefinitionApplyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // iniPath points into Ini, so the folder is made before any store is built or saved.
        ASSERT_TRUE(QDir(tmp.path()).mkpath(QStringLiteral("Ini")));
    }
    QString iniPath() const { return tmp.path() + QStringLiteral("/Ini/Predefinitions.ini"); }
    // Every call builds a new store on the folder, so a later call reads what an earlier one
    // saved, as at 647 and 686.
    std::unique_ptr<ChannelPredefinitions> store()
    {
        return std::make_unique<ChannelPredefinitions>(tmp.path(), QString());
    }

    QTemporaryDir tmp;
};

// The last field marks a calculated curve, which addPredefinition leaves out of the stored group.
CurveSettingsRow row(const char *name, const char *color, double min, double max, bool temporary = false)
{
    return {QString::fromLatin1(name), QString::fromLatin1(color), min, max, temporary};
}

} // namespace

TEST_F(PredefinitionApplyTest, MenuAndChoiceFollowTheStore)
{
    auto s = store();
    // An empty store offers only the empty entry, and choosing it does nothing. Once groups exist,
    // the none entry comes first, followed by the group names in the order they were added.
    EXPECT_EQ(predefinitionMenuEntries(*s, kEmpty, kNone), QStringList{kEmpty});
    EXPECT_EQ(choosePredefinition(*s, kEmpty, 0, kEmpty, kNone).kind, PredefinitionChoice::Ignore);

    s->addGroup(QStringLiteral("Three"));
    for (int i = 0; i < 3; ++i)
        s->addChannel(QStringLiteral("c"), QStringLiteral("#000000"), 0, 1);
    s->addGroup(QStringLiteral("Test"));
    s->addChannel(QStringLiteral("c"), QStringLiteral("#000000"), 0, 1);
    EXPECT_EQ(predefinitionMenuEntries(*s, kEmpty, kNone),
              (QStringList{kNone, QStringLiteral("Three"), QStringLiteral("Test")}));

    // group is the index the choice names, -1 when it is ignored. For example, "Three" holds three
    // channels: three curves apply it, while four give CountMismatch yet still name group 0.
    struct Case { QString entry; int curves; PredefinitionChoice::Kind kind; int group; };
    const Case cases[] = {
        {kNone, 3, PredefinitionChoice::Ignore, -1},
        {QStringLiteral("Three"), 3, PredefinitionChoice::Apply, 0},
        {QStringLiteral("Three"), 4, PredefinitionChoice::CountMismatch, 0},
        {QStringLiteral("Test"), 1, PredefinitionChoice::Apply, 1},
        {QStringLiteral("test"), 1, PredefinitionChoice::Ignore, -1},   // names are case-sensitive
        {QStringLiteral("Gone"), 1, PredefinitionChoice::Ignore, -1},
    };
    for (const Case &c : cases) {
        const PredefinitionChoice p = choosePredefinition(*s, c.entry, c.curves, kEmpty, kNone);
        EXPECT_EQ(p.kind, c.kind) << c.entry.toStdString();
        EXPECT_EQ(p.group, c.group) << c.entry.toStdString();
    }
}

TEST_F(PredefinitionApplyTest, StoredSetHasTheExactFileTextAndSkipsCalculatedCurves)
{
    auto s = store();
    ASSERT_EQ(checkPredefinitionName(*s, QStringLiteral("Set A")), PredefinitionNameCheck::Ok);
    // Three rows go in, the middle one calculated, so the file below holds only the first and
    // third.
    addPredefinition(*s, QStringLiteral("Set A"),
                     {row("U", "#ff0000", -5, 5), row("Mean U", "#0000ff", 1, 2, true),
                      row("I", "#00ff00", 0, 10)});
    ASSERT_TRUE(s->save());
    EXPECT_EQ(testutil::readFile(iniPath()),
              QByteArray("[Set A]\r\n"
                         "ChanName=U\r\nChanColor=#ff0000\r\nChanMin=-5.000000\r\nChanMax=5.000000\r\n"
                         "ChanName=I\r\nChanColor=#00ff00\r\nChanMin=0.000000\r\nChanMax=10.000000\r\n"
                         "\r\n"));

    // The group has one channel fewer than the plot has curves.
    EXPECT_EQ(choosePredefinition(*s, QStringLiteral("Set A"), 3, kEmpty, kNone).kind,
              PredefinitionChoice::CountMismatch);
    // A fresh store reads the saved file, so the group has two entries in file order, and the
    // calculated row is absent.
    const QVector<CurveDisplay> d = predefinitionDisplays(*store(), 0);
    ASSERT_EQ(d.size(), 2);
    EXPECT_EQ(d.at(1).color, QStringLiteral("#00ff00"));
    EXPECT_DOUBLE_EQ(d.at(0).min, -5.0);
    EXPECT_DOUBLE_EQ(d.at(1).max, 10.0);

    EXPECT_EQ(checkPredefinitionName(*s, QStringLiteral("Set A")), PredefinitionNameCheck::Exists);
    EXPECT_EQ(checkPredefinitionName(*s, QStringLiteral("set a")), PredefinitionNameCheck::Ok);
    // A name of only whitespace and line breaks cleans to nothing.
    EXPECT_EQ(checkPredefinitionName(*s, QStringLiteral("  \r\n\t")), PredefinitionNameCheck::Empty);
    // The cleaned name is what counts.
    EXPECT_EQ(checkPredefinitionName(*s, QStringLiteral("Set A\n")), PredefinitionNameCheck::Exists);
}

TEST_F(PredefinitionApplyTest, BoundsAreWrittenWithAPointWhateverTheLocale)
{
    // Under a locale with a comma as decimal sign, the bounds are still written with a point, and
    // 1e3 is written in fixed form as 1000.000000.
    testutil::GermanLocale german;
    auto s = store();
    addPredefinition(*s, QStringLiteral("G"),
                     {row("a", "#010203", -2.5, 7.5), row("b", "#010203", 0, 1e3)});
    ASSERT_TRUE(s->save());
    EXPECT_EQ(testutil::readFile(iniPath()),
              QByteArray("[G]\r\n"
                         "ChanName=a\r\nChanColor=#010203\r\nChanMin=-2.500000\r\nChanMax=7.500000\r\n"
                         "ChanName=b\r\nChanColor=#010203\r\nChanMin=0.000000\r\nChanMax=1000.000000\r\n"
                         "\r\n"));
}

TEST_F(PredefinitionApplyTest, TypedNamesCannotForgeLines)
{
    auto s = store();
    // Line breaks in the group name, a channel name and a colour become single spaces, so each
    // value stays on its one line and no extra header or key is made.
    addPredefinition(*s, QStringLiteral("Evil\r\n[Forged]\r\nChanName=x"),
                     {row("U\nChanMax=999", "#ff0000\r\n[X]", 1, 2), row("a=b", "#00ff00", 3, 4)});
    ASSERT_TRUE(s->save());
    const QByteArray bytes = testutil::readFile(iniPath());
    EXPECT_EQ(bytes,
              QByteArray("[Evil [Forged] ChanName=x]\r\n"
                         "ChanName=U ChanMax=999\r\nChanColor=#ff0000 [X]\r\nChanMin=1.000000\r\nChanMax=2.000000\r\n"
                         "ChanName=a=b\r\nChanColor=#00ff00\r\nChanMin=3.000000\r\nChanMax=4.000000\r\n"
                         "\r\n"));
    // Reading back gives the cleaned texts, and the real bound 2 wins over the one typed inside
    // the name.
    auto back = store();
    ASSERT_EQ(back->groupCount(), 1);
    EXPECT_EQ(back->groupName(0), QStringLiteral("Evil [Forged] ChanName=x"));
    ASSERT_EQ(back->channelCount(0), 2);
    EXPECT_EQ(back->channelName(0, 0), QStringLiteral("U ChanMax=999"));
    EXPECT_DOUBLE_EQ(back->channelMax(0, 0), 2.0);
    EXPECT_EQ(back->channelName(0, 1), QStringLiteral("a=b"));   // a "=" in a name survives
}

TEST_F(PredefinitionApplyTest, DamagedLinesCostOnlyTheirOwnGroup)
{
    // A channel line before any group is dropped. A header without its closing bracket starts no
    // group, and its lines are dropped rather than joined to the group before. Inside Good 2, the
    // junk line and the line without "=" are skipped without costing the group. The header holding
    // a control character drops its own group.
    ASSERT_TRUE(testutil::writeFile(iniPath(),
                                    "ChanName=orphan\r\n"                    // before any group
                                    "[Good 1]\r\n"
                                    "ChanName=U\r\nChanColor=#ff0000\r\nChanMin=-1\r\nChanMax=1\r\n"
                                    "\r\n"
                                    "[Cut off hea\r\n"                       // a damaged header...
                                    "ChanName=lost\r\nChanColor=#123456\r\nChanMin=5\r\nChanMax=6\r\n"
                                    "\r\n"
                                    "[Good 2]\r\n"
                                    "ChanName=I\r\n"
                                    "Chan\x01\x02\xff" "Max=77\r\n"         // binary junk inside a group
                                    "ChanColor=#00ff00\r\nChanMin=0\r\nChanMax=10\r\n"
                                    "garbage without equals\r\n"
                                    "\r\n"
                                    "[\x01" "bad]\r\n"
                                    "ChanName=also lost\r\n"));
    auto s = store();
    ASSERT_EQ(s->groupCount(), 2);
    EXPECT_EQ(s->groupName(0), QStringLiteral("Good 1"));
    ASSERT_EQ(s->channelCount(0), 1);   // ...whose lines do not land in the group before it
    EXPECT_EQ(s->channelName(0, 0), QStringLiteral("U"));
    EXPECT_DOUBLE_EQ(s->channelMax(0, 0), 1.0);
    EXPECT_EQ(s->groupName(1), QStringLiteral("Good 2"));
    // Good 2 keeps one channel, with a maximum of 10, so the junk line's value was not taken.
    ASSERT_EQ(s->channelCount(1), 1);
    EXPECT_EQ(s->channelColor(1, 0), QStringLiteral("#00ff00"));
    EXPECT_DOUBLE_EQ(s->channelMin(1, 0), 0.0);
    EXPECT_DOUBLE_EQ(s->channelMax(1, 0), 10.0);
}

TEST(StoredText, NamesAreCleaned)
{
    // Line breaks, tabs, vertical tabs, form feeds, NEL and the line separator become spaces, with
    // a CRLF pair giving one space. Bell and DEL are removed, and the ends are trimmed. Printable
    // text such as the degree sign and brackets is kept.
    struct Case { const char16_t *in; const char16_t *out; };
    const Case cases[] = {
        {u"Plain name", u"Plain name"},
        {u"two\r\nlines", u"two lines"},
        {u"tab\tand\vform\ffeed", u"tab and form feed"},
        {u"  \n lead and trail \r ", u"lead and trail"},
        {u"bell\x07 and del\x7f", u"bell and del"},
        {u"next\x85line\x2028sep", u"next line sep"},
        {u"\x00b0" u"C [V]", u"\x00b0" u"C [V]"},
        {u"\r\n", u""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(cleanStoredName(QString::fromUtf16(c.in)), QString::fromUtf16(c.out));
}
