// Level-of-detail loading on the benchmark recording (8 channels x 10,000,000
// samples): opening at the overview levels, a window reload one level finer,
// the same reload again from the cache of parsed parts, and a polarity
// inversion of one channel (all levels), which is run twice so that the
// recording is left as it was. The part files are in the page cache.
// Usage: bench_lod [cache folder] [loads]  ("loads": without the polarity run)
#include "benchrecording.h"

#include "platform/heap.h"
#include "plot/plotnavigation.h"

#include "recording/loading/partfileindex.h"
#include "recording/output/polarityinversion.h"
#include "recording/loading/recorddata.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <ctime>
#include <cstdio>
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
    platform::setupHeapForLargeBuffers(); // as the program does
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QString cache = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath() + "/bench-cache";
    const QString folder = bench::lodBenchmarkRecording(cache);
    if (folder.isEmpty())
        return 1;
    const std::string record = folder.toStdString() + "Record.dat";
    const int n = bench::kLodChannels;

    // Dirty pages of earlier benchmarks (or of the last polarity run) are
    // written out first, so their write-back is not billed to the loads.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }

    // Opening: index file, part-file index, every channel at its overview level.
    PartFileCache::clear();
    QElapsedTimer timer;
    timer.start();
    RecordData data;
    PartFileIndex index;
    std::vector<Curve> curves(static_cast<size_t>(n));
    if (data.readRecordFile(record))
        return 1;
    data.setFolderFromPath(record);
    data.parseChannels();
    data.buildLevelHash();
    if (index.build(folder.toStdString()) != PartFileIndex::BuildResult::FromDictionary)
        return 1;
    size_t opened = 0;
    for (int c = 0; c < n; ++c) {
        if (data.loadChannelLevel(c, c) != lod::LoadResult::Loaded)
            return 1;
        curves[size_t(c)] = Curve{data.xValues(), data.yValues()};
        opened += data.xValues().size();
    }
    const double openMs = ms(timer);
    const int overview = data.overviewLevel(0);

    // The middle half of the recording one level finer, for every curve.
    const double x0 = curves[0].x.front();
    const double x1 = curves[0].x.back();
    const double a = x0 + (x1 - x0) / 4;
    const double b = x0 + 3 * (x1 - x0) / 4;
    auto finer = [&](double &worst, size_t &samples) {
        worst = 0;
        samples = 0;
        QElapsedTimer all;
        all.start();
        for (int c = 0; c < n; ++c) {
            data.setLevelOfChannel(c, overview);
            QElapsedTimer one;
            one.start();
            if (data.loadFinerLevel(a, b, c, index, "", false, false, c) != lod::LevelStepResult::Loaded)
                return -1.0;
            curves[size_t(c)] = Curve{data.xValues(), data.yValues()};
            worst = std::max(worst, ms(one));
            samples += data.xValues().size();
        }
        return ms(all);
    };
    double coldWorst = 0, warmWorst = 0;
    size_t coldSamples = 0, warmSamples = 0;
    const double cpuBefore = cpuMs();
    const double coldMs = finer(coldWorst, coldSamples);
    const double coldCpu = cpuMs() - cpuBefore;
    const double warmMs = finer(warmWorst, warmSamples);
    if (coldMs < 0 || warmMs < 0)
        return 1;

    // The same reload as the plot view runs a wheel step: the parts of the
    // eight curves parsed side by side first, then the loads.
    // Five rounds: the median and the slowest count, never the fastest.
    std::vector<double> sideRounds;
    double sideWorst = 0;
    size_t sideSamples = 0;
    for (int round = 0; round < 5; ++round) {
        PartFileCache::clear();
        QElapsedTimer step;
        step.start();
        std::vector<plotnav::PartRequest> requests;
        for (int c = 0; c < n; ++c)
            requests.push_back({data.partStem(c), overview - 1, a, b});
        plotnav::prefetchParts(folder.toStdString(), index, requests, false);
        double worst = 0;
        const double loads = finer(worst, sideSamples);
        if (loads < 0)
            return 1;
        sideRounds.push_back(ms(step));
        sideWorst = std::max(sideWorst, worst);
    }
    std::sort(sideRounds.begin(), sideRounds.end());
    const double sideMs = sideRounds[sideRounds.size() / 2];
    const double sideSlowest = sideRounds.back();

    // A deep zoom for scale: about 100000 samples at level 0 on one curve.
    PartFileCache::clear();
    const double span = (x1 - x0) * 100000.0 / double(bench::kLodSamplesPerChannel);
    data.setLevelOfChannel(0, 1);
    timer.restart();
    if (data.loadFinerLevel(a, a + span, 0, index, "", false, false, 0) != lod::LevelStepResult::Loaded)
        return 1;
    const double deepMs = ms(timer);
    const size_t deepSamples = data.xValues().size();

    // Polarity of channel 0, all levels; the second run puts it back.
    const bool loadsOnly = argc > 2 && QByteArray(argv[2]) == "loads";
    if (loadsOnly) {
        std::printf("open %.1f ms, finer %.1f ms (slowest curve %.1f ms, %.1f ms CPU), side by side %.1f ms, cached "
                    "%.2f ms, deep %.1f ms\n",
                    openMs, coldMs, coldWorst, coldCpu, sideMs, warmMs, deepMs);
        return 0;
    }
    bench::markLodRecordingChanging(cache, true);
    timer.restart();
    const polarity::Outcome first = polarity::invertChannel(folder.toStdString(), {"CHANNEL_0"});
    const double firstS = timer.nsecsElapsed() / 1e9;
    timer.restart();
    const polarity::Outcome second = polarity::invertChannel(folder.toStdString(), {"CHANNEL_0"});
    const double secondS = timer.nsecsElapsed() / 1e9;
    if (first.result != polarity::Result::Inverted || second.result != polarity::Result::Inverted)
        return 1;
    bench::markLodRecordingChanging(cache, false);
    const double mb = first.bytes / 1e6;

    std::printf("level-of-detail loading, %d channels x %lld samples (overview level %d)\n", n,
                bench::kLodSamplesPerChannel, overview);
    std::printf("  open, %d curves at the overview level  %8.1f ms  (%zu samples)   goal < 200 ms: %s\n", n, openMs,
                opened, verdict(openMs < 200));
    std::printf("  window reload one level finer        %8.1f ms for %d curves, %.1f ms the slowest curve"
                " (%zu samples, %.1f ms CPU in all threads)   goal < 50 ms: %s\n",
                coldMs, n, coldWorst, coldSamples, coldCpu, verdict(coldMs < 50));
    std::printf("  the same, parts parsed side by side  %8.1f ms median, %.1f ms the slowest of 5 rounds, for %d curves,"
                " %.1f ms the slowest load (%zu samples, as a wheel step runs it)   goal < 50 ms for every round: %s\n",
                sideMs, sideSlowest, n, sideWorst, sideSamples, verdict(sideSlowest < 50));
    std::printf("  the same reload from the part cache  %8.2f ms for %d curves, %.2f ms the slowest curve"
                "   goal < 5 ms: %s\n",
                warmMs, n, warmWorst, verdict(warmMs < 5));
    std::printf("  one curve to level 0, ~100000 samples %7.1f ms  (%zu samples, parts not cached)\n", deepMs,
                deepSamples);
    std::printf("  polarity of one channel, all levels  %8.1f MB in %d files: %.2f s = %.0f MB/s (back: %.0f MB/s)"
                "   goal >= 100 MB/s: %s\n",
                mb, first.fileCount, firstS, mb / firstS, mb / secondS, verdict(mb / firstS >= 100));
    return 0;
}
