// Jobs the other benchmarks leave out, quiet and busy alternately:
// - deleting one channel (its part files of every level and its entries in
//   the index and the dictionary) from a recording of 8 channels x 1,000,000
//   samples, a fresh copy of it before every run (goal: median under 1 s);
// - the settings save: one changed key written into the program's settings
//   file (read, merged, replaced and synced under its lock), 20 saves per
//   run (goal: median under 50 ms per save).
// Each figure with the CPU time of the runs (all threads).
// Usage: bench_jobs [cache folder]
#include "benchpairs.h"
#include "benchrecording.h"

#include "core/inisettings.h"
#include "recording/output/deletefileshandler.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

bool copyFolder(const QString &from, const QString &to)
{
    QDir(to).removeRecursively();
    if (!QDir().mkpath(to))
        return false;
    for (const QString &name : QDir(from).entryList(QDir::Files)) {
        if (!QFile::copy(from + "/" + name, to + "/" + name))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const bench::BenchmarkApplication app(argc, argv);
    const QString cache = bench::cacheFolder(argc, argv);
    QString source = bench::lodRecording(cache, 8, 1000000);
    if (source.isEmpty())
        return 1;
    if (source.endsWith(QLatin1Char('/')))
        source.chop(1);
    QTemporaryDir work(cache + "/jobs-XXXXXX");
    if (!work.isValid())
        return 1;
    bool met = true;

    // ---- Deleting channel 3 from a fresh copy.
    const QString folder = work.path() + "/recording";
    int files = 0;
    std::vector<double> cpu;
    const auto deletion = benchpairs::alternateConditions(5, [&](const benchpairs::Condition &) {
        if (!copyFolder(source, folder))
            return -1.0;
        benchpairs::sync(folder);
        const QStringList names = QDir(folder).entryList(QDir::Files);
        files = names.size();
        const double cpu0 = benchpairs::cpuSeconds();
        QElapsedTimer timer;
        timer.start();
        const ChannelDeletionResult r =
            deleteChannelFiles(folder, names, {ChannelToDelete{"CHANNEL_3", "CHANNEL_3", "3"}}, [](int, int, int) {});
        const double ms = timer.nsecsElapsed() / 1e6;
        cpu.push_back((benchpairs::cpuSeconds() - cpu0) * 1e3);
        if (r.error != 0 || !r.indexChanged || QFile::exists(folder + "/CHANNEL_3.0_0")) {
            std::fprintf(stderr, "the deletion failed (error %d)\n", r.error);
            return -1.0;
        }
        return ms;
    });
    met = benchpairs::printFigures("delete one channel of 8 x 1000000", deletion, 1000, 1500, "ms") && met;
    std::printf("    %d files in the folder; CPU %.1f ms median (min %.1f, max %.1f)\n", files,
                benchpairs::median(cpu), *std::min_element(cpu.begin(), cpu.end()),
                *std::max_element(cpu.begin(), cpu.end()));
    QDir(folder).removeRecursively();

    // ---- The settings save.
    const QString base = work.path() + "/base";
    QDir().mkpath(base + "/Ini");
    if (!QFile::copy(QStringLiteral(EVRIN_DIST_DIR "/Ini/EvrinViewer.ini"), base + "/Ini/EvrinViewer.ini"))
        return 1;
    IniSettings settings(base, QString());
    constexpr int kSaves = 20;
    int counter = 0;
    bool saved = true;
    cpu.clear();
    const auto saves = benchpairs::alternateConditions(5, [&](const benchpairs::Condition &) {
        const double cpu0 = benchpairs::cpuSeconds();
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kSaves; ++i) {
            settings.setNumberValue(QStringLiteral("JumpLevelDecision"), 6000 + (++counter % 1000));
            saved = settings.save() && saved;
        }
        cpu.push_back((benchpairs::cpuSeconds() - cpu0) * 1e3 / kSaves);
        return saved ? timer.nsecsElapsed() / 1e6 / kSaves : -1.0;
    });
    if (!saved)
        std::fprintf(stderr, "a save failed: %s\n", qPrintable(settings.errorString()));
    met = benchpairs::printFigures("settings save, one key", saves, 50, 80, "ms") && met;
    std::printf("    CPU %.2f ms per save median (min %.2f, max %.2f)\n", benchpairs::median(cpu),
                *std::min_element(cpu.begin(), cpu.end()), *std::max_element(cpu.begin(), cpu.end()));
    return !saved ? 1 : met ? 0 : 2;
}
