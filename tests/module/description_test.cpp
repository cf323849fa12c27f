/*
 * Loads module description texts into a ToMaX_Client and checks the tables the reader builds from
 * them: parameters with addresses, array counts and groups, constants, commands, header settings,
 * ranges, help text and article files. Each test writes its text through load(), which passes the
 * fixture's client and one fixed file name in a temporary folder to loadDescription. The test then
 * inspects the client's public arrays, using index() to find a parameter by its expanded name.
 * Tests that check article files or log output first change into the temporary folder, because the
 * reader writes those files relative to the current folder.
 */
#include "moduletestsupport.h"

#include "common/moduledescription.h"
#include "common/testutil.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using moduletest::descriptionText;
using moduletest::loadDescription;

// `count` lines, numbered from 0: `line` with the number for each "%1".
QByteArray numberedLines(int count, const char *line)
{
    // Each copy of line gets the loop index through QString::arg, so count 3 with "K%1 " gives "K0
    // K1 K2 ". Newlines come only from line itself.
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += QString::fromLatin1(line).arg(i).toLatin1();
    return out;
}

class Description : public ::testing::Test
{
protected:
    // Every path below lies in this folder, so a folder that could not be created stops the test
    // here.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    int load(const QByteArray &text, int articleMode = 0, int logLevel = -1)
    {
        // Every load writes to the same file name, so a later load replaces an earlier text.
        // articleMode and logLevel pass through unchanged, with 0 and -1 when a test does not
        // care.
        return loadDescription(*client, dir.filePath("0x00010A06_0.tmf"), text, articleMode, logLevel);
    }
    int index(const char *name)
    {
        // Compares whole names over the filled part of Parameters only, returning the first match
        // or -1 when none matches.
        for (int i = 0; i < client->ParameterCount; ++i)
            if (std::strcmp(client->Parameters[i].name, name) == 0)
                return i;
        return -1;
    }
    // Wraps member lines in a struct typedef named G, so "  TM_UCHAR A;\n" becomes one group G
    // holding one parameter A.
    QByteArray group(const QByteArray &members) { return "typedef struct {\n" + members + "} G;\n"; }

    QTemporaryDir dir;
    // Each test gets a fresh client, created before SetUp runs.
    std::unique_ptr<ToMaX_Client> client = std::make_unique<ToMaX_Client>();
};

TEST_F(Description, TheTestModuleGivesItsTables)
{
    ASSERT_EQ(load(descriptionText()), 0);
    const ToMaX_Client &c = *client;
    // Arrays are expanded element by element, each element carrying the whole array's element
    // count in arrayCount: 6 for Mode[2][3] and 4 for Gain. Scalars have 0.
    struct Row { const char *name; int type; int address; int arrayCount; int group; };
    // Addresses advance by type size with no padding. Mode's six TM_UINTs take bytes 0..11, Gain
    // bytes 12..15, the floats 16 and 20, Level 24, Serial 25, Offset 29, Count 30 and Trim 34.
    // The clock bytes 36..42 end at ImageSize 43.
    const Row rows[] = {
        {"Mode[0][0]", TM_TYPE_UINT, 0, 6, 0}, {"Mode[0][1]", TM_TYPE_UINT, 2, 6, 0}, {"Mode[0][2]", TM_TYPE_UINT, 4, 6, 0},
        {"Mode[1][0]", TM_TYPE_UINT, 6, 6, 0}, {"Mode[1][1]", TM_TYPE_UINT, 8, 6, 0}, {"Mode[1][2]", TM_TYPE_UINT, 10, 6, 0},
        {"Gain[0]", TM_TYPE_UCHAR, 12, 4, 0}, {"Gain[1]", TM_TYPE_UCHAR, 13, 4, 0}, {"Gain[2]", TM_TYPE_UCHAR, 14, 4, 0},
        {"Gain[3]", TM_TYPE_UCHAR, 15, 4, 0}, {"F", TM_TYPE_FLOAT, 16, 0, 0}, {"G", TM_TYPE_FLOAT, 20, 0, 0},
        {"Level", TM_TYPE_UCHAR, 24, 0, 0}, {"Serial", TM_TYPE_ULONG, 25, 0, 0}, {"Offset", TM_TYPE_CHAR, 29, 0, 0},
        {"Count", TM_TYPE_LONG, 30, 0, 0}, {"Trim", TM_TYPE_INT, 34, 0, 0}, {"Year", TM_TYPE_UCHAR, 36, 0, 1},
        {"Month", TM_TYPE_UCHAR, 37, 0, 1}, {"Date", TM_TYPE_UCHAR, 38, 0, 1}, {"Hours", TM_TYPE_UCHAR, 39, 0, 1},
        {"Min", TM_TYPE_UCHAR, 40, 0, 1}, {"Sec", TM_TYPE_UCHAR, 41, 0, 1}, {"Day", TM_TYPE_UCHAR, 42, 0, 1},
    };
    // Checking the count first keeps the loop from reading past the end of rows.
    ASSERT_EQ(c.ParameterCount, int(std::size(rows)));
    for (int i = 0; i < c.ParameterCount; ++i) {
        // Names the failing row in every message from this iteration.
        SCOPED_TRACE(rows[i].name);
        EXPECT_STREQ(c.Parameters[i].name, rows[i].name);
        EXPECT_EQ(c.Parameters[i].type, rows[i].type);
        EXPECT_EQ(c.Parameters[i].address, rows[i].address);
        EXPECT_EQ(c.Parameters[i].arrayCount, rows[i].arrayCount);
        EXPECT_EQ(c.Parameters[i].group, rows[i].group);
    }
    EXPECT_EQ(c.ImageSize, 43u);
    EXPECT_EQ(c.GroupCount, 2);
    EXPECT_STREQ(c.GroupNames[0], "GLOBAL_PAR");
    EXPECT_STREQ(c.GroupNames[1], "REAL_TIME_CLOCK");
    // An expanded element such as Mode[0][0] carries the description of its array declaration.
    EXPECT_STREQ(c.Parameters[index("Day")].description, "Sunday 1 .. Saturday 7");
    EXPECT_STREQ(c.Parameters[index("Mode[0][0]")].description, "operating modes");

    EXPECT_EQ(c.DescriptionSignature, 0x00010A06u);
    EXPECT_EQ(c.BaudRate, 57600);
    EXPECT_EQ(c.Target, 1);
    EXPECT_EQ(c.ReversedByteOrder, 0);
    ASSERT_EQ(c.CommandCount, 2);
    EXPECT_STREQ(c.Commands[0].name, "CMD_SET_TIME");
    // Command values are read into the unsigned member; 0x0102 is 258.
    EXPECT_EQ(c.Commands[0].value.ui, 0x0102);
    EXPECT_STREQ(c.Commands[0].description, "set the clock");
    // GetCmdIndex looks a command up by name; here it finds the second entry.
    EXPECT_EQ(client->GetCmdIndex("CMD_GET_TIME"), 1);

    // Constants: the define, then the named values in file order.
    ASSERT_EQ(c.ConstantCount, 3);
    EXPECT_STREQ(c.Constants[0].name, "NCHAN");
    EXPECT_EQ(c.Constants[0].value.i, 4);
    EXPECT_EQ(c.Constants[0].type, TM_TYPE_INT);
    // Level's named values are constants 1 and 2, right after the NCHAN define. They take the
    // parameter's TM_UCHAR type, and the name keeps the blank that follows the colon.
    const TM_PARAMETER_TYPE &level = c.Parameters[index("Level")];
    EXPECT_EQ(level.firstConstant, 1);
    EXPECT_EQ(level.constantCount, 2);
    EXPECT_EQ(c.Constants[1].type, TM_TYPE_UCHAR);
    EXPECT_EQ(c.Constants[1].value.uc, 16);
    EXPECT_STREQ(c.Constants[1].name, " High");
    EXPECT_EQ(c.Constants[2].value.uc, 0);

    // Ranges: given, or the type's own; a float without one is 0..0.
    EXPECT_EQ(c.Parameters[index("Gain[3]")].maximum.uc, 200);
    EXPECT_FLOAT_EQ(c.Parameters[index("F")].minimum.f, -1.5f);
    EXPECT_FLOAT_EQ(c.Parameters[index("F")].maximum.f, 2.5f);
    EXPECT_EQ(c.Parameters[index("G")].minimum.f, 0.0f);
    EXPECT_EQ(c.Parameters[index("G")].maximum.f, 0.0f);
    // Trim has a given minimum. Serial and Count fall back to the limits of their 32-bit types.
    EXPECT_EQ(c.Parameters[index("Trim")].minimum.i, -1000);
    EXPECT_EQ(c.Parameters[index("Serial")].maximum.ul, 0xFFFFFFFFu);
    EXPECT_EQ(c.Parameters[index("Count")].minimum.l, INT32_MIN);
    // The help text keeps an empty line between its two lines and ends with a newline.
    EXPECT_STREQ(c.Parameters[index("F")].help, "a\n\nb\n");
}

TEST_F(Description, CrLfLinesReadAsLfLines)
{
    ASSERT_EQ(load(descriptionText()), 0);
    // The LF load records reference values. The CRLF load of the same text must give the same
    // count, last name, group name, help text and leading-blank constant name, so no carriage
    // return is left in any of them.
    const int count = client->ParameterCount;
    const std::string names = std::string(client->Parameters[count - 1].name) + client->GroupNames[1];
    const std::string help = client->Parameters[index("F")].help;
    ASSERT_EQ(load(descriptionText().replace("\n", "\r\n")), 0);
    EXPECT_EQ(client->ParameterCount, count);
    EXPECT_EQ(std::string(client->Parameters[count - 1].name) + client->GroupNames[1], names);
    EXPECT_EQ(client->Parameters[index("F")].help, help);
    EXPECT_STREQ(client->Constants[1].name, " High");
}

TEST_F(Description, HeaderLinesAndDefines)
{
    // Each case is a separate file. TASKING_C167 gives target 2 with reversed byte order,
    // MICROCHIP_C18 gives 1, and an unknown name such as Z80 gives 0. Header keys match in any
    // case, with or without blanks around "=". The signature is read in hex or decimal.
    struct Case { const char *text; int target; int reversed; int baud; unsigned signature; };
    const Case cases[] = {
        {"// Target = TASKING_C167\n", 2, 1, 115200, 0},
        {"// TARGET=MICROCHIP_C18\n", 1, 0, 115200, 0},
        {"// Target = Z80\n", 0, 0, 115200, 0},
        {"#define TM_TARGET TASKING_C167\n#define TM_BAUDRATE 9600\n", 2, 1, 9600, 0},
        {"// baudrate = 19200\n#define TM_SIGNATURE 0x00010a0b\n", 0, 0, 19200, 0x00010A0B},
        {"#define TM_SIGNATURE 66054\n", 0, 0, 115200, 66054},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        // Set before each load, so that cases without a baud line compare against a known value.
        client->BaudRate = 115200;
        ASSERT_EQ(load(k.text), 0);
        EXPECT_EQ(client->Target, k.target);
        EXPECT_EQ(client->ReversedByteOrder, k.reversed);
        EXPECT_EQ(client->BaudRate, k.baud);
        EXPECT_EQ(client->DescriptionSignature, k.signature);
    }

    // Hex only with a lower-case "x"; 16 bits, signed; no value: no entry.
    ASSERT_EQ(load("#define A 0x1F // thirty-one\n#define B 0X1F\n#define C 0xFFFF\n#define D\n#define cmd_x 0x8001\n"), 0);
    ASSERT_EQ(client->ConstantCount, 3);
    EXPECT_EQ(client->Constants[0].value.i, 31);
    EXPECT_STREQ(client->Constants[0].description, "thirty-one");
    EXPECT_EQ(client->Constants[1].value.i, 0);
    EXPECT_EQ(client->Constants[2].value.i, -1);
    ASSERT_EQ(client->CommandCount, 1);
    EXPECT_EQ(client->Commands[0].value.ui, 0x8001);
    EXPECT_EQ(client->Commands[0].article, 0);
}

TEST_F(Description, DroppedDeclarationsMoveNoAddress)
{
    // Only A, the eight elements of L and the two of M are kept. Each rejected line takes no
    // bytes. L[0][0] therefore follows A at address 1, L's two-byte elements run to 16, and M's
    // two bytes make ImageSize 19.
    const QByteArray members = "#define NCHAN 4\n#define NEG -3\n#define ZERO 0\n" + group(
        "  TM_UCHAR A;\n"
        "  TM_UCHAR B[NOPE];\n"     // no such define
        "  TM_UCHAR C[0];\n"        // no size
        "  TM_UCHAR D[-2];\n"       // negative
        "  TM_UCHAR E[NEG];\n"      // negative through a define
        "  TM_UCHAR F[ZERO];\n"
        "  TM_UCHAR H[1][1][1][1][1][1];\n" // six dimensions
        "  TM_UCHAR I[64][64];\n"   // more elements than the table holds
        "  TM_DOUBLE J;\n"          // unknown type
        "  TM_UCHAR K\n"            // no ";": not a declaration
        "  TM_UINT L[NCHAN][2];\n"
        "  TM_UCHAR M[1][1][1][1][2];\n");
    ASSERT_EQ(load(members), 0);
    ASSERT_EQ(client->ParameterCount, 1 + 8 + 2);
    EXPECT_STREQ(client->Parameters[0].name, "A");
    EXPECT_STREQ(client->Parameters[1].name, "L[0][0]");
    EXPECT_EQ(client->Parameters[1].address, 1);
    EXPECT_STREQ(client->Parameters[8].name, "L[3][1]");
    EXPECT_EQ(client->Parameters[8].address, 15);
    EXPECT_STREQ(client->Parameters[10].name, "M[0][0][0][0][1]");
    EXPECT_EQ(client->ImageSize, 19u);
}

TEST_F(Description, TablesStopAtTheirSizes)
{
    // 21 groups: the 21st is read to its end but not kept.
    ASSERT_EQ(load(numberedLines(21, "typedef struct {\n  TM_UCHAR P%1;\n} GROUP%1;\n")), 0);
    // Each group holds one parameter, so the dropped 21st group takes its P20 with it.
    EXPECT_EQ(client->GroupCount, 20);
    EXPECT_EQ(client->ParameterCount, 20);
    EXPECT_STREQ(client->GroupNames[19], "GROUP19");
    // Group indices are zero-based and follow the file's order.
    EXPECT_EQ(client->Parameters[19].group, 19);

    // 2100 four-byte parameters: 2048 fill the table and the 8192 image bytes.
    ASSERT_EQ(load(group(numberedLines(2100, "  TM_LONG P%1;\n") + "  TM_UCHAR Q[2000];\n")), 0);
    // P2047 in the last slot shows that the first 2048 declarations are the ones kept, in order;
    // the other longs and Q[2000] are not added.
    EXPECT_EQ(client->ParameterCount, 2048);
    EXPECT_EQ(client->ImageSize, 8192u);
    EXPECT_STREQ(client->Parameters[2047].name, "P2047");

    // Named values beyond the constant table are left out; 2048 defines stop the read.
    ASSERT_EQ(load(group("  TM_UINT V;\n" + numberedLines(2100, "  // #%1: n\n"))), 0);
    // V's constantCount matches the full table, and the group still closes under its name G after
    // the overflow.
    EXPECT_EQ(client->ConstantCount, 2048);
    EXPECT_EQ(client->Parameters[0].constantCount, 2048);
    EXPECT_STREQ(client->GroupNames[0], "G");

    ASSERT_EQ(load(numberedLines(2100, "#define K%1 %1\n") + group("  TM_UCHAR After;\n")), 0);
    EXPECT_EQ(client->ConstantCount, 2048);
    // The defines alone fill the constant table, so the read stops and the group after them yields
    // no parameter.
    EXPECT_EQ(client->ParameterCount, 0);
    // The CMD_ prefix sends every define to the command table instead, which stops at the same
    // 2048.
    ASSERT_EQ(load(numberedLines(2100, "#define CMD_%1 %1\n")), 0);
    EXPECT_EQ(client->CommandCount, 2048);

    // Lines beyond 1023 characters are read in pieces; names are cut at 254.
    const QByteArray longName(3000, 'n');
    // A 300-character name, then a 3000-character help comment, then Z. The name is kept to 254
    // characters, the help stays under 2048, and Z after the long line still parses as a second
    // parameter.
    ASSERT_EQ(load(group("  TM_UCHAR " + longName.left(300) + ";\n  // " + QByteArray(3000, 'h') + "\n  TM_UCHAR Z;\n")), 0);
    ASSERT_EQ(client->ParameterCount, 2);
    EXPECT_EQ(std::strlen(client->Parameters[0].name), 254u);
    EXPECT_LT(std::strlen(client->Parameters[0].help), 2048u);
    EXPECT_STREQ(client->Parameters[1].name, "Z");
}

TEST_F(Description, AFullDefineTableStopsTheRead)
{
    // Commands and named constants fill their tables alike: the define that
    // fills one is kept whole, the description is marked cut and nothing after
    // it is read.
    struct Case
    {
        const char *prefix;
        // A pointer to member and a function pointer let one loop check either table through the
        // same code.
        const int ToMaX_Client::*count;
        const TM_CONSTANT_TYPE *(*entry)(const ToMaX_Client &, int);
    };
    const Case cases[] = {
        {"CMD_", &ToMaX_Client::CommandCount, [](const ToMaX_Client &c, int i) { return &c.Commands[i]; }},
        {"K", &ToMaX_Client::ConstantCount, [](const ToMaX_Client &c, int i) { return &c.Constants[i]; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prefix);
        QByteArray defines;
        // 2048 defines, each with a "// dN" description, exactly fill the chosen table. The baud
        // define and the group that follow must not be read.
        for (int i = 0; i < 2048; ++i)
            defines += "#define " + QByteArray(c.prefix) + QByteArray::number(i) + " " + QByteArray::number(i) + " // d"
                       + QByteArray::number(i) + "\n";
        ASSERT_EQ(load(defines + "#define TM_BAUDRATE 9600\n" + group("  TM_UCHAR After;\n")), 0);
        EXPECT_EQ((*client).*c.count, 2048);
        // DescriptionCut of 1 marks a text that was not read to its end.
        EXPECT_EQ(client->DescriptionCut, 1);
        const TM_CONSTANT_TYPE *last = c.entry(*client, 2047);
        EXPECT_EQ(QByteArray(last->name), QByteArray(c.prefix) + "2047");
        EXPECT_STREQ(last->description, "d2047");
        EXPECT_EQ(last->type, TM_TYPE_INT);
        EXPECT_EQ(last->value.i, 2047);
        // 115200 rather than 9600 shows that the TM_BAUDRATE line after the full table had no
        // effect.
        EXPECT_EQ(client->BaudRate, 115200);
        EXPECT_EQ(client->ParameterCount, 0);
    }
}

TEST_F(Description, AMissingBraceKeepsTheLastGroup)
{
    // The text ends inside the struct, with neither a closing brace nor a group name. Both members
    // are still kept, in one group with an empty name.
    ASSERT_EQ(load("typedef struct\n{\n  TM_UCHAR A; // a\n  TM_UCHAR B;"), 0);
    EXPECT_EQ(client->GroupCount, 1);
    EXPECT_EQ(client->ParameterCount, 2);
    EXPECT_STREQ(client->GroupNames[0], "");
    // A file that cannot be opened leaves an error word.
    const std::wstring missing = dir.filePath("missing.tmf").toStdWString();
    // Read_Desc_File takes a wide path. A file that cannot be opened returns 4 and sets LastError,
    // and a null path also returns 4.
    EXPECT_EQ(client->Read_Desc_File(missing.c_str(), 0, -1), 4);
    EXPECT_EQ(client->LastError, 0x03010000);
    EXPECT_EQ(client->Read_Desc_File(nullptr, 0, -1), 4);
}

TEST_F(Description, UserLevelsAreReadAndNoLogIsWritten)
{
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // Only the USER_LEVEL = 3 line leaves a set entry among slots 0 to 9. The loop repeats the
    // load for several log levels to show that none of them writes a file.
    const QByteArray text = "// first\n// USER_LEVEL = 3\n#define A 1\n// user_level=12\n#define B 2\n";
    for (int logLevel : {-1, 0, 3, 12}) {
        SCOPED_TRACE(logLevel);
        ASSERT_EQ(load(text, 0, logLevel), 0);
        EXPECT_EQ(client->UserLevels[3], 1);
        for (int l : {0, 1, 2, 4, 5, 6, 7, 8, 9})
            EXPECT_EQ(client->UserLevels[l], 0);
        // Nothing lands in the folder the program was started from.
        EXPECT_EQ(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{"0x00010A06_0.tmf"});
    }
    // Restores the folder so later tests resolve relative paths as before.
    QDir::setCurrent(before);
}

TEST_F(Description, ArticleFilesHoldTheCommentBlocks)
{
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // A command's article holds the comment block before it, and a parameter's the block after it.
    // The command gets article 1, A and B get 3 and 4, and article 2's file is created empty.
    const QByteArray text = "/*\nabout the\nclock\n\ncommand\n*/\n#define CMD_SET 0x0102 // set\n"
                            "typedef struct {\n"
                            "  TM_UCHAR A; // a\n"
                            "/*\nA explained\n*/\n"
                            "  TM_UCHAR B; // b\n"
                            "} G;\n";
    ASSERT_EQ(load(text, 1), 0);
    ASSERT_EQ(client->CommandCount, 1);
    EXPECT_EQ(client->Commands[0].article, 1);
    ASSERT_EQ(client->ParameterCount, 2);
    EXPECT_EQ(client->Parameters[0].article, 3);
    EXPECT_EQ(client->Parameters[1].article, 4);
    // Lines within a block are joined with a blank, and an empty line ends a paragraph written
    // with CRLF: "about the\nclock\n\ncommand" gives "about the clock \r\ncommand \r\n".
    EXPECT_EQ(testutil::readFile("ART_0001.txt"), "about the clock \r\ncommand \r\n");
    EXPECT_EQ(testutil::readFile("ART_0002.txt"), "");
    EXPECT_EQ(testutil::readFile("ART_0003.txt"), "A explained \r\n");
    // B has no block after it, so its article file is empty.
    EXPECT_EQ(testutil::readFile("ART_0004.txt"), "");
    QDir::setCurrent(before);
}

} // namespace
