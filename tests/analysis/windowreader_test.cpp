// The window reader over a channel's part files.
#include "analysis/windowreader.h"

#include "common/testutil.h"
#include "recording/format/partline.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using namespace analysis;
using recording::parseChannelLine;
using recording::parsePlainChannelLine;

namespace {

struct Parts
{
    QTemporaryDir dir;
    QStringList add(const QByteArray &text)
    {
        const QString path = dir.filePath(QStringLiteral("CHANNEL_0.0_%1").arg(count++));
        EXPECT_TRUE(testutil::writeFile(path, text));
        files << path;
        return files;
    }
    QStringList files;
    int count = 0;
};

std::vector<WindowSample> readAll(WindowReader &r)
{
    std::vector<WindowSample> out;
    WindowSample s;
    while (r.next(s))
        out.push_back(s);
    return out;
}

QByteArray lines(int from, int to)
{
    return testutil::channelLines(from, to);
}

} // namespace

TEST(WindowReader, FromTheFirstLineAtTheStartThroughTheLineReachingTheEnd)
{
    Parts p;
    p.add(lines(0, 5));
    p.add(lines(5, 10));
    struct Case
    {
        const char *what;
        double start, end;
        bool seconds;
        std::vector<double> x;
    };
    const Case cases[] = {
        {"start between lines: the next line", 2.5, 6, true, {3, 4, 5, 6}},
        {"end between lines: the crossing line belongs", 1, 6.5, true, {1, 2, 3, 4, 5, 6, 7}},
        {"start past the first part", 7, 100, true, {7, 8, 9}},
        {"time column 1", 1002, 1003, false, {1002, 1003}},
        {"start equal to the end: one line", 3, 3, true, {3}},
        {"window after the data: nothing", 50, 60, true, {}},
    };
    for (const Case &c : cases) {
        WindowReader r(p.files, c.start, c.end, c.seconds, false);
        std::vector<double> x;
        for (const WindowSample &s : readAll(r))
            x.push_back(s.x);
        EXPECT_EQ(x, c.x) << c.what;
        EXPECT_EQ(r.status(), ReadStatus::Done) << c.what;
    }
}

TEST(WindowReader, BothTimeColumnsAndInversionOfEverySample)
{
    Parts p;
    p.add(lines(0, 3));
    WindowReader r(p.files, 0, 2, true, true);
    const auto s = readAll(r);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].value, -10.0); // the first sample inverted too
    EXPECT_EQ(s[2].value, -12.0);
    EXPECT_EQ(s[1].seconds, 1.0);
    EXPECT_EQ(s[1].absolute, 1001.0);
}

TEST(WindowReader, DamagedLinesAreSkippedAndCounted)
{
    Parts p;
    p.add("0\t1000\t1\t0\r\n"
          "1\t1001\r\n"              // two fields
          "\r\n"                     // empty
          "2\t1002\tnan\t0\n"        // not finite
          "abc\t1003\t3\t0\n"        // no number
          "4\t1004\t4.5x\t0\n"       // trailing text
          "5\t1005\t5\n");           // no range code: fine
    WindowReader r(p.files, 0, 100, true, false);
    const auto s = readAll(r);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1].value, 5.0);
    EXPECT_EQ(r.skippedLines(), 4);
}

TEST(WindowReader, MissingPartsNoFilesAndAbort)
{
    Parts p;
    p.add(lines(0, 5));
    const QString missing = p.dir.filePath(QStringLiteral("CHANNEL_0.0_9"));

    WindowReader first(QStringList{missing} + p.files, 0, 100, true, false);
    EXPECT_TRUE(readAll(first).empty());
    EXPECT_EQ(first.status(), ReadStatus::OpenFailed);
    EXPECT_EQ(first.failedPath(), missing);

    WindowReader later(p.files + QStringList{missing}, 0, 100, true, false);
    EXPECT_EQ(readAll(later).size(), 5u);
    EXPECT_EQ(later.status(), ReadStatus::OpenFailed);

    WindowReader none(QStringList(), 0, 100, true, false);
    EXPECT_TRUE(readAll(none).empty());
    EXPECT_EQ(none.status(), ReadStatus::NoFiles);

    Parts big;
    big.add(lines(0, 10000));
    std::atomic<bool> abort{true};
    WindowReader aborted(big.files, 0, 1e9, true, false);
    aborted.setAbortFlag(&abort);
    EXPECT_LT(readAll(aborted).size(), 10000u);
    EXPECT_EQ(aborted.status(), ReadStatus::Aborted);

    WindowReader abortedAhead(big.files, 0, 1e9, true, false);
    abortedAhead.setAbortFlag(&abort);
    abortedAhead.setParseThreads(2);
    EXPECT_LT(readAll(abortedAhead).size(), 10000u);
    EXPECT_EQ(abortedAhead.status(), ReadStatus::Aborted);
}

TEST(WindowReader, ProgressInQuartersOfTheEstimateAndIn64Bits)
{
    Parts p;
    p.add(lines(0, 20000));
    p.add(lines(20000, 40000));
    std::vector<std::pair<std::int64_t, std::int64_t>> seen;
    WindowReader r(p.files, 0, 1e9, true, false);
    r.setProgress([&seen](std::int64_t m, std::int64_t c) { seen.emplace_back(m, c); });
    EXPECT_EQ(readAll(r).size(), 40000u);
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front(), std::make_pair(std::int64_t(131072), std::int64_t(0)));
    EXPECT_EQ(seen[1], std::make_pair(std::int64_t(131072), std::int64_t(32768)));
    EXPECT_EQ(seen.back(), std::make_pair(std::int64_t(131072), std::int64_t(131072)));

    // 40000 parts of 65536 lines do not fit an int.
    const auto big = progressInts(40000LL * 65536, 20000LL * 65536);
    EXPECT_GT(big.first, 0);
    EXPECT_EQ(big.second * 2, big.first);
    EXPECT_EQ(progressInts(100, 40), std::make_pair(100, 40));
    EXPECT_EQ(progressInts(LLONG_MAX, LLONG_MAX).first, progressInts(LLONG_MAX, LLONG_MAX).second);
}

namespace {

struct Reading
{
    std::vector<std::vector<double>> samples; // x, seconds, absolute, value
    ReadStatus status = ReadStatus::Reading;
    QString failedPath;
    std::int64_t skipped = 0, read = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
};

Reading readWith(const QStringList &files, double start, double end, bool seconds, int threads,
                 bool xOnly = false)
{
    Reading out;
    WindowReader r(files, start, end, seconds, true);
    r.setParseThreads(threads);
    r.setXOnly(xOnly);
    r.setProgress([&out](std::int64_t m, std::int64_t c) { out.progress.emplace_back(m, c); });
    WindowSample s;
    while (r.next(s))
        out.samples.push_back({s.x, s.seconds, s.absolute, s.value});
    out.status = r.status();
    out.failedPath = r.failedPath();
    out.skipped = r.skippedLines();
    out.read = r.samplesRead();
    return out;
}

} // namespace

// Parts parsed ahead on other threads give what reading them here gives:
// the same samples, skipped lines, progress and failures, whatever the window.
TEST(WindowReader, PartsParsedAheadReadAsPartsReadInPlace)
{
    Parts p;
    p.add(lines(0, 3000));
    p.add("3000\t4000\t1\t0\r\r\n"             // a CR too many: still a sample
          "\r\r\n"                           // a lone CR: not counted as skipped
          "\n"
          "3001\t4001\tnan\t0\n"
          "3002\t4002\t2" + QByteArray(1100, ' ') + "\t0\n" // long, but a sample
          + QByteArray(2000, 'x') + "\n"
          "3003\t4003\t3\t0"); // no line end
    p.add(lines(3004, 9000));
    p.add(""); // an empty part
    p.add(lines(2000, 2100)); // time going back
    // Time fields that are numbers, but not in the plain form, or none.
    p.add("2100\t1e4\t5\t0\n"
          "2101\t.5\t6\t0\n"
          "1e2\t2102\t6\t0\n"
          "2103\t12345678901234567\t7\t0\n"
          "2104\t-5.\t8\t0\n"
          "2105\t4000x\t9\t0\n"
          "2106x\t4001\t9\t0\n"
          "2107\t4002\t10\t0\n");
    p.add(lines(9000, 70000)); // more than a read block
    // After a large part a small one; its last line, unended, is most of it.
    p.add(lines(70000, 70002) + QByteArray(3000, 'y'));
    const QString missing = p.dir.filePath(QStringLiteral("CHANNEL_0.0_99"));
    struct Case
    {
        const char *what;
        QStringList files;
        double start, end;
        bool seconds;
    };
    const Case cases[] = {
        {"everything", p.files, -1e300, 1e300, true},
        {"a window in the middle", p.files, 2999.5, 8000, true},
        {"ends in the first part", p.files, 10, 20, true},
        {"column 1", p.files, 5000, 60000, false},
        {"the start after a step back", p.files, 2050, 1e300, true},
        {"a part missing in the middle", QStringList{p.files[0], p.files[1], missing, p.files[2]}, 0, 1e300, true},
        {"the missing part after the end", QStringList{p.files[0], missing}, 0, 100, true},
        {"the first part missing", QStringList{missing} + p.files, 0, 1e300, true},
    };
    for (const Case &c : cases) {
        const Reading here = readWith(c.files, c.start, c.end, c.seconds, 0);
        for (int threads : {1, 3}) {
            const Reading ahead = readWith(c.files, c.start, c.end, c.seconds, threads);
            EXPECT_EQ(ahead.samples, here.samples) << c.what << ", " << threads;
            EXPECT_EQ(ahead.status, here.status) << c.what << ", " << threads;
            EXPECT_EQ(ahead.failedPath, here.failedPath) << c.what;
            EXPECT_EQ(ahead.skipped, here.skipped) << c.what;
            EXPECT_EQ(ahead.read, here.read) << c.what;
            EXPECT_EQ(ahead.progress, here.progress) << c.what;
            // Without the other time: the same samples' x and values, and the same counts.
            const Reading xOnly = readWith(c.files, c.start, c.end, c.seconds, threads, true);
            ASSERT_EQ(xOnly.samples.size(), here.samples.size()) << c.what << ", " << threads;
            for (std::size_t k = 0; k < here.samples.size(); ++k) {
                EXPECT_EQ(xOnly.samples[k][0], here.samples[k][0]) << c.what << ", sample " << k;
                EXPECT_EQ(xOnly.samples[k][3], here.samples[k][3]) << c.what << ", sample " << k;
            }
            EXPECT_EQ(xOnly.status, here.status) << c.what;
            EXPECT_EQ(xOnly.skipped, here.skipped) << c.what;
            EXPECT_EQ(xOnly.read, here.read) << c.what;
            EXPECT_EQ(xOnly.progress, here.progress) << c.what;
        }
    }
    const Reading all = readWith(p.files, -1e300, 1e300, true, 2);
    // "nan", "4000x", "2106x", the lines of x and y; blank lines are not counted
    EXPECT_EQ(all.skipped, 5);
    EXPECT_EQ(all.read, 3000 + 3 + 5996 + 100 + 6 + 61000 + 2);
}

namespace {

// The first three tab-separated fields as the C library reads them.
std::vector<double> strtodFields(const std::string &line)
{
    std::vector<double> out;
    std::size_t from = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t tab = line.find_first_of("\t\r\n", from);
        out.push_back(std::strtod(line.substr(from, tab - from).c_str(), nullptr));
        from = tab + 1;
    }
    return out;
}

} // namespace

// A line the writers write is read in one pass, to the very doubles the C
// library gives and the start of the next line; any other is left to the
// field-by-field parse (null), never misread.
TEST(WindowReader, PlainLinesInOnePassGiveTheLibrarysValuesAndTheirEnd)
{
    struct Case
    {
        std::string line;
        bool plain; // read in one pass
    };
    const Case cases[] = {
        {"12.50000000000\t1372928700.125000000000\t-3.250000\t-1\r\n", true},
        {"0.00000000000\t1372928700.000000000000\t0.000000\r\n", true},
        {"1\t2\t3\n", true},
        {"-0.5\t-1372928700.000100135803\t-0.000001\t17\n", true},
        {"1\t2\t3\tanything at all\r\n", true},
        {"1\t2\t3", false},                 // no line end
        {"1\t2\t3\r", false},
        {"1\t2\t3\r\r\n", false},           // field by field: still a sample
        {"+1\t2\t3\n", false},
        {" 1\t2\t3\n", false},
        {"1e3\t2\t3\n", false},
        {"1\t2\tnan\n", false},
        {"1\t2\n", false},
        {"1\t\t3\n", false},
        {"1.\t2\t3\n", true},
        {".5\t2\t3\n", true},
        {"-\t2\t3\n", false},
        {"12345678901234567890\t2\t3\n", false}, // beyond the exact digits
        {"1372928700.00010013580322265\t2\t3\n", false},
    };
    for (const Case &c : cases) {
        double fields[3] = {};
        // A next line after a line end; a line without one ends the bytes.
        const std::string text = c.line.back() == '\n' ? c.line + "9\t9\t9\n" : c.line;
        const char *next = parsePlainChannelLine(text.data(), text.data() + text.size(), fields);
        EXPECT_EQ(next != nullptr, c.plain) << c.line;
        if (!next)
            continue;
        EXPECT_EQ(next, text.data() + c.line.size()) << c.line;
        const std::vector<double> expected = strtodFields(c.line);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(fields[i], expected[std::size_t(i)]) << c.line << " field " << i;
        // Either time left unconverted: the same end and the other fields, or
        // the line left to the field-by-field reading.
        for (const int skipped : {0, 1}) {
            double some[3] = {};
            const char *end = parsePlainChannelLine(text.data(), text.data() + text.size(), some, skipped);
            if (!end)
                continue;
            EXPECT_EQ(end, next) << c.line << " skipping " << skipped;
            EXPECT_EQ(some[skipped], 0.0) << c.line;
            EXPECT_EQ(some[1 - skipped], fields[1 - skipped]) << c.line;
            EXPECT_EQ(some[2], fields[2]) << c.line;
        }
        double again[3] = {};
        std::string withoutEnd = c.line.substr(0, c.line.find_first_of("\r\n"));
        ASSERT_TRUE(parseChannelLine(withoutEnd, again)) << c.line;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(again[i], fields[i]) << c.line;
    }
    // The writers' own lines, many of them: nearly all in one pass (a decimal
    // too close to the middle between two doubles is left to the library),
    // and the same doubles either way.
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> time1(0.0, 1.0e6), time2(1.0e9, 2.0e9), value(-1.0e5, 1.0e5);
    char buf[256];
    int onePass = 0, skippingOnePass = 0;
    const int count = 200000;
    for (int k = 0; k < count; ++k) {
        const int n = std::snprintf(buf, sizeof buf, "%.11f\t%.12f\t%f\t-1\r\n", time1(rng), time2(rng),
                                    value(rng) * std::pow(10.0, double(k % 9) - 6));
        double fields[3];
        const char *next = parsePlainChannelLine(buf, buf + n, fields);
        double some[3];
        const char *skipping = parsePlainChannelLine(buf, buf + n, some, k % 2);
        if (skipping) {
            ASSERT_EQ(skipping, buf + n) << buf;
            ASSERT_EQ(some[1 - k % 2], strtodFields(buf)[std::size_t(1 - k % 2)]) << buf;
            ++skippingOnePass;
        }
        if (next) {
            ASSERT_EQ(next, buf + n) << buf;
            ++onePass;
        } else {
            ASSERT_TRUE(parseChannelLine(std::string_view(buf, std::size_t(n - 2)), fields)) << buf;
        }
        const std::vector<double> expected = strtodFields(buf);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(fields[i], expected[std::size_t(i)]) << buf;
    }
    EXPECT_GT(onePass, count * 99 / 100);
    EXPECT_GE(skippingOnePass, onePass * 99 / 100);
}
