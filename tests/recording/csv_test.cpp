/*
 * Tests the CSV import at two depths. Whole tables run through CLogObj's CSV job into a temporary
 * destination, and the part files and Record.dat are then read back. The number and row parsers,
 * parseCsvNumber and CsvRowLayout, are also checked directly. CsvRun writes the table, runs the
 * job synchronously and keeps what finishedCSV reported, and its column() and nameAndUnit() pick
 * fields out of the written files. Two randomized tests hold the parsers' fast paths to a plain
 * reference: std::from_chars for decimals, and for rows a split at every ';' with each field
 * converted on its own.
 */
#include "recording/import/clogobj.h"
#include "recording/format/csvtable.h"
#include "recording/import/csvimport.h"
#include "recordingtestutil.h"
#include "common/testutil.h"

#include <QDateTime>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>

using namespace recording;

namespace {

const QStringList kWords = rectest::columnWords();

struct CsvRun : rectest::TableJobRun
{
    // Wall-clock seconds taken just before and after the run; they bracket the time-two base that
    // the import takes from the moment of the import.
    qint64 before = 0, after = 0;

    void run(const QByteArray &table, const QString &path = QString())
    {
        // When a path is given nothing is written there, so a missing file can be passed in.
        const QString file = path.isEmpty() ? src.filePath("table.csv") : path;
        if (path.isEmpty())
            ASSERT_TRUE(testutil::writeFile(file, table));
        CLogObj job;
        job.setDestination(folder.path());
        job.setJob(0, file, CLogObj::CsvJob);
        job.setColumnNames(kWords);
        job.setLanguage("ENG");
        QSignalSpy finished(&job, &CLogObj::finishedCSV);
        before = QDateTime::currentSecsSinceEpoch();
        job.runJob();
        after = QDateTime::currentSecsSinceEpoch();
        keepFinish(finished);
    }

    // Field n of every line of a channel's part file.
    QByteArrayList column(int channel, int n) const
    {
        QByteArrayList out;
        for (const QByteArray &line : folder.lines(QStringLiteral("CHANNEL_%1.0_0").arg(channel)))
            out << line.split('\t').value(n);
        return out;
    }

    // Name and unit lines of channel `channel` in "Record.dat".
    QByteArrayList nameAndUnit(int channel) const
    {
        const QByteArrayList lines = folder.lines("Record.dat");
        const int at = lines.indexOf(QByteArray("[CHANNEL_") + QByteArray::number(channel) + "]");
        // Name and Unit follow the section header after LevelNum, IndexNum and Lines, hence at + 4
        // and at + 5; a missing section gives an empty list.
        return at < 0 ? QByteArrayList() : lines.mid(at + 4, 2);
    }
};

} // namespace

TEST(CsvImport, ChannelsFromTheHeader)
{
    struct Case
    {
        QByteArray table;
        QByteArrayList channel0;
        QByteArrayList channel1;
    };
    // Header words map to the same channel names whatever their language or quoting, and the
    // channel number follows the name. A header with one data column gives no channel 1, so its
    // expected lines are empty.
    const Case cases[] = {
        {"Time;Voltage;Current\n0;1;2\n", {"Name=Voltage Ch0", "Unit=Voltage Ch0 [V]"},
         {"Name=Current Ch1", "Unit=Current Ch1 [A]"}},
        {"Zeit;Spannung\n0;1\n", {"Name=Voltage Ch0", "Unit=Voltage Ch0 [V]"}, {}},
        {"\xEF\xBB\xBF\"t\";\"voltage\";x\n0;1;2\n", {"Name=Voltage Ch0", "Unit=Voltage Ch0 [V]"},
         {"Name=Current Ch1", "Unit=Current Ch1 [A]"}},
    };
    for (const Case &c : cases) {
        CsvRun r;
        r.run(c.table);
        EXPECT_EQ(r.code, 0) << c.table.constData();
        EXPECT_EQ(r.nameAndUnit(0), c.channel0) << c.table.constData();
        EXPECT_EQ(r.nameAndUnit(1), c.channel1) << c.table.constData();
        // Made from the program's words: marked so, for translation on opening.
        EXPECT_TRUE(r.folder.read("Record.dat").contains("Ch0 [V]\r\nNameSource=Program\r\n\r\n"));
    }
}

// Times: shifted by a negative first time, parsed in double precision; an
// empty field gives no sample; time 2 counts from the moment of the import.
TEST(CsvImport, TimesValuesAndEmptyFields)
{
    CsvRun r;
    // Row 1 has no Voltage value and row 2 no Current value, so each channel gets two lines; the
    // blank line at the end adds none.
    r.run("Time;Current;Voltage\r\n-5.0;1;\r\n-4.5;;2.5\r\n8388603.25;3;4\r\n\r\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.folder.lines("CHANNEL_0.0_0").size(), 2);
    // Times shift by 5 so that the first becomes 0: -4.5 becomes 0.5 and 8388603.25 becomes
    // 8388608.25. That value needs more than a float's 24-bit mantissa, so only double precision
    // keeps the .25.
    EXPECT_EQ(r.column(0, 0), QByteArrayList({"0.00000000000", "8388608.25000000000"}));
    EXPECT_EQ(r.column(0, 2), QByteArrayList({"1.000000", "3.000000"}));
    EXPECT_EQ(r.column(1, 0), QByteArrayList({"0.50000000000", "8388608.25000000000"}));
    // The last field of each line written by the CSV import is -1.
    EXPECT_EQ(r.column(1, 3), QByteArrayList({"-1", "-1"}));
    // Time two of the first line is the import's base; the last line's time two lies exactly
    // 8388608.25 past it.
    const double base = r.column(0, 1).value(0).toDouble();
    EXPECT_GE(base, double(r.before));
    EXPECT_LE(base, double(r.after));
    EXPECT_EQ(r.column(0, 1).value(1).toDouble() - base, 8388608.25);
}

// Files are read the same whatever the process's locale; "," is a decimal
// separator when the field has no ".".
TEST(CsvImport, GermanTableUnderGermanLocale)
{
    testutil::GermanLocale german;
    EVRIN_REQUIRE_GERMAN_LOCALE(german);
    CsvRun r;
    // The rows hold comma decimals, a field with both separators, plain text and a leading plus
    // sign.
    r.run("Zeit;Spannung;Strom\n0,5;12,25;-1,5\n1;1.000,5;7\n2;abc;+3\n");
    EXPECT_EQ(r.code, 0);
    // Every row yields a line for channel 0, because text becomes the value 0 instead of being
    // dropped as an empty field is.
    EXPECT_EQ(r.column(0, 0), QByteArrayList({"0.50000000000", "1.00000000000", "2.00000000000"}));
    // "1.000,5" has a "." and so is no number: 0, as any other text.
    EXPECT_EQ(r.column(0, 2), QByteArrayList({"12.250000", "0.000000", "0.000000"}));
    // -1,5 reads as -1.5, and +3 reads as 3.
    EXPECT_EQ(r.column(1, 2), QByteArrayList({"-1.500000", "7.000000", "3.000000"}));
}

TEST(CsvImport, RowWidthsAndCodes)
{
    struct Case
    {
        const char *what;
        QByteArray table;
        int code;
        int rowsOfChannel0; // -1: no part file
        int channels;
    };
    // Ten header columns, more than the eight channels a row can hold, as the channel counts of
    // these cases show.
    const QByteArray header10 = "T;1;2;3;4;5;6;7;8;9;10\n";
    // Codes: 0 for a full import, -1 when the import stops at a bad row or finds no input, and 1
    // when the table has more columns than channels. Rows read before a stop are kept.
    const Case cases[] = {
        {"empty third header field: one channel", "Time;A;;B\n0;1\n1;2\n", 0, 2, 1},
        {"row wider than the channels stops the import", "Time;A;;B\n0;1\n1;2;;3\n2;3\n", -1, 1, 1},
        {"bad row in the middle", "T;A;B\n0;1;2\n1;2\n2;3;4\n", -1, 1, 2},
        {"bad first row", "T;A;B\n0;1;2;3\n", -1, -1, 0},
        {"ten columns, rows of nine fields", header10 + "0;1;2;3;4;5;6;7;8\n1;1;2;3;4;5;6;7;8\n", 1, 2, 8},
        {"ten columns, rows of eleven fields", header10 + "0;1;2;3;4;5;6;7;8;9;10\n", 1, 1, 8},
        {"trailing separators", "T;A;B;\n0;1;2;\n1;2;3\n", 0, 2, 2},
        {"no rows", "T;A\n", 0, -1, 0},
        {"empty file", "", -1, -1, -1},
    };
    for (const Case &c : cases) {
        CsvRun r;
        r.run(c.table);
        ASSERT_EQ(r.finishes, 1) << c.what;
        EXPECT_EQ(r.code, c.code) << c.what;
        if (c.rowsOfChannel0 < 0)
            EXPECT_FALSE(r.folder.exists("CHANNEL_0.0_0")) << c.what;
        else
            EXPECT_EQ(r.folder.lineCount("CHANNEL_0.0_0"), c.rowsOfChannel0) << c.what;
        // A channels value of -1 means no Record.dat at all; otherwise LevelNum=0 appears once per
        // channel section.
        if (c.channels < 0) {
            EXPECT_FALSE(r.folder.exists("Record.dat")) << c.what;
        } else {
            const QByteArray index = r.folder.read("Record.dat");
            EXPECT_EQ(index.count("LevelNum=0"), c.channels) << c.what;
        }
    }
}

TEST(CsvImport, FailuresAreReported)
{
    {
        CsvRun r;
        // Nothing is written at the given path, so the job finds no file: size 0, code -1 and no
        // index.
        r.run(QByteArray(), r.src.filePath("missing.csv"));
        EXPECT_EQ(r.size, 0);
        EXPECT_EQ(r.code, -1);
        EXPECT_FALSE(r.folder.exists("Record.dat"));
    }
    {
        CsvRun r;
        // block() makes the named file unwritable; a failure of either output gives code -2.
        ASSERT_TRUE(r.folder.block("CHANNEL_0.0_0"));
        r.run("T;A\n0;1\n");
        EXPECT_EQ(r.code, -2) << "a part file that cannot be written";
    }
    {
        CsvRun r;
        ASSERT_TRUE(r.folder.block("Record.dat"));
        r.run("T;A\n0;1\n");
        EXPECT_EQ(r.code, -2) << "an index that cannot be written";
    }
    {
        CsvRun r;
        // The inf in channel 0 and the nan in channel 1 are not written, so each channel keeps one
        // line and the import still succeeds.
        r.run("T;A;B\n0;inf;1\n1;2;nan\n");
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.folder.lineCount("CHANNEL_0.0_0"), 1);
        EXPECT_EQ(r.folder.lineCount("CHANNEL_1.0_0"), 1);
    }
}

TEST(CsvImport, NumberFields)
{
    // Every kind but Value sets the output to 0, which the start value of -1 makes visible.
    struct Case { const char *field; CsvNumber kind; double value; };
    // Blanks around a field and surrounding quotes are dropped, a comma serves as the decimal
    // point and an exponent is allowed. Several commas make no number, and a value that overflows,
    // such as 1e999, counts as non-finite.
    const Case cases[] = {
        {"1.5", CsvNumber::Value, 1.5},     {" -2,25 ", CsvNumber::Value, -2.25},
        {"+3", CsvNumber::Value, 3},        {"1e3", CsvNumber::Value, 1000},
        {"\"4.5\"", CsvNumber::Value, 4.5}, {"", CsvNumber::Empty, 0},
        {"  ", CsvNumber::Empty, 0},        {"12abc", CsvNumber::NotANumber, 0},
        {"1,2,3", CsvNumber::NotANumber, 0}, {"+-1", CsvNumber::NotANumber, 0},
        {"inf", CsvNumber::NonFinite, 0},   {"1e999", CsvNumber::NonFinite, 0},
    };
    for (const Case &c : cases) {
        double v = -1;
        EXPECT_EQ(parseCsvNumber(c.field, v), c.kind) << c.field;
        EXPECT_EQ(v, c.value) << c.field;
    }
}

namespace {

// A repeatable stream of 64-bit numbers (xorshift).
struct XorShift
{
    // A zero state stays zero forever, so the seed must be non-zero.
    std::uint64_t state;
    std::uint64_t operator()()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
};

} // namespace

// Plain decimals take a short path: it must give the very double the full
// conversion gives, for every count of digits, also where the short path
// gives way (too many digits, a mantissa beyond 53 bits, a long fraction).
TEST(CsvImport, DecimalsAsTheFullConversion)
{
    // Each round draws the sign, 0 to 20 integer digits and 0 to 25 fraction digits from one
    // number r; in one round of four the integer part starts with a zero.
    XorShift next{0x9E3779B97F4A7C15ull};
    for (int k = 0; k < 300000; ++k) {
        const std::uint64_t r = next();
        std::string text = (r & 1) ? "-" : "";
        const int intDigits = int((r >> 1) % 21);
        const int fracDigits = int((r >> 6) % 26);
        for (int i = 0; i < intDigits; ++i)
            text += char('0' + ((i == 0 && (r >> 11) % 4 == 0) ? 0 : next() % 10));
        // An empty integer part gets a single 0, so the text is never a bare sign or point.
        if (intDigits == 0)
            text += '0';
        // Position of the '.', so that the same number can be tried below with ','.
        const std::size_t point = text.size();
        if (fracDigits > 0) {
            text += '.';
            for (int i = 0; i < fracDigits; ++i)
                text += char('0' + next() % 10);
        }
        double expected = 0;
        const auto res = std::from_chars(text.data(), text.data() + text.size(), expected);
        ASSERT_EQ(res.ec, std::errc()) << text;
        double value = -1;
        ASSERT_EQ(parseCsvNumber(text, value), CsvNumber::Value) << text;
        // Bits are compared, not values, so neither the sign of a zero nor a difference in the
        // last bit can hide.
        EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << text;
        if (fracDigits > 0) {
            // The comma form must give the same bits.
            text[point] = ',';
            value = -1;
            EXPECT_EQ(parseCsvNumber(text, value), CsvNumber::Value) << text;
            EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << text;
        }
    }
    // Not for the short path: left to the full conversion or refused.
    struct Case { const char *field; CsvNumber kind; double value; };
    // 9007199254740993 is 2^53 + 1 and rounds to 2^53 under round-to-nearest-even. A space after
    // the sign, two points, or both separators make no number.
    const Case cases[] = {
        {"5.", CsvNumber::Value, 5},          {".5", CsvNumber::Value, 0.5},
        {"-", CsvNumber::NotANumber, 0},      {"1.2.3", CsvNumber::NotANumber, 0},
        {"1,5.0", CsvNumber::NotANumber, 0},  {"-0", CsvNumber::Value, -0.0},
        {"9007199254740993", CsvNumber::Value, 9007199254740992.0},
        {"0.1e1", CsvNumber::Value, 1},       {"- 1", CsvNumber::NotANumber, 0},
    };
    for (const Case &c : cases) {
        double v = -1;
        EXPECT_EQ(parseCsvNumber(c.field, v), c.kind) << c.field;
        EXPECT_EQ(v, c.value) << c.field;
    }
    // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign of zero is checked on its own.
    double negativeZero = 1;
    parseCsvNumber("-0.000", negativeZero);
    EXPECT_TRUE(std::signbit(negativeZero));
}

// Rows are scanned in one pass; they must read as splitting at every ";" and
// converting each field on its own does, for any text.
TEST(CsvImport, RowsAsFieldByField)
{
    XorShift next{0x2545F4914F6CDD1Dull};
    // Pieces that reach each branch of the parsers: signs, both separators, blanks, quotes,
    // exponents, non-finite words, a 20-digit run and a stray CR.
    const char *pieces[] = {"0", "7", "-", "+", ".", ",", ";", " ", "\t", "\"", "e", "inf", "nan", "x",
                            "12345678901234567890", "-3.25", "1,5", "1e400", "\r"};
    int onePass = 0;
    for (int k = 0; k < 200000; ++k) {
        CsvRowLayout layout;
        // Up to eight channels, and header widths of 0 to 11 for the moreColumns rule.
        layout.channelCount = int(next() % 9);
        layout.moreColumns = next() % 4 == 0;
        layout.headerFields = int(next() % 12);
        layout.headerRun = int(next() % 12);
        std::string line;
        const int count = int(next() % 24);
        for (int i = 0; i < count; ++i)
            line += pieces[next() % (sizeof pieces / sizeof *pieces)];

        double ignored;
        CsvRowLayout::Line expected = CsvRowLayout::Line::Empty;
        CsvRow want;
        // A line that parseCsvNumber calls Empty as a whole is an empty line; any other line is
        // split at every ';' and each field is parsed alone.
        if (parseCsvNumber(line, ignored) != CsvNumber::Empty) {
            std::vector<std::string_view> fields;
            std::string_view rest(line);
            for (;;) {
                const std::size_t at = rest.find(';');
                fields.push_back(rest.substr(0, at));
                if (at == std::string_view::npos)
                    break;
                rest.remove_prefix(at + 1);
            }
            const int n = int(fields.size());
            bool extraEmpty = true;
            CsvNumber timeKind = CsvNumber::Value;
            for (int i = 0; i < n; ++i) {
                double v;
                const CsvNumber kind = parseCsvNumber(fields[size_t(i)], v);
                // Field 0 is the time, and fields 1..channelCount set a present or nonFinite bit.
                // Any field beyond them must be empty for the row to fit.
                if (i == 0) {
                    timeKind = kind;
                    want.time = v;
                } else if (i <= layout.channelCount) {
                    if (kind == CsvNumber::NonFinite)
                        want.nonFinite |= std::uint8_t(1u << (i - 1));
                    else if (kind != CsvNumber::Empty) {
                        want.values[i - 1] = v;
                        want.present |= std::uint8_t(1u << (i - 1));
                    }
                } else if (kind != CsvNumber::Empty) {
                    extraEmpty = false;
                }
            }
            const int c = layout.channelCount;
            // A row fits with exactly channelCount + 1 fields, with more when the extra ones are
            // empty, or, when moreColumns is set, with as many fields as headerRun or
            // headerFields. With 2 channels, "1;2;3;;" fits, while "1;2;3;4" fits only if a header
            // size is 4.
            const bool fits = n == c + 1 || (n > c + 1 && extraEmpty)
                              || (layout.moreColumns && (n == layout.headerRun || n == layout.headerFields));
            expected = fits ? CsvRowLayout::Line::Row : CsvRowLayout::Line::BadRow;
            // A non-finite time turns every present value into a non-finite one.
            if (timeKind == CsvNumber::NonFinite) {
                want.nonFinite |= want.present;
                want.present = 0;
            }
        }
        // The one-pass read of a row with its line end, where it takes the
        // line, gives the same row.
        const std::string withEnd = line + (k % 2 ? "\r\n" : "\n");
        CsvRow plain;
        // parsePlainRow may decline a line by returning null. When it accepts a line that does not
        // end in '\r', it must stop at the line end and agree with the reference in every field,
        // the time's bits included.
        const char *rowEnd = layout.parsePlainRow(withEnd.data(), withEnd.data() + withEnd.size(), plain);
        if (rowEnd && (line.empty() || line.back() != '\r')) {
            ++onePass;
            ASSERT_EQ(rowEnd, withEnd.data() + withEnd.size()) << line;
            ASSERT_EQ(expected, CsvRowLayout::Line::Row) << line;
            ASSERT_EQ(std::memcmp(&plain.time, &want.time, sizeof plain.time), 0) << line;
            ASSERT_EQ(plain.present, want.present) << line;
            ASSERT_EQ(plain.nonFinite, want.nonFinite) << line;
            for (int i = 0; i < layout.channelCount; ++i)
                ASSERT_EQ(std::memcmp(&plain.values[i], &want.values[i], sizeof(double)), 0) << line << " " << i;
        }
        CsvRow row;
        // parse() must classify every line as the reference does; values are then compared only
        // for present channels.
        ASSERT_EQ(layout.parse(line, row), expected) << line << " channels " << layout.channelCount;
        if (expected != CsvRowLayout::Line::Row)
            continue;
        ASSERT_EQ(std::memcmp(&row.time, &want.time, sizeof row.time), 0) << line;
        ASSERT_EQ(row.present, want.present) << line;
        ASSERT_EQ(row.nonFinite, want.nonFinite) << line;
        for (int i = 0; i < CsvRow::kMaxChannels; ++i) {
            if (want.present & (1u << i))
                ASSERT_EQ(std::memcmp(&row.values[i], &want.values[i], sizeof(double)), 0) << line << " " << i;
        }
    }
    // Makes sure the one-pass reader really accepted a fair share of lines instead of declining
    // them all.
    EXPECT_GT(onePass, 100);
}
