// CAN-trace import speed: generates an ASC trace of 1,000,000 frames whose 8
// signals fill one identifier, imports it on one thread and on all cores (the
// trace decoded in blocks on the threads as well) and, when Debian's
// python3-can is installed, times its ASCReader reading the same trace,
// alternating with the import over several pairs (the median counts).
// EVRIN_ASC_BLOCK_BYTES sets the size of the blocks read for the threads.
#include "benchimport.h"
#include "benchpython.h"
#include "benchrecording.h"
#include "recording/import/asctraceimport.h"
#include "recording/output/recordingoutput.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace recording;

namespace {

bool generate(const QString &path, long frames)
{
    std::FILE *f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        return false;
    std::fprintf(f, "date Mon Mar 5 10:20:30 2012\nbase hex  timestamps absolute\n");
    std::uint32_t state = 4711;
    for (long i = 0; i < frames; ++i) {
        std::fprintf(f, "%.6f 1 1A3 Rx d 8", i * 0.0005);
        for (int k = 0; k < 8; ++k) {
            state = state * 1664525u + 1013904223u;
            std::fprintf(f, " %02X", unsigned(state >> 24));
        }
        std::fputs("\n", f);
    }
    return std::fclose(f) == 0;
}

DbcSignalPtr signal(int k)
{
    auto s = std::make_shared<DbcSignal>();
    s->messageId = "1A3";
    s->setMultiplexValue("-");
    s->setStartBit(QString::number(8 * k));
    s->setLength("8");
    s->setFactor(k % 2 ? "0.5" : "1");
    s->setUnit("V");
    s->name = QStringLiteral("Signal %1").arg(k);
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    const bench::BenchmarkApplication app(argc, argv, bench::BenchmarkApplication::Heap::AsTheProgram);
    const QString work = bench::emptyWorkFolder(argc, argv, "bench-asc-data");
    const long frames = argc > 2 ? std::stol(argv[2]) : 1000000;
    const QString trace = work + "/run1.asc";
    if (!generate(trace, frames)) {
        std::fprintf(stderr, "cannot write %s\n", QFile::encodeName(trace).constData());
        return 1;
    }
    const double inputMB = QFileInfo(trace).size() / 1e6;
    DbcSignalList signalList;
    for (int k = 0; k < 8; ++k)
        signalList.append(signal(k));

    // Pairs; "threads=N" instead runs one import on N threads (for a profiler),
    // then "runs=K" K imports in the one process (as the pairs leave it) and
    // "busy" with half of the CPUs kept busy, as in the busy condition.
    const std::string third = argc > 3 ? argv[3] : "";
    const int onlyThreads = third.rfind("threads=", 0) == 0 ? std::stoi(third.substr(8)) : 0;
    const std::string fourth = argc > 4 ? argv[4] : "";
    const int onlyRuns = fourth.rfind("runs=", 0) == 0 ? std::max(1, std::stoi(fourth.substr(5))) : 1;
    const bool onlyBusy = argc > 5 && std::string(argv[5]) == "busy";
    const int pairs = onlyThreads == 0 && !third.empty() ? std::max(1, std::stoi(third)) : 5;
    int threads[2] = {1, RecordingOutput::defaultThreadCount()};
    auto import = [&](int run, double &took) -> bool {
        RecordingOutput out;
        if (!bench::openImportFolder(out, work + "/recording" + QString::number(run), work, threads[run]))
            return false;
        AscTraceImport job(out);
        if (const char *bytes = std::getenv("EVRIN_ASC_BLOCK_BYTES"))
            job.setBlockBytes(std::stoul(bytes));
        benchpairs::perfControl(true);
        QElapsedTimer timer;
        timer.start();
        const AscImportResult r = job.run(signalList, {trace}, false, "ENG");
        took = timer.nsecsElapsed() / 1e9;
        benchpairs::perfControl(false);
        if (r.code != AscOk || r.samplesWritten != 8 * frames) {
            std::fprintf(stderr, "import failed: code %d, samples %lld\n", r.code,
                         static_cast<long long>(r.samplesWritten));
            return false;
        }
        return true;
    };
    // Python's ASCReader over the same trace (its start and imports not timed), -1 without python-can.
    auto reader = [&] {
        benchpairs::sync(work);
        return benchpython::seconds("import can", "n = sum(1 for m in can.ASCReader(path))", QFile::encodeName(trace).toStdString());
    };

    if (onlyThreads > 0) {
        threads[0] = onlyThreads;
        std::unique_ptr<benchpairs::Busy> busy;
        if (onlyBusy)
            busy.reset(new benchpairs::Busy(std::max(1, benchpairs::cpuCount() / 2)));
        std::vector<double> times;
        for (int k = 0; k < onlyRuns; ++k) {
            const double cpu0 = benchpairs::cpuSeconds();
            double took = 0;
            if (!import(0, took))
                return 1;
            times.push_back(took);
            std::printf("one import, %d threads%s: %.3f s, %.2f s CPU\n", onlyThreads, onlyBusy ? " (busy)" : "",
                        took, benchpairs::cpuSeconds() - cpu0);
        }
        if (onlyRuns > 1)
            std::printf("median %.3f s (min %.3f, max %.3f), load %.1f\n", benchpairs::median(times),
                        *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()),
                        benchpairs::load1());
        QDir(work).removeRecursively();
        return 0;
    }

    std::printf("CAN-trace import, %ld frames x 8 signals (%.1f MB), median of %d pairs\n", frames, inputMB, pairs);
    return bench::runImportPairs(
        pairs, import, reader,
        {double(frames), "frames/s", inputMB, false, threads[1], "python-can", "ASCReader", 0.05}, work);
}
