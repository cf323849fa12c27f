// Level-of-detail loading on the benchmark recording (8 channels x 10,000,000
// samples): opening at the overview levels, a window reload one level finer,
// the same reload again from the cache of parsed parts, and a polarity
// inversion of one channel (all levels), which is run twice so that the
// recording is left as it was. The part files are in the page cache.
// Usage: bench_lod [cache folder] [loads]  ("loads": without the polarity run)
#include "benchpairs.h"
#include "benchrecording.h"

#include "plot/plotnavigation.h"

#include "recording/loading/partfileindex.h"
#include "recording/output/polarityinversion.h"
#include "recording/loading/recorddata.h"

#include <QElapsedTimer>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// CPU time of the whole process (all threads), in ms.
double cpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double ms(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

const char *verdict(bool met)
{
    return met ? "met" : "NOT met";
}

struct Curve
{
    std::vector<double> x, y;
};

} // namespace

int main(int argc, char **argv)
{
    const bench::LodBenchmark lod(argc, argv, bench::LodBenchmark::Heap::AsTheProgram);
    if (lod.recording.isEmpty())
        return 1;
    const QString record = lod.recording + "Record.dat";
    const int n = bench::kLodChannels;

    // Dirty pages of earlier benchmarks (or of the last polarity run) are
    // written out first, so their write-back is not billed to the loads.
    const int fd = ::open(QFile::encodeName(lod.recording).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }

    // Opening: index file, part-file index, every channel at its overview level.
    std::unique_ptr<RecordData> data;
    std::unique_ptr<PartFileIndex> index;
    std::vector<Curve> curves(static_cast<size_t>(n));
    size_t opened = 0;
    bool failed = false;
    auto open = [&]() {
        PartFileCache::clear();
        QElapsedTimer timer;
        timer.start();
        data = std::make_unique<RecordData>();
        index = std::make_unique<PartFileIndex>();
        opened = 0;
        if (data->readRecordFile(record))
            return -1.0;
        data->parseChannels();
        if (index->build(lod.recording) != PartFileIndex::BuildResult::FromDictionary)
            return -1.0;
        for (int c = 0; c < n; ++c) {
            lod::CurveLoad load = data->loadChannelLevel(c, c);
            if (!load.loaded())
                return -1.0;
            opened += load.samples.size();
            curves[size_t(c)] = Curve{std::move(load.samples.x), std::move(load.samples.y)};
        }
        return ms(timer);
    };
    if (open() < 0)
        return 1;
    const int overview = data->overviewLevel(0);
    std::printf("level-of-detail loading, %d channels x %lld samples (overview level %d)\n", n,
                bench::kLodSamplesPerChannel, overview);
    const auto openTimes = benchpairs::alternateConditions(5, [&](const benchpairs::Condition &) { return open(); });
    bool met = benchpairs::printFigures("open, 8 curves at the overview level", openTimes, 200, 300, "ms");
    std::printf("    %zu samples\n", opened);

    // The middle half of the recording one level finer, for every curve.
    const double x0 = curves[0].x.front();
    const double x1 = curves[0].x.back();
    const double a = x0 + (x1 - x0) / 4;
    const double b = x0 + 3 * (x1 - x0) / 4;
    double worst = 0;
    size_t samples = 0;
    // One level finer for curve c in slot c, as a wheel step asks it.
    auto finerRequest = [&](int c, double from, double to) {
        lod::WindowRequest request;
        request.step = lod::WindowStep::Finer;
        request.xStart = from;
        request.xEnd = to;
        request.channel = c;
        request.slot = c;
        request.partFileIndex = index.get();
        return request;
    };
    auto finer = [&]() {
        worst = 0;
        samples = 0;
        QElapsedTimer all;
        all.start();
        for (int c = 0; c < n; ++c) {
            lod::WindowRequest request = finerRequest(c, a, b);
            request.level = overview;
            QElapsedTimer one;
            one.start();
            lod::CurveLoad load = data->loadWindow(request);
            if (!load.loaded()) {
                failed = true;
                return -1.0;
            }
            samples += load.samples.size();
            curves[size_t(c)] = Curve{std::move(load.samples.x), std::move(load.samples.y)};
            worst = std::max(worst, ms(one));
        }
        return ms(all);
    };
    // Parts not parsed yet (the page cache holds the files), one curve after the other.
    // One uncounted reload first, as the open figures have one: the process's
    // first parse of this level touches fresh heap and may read the level's
    // files back into the page cache after other benchmarks; the figure is
    // that of the reloads after it (its own time is printed).
    PartFileCache::clear();
    const double firstReload = finer();
    if (firstReload < 0)
        return 1;
    std::vector<double> cpu;
    const auto cold = benchpairs::alternateConditions(5, [&](const benchpairs::Condition &) {
        PartFileCache::clear();
        const double cpuBefore = cpuMs();
        const double t = finer();
        cpu.push_back(cpuMs() - cpuBefore);
        return t;
    });
    met = benchpairs::printFigures("window reload one level finer", cold, 50, 80, "ms") && met;
    std::printf("    for %d curves, %zu samples, %.1f ms CPU in all threads (median); the uncounted first reload "
                "%.1f ms\n",
                n, samples, benchpairs::median(cpu), firstReload);
    // The same reload as the plot view runs a wheel step: the parts of the
    // eight curves parsed side by side first, then the loads.
    const auto side = benchpairs::alternateConditions(5, [&](const benchpairs::Condition &) {
        PartFileCache::clear();
        QElapsedTimer step;
        step.start();
        std::vector<plotnav::PartRequest> requests;
        for (int c = 0; c < n; ++c)
            requests.push_back({data->partStem(c), overview - 1, a, b});
        plotnav::prefetchParts(lod.recording, *index, requests, false);
        return finer() < 0 ? -1.0 : ms(step);
    });
    met = benchpairs::printFigures("the same, parts parsed side by side", side, 50, 80, "ms", benchpairs::Rule::Every) &&
          met;
    // The same reload with every part parsed already.
    finer();
    const auto warm = benchpairs::alternateConditions(5, [&](const benchpairs::Condition &) { return finer(); });
    met = benchpairs::printFigures("the same reload from the part cache", warm, 5, 8, "ms") && met;
    if (failed)
        return 1;
    QElapsedTimer timer;

    // A deep zoom for scale: about 100000 samples at level 0 on one curve.
    PartFileCache::clear();
    const double span = (x1 - x0) * 100000.0 / double(bench::kLodSamplesPerChannel);
    lod::WindowRequest deepRequest = finerRequest(0, a, a + span);
    deepRequest.level = 1;
    timer.restart();
    const lod::CurveLoad deep = data->loadWindow(deepRequest);
    if (!deep.loaded())
        return 1;
    const double deepMs = ms(timer);
    const size_t deepSamples = deep.samples.size();

    // Polarity of channel 0, all levels; the second run puts it back.
    const bool loadsOnly = argc > 2 && QByteArray(argv[2]) == "loads";
    std::printf("  one curve to level 0, ~100000 samples %7.1f ms  (%zu samples, parts not cached)\n", deepMs,
                deepSamples);
    if (loadsOnly)
        return met ? 0 : 2;
    bench::markLodRecordingChanging(lod.cache, true);
    timer.restart();
    const polarity::Outcome first = polarity::invertChannel(lod.recording, {"CHANNEL_0"});
    const double firstS = timer.nsecsElapsed() / 1e9;
    timer.restart();
    const polarity::Outcome second = polarity::invertChannel(lod.recording, {"CHANNEL_0"});
    const double secondS = timer.nsecsElapsed() / 1e9;
    if (first.result != polarity::Result::Inverted || second.result != polarity::Result::Inverted)
        return 1;
    bench::markLodRecordingChanging(lod.cache, false);
    const double mb = first.bytes / 1e6;
    // Two runs only: each rewrites every level of the channel.
    const bool polarityMet = mb / firstS >= 100;
    std::printf("  polarity of one channel, all levels  %8.1f MB in %d files: %.2f s = %.0f MB/s (back: %.0f MB/s)"
                "   goal >= 100 MB/s: %s\n",
                mb, first.fileCount, firstS, mb / firstS, mb / secondS, verdict(polarityMet));
    return met && polarityMet ? 0 : 2;
}
