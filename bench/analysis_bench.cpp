// The charge, power and energy engines on the level-of-detail benchmark
// recording (8 channels x 10,000,000 samples): the functions dialog's charge
// (current channel 0), power and energy (with voltage channel 1, both inputs
// streamed together) over whole channels, the three series written into the
// recording as they are computed (a shadow folder beside the cached
// recording), each timed against one read of the current channel on one
// thread: alternating pairs, quiet and with half of the CPUs kept busy, the
// medians of wall time and CPU time against the read's. Then the interval
// charge of the mean dialog over the whole current channel. Prints samples
// per second per input and the peak memory of each run. First, the read
// pinned to each CPU in turn: how even the CPUs are, for reading the ratios.
// Usage: bench_analysis [cache folder] [pairs] [charge|power|energy: that job only]
#include "benchpairs.h"
#include "benchrecording.h"

#include "analysis/functionsrawdata.h"
#include "analysis/meanhandler.h"
#include "analysis/windowreader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

const char *verdict(bool met)
{
    return met ? "met" : "NOT met";
}

struct Timing
{
    double seconds = 0;
    double cpu = 0;
    long long samples = 0;
    long long lines = 0;
    double peakMiB = 0;
};

} // namespace

int main(int argc, char **argv)
{
    const bench::LodBenchmark lod(argc, argv, bench::LodBenchmark::Heap::AsTheProgram);
    QStringList current, voltage;
    if (lod.folder.isEmpty() || !bench::currentAndVoltageFiles(lod.folder, true, current, voltage))
        return 1;
    std::printf("channel 0: %d part files, channel 1: %d part files\n", current.size(), voltage.size());

    // Warm the page cache once so that both runs read from memory.
    {
        MeanHandler warm(true);
        warm.setFinishPause(0);
        warm.addJob(current, -1e12, 1e12);
        warm.addJob(voltage, -1e12, 1e12);
        warm.start();
        warm.wait();
    }

    const QString shadow = lod.cache + "/lod-8x10M/derived-shadow";
    if (!bench::makeShadowRecording(lod.folder, shadow)) {
        std::fprintf(stderr, "cannot prepare %s\n", qPrintable(shadow));
        return 1;
    }
    const int pairs = argc > 2 ? std::max(5, std::atoi(argv[2])) : 5;
    const std::string only = argc > 3 ? argv[3] : "";
    bool ran = true;
    auto readOnce = [&](Timing &t) {
        benchpairs::sync(shadow);
        const double cpu = benchpairs::cpuSeconds();
        QElapsedTimer timer;
        timer.start();
        analysis::WindowReader reader(current, -1e12, 1e12, true, false);
        analysis::WindowSample sample;
        double sum = 0;
        long long n = 0;
        while (reader.next(sample)) {
            sum += sample.value;
            ++n;
        }
        t.seconds = timer.nsecsElapsed() / 1e9;
        t.cpu = benchpairs::cpuSeconds() - cpu;
        t.samples = n;
        return n == bench::kLodSamplesPerChannel && std::isfinite(sum);
    };
    auto jobOnce = [&](int mode, Timing &t) {
        bench::resetShadowRecording(lod.folder, shadow);
        benchpairs::sync(shadow);
        bench::resetPeakResident();
        const double cpu = benchpairs::cpuSeconds();
        QElapsedTimer timer;
        benchpairs::perfControl(true);
        timer.start();
        FunctionsRawData job(mode, 1.0f, 1.0f, true, false, false);
        job.setFiles(current, mode == 0 ? QStringList() : voltage, -1e12, 1e12, -1e12, 1e12);
        recording::DerivedTarget target;
        target.folder = shadow;
        target.channels = {{0, "Plus"}, {1, "Minus"}, {2, "Total"}};
        job.setDestination(target);
        int code = -2;
        QObject::connect(&job, &FunctionsRawData::finishedCalcFunc, [&code](int c) { code = c; });
        job.start();
        job.wait();
        QCoreApplication::processEvents();
        t.seconds = timer.nsecsElapsed() / 1e9;
        t.cpu = benchpairs::cpuSeconds() - cpu;
        benchpairs::perfControl(false);
        t.samples = job.written().channels.empty() ? 0 : job.written().channels.back().samples;
        t.lines = job.written().samplesWritten;
        t.peakMiB = bench::peakResidentMiB();
        return code == FunctionsRawData::Done;
    };
    // The read is the yardstick of every ratio below, and it runs on one CPU:
    // on a virtual machine some CPUs may run it much slower than others at
    // the time (their host cores shared), so the ratios move with where the
    // read and the job's threads happen to run. Shown once, for reading the
    // figures; no goal.
    {
        cpu_set_t allowed;
        if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
            std::vector<double> perCpu;
            std::printf("  one-thread read pinned to each CPU in turn (CPU s):");
            for (int c = 0; c < CPU_SETSIZE; ++c) {
                if (!CPU_ISSET(c, &allowed))
                    continue;
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(c, &one);
                if (::sched_setaffinity(0, sizeof one, &one) != 0)
                    continue;
                Timing read;
                if (readOnce(read)) {
                    perCpu.push_back(read.cpu);
                    std::printf(" %d: %.2f", c, read.cpu);
                }
            }
            ::sched_setaffinity(0, sizeof allowed, &allowed);
            if (!perCpu.empty())
                std::printf("; slowest / fastest %.2f\n",
                            *std::max_element(perCpu.begin(), perCpu.end())
                                / *std::min_element(perCpu.begin(), perCpu.end()));
            else
                std::printf(" none\n");
        }
    }
    benchpairs::forEachCondition([&](const benchpairs::Condition &condition) {
        for (const int mode : {0, 1, 2}) {
            const char *name = mode == 0 ? "charge" : mode == 1 ? "power" : "energy";
            if (!only.empty() && only != name)
                continue;
            std::vector<double> wall, cpu, seconds;
            Timing last;
            for (int k = 0; k < pairs && ran; ++k) {
                Timing read, job;
                // The order turns round every other pair.
                const bool ok = k % 2 == 0 ? readOnce(read) && jobOnce(mode, job)
                                           : jobOnce(mode, job) && readOnce(read);
                if (!ok) {
                    std::fprintf(stderr, "the %s job or the read failed\n", name);
                    ran = false;
                    break;
                }
                wall.push_back(job.seconds / read.seconds);
                cpu.push_back(job.cpu / read.cpu);
                seconds.push_back(job.seconds);
                std::printf("    pair %d: %s %.2f s (CPU %.2f s), read %.2f s (CPU %.2f s)\n", k + 1, name,
                            job.seconds, job.cpu, read.seconds, read.cpu);
                last = job;
            }
            if (!ran)
                return;
            const double rate = double(last.samples) / benchpairs::median(seconds);
            std::printf("  %s (seconds x axis): %lld samples per input, %lld lines written, %.2f M samples/s per "
                        "input (goal 5: %s); peak memory %.0f MiB\n",
                        name, last.samples, last.lines, rate / 1e6, verdict(rate >= 5e6), last.peakMiB);
            benchpairs::verdict(std::string(name) + " wall / one read (" + condition.name + ")", wall,
                                condition.busy ? 3.0 : 2.0, true);
            benchpairs::verdict(std::string(name) + " CPU / the read's CPU (" + condition.name + ")", cpu, 4.0, true);
        }
    });
    bench::resetShadowRecording(lod.folder, shadow);

    bench::resetPeakResident();
    const double before = bench::residentMiB();
    MeanHandler mean(true);
    mean.setFinishPause(0);
    mean.addJob(current, -1e12, 1e12);
    QElapsedTimer t;
    t.start();
    mean.start();
    mean.wait();
    const double s = t.nsecsElapsed() / 1e9;
    const double rate = double(bench::kLodSamplesPerChannel) / s;
    const bool met = rate >= 5e6;
    std::printf("interval charge over channel 0: %.2f s, %.2f M samples/s (goal 5: %s); charge %s Ah, "
                "mean current %s A; peak memory %.0f MiB (%.0f MiB before)\n",
                s, rate / 1e6, verdict(met), qPrintable(MeanHandler::jobParts(mean.chargeText()).value(0)),
                qPrintable(MeanHandler::jobParts(mean.currentText()).value(0)), bench::peakResidentMiB(), before);
    // The verdicts are printed; only a run that failed fails the script.
    return ran ? 0 : 1;
}
