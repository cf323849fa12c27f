// The math tool's calculation and the functions dialog's engine on the
// level-of-detail benchmark recording (8 channels x 10,000,000 samples from
// our import): loading a channel from its part files (goal at least
// 200 MB/s), the rolling mean with N = 1,000 and N = 1,000,000 (goal: the
// second within 1.2 times the first), and charge, power and energy in both
// tools as the user gets them: read, computed and written into the
// recording as new channels (a shadow folder beside the cached recording),
// each against reading the current channel's part files once on one thread,
// quiet and with half of the CPUs kept busy: wall time (goal at most 2 quiet,
// 3 busy) and CPU time (goal at most 4), the medians of alternating pairs;
// and the memory the job adds (goal below 200 MB): the peak resident memory
// of a fresh process running the job once minus that of the same process
// doing everything but the job.
// Every step runs and prints its verdict; the exit code is 2 when a goal is
// missed, 1 when a run failed.
// Usage: bench_mathcalc [cache folder] [charge|power|energy]: with an
// operation named, only that one's jobs run (for profiling).
// bench_mathcalc <cache folder> --memory <operation> <0 dialog|1 math tool|idle>
// is the fresh process of the memory figure.
#include "benchpairs.h"
#include "benchrecording.h"
#include "benchwindowread.h"

#include "analysis/chargeengines.h"
#include "mathtool/blockoperations.h"
#include "mathtool/calculation.h"
#include "mathtool/performcalculation.h"
#include "recording/import/derivedchannels.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}


double loadAverage()
{
    std::ifstream f("/proc/loadavg");
    double one = -1;
    f >> one;
    return one;
}

const char *verdict(bool met)
{
    return met ? "met" : "NOT met";
}

struct Operation
{
    const char *name;
    int kind;
    analysis::FunctionMode mode;
};
const Operation kOperations[] = {{"charge", calc::AmpHour, analysis::FunctionMode::Charge},
                                 {"power", calc::Power, analysis::FunctionMode::Power},
                                 {"energy", calc::Energy, analysis::FunctionMode::Energy}};

DiagramSnapshot diagram(int kind, DiagramCheck *check)
{
    CalculationChannel ci, cv;
    ci.title = "I";
    ci.unit = "A";
    cv.title = "U";
    cv.unit = "V";
    DiagramSnapshot d;
    auto addBlock = [&d](int k, const QString &description) {
        DiagramSnapshot::Block b;
        b.kind = k;
        b.description = description;
        d.blocks << b;
        return d.blocks.size() - 1;
    };
    auto link = [&d](int a, int b) {
        d.arrows << DiagramSnapshot::Link{a, b};
        d.blocks[a].arrows << d.arrows.size() - 1;
        d.blocks[b].arrows << d.arrows.size() - 1;
    };
    const int ia = addBlock(calc::Input, "CH1:I");
    const int block = addBlock(kind, QString()), out = addBlock(calc::Output, QString());
    link(ia, block);
    if (kind != calc::AmpHour)
        link(addBlock(calc::Input, "CH2:U"), block);
    link(block, out);
    *check = checkDiagram(d, {ci, cv});
    return d;
}

// The inputs of a job and where it writes.
struct JobFiles
{
    QString folder, shadow;
    QStringList current, voltage;
};

// One job, read to written, in the functions dialog or the math tool; false
// when it failed.
bool runJob(const Operation &op, bool mathTool, const JobFiles &f, long long &lines)
{
    recording::DerivedTarget target;
    target.folder = f.shadow;
    target.named = false;
    target.channels = {{0, "Positive"}, {1, "Negative"}, {2, "Total"}};
    if (!mathTool) {
        const analysis::FunctionInput in{f.current, -1e300, 1e300, false, 1.0};
        const analysis::FunctionInput u{f.voltage, -1e300, 1e300, false, 1.0};
        const auto r = analysis::writeFunctionsIntoRecording(op.mode, in, u, true, target);
        lines = r.written.samplesWritten;
        return r.code == analysis::FunctionsResult::Code::Done;
    }
    DiagramCheck check;
    const DiagramSnapshot d = diagram(op.kind, &check);
    PerformCalculation calc(true);
    calc.addInputChannel(f.current, -1e300, 1e300, "A", "CH1:I");
    if (op.kind != calc::AmpHour)
        calc.addInputChannel(f.voltage, -1e300, 1e300, "V", "CH2:U");
    calc.setDiagram(d);
    calc.setNodeList(check.order);
    calc.setDestination(target);
    calc.start();
    calc.wait();
    lines = calc.written().samplesWritten;
    return calc.error() == 0;
}

// The fresh process of the memory figure: everything a job needs, and the
// job once unless `which` is "idle".
int memoryChild(const Operation &op, const QString &which, const JobFiles &f)
{
    if (!bench::resetShadowRecording(f.folder, f.shadow))
        return 1;
    long long lines = 0;
    const bool ok = which == QLatin1String("idle") || runJob(op, which == QLatin1String("1"), f, lines);
    bench::resetShadowRecording(f.folder, f.shadow);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    const bench::LodBenchmark lod(argc, argv, bench::LodBenchmark::Heap::AsTheProgram);
    QStringList current, voltage;
    if (lod.folder.isEmpty() || !bench::currentAndVoltageFiles(lod.folder, false, current, voltage))
        return 1;
    if (argc == 5 && QByteArray(argv[2]) == "--memory") {
        for (const Operation &op : kOperations)
            if (QByteArray(argv[3]) == op.name)
                return memoryChild(op, QString::fromLatin1(argv[4]),
                                   {lod.folder, lod.cache + "/lod-8x10M/derived-shadow", current, voltage});
        return 1;
    }
    bool allMet = true;
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

    // Loading one channel.
    qint64 bytes = 0;
    for (const QString &f : current)
        bytes += QFileInfo(f).size();
    QVector<double> times, values;
    QElapsedTimer timer;
    timer.start();
    if (only.isEmpty()) {
        const ChannelLoad load = loadChannel(current, -1e300, 1e300, true, times, values);
        const double loadS = timer.nsecsElapsed() / 1e9;
        if (load.status != ChannelLoad::Loaded) {
            std::fprintf(stderr, "loading failed: %s line %d %s\n", qPrintable(load.path), load.line,
                         qPrintable(load.reason));
            return 1;
        }
        const double rate = bytes / 1e6 / loadS;
        const bool loadMet = rate >= 200.0;
        allMet = allMet && loadMet;
        std::printf("loading channel 0: %d part files, %.1f MB, %d samples in %.3f s: %.0f MB/s (goal >= 200 MB/s: %s);"
                    " peak memory %.0f MB\n",
                    current.size(), bytes / 1e6, values.size(), loadS, rate, verdict(loadMet), peakMegabytes());

        // Rolling means on the loaded channel, the two depths alternately.
        {
            const int depths[2] = {1000, 1000000};
            std::vector<double> ratios;
            double seconds[2] = {0, 0};
            for (int k = 0; k < 5; ++k) {
                for (int j = 0; j < 2; ++j) {
                    const int d = k % 2 == 0 ? j : 1 - j;
                    CalculationNode node;
                    timer.restart();
                    blockops::calculateRollingMean({times, values}, depths[d], 2, node, blockops::Reporter());
                    seconds[d] = timer.nsecsElapsed() / 1e9;
                }
                ratios.push_back(seconds[1] / seconds[0]);
            }
            std::printf("rolling mean over %d samples, N = 1000: %.3f s, N = 1000000: %.3f s (the last pair)\n",
                        values.size(), seconds[0], seconds[1]);
            allMet = benchpairs::verdict("rolling mean N = 1000000 / N = 1000", ratios, 1.2, true) && allMet;
        }
    }
    times = QVector<double>();
    values = QVector<double>();
    bool ran = true;

    // Reading the current channel's part files once.
    auto readOnce = [&current]() { return bench::readAllSamples(current, true); };
    const double checksum = readOnce(); // the page cache holds the files from here on
    std::printf("reading channel 0's part files once: sum %.6g; load average %.1f\n", checksum, loadAverage());

    // The jobs write into a shadow of the recording, set back before every run.
    const QString shadow = lod.cache + "/lod-8x10M/derived-shadow";
    if (!bench::makeShadowRecording(lod.folder, shadow)) {
        std::fprintf(stderr, "cannot prepare %s\n", qPrintable(shadow));
        return 1;
    }

    const JobFiles files{lod.folder, shadow, current, voltage};
    constexpr int kPairs = 5;
    benchpairs::forEachCondition([&](const benchpairs::Condition &condition) {
        for (const Operation &op : kOperations) {
            if (!only.isEmpty() && only != QLatin1String(op.name))
                continue;
            for (const bool mathTool : {false, true}) {
                DiagramCheck check;
                diagram(op.kind, &check);
                if (mathTool && !check.ok()) {
                    std::fprintf(stderr, "%s diagram refused: %s\n", op.name,
                                 qPrintable(check.messageKeys.join(' ')));
                    ran = false;
                    continue;
                }
                long long lines = 0;
                // One job, read to written; false when it failed. CPU seconds
                // of every thread: the work itself, whatever the load.
                auto job = [&](double &seconds, double &cpu) {
                    if (!bench::resetShadowRecording(lod.folder, shadow))
                        return false;
                    benchpairs::sync(shadow);
                    const double cpu0 = benchpairs::cpuSeconds();
                    QElapsedTimer t;
                    t.start();
                    const bool ok = runJob(op, mathTool, files, lines);
                    seconds = t.nsecsElapsed() / 1e9;
                    cpu = benchpairs::cpuSeconds() - cpu0;
                    return ok;
                };
                auto read = [&](double &seconds, double &cpu) {
                    benchpairs::sync(shadow);
                    const double cpu0 = benchpairs::cpuSeconds();
                    QElapsedTimer t;
                    t.start();
                    readOnce();
                    seconds = t.nsecsElapsed() / 1e9;
                    cpu = benchpairs::cpuSeconds() - cpu0;
                };
                std::vector<double> ratios, cpuRatios, jobs, jobCpus;
                bool ok = true;
                for (int k = 0; k < kPairs && ok; ++k) {
                    double r = 0, rCpu = 0, j = 0, jCpu = 0;
                    if (k % 2 == 0) {
                        read(r, rCpu);
                        ok = job(j, jCpu);
                    } else {
                        ok = job(j, jCpu);
                        read(r, rCpu);
                    }
                    if (ok) {
                        ratios.push_back(j / r);
                        cpuRatios.push_back(jCpu / rCpu);
                        jobs.push_back(j);
                        jobCpus.push_back(jCpu);
                    }
                }
                ran = ran && ok;
                char what[96];
                const char *tool = mathTool ? "math tool" : "functions dialog";
                std::snprintf(what, sizeof what, "%s %s, to the recording (%s)", tool, op.name, condition.name);
                const bool fast = benchpairs::verdict(what, ratios, condition.busy ? 3.0 : 2.0, true);
                std::snprintf(what, sizeof what, "%s %s CPU / the read's CPU (%s)", tool, op.name, condition.name);
                const bool lean = benchpairs::verdict(what, cpuRatios, 4.0, true);
                allMet = allMet && fast && lean;
                std::printf("    %lld lines written in %.3f s, CPU %.2f s (medians)\n", lines, benchpairs::median(jobs),
                            benchpairs::median(jobCpus));
                if (condition.busy)
                    continue;
                // The memory in fresh processes: this one keeps freed heap for
                // reuse. Once, when quiet.
                double peak = 0;
                const std::string which = mathTool ? "1" : "0";
                const double added = benchpairs::memoryJobAdds({lod.cache.toStdString(), "--memory", op.name, which},
                                                               {lod.cache.toStdString(), "--memory", op.name, "idle"},
                                                               &peak);
                ran = ran && added >= 0;
                const bool small = added >= 0 && added < 200.0;
                allMet = allMet && small;
                std::printf("    memory the job adds %.0f MB (goal < 200): %s; peak resident of the job's fresh "
                            "process %.0f MB\n",
                            added, verdict(small), peak);
            }
        }
    });
    bench::resetShadowRecording(lod.folder, shadow);
    std::printf("peak memory of the whole run %.0f MB\n", peakMegabytes());
    return !ran ? 1 : allMet ? 0 : 2;
}
