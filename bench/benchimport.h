#pragma once

// What the import benchmarks share: their work folder, the output of each
// timed import, and the figures of the pairs against the other tool.
#include "benchpairs.h"

#include "recording/output/recordingoutput.h"

#include <QDir>
#include <QString>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// The work folder of an import benchmark, emptied: its first argument, else
// `name` in the current folder.
inline QString emptyWorkFolder(int argc, char **argv, const char *name)
{
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath() + "/" + name;
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    return work;
}

// Points `out` at `folder`, emptied, for an import on `threads` threads; what
// is still to be written under `work` goes to the disk first, so that it is
// not billed to the import. False, after saying so, when it cannot.
inline bool openImportFolder(recording::RecordingOutput &out, const QString &folder, const QString &work, int threads)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    benchpairs::sync(work);
    out.setThreadCount(threads);
    if (!out.setDestination(folder)) {
        std::fprintf(stderr, "cannot open the destination\n");
        return false;
    }
    return true;
}

// How an import benchmark prints its pairs: `items` (of `unit`, as "rows/s")
// in the input of `inputMB`, MB/s printed when `perMB`; the other tool is
// `tool`'s `reader`, its ratio held against `goal`.
struct ImportFigures
{
    double items;
    const char *unit;
    double inputMB;
    bool perMB;
    int threads;
    const char *tool;
    const char *reader;
    double goal;
};

// One condition's figures: the one-thread and all-cores imports, then the
// other tool and the ratio of the pairs, or that the tool is not installed.
inline void printImportPairs(const ImportFigures &f, const benchpairs::Condition &condition,
                             const benchpairs::Pairs &times)
{
    const std::vector<double> *runs[2] = {&times.one, &times.all};
    for (int k = 0; k < 2; ++k) {
        char who[32] = "one thread";
        if (k == 1)
            std::snprintf(who, sizeof who, "%2d threads", f.threads);
        const double m = benchpairs::median(*runs[k]);
        std::printf("  %s       %10.2f s   %10.0f %s", who, m, f.items / m, f.unit);
        if (f.perMB)
            std::printf("   %8.1f MB/s", f.inputMB / m);
        std::printf("\n");
    }
    const std::string other = std::string(f.tool) + " " + f.reader;
    if (!times.other.empty()) {
        // The seconds end where the imports' do.
        std::printf("  %s %*.2f s\n", other.c_str(), int(26 - other.size()), benchpairs::median(times.other));
        benchpairs::verdict("import / " + other + " (" + condition.name + ")", times.ratios, f.goal, true);
    } else {
        std::printf("  %s not installed: import / %s (goal: <= %g) NOT met (no comparison)\n", f.tool, f.reader,
                    f.goal);
    }
}

// The pairs of benchpairs::interleavePairs, each condition's figures and the
// peak memory; the work folder is removed when all went well. The exit code:
// 0, or 1 when an import failed.
inline int runImportPairs(int pairs, const std::function<bool(int run, double &seconds)> &import,
                          const std::function<double()> &other, const ImportFigures &f, const QString &work)
{
    const bool ran = benchpairs::interleavePairs(
        pairs, import, other, [&](const benchpairs::Condition &condition, const benchpairs::Pairs &times) {
            printImportPairs(f, condition, times);
        });
    if (!ran)
        return 1;
    benchpairs::printPeakMemory();

    QDir(work).removeRecursively();
    return 0;
}

} // namespace bench
