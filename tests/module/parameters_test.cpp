/*
 * Tests reading and writing module parameters through the client, both on a configuration file and
 * over a pseudo-terminal to a simulated module. ParametersOnFile::open patches bytes into template
 * 6's image, writes the file, loads the test description for a target, and then connects through
 * the image-file transport. ParametersOnPty::connect maps the serial port to the simulator and
 * connects there. Each test then works by the parameter index from GetParIndex, checking value
 * texts per type, ranges, named values, help lines, clamped writes, byte order by target, refusals
 * that leave file and image unchanged, disk failures and floats that ignore the locale.
 */
#include "module/configfile.h"
#include "moduletestsupport.h"
#include "simmodule.h"

#include "common/moduledescription.h"
#include "common/diskfaults.h"
#include "common/testutil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using moduletest::descriptionText;
using moduletest::Environment;
using moduletest::hex;
using moduletest::loadDescription;
using moduletest::SIM_PORT;

// The test module's description over a module configuration file (template 6
// with some parameter bytes set).
class ParametersOnFile : public ::testing::Test
{
protected:
    void open(const char *target, const QByteArray &bytes = QByteArray(), unsigned address = 0)
    {
        ASSERT_TRUE(dir.isValid());
        configfile::Image image = configfile::configTemplate(6);
        for (int i = 0; i < bytes.size(); ++i)
            image[configfile::IMAGE_OFFSET + address + unsigned(i)] = uint8_t(bytes[i]);
        cnf = dir.filePath("EvRec.cnf");
        ASSERT_TRUE(configfile::writeConfigFile(cnf, image));
        // The target decides the byte order: TASKING_C167 gives ReversedByteOrder 1, and
        // MICROCHIP_C18 stores the least significant byte first.
        ASSERT_EQ(loadDescription(*client, dir.filePath("0x00010A06_0.tmf"), descriptionText(target)), 0);
        qstrncpy(client->ImageFilePath, QFile::encodeName(cnf).constData(), sizeof client->ImageFilePath);
        client->Transport = ToMaX_Client::TRANSPORT_IMAGE_FILE;
        ASSERT_EQ(client->Connect(1), 0);
    }
    void TearDown() override { client->Close(); }
    int index(const char *name) { return client->GetParIndex("GLOBAL_PAR", name); }
    // File bytes of a parameter memory range.
    QByteArray fileBytes(unsigned address, int length)
    {
        // The file is read anew each time, so the checks see what reached the disk, not the
        // client's Image.
        return testutil::readFile(cnf).mid(configfile::IMAGE_OFFSET + int(address), length);
    }

    Environment env;
    QTemporaryDir dir;
    QString cnf;
    std::unique_ptr<ToMaX_Client> client = std::make_unique<ToMaX_Client>();
};

TEST_F(ParametersOnFile, ValueTextsOfEveryType)
{
    // Level (24) 80, Serial (25) FF FF FF FF, Offset (29) 80, Count (30) 00 00 00 80, Trim (34) 18 FC.
    open("MICROCHIP_C18", hex("80 FF FF FF FF 80 00 00 00 80 18 FC"), 24);
    struct Case { const char *name; const char *text; };
    const Case cases[] = {
        {"Level", "128"}, {"Serial", "-1"}, {"Offset", "-128"}, {"Count", "-2147483648"}, {"Trim", "-1000"},
        {"Mode[0][0]", "4"}, {"Mode[0][1]", "256"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(client->GetParValueStr(index(c.name)), c.text);
        // Lookup by index and lookup by group and name must give the same text.
        EXPECT_STREQ(client->GetParValueStr("GLOBAL_PAR", c.name), c.text);
    }
    ASSERT_EQ(client->SetParValue(index("F"), "1.5"), 0);
    // 1.5 is the float 0x3FC00000, stored least significant byte first.
    EXPECT_EQ(fileBytes(16, 4), hex("00 00 C0 3F"));
    EXPECT_STREQ(client->GetParValueStr(index("F")), "1.500000");

    // Missing parameters read as nothing, and cost no exchange.
    EXPECT_STREQ(client->GetParValueStr(-1), "");
    // Year belongs to REAL_TIME_CLOCK, so it is not found under GLOBAL_PAR.
    EXPECT_STREQ(client->GetParValueStr("GLOBAL_PAR", "Year"), "");
    EXPECT_STREQ(client->GetParValueStr("NO_GROUP", "Level"), "");
}

TEST_F(ParametersOnFile, RangesNamedValuesAndHelp)
{
    open("MICROCHIP_C18");
    struct Case { const char *name; const char *type; const char *min; const char *max; };
    // G has both minimum and maximum 0, which the write test uses to clamp any value to 0.
    const Case cases[] = {
        {"Serial", "TM_ULONG", "0", "-1"},        {"F", "TM_FLOAT", "-1.500000", "2.500000"},
        {"G", "TM_FLOAT", "0.000000", "0.000000"}, {"Gain[2]", "TM_UCHAR", "0", "200"},
        {"Offset", "TM_CHAR", "-128", "127"},      {"Trim", "TM_INT", "-1000", "1000"},
        {"Count", "TM_LONG", "-2147483648", "2147483647"}, {"Mode[1][1]", "TM_UINT", "0", "65535"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(client->GetParTypeStr(index(c.name)), c.type);
        EXPECT_STREQ(client->GetParMinStr(index(c.name)), c.min);
        EXPECT_STREQ(client->GetParMaxStr(index(c.name)), c.max);
    }
    EXPECT_STREQ(client->GetParTypeStr(-1), "?");
    EXPECT_STREQ(client->GetParMinStr(-1), "");
    // ParameterCount is one past the last index, so it counts as out of range, like -1.
    EXPECT_STREQ(client->GetParMaxStr(client->ParameterCount), "");

    const int level = index("Level");
    ASSERT_EQ(client->GetParConstCnt(level), 2);
    // Constant names keep their leading space. Indexes out of range, whether of the constant or of
    // the parameter, give '-'.
    EXPECT_STREQ(client->GetParConstNameStr(level, 0), " High");
    EXPECT_STREQ(client->GetParConstValueStr(level, 0), "16");
    EXPECT_STREQ(client->GetParConstNameStr(level, 1), " Low");
    EXPECT_STREQ(client->GetParConstValueStr(level, 1), "0");
    EXPECT_STREQ(client->GetParConstNameStr(level, 2), "-");
    EXPECT_STREQ(client->GetParConstValueStr(level, -1), "-");
    EXPECT_STREQ(client->GetParConstNameStr(-1, 0), "-");
    EXPECT_EQ(client->GetParConstCnt(-1), 0);
    EXPECT_EQ(client->GetParConstCnt(index("Trim")), 0);

    // Help "a\n\nb\n": an empty line gives the next one.
    const int f = index("F");
    // Three lines are counted, yet index 2 repeats b and indexes from 3 on give an empty text.
    EXPECT_EQ(client->GetParHelpLineCnt(f), 3);
    const char *lines[] = {"a", "b", "b", "", ""};
    for (int n = 0; n < 5; ++n)
        EXPECT_STREQ(client->GetParHelpLineStr(f, n), lines[n]) << n;
    EXPECT_EQ(client->GetParHelpLineCnt(-1), 0);
    EXPECT_STREQ(client->GetParHelpLineStr(f, -1), "");

    // Lookup is by group: a name of another group is not found.
    EXPECT_EQ(client->GetParIndex("GLOBAL_PAR", "Year"), -1);
    // Indexes run over all parameters, not within a group, so Year is 17. Names compare
    // case-sensitively, and a null group finds nothing.
    EXPECT_EQ(client->GetParIndex("REAL_TIME_CLOCK", "Year"), 17);
    EXPECT_EQ(client->GetParIndex("GLOBAL_PAR", "level"), -1);
    EXPECT_EQ(client->GetParIndex(nullptr, "Level"), -1);
}

TEST_F(ParametersOnFile, WritesAreClampedToTheRangeAndStored)
{
    open("MICROCHIP_C18");
    struct Case { const char *name; const char *text; unsigned address; const char *bytes; const char *readBack; };
    // Worked: Level 300 clamps to 255, stored FF. Offset -200 clamps to -128, stored 80. Trim 5000
    // clamps to 1000, 0x03E8, stored E8 03. ' -7' with its leading space gives 0xFFF9. Serial
    // 2147483648 is stored as 0x80000000 and reads back signed. F 3.5 clamps to 2.5, 0x40200000.
    // Mode[1][2] 4660 is 0x1234, stored 34 12 at address 10.
    const Case cases[] = {
        {"Level", "300", 24, "FF", "255"},
        {"Gain[0]", "300", 12, "C8", "200"},
        {"Gain[1]", "-5", 13, "C8", "200"},
        {"Offset", "-200", 29, "80", "-128"},
        {"Offset", "127", 29, "7F", "127"},
        {"Trim", "5000", 34, "E8 03", "1000"},
        {"Trim", " -7", 34, "F9 FF", "-7"},
        {"Serial", "4294967295", 25, "FF FF FF FF", "-1"},
        {"Serial", "2147483648", 25, "00 00 00 80", "-2147483648"},
        {"Serial", "-1", 25, "FF FF FF FF", "-1"},
        {"Count", "-5", 30, "FB FF FF FF", "-5"},
        {"F", "3.5", 16, "00 00 20 40", "2.500000"},
        {"F", "-1.25", 16, "00 00 A0 BF", "-1.250000"},
        {"G", "1", 20, "00 00 00 00", "0.000000"},
        {"Mode[1][2]", "4660", 10, "34 12", "4660"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.text);
        EXPECT_EQ(client->SetParValue(index(c.name), c.text), 0);
        EXPECT_EQ(fileBytes(c.address, hex(c.bytes).size()), hex(c.bytes));
        EXPECT_STREQ(client->GetParValueStr(index(c.name)), c.readBack);
    }

    // Texts that hold no number are refused; image and file stay as they were.
    const QByteArray file = testutil::readFile(cnf);
    // The first 64 bytes of the client's Image are kept to show that refused writes change neither
    // the file nor the Image.
    const QByteArray image(reinterpret_cast<const char *>(client->Image), 64);
    for (const char *text : {"abc", "", " ", "-", "nan", "inf", "99999999999", "-2147483649"}) {
        SCOPED_TRACE(text);
        // These two lie outside 32 bits and are refused for the integer parameters. They are still
        // numbers for a float, so F is not tried with them.
        const bool floatNumber = !std::strcmp(text, "99999999999") || !std::strcmp(text, "-2147483649");
        EXPECT_EQ(client->SetParValue(index("Serial"), text), 7);
        EXPECT_EQ(client->SetParValue("GLOBAL_PAR", "Level", text), 7);
        if (!floatNumber)
            EXPECT_EQ(client->SetParValue(index("F"), text), 7);
    }
    EXPECT_EQ(client->SetParValue(index("F"), "1e39"), 7); // no float holds it
    EXPECT_EQ(client->SetParValue(index("Level"), nullptr), 7);
    EXPECT_EQ(testutil::readFile(cnf), file);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(client->Image), 64), image);

    // Index errors name the index; an unknown name is 8.
    EXPECT_EQ(client->SetParValue(-1, "1"), 7);
    // The low 16 bits carry the index: -1 shows as FFFF, and ParameterCount shows as itself.
    EXPECT_EQ(client->LastError, 0x0501FFFF);
    EXPECT_EQ(client->SetParValue(client->ParameterCount, "1"), 7);
    EXPECT_EQ(client->LastError, 0x05010000 | client->ParameterCount);
    // An unknown name gives 8, not the 7 of a bad index.
    EXPECT_EQ(client->SetParValue("GLOBAL_PAR", "Nope", "1"), 8);
    EXPECT_EQ(client->SetParValue("REAL_TIME_CLOCK", "Year", "38"), 0);
    // 38 is 0x26, stored at address 36.
    EXPECT_EQ(fileBytes(36, 1), hex("26"));
}

TEST_F(ParametersOnFile, MostSignificantByteFirstForTheC167)
{
    // FC 18, read most significant byte first, is again 0xFC18, which is -1000.
    open("TASKING_C167", hex("FC 18"), 34);
    EXPECT_EQ(client->ReversedByteOrder, 1);
    EXPECT_STREQ(client->GetParValueStr(index("Trim")), "-1000");
    ASSERT_EQ(client->SetParValue(index("Mode[1][2]"), "4660"), 0);
    EXPECT_EQ(client->Image[10], 0x12);
    EXPECT_EQ(client->Image[11], 0x34);
    EXPECT_EQ(fileBytes(10, 2), hex("12 34"));
    ASSERT_EQ(client->SetParValue(index("Serial"), "-2"), 0);
    // -2 is 0xFFFFFFFE, stored in that order.
    EXPECT_EQ(fileBytes(25, 4), hex("FF FF FF FE"));
    ASSERT_EQ(client->SetParValue(index("F"), "1.5"), 0);
    // 1.5 is 0x3FC00000, stored most significant byte first.
    EXPECT_EQ(fileBytes(16, 4), hex("3F C0 00 00"));
    EXPECT_STREQ(client->GetParValueStr(index("F")), "1.500000");
}

TEST_F(ParametersOnFile, AParameterPastTheFileIsNotWritten)
{
    // A description longer than the file's 248 image bytes.
    QByteArray text = "typedef struct {\n  TM_UCHAR Pad[250];\n  TM_UINT Last;\n} GLOBAL_PAR;\n";
    open("MICROCHIP_C18");
    // Loading after connecting keeps the file connection, and the lookups below find the new
    // description's parameters.
    ASSERT_EQ(loadDescription(*client, dir.filePath("long.tmf"), text), 0);
    const QByteArray before = testutil::readFile(cnf);
    EXPECT_EQ(client->SetParValue("GLOBAL_PAR", "Last", "1"), 7);
    // Pad[249] also lies past the image, and reading Last gives an empty text.
    EXPECT_EQ(client->SetParValue("GLOBAL_PAR", "Pad[249]", "1"), 7);
    EXPECT_STREQ(client->GetParValueStr("GLOBAL_PAR", "Last"), "");
    // Pad[247] is the last image byte: in the 256-byte file it is byte 255, and every byte before
    // it stays as it was.
    EXPECT_EQ(client->SetParValue("GLOBAL_PAR", "Pad[247]", "1"), 0);
    const QByteArray after = testutil::readFile(cnf);
    EXPECT_EQ(after.size(), 256);
    EXPECT_EQ(after.left(255), before.left(255));
    EXPECT_EQ(after[255], '\x01');
}

// A value the disk does not take is reported, and the file keeps its bytes;
// the next write, on a sound disk, lands where it belongs and reads back.
TEST_F(ParametersOnFile, AWriteTheDiskRefusesIsReported)
{
    open("MICROCHIP_C18");
    const QByteArray before = testutil::readFile(cnf);
    {
        // Disk writes fail while this object lives, and the closing brace ends that before the
        // next write.
        testutil::FailingCall failing(testutil::DiskCall::Write, 0);
        EXPECT_EQ(client->SetParValue(index("F"), "1.5"), 7);
        // hit() shows that the write really went through the failing call.
        EXPECT_TRUE(failing.hit());
    }
    EXPECT_EQ(testutil::readFile(cnf).mid(configfile::IMAGE_OFFSET + 16, 4), before.mid(configfile::IMAGE_OFFSET + 16, 4));
    // The same value written again now succeeds, so the failure left nothing behind that blocks
    // later writes.
    ASSERT_EQ(client->SetParValue(index("F"), "1.5"), 0);
    EXPECT_EQ(fileBytes(16, 4), hex("00 00 C0 3F"));
    EXPECT_STREQ(client->GetParValueStr(index("F")), "1.500000");
}

// The same operations against the simulated module over a pseudo-terminal.
class ParametersOnPty : public ::testing::Test
{
protected:
    void connect(const char *target)
    {
        ASSERT_TRUE(sim.ok());
        ASSERT_TRUE(dir.isValid());
        platform::setSerialPortDevice(SIM_PORT, sim.slavePath());
        ASSERT_EQ(loadDescription(*client, dir.filePath("0x00010A06_0.tmf"), descriptionText(target)), 0);
        ASSERT_EQ(client->Connect(SIM_PORT), 0);
        // Frames from connecting are dropped, so frames() holds only those of the parameter calls.
        sim.clearReceived();
    }
    void TearDown() override { client->Close(); }
    int index(const char *name) { return client->GetParIndex("GLOBAL_PAR", name); }

    SimModule sim;
    Environment env;
    QTemporaryDir dir;
    std::unique_ptr<ToMaX_Client> client = std::make_unique<ToMaX_Client>();
};

TEST_F(ParametersOnPty, LeastSignificantByteFirst)
{
    connect("MICROCHIP_C18");
    sim.setMemory(34, hex("18 FC"));
    EXPECT_STREQ(client->GetParValueStr(index("Trim")), "-1000");
    // A read costs exactly one frame.
    ASSERT_EQ(sim.frames().size(), 1);
    EXPECT_EQ(sim.frames()[0], hex("02 52 22 00 02 76"));
    // The frames are cleared again, so the next check sees only the write's frame.
    sim.clearReceived();
    EXPECT_EQ(client->SetParValue(index("Trim"), "-999"), 0);
    ASSERT_EQ(sim.frames().size(), 1);
    EXPECT_EQ(sim.frames()[0], hex("02 57 22 00 02 19 FC 90"));
    // -999 is 0xFC19, so memory holds 19 FC.
    EXPECT_EQ(sim.memory(34), 0x19);
    EXPECT_EQ(sim.memory(35), 0xFC);
    // Clamping also happens over the port: 300 reaches the module as FF.
    EXPECT_EQ(client->SetParValue(index("Level"), "300"), 0);
    EXPECT_EQ(sim.memory(24), 0xFF);
    EXPECT_STREQ(client->GetParValueStr(index("Level")), "255");
}

TEST_F(ParametersOnPty, MostSignificantByteFirstAndRefusals)
{
    connect("TASKING_C167");
    sim.setMemory(25, hex("FF FF FF FF"));
    EXPECT_STREQ(client->GetParValueStr(index("Serial")), "-1");
    EXPECT_EQ(client->SetParValue(index("Mode[1][2]"), "4660"), 0);
    EXPECT_EQ(sim.frames().last(), hex("02 57 0A 00 02 12 34 A9"));
    // 0x1234 lands most significant byte first, at addresses 10 and 11.
    EXPECT_EQ(sim.memory(10), 0x12);
    EXPECT_EQ(sim.memory(11), 0x34);

    // A refused write is 7; a text without a number sends nothing.
    sim.clearReceived();
    // x is refused before any transfer, so the simulator receives nothing.
    EXPECT_EQ(client->SetParValue(index("Level"), "x"), 7);
    EXPECT_TRUE(sim.frames().isEmpty());
    // The simulator now refuses, and the write gives 7 with LastError set to ERR_WRITE_REFUSED.
    sim.setScript(SimModule::Script::Nak);
    EXPECT_EQ(client->SetParValue(index("Level"), "5"), 7);
    EXPECT_EQ(client->LastError, ToMaX_Client::ERR_WRITE_REFUSED);
    // With the refusing script still in force, the read also gives an empty text.
    EXPECT_STREQ(client->GetParValueStr(index("Level")), "");
}

} // namespace

namespace {

// Ranges, value texts and group files keep "." under a German numeric locale.
TEST_F(ParametersOnFile, FloatsDoNotDependOnTheLocale)
{
    // The German locale uses a decimal comma, yet every text below must still use '.'.
    testutil::GermanLocale german;
    EVRIN_REQUIRE_GERMAN_LOCALE(german);
    open("MICROCHIP_C18");
    EXPECT_STREQ(client->GetParMinStr(index("F")), "-1.500000");
    EXPECT_STREQ(client->GetParMaxStr(index("F")), "2.500000");
    ASSERT_EQ(client->SetParValue(index("F"), "1.25"), 0);
    EXPECT_EQ(fileBytes(16, 4), hex("00 00 A0 3F"));
    EXPECT_STREQ(client->GetParValueStr(index("F")), "1.250000");
    const QString path = dir.filePath("group.txt");
    ASSERT_EQ(client->SaveParameterGroup(0, path.toStdWString().c_str()), 0);
    // A saved group line holds group, name and value, separated by commas and ended by CR LF.
    EXPECT_TRUE(testutil::readFile(path).contains("GLOBAL_PAR,F,1.250000\r\n"));
    // Loading the file back succeeds, so the reader also parses '.'.
    EXPECT_EQ(client->LoadParameterGroup(0, path.toStdWString().c_str()), 0);
}

} // namespace
