// CSV import speed: generates a table of 1,000,000 rows with 8 value columns,
// imports it on one thread and on all cores and reports rows per second and,
// when Debian's python3-pandas is installed, the ratio to its read_csv, timed
// alternately with the import over several pairs (the median counts).
#include "benchimport.h"
#include "benchpython.h"
#include "benchrecording.h"
#include "recording/format/csvtable.h"
#include "recording/import/csvimport.h"
#include "recording/output/recordingoutput.h"
#include "store/filestore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace recording;

namespace {

constexpr int kColumns = 8;

bool generate(const QString &path, long rows)
{
    std::FILE *f = std::fopen(QFile::encodeName(path).constData(), "wb");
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
    const bench::BenchmarkApplication app(argc, argv, bench::BenchmarkApplication::Heap::AsTheProgram);
    const QString work = bench::emptyWorkFolder(argc, argv, "bench-csv-data");
    const long rows = argc > 2 ? std::stol(argv[2]) : 1000000;
    QDir().mkpath(work + "/recording");

    const QString table = work + "/table.csv";
    if (!generate(table, rows)) {
        std::fprintf(stderr, "cannot write %s\n", QFile::encodeName(table).constData());
        return 1;
    }
    const double inputMB = QFileInfo(table).size() / 1e6;

    // Parsing alone.
    QElapsedTimer timer;
    timer.start();
    CsvTableReader reader;
    reader.open(store::openStream(table, store::Reach::UsersStream));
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
        RecordingOutput out;
        if (!bench::openImportFolder(out, work + "/recording" + QString::number(run), work, threads[run]))
            return false;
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
        benchpairs::sync(work);
        return benchpython::seconds("import pandas", "pandas.read_csv(path, sep=';')", QFile::encodeName(table).toStdString());
    };

    std::printf("CSV import, %ld rows x %d columns (%.1f MB), median of %d pairs\n", rows, kColumns, inputMB, pairs);
    std::printf("  parse only       %10.2f s   %10.0f rows/s   %8.1f MB/s  (check %g)\n", parseSeconds,
                rows / parseSeconds, inputMB / parseSeconds, sum);
    return bench::runImportPairs(pairs, import, other,
                                 {double(rows), "rows/s", inputMB, true, threads[1], "pandas", "read_csv", 0.4}, work);
}
