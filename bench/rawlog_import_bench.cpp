// Raw-log import speed: generates a log of at least 200 MB with 8 channels,
// imports it on one thread and on all cores and copies the folder with cp -r,
// alternately over several rounds (the medians count), and checks that both
// imports give the same folder.
#include "benchimport.h"
#include "platform/heap.h"
#include "recording/import/rawlogimport.h"
#include "recording/format/rawlogwriter.h"
#include "recording/output/recordingoutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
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

bool generate(const QString &path, std::uint64_t minBytes, std::uint64_t &samples)
{
    std::FILE *f = std::fopen(QFile::encodeName(path).constData(), "wb");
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

// One import in a process of its own, as the program's first: wall seconds
// and system seconds of the job, what it added to the resident memory and the
// process's peak.
struct FreshRun
{
    double seconds = 0;
    double system = 0;
    double addedMB = 0;
    double peakMB = 0;
};

double residentMB()
{
    long pages = 0, resident = 0;
    std::FILE *f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * double(::sysconf(_SC_PAGESIZE)) / 1048576.0;
}

double systemSeconds()
{
    struct rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_stime.tv_sec) + u.ru_stime.tv_usec / 1e6;
}

RawLogImportResult importInto(const QString &log, const QString &folder, int threads)
{
    RecordingOutput out;
    out.setThreadCount(threads);
    RawLogImportResult r;
    if (!out.setDestination(folder)) {
        r.writerFailed = true;
        return r;
    }
    RawLogImport job(out);
    job.setColumnWords({"Current", "Voltage", "Temperature", "Charge", "Discharge", "Total", "", "", "", ""});
    job.setLanguage("ENG");
    return job.run(log);
}

// The child's side: "fresh <log> <folder> <threads>"; prints its figures.
int freshChild(char **argv)
{
    platform::setupHeapForLargeBuffers(); // as the program does
    const QString folder = QFile::decodeName(argv[3]);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const double before = residentMB();
    const double system0 = systemSeconds();
    QElapsedTimer timer;
    timer.start();
    const RawLogImportResult r = importInto(QFile::decodeName(argv[2]), folder, std::atoi(argv[4]));
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double system = systemSeconds() - system0;
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const double peak = usage.ru_maxrss / 1024.0;
    QDir(folder).removeRecursively();
    if (r.writerFailed || r.readError || r.resultCode != 0)
        return 1;
    std::printf("%.6f %.6f %.3f %.3f %lld\n", seconds, system, peak - before, peak,
                static_cast<long long>(r.samplesWritten));
    return 0;
}

bool freshImport(const std::string &log, const std::string &folder, int threads, std::uint64_t samples,
                 FreshRun &run)
{
    const std::string command = "/proc/" + std::to_string(::getpid()) + "/exe fresh '" + log + "' '" + folder + "' "
                                + std::to_string(threads);
    std::FILE *p = popen(command.c_str(), "r");
    if (!p)
        return false;
    long long written = -1;
    const int fields = std::fscanf(p, "%lf %lf %lf %lf %lld", &run.seconds, &run.system, &run.addedMB, &run.peakMB,
                                   &written);
    const int status = pclose(p);
    if (fields != 5 || status != 0 || std::uint64_t(written) != samples) {
        std::fprintf(stderr, "import in a fresh process failed\n");
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (argc == 5 && std::string(argv[1]) == "fresh")
        return freshChild(argv);
    platform::setupHeapForLargeBuffers(); // as the program does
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

    const QString logPath = work + "/EVREC.LOG";
    std::uint64_t generated = 0;
    if (!generate(logPath, megabytes * 1000000, generated)) {
        std::fprintf(stderr, "cannot write %s\n", QFile::encodeName(logPath).constData());
        return 1;
    }
    const double inputMB = QFileInfo(logPath).size() / 1e6;

    benchpairs::sync(work); // the generated log must not be written back during the imports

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
        RecordingOutput out;
        if (!bench::openImportFolder(out, folder, work, threads[which]))
            return false;
        RawLogImport job(out);
        job.setColumnWords({"Current", "Voltage", "Temperature", "Charge", "Discharge", "Total", "", "", "", ""});
        job.setLanguage("ENG");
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
        benchpairs::sync(folder);
        run.disk = timer.nsecsElapsed() / 1e9;
        if (r.writerFailed || r.readError || r.resultCode != 0 || std::uint64_t(r.samplesWritten) != generated) {
            std::fprintf(stderr, "import failed: writer %d read %d index %d samples %lld of %llu\n", r.writerFailed,
                         r.readError, r.resultCode, static_cast<long long>(r.samplesWritten),
                         static_cast<unsigned long long>(generated));
            return false;
        }
        return true;
    };
    // cp -r of the folder all cores wrote, the yardstick: a process of its own
    // started without a shell, as from a terminal; its CPU from wait4.
    auto copy = [&](Run &run) -> bool {
        QDir(work + "/copy").removeRecursively();
        benchpairs::sync(work);
        const QString to = work + "/copy";
        QByteArray fromName = QFile::encodeName(folders[1]), toName = QFile::encodeName(to);
        char *args[] = {const_cast<char *>("cp"), const_cast<char *>("-r"), fromName.data(), toName.data(), nullptr};
        QElapsedTimer timer;
        timer.start();
        pid_t pid = 0;
        int status = 0;
        struct rusage usage = {};
        if (::posix_spawnp(&pid, "cp", nullptr, nullptr, args, environ) != 0 || ::wait4(pid, &status, 0, &usage) != pid
            || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "cp -r failed\n");
            return false;
        }
        run.seconds = timer.nsecsElapsed() / 1e9;
        run.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
            + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        benchpairs::sync(to);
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
    // round every other round so that neither side always runs after the
    // other; quiet and busy rounds interleaved. Index 0 of each pair of
    // figures is quiet, 1 busy.
    std::vector<Run> one[2], all[2], cp[2];
    std::vector<double> smallSeconds[2], smallSystem[2];
    FreshRun large[2];
    bool sameFolders = true;
    auto medianOf = [](const std::vector<Run> &runs, double Run::*field) {
        std::vector<double> v;
        for (const Run &r : runs)
            v.push_back(r.*field);
        return benchpairs::median(v);
    };
    // The CPU seconds of every round: on a shared machine one side may vary far more than the other.
    auto cpuRange = [](const std::vector<Run> &runs) {
        const auto [low, high] = std::minmax_element(runs.begin(), runs.end(), [](const Run &a, const Run &b) {
            return a.cpu < b.cpu;
        });
        char text[48];
        std::snprintf(text, sizeof text, "(%.2f-%.2f)", low->cpu, high->cpu);
        return std::string(text);
    };
    // Fresh processes importing the small log, and the large one once: a
    // process that imported before holds heap the next import reuses.
    const QString smallLog = work + "/SMALL.LOG";
    std::uint64_t smallSamples = 0;
    if (!generate(smallLog, 5000000, smallSamples)) {
        std::fprintf(stderr, "cannot write %s\n", QFile::encodeName(smallLog).constData());
        return 1;
    }
    const double smallMB = QFileInfo(smallLog).size() / 1e6;
    benchpairs::sync(work);
    auto fresh = [&](const QString &log, std::uint64_t samples, FreshRun &run) {
        return freshImport(QFile::encodeName(log).toStdString(), QFile::encodeName(work + "/fresh").toStdString(),
                           threads[1], samples, run);
    };
    printf("raw-log import, %d channels, %.1f MB, %llu samples: median of %d rounds (one thread, all cores, cp -r)\n",
           kChannels, inputMB, static_cast<unsigned long long>(generated), pairs);
    const bool ran = benchpairs::interleaveConditions(
        pairs,
        [&](const benchpairs::Condition &condition, int k) {
            const int c = condition.busy ? 1 : 0;
            Run o, a, y;
            const bool ok = k % 2 == 0 ? import(0, o) && import(1, a) && copy(y)
                                       : copy(y) && import(1, a) && import(0, o);
            if (!ok)
                return false;
            one[c].push_back(o);
            all[c].push_back(a);
            cp[c].push_back(y);
            if (k == 0)
                sameFolders = sameFolders && sameFiles(folders[0], folders[1]);
            // A small log in a fresh process: what an import costs before its first byte.
            FreshRun small;
            if (!fresh(smallLog, smallSamples, small))
                return false;
            smallSeconds[c].push_back(small.seconds);
            smallSystem[c].push_back(small.system);
            // What the large import adds to a fresh process, once per condition.
            return k != 0 || fresh(logPath, generated, large[c]);
        },
        [&](const benchpairs::Condition &condition) {
            const int c = condition.busy ? 1 : 0;
            std::uint64_t outputBytes = 0;
            for (const QFileInfo &fi : QDir(folders[1]).entryInfoList(QDir::Files))
                outputBytes += std::uint64_t(fi.size());
            std::vector<double> speedUp, cpuRatio, copyRatio, copyDiskRatio;
            for (std::size_t k = 0; k < all[c].size(); ++k) {
                speedUp.push_back(one[c][k].seconds / all[c][k].seconds);
                cpuRatio.push_back(all[c][k].cpu / one[c][k].cpu);
                copyRatio.push_back(all[c][k].seconds / cp[c][k].seconds);
                copyDiskRatio.push_back(all[c][k].disk / cp[c][k].disk);
            }
            std::printf("  one thread       %10.2f s   %8.1f MB/s input   CPU %.2f s %s\n",
                        medianOf(one[c], &Run::seconds), inputMB / medianOf(one[c], &Run::seconds),
                        medianOf(one[c], &Run::cpu), cpuRange(one[c]).c_str());
            std::printf("  %2d threads       %10.2f s   %8.1f MB/s input   CPU %.2f s %s   %6.2f M samples/s\n",
                        threads[1], medianOf(all[c], &Run::seconds), inputMB / medianOf(all[c], &Run::seconds),
                        medianOf(all[c], &Run::cpu), cpuRange(all[c]).c_str(),
                        generated / medianOf(all[c], &Run::seconds) / 1e6);
            std::printf("  read ahead on the threads: %lld segments taken as made, %lld read again in order\n",
                        static_cast<long long>(all[c][0].taken), static_cast<long long>(all[c][0].readAgain));
            std::printf("  output           %10.1f MB\n", outputBytes / 1e6);
            std::printf("  cp -r, own process %8.2f s   %8.1f MB/s  (into the page cache; min %.2f, max %.2f)   "
                        "CPU %.2f s\n",
                        medianOf(cp[c], &Run::seconds), outputBytes / 1e6 / medianOf(cp[c], &Run::seconds),
                        std::min_element(cp[c].begin(), cp[c].end(), [](const Run &x, const Run &y) {
                            return x.seconds < y.seconds;
                        })->seconds,
                        std::max_element(cp[c].begin(), cp[c].end(), [](const Run &x, const Run &y) {
                            return x.seconds < y.seconds;
                        })->seconds,
                        medianOf(cp[c], &Run::cpu));
            std::printf("  on the disk: import %.2f s (one thread %.2f s), cp -r %.2f s\n", medianOf(all[c], &Run::disk),
                        medianOf(one[c], &Run::disk), medianOf(cp[c], &Run::disk));
            const std::string on = std::string(" (") + condition.name + ")";
            if (condition.busy)
                benchpairs::verdict("all cores / one thread, faster" + on, speedUp, 1.5, false, 1.0);
            else
                benchpairs::verdict("all cores / one thread, faster" + on, speedUp, 3, false);
            benchpairs::verdict("all-cores CPU / one-thread CPU" + on, cpuRatio, 1.3, true);
            // The import ends with its recording on the disk: the yardstick is
            // a copy that is on the disk too, cp -r; sync.
            benchpairs::verdict("import / cp -r; sync (on the disk)" + on, copyDiskRatio, condition.busy ? 1.5 : 1.1,
                                true);
            std::printf("  import / cp -r into the page cache %7.3f x median (no goal)\n",
                        benchpairs::median(copyRatio));
            std::printf("  %.1f MB log in a fresh process: system time %.3f s median (min %.3f, max %.3f)\n", smallMB,
                        benchpairs::median(smallSystem[c]),
                        *std::min_element(smallSystem[c].begin(), smallSystem[c].end()),
                        *std::max_element(smallSystem[c].begin(), smallSystem[c].end()));
            benchpairs::printSeconds("5 MB import, fresh process, s" + on, smallSeconds[c], 0.1);
            const bool small = large[c].addedMB < 200;
            std::printf("  memory the import adds, fresh process: %.1f MB (peak %.1f MB; goal: < 200)  %s   load %.1f\n",
                        large[c].addedMB, large[c].peakMB, small ? "met" : "NOT met", benchpairs::load1());
        });
    if (!ran)
        return 1;
    std::printf("  folders of one thread and all cores the same (goal: yes)  %s\n", sameFolders ? "met" : "NOT met");

    QDir(work).removeRecursively();
    return 0;
}
