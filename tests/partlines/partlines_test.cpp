// Every reader of part files, and the polarity inversion, on the same odd
// lines: a line is a sample with the same numbers for all of them, or no
// sample for any of them (skipped and counted, or the reader stops at it and
// names it), and the inversion negates exactly the samples the readers read.
#include "analysis/windowreader.h"
#include "common/testutil.h"
#include "export/channelexport.h"
#include "mathtool/performcalculation.h"
#include "recording/format/partline.h"
#include "recording/import/derivedchannels.h"
#include "recording/loading/channelcursors.h"
#include "recording/loading/partfileindex.h"
#include "recording/loading/partfilelookup.h"
#include "recording/output/polarityinversion.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using recording::LineKind;

// Around the odd line: a first line (the cursors' start), a line before and
// a line after, so that the odd line is framed by lines on both sides.
const std::string kLead = "0.50000000000\t99.500000000000\t0.500000\t1\r\n";
const std::string kBefore = "1.00000000000\t100.000000000000\t1.000000\t1\r\n";
const std::string kAfter = "2.00000000000\t101.000000000000\t3.000000\t1\r\n";

struct OddLine
{
    const char *what;
    std::string line; // with its line end, if any
    LineKind kind;
    double time1, time2, value; // for a Sample
};

std::string padded(std::size_t blanks)
{
    return "1.5\t100.5\t" + std::string(blanks, ' ') + "2.25\t1\r\n";
}

const std::vector<OddLine> &oddLines()
{
    static const std::vector<OddLine> lines = {
        {"a plain line", "1.50000000000\t100.500000000000\t2.250000\t1\r\n", LineKind::Sample, 1.5, 100.5, 2.25},
        {"text for the value", "1.5\t100.5\tabc\t1\r\n", LineKind::Refused, 0, 0, 0},
        {"an empty value", "1.5\t100.5\t\t1\r\n", LineKind::Refused, 0, 0, 0},
        {"a rest after the value", "1.5\t100.5\t1.5x\t1\r\n", LineKind::Refused, 0, 0, 0},
        {"a blank before the value", "1.5\t100.5\t 2.25\t1\r\n", LineKind::Sample, 1.5, 100.5, 2.25},
        {"a blank after the value", "1.5\t100.5\t2.25 \t1\r\n", LineKind::Sample, 1.5, 100.5, 2.25},
        {"blanks around the times", " 1.5 \t 100.5\t-2.25\t1\r\n", LineKind::Sample, 1.5, 100.5, -2.25},
        {"a plus sign", "1.5\t100.5\t+2.25\t1\r\n", LineKind::Sample, 1.5, 100.5, 2.25},
        {"two signs", "1.5\t100.5\t+-2.25\t1\r\n", LineKind::Refused, 0, 0, 0},
        {"an exponent", "1.5\t100.5\t2.5e-3\t1\r\n", LineKind::Sample, 1.5, 100.5, 0.0025},
        {"no whole digits", "1.5\t100.5\t.5\t1\r\n", LineKind::Sample, 1.5, 100.5, 0.5},
        {"a decimal comma", "1.5\t100.5\t2,25\t1\r\n", LineKind::Refused, 0, 0, 0},
        {"nan", "1.5\t100.5\tnan\t1\r\n", LineKind::Refused, 0, 0, 0},
        {"an infinite time", "inf\t100.5\t2.25\t1\r\n", LineKind::Refused, 0, 0, 0},
        {"a value out of range", "1.5\t100.5\t1e999\t1\r\n", LineKind::Refused, 0, 0, 0},
        {"a time of many digits", "1.5\t100.50000000000000000001\t2.25\t1\r\n", LineKind::Sample, 1.5, 100.5, 2.25},
        {"no range code", "1.5\t100.5\t2.25\r\n", LineKind::Sample, 1.5, 100.5, 2.25},
        {"a range code that is text", "1.5\t100.5\t2.25\tx\r\n", LineKind::Sample, 1.5, 100.5, 2.25},
        {"LF alone", "1.5\t100.5\t2.25\t1\n", LineKind::Sample, 1.5, 100.5, 2.25},
        {"CR CR LF", "1.5\t100.5\t2.25\t1\r\r\n", LineKind::Sample, 1.5, 100.5, 2.25},
        {"a CR in a field", "1.5\r\t100.5\t2.25\t1\r\n", LineKind::Sample, 1.5, 100.5, 2.25},
        {"a tab before the line", "\t1.5\t100.5\t2.25\r\n", LineKind::Refused, 0, 0, 0},
        {"two tabs between the times", "1.5\t\t100.5\t2.25\r\n", LineKind::Refused, 0, 0, 0},
        {"a missing first time", "\t100.5\t2.25\t1\r\n", LineKind::Refused, 0, 0, 0},
        {"a missing second time", "1.5\t\t2.25\t1\r\n", LineKind::Refused, 0, 0, 0},
        {"a tab inside the value", "1.5\t100.5\t2.\t25\r\n", LineKind::Sample, 1.5, 100.5, 2.0},
        {"tabs only", "\t\t\t\r\n", LineKind::Refused, 0, 0, 0},
        {"two fields", "1.5\t100.5\r\n", LineKind::Refused, 0, 0, 0},
        {"blanks only", "   \r\n", LineKind::Refused, 0, 0, 0},
        {"an empty line", "\r\n", LineKind::Blank, 0, 0, 0},
        {"an empty line with LF alone", "\n", LineKind::Blank, 0, 0, 0},
        {"a lone CR", "\r\r\n", LineKind::Blank, 0, 0, 0},
        {"a long line that is still a sample", padded(3000), LineKind::Sample, 1.5, 100.5, 2.25},
        {"a long range code", "1.5\t100.5\t2.25\t" + std::string(5000, '7') + "\r\n", LineKind::Sample, 1.5, 100.5, 2.25},
        {"the longest sample", padded(recording::kMaxChannelLine - 16), LineKind::Sample, 1.5, 100.5, 2.25},
        {"one byte too long", padded(recording::kMaxChannelLine - 15), LineKind::Refused, 0, 0, 0},
        {"a very long line", "1.5\t100.5\t2.25\t" + std::string(70000, '7') + "\r\n", LineKind::Refused, 0, 0, 0},
    };
    return lines;
}

// The part file of a case: the odd line between the others.
std::string partText(const OddLine &c)
{
    return kLead + kBefore + c.line + kAfter;
}

// What one reader made of a part file: the values of the samples it read,
// the lines it skipped, and the line it stopped at (0: none).
struct Reading
{
    std::vector<double> values;
    long long skipped = 0;
    long long stoppedAt = 0;

    bool operator==(const Reading &o) const { return values == o.values && skipped == o.skipped && stoppedAt == o.stoppedAt; }
};

std::ostream &operator<<(std::ostream &out, const Reading &r)
{
    out << "values";
    for (double v : r.values)
        out << ' ' << v;
    return out << ", skipped " << r.skipped << ", stopped at line " << r.stoppedAt;
}

// What a reader that skips and counts should read; a reader that stops at a
// refused line stops at line 3, the odd one.
Reading expected(const OddLine &c, bool stops, bool firstLine = true, double sign = 1.0, double scale = 1.0)
{
    Reading r;
    if (firstLine)
        r.values.push_back(0.5 * sign * scale);
    r.values.push_back(1.0 * sign * scale);
    if (c.kind == LineKind::Refused) {
        if (stops) {
            r.stoppedAt = 3;
            return r;
        }
        r.skipped = 1;
    }
    if (c.kind == LineKind::Sample)
        r.values.push_back(c.value * sign * scale);
    r.values.push_back(3.0 * sign * scale);
    return r;
}

class Readers
{
public:
    explicit Readers(const std::string &text)
    {
        m_folder = m_dir.path() + QStringLiteral("/rec");
        QDir().mkpath(m_folder);
        m_part = m_folder + QStringLiteral("/CHANNEL_3_V.0_0");
        testutil::writeFile(m_part, QByteArray(text.data(), int(text.size())));
        testutil::writeFile(m_folder + QStringLiteral("/Dict.lib"),
                            "CHANNEL_3_V.0_0\t99.500000000000\t0.50000000\r\n");
        m_text = text;
    }

    // The plot's parse of a part, both columns and each alone.
    Reading plot(int columns) const
    {
        const ParsedPart part = columns == 2 ? parsePartBytes(m_text.data(), m_text.size())
                                             : parsePartBytes(m_text.data(), m_text.size(),
                                                              columns == 0 ? TimeColumn::Time1 : TimeColumn::Time2);
        Reading r;
        r.values = part.value;
        r.skipped = part.skippedLines;
        return r;
    }

    // The plot's window load: a binary search in the file for the window,
    // which starts with the line before it.
    Reading plotWindow(TimeColumn column) const
    {
        const double start = column == TimeColumn::Time1 ? 0.75 : 99.75;
        const double end = column == TimeColumn::Time1 ? 2.0 : 101.0;
        const auto part = PartFileCache::getWindow(m_part, column, start, end, false);
        Reading r;
        if (part) {
            r.values = part->value;
            r.skipped = part->skippedLines;
        }
        return r;
    }

    // The tools' window reader: read in place, or parsed ahead on a thread.
    Reading window(bool xInSeconds, int threads, bool xOnly) const
    {
        analysis::WindowReader reader(QStringList{m_part}, analysis::kEveryStart, analysis::kEveryEnd, xInSeconds,
                                      false);
        reader.setParseThreads(threads);
        reader.setXOnly(xOnly);
        Reading r;
        analysis::WindowSample s;
        while (reader.next(s))
            r.values.push_back(s.value);
        r.skipped = reader.skippedLines();
        return r;
    }

    // The math tool's channel stream.
    Reading mathTool(bool timeInFirstColumn, int threads, bool stampUnused) const
    {
        ChannelLoadHooks hooks;
        hooks.parseThreads = threads;
        hooks.stampUnused = stampUnused;
        ChannelStream stream(QStringList{m_part}, -1e300, 1e300, timeInFirstColumn, hooks);
        Reading r;
        double time = 0, value = 0, stamp = 0;
        while (stream.next(time, value, stamp))
            r.values.push_back(value);
        r.skipped = stream.result().skippedLines;
        if (stream.result().status == ChannelLoad::Damaged)
            r.stoppedAt = stream.result().line;
        return r;
    }

    // The exports' cursors (the trace export's, which gives values times
    // 100000): the first line is the start they seek to.
    Reading cursor(bool useColumn0) const
    {
        AscChannelCursor cursor(useColumn0, false);
        cursor.addFile(m_part, useColumn0 ? 0.5 : 99.5, 1e300, 0);
        Reading r;
        if (!cursor.seekToStart())
            return r;
        while (cursor.readNextLine() == 1)
            r.values.push_back(cursor.value());
        if (cursor.damaged())
            r.stoppedAt = cursor.damagedLine();
        return r;
    }

    // The channel export of every recorded point.
    Reading channelExport(bool xInSeconds) const
    {
        QTemporaryDir out;
        channelexport::Job job;
        job.recordFolder = m_folder;
        job.dictionary = readPartFileDictionary(m_folder);
        job.destFolder = out.path();
        job.xInSeconds = xInSeconds;
        job.decimalComma = false;
        job.delimiter = ";";
        channelexport::Curve curve;
        curve.title = QStringLiteral("U");
        curve.channel = 3;
        curve.unit = "V";
        curve.x = {0.5, 2.0};
        curve.y = {0.5, 3.0};
        job.curves.push_back(curve);
        channelexport::Progress progress;
        const channelexport::Result result = channelexport::exportText(job, progress);
        Reading r;
        if (result.status == channelexport::Result::Status::BadLine) {
            r.stoppedAt = result.line;
            return r;
        }
        EXPECT_EQ(result.status, channelexport::Result::Status::Done);
        QFile file(out.path() + QStringLiteral("/U_0.txt"));
        if (!file.open(QIODevice::ReadOnly))
            return r;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const int semicolon = line.indexOf(';');
            if (semicolon > 0)
                r.values.push_back(std::strtod(line.constData() + semicolon + 1, nullptr));
        }
        return r;
    }

    // Every reader by name, with what it should have read.
    std::vector<std::pair<std::string, std::pair<Reading, Reading>>> all(const OddLine &c, double sign) const
    {
        const auto skips = expected(c, false, true, sign);
        // An export that stops writes nothing.
        auto stops = expected(c, true, true, sign);
        if (stops.stoppedAt)
            stops.values.clear();
        return {
            {"plot, both times", {plot(2), skips}},
            {"plot, time 1", {plot(0), skips}},
            {"plot, time 2", {plot(1), skips}},
            {"plot window, time 1", {plotWindow(TimeColumn::Time1), skips}},
            {"plot window, time 2", {plotWindow(TimeColumn::Time2), skips}},
            {"window reader, seconds", {this->window(true, 0, false), skips}},
            {"window reader, date", {this->window(false, 0, false), skips}},
            {"window reader parsed ahead, seconds, x only", {this->window(true, 1, true), skips}},
            {"window reader parsed ahead, date, x only", {this->window(false, 1, true), skips}},
            {"window reader parsed ahead, both", {this->window(true, 1, false), skips}},
            {"math tool", {mathTool(true, 0, false), mathToolExpected(c, sign)}},
            {"math tool, time 2", {mathTool(false, 0, false), mathToolExpected(c, sign)}},
            {"math tool parsed ahead, no stamp", {mathTool(true, 1, true), mathToolExpected(c, sign)}},
            {"math tool parsed ahead, time 2", {mathTool(false, 1, false), mathToolExpected(c, sign)}},
            {"cursor, time 1", {cursor(true), expected(c, true, false, sign, 100000.0)}},
            {"cursor, time 2", {cursor(false), expected(c, true, false, sign, 100000.0)}},
            {"channel export, seconds", {channelExport(true), stops}},
            {"channel export, date", {channelExport(false), stops}},
        };
    }

private:
    // The math tool skips and counts a refused line, but a line too long to
    // be one is damage.
    static Reading mathToolExpected(const OddLine &c, double sign)
    {
        std::string content = c.line.substr(0, c.line.find('\n'));
        if (!content.empty() && content.back() == '\r')
            content.pop_back();
        return expected(c, content.size() > recording::kMaxChannelLine, true, sign);
    }

    QTemporaryDir m_dir;
    QString m_folder;
    QString m_part;
    std::string m_text;
};

} // namespace

TEST(PartLines, OneRuleDecidesEveryLine)
{
    for (const OddLine &c : oddLines()) {
        const std::string text = c.line;
        const char *b = text.data();
        const char *e = b + text.size();
        if (e > b && e[-1] == '\n')
            --e;
        double fields[3] = {};
        ASSERT_EQ(recording::readChannelLine(b, e, fields), c.kind) << c.what;
        // The inversion's check of a line, without the numbers, decides alike
        // and finds the value where the numbers are read from.
        recording::FieldSpan checked, read;
        ASSERT_EQ(recording::checkChannelLine(b, e, &checked), c.kind) << c.what;
        if (c.kind != LineKind::Sample)
            continue;
        recording::readChannelLine(b, e, fields, &read);
        EXPECT_EQ(checked.begin, read.begin) << c.what;
        EXPECT_EQ(checked.end, read.end) << c.what;
        EXPECT_EQ(fields[0], c.time1) << c.what;
        EXPECT_EQ(fields[1], c.time2) << c.what;
        EXPECT_EQ(fields[2], c.value) << c.what;
        // The one-pass reading of the writers' lines, where it takes the line,
        // gives the same numbers.
        double plain[3] = {};
        if (recording::parsePlainChannelLine(text.data(), text.data() + text.size(), plain)) {
            EXPECT_EQ(plain[0], c.time1) << c.what;
            EXPECT_EQ(plain[2], c.value) << c.what;
        }
    }
}

TEST(PartLines, EveryReaderTakesTheSameLines)
{
    for (const OddLine &c : oddLines()) {
        const Readers readers(partText(c));
        for (const auto &reader : readers.all(c, 1.0))
            EXPECT_EQ(reader.second.first, reader.second.second) << c.what << ": " << reader.first;
    }
}

TEST(PartLines, TheInversionNegatesWhatTheReadersRead)
{
    for (const OddLine &c : oddLines()) {
        const std::string text = partText(c);
        std::string inverted;
        const polarity::InvertedText done = polarity::invertValueColumn(text.data(), text.size(), inverted);
        const bool longest = c.what == std::string("the longest sample");
        EXPECT_EQ(done.refused, c.kind == LineKind::Refused ? 1 : 0) << c.what;
        EXPECT_EQ(done.changed, c.kind == LineKind::Sample ? 4 : 3) << c.what;
        // A minus sign would make the longest line one too long: the run
        // refuses to go on rather than leave a sample no reader reads.
        EXPECT_EQ(done.tooLongLine, longest ? 3 : 0) << c.what;
        if (longest)
            continue;
        // A refused line stays byte for byte.
        if (c.kind != LineKind::Sample)
            EXPECT_NE(inverted.find(c.line), std::string::npos) << c.what;
        const Readers readers(inverted);
        for (const auto &reader : readers.all(c, -1.0))
            EXPECT_EQ(reader.second.first, reader.second.second) << c.what << ": " << reader.first << " (inverted)";
        // Inverted twice: the bytes come back (a "+" the program never writes aside).
        std::string twice;
        polarity::invertValueColumn(inverted.data(), inverted.size(), twice);
        if (c.line.find('+') == std::string::npos)
            EXPECT_EQ(twice, text) << c.what;
    }
}

// The dictionary "Dict.lib": the plot's part-file index, the lookup of the
// exports and tools, and the derived job's earliest time take a line or
// refuse it alike.
TEST(PartLines, EveryDictionaryReaderTakesTheSameLines)
{
    struct Case
    {
        const char *what;
        std::string line;
        bool taken;
        double time2, time1;
    };
    const Case cases[] = {
        {"as written", "CHANNEL_3.0_1\t1372928700.000000000000\t10.00000000\r\n", true, 1372928700.0, 10.0},
        {"the split form", "CHANNEL_3.0_1\t1372928700.250000000\t0.250000000\r\n", true, 1372928700.25, 0.25},
        {"LF alone", "CHANNEL_3.0_1\t1372928700.5\t3\n", true, 1372928700.5, 3.0},
        {"blanks around the times", "CHANNEL_3.0_1\t 1372928700.5 \t 3 \r\n", true, 1372928700.5, 3.0},
        {"a middle field", "CHANNEL_3.0_1\t1372928700.5\tx\t3\r\n", true, 1372928700.5, 3.0},
        {"a time that is text", "CHANNEL_3.0_1\tabc\t3\r\n", false, 0, 0},
        {"a rest after a time", "CHANNEL_3.0_1\t1372928700.5x\t3\r\n", false, 0, 0},
        {"an empty time", "CHANNEL_3.0_1\t1372928700.5\t\r\n", false, 0, 0},
        {"nan", "CHANNEL_3.0_1\tnan\t3\r\n", false, 0, 0},
        {"one time", "CHANNEL_3.0_1\t1372928700.5\r\n", false, 0, 0},
        {"no part-file name", "garbage\t1372928700.5\t3\r\n", false, 0, 0},
        {"no name", "\t1372928700.5\t3\r\n", false, 0, 0},
    };
    const std::string other = "CHANNEL_3.0_0\t1372928800.000000000000\t100.00000000\r\n";
    for (const Case &c : cases) {
        recording::DictLine line;
        std::string content = c.line.substr(0, c.line.find('\n'));
        ASSERT_EQ(recording::readDictLine(content.data(), content.data() + content.size(), &line), c.taken) << c.what;

        QTemporaryDir dir;
        const QByteArray dict = QByteArray::fromStdString(other + c.line);
        testutil::writeFile(dir.path() + QStringLiteral("/Dict.lib"), dict);

        PartFileIndex index;
        index.build(dir.path());
        double time1 = 0, time2 = 0;
        EXPECT_EQ(index.timeOf("CHANNEL_3.0_1", TimeColumn::Time1, &time1), c.taken) << c.what;
        EXPECT_EQ(index.timeOf("CHANNEL_3.0_1", TimeColumn::Time2, &time2), c.taken) << c.what;

        const auto entries = loadPartFileDictionary(dir.path() + QStringLiteral("/Dict.lib"));
        ASSERT_TRUE(entries) << c.what;
        ASSERT_EQ(entries->size(), c.taken ? 2u : 1u) << c.what;

        const recording::EarliestTimes earliest = recording::findEarliestTimes(dict);
        ASSERT_TRUE(earliest.found) << c.what;
        if (c.taken) {
            EXPECT_EQ(time1, c.time1) << c.what;
            EXPECT_EQ(time2, c.time2) << c.what;
            EXPECT_EQ(entries->back().time1, c.time1) << c.what;
            EXPECT_EQ(entries->back().time2, c.time2) << c.what;
            EXPECT_EQ(earliest.time2, c.time2) << c.what;
            EXPECT_EQ(earliest.time1, c.time1) << c.what;
        } else {
            EXPECT_EQ(earliest.time2, 1372928800.0) << c.what;
        }
    }
    // A channel announced without a sample: listed by the index (its part is
    // there, empty), but no part with samples for the lookup or the earliest time.
    const QByteArray empty = "CHANNEL_3.0_0\t0\t0\r\n";
    QTemporaryDir dir;
    testutil::writeFile(dir.path() + QStringLiteral("/Dict.lib"), empty);
    PartFileIndex index;
    index.build(dir.path());
    EXPECT_TRUE(index.timeOf("CHANNEL_3.0_0", TimeColumn::Time1, nullptr));
    EXPECT_TRUE(loadPartFileDictionary(dir.path() + QStringLiteral("/Dict.lib"))->empty());
    EXPECT_FALSE(recording::findEarliestTimes(empty).found);
}
