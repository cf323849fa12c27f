// CAN-trace import speed: generates an ASC trace of 1,000,000 frames whose 8
// signals fill one identifier, imports it on one thread and on all cores (the
// trace decoded in blocks on the threads as well) and,
// when Debian's python3-can is installed, times its ASCReader reading the same
// trace in the same run.
#include "benchpython.h"
#include "recording/asctrace.h"
#include "recording/recordingoutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <sys/resource.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>

using namespace recording;

namespace {

bool generate(const std::string &path, long frames)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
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
    s->multiplexValue = "-";
    s->startBit = QString::number(8 * k);
    s->length = "8";
    s->factor = k % 2 ? "0.5" : "1";
    s->unit = "V";
    s->name = QStringLiteral("Signal %1").arg(k);
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath() + "/bench-asc-data";
    const long frames = argc > 2 ? std::stol(argv[2]) : 1000000;
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    const std::string trace = (work + "/run1.asc").toStdString();
    if (!generate(trace, frames)) {
        std::fprintf(stderr, "cannot write %s\n", trace.c_str());
        return 1;
    }
    const double inputMB = QFileInfo(QString::fromStdString(trace)).size() / 1e6;
    DbcSignalList signalList;
    for (int k = 0; k < 8; ++k)
        signalList.append(signal(k));

    double seconds[2] = {0, 0};
    const int threads[2] = {1, RecordingOutput::defaultThreadCount()};
    // Each twice, alternating; the better time counts (the machine is shared).
    for (int round = 0; round < 4; ++round) {
        const int run = round % 2;
        const QString folder = work + "/recording" + QString::number(run);
        QDir().mkpath(folder);
        RecordingOutput out;
        out.setThreadCount(threads[run]);
        if (!out.setDestination(folder.toStdString())) {
            std::fprintf(stderr, "cannot open the destination\n");
            return 1;
        }
        AscTraceImport job(out);
        QElapsedTimer timer;
        timer.start();
        const AscImportResult r = job.run(signalList, {QString::fromStdString(trace)}, false, "ENG");
        const double took = timer.nsecsElapsed() / 1e9;
        seconds[run] = round < 2 ? took : std::min(seconds[run], took);
        if (r.code != AscOk || r.samplesWritten != 8 * frames) {
            std::fprintf(stderr, "import failed: code %d, samples %lld\n", r.code,
                         static_cast<long long>(r.samplesWritten));
            return 1;
        }
        QDir(folder).removeRecursively();
    }
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);

    std::printf("CAN-trace import, %ld frames x 8 signals (%.1f MB)\n", frames, inputMB);
    std::printf("  one thread       %10.2f s   %10.0f frames/s\n", seconds[0], frames / seconds[0]);
    std::printf("  %2d threads       %10.2f s   %10.0f frames/s\n", threads[1], seconds[1], frames / seconds[1]);
    std::printf("  peak memory      %10.1f MB (goal: < 200)\n", usage.ru_maxrss / 1024.0);
    // The threads share the machine: its load says how far the figures can be trusted.
    double load[1] = {0};
    if (getloadavg(load, 1) == 1)
        std::printf("  load average     %10.2f (1 minute)\n", load[0]);
    const double other = benchpython::seconds("import can", "n = sum(1 for m in can.ASCReader(path))", trace);
    if (other > 0)
        std::printf("  python-can ASCReader %6.2f s;  import / ASCReader %6.3f x (goal: <= 0.05)\n", other,
                    seconds[1] / other);
    else
        std::printf("  python-can not installed: no comparison\n");
    QDir(work).removeRecursively();
    return 0;
}
