#include "can/dbcreader.h"
#include "recording/format/candecoder.h"

#include "common/testutil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <tuple>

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
    EXPECT_EQ(s.multiplexValue(), e.mux) << e.name;
    EXPECT_EQ(s.unit(), QString::fromLatin1(e.unit)) << e.name;
    EXPECT_EQ(s.factor(), e.factor) << e.name;
    EXPECT_EQ(s.offset(), e.offset) << e.name;
    EXPECT_EQ(s.name, e.name);
    EXPECT_EQ(s.startBit(), e.start) << e.name;
    EXPECT_EQ(s.length(), e.length) << e.name;
    EXPECT_EQ(s.motorola(), e.motorola) << e.name;
    EXPECT_EQ(s.isSigned(), e.isSigned) << e.name;
    EXPECT_EQ(s.isFloat(), e.isFloat) << e.name;
    EXPECT_EQ(s.isDouble(), e.isDouble) << e.name;
}

// One signal of a message (or of a whole file's text) over eight data bytes:
// whether it decodes, and to what.
struct DecodeCase
{
    const char *source, *name;
    std::uint8_t data[8];
    bool decoded;
    double value;
};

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
        " BO_ 1800 Inner: 8 X\n"                   // a message starts, even without an empty line
        " SG_ Follower : 8|8@1+ (2,0) [0|0] \"A\" R\n"
        "SIG_VALTYPE_ 1800 Follower : 1;\n"        // inside a block: not read
        "\t \r\n"
        " BO_ 1801 Indented: 8 X\n"                // indented: still a message
        " SG_ Kept : 0|8@1+ (1,0) [0|0] \"\" R\n"
        "\n"
        "BO_ 99999999999 Huge: 8 X\n"
        " SG_ HugeId : 0|8@1+ (1,0) [0|0] \"\" R\n"
        "\n"
        "BO_ 5 NoEmptyLineAtTheEnd: 8 X\n"
        " SG_ Last : 0|8@1+ (1 [0|0] \"unit\n";
    const DbcSignalList list = can::parseDbcText(text);
    ASSERT_EQ(list.size(), 5);
    EXPECT_EQ(list[0]->name, "Short");
    EXPECT_EQ(list[0]->messageId, "701");
    EXPECT_EQ(list[0]->messageName, "M");
    EXPECT_TRUE(list[0]->startBit().isEmpty() && list[0]->length().isEmpty() && list[0]->factor().isEmpty());
    EXPECT_EQ(list[1]->name, "Follower");
    EXPECT_EQ(list[1]->messageId, "708");
    EXPECT_EQ(list[1]->messageName, "Inner");
    EXPECT_FALSE(list[1]->isFloat());
    EXPECT_EQ(list[2]->name, "Kept");
    EXPECT_EQ(list[2]->messageId, "709");
    EXPECT_EQ(list[2]->messageName, "Indented");
    EXPECT_EQ(list[3]->name, "HugeId");
    EXPECT_EQ(list[3]->messageId, "0");
    EXPECT_EQ(list[4]->messageId, "5");
    EXPECT_EQ(list[4]->factor(), "1 [0|0] \"unit");
    EXPECT_EQ(list[4]->unit(), "unit");

    EXPECT_TRUE(can::parseDbcText("").isEmpty());
    EXPECT_TRUE(can::parseDbcText("BO_\n SG_ x\n").isEmpty()); // fewer than 3 pieces
}

// White space inside a signal line is read as one blank wherever it stands
// (tabs, a vertical tab, a no-break space), and the line ends of Windows files.
TEST(DbcReader, WhiteSpaceInSignalLines)
{
    const QByteArray text = "BO_ 300 Spaced: 8 X\r\n"
                            "\t SG_\tA   m1M :\v0|8@0+ ( 0.5 ,\t-40 ) [0|0] \"deg\xA0\xA0" "C \" R\r\n"
                            " SG_ B : 8|4@1- (2,0) [0|0] \"\" R\r\n"
                            " SG_ C : 12|4 (3 , 1) [0|0] \"x\" R\r\n";
    const DbcSignalList list = can::parseDbcText(text);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0]->name, "A");
    EXPECT_EQ(list[0]->multiplexValue(), "1");
    EXPECT_EQ(list[0]->startBit(), "0");
    EXPECT_EQ(list[0]->length(), "8");
    EXPECT_TRUE(list[0]->motorola());
    EXPECT_FALSE(list[0]->isSigned());
    EXPECT_EQ(list[0]->factor(), " 0.5 ");
    EXPECT_EQ(list[0]->offset(), " -40 ");
    EXPECT_EQ(list[0]->unit(), "deg C ");
    EXPECT_EQ(list[1]->multiplexValue(), "-");
    EXPECT_EQ(list[1]->factor(), "2");
    EXPECT_EQ(list[1]->unit(), "");
    EXPECT_FALSE(list[1]->unit().isNull());
    EXPECT_TRUE(list[1]->isSigned());
    EXPECT_EQ(list[2]->length(), "4");
    EXPECT_TRUE(list[2]->isSigned()) << "no layout given";
    EXPECT_EQ(list[2]->factor(), "3 ");
    EXPECT_EQ(list[2]->offset(), " 1");
    // An editor's byte-order mark does not hide a message on the first line.
    EXPECT_EQ(can::parseDbcText("\xEF\xBB\xBF" "BO_ 1 First: 8 X\n SG_ S : 0|8@1+ (1,0) [0|0] \"\" R\n").size(), 1);
    // Texts shared between signals stay each signal's own.
    auto copy = std::make_shared<DbcSignal>(*list[1]);
    QString factor = copy->factor();
    factor[0] = QLatin1Char('7');
    copy->setFactor(factor);
    EXPECT_EQ(list[1]->factor(), "2");
}

// A value type names its signal by message id and name: the first signal of
// that name among the blocks of that id before the line, whatever else the
// file holds.
TEST(DbcReader, ValueTypesFindTheirSignal)
{
    QByteArray text;
    for (int m = 0; m < 50; ++m)
        text += "BO_ " + QByteArray::number(100 + m) + " Filler" + QByteArray::number(m) + ": 8 X\n"
                " SG_ Value : 0|32@1+ (1,0) [0|0] \"\" R\n"
                " SG_ Other : 32|32@1+ (1,0) [0|0] \"\" R\n\n";
    text += "BO_ 300 First: 8 X\n"
            " SG_ Value : 0|32@1+ (1,0) [0|0] \"\" R\n\n"
            "SIG_VALTYPE_ 400 Late : 1;\n"   // before its message: not applied
            "BO_ 300 Again: 8 X\n"           // the same id a second time
            " SG_ Value : 0|32@1+ (1,0) [0|0] \"\" R\n"
            " SG_ Only : 32|32@1+ (1,0) [0|0] \"\" R\n\n"
            "BO_ 400 Later: 8 X\n"
            " SG_ Late : 0|32@1+ (1,0) [0|0] \"\" R\n\n"
            "SIG_VALTYPE_ 300 Value : 2;\n"
            "SIG_VALTYPE_ 300 Only : 1;\n"
            "SIG_VALTYPE_ 149 Other : 1;\n"
            "SIG_VALTYPE_ 999 Value : 1;\n"; // no such message
    const DbcSignalList list = can::parseDbcText(text);
    ASSERT_EQ(list.size(), 104);
    int floats = 0, doubles = 0;
    for (const DbcSignalPtr &s : list) {
        floats += s->isFloat();
        doubles += s->isDouble();
    }
    EXPECT_EQ(floats, 2);
    EXPECT_EQ(doubles, 1);
    EXPECT_TRUE(list[99]->isFloat()) << "Filler49.Other";
    EXPECT_TRUE(list[100]->isDouble()) << "the first block of 300";
    EXPECT_FALSE(list[101]->isDouble());
    EXPECT_TRUE(list[102]->isFloat()) << "Again.Only";
    EXPECT_FALSE(list[103]->isFloat());
}

// Multiplexers as real files place them, names repeated across messages, and
// a message line indented by a blank.
const char kMultiplexedDbc[] =
    "BU_: ECU\n"
    "\n"
    "BO_ 2024 OBD2: 8 ECU\n"                                      // 7E8, service 01 answers
    " SG_ Length : 7|8@0+ (1,0) [0|8] \"\" ECU\n"
    " SG_ PID M : 23|8@0+ (1,0) [0|255] \"\" ECU\n"
    " SG_ Coolant m5 : 31|8@0+ (1,-40) [-40|215] \"degC\" ECU\n"
    " SG_ Speed m13 : 31|8@0+ (1,0) [0|255] \"km/h\" ECU\n"
    "\n"
    "BO_ 256 ByteZero: 8 ECU\n"
    " SG_ Page M : 0|8@1+ (1,0) [0|255] \"\" ECU\n"
    " SG_ A m1 : 8|16@1+ (0.5,0) [0|0] \"\" ECU\n"
    " SG_ B m2 : 8|16@1- (1,0) [0|0] \"\" ECU\n"
    " SG_ COUNTER : 60|4@1+ (1,0) [0|15] \"\" ECU\n"
    "\n"
    " BO_ 257 Nibble: 8 ECU\n"
    " SG_ Sel M : 0|4@1+ (1,0) [0|15] \"\" ECU\n"
    " SG_ Low m3 : 4|4@1+ (1,0) [0|0] \"\" ECU\n"
    " SG_ COUNTER : 56|8@1+ (1,0) [0|255] \"\" ECU\n"
    "\n"
    "BO_ 258 Motorola: 8 ECU\n"
    " SG_ Mode M : 7|8@0+ (1,0) [0|255] \"\" ECU\n"
    " SG_ Value m300 : 15|16@0+ (1,0) [0|0] \"\" ECU\n"
    "\n"
    "BO_ 259 NoSwitch: 8 ECU\n"                                  // no M: byte 3 selects
    " SG_ Old m4 : 0|8@1+ (1,0) [0|0] \"\" ECU\n";

TEST(DbcReader, MultiplexerIsTheMessagesOwn)
{
    const DbcSignalList list = can::parseDbcText(kMultiplexedDbc);
    ASSERT_EQ(list.size(), 14);
    const auto find = [&](const char *message, const char *name) {
        for (const DbcSignalPtr &s : list)
            if (s->messageName == message && s->name == name)
                return s;
        return DbcSignalPtr();
    };
    ASSERT_TRUE(find("Nibble", "Low")) << "a message line indented by a blank is read";
    EXPECT_EQ(find("OBD2", "Speed")->multiplexer(), find("OBD2", "PID"));
    EXPECT_EQ(find("NoSwitch", "Old")->multiplexer(), nullptr);
    EXPECT_EQ(find("ByteZero", "COUNTER")->multiplexer(), nullptr);

    // source: the message.
    const DecodeCase cases[] = {
        // " 5.880150 1 7E8 Rx d 8 03 41 0D 05 ...": speed 5 km/h, not a coolant of -35.
        {"OBD2", "Speed", {0x03, 0x41, 0x0D, 0x05, 0xAA, 0xAA, 0xAA, 0xAA}, true, 5},
        {"OBD2", "Coolant", {0x03, 0x41, 0x0D, 0x05, 0xAA, 0xAA, 0xAA, 0xAA}, false, 0},
        {"OBD2", "Coolant", {0x03, 0x41, 0x05, 0x7B, 0xAA, 0xAA, 0xAA, 0xAA}, true, 83},
        {"ByteZero", "A", {0x01, 0x10, 0x00, 0x02}, true, 8},
        {"ByteZero", "B", {0x01, 0x10, 0x00, 0x02}, false, 0},
        {"ByteZero", "B", {0x02, 0xFF, 0xFF, 0x01}, true, -1},
        {"Nibble", "Low", {0xA3}, true, 10},
        {"Nibble", "Low", {0xA4, 0, 0, 0x03}, false, 0},
        {"Motorola", "Value", {0x2C, 0x12, 0x34}, false, 0},     // 44, not 300: an 8-bit multiplexer
        {"NoSwitch", "Old", {0x07, 0, 0, 0x04}, true, 7},
        {"NoSwitch", "Old", {0x07, 0, 0, 0x05}, false, 0},
    };
    for (const DecodeCase &c : cases) {
        const DbcSignalPtr s = find(c.source, c.name);
        ASSERT_TRUE(s) << c.name;
        const candecode::SignalDecoder dec(*s);
        ASSERT_TRUE(dec.usable()) << c.name;
        double raw = 0;
        EXPECT_EQ(dec.decode(c.data, 0xFF, raw), c.decoded) << c.source << "." << c.name;
        if (c.decoded)
            EXPECT_DOUBLE_EQ(dec.value(raw), c.value) << c.source << "." << c.name;
    }
    // The multiplexer's bytes are needed, byte 3 is not.
    EXPECT_EQ(candecode::SignalDecoder(*find("Nibble", "Low")).neededBytes(), 0x01u);
    EXPECT_EQ(candecode::SignalDecoder(*find("Motorola", "Value")).neededBytes(), 0x07u);

    // A name in two messages is two signals; the labels tell them apart.
    const QStringList labels = signalLabels(list);
    EXPECT_EQ(labels[list.indexOf(find("ByteZero", "COUNTER"))], "ByteZero.COUNTER");
    EXPECT_EQ(labels[list.indexOf(find("Nibble", "COUNTER"))], "Nibble.COUNTER");
    EXPECT_EQ(labels[list.indexOf(find("OBD2", "Speed"))], "Speed");
}

TEST(DbcReader, UnreadableFileLeavesTheListAlone)
{
    DbcSignalList list = can::parseDbcText("BO_ 1 A: 8 X\n SG_ Keep : 0|8@1+ (1,0) [0|0] \"\" R\n");
    ASSERT_EQ(list.size(), 1);
    EXPECT_FALSE(can::readDbcFile("/nonexistent/folder/x.dbc", list));
    EXPECT_EQ(list.size(), 1);
}

// The file is read in pieces of a mebibyte: line ends split between two
// pieces, a line across the end of a piece, a byte-order mark only at the
// start and a last line without an end give the records of the whole text.
TEST(DbcReader, AFileReadInPiecesGivesTheRecordsOfItsWholeText)
{
    constexpr int kPiece = 1 << 20;
    QByteArray text("\xEF\xBB\xBF" "BO_ 256 First: 8 X\r\n SG_ A : 0|8@1+ (0.5,1) [0|0] \"V\" R\r\n\r\n");
    // Padding lines, then a CR LF whose LF opens the second piece.
    const auto padTo = [&text](int at) {
        while (text.size() < at - 64)
            text += "CM_ \"" + QByteArray(40, 'p') + "\";\r\n";
        text += "CM_ \"" + QByteArray(at - text.size() - 9, 'q') + "\";\r\n";
    };
    padTo(kPiece + 1);
    EXPECT_EQ(text.mid(kPiece - 1, 2), QByteArray("\r\n"));
    text += "BO_ 257 Second: 8 X\n SG_ M M : 0|8@1+ (1,0) [0|0] \"\" R\n";
    // A signal line across the end of the second piece.
    while (text.size() < 2 * kPiece - 30)
        text += " SG_ S" + QByteArray::number(text.size()) + " m1 : 8|8@0- (2,0) [0|0] \"A\" R\n";
    text += "\n";
    // A byte-order mark at a piece's start is no byte-order mark: that line is no message.
    padTo(3 * kPiece);
    text += "\xEF\xBB\xBF" "BO_ 258 Hidden: 8 X\n SG_ H : 0|8@1+ (1,0) [0|0] \"\" R\n\n";
    text += "BO_ 259 Last: 8 X\n SG_ L : 0|16@1+ (1,0) [0|0] \"\" R\n";
    text += "\nSIG_VALTYPE_ 257 M : 1;\r";

    QTemporaryDir dir;
    const QString path = dir.filePath("pieces.dbc");
    ASSERT_TRUE(testutil::writeFile(path, text));
    DbcSignalList read;
    ASSERT_TRUE(can::readDbcFile(path, read));
    const DbcSignalList whole = can::parseDbcText(text);
    ASSERT_GT(whole.size(), 1000);
    EXPECT_EQ(whole.first()->name, "A");
    EXPECT_EQ(whole.last()->name, "L");
    EXPECT_EQ(whole[1]->name, "M");
    EXPECT_TRUE(whole[1]->isFloat());
    ASSERT_EQ(read.size(), whole.size());
    for (int i = 0; i < whole.size(); ++i) {
        const DbcSignal &a = *read[i], &b = *whole[i];
        const QStringList left{a.messageId, a.messageName, a.name, a.multiplexValue(), a.startBit(), a.length(),
                               a.factor(), a.offset(), a.unit()};
        const QStringList right{b.messageId, b.messageName, b.name, b.multiplexValue(), b.startBit(), b.length(),
                                b.factor(), b.offset(), b.unit()};
        ASSERT_EQ(left, right) << i;
        ASSERT_EQ(std::make_tuple(a.isFloat(), a.isDouble(), a.motorola(), a.isSigned()),
                  std::make_tuple(b.isFloat(), b.isDouble(), b.motorola(), b.isSigned())) << i;
        ASSERT_EQ(a.multiplexer() ? read.indexOf(a.multiplexer()) : -1,
                  b.multiplexer() ? whole.indexOf(b.multiplexer()) : -1) << i;
    }
}

// A file of 200,000 signals (10 MB): the reading reports the bytes read
// after every mebibyte and all of them once the records are complete, never
// going back; false from the progress stops it and leaves the list alone.
TEST(DbcReader, ReadingALargeFileReportsItsProgress)
{
    QByteArray text = "VERSION \"\"\n\nBU_: ECU\n\n";
    for (int n = 0, message = 0; n < 200000; ++message) {
        text += "BO_ " + QByteArray::number(256 + message) + " M" + QByteArray::number(message) + ": 8 ECU\n";
        for (int k = 0; k < 8; ++k, ++n)
            text += " SG_ S" + QByteArray::number(n) + (k == 0 && message % 10 == 9 ? " M" : k % 2 ? " m1" : "")
                    + " : " + QByteArray::number(8 * k) + "|8@1+ (0.1," + QByteArray::number(k) + ") [0|0] \"V\" ECU\n";
        text += "\n";
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("big.dbc");
    ASSERT_TRUE(testutil::writeFile(path, text));

    QList<QPair<qint64, qint64>> reports;
    DbcSignalList list;
    ASSERT_TRUE(can::readDbcFile(path, list, [&](qint64 done, qint64 total) {
        reports.append({done, total});
        return true;
    }));
    ASSERT_EQ(list.size(), 200000);
    EXPECT_EQ(list.last()->name, "S199999");
    ASSERT_GE(reports.size(), text.size() / (1 << 20));
    for (int i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].second, text.size()) << i;
        if (i > 0)
            EXPECT_GT(reports[i].first, reports[i - 1].first) << i;
    }
    EXPECT_EQ(reports.last().first, text.size());
    EXPECT_LT(reports[reports.size() - 2].first, text.size()) << "all only once the records are complete";
    EXPECT_EQ(reports.first().first, 1 << 20);

    // Stopped at the third report: false, and the list as it was.
    int calls = 0;
    EXPECT_FALSE(can::readDbcFile(path, list, [&](qint64, qint64) { return ++calls < 3; }));
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(list.size(), 200000);
}

// Records are made in chunks and handed out as pointers that keep their chunk
// alive: a record kept alone keeps its switch, wherever the file put it, and
// nothing else; once the last is let go, everything is freed.
TEST(DbcReader, AKeptRecordKeepsItsSwitchAndNoMore)
{
    QByteArray text("BO_ 1 Paged: 8 X\n SG_ Page M : 24|8@1+ (1,0) [0|255] \"\" R\n");
    for (int k = 0; k < 19; ++k)
        text += " SG_ Early" + QByteArray::number(k) + " m1 : 0|8@1+ (1,0) [0|0] \"\" R\n";
    text += "\nBO_ 2 Filler: 8 X\n";
    for (int k = 0; k < 200; ++k)
        text += " SG_ F" + QByteArray::number(k) + " : 8|8@1+ (0.5,0) [0|0] \"V\" R\n";
    // The same message again, far down the file, and a switch named both ways
    // between its two blocks.
    text += "\nBO_ 1 Paged: 8 X\n SG_ Late0 m2M : 8|8@1+ (1,0) [0|0] \"\" R\n";
    for (int k = 1; k < 10; ++k)
        text += " SG_ Late" + QByteArray::number(k) + " m2 : 16|8@1+ (1,0) [0|0] \"\" R\n";
    text += "\nSG_MUL_VAL_ 1 Early3 Late0 2-2;\nSG_MUL_VAL_ 1 Late9 Early18 1-1;\n";

    DbcSignalList list = can::parseDbcText(text);
    ASSERT_EQ(list.size(), 230);
    std::vector<std::weak_ptr<const DbcSignal>> all(list.begin(), list.end());
    DbcSignalPtr kept = list[225];
    ASSERT_EQ(kept->name, "Late5");
    EXPECT_EQ(list[4]->multiplexer(), list[220]);
    EXPECT_EQ(list[229]->multiplexer(), list[19]);
    EXPECT_EQ(list[229]->multiplexRanges(), (QVector<QPair<quint64, quint64>>{{1, 1}}));
    list.clear();

    ASSERT_TRUE(kept->multiplexer());
    EXPECT_EQ(kept->multiplexer()->name, "Page");
    EXPECT_EQ(kept->multiplexer()->startBit(), "24");
    EXPECT_TRUE(all[40].expired() && all[100].expired()) << "filler records of other chunks are freed";
    kept.reset();
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_TRUE(all[i].expired()) << i;
}

// Extended multiplexing: the service byte is the message's "M", the PID a
// multiplexed multiplexer ("m65M"), and "SG_MUL_VAL_" names which one pages
// each signal.
TEST(DbcReader, ExtendedMultiplexingFollowsTheNamedSwitch)
{
    const DbcSignalList list = can::parseDbcText(
        "BO_ 2024 OBD2: 8 ECU\n"
        " SG_ Service M : 15|8@0+ (1,0) [0|255] \"\" ECU\n"
        " SG_ PID m65M : 23|8@0+ (1,0) [0|255] \"\" ECU\n"
        " SG_ Speed m13 : 31|8@0+ (1,0) [0|255] \"km/h\" ECU\n"
        "\n"
        "SG_MUL_VAL_ 2024 PID Service 65-65;\n"
        "SG_MUL_VAL_ 2024 Speed PID 13-13;\n");
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[1]->multiplexer(), list[0]);
    EXPECT_EQ(list[2]->multiplexer(), list[1]);
    const std::uint8_t answer[8] = {0x03, 0x41, 0x0D, 0x05, 0xAA, 0xAA, 0xAA, 0xAA};
    double raw = 0;
    ASSERT_TRUE(candecode::SignalDecoder(*list[2]).decode(answer, 0xFF, raw));
    EXPECT_EQ(raw, 5);
    ASSERT_TRUE(candecode::SignalDecoder(*list[1]).decode(answer, 0xFF, raw));
    EXPECT_EQ(raw, 13);
}

// The switch's values as "SG_MUL_VAL_" lists them: a signal written "m8"
// is there at 8, 16 and 24, and nowhere else.
const char kListedValuesDbc[] =
    "BO_ 100 Message1: 8 ECU\n"
    " SG_ Multiplexor M : 0|8@1+ (1,0) [0|24] \"\" ECU\n"
    " SG_ BIT_L m24 : 39|1@1+ (1,0) [0|1] \"\" ECU\n"
    " SG_ BIT_G m0 : 39|1@1+ (1,0) [0|1] \"\" ECU\n"
    " SG_ BIT_C m8 : 18|1@1+ (1,0) [0|1] \"\" ECU\n"
    " SG_ BIT_J m16 : 18|1@1+ (1,0) [0|1] \"\" ECU\n"
    " SG_ Wide m1 : 8|8@1+ (1,0) [0|255] \"\" ECU\n"
    "\n"
    "SG_MUL_VAL_ 100 BIT_L Multiplexor 24-24;\n"
    "SG_MUL_VAL_ 100 BIT_G Multiplexor 0-0;\n"
    "SG_MUL_VAL_ 100 BIT_C Multiplexor 8-8, 16-16, 24-24;\n"
    "SG_MUL_VAL_ 100 Wide Multiplexor 1-3,\t200 - 210 ;\n";

// A chain of switches: S1 is a switch on S0's page 0, S2 and S3 hang on S1,
// S4 on S0 again with a range.
const char kChainDbc[] =
    "BO_ 4 Extended: 8 ECU\n"
    " SG_ S0 M : 0|4@1+ (1,0) [0|15] \"\" ECU\n"
    " SG_ S1 m0M : 4|4@1+ (1,0) [0|15] \"\" ECU\n"
    " SG_ S2 m1 : 8|8@1+ (1,0) [0|255] \"\" ECU\n"
    " SG_ S3 m2 : 8|16@1+ (0.5,0) [0|0] \"\" ECU\n"
    " SG_ S4 m1 : 16|8@1- (1,0) [0|0] \"\" ECU\n"
    "\n"
    "SG_MUL_VAL_ 4 S1 S0 0-0;\n"
    "SG_MUL_VAL_ 4 S2 S1 1-1;\n"
    "SG_MUL_VAL_ 4 S3 S1 2-2;\n"
    "SG_MUL_VAL_ 4 S4 S0 1-1, 5-9;\n";

TEST(DbcReader, ExtendedMultiplexingFollowsListedValuesAndTheChain)
{
    // source: the file's text.
    const DecodeCase cases[] = {
        {kListedValuesDbc, "BIT_C", {8, 0, 0x04}, true, 1},
        {kListedValuesDbc, "BIT_C", {16, 0, 0x04}, true, 1},
        {kListedValuesDbc, "BIT_C", {24, 0, 0x00}, true, 0},
        {kListedValuesDbc, "BIT_C", {9, 0, 0x04}, false, 0},
        {kListedValuesDbc, "BIT_C", {0, 0, 0x04}, false, 0},
        {kListedValuesDbc, "BIT_J", {16, 0, 0x04}, true, 1}, // no line: its own value
        {kListedValuesDbc, "BIT_J", {8, 0, 0x04}, false, 0},
        {kListedValuesDbc, "BIT_L", {24, 0, 0, 0, 0x80}, true, 1},
        {kListedValuesDbc, "BIT_L", {8, 0, 0, 0, 0x80}, false, 0},
        {kListedValuesDbc, "Wide", {3, 77}, true, 77},
        {kListedValuesDbc, "Wide", {205, 77}, true, 77},
        {kListedValuesDbc, "Wide", {4, 77}, false, 0},
        {kListedValuesDbc, "Wide", {211, 77}, false, 0},
        // S0 = 0, S1 = 1 (byte 0 = S1 << 4 | S0).
        {kChainDbc, "S2", {0x10, 0x2A}, true, 42},
        {kChainDbc, "S3", {0x10, 0x2A}, false, 0},
        // S1 holds 1, but S0 = 9 is not the page on which S1 is a switch.
        {kChainDbc, "S2", {0x19, 0x2A}, false, 0},
        {kChainDbc, "S3", {0x20, 0x10, 0x00}, true, 8},
        {kChainDbc, "S3", {0x21, 0x10, 0x00}, false, 0},
        {kChainDbc, "S1", {0x30}, true, 3},
        {kChainDbc, "S1", {0x31}, false, 0},
        {kChainDbc, "S4", {0x01, 0, 0xFE}, true, -2},
        {kChainDbc, "S4", {0x09, 0, 0xFE}, true, -2},
        {kChainDbc, "S4", {0x04, 0, 0xFE}, false, 0},
        {kChainDbc, "S4", {0x0A, 0, 0xFE}, false, 0},
    };
    for (const DecodeCase &c : cases) {
        const DbcSignalList list = can::parseDbcText(c.source);
        DbcSignalPtr s;
        for (const DbcSignalPtr &candidate : list)
            if (candidate->name == QLatin1String(c.name))
                s = candidate;
        ASSERT_TRUE(s) << c.name;
        const candecode::SignalDecoder dec(*s);
        ASSERT_TRUE(dec.usable()) << c.name;
        double raw = 0;
        EXPECT_EQ(dec.decode(c.data, 0xFF, raw), c.decoded)
            << c.name << " with byte 0 = " << int(c.data[0]);
        if (c.decoded)
            EXPECT_DOUBLE_EQ(dec.value(raw), c.value) << c.name;
    }
    // S2 depends on both switches, in one byte here.
    const DbcSignalList chain = can::parseDbcText(kChainDbc);
    const candecode::SignalDecoder s2(*chain[2]);
    ASSERT_EQ(s2.conditions().size(), 2u);
    EXPECT_EQ(s2.neededBytes(), 0x03u);
}

TEST(DbcReader, SwitchLinesThatLoopAreNotFollowed)
{
    const DbcSignalList list = can::parseDbcText(
        "BO_ 7 Loop: 8 ECU\n"
        " SG_ Top M : 0|8@1+ (1,0) [0|0] \"\" ECU\n"
        " SG_ A m1M : 8|8@1+ (1,0) [0|0] \"\" ECU\n"
        " SG_ B m2M : 16|8@1+ (1,0) [0|0] \"\" ECU\n"
        "\n"
        "SG_MUL_VAL_ 7 A B 2-2;\n"
        "SG_MUL_VAL_ 7 B A 1-1;\n"
        "SG_MUL_VAL_ 7 Top A 1-1;\n");
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0]->multiplexer(), nullptr);
    // A follows B; B's line back to A would close a loop, so B stays on Top.
    EXPECT_EQ(list[1]->multiplexer(), list[2]);
    EXPECT_EQ(list[2]->multiplexer(), list[0]);
    const std::uint8_t data[8] = {2, 0x33, 2};
    double raw = 0;
    ASSERT_TRUE(candecode::SignalDecoder(*list[1]).decode(data, 0xFF, raw));
    EXPECT_EQ(raw, 0x33);
}
