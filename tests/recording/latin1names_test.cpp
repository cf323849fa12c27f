/*
 * Tests the Latin-1 checks on channel names and units, using one shared table of names.
 * firstCharacterOutsideLatin1 must return the whole first character that Latin-1 cannot hold, or
 * an empty string. latin1RefusalText must be empty exactly when that character is empty, and
 * otherwise quote both the name and the character, in each of three languages. A derived-channels
 * job given a name or unit it cannot store must report 0 through finishedFunc and leave the folder
 * unchanged. Names it can store must reach Record.dat as Latin-1 bytes, with no '?'.
 */
#include "recording/format/latin1text.h"
#include "recording/import/clogobj.h"
#include "recording/import/derivedchannels.h"
#include "recordingtestutil.h"
#include "smallrecording.h"
#include "common/languagetexts.h"
#include "common/testutil.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace recording;

namespace {

// One table row: a name and the character the checks must report for it.
struct NameCase
{
    QString name;
    QString outside; // the character named; empty: the name can be stored
};

// Names a user may type: what Latin-1 cannot hold, and what it can.
const NameCase kNames[] = {
    {QStringLiteral("\u0141\u00f3d\u017a"), QStringLiteral("\u0141")},           // Łódź
    {QStringLiteral("Kosten \u20ac"), QStringLiteral("\u20ac")},                 // €
    {QStringLiteral("\u201cStrom\u201d"), QStringLiteral("\u201c")},             // “quotes”
    {QStringLiteral("\u6e29\u5ea6"), QStringLiteral("\u6e29")},                  // CJK
    {QStringLiteral("Temp \U0001F321 x"), QStringLiteral("\U0001F321")},         // an emoji, two UTF-16 units
    {QStringLiteral("\u00fc\U0001F600"), QStringLiteral("\U0001F600")},
    {QStringLiteral("Temp \u00b0C"), QString()},                                 // Temp °C
    {QStringLiteral("M\u00fcller"), QString()},                                  // Müller
    {QStringLiteral("\u00ff\u00a0\u00e9 %1"), QString()},                         // the top of Latin-1
    {QString(), QString()},
};

} // namespace

TEST(Latin1Names, TheFirstCharacterOutsideLatin1IsNamedWhole)
{
    // The expected text below is the English wording, so the default texts must give English.
    testutil::LanguageTexts texts;
    ASSERT_TRUE(texts.loaded());
    for (const NameCase &c : kNames) {
        // Whole QStrings are compared, so for the emoji rows both UTF-16 units must come back, not
        // only the first surrogate.
        EXPECT_EQ(firstCharacterOutsideLatin1(c.name), c.outside) << c.name.toStdString();
        const QString text = latin1RefusalText(c.name);
        if (c.outside.isEmpty()) {
            EXPECT_TRUE(text.isEmpty()) << c.name.toStdString();
        } else {
            EXPECT_EQ(text, QStringLiteral("The name \"%1\" holds \"%2\", which a recording cannot store. "
                                           "Please use letters, digits and signs of Western European "
                                           "languages (Latin-1) only.")
                                .arg(c.name, c.outside));
        }
    }
}

TEST(Latin1Names, TheRefusalIsInEveryLanguage)
{
    const QString name = QStringLiteral("\u0141\u00f3d\u017a");
    // The same name is checked in each of the three languages, each loaded into its own
    // LanguageTexts.
    for (const char *code : {"ENG", "GER", "PTB"}) {
        testutil::LanguageTexts texts(code);
        ASSERT_TRUE(texts.loaded()) << code;
        const QString text = latin1RefusalText(name);
        EXPECT_TRUE(text.contains(name)) << code;
        // Languages quote differently, so any of three quote styles around Ł is accepted.
        EXPECT_TRUE(text.contains(QStringLiteral("\u00bb\u0141\u00ab")) || text.contains(QStringLiteral("\u00ab\u0141\u00bb"))
                    || text.contains(QStringLiteral("\"\u0141\"")))
            << code;
        EXPECT_FALSE(text.contains(QLatin1String("NAME_NOT_LATIN1"))) << code;
        // A '?' is what QString::toLatin1 leaves for a character it cannot hold.
        EXPECT_FALSE(text.contains(QLatin1Char('?'))) << code;
    }
}

// A caller that did not ask the dialog: the job refuses the name or unit and
// leaves the recording byte for byte, with no "?" anywhere.
TEST(Latin1Names, TheDerivedJobRefusesWhatTheRecordingCannotStoreAndWritesNothing)
{
    testutil::LanguageTexts texts;
    for (const NameCase &c : kNames) {
        // The empty name has nothing outside Latin-1 and nothing to store.
        if (c.name.isEmpty())
            continue;
        // Each name is tried once as the channel name (unit "V") and once as the unit (name "x").
        for (const bool asUnit : {false, true}) {
            rectest::Folder folder;
            rectest::makeSmallRecording(folder, 1372928700.0, true);
            // Taken before the job runs, so a refusal can be compared with it byte for byte.
            const auto before = rectest::snapshot(folder.path());
            CLogObj job;
            job.setFinishPause(0);
            job.setJob(0, folder.path(), CLogObj::DerivedChannelsJob);
            job.setDestination(folder.path());
            const QString name = asUnit ? QStringLiteral("x") : c.name;
            const QString unit = asUnit ? c.name : QStringLiteral("V");
            job.addFunctionChannel({1372928710.0, 1372928711.0}, {1.0, 2.0}, unit, name, true);
            // The spy is set up before runJob so that it records the single finishedFunc emission;
            // its first argument is 0 on refusal and 1 on success.
            QSignalSpy finished(&job, &CLogObj::finishedFunc);
            job.runJob();
            ASSERT_EQ(finished.count(), 1);
            const std::string what = (asUnit ? "unit " : "name ") + c.name.toStdString();
            if (!c.outside.isEmpty()) {
                EXPECT_EQ(finished.at(0).at(0).toInt(), 0) << what;
                EXPECT_EQ(rectest::snapshot(folder.path()), before) << what;
            } else {
                EXPECT_EQ(finished.at(0).at(0).toInt(), 1) << what;
                // Stored as its Latin-1 bytes.
                EXPECT_TRUE(folder.read("Record.dat").contains(c.name.toLatin1())) << what;
                EXPECT_FALSE(folder.read("Record.dat").contains('?')) << what;
            }
        }
    }
}
