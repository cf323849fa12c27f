// What the CSV and CAN-trace imports report while they read: the MB read of
// the input's MB, counted in bytes whatever the lines look like, and the
// writers' closing only once the reading is done.
#include "recording/import/asctraceimport.h"
#include "recording/import/csvimport.h"
#include "recording/import/clogobj.h"
#include "recordingtestutil.h"
#include "common/dbcsignals.h"
#include "common/testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace recording;

namespace {

constexpr qint64 kMB = 1024 * 1000;

struct Report
{
    int done, total, msPerMB, rate;
};

// Rows of a time and eight values, about 150 bytes each: 20 bytes a line
// would put the end at an eighth of the file.
QByteArray longRowTable(qint64 bytes)
{
    QByteArray t = "Time;Voltage;Current;Voltage;Current;Voltage;Current;Voltage;Current\n";
    for (int i = 0; t.size() < bytes; ++i) {
        t += QByteArray::number(i * 0.001, 'f', 12);
        for (int c = 0; c < 8; ++c)
            t += ';' + QByteArray::number(c * 1000.0 + i * 1e-6, 'f', 9);
        t += '\n';
    }
    return t;
}

// Frames of 0x123 carrying an eight-byte counter, padded with blanks to about 90 bytes.
QByteArray paddedTrace(qint64 bytes)
{
    QByteArray t = "date Mon Mar 5 10:20:30 2012\n";
    for (int i = 0; t.size() < bytes; ++i)
        t += "   " + QByteArray::number(i * 0.001, 'f', 6)
             + " 1  123             Rx   d 8 01 02 03 04 05 06 07 08   Length = 228000 BitCount = 118 ID = 291\n";
    return t;
}

// The reports of a job: they never go back, each tells the input's total, and
// the last is all of it.
void expectReadWhole(const std::vector<Report> &reports, qint64 bytes, const std::string &what)
{
    const int total = int(bytes / kMB);
    ASSERT_GE(total, 2) << what;
    ASSERT_FALSE(reports.empty()) << what;
    int last = 0;
    std::vector<int> seen;
    for (const Report &r : reports) {
        EXPECT_EQ(r.total, total) << what;
        EXPECT_GE(r.done, last) << what;
        EXPECT_LE(r.done, total) << what;
        EXPECT_GE(r.msPerMB, 0) << what;
        EXPECT_GE(r.rate, 0) << what;
        if (seen.empty() || seen.back() != r.done)
            seen.push_back(r.done);
        last = r.done;
    }
    EXPECT_EQ(reports.back().done, total) << what;
    // Every whole MB on the way is reported, none twice in a row.
    std::vector<int> every;
    for (int mb = seen.front(); mb <= total; ++mb)
        every.push_back(mb);
    EXPECT_EQ(seen, every) << what;
    EXPECT_LE(seen.front(), 1) << what;
}

// Runs a job on `threads` threads into a folder of its own; `reports` gets
// its progress reports.
template <typename Job, typename Run>
auto runReporting(int threads, std::vector<Report> &reports, const Run &run)
{
    rectest::Folder folder;
    RecordingOutput out;
    out.setThreadCount(threads);
    EXPECT_TRUE(out.setDestination(folder.path()));
    Job job(out);
    job.onProgress = [&](int done, int total, int ms, int rate) { reports.push_back({done, total, ms, rate}); };
    return run(job);
}

DbcSignalList counterSignals()
{
    return {testsignals::plainSignal("123", "0", "8", "1", "V", "First", false),
            testsignals::plainSignal("123", "8", "8", "1", "V", "Second", false)};
}

} // namespace

TEST(ImportProgress, CsvReportsTheBytesRead)
{
    QTemporaryDir src;
    const QString path = src.filePath("table.csv");
    const QByteArray table = longRowTable(3 * kMB + 400000);
    ASSERT_TRUE(testutil::writeFile(path, table));
    struct Case { int threads; std::size_t blockSize; };
    for (const Case c : {Case{1, 0}, Case{4, 0}, Case{4, 100000}}) {
        const std::string what = std::to_string(c.threads) + " threads, blocks " + std::to_string(c.blockSize);
        std::vector<Report> reports;
        const CsvImportResult r = runReporting<CsvImport>(c.threads, reports, [&](CsvImport &job) {
            job.setBlockSize(c.blockSize);
            return job.run(path, rectest::columnWords(), "ENG");
        });
        EXPECT_EQ(r.code, CsvOk) << what;
        expectReadWhole(reports, table.size(), what);
        EXPECT_EQ(r.sizeMB, int(table.size() / kMB)) << what;
    }
}

TEST(ImportProgress, CanTraceReportsTheBytesOfAllItsFiles)
{
    QTemporaryDir src;
    const QByteArray first = paddedTrace(2 * kMB + 300000), second = paddedTrace(kMB + 500000);
    const QString a = src.filePath("a.asc"), b = src.filePath("b.asc");
    ASSERT_TRUE(testutil::writeFile(a, first));
    ASSERT_TRUE(testutil::writeFile(b, second));
    struct Case { int threads; std::size_t blockBytes; };
    for (const Case c : {Case{1, 0}, Case{4, 64 * 1024}, Case{4, 1024 * 1024}}) {
        const std::string what = std::to_string(c.threads) + " threads, blocks " + std::to_string(c.blockBytes);
        std::vector<Report> reports;
        const AscImportResult r = runReporting<AscTraceImport>(c.threads, reports, [&](AscTraceImport &job) {
            if (c.blockBytes)
                job.setBlockBytes(c.blockBytes);
            return job.run(counterSignals(), {a, b}, false, "ENG");
        });
        EXPECT_EQ(r.code, AscOk) << what;
        EXPECT_EQ(r.samplesWritten, 2 * (first.count('\n') + second.count('\n') - 2)) << what;
        expectReadWhole(reports, first.size() + second.size(), what);
        EXPECT_EQ(r.sizeMB, int((first.size() + second.size()) / kMB)) << what;
    }
}

// A trace smaller than a MB, or of its date line alone: one report at the
// end, of all of it (0 of 0 MB), so that the window does not wait for more.
TEST(ImportProgress, SmallInputsEndWithOneReportOfAll)
{
    QTemporaryDir src;
    const QString small = src.filePath("small.asc");
    const QString dateOnly = src.filePath("date.asc");
    ASSERT_TRUE(testutil::writeFile(small, paddedTrace(5000)));
    ASSERT_TRUE(testutil::writeFile(dateOnly, "date Mon Mar 5 10:20:30 2012\n"));
    for (const int threads : {1, 3}) {
        for (const QString &trace : {small, dateOnly}) {
            std::vector<Report> reports;
            runReporting<AscTraceImport>(threads, reports, [&](AscTraceImport &job) {
                return job.run(counterSignals(), {trace}, false, "ENG");
            });
            ASSERT_EQ(reports.size(), 1u) << threads << " " << trace.toStdString();
            EXPECT_EQ(reports[0].done, 0);
            EXPECT_EQ(reports[0].total, 0);
        }
    }
}

// The worker's signals in the order the window gets them: every progress
// report comes before the writers are closed, the last one is the whole
// input, and the closing counts up to 100.
TEST(ImportProgress, ClosingFollowsTheWholeReading)
{
    rectest::TableJobRun csvRun;
    const QString csv = csvRun.src.filePath("table.csv");
    const QByteArray table = longRowTable(2 * kMB + 100000);
    ASSERT_TRUE(testutil::writeFile(csv, table));
    rectest::TableJobRun ascRun;
    const QString asc = ascRun.src.filePath("run.asc");
    const QByteArray trace = paddedTrace(2 * kMB + 100000);
    ASSERT_TRUE(testutil::writeFile(asc, trace));

    struct Case { const char *what; rectest::TableJobRun &run; int mode; QString input; qint64 bytes; };
    for (const Case &c : {Case{"csv", csvRun, CLogObj::CsvJob, csv, table.size()},
                          Case{"trace", ascRun, CLogObj::CanTraceJob, asc, trace.size()}}) {
        CLogObj job;
        job.setFinishPause(0);
        job.setColumnNames(rectest::columnWords());
        job.setDestination(c.run.folder.path());
        job.setJob(0, c.input, c.mode);
        job.setAscJob(counterSignals(), {c.input}, false);
        job.setAscStartFlag(1);
        QStringList events;
        QObject::connect(&job, &CLogObj::updateCSV, [&](int done, int total, int, int) {
            events << QStringLiteral("read %1/%2").arg(done).arg(total);
        });
        QObject::connect(&job, &CLogObj::closeAll, [&](int current, int maximum) {
            events << QStringLiteral("close %1/%2").arg(current).arg(maximum);
        });
        QSignalSpy finished(&job, &CLogObj::finishedCSV);
        job.runJob();
        c.run.keepFinish(finished);
        EXPECT_EQ(c.run.code, 0) << c.what;
        EXPECT_EQ(c.run.size, int(c.bytes / kMB)) << c.what;

        const QString whole = QStringLiteral("read %1/%1").arg(c.bytes / kMB);
        int firstClose = -1;
        for (int i = 0; i < events.size() && firstClose < 0; ++i)
            if (events[i].startsWith(QLatin1String("close")))
                firstClose = i;
        ASSERT_GT(firstClose, 0) << c.what << ": " << events.join(", ").toStdString();
        EXPECT_EQ(events[firstClose - 1], whole) << c.what << ": " << events.join(", ").toStdString();
        for (int i = firstClose; i < events.size(); ++i)
            EXPECT_TRUE(events[i].startsWith(QLatin1String("close"))) << c.what << ": " << events[i].toStdString();
        EXPECT_EQ(events.last(), QStringLiteral("close 100/100")) << c.what;
        EXPECT_NE(events.value(0), QStringLiteral("read 100/100")) << c.what << ": nothing is read at the start";
    }
}
