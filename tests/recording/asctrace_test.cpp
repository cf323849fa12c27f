/*
 * Tests the trace reader and its import job end to end. A text line passes through
 * parseAscFrameLine into an AscFrame (identifier, data bytes, a mask of valid bytes, the bits in
 * both byte orders, time, range code), and an AscSignalDecoder turns that frame into one raw value
 * per signal. Date lines go through parseAscDateLine, and frame times go through the SteppedFixed
 * printer. The whole job, through CLogObj or AscTraceImport, writes channel part files, Record.dat
 * and, when asked, a raw-log copy. RawLogImport then reads that copy back into a second folder, so
 * values can be compared across both paths.
 */
#include "recording/format/asctrace.h"
#include "recording/import/asctraceimport.h"
#include "recording/format/fixedformat.h"
#include "recording/import/clogobj.h"
#include "recording/import/rawlogimport.h"
#include "recordingtestutil.h"
#include "common/dbcsignals.h"
#include "common/testutil.h"

#include <QLocale>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace recording;

namespace {

const char kDateLine[] = "date Mon Mar 5 10:20:30 2012";
// A received frame at 0.1 s for identifier 123 with bytes 01 to 08; bits 0 to 15 read
// little-endian give 0x0201 = 513.
const char kFrame[] = "0.100000 1 123 Rx d 8 01 02 03 04 05 06 07 08";
// 2012-03-05 10:20:30 UTC
constexpr double kBase = 1330942830.0;

// Wraps testsignals::plainSignal, passing start bit and length as text; by default the signal has
// factor 1, unit V, name Sig and is an integer.
DbcSignalPtr signal(const char *id, int start, int length, const char *factor = "1", const char *unit = "V",
                    const char *name = "Sig", bool isFloat = false)
{
    return testsignals::plainSignal(id, QString::number(start), QString::number(length), factor, unit, name, isFloat);
}

// The raw value of a signal in a frame line; false when it gives no sample.
bool decodeLine(const char *line, const DbcSignalPtr &sig, double &raw)
{
    AscFrame frame;
    // Returns false both for a line that is no frame and for a frame that yields no sample for
    // this signal, so callers see one outcome for both.
    if (!parseAscFrameLine(line, frame))
        return false;
    const AscSignalDecoder dec(*sig);
    return dec.decode(frame, raw);
}

// Runs a CLogObj trace job with the source folder, destination folder and finish bookkeeping
// (keepFinish, finishes, code, size) that rectest::TableJobRun provides.
struct AscRun : rectest::TableJobRun
{
    // Number of startingImport signals seen during the last run; 0 means the import never began.
    int starts = 0;
    // First argument of every updateCSV signal in order of emission; the tests read it as
    // megabytes read so far.
    QList<int> progress;

    QString trace(const QString &name, const QByteArray &text)
    {
        // Writes the trace into the source folder and returns its full path, recording a test
        // failure if the write fails.
        const QString path = src.filePath(name);
        EXPECT_TRUE(testutil::writeFile(path, text));
        return path;
    }

    void run(const DbcSignalList &list, const QStringList &files, bool rawLog = false)
    {
        // The signal spies are made before runJob and read right after it, so only emissions that
        // happen inside runJob are counted.
        CLogObj job;
        job.setFinishPause(0);
        job.setDestination(folder.path());
        // The job is named after the first file; QStringList::value gives an empty string when the
        // list is empty.
        job.setJob(0, files.value(0), CLogObj::CanTraceJob);
        job.setAscJob(list, files, rawLog);
        job.setAscStartFlag(1);
        QSignalSpy finished(&job, &CLogObj::finishedCSV);
        QSignalSpy started(&job, &CLogObj::startingImport);
        QSignalSpy updates(&job, &CLogObj::updateCSV);
        job.runJob();
        keepFinish(finished);
        starts = started.count();
        for (const QList<QVariant> &u : updates)
            progress << u.at(0).toInt();
    }
};

// The raw log a trace import wrote beside its channels, imported again into
// another folder; false when that folder cannot take a recording.
bool importWrittenLog(const QString &log, const rectest::Folder &into, RawLogImportResult *result)
{
    // A folder that RecordingOutput refuses as its destination ends the helper with false before
    // any import is tried.
    RecordingOutput out;
    if (!out.setDestination(into.path()))
        return false;
    // The column words and language match what the import needs to read the copy's header; the
    // result goes to the caller through the out pointer.
    RawLogImport import(out);
    import.setColumnWords({"Current", "Voltage", "T", "C", "D", "To", "E", "P", "F", "Ty"});
    import.setLanguage("ENG");
    *result = import.run(log);
    return true;
}

} // namespace

TEST(AscTrace, DateLine)
{
    struct Case { const char *line; const char *expected; double fraction = 0; };
    // English and German month and day names are accepted, a day field left empty by two blanks is
    // rejected, and an impossible date or hour gives an invalid result. The fraction of a second
    // is returned apart from the date-time, and AM/PM or "vorm."/"nachm." map a 12-hour clock onto
    // 24 hours. Examples: 01:38:47 PM gives 13:38:47, 12:00 AM gives 00:00, and 13 or 00 o'clock
    // with a marker is refused. The table also expects the five-digit year field "20125" to give
    // 2012.
    const Case cases[] = {
        {"date Mon Mar 5 10:20:30 2012", "2012-03-05 10:20:30"},
        {"date Mon Mrz 5 10:20:30 2012", "2012-03-05 10:20:30"},
        {"date Di Dez 31 23:59:59 20125", "2012-12-31 23:59:59"},
        {"date Thu Okt 04 01:02:03 2012\r", "2012-10-04 01:02:03"},
        {"date Mon Mar  5 10:20:30 2012", ""}, // two blanks: the day field is empty
        {"date Mon Mrz 5 10:20:30", ""},
        {"date Mon Foo 5 10:20:30 2012", ""},
        {"date Mon Feb 30 10:20:30 2012", ""},
        {"date Mon Mar 5 25:20:30 2012", ""},
        // Fractions of a second and the 12-hour clock of other tools.
        {"date Mon Mar 5 10:20:30.5 2012", "2012-03-05 10:20:30", 0.5},
        {"date Thu Jul 4 15:06:13.191 2013", "2013-07-04 15:06:13", 0.191},
        {"date Tue Jun 2 01:38:47.552056 PM 2019", "2019-06-02 13:38:47", 0.552056},
        {"date Tue Jun 2 01:38:47 am 2019", "2019-06-02 01:38:47"},
        {"date Tue Jun 2 12:00:00.000 AM 2019", "2019-06-02 00:00:00"},
        {"date Tue Jun 2 12:30:00 PM 2019", "2019-06-02 12:30:00"},
        {"date Di Jun 2 01:38:47.552 nachm. 2019", "2019-06-02 13:38:47", 0.552},
        {"date Di Mrz 2 11:38:47 vorm. 2019", "2019-03-02 11:38:47"},
        {"date Tue Jun 2 13:38:47 PM 2019", ""},  // no 13 o'clock on a 12-hour clock
        {"date Tue Jun 2 00:38:47 AM 2019", ""},
        {"date Tue Jun 2 01:38:47 PM", ""},        // no year after the marker
        {"date Mon Mar 5 10:20:30. 2012", ""},
        {"date Mon Mar 5 10:20:30.5x 2012", ""},
        {"date Mon Mar 5 10:20:30.1234567890 2012", ""},
    };
    // The default locale is captured first so the last check can show that parsing month names did
    // not change it.
    const QLocale before;
    for (const Case &c : cases) {
        std::string line = c.line;
        // The trailing carriage return is removed here because the parser is fed lines whose line
        // ends are already stripped.
        if (!line.empty() && line.back() == '\r')
            line.pop_back(); // the line reader strips line ends
        // Starts at -1 so that a valid date for which the parser never writes the fraction fails
        // the comparison, even for cases that expect 0.
        double fraction = -1;
        const QDateTime dt = parseAscDateLine(line, &fraction);
        // An invalid result is compared as an empty string, which is how the table marks lines
        // that must be refused.
        EXPECT_EQ(dt.isValid() ? dt.toString("yyyy-MM-dd HH:mm:ss") : QString(), QString(c.expected)) << c.line;
        if (dt.isValid())
            EXPECT_DOUBLE_EQ(fraction, c.fraction) << c.line;
    }
    EXPECT_EQ(QLocale().name(), before.name()) << "the process's locale is left alone";
}

TEST(AscTrace, FrameLinesAndValues)
{
    struct Case
    {
        const char *what;
        const char *line;
        DbcSignalPtr sig;
        bool sample;
        double raw;
    };
    // Worked values: 8 bits at start bit 8 of kFrame is byte 02, so 2. Signals are signed here:
    // 0x80 gives -128, and the high nibble A of A1 read as 4 bits gives -6. Twelve bits from bit 4
    // of 01 02 give 0x0201 >> 4 = 0x20. Bytes 00 00 C0 3F are the IEEE float 1.5. An extended
    // identifier "x" matches only a signal identifier with bit 31 set, so 18EBFF00x matches
    // 98EBFF00. A 16-bit float, bits past 64, Tx frames, and lines with too few or more than 23
    // fields give no sample.
    const Case cases[] = {
        {"16 bits, bytes little-endian", kFrame, signal("123", 0, 16), true, 513},
        {"8 bits at start bit 8", kFrame, signal("123", 8, 8), true, 2},
        {"identifier compared as a number", kFrame, signal("0123", 0, 16), true, 513},
        {"other identifier", kFrame, signal("124", 0, 16), false, 0},
        {"extended identifier: trace x, record bit 31", "1 1 18EBFF00x Rx d 8 01 02 03 04 05 06 07 08",
         signal("98EBFF00", 0, 8), true, 1},
        {"extended identifier is not the standard one", "1 1 18EBFF00x Rx d 8 01 02 03 04 05 06 07 08",
         signal("18EBFF00", 0, 8), false, 0},
        {"24 bits", kFrame, signal("123", 0, 24), true, 0x030201},
        {"4 bits at start bit 0: the low half", "1 1 7 Rx d 8 A1 00 00 00 00 00 00 00", signal("7", 0, 4), true, 1},
        {"4 bits at start bit 4: the high half", "1 1 7 Rx d 8 A1 00 00 00 00 00 00 00", signal("7", 4, 4), true, -6},
        {"8 bits signed", "1 1 7 Rx d 8 80 00 00 00 00 00 00 00", signal("7", 0, 8), true, -128},
        {"32 bits signed", "1 1 7 Rx d 8 FF FF FF FF 00 00 00 00", signal("7", 0, 32), true, -1},
        {"float keeps its fraction", "1 1 7 Rx d 8 00 00 C0 3F 00 00 00 00",
         signal("7", 0, 32, "1", "V", "F", true), true, 1.5},
        {"lower-case hex", "1 1 7 Rx d 8 ff 7f 00 00 00 00 00 00", signal("7", 0, 16), true, 32767},
        {"digits beyond the data", kFrame, signal("123", 56, 16), false, 0},
        {"12 bits across a byte boundary", kFrame, signal("123", 4, 12), true, 0x20},
        {"float of 16 bits", kFrame, signal("123", 0, 16, "1", "V", "F", true), false, 0},
        {"short frame: bytes of its length only",
         "1 1 7 Rx d 2 01 02 Length = 0 BitCount = 0 ID = 7", signal("7", 0, 16), true, 513},
        {"short frame: nothing beyond its length",
         "1 1 7 Rx d 2 01 02 Length = 0 BitCount = 0 ID = 7", signal("7", 16, 8), false, 0},
        {"13 fields", "1 1 7 Rx d 8 01 02 03 04 05 06 07", signal("7", 0, 8), false, 0},
        {"24 fields", "1 1 7 Rx d 8 01 02 03 04 05 06 07 08 a b c d e f g h i j", signal("7", 0, 8), false, 0},
        {"transmitted frame", "1 1 7 Tx d 8 01 02 03 04 05 06 07 08", signal("7", 0, 8), false, 0},
        {"runs of blanks count as one", "  1   1 7 Rx d 8 01 02 03 04 05 06 07 08 ", signal("7", 0, 8), true, 1},
    };
    // Copies the 8-bit signal at bit 8 of identifier 7 and gives it a multiplex value. In the
    // table, byte 3 of the frame selects the page: 04 selects "4" and 0B selects "B".
    auto page = [](const char *mux) {
        auto s = std::make_shared<DbcSignal>(*signal("7", 8, 8));
        s->setMultiplexValue(mux);
        return DbcSignalPtr(s);
    };
    const Case multiplexed[] = {
        {"page 4 when byte 3 is 04", "1 1 7 Rx d 8 00 05 00 04 00 00 00 00", page("4"), true, 5},
        {"page 4 not from page 5", "1 1 7 Rx d 8 00 05 00 05 00 00 00 00", page("4"), false, 0},
        {"page B when byte 3 is 0B", "1 1 7 Rx d 8 00 05 00 0B 00 00 00 00", page("B"), true, 5},
    };
    for (const Case &c : multiplexed) {
        double raw = 0;
        EXPECT_EQ(decodeLine(c.line, c.sig, raw), c.sample) << c.what;
        if (c.sample)
            EXPECT_EQ(raw, c.raw) << c.what;
    }
    for (const Case &c : cases) {
        double raw = 0;
        EXPECT_EQ(decodeLine(c.line, c.sig, raw), c.sample) << c.what;
        if (c.sample)
            EXPECT_EQ(raw, c.raw) << c.what;
    }
}

// The line splitter works on 64 characters at a time: fields across that
// boundary, long lines and odd length codes must split as blanks say.
TEST(AscTrace, FrameLineFieldsAnywhereInTheLine)
{
    // Seventy leading blanks push every field past the first 64-character block.
    const std::string pad(70, ' ');
    struct Case { std::string line; bool frame; int availableBytes; std::uint8_t byte0; };
    // availableBytes is a mask with bit b set when data field b is two hex digits. A length code
    // of 3 gives 0x07, and 0 gives 0 with byte 0 left at 0. A length code of 9 or "x" counts as 8,
    // so "G3" in byte 2 clears only bit 2 (0xFB). The three-digit "003" stops the scan, which
    // leaves 0x03. Nine extra fields keep the line at 23 fields; a tenth makes 24, and the line is
    // refused. "1\t1" stays one field, so "Rx" lands in the wrong place.
    const Case cases[] = {
        {pad + "1 1 7 Rx d 8 01 02 03 04 05 06 07 08", true, 0xFF, 0x01},
        {"1 1 7 Rx d 8 01 02 03 04 05 06 07 08" + std::string(40, ' ') + "a b c d e f g h i", true, 0xFF, 0x01},
        {"1 1 7 Rx d 8 01 02 03 04 05 06 07 08" + std::string(40, ' ') + "a b c d e f g h i j", false, 0, 0},
        {"1.000000000000000000000000000000000000000000000000000000000000 1 7 Rx d 8 11 02 03 04 05 06 07 08", true,
         0xFF, 0x11},
        {"1 1 7 Rx d 8 01 02 03 04 05 06 07 08 " + std::string(100, 'x'), true, 0xFF, 0x01},
        {"1\t1 7 Rx d 8 01 02 03 04 05 06 07 08 09", false, 0, 0}, // a tab is no blank
        {"1 1 7 Rx d 08 01 02 03 04 05 06 07 08", true, 0xFF, 0x01},
        {"1 1 7 Rx d 9 01 02 03 04 05 06 07 08", true, 0xFF, 0x01},
        {"1 1 7 Rx d 3 01 02 03 04 05 06 07 08", true, 0x07, 0x01},
        {"1 1 7 Rx d 0 01 02 03 04 05 06 07 08", true, 0x00, 0x00},
        {"1 1 7 Rx d x 01 02 G3 04 05 06 07 08", true, 0xFB, 0x01},
        {"1 1 7 Rx d 8 01 02 003 04 05 06 07 08", true, 0x03, 0x01},
    };
    for (const Case &c : cases) {
        AscFrame frame;
        ASSERT_EQ(parseAscFrameLine(c.line, frame), c.frame) << c.line;
        if (!c.frame)
            continue;
        EXPECT_EQ(frame.availableBytes, unsigned(c.availableBytes)) << c.line;
        EXPECT_EQ(frame.data[0], c.byte0) << c.line;
        EXPECT_EQ(frame.identifier, "7") << c.line;
    }
}

// A frame time is the value from_chars gives for the whole field (0 when it
// reads no number), to the last bit, also when read by the quick way.
TEST(AscTrace, FrameTimesAreExact)
{
    // Includes fields that from_chars reads only in part or not at all ("1.2.3", "+1", "0x10",
    // "12a", "-", "."). For those the expected time is 0, and the line is still a frame.
    const char *const texts[] = {"0.100000", "0.0005", "1330942830.099999", "5.", ".5", "-.5", "-0.0", "1e3",
                                 "123456789012345", "1234567890123456", "0.1234567890123456789",
                                 "00000000000000000001.5", "9007199254740993", "1.2.3", "-", ".", "+1", "0x10",
                                 "12a", "281474976710654.5", "0.000000000000001"};
    for (const char *text : texts) {
        AscFrame frame;
        const std::string line = std::string(text) + " 1 7 Rx d 8 01 02 03 04 05 06 07 08";
        ASSERT_TRUE(parseAscFrameLine(line, frame)) << text;
        double expected = 0;
        const char *end = text + std::strlen(text);
        const auto r = std::from_chars(text, end, expected);
        if (r.ec != std::errc() || r.ptr != end)
            expected = 0;
        // memcmp compares bit patterns, so the check fails on any rounding difference and also
        // tells -0.0 from 0.0.
        EXPECT_EQ(std::memcmp(&frame.time, &expected, sizeof expected), 0) << text << " " << frame.time;
    }
}

// A frame time becomes the channel line's first time ("%.11f") by a short
// way where it is a whole number of microseconds below 2^15 s: odd forms of
// the field, the edges of that range and times with more digits, each as
// printf writes it, alone and in a series.
TEST(AscTrace, FrameTimesWriteAsPrintf)
{
    // Covers both sides of the 2^15 s limit (32767.999999, 32768.000000), negative times, and
    // forms such as "5." and "1e3". It also covers times with more than six decimal places, which
    // must fall to the general path.
    std::vector<std::string> texts = {"0.000500", "0.0005", "5.", ".5", "-.5", "-0.0", "0", "1e3", "5E-4",
                                      "-0.000001", "0.000001", "000012.345678", "32767.999999", "32768.000000",
                                      "32768.000001", "-32767.999999", "-32768.000001", "0.0000005", "0.1234567",
                                      "12.3456785", "1234.5678901", "0.000000000001", "1330942830.099999",
                                      "281474976710654.5", "0.1", "0.7", "2.675", "1.0000005"};
    // Adds 20000 generated times. The integer part is (k*7919) % 40000 - 4000, so it ranges from
    // -4000 to 35999 and crosses 32768. The six-digit fraction is (k*104729) % 1000000; for
    // example, k = 1 gives "3919.104729".
    for (int k = 0; k < 20000; ++k) {
        char text[32];
        std::snprintf(text, sizeof text, "%d.%06d", (k * 7919) % 40000 - 4000, (k * 104729) % 1000000);
        texts.push_back(text);
    }
    // One printer is reused across all texts, so each result must not depend on the value printed
    // before it; a fresh printer checks each time alone.
    recording::SteppedFixed series(11);
    for (const std::string &text : texts) {
        AscFrame frame;
        ASSERT_TRUE(parseAscFrameLine(text + " 1 7 Rx d 8 01 02 03 04 05 06 07 08", frame)) << text;
        // format returns the number of characters written. The expected buffer is far larger
        // because "%.11f" of a time near 3.3e121 needs well over a hundred characters.
        char expected[400], alone[recording::kMaxFixedChars + 8], inSeries[recording::kMaxFixedChars + 8];
        std::snprintf(expected, sizeof expected, "%.11f", frame.time);
        recording::SteppedFixed first(11);
        EXPECT_EQ(std::string(alone, first.format(alone, frame.time)), expected) << text;
        EXPECT_EQ(std::string(inSeries, series.format(inSeries, frame.time)), expected) << text;
    }
}

// The splitter's bit masks against a plain split at blanks, on lines made of
// frame-like fields with runs of blanks, odd digits, cut and overlong lines.
TEST(AscTrace, FrameLinesSplitAsAPlainSplitterDoes)
{
    // Index groups the generator relies on: 0 and 1 are times, 2 and 3 channels, 4 to 7
    // identifiers, 11 to 16 length codes, and 17 to 22 data bytes. The tab, the empty string and
    // "Length" appear only as random replacements.
    const char *const pieces[] = {"0.000500", "1330942830.5", "1", "2", "1A3", "18EBFF00x", "7FFx", "G1", "Rx",
                                  "Tx", "d", "8", "3", "0", "9", "08", "x", "01", "ff", "A5", "0b", "G3", "003",
                                  "Length", "=", "\t", "", "1e3", "-0.5"};
    // A fixed seed makes each run produce the same 20000 lines. next steps a linear congruential
    // state and takes the bits above the low 8, modulo n.
    std::uint32_t state = 12345;
    auto next = [&](std::uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    for (int i = 0; i < 20000; ++i) {
        // Mostly "<time> <channel> <id> Rx d <dlc> <bytes>...", some fields replaced.
        std::vector<std::string> fields = {pieces[next(2)], pieces[2 + next(2)], pieces[4 + next(4)], "Rx", "d",
                                           pieces[11 + next(6)]};
        const int extra = int(next(22));
        for (int k = 0; k < extra; ++k)
            fields.push_back(next(5) ? pieces[17 + next(6)] : pieces[next(sizeof pieces / sizeof *pieces)]);
        if (next(4) == 0)
            fields[next(std::uint32_t(fields.size()))] = pieces[next(sizeof pieces / sizeof *pieces)];
        // Two lines in three start at column 0; the rest get 0 to 79 leading blanks.
        std::string line(next(3) ? 0 : next(80), ' ');
        for (const std::string &f : fields)
            line += f + std::string(next(8) ? 1 : 1 + next(70), ' ');
        // Cuts 0 to 3 characters from the end, which can remove trailing blanks or shorten the
        // last data field.
        line.resize(line.size() - next(4));

        // Reference split: only the space character separates, so a tab stays inside its field.
        std::vector<std::string_view> split;
        for (std::size_t at = 0; at < line.size();) {
            const std::size_t start = line.find_first_not_of(' ', at);
            if (start == std::string::npos)
                break;
            const std::size_t end = std::min(line.find(' ', start), line.size());
            split.emplace_back(line.data() + start, end - start);
            at = end;
        }
        int dlc = 8;
        // The length code must be a whole decimal number from 0 to 8, else 8 is assumed; for
        // example, "08" gives 8 and "9" or "x" gives 8.
        if (split.size() > 5) {
            const auto r = std::from_chars(split[5].data(), split[5].data() + split[5].size(), dlc);
            if (r.ec != std::errc() || r.ptr != split[5].data() + split[5].size() || dlc < 0 || dlc > 8)
                dlc = 8;
        }
        // A frame has 6 to 23 fields, "Rx" in field 3, and at least 6 + dlc fields. For example,
        // dlc 3 needs 9 fields.
        const bool isFrame = split.size() >= 6 && split.size() <= 23 && split[3] == "Rx" && int(split.size()) >= 6 + dlc;
        AscFrame frame;
        ASSERT_EQ(parseAscFrameLine(line, frame), isFrame) << line;
        if (!isFrame)
            continue;
        EXPECT_EQ(frame.identifier, split[2]) << line;
        unsigned available = 0;
        int digits = 0;
        // The scan stops at the first field that is not exactly two characters long. Every
        // two-character field adds 2 to digitCount, but only a valid hex pair sets its mask bit
        // and its byte.
        for (int b = 0; b < dlc && split[6 + b].size() == 2; ++b) {
            digits += 2;
            unsigned v = 0;
            const auto r = std::from_chars(split[6 + b].data(), split[6 + b].data() + 2, v, 16);
            if (r.ptr != split[6 + b].data() + 2)
                continue;
            available |= 1u << b;
            EXPECT_EQ(frame.data[b], v) << line;
        }
        EXPECT_EQ(frame.digitCount, digits) << line;
        EXPECT_EQ(frame.availableBytes, available) << line;
        // Bytes outside the mask must be left at zero.
        for (int b = 0; b < 8; ++b) {
            if (!(available & (1u << b)))
                EXPECT_EQ(frame.data[b], 0) << line;
        }
        // The bits the decoders read are the data bytes in both orders.
        std::uint64_t intel = 0, motorola = 0;
        // intel puts byte 0 lowest and motorola puts byte 0 highest; the decoders read their bits
        // from these two words.
        for (int b = 0; b < 8; ++b) {
            intel |= std::uint64_t(frame.data[b]) << (8 * b);
            motorola = motorola << 8 | frame.data[b];
        }
        EXPECT_EQ(frame.bits.intel, intel) << line;
        EXPECT_EQ(frame.bits.motorola, motorola) << line;
    }
}

TEST(AscTrace, RangeCodeFromByteThree)
{
    struct Case { const char *byte3; int code; };
    // Byte 3 of the frame gives the range code. 0B and 0b both give 11, and 0D and 0F give 0, as
    // listed.
    const Case cases[] = {{"04", 4}, {"0B", 11}, {"0b", 11}, {"0C", 12}, {"0D", 0}, {"0F", 0}, {"09", 9}};
    for (const Case &c : cases) {
        const std::string line = std::string("1 1 7 Rx d 8 00 00 00 ") + c.byte3 + " 00 00 00 00";
        AscFrame frame;
        ASSERT_TRUE(parseAscFrameLine(line, frame));
        EXPECT_EQ(frame.rangeCode, c.code) << c.byte3;
    }
}

// The example frame through the whole job: the exact channel line.
TEST(AscTraceImport, ExampleFrameIntoTheChannelLine)
{
    AscRun r;
    // The Tx line of identifier 123 must add nothing, so each channel gets exactly one line.
    const QString t = r.trace("run1.asc", QByteArray(kDateLine) + "\r\nbase hex  timestamps absolute\r\n" + kFrame
                                              + "\r\n0.200000 1 123 Tx d 8 01 02 03 04 05 06 07 08\r\n");
    // Volt reads 513 with factor 0.1, which gives 51.3. Amp reads byte 02 with factor 1, which
    // gives 2. The absolute time 1330942830 + 0.1 prints with 12 decimals as ...830.099999904633.
    r.run({signal("123", 0, 16, "0.1", "V", "Volt"), signal("123", 8, 8, "1", "A", "Amp")}, {t});
    ASSERT_EQ(r.finishes, 1);
    EXPECT_EQ(r.starts, 1);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.folder.lines("CHANNEL_0.0_0"), QByteArrayList({"0.10000000000\t1330942830.099999904633\t51.300000\t4"}));
    EXPECT_EQ(r.folder.lines("CHANNEL_1.0_0"), QByteArrayList({"0.10000000000\t1330942830.099999904633\t2.000000\t4"}));
    EXPECT_EQ(r.folder.lines("Record.dat"), QByteArrayList({
        "[Language]", "Lang=", "", "[Channel]", "CH0=CHANNEL_0", "CH1=CHANNEL_1", "",
        "[CHANNEL_0]", "LevelNum=0", "IndexNum=1", "Lines=1", "Name=Volt", "Unit=Volt [V]", "",
        "[CHANNEL_1]", "LevelNum=0", "IndexNum=1", "Lines=1", "Name=Amp", "Unit=Amp [A]", "",
    }));
    // No raw-log copy was requested, so none is written.
    EXPECT_FALSE(r.folder.exists("run1d.log"));
}

TEST(AscTraceImport, SeveralTracesProgressAndThirtyTwoSignals)
{
    AscRun r;
    // Each frame line is 39 bytes, so 100001 lines are about 3.9 million bytes. The progress
    // values and size are whole megabytes, so they end at 3.
    QByteArray big = QByteArray(kDateLine) + "\n";
    for (int i = 0; i < 100001; ++i)
        big += "1.5 1 7 Rx d 8 01 00 00 00 00 00 00 00\n";
    const QString first = r.trace("a.asc", big);
    // A later trace's own date does not move the base.
    const QString second = r.trace("b.asc", "date Mon Mar 6 10:20:30 2012\n2.5 1 9 Rx d 8 05 00 00 00 00 00 00 00\n");
    DbcSignalList list;
    // Thirty-one copies of the same 8-bit signal on identifier 7, plus one on identifier 9, make
    // 32 channels.
    for (int i = 0; i < 31; ++i)
        list << signal("7", 0, 8);
    list << signal("9", 0, 8, "2", "W", "Last");
    r.run(list, {first, second});
    EXPECT_EQ(r.code, 0);
    // Channel 0's 100001 lines are spread over two part files, _0 and _1.
    EXPECT_EQ(r.folder.lineCount("CHANNEL_0.0_0") + r.folder.lineCount("CHANNEL_0.0_1"), 100001);
    // Byte 05 times factor 2 gives 10. The time is the first trace's base plus 2.5, 1330942832.5,
    // so the second trace's 6 March date is ignored.
    EXPECT_EQ(r.folder.lines("CHANNEL_31.0_0"), QByteArrayList({"2.50000000000\t1330942832.500000000000\t10.000000\t0"}));
    // The MB read of both traces, in bytes: 3.9 MB.
    ASSERT_FALSE(r.progress.isEmpty());
    EXPECT_EQ(r.progress.last(), 3);
    EXPECT_TRUE(r.progress.contains(2));
    EXPECT_EQ(r.size, 3);
}

TEST(AscTraceImport, RawLogCopyReadsBack)
{
    AscRun r;
    const QString t = r.trace("run1.asc", QByteArray(kDateLine) + "\n" + kFrame + "\n"
                                              + "1.5 1 124 Rx d 8 00 00 00 01 00 00 00 00\n");
    // The copy is named after the first trace, whichever separator its path uses.
    QString stored = t;
    // Replaces the last '/' with a backslash; the copy must still be named after the file,
    // run1d.log.
    stored.replace(stored.lastIndexOf('/'), 1, '\\');
    r.run({signal("123", 0, 16, "0.1", "V", "Volt"), signal("124", 0, 32, "50", "A", "Big")}, {stored}, true);
    EXPECT_EQ(r.code, 0);
    ASSERT_TRUE(r.folder.exists("run1d.log"));

    rectest::Folder again;
    RawLogImportResult res;
    ASSERT_TRUE(importWrittenLog(r.folder.file("run1d.log"), again, &res));
    EXPECT_FALSE(res.writerFailed);
    EXPECT_EQ(res.checksumFailures, 0u);
    const QByteArrayList volt = again.lines("CHANNEL_0.0_0");
    ASSERT_EQ(volt.size(), 1);
    EXPECT_EQ(volt[0].split('\t').value(2), "51.300000");
    EXPECT_EQ(volt[0].split('\t').value(3), "4");
    // 0x01000000 does not fit a 24-bit record; its factor not the 32-bit numerator.
    const QByteArrayList big = again.lines("CHANNEL_1.0_0");
    ASSERT_EQ(big.size(), 1);
    // Bytes 00 00 00 01 at bit 0, little-endian, give 0x01000000 = 16777216; times 50 that is
    // 838860800, which must survive the copy.
    EXPECT_EQ(big[0].split('\t').value(2), "838860800.000000");
    EXPECT_EQ(big[0].split('\t').value(0), "1.50000000000");
    const QByteArray index = again.read("Record.dat");
    EXPECT_TRUE(index.contains("Name=Volt\r\n")) << index.constData();
    EXPECT_TRUE(index.contains("Unit=Big [A]\r\n")) << index.constData();
}

// A Motorola, unsigned signal with an offset: the channel and the raw-log copy
// (which has a scale but no offset) give the same value.
TEST(AscTraceImport, OffsetAndByteOrderReachChannelAndRawLog)
{
    AscRun r;
    const QString t = r.trace("run1.asc", QByteArray(kDateLine) + "\n" + kFrame + "\n");
    auto s = std::make_shared<DbcSignal>(*signal("123", 7, 16, "0.5", "\xB0" "C", "Temp"));
    // Start bit 7, 16 bits, Motorola: bytes 01 02 read big-endian give 258, and 258 * 0.5 - 40 =
    // 89.
    s->setMotorola(true);
    s->setSigned(false);
    s->setOffset("-40");
    r.run({s}, {t}, true);
    EXPECT_EQ(r.code, 0);
    // Bytes 01 02 big-endian: 258 x 0.5 - 40.
    const QByteArrayList line = r.folder.lines("CHANNEL_0.0_0");
    ASSERT_EQ(line.size(), 1);
    EXPECT_EQ(line[0].split('\t').value(0), "0.10000000000");
    EXPECT_EQ(line[0].split('\t').value(2), "89.000000");
    EXPECT_EQ(line[0].split('\t').value(3), "4");

    rectest::Folder again;
    RawLogImportResult res;
    ASSERT_TRUE(importWrittenLog(r.folder.file("run1d.log"), again, &res));
    EXPECT_FALSE(res.writerFailed);
    const QByteArrayList temp = again.lines("CHANNEL_0.0_0");
    ASSERT_EQ(temp.size(), 1);
    // The copy must reproduce 89 even though, as the comment above says, it stores a scale but no
    // offset.
    EXPECT_EQ(temp[0].split('\t').value(2), "89.000000");
}

TEST(AscTraceImport, FailuresAndFallbacks)
{
    {
        AscRun r;
        // With no signals, the job never starts, reports size 100 and code -1, and writes no
        // index.
        r.run({}, {r.trace("x.asc", kDateLine)});
        EXPECT_EQ(r.starts, 0);
        EXPECT_EQ(r.size, 100);
        EXPECT_EQ(r.code, -1);
        EXPECT_FALSE(r.folder.exists("Record.dat"));
    }
    {
        // First trace unreadable: the base comes from the next one; reported.
        AscRun r;
        const QString ok = r.trace("b.asc", QByteArray("date Mon Mar 5 10:20:31 2012\n") + kFrame + "\n");
        // Code 1 marks that a trace could not be read. The base time 10:20:31 then comes from
        // b.asc, which gives 1330942831.1.
        r.run({signal("123", 8, 8)}, {r.src.filePath("missing.asc"), ok});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.folder.lines("CHANNEL_0.0_0"), QByteArrayList({"0.10000000000\t1330942831.099999904633\t2.000000\t4"}));
    }
    {
        // A trace that opens but cannot be read (a folder), between readable ones: reported, the others read.
        AscRun r;
        const QString a = r.trace("a.asc", QByteArray("date Mon Mar 5 10:20:31 2012\n") + kFrame + "\n");
        QDir(r.src.path()).mkdir("folder.asc");
        const QString b = r.trace("b.asc", QByteArray("date Mon Mar 5 10:20:31 2012\n") + kFrame + "\n");
        // The folder named folder.asc sits between two readable traces; each of those contributes
        // one line, so there are 2 in all.
        r.run({signal("123", 8, 8)}, {a, r.src.filePath("folder.asc"), b});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.folder.lineCount("CHANNEL_0.0_0"), 2);
    }
    {
        AscRun r;
        // Blocking the first part file ahead of time makes the job fail with code -2.
        ASSERT_TRUE(r.folder.block("CHANNEL_0.0_0"));
        r.run({signal("123", 8, 8)}, {r.trace("a.asc", QByteArray(kDateLine) + "\n" + kFrame + "\n")});
        EXPECT_EQ(r.code, -2);
    }
}

TEST(AscTrace, RawLogScale)
{
    struct Case { double factor; std::int32_t num, div; };
    // In each pair num / div equals the factor: 0.1 = 1e7 / 1e8 and 50 = 5e8 / 1e7. A factor of
    // 3e9 exceeds int32, so it gives 0 / 1.
    const Case cases[] = {{0.1, 10000000, 100000000}, {1, 100000000, 100000000}, {50, 500000000, 10000000},
                          {1e-5, 1000, 100000000}, {3e9, 0, 1}};
    for (const Case &c : cases) {
        std::int32_t num = 0, div = 0;
        rawLogScale(c.factor, num, div);
        EXPECT_EQ(num, c.num) << c.factor;
        EXPECT_EQ(div, c.div) << c.factor;
    }
}

// A frame time that the raw-log copy's tick (1/32768 s, through a 64-bit
// integer) cannot hold is refused with its line, in the recording and the
// copy alike, and counted; the lines around it are read.
TEST(AscTraceImport, FrameTimesBeyondTheTickAreRefused)
{
    struct Case { double seconds; bool inRange; };
    // 2^48 s at 32768 ticks a second is 2^63 ticks. So 281474976710654.5 (2^48 - 1.5) fits and
    // 281474976710655.0 (2^48 - 1) does not; infinity and NaN never fit.
    const Case cases[] = {{0, true}, {1.5, true}, {-2, true}, {281474976710654.5, true},
                          {281474976710655.0, false}, {-281474976710655.0, false}, {3.3e121, false},
                          {std::numeric_limits<double>::infinity(), false}, {std::nan(""), false}};
    for (const Case &c : cases)
        EXPECT_EQ(ascFrameTimeInRange(c.seconds), c.inRange) << c.seconds;

    rectest::Folder folder;
    QTemporaryDir src;
    const QString trace = src.filePath(QStringLiteral("huge.asc"));
    // Two normal frames surround a line whose time is far too large and a line whose time is
    // "inf". Both of those are refused, so each output keeps 2 samples.
    ASSERT_TRUE(testutil::writeFile(trace, QByteArray(kDateLine) + "\n"
                                               "0.100000 1 123 Rx d 8 01 02 03 04 05 06 07 08\n"
                                               "   0333333333333333333333333333333333333333333333333333333333333333333333"
                                               "33333333333333333333333333333333333333333333333333333.120000 1 123 Rx d 8 "
                                               "54 0C 24 00 00 00 00 0C\n"
                                               "inf 1 123 Rx d 8 01 02 03 04 05 06 07 08\n"
                                               "0.200000 1 123 Rx d 8 01 03 03 04 05 06 07 08\n"));
    RecordingOutput out;
    ASSERT_TRUE(out.setDestination(folder.path()));
    AscTraceImport job(out);
    std::atomic<bool> abort{false};
    std::atomic<std::uint64_t> fileMB{0};
    job.setAbortFlag(&abort);
    job.setFileMBCounter(&fileMB);
    // The third argument asks for the raw-log copy; "ENG" is the language passed to the job.
    const AscImportResult r = job.run({signal("123", 0, 16)}, {trace}, true, "ENG");
    EXPECT_EQ(r.code, AscOk);
    EXPECT_EQ(r.refusedFrames, 2);
    EXPECT_EQ(r.samplesWritten, 2);
    EXPECT_EQ(folder.lineCount("CHANNEL_0.0_0"), 2);

    rectest::Folder again;
    RecordingOutput copyOut;
    ASSERT_TRUE(copyOut.setDestination(again.path()));
    RawLogImport import(copyOut);
    import.setColumnWords(rectest::columnWords());
    import.setLanguage("ENG");
    // The copy is named after the trace, huge.asc giving huged.log.
    const RawLogImportResult back = import.run(folder.file("huged.log"));
    EXPECT_EQ(back.samplesWritten, 2);
}

// The fraction of the date line stays in the base time, in the recording and
// in the raw-log copy; a trace with it is no longer "without a date" (code 1).
TEST(AscTraceImport, DateLineFractionAndTwelveHourClockGiveTheBaseTime)
{
    AscRun r;
    // 01:38:47.552056 PM is 13:38:47.552056, and the frame adds 0.1, so the absolute time is
    // 1559482727.652056.
    const QString t = r.trace("pm.asc", "date Tue Jun 2 01:38:47.552056 PM 2019\n"
                                        "0.100000 1 123 Rx d 8 01 02 03 04 05 06 07 08\n");
    r.run({signal("123", 8, 8)}, {t}, true);
    EXPECT_EQ(r.code, 0);
    // 2019-06-02 13:38:47 UTC is 1559482727.
    const QByteArrayList lines = r.folder.lines("CHANNEL_0.0_0");
    ASSERT_EQ(lines.size(), 1);
    double time2 = 0;
    ASSERT_TRUE(lines[0].split('\t').size() > 1);
    time2 = lines[0].split('\t').value(1).toDouble();
    EXPECT_NEAR(time2, 1559482727.552056 + 0.1, 1e-6);

    rectest::Folder again;
    RecordingOutput out;
    ASSERT_TRUE(out.setDestination(again.path()));
    RawLogImport import(out);
    import.setColumnWords(rectest::columnWords());
    import.setLanguage("ENG");
    import.run(r.folder.file("pmd.log"));
    const QByteArrayList copy = again.lines("CHANNEL_0.0_0");
    ASSERT_EQ(copy.size(), 1);
    // The copy's tick is 1/32768 s.
    EXPECT_NEAR(copy[0].split('\t').value(1).toDouble(), 1559482727.652056, 1.0 / 32768);
}

// Lines of tools that end with the data bytes (no "Length = ..." trailer),
// multiplexed signals paged by their message's own multiplexer, two messages'
// COUNTERs as two channels, and a factor that overflows to infinity counted
// once, as skipped, whether the job runs on one thread or several.
TEST(AscTraceImport, RealTraceLayoutsMultiplexersAndRepeatedNames)
{
    // As the DBC reader gives them: the OBD-II answer's PID at 23|8 Motorola
    // selects the page.
    const auto record = [](const char *id, const char *message, const char *name, const char *mux, int start,
                           bool motorola, const char *factor, const char *offset = "0") {
        auto s = std::make_shared<DbcSignal>(*signal(id, start, 8, factor, "", name));
        s->messageName = message;
        s->setMultiplexValue(mux);
        s->setMotorola(motorola);
        s->setSigned(false);
        s->setOffset(offset);
        return s;
    };
    // The multiplexer is the PID in byte 2 of the answer. The first frame's 0D (13) selects Speed,
    // and the second's 05 selects Coolant; both read byte 3 through start bit 31.
    const auto pid = record("7E8", "OBD2", "PID", "", 23, true, "1");
    // Speed reads 05 as 5; read as Coolant it would give 5 - 40 = -35, which the check below
    // rejects.
    auto speed = record("7E8", "OBD2", "Speed", "13", 31, true, "1");
    // Coolant reads 0x7B = 123, and 123 - 40 = 83.
    auto coolant = record("7E8", "OBD2", "Coolant", "5", 31, true, "1", "-40");
    speed->setMultiplexer(pid);
    coolant->setMultiplexer(pid);
    // Both COUNTER signals share one name, so the index names them Body.COUNTER and Other.COUNTER.
    // Huge reads 0xFF times 1E308, which overflows and is counted as one skipped sample.
    const DbcSignalList chosen = {speed, coolant, record("123", "Body", "COUNTER", "-", 0, false, "1"),
                                  record("124", "Other", "COUNTER", "-", 8, false, "1"),
                                  record("124", "Other", "Huge", "-", 0, false, "1E308")};
    const QByteArray trace = QByteArray(kDateLine) + "\n"
                             "   5.880150 1 7E8 Rx d 8 03 41 0D 05 AA AA AA AA\n"
                             "   5.900000 1 7E8 Rx d 8 03 41 05 7B AA AA AA AA Length = 228000 BitCount = 118 ID = 2024\n"
                             "   6.000000 1 123 Rx d 1 68\n"
                             "   6.100000 1 124 Rx d 2 FF 09\n"
                             "   6.200000 1 124 Rx d 2 01\n"; // cut short of its second byte: no frame
    // Each thread count runs the same trace into a fresh folder and must give the same channels
    // and counts.
    for (int threads : {1, 3}) {
        rectest::Folder folder;
        QTemporaryDir src;
        const QString path = src.filePath(QStringLiteral("obd.asc"));
        ASSERT_TRUE(testutil::writeFile(path, trace));
        RecordingOutput out;
        ASSERT_TRUE(out.setDestination(folder.path()));
        out.setThreadCount(threads);
        AscTraceImport job(out);
        job.setBlockBytes(64);
        std::atomic<bool> abort{false};
        std::atomic<std::uint64_t> fileMB{0};
        job.setAbortFlag(&abort);
        job.setFileMBCounter(&fileMB);
        const AscImportResult r = job.run(chosen, {path}, false, "ENG");
        EXPECT_EQ(r.code, AscOk) << threads;
        const auto values = [&](const char *file) {
            QByteArrayList v;
            for (const QByteArray &line : folder.lines(file))
                v << line.split('\t').value(2);
            return v;
        };
        EXPECT_EQ(values("CHANNEL_0.0_0"), QByteArrayList({"5.000000"})) << "speed, not a coolant of -35";
        EXPECT_EQ(values("CHANNEL_1.0_0"), QByteArrayList({"83.000000"}));
        // Identifier 123 with length code 1 and byte 68 gives 0x68 = 104, which shows a line with
        // no trailer is read.
        EXPECT_EQ(values("CHANNEL_2.0_0"), QByteArrayList({"104.000000"})) << "a line without the trailer";
        // The second COUNTER reads byte 1 of FF 09, which is 9.
        EXPECT_EQ(values("CHANNEL_3.0_0"), QByteArrayList({"9.000000"}));
        EXPECT_EQ(r.samplesWritten, 4) << threads;
        EXPECT_EQ(r.skippedSamples, 1) << threads;
        const QByteArray index = folder.read("Record.dat");
        EXPECT_TRUE(index.contains("Name=Body.COUNTER\r\n")) << index.constData();
        EXPECT_TRUE(index.contains("Name=Other.COUNTER\r\n")) << index.constData();
        EXPECT_TRUE(index.contains("Name=Speed\r\n")) << index.constData();
    }
}

TEST(AscTraceImport, NoMatchingFrameLeavesNoSkeleton)
{
    // Frames of 0x123 only; the signal is of 0x124. With and without the raw-log copy.
    for (bool rawLog : {false, true}) {
        // The destination already holds notes.txt. After a run with no matching frame, that file
        // alone must remain: no index, dictionary, part files or raw-log copy.
        SCOPED_TRACE(rawLog);
        AscRun r;
        ASSERT_TRUE(testutil::writeFile(r.folder.file(QStringLiteral("notes.txt")), "mine"));
        r.run({signal("124", 8, 8)}, {r.trace("a.asc", QByteArray(kDateLine) + "\n" + kFrame + "\n")}, rawLog);
        EXPECT_EQ(r.code, 0);
        // Code 0 still holds: a trace with no matching frame is not an error.
        EXPECT_EQ(QDir(r.folder.file(QString())).entryList(QDir::Files), QStringList{"notes.txt"});
    }
    // One matching frame: the recording stays.
    AscRun r;
    // Identifier 123 now matches, so the index and dictionary are written.
    r.run({signal("123", 8, 8)}, {r.trace("a.asc", QByteArray(kDateLine) + "\n" + kFrame + "\n")});
    EXPECT_TRUE(r.folder.exists("Record.dat"));
    EXPECT_TRUE(r.folder.exists("Dict.lib"));
    // Signal names come from the user's DBC file: never marked for translation.
    EXPECT_FALSE(r.folder.read("Record.dat").contains("NameSource"));
}
