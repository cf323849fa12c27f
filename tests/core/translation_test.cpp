/*
 * Exercises the language-file reader and the lookup. loadLanguageFile fills a TranslationTable
 * from "Section:KEY=text" lines, and translateText maps "Tk:Section:KEY" or "Tk:KEY" to its text,
 * falling back to the "All" section and otherwise returning the input unchanged. Further tests
 * check that the shipped ENG, GER and PTB files avoid UTF-8 byte pairs and carry the same keys,
 * build the language file path from the Language setting, and check that installQtTranslations
 * switches Qt's own button texts.
 */
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/inisettings.h"
#include "core/translation.h"
#include "common/testutil.h"

namespace {

// Each line tests one rule: a duplicated key D, a text holding "=" and ";", spaces kept around SP,
// an empty text, a key with three colon parts, and a non-ASCII byte in DEG that must come back
// unchanged.
const char kLanguageFile[] =
    "; comment=ignored\n"
    "Evrin-Viewer:ERROR_TITLE=Fehler\n"
    "All:INFO_TITLE=Info\n"
    "Evrin-Viewer:X=\n"
    "All:X=FromAll\n"
    "Evrin-Viewer:D=first\n"
    "Evrin-Viewer:D=second\n"
    "Evrin-Viewer:EQ=a=b;c\n"
    "Evrin-Viewer:SP= padded \n"
    "\n"
    "line without separator\n"
    "a:b:c=deep\n"
    "Evrin-Viewer:EMPTY=\n"
    "Evrin-Viewer:DEG=Temperatur in \xB0" "C\n";

// Turns every LF into CRLF so the same content is also read with Windows line endings; the
// argument is taken by value, so kLanguageFile itself stays unchanged.
QByteArray withCrLf(QByteArray bytes)
{
    return bytes.replace("\n", "\r\n");
}

} // namespace

TEST(Translation, LookupOrderAndFileRules)
{
    QTemporaryDir dir;
    // The same content with LF, with CRLF, and with the three leading bytes labelled BOM; all
    // three must give identical lookups, so the reader must drop both the CR and that prefix.
    const struct { const char *name; QByteArray bytes; } files[] = {
        {"LF", kLanguageFile},
        {"CRLF", withCrLf(kLanguageFile)},
        {"BOM", QByteArray("\xEF\xBB\xBF") + kLanguageFile},
    };
    struct Case { const char *input; const char *expected; };
    // An input that does not start exactly with "Tk:" (wrong case, a space, a drive path) or names
    // no key comes back unchanged, and so does a key whose own text is empty and which has no
    // "All" entry to fall back on.
    const Case cases[] = {
        {"Tk:Evrin-Viewer:ERROR_TITLE", "Fehler"},
        {"Tk:INFO_TITLE", "Info"},                      // no section: answered through "All"
        {"Tk:Evrin-Viewer:X", "FromAll"},               // empty section text does not hide "All"
        {"Tk:X", "FromAll"},
        {"Tk:Evrin-Viewer:D", "second"},                // the later line wins
        {"Tk:Evrin-Viewer:EQ", "a=b;c"},                // only the first "=" separates
        {"Tk:Evrin-Viewer:SP", " padded "},
        {"Tk:a:b:c", "deep"},
        {"Tk:Evrin-Viewer:NOPE", "Tk:Evrin-Viewer:NOPE"},
        {"Tk:Evrin-Viewer:EMPTY", "Tk:Evrin-Viewer:EMPTY"},
        {"plain", "plain"},
        {"Tk", "Tk"},
        {"tk:Evrin-Viewer:ERROR_TITLE", "tk:Evrin-Viewer:ERROR_TITLE"},
        {"Tk :Evrin-Viewer:ERROR_TITLE", "Tk :Evrin-Viewer:ERROR_TITLE"},
        {"C:\\data\\x.txt", "C:\\data\\x.txt"},
        {"Tk:Evrin-Viewer:DEG", "Temperatur in \xB0" "C"},
    };
    for (const auto &f : files) {
        const QString path = dir.filePath(QString("lang_%1.txt").arg(f.name));
        ASSERT_TRUE(testutil::writeFile(path, f.bytes));
        TranslationTable dict;
        // Zero means the file was read; the test below shows that a missing file returns 1.
        ASSERT_EQ(loadLanguageFile(path, dict), 0);
        EXPECT_EQ(dict.entries().size(), 11u) << f.name;   // no comment, blank or "="-less line
        EXPECT_EQ(dict.find("; comment"), nullptr);
        for (const Case &c : cases) {
            // Both the std::string and the QString overloads are checked; the QString side goes
            // through Latin-1, so the DEG byte compares the same way in both.
            EXPECT_EQ(translateText(std::string(c.input), dict), std::string(c.expected)) << f.name << " " << c.input;
            EXPECT_EQ(translateText(QString::fromLatin1(c.input), dict), QString::fromLatin1(c.expected));
        }
    }
}

TEST(Translation, LongLinesStayWholeAndFilesMayBeEmptyOrMissing)
{
    QTemporaryDir dir;
    // A 3000-character text checks that a long line is not cut and that the line after it is still
    // read as its own entry.
    const std::string longText(3000, 'y');
    const QString path = dir.filePath("long.txt");
    ASSERT_TRUE(testutil::writeFile(path, QByteArray("Evrin-Viewer:LONG=") + longText.c_str() + "\nAll:NEXT=n\n"));
    TranslationTable dict;
    ASSERT_EQ(loadLanguageFile(path, dict), 0);
    EXPECT_EQ(dict.entries().size(), 2u);
    EXPECT_EQ(translateText(std::string("Tk:Evrin-Viewer:LONG"), dict), longText);
    EXPECT_EQ(translateText(std::string("Tk:NEXT"), dict), "n");

    const QString empty = dir.filePath("empty.txt");
    ASSERT_TRUE(testutil::writeFile(empty, QByteArray()));
    TranslationTable emptyDict;
    // An empty file loads with no error and no entries, unlike a missing one, which returns 1 and
    // leaves the table empty.
    EXPECT_EQ(loadLanguageFile(empty, emptyDict), 0);
    EXPECT_EQ(translateText("Tk:Evrin-Viewer:ERROR_TITLE", emptyDict), "Tk:Evrin-Viewer:ERROR_TITLE");

    TranslationTable missingDict;
    EXPECT_EQ(loadLanguageFile(dir.filePath("missing.txt"), missingDict), 1);
    EXPECT_TRUE(missingDict.entries().empty());
}

TEST(Translation, ShippedFilesAreLatin1AndAgreeOnKeys)
{
    QList<QStringList> keySets;
    // The keys of each shipped file are sorted before storing, so the comparisons at the end catch
    // a key present in only one language, whatever its place in the file.
    for (const char *code : {"ENG", "GER", "PTB"}) {
        const QByteArray bytes = testutil::readFile(QStringLiteral(EVRIN_DIST_DIR "/Lang/LANG_%1.txt").arg(code));
        ASSERT_FALSE(bytes.isEmpty()) << code;
        // UTF-8 in a Latin-1 file shows as mojibake ("Ã¤").
        EXPECT_FALSE(bytes.contains("\xC3\xA4") || bytes.contains("\xC3\xB6") || bytes.contains("\xC3\xBC")
                     || bytes.contains("\xC3\xA7") || bytes.contains("\xC3\xA3"))
            << code;
        TranslationTable dict;
        ASSERT_EQ(loadLanguageFile(QStringLiteral(EVRIN_DIST_DIR "/Lang/LANG_%1.txt").arg(code), dict), 0);
        QStringList keys;
        for (const auto &entry : dict.entries()) {
            // An empty text would make translateText return the key itself, as the EMPTY case
            // above shows.
            EXPECT_FALSE(entry.second.empty()) << code << " " << entry.first;
            keys << QString::fromStdString(entry.first);
        }
        keys.sort();
        keySets << keys;
    }
    EXPECT_EQ(keySets[0], keySets[1]);
    EXPECT_EQ(keySets[0], keySets[2]);
}

TEST(Translation, LanguageFileOfTheSetting)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Ini")));
    for (const char *code : {"ENG", "GER", "PTB"}) {
        ASSERT_TRUE(testutil::writeFile(dir.filePath("Ini/EvrinViewer.ini"), QByteArray("Language=") + code + "\r\n"));
        // With no argument folder, the language file comes from Lang beside the given folder; with
        // an argument folder and true, it comes from the common documents folder, and /nowhere
        // plays no part.
        const IniSettings plain(QString(), dir.path());
        EXPECT_EQ(languageFileName(plain, false), dir.path() + "/Lang/LANG_" + code + ".txt");
        const IniSettings withArgument(dir.path(), QStringLiteral("/nowhere"));
        EXPECT_EQ(languageFileName(withArgument, true),
                  withArgument.commonDocumentsFolder() + "/Tarvik/Config/Language/LANG_" + code + ".txt");
    }
    // The shipped program folder starts in English.
    const IniSettings shipped(QString(), QStringLiteral(EVRIN_DIST_DIR));
    TranslationTable dict;
    // Uses the Language setting in the distribution folder's own settings file; both lookups must
    // give the English texts.
    ASSERT_EQ(loadLanguageFile(languageFileName(shipped, false), dict), 0);
    EXPECT_EQ(translateText("Tk:Evrin-Viewer:ERROR_TITLE", dict), "Error");
    EXPECT_EQ(translateText("Tk:INFO_TITLE", dict), "Information");
}

TEST(Translation, QtsOwnButtonsSpeakTheProgramsLanguage)
{
    struct Case
    {
        const char *language;
        const char *yes;
        const char *cancel;
    };
    // Portuguese "Cancelar" and German "Abbrechen" come from Qt's own translations.
    const Case cases[] = {{"GER", "&Ja", "Abbrechen"}, {"PTB", "&Sim", "Cancelar"}, {"ENG", "&Yes", "Cancel"},
                          {"GER", "&Ja", "Abbrechen"}, {"", "&Yes", "Cancel"}};
    // GER appears twice and an empty code comes last, so switching back and forth is checked, and
    // an empty code must give the English texts; each QMessageBox is built after the install so
    // its buttons take the current texts.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_TRUE(installQtTranslations(QLatin1String(c.language)));
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::Cancel);
        EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QString::fromUtf8(c.yes));
        EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QString::fromUtf8(c.cancel));
    }
    // Leaves English installed so later tests in the same process see English button texts.
    installQtTranslations(QStringLiteral("ENG"));
}
