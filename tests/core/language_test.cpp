#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/inisettings.h"
#include "core/language.h"
#include "common/testutil.h"

namespace {

// The codes stand in settings files and recordings: only the exact text
// names a language, and a language gives back that text.
TEST(Language, CodesNameTheirLanguageExactly)
{
    struct Case { Language language; const char *code; };
    const Case cases[] = {{Language::English, "ENG"}, {Language::German, "GER"}, {Language::Portuguese, "PTB"}};
    for (const Case &c : cases) {
        EXPECT_EQ(languageCode(c.language), QLatin1String(c.code));
        EXPECT_EQ(languageOfCode(QLatin1String(c.code)), c.language) << c.code;
    }
    for (const char *other : {"", "ger", "GER ", " PTB", "EN", "FRA"})
        EXPECT_FALSE(languageOfCode(QLatin1String(other)).has_value()) << '"' << other << '"';
}

TEST(Language, TheProgramsLanguageIsTheSettingAsItStands)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Ini"))));
    ASSERT_TRUE(testutil::writeFile(dir.filePath(QStringLiteral("Ini/EvrinViewer.ini")), "Language=GER\r\n"));
    IniSettings ini(QString(), dir.path());
    const ProgramLanguage language(&ini);
    EXPECT_TRUE(language.is(Language::German));
    EXPECT_EQ(language.manualFileName(), QStringLiteral("Evrin-Viewer_Benutzerhandbuch_DE.htm"));

    // A switch in the menu counts at once; a code not shipped stays as written.
    ini.setValue(QStringLiteral("Language"), QStringLiteral("FRA"));
    EXPECT_EQ(language.code(), QStringLiteral("FRA"));
    EXPECT_FALSE(language.language().has_value());
    EXPECT_EQ(language.manualFileName(), QStringLiteral("Evrin-Viewer_User_Manual_ENG.htm"));

    const ProgramLanguage none(nullptr);
    EXPECT_EQ(none.code(), QString());
    EXPECT_EQ(none.manualFileName(), QStringLiteral("Evrin-Viewer_User_Manual_ENG.htm"));
}

} // namespace
