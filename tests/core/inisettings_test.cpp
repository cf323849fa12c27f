#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/inisettings.h"
#include "platform/pathencoding.h"
#include "common/testutil.h"

using testutil::readFile;
using testutil::writeFile;

namespace {

// A program folder with "Ini/EvrinViewer.ini" holding the given bytes.
class IniFixture : public ::testing::Test
{
protected:
    QString appDir() const { return m_dir.path() + "/app"; }
    QString iniPath() const { return appDir() + "/Ini/EvrinViewer.ini"; }

    void writeIni(const QByteArray &bytes)
    {
        ASSERT_TRUE(QDir().mkpath(appDir() + "/Ini"));
        ASSERT_TRUE(writeFile(iniPath(), bytes));
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(IniFixture, ParsesLinesAsKeyAndValue)
{
    for (const char *eol : {"\n", "\r\n"}) {
        QByteArray file;
        for (const char *line : {"Language=ENG", "A = B", "K=v1=v2", "=x", "E=", "Dup=1", "Dup=2",
                                 "no equals here", "", "ExplorerPath=/data"})
            file += QByteArray(line) + eol;
        writeIni("\xEF\xBB\xBF" + file);
        const IniSettings ini(QString(), appDir());
        ASSERT_TRUE(ini.fileRead());
        struct Case { const char *key; const char *value; const char *path; };
        const Case cases[] = {
            {"Language", "ENG", "ENG"},   // the byte-order mark is not part of the first key
            {"A ", " B", " B"},           // nothing is trimmed
            {"A", "", "C:\\"},
            {"K", "v1=v2", "v1=v2"},      // everything after the first "="
            {"", "x", "x"},
            {"E", "", "C:\\"},
            {"Dup", "1", "1"},
            {"Missing", "", "C:\\"},
            {"language", "", "C:\\"},     // case-sensitive
            {"ExplorerPath", "/data", "/data"},
        };
        for (const Case &c : cases) {
            EXPECT_EQ(ini.value(c.key), QString::fromLatin1(c.value)) << c.key << " eol " << (eol[0] == '\r' ? "CRLF" : "LF");
            EXPECT_EQ(ini.pathValue(c.key), QString::fromLatin1(c.path)) << c.key;
        }
        EXPECT_EQ(ini.entries().size(), 8);
    }
}

TEST_F(IniFixture, SaveRewritesEntriesOnly)
{
    writeIni("Language=ENG\nA = B\nK=v1=v2\n=x\nE=\nDup=1\nDup=2\nno equals here\n\nExplorerPath=/data");
    IniSettings ini(QString(), appDir());
    ini.setValue("Dup", "3");
    ini.setValue("New", "1");
    ini.setValue("Unset", "");   // no value before, none now: nothing to write
    ASSERT_TRUE(ini.save()) << ini.errorString().toStdString();
    EXPECT_EQ(readFile(iniPath()), QByteArray("Language=ENG\r\nA = B\r\nK=v1=v2\r\n=x\r\nE=\r\nDup=3\r\nDup=2\r\n"
                                              "ExplorerPath=/data\r\nNew=1\r\n"));
    EXPECT_EQ(ini.value("New"), "1");
}

// Two windows on one settings file: each save writes only its own changes
// into the file as the other left it.
TEST_F(IniFixture, TwoStoresOnOneFileKeepEachOthersChanges)
{
    writeIni("Language=ENG\r\nExplorerPath=/data\r\nMeanWinX=0\r\n");
    IniSettings first(QString(), appDir());
    IniSettings second(QString(), appDir());

    first.setValue("ExplorerPath", "/first");
    second.setValue("MeanWinX", "120");
    second.setValue("OnlySecond", "x");          // a key the file lacks
    // Shut-down writes every key back; unchanged ones are not changes.
    second.setValue("ExplorerPath", "/data");
    first.setValue("MeanWinX", "0");
    ASSERT_TRUE(second.save()) << second.errorString().toStdString();
    ASSERT_TRUE(first.save()) << first.errorString().toStdString();
    EXPECT_EQ(readFile(iniPath()),
              QByteArray("Language=ENG\r\nExplorerPath=/first\r\nMeanWinX=120\r\nOnlySecond=x\r\n"));
    EXPECT_EQ(first.value("MeanWinX"), "0");     // a save keeps the values this window read

    // A saved change is not written again over a later one of the other window.
    second.setValue("Language", "GER");
    ASSERT_TRUE(second.save());
    ASSERT_TRUE(first.save());
    EXPECT_EQ(IniSettings(QString(), appDir()).value("Language"), "GER");

    // A file removed meanwhile is written from what the store holds.
    QFile::remove(iniPath());
    first.setValue("MeanWinX", "7");
    ASSERT_TRUE(first.save());
    EXPECT_EQ(readFile(iniPath()),
              QByteArray("Language=GER\r\nExplorerPath=/first\r\nMeanWinX=7\r\nOnlySecond=x\r\n"));
}

TEST_F(IniFixture, KeyStartingWithTheByteOrderMarkSurvivesSaveAsFirstLine)
{
    // A mark in the middle (two files joined) belongs to the key; once that
    // line is the first one written, the next read must not strip it.
    writeIni("\xEF\xBB\xBFno equals\n\xEF\xBB\xBFLanguage=GER\r\nLanguage=ENG\r\n");
    IniSettings ini(QString(), appDir());
    ASSERT_EQ(ini.entries().size(), 2);
    EXPECT_EQ(ini.entries().first().first, QString::fromLatin1("\xEF\xBB\xBFLanguage"));
    ASSERT_TRUE(ini.save());
    const IniSettings again(QString(), appDir());
    EXPECT_EQ(again.entries(), ini.entries());
    EXPECT_EQ(again.value("Language"), "ENG");
}

TEST_F(IniFixture, LongLinesAndLatin1BytesSurviveLoadAndSave)
{
    testutil::GermanLocale german;
    EVRIN_REQUIRE_GERMAN_LOCALE(german);
    const QByteArray longValue = QByteArray(3000, 'x') + "\xE4\xB0";
    const QByteArray bytes = QByteArray("ExplorerPath=/daten/M\xE4rz \xB0" "C\r\n") + "Long=" + longValue + "\r\n"
        + "Ratio=0,5\r\nAfter=1\r\n";
    writeIni(bytes);
    IniSettings ini(QString(), appDir());
    EXPECT_EQ(ini.value("Long").size(), longValue.size());
    EXPECT_EQ(ini.value("After"), "1");   // the long line did not swallow or split anything
    EXPECT_EQ(ini.value("ExplorerPath"), QString::fromLatin1("/daten/M\xE4rz \xB0" "C"));
    EXPECT_EQ(ini.value("Ratio"), "0,5"); // text, never reinterpreted by the locale
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(readFile(iniPath()), bytes);

    ini.setValue("Ratio", QString::number(1.5));
    ASSERT_TRUE(ini.save());
    EXPECT_TRUE(readFile(iniPath()).contains("Ratio=1.5\r\n"));
}

TEST_F(IniFixture, MissingFileGivesEmptyStoreAndNoFileOnSave)
{
    const IniSettings absent(QString(), appDir());
    EXPECT_TRUE(absent.isEmpty());
    EXPECT_FALSE(absent.fileRead());
    EXPECT_FALSE(absent.errorString().isEmpty());
    IniSettings store(QString(), appDir());
    EXPECT_FALSE(store.save());
    EXPECT_FALSE(QFile::exists(iniPath()));

    writeIni("no equals\n\n");
    const IniSettings noEntries(QString(), appDir());
    EXPECT_TRUE(noEntries.isEmpty());
    EXPECT_TRUE(noEntries.fileRead());
}

TEST_F(IniFixture, FailedSaveReportsAndKeepsOldFile)
{
    const QByteArray original("Language=ENG\nExplorerPath=/data\n");
    struct Case {
        const char *name;
        void (*breakIt)(const QString &iniPath);
        bool needsNonRoot;
    };
    const Case cases[] = {
        {"folder removed", [](const QString &p) { QDir(QFileInfo(p).path()).removeRecursively(); }, false},
        {"path became a folder", [](const QString &p) { QFile::remove(p); QDir().mkpath(p + "/sub"); }, false},
        {"read-only file", [](const QString &p) { QFile::setPermissions(p, QFile::ReadOwner); }, true},
        {"read-only folder", [](const QString &p) {
             QFile::setPermissions(QFileInfo(p).path(), QFile::ReadOwner | QFile::ExeOwner); }, true},
    };
    for (const Case &c : cases) {
        if (c.needsNonRoot && geteuid() == 0)
            continue;   // root writes anyway
        QDir(appDir()).removeRecursively();
        writeIni(original);
        IniSettings ini(QString(), appDir());
        ini.setValue("Language", "GER");
        c.breakIt(iniPath());
        EXPECT_FALSE(ini.save()) << c.name;
        EXPECT_FALSE(ini.errorString().isEmpty()) << c.name;
        EXPECT_EQ(ini.value("Language"), "GER") << c.name;   // kept for a later try
        if (QFileInfo(iniPath()).isFile())
            EXPECT_EQ(readFile(iniPath()), original) << c.name;
        QFile::setPermissions(appDir() + "/Ini", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Not on the folder that took the file's place: without x it could not be removed.
        if (QFileInfo(iniPath()).isFile())
            QFile::setPermissions(iniPath(), QFile::ReadOwner | QFile::WriteOwner);
    }
    // No temporary file is left behind.
    QDir(appDir()).removeRecursively();
    writeIni(original);
    IniSettings ok(QString(), appDir());
    ASSERT_TRUE(ok.save());
    EXPECT_EQ(QDir(appDir() + "/Ini").entryList(QDir::Files), QStringList{"EvrinViewer.ini"});
}

TEST_F(IniFixture, BaseFolderArgumentAndVersionFile)
{
    const QString base = m_dir.path() + "/d/Setup";
    ASSERT_TRUE(QDir().mkpath(base + "/Ini"));
    ASSERT_TRUE(QDir().mkpath(m_dir.path() + "/d/Config"));
    ASSERT_TRUE(writeFile(base + "/Ini/EvrinViewer.ini", "Language=PTB\r\nConfigVersion=9.9\r\n"));
    writeIni("Language=ENG\nConfigVersion=9.9\n");

    struct Case { const char *version; const char *config; const char *desc; };
    const Case cases[] = {
        {"\xEF\xBB\xBF" "Cfg=1.2.3\r\nDesc=4.5\r\n", "1.2.3", "4.5"},
        {"Cfg=1.2.3=x\nDesc=4.5", "1.2.3", "4.5"},
        {"Cfg=7\n", "7", ""},
        {"no equals\nDesc=4.5\n", "9.9", "4.5"},   // an empty version falls back to the key
        {"", "9.9", ""},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(writeFile(m_dir.path() + "/d/Config/Version.txt", c.version));
        const IniSettings ini(base, appDir());
        EXPECT_EQ(ini.value("Language"), "PTB");
        EXPECT_EQ(ini.baseFolder(), base);
        EXPECT_EQ(ini.configVersion(), QString::fromLatin1(c.config)) << c.version;
        EXPECT_EQ(ini.descVersion(), QString::fromLatin1(c.desc)) << c.version;
    }
    // "D:\Data\" names the same version file as "D:\Data\Setup".
    ASSERT_TRUE(writeFile(m_dir.path() + "/d/Config/Version.txt", "Cfg=3\nDesc=4\n"));
    EXPECT_EQ(IniSettings(m_dir.path() + "/d/", appDir()).configVersion(), "3");

    // Without an argument the version file is the one installed beside the
    // program, as the settings are; without one the key stands in.
    const IniSettings plain(QString(), appDir());
    EXPECT_EQ(plain.baseFolder(), appDir());
    EXPECT_EQ(plain.value("Language"), "ENG");
    EXPECT_EQ(plain.configVersion(), "9.9");
    EXPECT_EQ(plain.descVersion(), "");
    ASSERT_TRUE(QDir().mkpath(appDir() + "/Config"));
    ASSERT_TRUE(writeFile(appDir() + "/Config/Version.txt", "ConfigVersion=1.00\r\nDescVersion=1.01\r\n"));
    const IniSettings installed(QString(), appDir());
    EXPECT_EQ(installed.configVersion(), "1.00");
    EXPECT_EQ(installed.descVersion(), "1.01");
}

TEST_F(IniFixture, PathSettingsReadAsPathsOfThisMachineAndKeepTheirStoredForm)
{
    writeIni("Empty=\r\nRoot=C:\\\r\nSub=D:\\Data\\Run 1\r\nPlain=/srv/data\r\nLatin=/data/M\xE4rz\r\n");
    IniSettings ini(QString(), appDir());
    const QString home = QDir::homePath();
    struct Case { const char *key; QString native; };
    const Case cases[] = {
        {"Empty", home + "/"},
        {"Root", home + "/"},
        {"Sub", home + "/Data/Run 1"},
        {"Plain", "/srv/data"},
        {"Latin", QString::fromLatin1("/data/M\xE4rz")},
        {"Absent", home + "/"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ini.nativePathValue(c.key), c.native) << c.key;

    // Written back unchanged, each keeps the form it was stored in (an absent
    // key stays absent); a path the user chose replaces it.
    for (const Case &c : cases)
        ini.setPathValue(c.key, ini.nativePathValue(c.key));
    ini.setPathValue("Sub", "/srv/other");
    ASSERT_TRUE(ini.save());
    EXPECT_EQ(readFile(iniPath()),
              QByteArray("Empty=\r\nRoot=C:\\\r\nSub=/srv/other\r\nPlain=/srv/data\r\nLatin=/data/M\xE4rz\r\n"));
}

// A folder Latin-1 cannot hold is stored whole (not with "?" for its letters)
// and read back as it was; Latin-1 values keep their bytes, so files of
// earlier versions read as before and other lines stay as they are.
TEST_F(IniFixture, APathLatin1CannotHoldRoundTripsAndLatin1LinesKeepTheirBytes)
{
    const QByteArray others = "Language=GER\r\nOther=/daten/M\xE4rz \xB0" "C\r\n";
    struct Case
    {
        const char *what;
        QString value;
        QByteArray stored; // the line's value in the file
    };
    const QString polish = QString::fromUtf8("/home/ola/\xC5\x81\xC3\xB3" "d\xC5\xBA/\xC5\xBA" "le");
    const Case cases[] = {
        {"Polish letters: UTF-8", polish, polish.toUtf8()},
        {"Latin-1 letters beside them: the whole value UTF-8", polish + QString::fromLatin1("/M\xE4rz"),
         (polish + QString::fromLatin1("/M\xE4rz")).toUtf8()},
        {"Latin-1 letters only: Latin-1", QString::fromLatin1("/daten/Gr\xFC\xDF" "e \xB0" "C"),
         "/daten/Gr\xFC\xDF" "e \xB0" "C"},
        {"Latin-1 whose bytes read as UTF-8: UTF-8", QString::fromLatin1("/x/\xC3\xA4"), "/x/\xC3\x83\xC2\xA4"},
        {"ASCII", "/srv/data", "/srv/data"},
        // No text form keeps bytes that are no UTF-8: the system's bytes, marked.
        {"bytes that are no UTF-8: the system's bytes, marked",
         platform::decodeSystemName("/home/ola/Lauf\xE9\xFF" "1"), "@ByteArray(/home/ola/Lauf\xE9\xFF" "1)"},
        {"such bytes under a Cyrillic folder", platform::decodeSystemName("/home/\xD0\x94\xD0\xBE/x\x80\xC3("),
         "@ByteArray(/home/\xD0\x94\xD0\xBE/x\x80\xC3()"},
        {"a value that reads as the mark: marked", "@ByteArray(/srv)", "@ByteArray(@ByteArray(/srv))"},
        {"the mark's start only: as it is", "@ByteArray(/srv", "@ByteArray(/srv"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeIni(others + "ExplorerPath=C:\\\r\n");
        IniSettings ini(QString(), appDir());
        ini.setPathValue("ExplorerPath", c.value);
        ASSERT_TRUE(ini.save()) << ini.errorString().toStdString();
        EXPECT_EQ(readFile(iniPath()), others + "ExplorerPath=" + c.stored + "\r\n");
        const IniSettings again(QString(), appDir());
        EXPECT_EQ(again.nativePathValue("ExplorerPath"), c.value);
        EXPECT_EQ(again.value("Other"), QString::fromLatin1("/daten/M\xE4rz \xB0" "C"));
        // Saved again unchanged: the same bytes.
        IniSettings third(QString(), appDir());
        third.setPathValue("ExplorerPath", third.nativePathValue("ExplorerPath"));
        third.setValue("MeanWinX", "1");
        ASSERT_TRUE(third.save());
        EXPECT_EQ(readFile(iniPath()), others + "ExplorerPath=" + c.stored + "\r\nMeanWinX=1\r\n");
    }
    // A value an editor saved in UTF-8 reads as its letters.
    writeIni("ExplorerPath=/daten/M\xC3\xA4rz\r\n");
    EXPECT_EQ(IniSettings(QString(), appDir()).value("ExplorerPath"), QString::fromLatin1("/daten/M\xE4rz"));
}

// Whatever a value holds, it is written so that it reads back as itself
// and sets no other key: a folder name with a line break cannot add a line
// of its own. Values that need no escape keep the bytes they always had.
TEST_F(IniFixture, EveryValueReadsBackAsItselfAndSetsNoOtherKey)
{
    const QByteArray others = "Language=GER\r\nOther=/daten/M\xE4rz\r\n";
    struct Case
    {
        const char *what;
        QString value;
        QByteArray stored; // the line's value in the file
    };
    const QString cyrillic = QString::fromUtf8("/home/\xD0\x94\xD0\xBE");
    const Case cases[] = {
        {"a line break that would set a key", "/srv/a\nLanguage=ENG", "@Escaped(/srv/a\\nLanguage=ENG)"},
        {"a line break ending it", "/srv/a\n", "@Escaped(/srv/a\\n)"},
        {"CR LF", "/srv/a\r\nOther=x", "@Escaped(/srv/a\\r\\nOther=x)"},
        {"a CR that ends it", "/srv/a\r", "@Escaped(/srv/a\\r)"},
        {"a NUL", QString::fromLatin1("/srv/a\0b", 8), "@Escaped(/srv/a\\0b)"},
        {"backslashes beside a line break", "C:\\new\\n\n\\", "@Escaped(C:\\\\new\\\\n\\n\\\\)"},
        {"a line break in Cyrillic", cyrillic + "\n1", "@Escaped(" + (cyrillic + "\\n1").toUtf8() + ")"},
        {"a line break beside bytes that are no UTF-8", platform::decodeSystemName("/x/Lauf\xE9\n\xFF"),
         "@Escaped(/x/Lauf\xE9\\n\xFF)"},
        {"Latin-1 letters beside a line break", QString::fromLatin1("/M\xE4rz\n"), "@Escaped(/M\xC3\xA4rz\\n)"},
        {"a value that reads as the escaped mark", "@Escaped(/srv)", "@Escaped(@Escaped(/srv))"},
        {"an escape inside that mark", "@Escaped(a\\nb)", "@Escaped(@Escaped(a\\\\nb))"},
        // These need nothing: the bytes they always had.
        {"=", "/srv/a=b=c", "/srv/a=b=c"},
        {"[", "[Section]", "[Section]"},
        {";", ";comment", ";comment"},
        {"quotes", "\"/srv/a b\"", "\"/srv/a b\""},
        {"backslashes alone", "C:\\new\\n", "C:\\new\\n"},
        {"a tab", "a\tb", "a\tb"},
        {"Cyrillic", cyrillic, cyrillic.toUtf8()},
        {"bytes that are no UTF-8", platform::decodeSystemName("/x/Lauf\xE9"), "@ByteArray(/x/Lauf\xE9)"},
        {"empty", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeIni(others + "ExplorerPath=C:\\\r\n");
        IniSettings ini(QString(), appDir());
        ini.setValue("ExplorerPath", c.value);
        ASSERT_TRUE(ini.save()) << ini.errorString().toStdString();
        EXPECT_EQ(readFile(iniPath()), others + "ExplorerPath=" + c.stored + "\r\n");
        IniSettings again(QString(), appDir());
        EXPECT_EQ(again.value("ExplorerPath"), c.value);
        EXPECT_EQ(again.entries().size(), 3);
        EXPECT_EQ(again.value("Language"), "GER");
        EXPECT_EQ(again.value("Other"), QString::fromLatin1("/daten/M\xE4rz"));
        // Saved again with another key changed: the same bytes for this one.
        again.setValue("MeanWinX", "1");
        ASSERT_TRUE(again.save());
        EXPECT_EQ(readFile(iniPath()), others + "ExplorerPath=" + c.stored + "\r\nMeanWinX=1\r\n");
    }
}

TEST_F(IniFixture, StoredWindowsStyleArgumentAndFolders)
{
    // A base folder written the Windows way is still found here.
    writeIni("Language=ENG\n");
    QString stored = appDir();
    stored.replace('/', '\\');
    const IniSettings ini(stored, QString());
    EXPECT_EQ(ini.value("Language"), "ENG");
    EXPECT_EQ(ini.iniPath(), iniPath());
    EXPECT_TRUE(ini.configFolder().startsWith(ini.commonDocumentsFolder()));
    EXPECT_TRUE(ini.configFolder().endsWith("/Tarvik/Config/"));
}

TEST(ShippedIni, HoldsEveryKeyTheProgramReads)
{
    const IniSettings ini(QString(), QStringLiteral(EVRIN_DIST_DIR));
    ASSERT_TRUE(ini.fileRead());
    QStringList keys = {"Language", "ConfigVersion", "LogOn", "ZoomLogOn", "ScrollLogOn", "ImportLogOn",
                        "ExportLogOn", "MaxLineLogFile", "LogFileImportLogOn", "JumpLevelDecision",
                        "ScreenBufferDivisor", "ExplorerPath", "ImportLogFilePath", "ImportLogFileDestPath",
                        "CompressMeasFilePath", "LogFileFilter", "MergeLogFilePath", "MergeLogFileDestPath",
                        "ImportCSVPath", "ImportCSVDestPath", "ImportASCPath", "ImportASCDestPath",
                        "ImportDBCPath", "ExportPDFDestPath", "ExportPNGDestPath", "ExportReportDestPath",
                        "ExportCSVDestPath", "ExportDIADemDestPath", "ExportASCDestPath", "EvrinRecSelected",
                        "OnLineDBCPath", "OnLineExportPath", "OnLineExportFileName", "OnLineFileSize",
                        "AutomaticLogCreation", "MeanWinX", "MeanWinY", "TrackSingleWinX", "TrackSingleWinY",
                        "TrackAllWinX", "TrackAllWinY", "MathToolWinX", "MathToolWinY", "MathToolWinW",
                        "MathToolWinH", "MathToolSavePath", "MathToolOpenPath"};
    for (int k = 0; k < 10; ++k)
        keys << QStringLiteral("ChannelColor_%1").arg(k);
    for (const QString &key : keys) {
        int count = 0;
        for (const auto &entry : ini.entries())
            count += entry.first == key;
        EXPECT_EQ(count, 1) << key.toStdString();
    }
    EXPECT_EQ(ini.value("Language"), "ENG");
}
