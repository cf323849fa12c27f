/*
 * Checks the report, reference and parameter-group files a ToMaX_Client writes and reads, against
 * a configuration file on disk and against a simulated module on a pseudo terminal.
 * InTemporaryFolder moves each test into a fresh folder, because the description reader leaves
 * ART_nnnn.txt article files in the current folder and the reference output depends on them.
 * GroupFilesOnFile connects through TRANSPORT_IMAGE_FILE to a prepared config image, and
 * GroupFilesOnPty connects to SimModule through SIM_PORT. Both load the description before
 * Connect, and both Close the client before the folder is restored.
 */
#include "module/configfile.h"
#include "moduletestsupport.h"
#include "simmodule.h"

#include "common/moduledescription.h"
#include "common/diskfaults.h"
#include "common/testutil.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

using moduletest::descriptionText;
using moduletest::Environment;
using moduletest::hex;
using moduletest::loadDescription;
using moduletest::SIM_PORT;

std::wstring wide(const QString &s)
{
    // The client's file functions take wide paths. The returned string lives until the end of the
    // full expression in which c_str() is passed on.
    return s.toStdWString();
}

int wFrames(const SimModule &sim)
{
    int n = 0;
    // Counts frames whose second byte is 'W'. One-byte frames are skipped before f[1] is read.
    for (const QByteArray &f : sim.frames())
        n += f.size() > 1 && f[1] == 'W';
    return n;
}

// Runs in a fresh folder, where the reader puts its article files.
class InTemporaryFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Records the folder in effect so that TearDown can go back to it.
        before = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
    }
    void TearDown() override { QDir::setCurrent(before); }

    QTemporaryDir dir;
    QString before;
    std::unique_ptr<ToMaX_Client> client = std::make_unique<ToMaX_Client>();
};

// Level has a range, one named value, help text and a following comment block. Trim has only a
// description, so its range falls back to the int limits.
const QByteArray SMALL_DESCRIPTION = "// Target = TASKING_C167\n"
                                     "#define TM_SIGNATURE 0x00010A06\n"
                                     "#define TM_BAUDRATE 115200\n"
                                     "#define NCHAN 4 // channels\n"
                                     "/*\nThe clock\n*/\n"
                                     "#define CMD_SET_TIME 0x0102 // set the clock\n"
                                     "typedef struct {\n"
                                     "  TM_UCHAR Level; // level\n"
                                     "  // [0 100]\n"
                                     "  // #0x10: High\n"
                                     "  // first help\n"
                                     "/*\nLevel text\n*/\n"
                                     "  TM_INT Trim; // trim\n"
                                     "} GLOBAL_PAR;\n";

TEST_F(InTemporaryFolder, ReportListsEverythingTheDescriptionDefined)
{
    // articleMode 1 makes the reader write article files. These give the command article 1 and the
    // parameters articles 3 and 4, as the report shows.
    ASSERT_EQ(loadDescription(*client, dir.filePath("d.tmf"), SMALL_DESCRIPTION, 1), 0);
    // Columns have fixed widths. The signature prints as eight hex digits, the command's 0x0102 as
    // decimal 258, and Level's named value 0x10 as 16.
    const QByteArray expected =
        "-------------------------------------------------------\n"
        "ToMaX-Report-File\n"
        "-------------------------------------------------------\n"
        "\n"
        "Target = TASKING_C167\n"
        "Baudrate = 115200\n"
        "Signatur = 00010A06\n\n"
        "-------------------------------------------------------\n\n"
        "Konstanten:\n"
        "Nr--Name-----------------------Wert--Bez-------------------\n\n"
        "000 NCHAN                         4  channels\n"
        "001  High                        16  \n"
        "-------------------------------------------------------\n\n"
        "Kommandos:\n"
        "Nr--Name-----------------Artikel-------Wert--Bez-------------------\n\n"
        "000 CMD_SET_TIME         0001           258  set the clock\n"
        "-------------------------------------------------------\n\n"
        "Parameter:\n"
        "Nr--Mem--Typ------------Artikel-Gruppe----------Name-------------------\n"
        "001 0000 TM_UCHAR       0003    GLOBAL_PAR      Level          \n\n"
        "Bezeichnung: level\n\n"
        "Min: 0\n"
        "Max: 100\n"
        "\nWerte:\n"
        "        16 : High\n"
        "\nHilfe:  first help\n\n"
        "\n\n"
        "Nr--Mem--Typ------------Artikel-Gruppe----------Name-------------------\n"
        "002 0001 TM_INT         0004    GLOBAL_PAR      Trim           \n\n"
        "Bezeichnung: trim\n\n"
        "Min: -32768\n"
        "Max: 32767\n"
        "\n\n";
    // encodeName gives the local 8-bit path that CreateReportFile takes.
    const QByteArray path = QFile::encodeName(dir.filePath("report.txt"));
    ASSERT_EQ(client->CreateReportFile(path.constData()), 0);
    // The report uses CRLF line ends, so the LF expectation is converted before the comparison.
    EXPECT_EQ(testutil::readFile(path), QByteArray(expected).replace("\n", "\r\n"));
    // A folder that does not exist and a null path both return 4.
    EXPECT_EQ(client->CreateReportFile(QFile::encodeName(dir.filePath("no/such/folder.txt")).constData()), 4);
    EXPECT_EQ(client->CreateReportFile(nullptr), 4);

    // A report the disk does not take whole leaves the former one as it was.
    ASSERT_TRUE(testutil::writeFile(QFile::decodeName(path), "former"));
    for (testutil::DiskCall kind : {testutil::DiskCall::WriteShort, testutil::DiskCall::Rename}) {
        SCOPED_TRACE(testutil::callName(kind));
        // One injected disk failure, a short write or a failed rename. failing.hit() confirms it
        // was reached, so the returned 4 comes from that failure.
        testutil::FailingCall failing(kind, 0);
        EXPECT_EQ(client->CreateReportFile(path.constData()), 4);
        EXPECT_TRUE(failing.hit());
    }
    EXPECT_EQ(testutil::readFile(path), "former");
    // No other file with "report" in its name is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter("report"), QStringList{"report.txt"});
}

TEST_F(InTemporaryFolder, ReferenceMergesTheArticles)
{
    ASSERT_EQ(loadDescription(*client, dir.filePath("d.tmf"), SMALL_DESCRIPTION, 1), 0);
    // Help lines and article text end with a blank before the newline. A named value prints its
    // number, then the name with its leading blank.
    const QByteArray levelBlock = "##//## ----------- Neue Gruppe ----------------------------\n"
                                  "##GROUP##Die Parameter der Gruppe GLOBAL_PAR\n\n"
                                  "##//## ----------- Neuer Parameter ----------------------------\n"
                                  "##PAR##Parameter Level\n\n"
                                  "Allgemeines:\n"
                                  "\tBedeutung:\tlevel\n"
                                  "\tTyp:      \tTM_UCHAR\n"
                                  "\tMinimum:  \t0\n"
                                  "\tMaximum:  \t100\n\n"
                                  "Kurzbeschreibung:\n"
                                  "\tfirst help \n\n"
                                  "Vordefinierte Konstanten:\n"
                                  "\t16: \t High\n"
                                  "\n";
    const QByteArray trimBlock = "##//## ----------- Neuer Parameter ----------------------------\n"
                                 "##PAR##Parameter Trim\n\n"
                                 "Allgemeines:\n"
                                 "\tBedeutung:\ttrim\n"
                                 "\tTyp:      \tTM_INT\n"
                                 "\tMinimum:  \t-32768\n"
                                 "\tMaximum:  \t32767\n\n";
    const QByteArray commandsHead = "##//## ----------- Kommandos ----------------------------\n"
                                    "##GROUP##Definierte Kommandos\n\n"
                                    "##//## ----------- Neues Kommando ----------------------------\n"
                                    "##CMD##Kommando CMD_SET_TIME\n\n"
                                    "Allgemeines:\n"
                                    "\tBedeutung:\tset the clock\n\n";
    const QByteArray path = QFile::encodeName(dir.filePath("reference.txt"));
    ASSERT_EQ(client->CreateReferenceFile(path.constData()), 0);
    // Level's article holds the block after it; Trim's is empty; the
    // command's holds the block before it.
    const QByteArray expected = levelBlock + "Level text \n\n\n" + trimBlock + "\n\n" + commandsHead
        + "Beschreibung:\nThe clock \n\n\n";
    EXPECT_EQ(testutil::readFile(path), QByteArray(expected).replace("\n", "\r\n"));

    // Without article files: a parameter without help and named values has
    // only its general lines.
    for (const QString &name : QDir().entryList({"ART_*.txt"}))
        ASSERT_TRUE(QFile::remove(name));
    ASSERT_EQ(client->CreateReferenceFile(path.constData()), 0);
    EXPECT_EQ(testutil::readFile(path), QByteArray(levelBlock + trimBlock + commandsHead).replace("\n", "\r\n"));
}

// Group files against a module configuration file.
class GroupFilesOnFile : public InTemporaryFolder
{
protected:
    void SetUp() override
    {
        InTemporaryFolder::SetUp();
        cnf = dir.filePath("EvRec.cnf");
        // Every index below adds 8 to a parameter's address, so the image's parameter bytes start
        // at offset 8.
        configfile::Image image = configfile::configTemplate(6);
        // Serial FF FF FF FF, Offset 80, F 1.5.
        for (int i = 0; i < 4; ++i)
            image[8 + 25 + i] = 0xFF;
        image[8 + 29] = 0x80;
        // F lies at addresses 16 to 19 in little-endian order, so bytes 18 and 19 carry its upper
        // half.
        image[8 + 18] = 0xC0;
        image[8 + 19] = 0x3F;
        ASSERT_TRUE(configfile::writeConfigFile(cnf, image));
        ASSERT_EQ(loadDescription(*client, dir.filePath("0x00010A06_0.tmf"), descriptionText()), 0);
        // qstrncpy bounds the copy by the field's size and terminates it. The transport is set
        // before Connect, which then works on the file at ImageFilePath.
        qstrncpy(client->ImageFilePath, QFile::encodeName(cnf).constData(), sizeof client->ImageFilePath);
        client->Transport = ToMaX_Client::TRANSPORT_IMAGE_FILE;
        ASSERT_EQ(client->Connect(1), 0);
    }
    void TearDown() override
    {
        client->Close();
        InTemporaryFolder::TearDown();
    }
    int load(const QByteArray &text, int group = 0)
    {
        // Writes the text to load.txt, then loads it into the given group. -1 marks a failed write
        // and is distinct from the client's codes tested here.
        const QString path = dir.filePath("load.txt");
        if (!testutil::writeFile(path, text))
            return -1;
        return client->LoadParameterGroup(group, wide(path).c_str());
    }

    Environment env;
    QString cnf;
};

TEST_F(GroupFilesOnFile, SavedGroupListsTheModulesValues)
{
    const QString path = dir.filePath("global.txt");
    ASSERT_EQ(client->SaveParameterGroup(0, wide(path).c_str()), 0);
    const QList<QByteArray> lines = testutil::readFile(path).split('\n');
    // One header line, one line for each of GLOBAL_PAR's 17 parameters, and the empty piece after
    // the final newline.
    ASSERT_EQ(lines.size(), 1 + 17 + 1);
    // The header carries the signature in hex and the save time. Only its shape is checked, since
    // the time varies.
    EXPECT_TRUE(QRegularExpression("^// Signatur: 0x00010A06, Datum: \\d\\d\\.\\d\\d\\.\\d{4}, Zeit: \\d\\d:\\d\\d,\\d\\d\r$")
                    .match(QString::fromLatin1(lines[0])).hasMatch())
        << lines[0].constData();
    // Lines are group, name, value. F prints with six decimals. Serial's FF FF FF FF prints as -1,
    // and Offset's 0x80 as -128.
    EXPECT_EQ(lines[1], "GLOBAL_PAR,Mode[0][0],4\r");
    EXPECT_EQ(lines[11], "GLOBAL_PAR,F,1.500000\r");
    EXPECT_EQ(lines[14], "GLOBAL_PAR,Serial,-1\r");
    EXPECT_EQ(lines[15], "GLOBAL_PAR,Offset,-128\r");
    EXPECT_EQ(lines[17], "GLOBAL_PAR,Trim,10\r");
    EXPECT_EQ(lines[18], "");

    // Loaded back, nothing changes.
    const QByteArray before = testutil::readFile(cnf);
    EXPECT_EQ(client->LoadParameterGroup(0, wide(path).c_str()), 0);
    EXPECT_EQ(testutil::readFile(cnf), before);

    // Groups 2 and -1 lie outside the two groups and return 8. A path in a folder that does not
    // exist returns 4.
    EXPECT_EQ(client->SaveParameterGroup(2, wide(path).c_str()), 8);
    EXPECT_EQ(client->SaveParameterGroup(-1, wide(path).c_str()), 8);
    EXPECT_EQ(client->SaveParameterGroup(0, wide(dir.filePath("no/such/file.txt")).c_str()), 4);
}

TEST_F(GroupFilesOnFile, LoadResults)
{
    // A changed value is written, in any line end, with blanks or tabs between the fields.
    EXPECT_EQ(load("// saved\r\nGLOBAL_PAR,Level,77\r\nGLOBAL_PAR\tTrim  -5\n"), 0);
    // Level at address 24 takes 77 (0x4D), and Trim at 34 takes -5, stored little-endian as FB FF.
    // The header comment line is skipped.
    EXPECT_EQ(testutil::readFile(cnf).mid(8 + 24, 1), hex("4D"));
    EXPECT_EQ(testutil::readFile(cnf).mid(8 + 34, 2), hex("FB FF"));
    // Year at address 36 in group 1 takes 38 (0x26).
    EXPECT_EQ(load("REAL_TIME_CLOCK,Year,38\n", 1), 0);
    EXPECT_EQ(testutil::readFile(cnf).mid(8 + 36, 1), hex("26"));

    // Only other groups, short lines and comments: 11, nothing written.
    const QByteArray before = testutil::readFile(cnf);
    EXPECT_EQ(load("REAL_TIME_CLOCK,Year,1\nGLOBAL_PAR,Level\n//GLOBAL_PAR,Level,1\n\n"), 11);
    // An empty file gives the same 11 as a file without a usable line for the group.
    EXPECT_EQ(load(""), 11);
    EXPECT_EQ(testutil::readFile(cnf), before);

    // A value the module does not take back, an unknown parameter, a text
    // without a number: 7 with the index (0xFFFF when unknown) in the word.
    EXPECT_EQ(load("GLOBAL_PAR,Level,300\n"), 7);
    // Level is parameter 12, which is the index the low 16 bits of LastError carry.
    EXPECT_EQ(client->LastError & 0xFFFF, 12);
    EXPECT_EQ(load("GLOBAL_PAR,Nope,1\n"), 7);
    EXPECT_EQ(client->LastError & 0xFFFF, 0xFFFF);
    // The bad first line stops the load before Trim's line, so Trim keeps FB FF from the earlier
    // load instead of taking 1.
    EXPECT_EQ(load("GLOBAL_PAR,Level,abc\nGLOBAL_PAR,Trim,1\n"), 7);
    EXPECT_EQ(testutil::readFile(cnf).mid(8 + 34, 2), hex("FB FF"));

    EXPECT_EQ(load("GLOBAL_PAR,Level,1\n", 2), 8);
    EXPECT_EQ(client->LastError, 0x04010002);
    EXPECT_EQ(load("GLOBAL_PAR,Level,1\n", -1), 8);
    // A file that cannot be opened and a null path both give 4.
    EXPECT_EQ(client->LoadParameterGroup(0, wide(dir.filePath("missing.txt")).c_str()), 4);
    EXPECT_EQ(client->LoadParameterGroup(0, nullptr), 4);
}

// Group files against the simulated module, counting its write frames.
class GroupFilesOnPty : public InTemporaryFolder
{
protected:
    void SetUp() override
    {
        InTemporaryFolder::SetUp();
        ASSERT_TRUE(sim.ok());
        // Maps SIM_PORT to the simulator's terminal before Connect opens that port.
        platform::setSerialPortDevice(SIM_PORT, sim.slavePath());
        ASSERT_EQ(loadDescription(*client, dir.filePath("0x00010A06_0.tmf"), descriptionText()), 0);
        ASSERT_EQ(client->Connect(SIM_PORT), 0);
    }
    void TearDown() override
    {
        client->Close();
        InTemporaryFolder::TearDown();
    }

    SimModule sim;
    Environment env;
};

TEST_F(GroupFilesOnPty, ASavedGroupLoadsBackWithoutAWrite)
{
    // Mode[0][0] is 0x1234 and Mode[0][1] is 0xFFFF. F is 1.5 at 16, Level is 0x80 at 24, Serial
    // is FF FF FF FF at 25, and Offset is 0x80 at 29.
    sim.setMemory(0, hex("34 12 FF FF"));
    sim.setMemory(16, hex("00 00 C0 3F"));
    sim.setMemory(24, hex("80 FF FF FF FF 80"));
    const QString path = dir.filePath("global.txt");
    ASSERT_EQ(client->SaveParameterGroup(0, wide(path).c_str()), 0);
    // Mode[0][1] is a TM_UINT, so 0xFFFF prints as unsigned 65535.
    EXPECT_TRUE(testutil::readFile(path).contains("GLOBAL_PAR,Mode[0][1],65535\r\n"));
    sim.clearReceived();
    EXPECT_EQ(client->LoadParameterGroup(0, wide(path).c_str()), 0);
    // Loading the saved values back makes 17 exchanges, as many as GLOBAL_PAR has parameters, and
    // none of them is a write.
    EXPECT_EQ(sim.frames().size(), 17);
    EXPECT_EQ(wFrames(sim), 0);

    // Lines of other groups only: no exchange at all.
    sim.clearReceived();
    ASSERT_TRUE(testutil::writeFile(path, "GLOBAL_PAR,Level,1\n"));
    // A file holding only GLOBAL_PAR lines, loaded into group 1, gives 11 and sends nothing.
    EXPECT_EQ(client->LoadParameterGroup(1, wide(path).c_str()), 11);
    EXPECT_TRUE(sim.frames().isEmpty());
}

TEST_F(GroupFilesOnPty, AModuleThatKeepsItsValueGetsFiveWrites)
{
    // Under KeepsMemory the simulator's bytes at 36 and 37 stay 0 after the writes, as the last
    // checks show.
    sim.setScript(SimModule::Script::KeepsMemory);
    const QString path = dir.filePath("clock.txt");
    ASSERT_TRUE(testutil::writeFile(path, "REAL_TIME_CLOCK,Year,38\nREAL_TIME_CLOCK,Month,18\n"));
    sim.clearReceived();
    EXPECT_EQ(client->LoadParameterGroup(1, wide(path).c_str()), 7);
    // Year's line accounts for all five write frames before the load gives up with 7, so Month's
    // line gets none. LastError's low 16 bits give 17, Year's index.
    EXPECT_EQ(wFrames(sim), 5);
    EXPECT_EQ(client->LastError & 0xFFFF, 17);
    EXPECT_EQ(sim.memory(36), 0);
    EXPECT_EQ(sim.memory(37), 0);
}

} // namespace
