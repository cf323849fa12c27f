#include "can/dbcreader.h"
#include "recording/candecoder.h"

#include "common/testutil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Laid out as database tools write them: header sections, nodes, messages
// with indented signal lines, comments, attributes and value tables.
const char kVehicleDbc[] =
    "VERSION \"\"\r\n"
    "\r\n"
    "NS_ : \r\n"
    "\tNS_DESC_\r\n"
    "\tCM_\r\n"
    "\tSIG_VALTYPE_\r\n"
    "\r\n"
    "BS_:\r\n"
    "\r\n"
    "BU_: Engine Gateway Logger\r\n"
    "\r\n"
    "\r\n"
    "BO_ 1793 Battery: 8 Logger\r\n"
    " SG_ Voltage : 0|32@1- (1E-005,0) [0|0] \"V\" Gateway\r\n"
    "\r\n"
    "BO_ 256 EngineData: 8 Engine\r\n"
    " SG_ EngineSpeed : 7|16@0+ (0.125,0) [0|8031.875] \"rpm\" Gateway\r\n"
    " SG_ CoolantTemp : 16|8@1+ (1,-40) [-40|215] \"\xB0" "C\" Gateway,Logger\r\n"
    " SG_ Torque : 31|12@0- (0.5,0) [-1024|1023.5] \"Nm\"  Gateway\r\n"
    "\r\n"
    "BO_ 2565603072 J1939Extended: 8 Gateway\r\n"
    " SG_ WheelSpeed : 0|16@1+ (0.00390625,0) [0|250.996] \"km/h\" Logger\r\n"
    "\r\n"
    "BO_ 1794 LoggerPages: 8 Logger\r\n"
    " SG_ Page M : 24|8@1+ (1,0) [0|255] \"\" Gateway\r\n"
    " SG_ Cell1 m2 : 0|16@1+ (0.001,0) [0|65.535] \"V\" Gateway\r\n"
    " SG_ Cell2 m10 : 0|16@1+ (0.001,0) [0|65.535] \"V\" Gateway\r\n"
    " SG_ Cell3 m11 : 0|16@1+ (0.001,0) [0|65.535] \"V\" Gateway\r\n"
    " SG_ Cell4 m12 : 0|16@1+ (0.001,0) [0|65.535] \"V\" Gateway\r\n"
    " SG_ timestamp : 32|32@1+ (0.001,0) [0|0] \"s\" Gateway\r\n"
    "\r\n"
    "BO_ 1795 Floats: 8 Logger\r\n"
    " SG_ First : 32|32@1- (1,0) [0|0] \"\" Gateway\r\n"
    " SG_ Second : 0|32@1- (1,0) [0|0] \"bar\" Gateway\r\n"
    "\r\n"
    "BO_ 1796 Wide: 8 Logger\r\n"
    " SG_ Energy : 0|64@1- (1,0) [0|0] \"J\" Gateway\r\n"
    "\r\n"
    "CM_ SG_ 256 EngineSpeed \"Crank speed\";\r\n"
    "BA_DEF_ \"BusType\" STRING ;\r\n"
    "BA_DEF_DEF_ \"BusType\" \"CAN\";\r\n"
    "VAL_ 256 CoolantTemp 255 \"Invalid\" ;\r\n"
    "SIG_VALTYPE_ 1795 Second : 1;\r\n"
    "SIG_VALTYPE_ 1796 Energy : 2;\r\n"
    "SIG_VALTYPE_ 1793 Voltage : 3;\r\n";

struct Expected
{
    const char *id, *mux, *unit, *factor, *offset, *name, *start, *length;
    bool motorola, isSigned, isFloat, isDouble;
};

void expectRecord(const DbcSignal &s, const Expected &e)
{
    EXPECT_EQ(s.messageId, e.id) << e.name;
    EXPECT_EQ(s.multiplexValue, e.mux) << e.name;
    EXPECT_EQ(s.unit, QString::fromLatin1(e.unit)) << e.name;
    EXPECT_EQ(s.factor, e.factor) << e.name;
    EXPECT_EQ(s.offset, e.offset) << e.name;
    EXPECT_EQ(s.name, e.name);
    EXPECT_EQ(s.startBit, e.start) << e.name;
    EXPECT_EQ(s.length, e.length) << e.name;
    EXPECT_EQ(s.motorola, e.motorola) << e.name;
    EXPECT_EQ(s.isSigned, e.isSigned) << e.name;
    EXPECT_EQ(s.isFloat, e.isFloat) << e.name;
    EXPECT_EQ(s.isDouble, e.isDouble) << e.name;
}

} // namespace

TEST(DbcReader, RecordsOfARealisticFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("vehicle.dbc");
    ASSERT_TRUE(testutil::writeFile(path, QByteArray(kVehicleDbc)));
    DbcSignalList list;
    ASSERT_TRUE(can::readDbcFile(path, list));

    const Expected expected[] = {
        {"701", "-", "V", "1E-005", "0", "Voltage", "0", "32", false, true, false, false},
        {"100", "-", "rpm", "0.125", "0", "EngineSpeed", "7", "16", true, false, false, false},
        {"100", "-", "\xB0" "C", "1", "-40", "CoolantTemp", "16", "8", false, false, false, false},
        {"100", "-", "Nm", "0.5", "0", "Torque", "31", "12", true, true, false, false},
        {"98EBFF00", "-", "km/h", "0.00390625", "0", "WheelSpeed", "0", "16", false, false, false, false},
        {"702", "", "", "1", "0", "Page", "24", "8", false, false, false, false},
        {"702", "2", "V", "0.001", "0", "Cell1", "0", "16", false, false, false, false},
        {"702", "A", "V", "0.001", "0", "Cell2", "0", "16", false, false, false, false},
        {"702", "B", "V", "0.001", "0", "Cell3", "0", "16", false, false, false, false},
        {"702", "12", "V", "0.001", "0", "Cell4", "0", "16", false, false, false, false},
        {"702", "-", "s", "0.001", "0", "timestamp", "32", "32", false, false, false, false},
        {"703", "-", "", "1", "0", "First", "32", "32", false, true, false, false},
        {"703", "-", "bar", "1", "0", "Second", "0", "32", false, true, true, false},
        {"704", "-", "J", "1", "0", "Energy", "0", "64", false, true, false, true},
    };
    ASSERT_EQ(list.size(), int(std::size(expected)));
    for (int i = 0; i < list.size(); ++i)
        expectRecord(*list[i], expected[i]);

    // The records decode a frame to the values worked out by hand.
    struct Frame
    {
        int record;
        std::uint8_t data[8];
        double value;
    };
    const Frame frames[] = {
        {0, {0xA0, 0x86, 0x01, 0x00}, 1.0},                          // 100000 x 1E-005
        {1, {0x1F, 0x40}, 1000.0},                                    // 0x1F40 = 8000 x 0.125
        {2, {0, 0, 0x5A}, 50.0},                                      // 90 - 40
        {3, {0, 0, 0, 0xF8, 0x30}, -62.5},                            // byte 3 and the top of byte 4: 0xF83 = -125 x 0.5
        {4, {0x00, 0x19}, 25.0},                                      // 0x1900 = 6400 / 256
        {12, {0x00, 0x00, 0x20, 0x41}, 10.0},                         // float 10.0
        {13, {0, 0, 0, 0, 0, 0, 0x24, 0x40}, 10.0},                   // double 10.0
    };
    for (const Frame &f : frames) {
        const candecode::SignalDecoder dec(*list[f.record]);
        double raw = 0;
        ASSERT_TRUE(dec.decode(f.data, 0xFF, raw)) << list[f.record]->name.toStdString();
        EXPECT_DOUBLE_EQ(dec.value(raw), f.value) << list[f.record]->name.toStdString();
    }
}

TEST(DbcReader, OddLayoutsAndMalformedLines)
{
    const QByteArray text =
        "BO_ 1793 M: 8 X\n"
        " SG_ Short : 0|8@1+ (1,0) [0|0]\n"        // six tokens: id and name only
        " BO_ 1800 Inner: 8 X\n"                   // inside a block: ignored
        " SG_ Follower : 8|8@1+ (2,0) [0|0] \"A\" R\n"
        "SIG_VALTYPE_ 1793 Follower : 1;\n"        // inside a block: not read
        "\t \r\n"
        " BO_ 1801 Indented: 8 X\n"                // indented: no message
        " SG_ Lost : 0|8@1+ (1,0) [0|0] \"\" R\n"
        "\n"
        "BO_ 99999999999 Huge: 8 X\n"
        " SG_ HugeId : 0|8@1+ (1,0) [0|0] \"\" R\n"
        "\n"
        "BO_ 5 NoEmptyLineAtTheEnd: 8 X\n"
        " SG_ Last : 0|8@1+ (1 [0|0] \"unit\n";
    const DbcSignalList list = can::parseDbcText(text);
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0]->name, "Short");
    EXPECT_EQ(list[0]->messageId, "701");
    EXPECT_TRUE(list[0]->startBit.isEmpty() && list[0]->length.isEmpty() && list[0]->factor.isEmpty());
    EXPECT_EQ(list[1]->name, "Follower");
    EXPECT_EQ(list[1]->messageId, "701");
    EXPECT_FALSE(list[1]->isFloat);
    EXPECT_EQ(list[2]->name, "HugeId");
    EXPECT_EQ(list[2]->messageId, "0");
    EXPECT_EQ(list[3]->messageId, "5");
    EXPECT_EQ(list[3]->factor, "1 [0|0] \"unit");
    EXPECT_EQ(list[3]->unit, "unit");

    EXPECT_TRUE(can::parseDbcText("").isEmpty());
    EXPECT_TRUE(can::parseDbcText("BO_\n SG_ x\n").isEmpty()); // fewer than 3 pieces
}

TEST(DbcReader, UnreadableFileLeavesTheListAlone)
{
    DbcSignalList list = can::parseDbcText("BO_ 1 A: 8 X\n SG_ Keep : 0|8@1+ (1,0) [0|0] \"\" R\n");
    ASSERT_EQ(list.size(), 1);
    EXPECT_FALSE(can::readDbcFile("/nonexistent/folder/x.dbc", list));
    EXPECT_EQ(list.size(), 1);
}
