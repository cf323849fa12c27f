// Raw-log import speed: generates a log of at least 200 MB with 8 channels,
// imports it on one thread and on all cores and copies the folder with cp -r,
// alternately over several rounds (the medians count), and checks that both
// imports give the same folder.
#include "benchpairs.h"
#include "platform/heap.h"
#include "recording/rawlogimport.h"
#include "recording/rawlogwriter.h"
#include "recording/recordingoutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace recording;

namespace {

constexpr int kChannels = 8;

bool generate(const std::string &path, std::uint64_t minBytes, std::uint64_t &samples)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    RawLogWriter w;
    w.time(2013, 7, 4, 9, 5, 0);
    w.breakRecord(1);
    const char *units[kChannels] = {"A", "V", "Cels", "Ah", "Ah", "Ah", "A", "V"};
    for (int c = 0; c < kChannels; ++c) {
        w.scale(c, 1, 1000, units[c]);
        w.name(c, "Channel " + std::to_string(c));
    }
    std::uint64_t written = 0;
    std::uint32_t tick = 0;
    std::uint32_t state = 12345;
    samples = 0;
    bool ok = true;
    while (written < minBytes && ok) {
        for (int i = 0; i < 8192; ++i) {
            tick += 33; // about 1 kHz per channel
            for (int c = 0; c < kChannels; ++c) {
                state = state * 1664525u + 1013904223u;
                // A slowly varying signal with noise, as a logger records it.
                const std::int32_t value = std::int32_t((tick >> 6) % 200000) - 100000 + std::int32_t(state >> 22);
                w.sample(c, value, int(c % 4), tick);
                ++samples;
            }
        }
        written += w.bytes().size();
        ok = w.drainTo(f);
    }
    return std::fclose(f) == 0 && ok;
}

// True when both folders hold the same files with the same bytes.
bool sameFiles(const QString &a, const QString &b)
{
    const QStringList names = QDir(a).entryList(QDir::Files);
    if (names != QDir(b).entryList(QDir::Files))
        return false;
    for (const QString &name : names) {
        QFile fa(a + "/" + name);
        QFile fb(b + "/" + name);
        if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
            return false;
        while (!fa.atEnd()) {
            if (fa.read(1 << 20) != fb.read(1 << 20))
                return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    platform::setupHeapForLargeBuffers(); // as the program does
    std::setlocale(LC_NUMERIC, "C");
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath() + "/bench-data";
    const std::uint64_t megabytes = argc > 2 ? std::stoull(argv[2]) : 200;
    // Rounds; "threads=N" instead runs one import on N threads (for a profiler),
    // and a fourth argument "warm=K" first K uncounted imports on one thread and on
    // N threads each, as the rounds leave the process.
    const std::string third = argc > 3 ? argv[3] : "";
    const int onlyThreads = third.rfind("threads=", 0) == 0 ? std::stoi(third.substr(8)) : 0;
    const std::string fourth = argc > 4 ? argv[4] : "";
    const int warmRounds = fourth.rfind("warm=", 0) == 0 ? std::stoi(fourth.substr(5)) : 0;
    const int pairs = onlyThreads == 0 && !third.empty() ? std::max(1, std::stoi(third)) : 5;
    QDir(work).removeRecursively();
    QDir().mkpath(work + "/recording");

    const std::string logPath = (work + "/EVREC.LOG").toStdString();
    std::uint64_t generated = 0;
    if (!generate(logPath, megabytes * 1000000, generated)) {
        std::fprintf(stderr, "cannot write %s\n", logPath.c_str());
        return 1;
    }
    const double inputMB = QFileInfo(QString::fromStdString(logPath)).size() / 1e6;

    benchpairs::sync(work.toStdString()); // the generated log must not be written back during the imports

    int threads[2] = {1, RecordingOutput::defaultThreadCount()};
    const QString folders[2] = {work + "/recording1", work + "/recording"};
    // One import into its folder: wall and CPU seconds (every thread), and on the disk.
    struct Run
    {
        double seconds = 0;
        double cpu = 0;
        double disk = 0;
        std::int64_t taken = 0;     // segments read ahead and taken
        std::int64_t readAgain = 0; // and read again in order
    };
    bool counted = true; // perf counts this import
    auto import = [&](int which, Run &run) -> bool {
        const QString &folder = folders[which];
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        benchpairs::sync(work.toStdString());
        RecordingOutput out;
        out.setThreadCount(threads[which]);
        if (!out.setDestination(folder.toStdString())) {
            std::fprintf(stderr, "cannot open the destination\n");
            return false;
        }
        RawLogImport job(out);
        job.setColumnWords({"Current", "Voltage", "Temperature", "Charge", "Discharge", "Total", "", "", "", "", "ENG"});
        if (counted)
            benchpairs::perfControl(true);
        const double cpu0 = benchpairs::cpuSeconds();
        QElapsedTimer timer;
        timer.start();
        const RawLogImportResult r = job.run(logPath);
        run.seconds = timer.nsecsElapsed() / 1e9;
        run.cpu = benchpairs::cpuSeconds() - cpu0;
        if (counted)
            benchpairs::perfControl(false);
        run.taken = r.segmentsTaken;
        run.readAgain = r.segmentsReadAgain;
        benchpairs::sync(folder.toStdString());
        run.disk = timer.nsecsElapsed() / 1e9;
        if (r.writerFailed || r.readError || r.resultCode != 0 || std::uint64_t(r.samplesWritten) != generated) {
            std::fprintf(stderr, "import failed: writer %d read %d index %d samples %lld of %llu\n", r.writerFailed,
                         r.readError, r.resultCode, static_cast<long long>(r.samplesWritten),
                         static_cast<unsigned long long>(generated));
            return false;
        }
        return true;
    };
    // cp -r of the folder all cores wrote, as a whole process.
    auto copy = [&](Run &run) -> bool {
        QDir(work + "/copy").removeRecursively();
        benchpairs::sync(work.toStdString());
        const double cpu0 = benchpairs::childCpuSeconds();
        QElapsedTimer timer;
        timer.start();
        const std::string cp = "cp -r '" + folders[1].toStdString() + "' '" + (work + "/copy").toStdString() + "'";
        if (std::system(cp.c_str()) != 0) {
            std::fprintf(stderr, "cp -r failed\n");
            return false;
        }
        run.seconds = timer.nsecsElapsed() / 1e9;
        run.cpu = benchpairs::childCpuSeconds() - cpu0;
        benchpairs::sync((work + "/copy").toStdString());
        run.disk = timer.nsecsElapsed() / 1e9;
        return true;
    };

    // Profiling: one import with the threads given, nothing else.
    if (onlyThreads > 0) {
        threads[1] = onlyThreads;
        counted = false;
        for (int k = 0; k < warmRounds; ++k) {
            Run warm;
            if (!import(0, warm) || !import(1, warm))
                return 1;
        }
        counted = true;
        threads[0] = onlyThreads;
        Run run;
        if (!import(0, run))
            return 1;
        std::printf("one import, %d threads: %.2f s, %.2f s CPU, segments taken %lld, read again %lld\n", onlyThreads,
                    run.seconds, run.cpu, static_cast<long long>(run.taken), static_cast<long long>(run.readAgain));
        QDir(work).removeRecursively();
        return 0;
    }

    // Rounds of one thread, all cores and cp -r of the folder, the order turned
    // round every other round so that neither side always runs after the other.
    const std::size_t rounds = std::size_t(pairs);
    std::vector<Run> one(rounds), all(rounds), cp(rounds);
    bool sameFolders = true;
    for (int k = 0; k < pairs; ++k) {
        const bool ok = k % 2 == 0 ? import(0, one[std::size_t(k)]) && import(1, all[std::size_t(k)]) && copy(cp[std::size_t(k)])
                                   : copy(cp[std::size_t(k)]) && import(1, all[std::size_t(k)]) && import(0, one[std::size_t(k)]);
        if (!ok)
            return 1;
        if (k == 0)
            sameFolders = sameFiles(folders[0], folders[1]);
    }
    std::uint64_t outputBytes = 0;
    for (const QFileInfo &fi : QDir(folders[1]).entryInfoList(QDir::Files))
        outputBytes += std::uint64_t(fi.size());

    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);

    auto medianOf = [](const std::vector<Run> &runs, double Run::*field) {
        std::vector<double> v;
        for (const Run &r : runs)
            v.push_back(r.*field);
        return benchpairs::median(v);
    };
    std::vector<double> speedUp, cpuRatio, copyRatio, copyDiskRatio;
    for (int k = 0; k < pairs; ++k) {
        speedUp.push_back(one[std::size_t(k)].seconds / all[std::size_t(k)].seconds);
        cpuRatio.push_back(all[std::size_t(k)].cpu / one[std::size_t(k)].cpu);
        copyRatio.push_back(all[std::size_t(k)].seconds / cp[std::size_t(k)].seconds);
        copyDiskRatio.push_back(all[std::size_t(k)].disk / cp[std::size_t(k)].disk);
    }
    std::printf("raw-log import, %d channels, median of %d rounds (one thread, all cores, cp -r)\n", kChannels, pairs);
    std::printf("  input            %10.1f MB, %llu samples\n", inputMB, static_cast<unsigned long long>(generated));
    // The CPU seconds of every round: on a shared machine one side may vary far more than the other.
    auto cpuRange = [](const std::vector<Run> &runs) {
        const auto [low, high] = std::minmax_element(runs.begin(), runs.end(), [](const Run &a, const Run &b) {
            return a.cpu < b.cpu;
        });
        char text[48];
        std::snprintf(text, sizeof text, "(%.2f-%.2f)", low->cpu, high->cpu);
        return std::string(text);
    };
    std::printf("  one thread       %10.2f s   %8.1f MB/s input   CPU %.2f s %s\n", medianOf(one, &Run::seconds),
                inputMB / medianOf(one, &Run::seconds), medianOf(one, &Run::cpu), cpuRange(one).c_str());
    std::printf("  %2d threads       %10.2f s   %8.1f MB/s input   CPU %.2f s %s   %6.2f M samples/s\n", threads[1],
                medianOf(all, &Run::seconds), inputMB / medianOf(all, &Run::seconds), medianOf(all, &Run::cpu),
                cpuRange(all).c_str(), generated / medianOf(all, &Run::seconds) / 1e6);
    std::printf("  read ahead on the threads: %lld segments taken as made, %lld read again in order\n",
                static_cast<long long>(all[0].taken), static_cast<long long>(all[0].readAgain));
    std::printf("  folders of one thread and all cores the same: %s\n", sameFolders ? "yes" : "NO");
    std::printf("  output           %10.1f MB\n", outputBytes / 1e6);
    std::printf("  cp -r            %10.2f s   %8.1f MB/s  (into the page cache)   CPU %.2f s\n",
                medianOf(cp, &Run::seconds), outputBytes / 1e6 / medianOf(cp, &Run::seconds), medianOf(cp, &Run::cpu));
    std::printf("  on the disk: import %.2f s (one thread %.2f s), cp -r %.2f s\n", medianOf(all, &Run::disk),
                medianOf(one, &Run::disk), medianOf(cp, &Run::disk));
    benchpairs::verdict("all cores / one thread, faster", speedUp, 3, false);
    benchpairs::verdict("all-cores CPU / one-thread CPU", cpuRatio, 1.3, true);
    benchpairs::verdict("import / cp -r (page cache)", copyRatio, 2, true);
    std::printf("  import / cp -r on the disk %7.3f x median (no goal)\n", benchpairs::median(copyDiskRatio));
    const double peak = usage.ru_maxrss / 1024.0;
    std::printf("  peak memory      %10.1f MB (goal: < 200)  %s\n", peak, peak < 200 ? "met" : "NOT met");
    std::printf("  folders the same (goal: yes)  %s\n", sameFolders ? "met" : "NOT met");

    QDir(work).removeRecursively();
    return 0;
}
