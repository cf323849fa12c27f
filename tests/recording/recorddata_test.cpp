/*
 * Tests RecordData, which reads a Record.dat index into per-channel tables, and ShownLevels, which
 * keeps each channel's shown level and each curve slot's range codes. Helpers build index text in
 * the import's layout. The Opened fixture writes that text to a temporary folder, reads it and
 * parses it, so each test can check the tables, the folder, the language, translation rewrites or
 * change detection on the file. readRecordFile must come before parseChannels, and a false return
 * from it means the file was read.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/stat.h>

#include "recording/loading/recorddata.h"
#include "recording/loading/shownlevels.h"
#include "common/diskfaults.h"
#include "common/testutil.h"

namespace {

// One level section as the import writes it, CR LF line ends.
QByteArray section(int channel, int level, int lines, const QByteArray &name, const QByteArray &unit,
                   bool generated = false)
{
    // The Unit line is the name, a space and the unit in brackets, so unitTexts and units read
    // different parts of the same line.
    const QByteArray n = QByteArray::number(channel);
    return "[CHANNEL_" + n + "]\r\nLevelNum=" + QByteArray::number(level) + "\r\nIndexNum=1\r\nLines="
        + QByteArray::number(lines) + "\r\nName=" + name + "\r\nUnit=" + name + " [" + unit + "]\r\n"
        + (generated ? "NameSource=Program\r\n" : "") + "\r\n";
}

// A name the program made from its words, marked as such.
QByteArray generatedSection(int channel, int level, int lines, const QByteArray &name, const QByteArray &unit)
{
    return section(channel, level, lines, name, unit, true);
}

QByteArray header(const QByteArray &lang, const QList<int> &channels)
{
    // Each import starts with this block; listing a channel here adds no section for it.
    QByteArray text = "[Language]\r\nLang=" + lang + "\r\n\r\n[Channel]\r\n";
    for (int c : channels)
        text += "CH" + QByteArray::number(c) + "=CHANNEL_" + QByteArray::number(c) + "\r\n";
    return text + "\r\n";
}

struct Opened
{
    QTemporaryDir dir;
    RecordData data;
    QString path;
    int channels = 0;

    explicit Opened(const QByteArray &recordDat)
    {
        path = dir.path() + "/Record.dat";
        testutil::writeFile(path, recordDat);
        // A false return means the file was read; parseChannels then gives the number of channels
        // kept.
        EXPECT_FALSE(data.readRecordFile(path));
        channels = data.parseChannels();
    }
};

// Latin-1 so accented names compare as their single-byte forms.
std::vector<std::string> strings(const QStringList &list)
{
    std::vector<std::string> out;
    for (const QString &s : list)
        out.push_back(s.toLatin1().toStdString());
    return out;
}

} // namespace

TEST(RecordData, MissingFileReportsTrueAndHasNoLines)
{
    RecordData data;
    // A missing file returns true and leaves every table and the language empty.
    EXPECT_TRUE(data.readRecordFile("/nonexistent/Record.dat"));
    EXPECT_TRUE(data.recordLines().isEmpty());
    EXPECT_EQ(data.parseChannels(), 0);
    EXPECT_TRUE(data.recordLanguage().isEmpty());
}

TEST(RecordData, ParsesOneImportAndKeepsLineEnds)
{
    Opened r(header("ENG", {0, 1}) + section(0, 0, 5, "Current", "A") + section(1, 0, 7, "Voltage", "V"));
    EXPECT_EQ(r.channels, 2);
    EXPECT_EQ(r.data.recordLanguage(), "ENG");
    // Stored lines keep their CR LF ends.
    EXPECT_EQ(r.data.recordLines().at(0), "[Language]\r\n");
    EXPECT_EQ(strings(r.data.channelNameList()), (std::vector<std::string>{"Current", "Voltage"}));
    EXPECT_EQ(r.data.units(), (std::vector<std::string>{"A", "V"}));
    EXPECT_EQ(r.data.unitTexts(), (std::vector<std::string>{"Current [A]", "Voltage [V]"}));
    EXPECT_EQ(r.data.lineCounts(), (std::vector<std::string>{"5", "7"}));
    EXPECT_EQ(r.data.channelNumbers(), (std::vector<int>{0, 1}));
    EXPECT_EQ(r.data.lastChannelNumber(), 1);
    // folder() is the index's directory with a trailing slash.
    EXPECT_EQ(r.data.folder(), r.dir.path() + "/");
}

TEST(RecordData, LanguageComesFromTheSecondLineOnly)
{
    struct Case { QByteArray text; QString expected; };
    // Only the second line counts, and only when it starts exactly with Lang= (case matters);
    // LF-only ends work, while an empty value, another first section or no second line gives an
    // empty language.
    const Case cases[] = {
        {"[Language]\r\nLang=GER\r\n", "GER"},
        {"[Language]\nLang=PTB\n", "PTB"},
        {"[Language]\r\nLang=\r\n", ""},
        {"[Channel]\r\nCH0=CHANNEL_0\r\n", ""},
        {"[Language]\r\nlang=ENG\r\n", ""},
        {"[Language]\r\n", ""},
    };
    for (const Case &c : cases) {
        Opened r(c.text);
        EXPECT_EQ(r.data.recordLanguage(), c.expected) << c.text.constData();
    }
}

TEST(RecordData, GermanRecordOpenedInEnglishIsTranslatedOnce)
{
    const QByteArray german = header("GER", {0, 1, 2})
        + generatedSection(0, 0, 5, "Spannung", "V")
        + generatedSection(1, 0, 5, "Gleitender Mittelwert Strom", "A")
        + generatedSection(2, 0, 5, "Temperatur", "\xB0" "C");
    Opened r(german);
    // The program language comes first and the record's second; generated names are replaced in
    // both the Name and the Unit line, and the unit itself is kept.
    ASSERT_TRUE(r.data.changeRecordLanguage("ENG", r.data.recordLanguage()));

    const QByteArray written = testutil::readFile(r.path);
    // Same number of lines: the rewrite replaces words in place, adding and dropping no line.
    EXPECT_EQ(written.count('\n'), german.count('\n'));
    EXPECT_TRUE(written.contains("Lang=ENG\r\n"));
    EXPECT_TRUE(written.contains("Name=Voltage\r\nUnit=Voltage [V]\r\n"));
    EXPECT_TRUE(written.contains("Name=Rolling Average Current\r\n"));
    EXPECT_TRUE(written.contains("Unit=Temperature [\xB0" "C]\r\n"));
    EXPECT_FALSE(written.contains("Spannung"));

    // The next opening finds the program's language and leaves the names alone.
    Opened again(written);
    EXPECT_EQ(again.data.recordLanguage(), "ENG");
    EXPECT_EQ(strings(again.data.channelNameList()),
              (std::vector<std::string>{"Voltage", "Rolling Average Current", "Temperature"}));
}

TEST(RecordData, TranslationDirectionsAndLatin1Words)
{
    struct Case { const char *program; const char *record; QByteArray name; QByteArray expected; };
    // Program language, record language, a generated name and the expected result; Stromzange
    // becoming Currentzange shows a word part replaced inside a longer word, and whole phrases are
    // replaced as well.
    const Case cases[] = {
        {"PTB", "ENG", "Balance Power", "Balan\xE7o Pot\xEA" "ncia"},
        {"PTB", "GER", "Entladen", "Descarregar"},
        {"GER", "ENG", "Discharge Charge", "Entladen Laden"},
        {"GER", "PTB", "M\xE9" "dia M\xF3vel", "Gleitender Mittelwert"},
        {"ENG", "PTB", "Energia M\xE9" "dia", "Energy Mean"},
        {"ENG", "GER", "Stromzange", "Currentzange"},
    };
    for (const Case &c : cases) {
        Opened r(header(c.record, {0}) + generatedSection(0, 0, 5, c.name, "X"));
        ASSERT_TRUE(r.data.changeRecordLanguage(c.program, c.record));
        // Parse again before reading the rewritten names.
        r.data.parseChannels();
        EXPECT_EQ(r.data.channelName(0).toLatin1(), c.expected) << c.program << " " << c.name.constData();
        EXPECT_EQ(r.data.recordLanguage(), c.program);
    }
}

TEST(RecordData, NamesTheUserConfirmedAreNeverRewritten)
{
    // A user's "Power positive" beside a generated "Current": only the latter
    // is translated; a record with no generated name is not written at all.
    const QByteArray mixed = header("ENG", {0, 1}) + section(0, 0, 5, "Power positive", "W")
                             + generatedSection(1, 0, 5, "Current", "A") + generatedSection(1, 1, 2, "Current", "A");
    Opened r(mixed);
    ASSERT_TRUE(r.data.changeRecordLanguage("GER", "ENG"));
    const QByteArray written = testutil::readFile(r.path);
    EXPECT_TRUE(written.contains("Name=Power positive\r\nUnit=Power positive [W]\r\n")) << written.constData();
    // Both level sections of channel 1 are translated.
    EXPECT_EQ(written.count("Name=Strom\r\nUnit=Strom [A]\r\nNameSource=Program\r\n"), 2) << written.constData();
    EXPECT_TRUE(written.contains("Lang=GER\r\n"));

    const QByteArray users = header("ENG", {0}) + section(0, 0, 5, "Power Current Voltage", "W");
    Opened u(users);
    const QDateTime before = QFileInfo(u.path).lastModified();
    ASSERT_TRUE(u.data.changeRecordLanguage("GER", "ENG"));
    // With no generated name the call still succeeds, but the bytes and the modification time stay
    // the same, Lang=ENG included.
    EXPECT_EQ(testutil::readFile(u.path), users);
    EXPECT_EQ(QFileInfo(u.path).lastModified(), before);
}

TEST(RecordData, FailedRewriteIsReported)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/Record.dat";
    const QByteArray german = header("GER", {0}) + generatedSection(0, 0, 5, "Spannung", "V");
    testutil::writeFile(path, german);
    RecordData data;
    ASSERT_FALSE(data.readRecordFile(path));
    {
        // While FailingSync lives, the rewrite's sync fails, so the call returns false and the old
        // bytes remain.
        testutil::FailingSync sync;
        EXPECT_FALSE(data.changeRecordLanguage("ENG", "GER"));
    }
    EXPECT_EQ(testutil::readFile(path), german);
    // An index replaced behind the reader is not written over.
    QFile::remove(path);
    // A directory now stands at the path; the call fails and the directory is left in place.
    QDir().mkpath(path);
    EXPECT_FALSE(data.changeRecordLanguage("ENG", "GER"));
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST(RecordData, SectionsInAnyOrderAreSortedByChannel)
{
    Opened r(header("ENG", {2, 0, 1}) + section(2, 0, 5, "c2", "V") + section(0, 0, 5, "c0", "V")
             + section(1, 0, 5, "c1", "V"));
    EXPECT_EQ(r.data.sectionNames(), (std::vector<std::string>{"CHANNEL_0", "CHANNEL_1", "CHANNEL_2"}));
    EXPECT_EQ(strings(r.data.channelNameList()), (std::vector<std::string>{"c0", "c1", "c2"}));
    // Tables follow channel number, 0, 1, 2, but channelNumbers keeps the [Channel] list order, so
    // channelNumber(0) is 2.
    EXPECT_EQ(r.data.channelNumbers(), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(r.data.channelNumber(0), 2);
}

TEST(RecordData, KeepsTheFinestLevelThatFitsPerChannel)
{
    // Channel 0: 250000 lines at level 0 are too many, so level 1 with 90000 is kept; channel 1's
    // 100000 at level 0 still fit, so its level 1 goes unused.
    Opened r(header("ENG", {0, 1}) + section(0, 0, 250000, "a", "V") + section(0, 1, 90000, "a", "V")
             + section(0, 2, 5000, "a", "V") + section(1, 0, 100000, "b", "A") + section(1, 1, 11762, "b", "A"));
    EXPECT_EQ(r.data.sectionNames(), (std::vector<std::string>{"CHANNEL_0", "CHANNEL_1"}));
    EXPECT_EQ(r.data.lineCounts(), (std::vector<std::string>{"90000", "100000"}));
    EXPECT_EQ(r.data.levelNums(), (std::vector<int>{1, 0}));
    EXPECT_EQ(r.data.overviewLevels().value(0), 1);
    // An index past the last channel gives level 0.
    EXPECT_EQ(r.data.levelNum(5), 0);
}

TEST(RecordData, DuplicateSectionsFromTwoImportsKeepTheLargerOnTop)
{
    // Two imports appended into one folder: equal counts keep the first.
    Opened r(header("ENG", {0}) + section(0, 0, 40, "first", "V") + header("ENG", {0})
             + section(0, 0, 40, "second", "V") + section(0, 0, 50, "third", "V"));
    EXPECT_EQ(r.channels, 1);
    // The third section has 50 lines and wins; of the two with 40, the first would stay.
    EXPECT_EQ(strings(r.data.channelNameList()), (std::vector<std::string>{"third"}));
    EXPECT_EQ(r.data.channelNumbers(), (std::vector<int>{0}));
}

TEST(RecordData, KeyWordsInsideNamesDoNotShiftTables)
{
    // Names taken from devices can hold the key words.
    const QByteArray text = header("ENG", {0, 1})
        + "[CHANNEL_0]\nLevelNum=0\nIndexNum=1\nLines=5\nName=Lines Unit Name LevelNum\nUnit=Lines Unit [Nm]\n\n"
        + "[CHANNEL_1]\r\nLevelNum=0\r\nName=no count\r\n\r\n";
    // Lines or Unit inside a name is not taken as a key, and keys missing from channel 1 give
    // empty strings, so every table keeps one entry per channel.
    Opened r(text);
    EXPECT_EQ(strings(r.data.channelNameList()), (std::vector<std::string>{"Lines Unit Name LevelNum", "no count"}));
    EXPECT_EQ(r.data.units(), (std::vector<std::string>{"Nm", ""}));
    EXPECT_EQ(r.data.lineCounts(), (std::vector<std::string>{"5", ""}));
    EXPECT_EQ(r.data.indexNums(), (std::vector<std::string>{"1", ""}));
}

TEST(RecordData, UnitWithoutBracketsIsTheWholeValue)
{
    Opened r(header("ENG", {0}) + "[CHANNEL_0]\r\nLevelNum=0\r\nLines=3\r\nName=x\r\nUnit=plain\r\n\r\n");
    EXPECT_EQ(r.data.units(), (std::vector<std::string>{"plain"}));
    EXPECT_EQ(r.data.unitTexts(), (std::vector<std::string>{"plain"}));
}

TEST(RecordData, DamagedIndexFilesDoNotCrash)
{
    // i * 37 mod 256 runs through every byte value with no line structure.
    QByteArray binary;
    for (int i = 0; i < 5000; ++i)
        binary.append(char((i * 37) & 0xFF));
    const QByteArray cases[] = {
        "",
        "LevelNum=0\r\nIndexNum=1\r\n",                                  // no header above
        "[CHANNEL_0]\r\nLevelNum=0",                                     // truncated
        "[CHANNEL_0]\r\nLevelNum=x\r\nLines=99999999999999999999\r\n",  // not numbers
        "[../../etc]\r\nLevelNum=0\r\nLines=3\r\n",                     // not a channel section
        "[CHANNEL_]\r\nLevelNum=0\r\n[CHANNEL_1\r\nLevelNum=0\r\n",
        QByteArray(5000, 'A') + "\n[CHANNEL_3]\nLevelNum=0\nLines=2\n",
        binary,
    };
    // Each damaged text must read without crashing; every kept section name starts with CHANNEL_,
    // and the name list is as long as the section list.
    for (const QByteArray &text : cases) {
        Opened r(text);
        r.data.recordLanguage();
        for (size_t i = 0; i < r.data.sectionNames().size(); ++i) {
            EXPECT_EQ(r.data.sectionNames()[i].rfind("CHANNEL_", 0), 0u);
            r.data.channelName(int(i));
        }
        EXPECT_EQ(r.data.channelNameList().size(), int(r.data.sectionNames().size()));
    }
    // A 5000-byte line before the section does not hide it.
    Opened longLine(QByteArray(5000, 'A') + "\n[CHANNEL_3]\nLevelNum=0\nLines=2\n");
    EXPECT_EQ(longLine.data.sectionNames(), (std::vector<std::string>{"CHANNEL_3"}));
    // With no [Channel] list the section alone makes one channel.
    Opened withoutChannelList("[Language]\r\nLang=ENG\r\n\r\n[CHANNEL_0]\r\nLevelNum=0\r\n");
    EXPECT_EQ(withoutChannelList.channels, 1);
}

TEST(RecordData, OverviewLevelsHoldTheFirstEightChannels)
{
    // Channel 3 has 200000 lines at level 0, too many, so its overview level is 1; the other
    // channels get 0.
    Opened r(header("ENG", {0, 3, 12}) + section(0, 0, 5, "a", "V") + section(3, 0, 200000, "b", "V")
             + section(3, 1, 23528, "b", "V") + section(12, 0, 5, "c", "V"));
    const QHash<int, int> levels = r.data.overviewLevels();
    EXPECT_EQ(levels.size(), 9); // channels 0..7 and 12
    EXPECT_EQ(levels.value(3), 1);
    for (int channel : {0, 1, 2, 4, 5, 6, 7, 12})
        EXPECT_EQ(levels.value(channel, -1), 0) << channel;
    EXPECT_FALSE(levels.contains(20));

    // The view starts there and keeps what it changes.
    lod::ShownLevels shown;
    // reset takes the overview levels; a channel not among them reads 0, and a set level lasts
    // until the next reset.
    shown.reset(r.data);
    EXPECT_EQ(shown.level(3), 1);
    EXPECT_EQ(shown.level(20), 0);
    shown.setLevel(20, 2);
    EXPECT_EQ(shown.level(20), 2);
    shown.reset(r.data);
    EXPECT_EQ(shown.level(20), 0);
}

// What the view keeps of its loads: a loaded slot takes the codes and its
// channel the level; anything else leaves both; removing a slot moves the
// later ones down; a go-back to a kept level forgets the slot's codes first.
TEST(ShownLevels, KeepWhatTheLoadsGaveSlotBySlot)
{
    // A load with the given level, range codes and result, Loaded by default.
    auto loaded = [](int level, std::vector<int> codes, lod::LoadResult result = lod::LoadResult::Loaded) {
        lod::CurveLoad load;
        load.result = result;
        load.level = level;
        load.samples.rangeCodes = std::move(codes);
        return load;
    };
    lod::ShownLevels shown;
    // took(channel, slot, load): a Loaded result sets the channel's level and the slot's range
    // codes.
    shown.took(3, 0, loaded(2, {1, 2}));
    shown.took(4, 1, loaded(1, {3}));
    shown.took(5, 2, loaded(0, {4, 5, 6}));
    EXPECT_EQ(shown.level(3), 2);
    EXPECT_EQ(shown.rangeCodes(1), (std::vector<int>{3}));

    for (const lod::LoadResult result :
         {lod::LoadResult::NothingLoaded, lod::LoadResult::AtLimit, lod::LoadResult::Failed}) {
        // Any other result leaves both the level and the codes as they were.
        shown.took(3, 0, loaded(7, {9}, result));
        EXPECT_EQ(shown.level(3), 2);
        EXPECT_EQ(shown.rangeCodes(0), (std::vector<int>{1, 2}));
    }
    for (const int slot : {-1, 8}) {
        // Slots -1 and 8 lie outside the slots: no codes are kept, and channel 3 stays at level 2
        // even for a Loaded result.
        shown.took(3, slot, loaded(7, {9}));
        EXPECT_TRUE(shown.rangeCodes(slot).empty());
        EXPECT_EQ(shown.level(3), 2);
    }

    lod::WindowRequest back;
    back.step = lod::WindowStep::GoBack;
    back.channel = 4;
    back.slot = 1;
    back.goBackLevel = 1;
    // A go-back with a level to return to clears slot 1's codes even though the load failed.
    shown.took(back, loaded(0, {}, lod::LoadResult::Failed));
    EXPECT_TRUE(shown.rangeCodes(1).empty());
    back.goBackLevel = -1; // nothing to go back to: the curve keeps its codes
    shown.took(3, 1, loaded(1, {8}));
    back.channel = 3;
    shown.took(back, loaded(0, {}, lod::LoadResult::NothingLoaded));
    EXPECT_EQ(shown.rangeCodes(1), (std::vector<int>{8}));

    // Removing slot 0 moves slot 1 to 0 and slot 2 to 1, and the last slot becomes empty.
    shown.removeSlot(0);
    EXPECT_EQ(shown.rangeCodes(0), (std::vector<int>{8}));
    EXPECT_EQ(shown.rangeCodes(1), (std::vector<int>{4, 5, 6}));
    EXPECT_TRUE(shown.rangeCodes(7).empty());
    shown.clearSlots();
    for (int slot = 0; slot < RecordData::kSlotCount; ++slot)
        EXPECT_TRUE(shown.rangeCodes(slot).empty()) << slot;
    EXPECT_EQ(shown.level(5), 0);
}

TEST(RecordData, IniFileTestIgnoresCase)
{
    QTemporaryDir dir;
    RecordData data;
    // The Record.dat path only sets the folder; the file need not exist.
    data.readRecordFile((dir.path() + "/Record.dat"));
    for (const char *name : {"Record.dat", "Dict.lib", "CHANNEL_0.0_0"})
        testutil::writeFile(dir.path() + "/" + name, "x");
    // Record.dat, Dict.lib and a part file do not count, while CONFIG.INI does, so the extension
    // is matched regardless of case.
    EXPECT_FALSE(data.hasIniFile());
    testutil::writeFile(dir.path() + "/CONFIG.INI", "x");
    EXPECT_TRUE(data.hasIniFile());
    // A path with no slash gives an empty folder.
    data.readRecordFile("no-separator");
    EXPECT_EQ(data.folder(), "");
}

// Only a file, or a link to one, is a stored view: a folder, a pipe or a
// link leading nowhere under such a name is none.
TEST(RecordData, IniFileIsAFileOrALinkToOne)
{
    QTemporaryDir dir, outside;
    RecordData data;
    data.readRecordFile(dir.path() + "/Record.dat");
    const auto at = [&dir](const char *name) { return QFile::encodeName(dir.path() + "/" + name); };
    // A directory, a FIFO and a dangling symlink with .ini names do not count; a symlink to a real
    // file outside the folder does.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Config.ini"));
    ASSERT_EQ(::mkfifo(at("view.ini").constData(), 0600), 0);
    ASSERT_EQ(::symlink("nowhere", at("old.ini").constData()), 0);
    EXPECT_FALSE(data.hasIniFile());
    testutil::writeFile(outside.path() + "/Config.ini", "[View]\r\n");
    ASSERT_EQ(::symlink(QFile::encodeName(outside.path() + "/Config.ini").constData(), at("kept.ini").constData()), 0);
    EXPECT_TRUE(data.hasIniFile());
}

// Another program rewrote the index: only one that added channels (channel
// list entries and sections of their own after the last) is an addition.
TEST(RecordData, OnlyAnIndexThatGainedChannelsIsAnAddition)
{
    // Two channels at first; added brings channel 2 with two level sections after the last old
    // section.
    const QByteArray before = header("ENG", {0, 1}) + section(0, 0, 10, "Current", "A") + section(1, 0, 10, "Voltage", "V");
    const QByteArray added = section(2, 0, 100, "Power", "W") + section(2, 1, 10, "Power", "W");
    struct Case
    {
        const char *name;
        QByteArray after;
        bool addition;
    };
    const Case cases[] = {
        {"a derived channel", header("ENG", {0, 1, 2}) + section(0, 0, 10, "Current", "A")
                                  + section(1, 0, 10, "Voltage", "V") + added,
         true},
        {"the same bytes again (an inversion touches it)", before, false},
        {"a channel gone", header("ENG", {0}) + section(0, 0, 10, "Current", "A"), false},
        {"a section rewritten", header("ENG", {0, 1, 2}) + section(0, 0, 11, "Current", "A")
                                    + section(1, 0, 10, "Voltage", "V") + added,
         false},
        {"a line inside a section", header("ENG", {0, 1, 2}) + section(0, 0, 10, "Current", "A").replace(
                                        "Lines=", "Extra=1\r\nLines=")
                                        + section(1, 0, 10, "Voltage", "V") + added,
         false},
        {"a level of a channel shown", header("ENG", {0, 1}) + section(0, 0, 10, "Current", "A")
                                           + section(1, 0, 10, "Voltage", "V") + section(1, 1, 5, "Voltage", "V"),
         false},
        {"another recording", header("ENG", {7, 8}) + section(7, 0, 10, "Current", "A")
                                  + section(8, 0, 10, "Voltage", "V") + added,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Opened r(before);
        ASSERT_EQ(r.channels, 2);
        // A file untouched since opening gives no addition.
        EXPECT_FALSE(r.data.readAddition()) << "nothing changed yet";
        testutil::writeFile(r.path, c.after);
        QFile file(r.path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The modification time is set five seconds ahead, and the next assert checks that
        // indexUnchanged then reports the rewrite.
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(5), QFileDevice::FileModificationTime);
        file.close();
        ASSERT_FALSE(r.data.indexUnchanged());
        // Only the first case counts: its list gains channel 2, the old sections stay byte for
        // byte and the new ones follow them; every other change gives no addition.
        std::optional<RecordData::Addition> addition = r.data.readAddition();
        EXPECT_EQ(bool(addition), c.addition);
        if (!addition)
            continue;
        // takeAddition adopts the new index, after which indexUnchanged holds and three channels
        // parse.
        r.data.takeAddition(std::move(*addition));
        EXPECT_TRUE(r.data.indexUnchanged());
        EXPECT_EQ(r.data.parseChannels(), 3);
        EXPECT_EQ(strings(r.data.channelNameList()), (std::vector<std::string>{"Current", "Voltage", "Power"}));
    }
}
