// The derived channels' writer on its own: two channels of 10,000,000 samples
// each (as a power result's positive and total parts) handed over as fast as
// a loop can, written into a small recording and committed. It shows how fast
// the writer takes samples when the calculation feeding it is not the slower
// side: wall time per line threaded and on the calling thread only, the CPU
// time, and the memory the job adds (goal below 200 MB).
// Usage: bench_derivedwriter [samples per channel] [rounds] [threaded|one]
#include "benchrecording.h"

#include "platform/heap.h"
#include "recording/import/derivedchannels.h"
#include "recording/output/recordingoutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr double kStart = 1372928700.0;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double loadAverage()
{
    std::ifstream f("/proc/loadavg");
    double one = -1;
    f >> one;
    return one;
}

bool makeRecording(const QString &folder)
{
    recording::RecordingOutput out;
    if (!out.setDestination(folder))
        return false;
    out.names[0] = "Current";
    out.units[0] = "A";
    for (int k = 0; k < 5; ++k)
        if (out.addSample(0, 10 + k, kStart + k, k, 1) != 0)
            return false;
    return out.closeChannelWriters() && out.writeRecordDat("ENG") == 0;
}

struct Round
{
    bool ok = false;
    double seconds = 0;
    double cpu = 0;
    double addedMiB = 0;
    long long lines = 0;
};

Round writeOnce(long long samples, bool threaded)
{
    Round r;
    QTemporaryDir dir;
    if (!dir.isValid() || !makeRecording(dir.path()))
        return r;
    bench::resetPeakResident();
    const double before = bench::residentMiB();
    const double cpu = cpuSeconds();
    QElapsedTimer timer;
    timer.start();
    recording::DerivedChannelsWriter writer;
    writer.setThreaded(threaded);
    if (!writer.begin(RecordingFolder::ofFolder(dir.path()), {{"W", "Plus"}, {"W", "Minus"}, {"W", "Total"}}, true))
        return r;
    std::uint32_t state = 7;
    for (long long k = 0; k < samples; ++k) {
        state = state * 1664525u + 1013904223u;
        const double t = kStart + 5.0 + k * 1e-4;
        const double v = double(state >> 8) * 1e-4;
        writer.add(0, t, v);
        writer.add(2, t, v - 800.0);
    }
    const recording::DerivedChannelsResult result = writer.commit();
    r.seconds = timer.nsecsElapsed() / 1e9;
    r.cpu = cpuSeconds() - cpu;
    r.addedMiB = bench::peakResidentMiB() - before;
    r.ok = result.ok;
    r.lines = result.samplesWritten;
    return r;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    platform::setupHeapForLargeBuffers(); // as the program does
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const long long samples = argc > 1 ? std::atoll(argv[1]) : 10000000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    // One of the two ways only (for a profile of it).
    const std::string only = argc > 3 ? argv[3] : "";
    std::printf("derived channels writer, 2 channels x %lld samples; load average %.1f\n", samples, loadAverage());
    std::vector<double> seconds[2], cpu[2];
    double added = 0;
    for (int k = 0; k < rounds; ++k) {
        for (int threaded = 1; threaded >= 0; --threaded) {
            if ((only == "threaded" && !threaded) || (only == "one" && threaded))
                continue;
            const Round r = writeOnce(samples, threaded != 0);
            if (!r.ok || r.lines != 2 * samples) {
                std::fprintf(stderr, "the job failed\n");
                return 1;
            }
            std::printf("  %s: %.3f s, %.1f ns a line, CPU %.2f s, memory the job adds %.0f MB\n",
                        threaded ? "threaded" : "one thread", r.seconds, r.seconds / r.lines * 1e9, r.cpu,
                        r.addedMiB);
            seconds[threaded].push_back(r.seconds);
            cpu[threaded].push_back(r.cpu);
            if (threaded)
                added = std::max(added, r.addedMiB);
        }
    }
    const bool memoryMet = added < 200;
    if (!only.empty()) {
        const int k = only == "threaded" ? 1 : 0;
        std::printf("median: %s %.3f s (CPU %.2f s); load average %.1f\n", k ? "threaded" : "one thread",
                    median(seconds[k]), median(cpu[k]), loadAverage());
        return memoryMet ? 0 : 2;
    }
    std::printf("median: threaded %.3f s (CPU %.2f s), one thread %.3f s (CPU %.2f s): %.2f times faster;"
                " memory the job adds at most %.0f MB (goal < 200): %s; load average %.1f\n",
                median(seconds[1]), median(cpu[1]), median(seconds[0]), median(cpu[0]),
                median(seconds[0]) / median(seconds[1]), added, memoryMet ? "met" : "NOT met", loadAverage());
    return memoryMet ? 0 : 2;
}
