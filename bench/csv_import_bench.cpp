// CSV import speed: generates a table of 1,000,000 rows with 8 value columns,
// imports it on one thread and on all cores and reports rows per second and,
// when Debian's python3-pandas is installed, the ratio to its read_csv, timed
// alternately with the import over several pairs (the median counts).
#include "benchpairs.h"
#include "platform/heap.h"
#include "benchpython.h"
#include "recording/format/csvtable.h"
#include "recording/import/csvimport.h"
#include "recording/output/recordingoutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

using namespace recording;

namespace {

constexpr int kColumns = 8;

bool generate(const std::string &path, long rows)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fputs("Time;Current;Voltage;Current;Voltage;Current;Voltage;Current;Voltage\r\n", f);
    std::uint32_t state = 12345;
    for (long r = 0; r < rows; ++r) {
        std::fprintf(f, "%.3f", r * 0.001);
        for (int c = 0; c < kColumns; ++c) {
            state = state * 1664525u + 1013904223u;
            std::fprintf(f, ";%.4f", double(r % 20000) / 100.0 - 100.0 + double(state >> 24) / 1000.0);
        }
        std::fputs("\r\n", f);
    }
    return std::fclose(f) == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    platform::setupHeapForLargeBuffers(); // as the program does
    std::setlocale(LC_NUMERIC, "C");
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath() + "/bench-csv-data";
    const long rows = argc > 2 ? std::stol(argv[2]) : 1000000;
    QDir(work).removeRecursively();
    QDir().mkpath(work + "/recording");

    const std::string table = (work + "/table.csv").toStdString();
    if (!generate(table, rows)) {
        std::fprintf(stderr, "cannot write %s\n", table.c_str());
        return 1;
    }
    const double inputMB = QFileInfo(QString::fromStdString(table)).size() / 1e6;

    // Parsing alone.
    QElapsedTimer timer;
    timer.start();
    CsvTableReader reader;
    reader.open(table);
    reader.readHeader("Current", "Voltage");
    CsvRow row;
    double sum = 0;
    while (reader.next(row) == CsvTableReader::Result::Row)
        sum += row.values[7];
    const double parseSeconds = timer.nsecsElapsed() / 1e9;
    const long parsed = long(reader.rowsRead());
    reader.close();

    // The whole job: parsing and writing every level of 8 channels, on one
    // thread and on all cores.
    const int pairs = argc > 3 ? std::max(1, std::stoi(argv[3])) : 5;
    const int threads[2] = {1, RecordingOutput::defaultThreadCount()};
    auto import = [&](int run, double &took) -> bool {
        const QString folder = work + "/recording" + QString::number(run);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        benchpairs::sync(work.toStdString());
        RecordingOutput out;
        out.setThreadCount(threads[run]);
        if (!out.setDestination(folder.toStdString())) {
            std::fprintf(stderr, "cannot open the destination\n");
            return false;
        }
        CsvImport job(out);
        QElapsedTimer runTimer;
        runTimer.start();
        const CsvImportResult r = job.run(table, {"Current", "Voltage", "", "", "", "", "", "", "", ""}, "ENG");
        took = runTimer.nsecsElapsed() / 1e9;
        if (r.code != CsvOk || r.rows != rows || parsed != rows) {
            std::fprintf(stderr, "import failed: code %d, rows %lld / %ld of %ld\n", r.code,
                         static_cast<long long>(r.rows), parsed, rows);
            return false;
        }
        return true;
    };
    // pandas over the same table (its start and imports not timed), -1 without pandas.
    auto other = [&] {
        benchpairs::sync(work.toStdString());
        return benchpython::seconds("import pandas", "pandas.read_csv(path, sep=';')", table);
    };

    std::printf("CSV import, %ld rows x %d columns (%.1f MB), median of %d pairs\n", rows, kColumns, inputMB, pairs);
    std::printf("  parse only       %10.2f s   %10.0f rows/s   %8.1f MB/s  (check %g)\n", parseSeconds,
                rows / parseSeconds, inputMB / parseSeconds, sum);
    const bool ran = benchpairs::interleavePairs(
        pairs, import, other, [&](const benchpairs::Condition &condition, const benchpairs::Pairs &times) {
            const std::vector<double> &one = times.one, &all = times.all, &pandas = times.other;
            std::printf("  one thread       %10.2f s   %10.0f rows/s   %8.1f MB/s\n", benchpairs::median(one),
                        rows / benchpairs::median(one), inputMB / benchpairs::median(one));
            std::printf("  %2d threads       %10.2f s   %10.0f rows/s   %8.1f MB/s\n", threads[1], benchpairs::median(all),
                        rows / benchpairs::median(all), inputMB / benchpairs::median(all));
            if (!pandas.empty()) {
                std::printf("  pandas read_csv  %10.2f s\n", benchpairs::median(pandas));
                benchpairs::verdict(std::string("import / pandas read_csv (") + condition.name + ")", times.ratios, 0.4,
                                    true);
            } else {
                std::printf("  pandas not installed: import / read_csv (goal: <= 0.4) NOT met (no comparison)\n");
            }
        });
    if (!ran)
        return 1;
    benchpairs::printPeakMemory();

    QDir(work).removeRecursively();
    return 0;
}
