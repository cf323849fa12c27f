// Block and rolling averages on the level-of-detail benchmark recording
// (8 channels x 10,000,000 samples): the rolling mean of one channel at depth
// 1,000,000 (the arithmetic over the samples in memory, goal under 1 s; and
// the worker from the files into the recording, as a ratio to one read of
// the files with its peak memory, goal below 200 MB), and a block average
// (N = 10) from the files into the recording and the recording reopened
// (goal under 5 s). The workers write into a shadow folder (copies of the
// index and the dictionary, links to the part files), so the cached
// recording stays as it is.
// The memory a job adds is the peak resident memory of a fresh process running
// it minus that of the same process doing everything but the job.
// Usage: bench_averages [cache folder]
// bench_averages <cache folder> --memory <rolling|block|idle> is that process.
#include "benchpairs.h"
#include "benchrecording.h"
#include "benchwindowread.h"

#include "analysis/averagehandler.h"
#include "analysis/averages.h"
#include "analysis/windowreader.h"
#include "recording/import/clogobj.h"
#include "recording/loading/recorddata.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

const char *verdict(bool met)
{
    return met ? "met" : "NOT met";
}

// The inputs of a job and where it writes.
struct JobFiles
{
    QString folder, shadow;
    QStringList files;
    bool named = false;
    double first = 0, last = 0;
};

// The rolling mean worker from the files into the recording; the lines written, -1 when it failed.
long long runRolling(const JobFiles &f)
{
    RollingAverageHandler worker(1000000, nullptr, 0, false, false);
    worker.setFiles(f.files, f.first, f.last);
    worker.setPauses(0, 0);
    worker.setDestination(f.shadow, f.named, QStringLiteral("A"), QStringLiteral("Rolling 1000000"));
    int code = -1;
    QObject::connect(&worker, &RollingAverageHandler::finishedAverage, [&code](int c) { code = c; });
    worker.start();
    worker.wait();
    return code == 0 ? worker.written().samplesWritten : -1;
}

// The block average N = 10 from the files into the recording.
struct BlockResult
{
    int code = -1;
    long long lines = 0;
    int number = -1;
};
BlockResult runBlock(const JobFiles &f)
{
    AverageHandler average(10, nullptr, 0, false, false);
    average.setFiles(f.files, f.first, f.last);
    average.setPauses(0, 0);
    average.setDestination(f.shadow, f.named, QStringLiteral("A"), QStringLiteral("Mean 10"));
    BlockResult r;
    QObject::connect(&average, &AverageHandler::finishedAverage, [&r](int c) { r.code = c; });
    average.start();
    average.wait();
    r.lines = average.written().samplesWritten;
    r.number = average.written().numbers.empty() ? -1 : average.written().numbers.front();
    return r;
}

// The fresh process of the memory figures.
int memoryChild(const QString &which, const JobFiles &f)
{
    if (!bench::resetShadowRecording(f.folder, f.shadow))
        return 1;
    bool ok = true;
    if (which == QLatin1String("rolling"))
        ok = runRolling(f) >= 0;
    else if (which == QLatin1String("block"))
        ok = runBlock(f).code == 0;
    bench::resetShadowRecording(f.folder, f.shadow);
    return ok ? 0 : 1;
}

// The memory `job` adds, in fresh processes; -1 when a run failed.
double memoryAdded(const QString &cache, const char *job, const JobFiles &f)
{
    char first[32], last[32];
    std::snprintf(first, sizeof first, "%.17g", f.first);
    std::snprintf(last, sizeof last, "%.17g", f.last);
    return benchpairs::memoryJobAdds({cache.toStdString(), "--memory", job, first, last},
                                     {cache.toStdString(), "--memory", "idle", first, last});
}

} // namespace

int main(int argc, char **argv)
{
    const bench::LodBenchmark lod(argc, argv);
    if (lod.folder.isEmpty())
        return 1;
    bool named = false;
    const QStringList files = bench::channelPartFiles(lod.folder, 0, "A", false, &named);
    if (files.isEmpty()) {
        std::fprintf(stderr, "no part files of channel 0 in %s\n", qPrintable(lod.folder));
        return 1;
    }
    const QString shadow = lod.cache + "/lod-8x10M/derived-shadow";
    if (argc == 6 && QByteArray(argv[2]) == "--memory")
        return memoryChild(QString::fromLatin1(argv[3]),
                           {lod.folder, shadow, files, named, std::atof(argv[4]), std::atof(argv[5])});

    // The channel's samples in memory, for the computing figure.
    QVector<double> times, values;
    times.reserve(int(bench::kLodSamplesPerChannel));
    values.reserve(int(bench::kLodSamplesPerChannel));
    {
        analysis::WindowReader reader(files, -1e300, 1e300, false, false);
        analysis::WindowSample s;
        while (reader.next(s)) {
            times.append(s.x);
            values.append(s.value);
        }
    }
    std::printf("channel 0: %d part files, %d samples\n", files.size(), values.size());

    bool allMet = true;
    QElapsedTimer timer;
    // The arithmetic alone: each mean goes into a checksum, none is kept.
    struct Checksum
    {
        double sum = 0;
        long long count = 0;
        void add(double, double, double mean)
        {
            sum += mean;
            ++count;
        }
    } checksum;
    timer.start();
    {
        analysis::BasicRollingAverager<Checksum> rolling(1000000, checksum);
        for (int i = 0; i < values.size(); ++i)
            rolling.add(times[i], times[i], values[i]);
    }
    const double computeS = timer.nsecsElapsed() / 1e9;
    const bool computeMet = computeS < 1.0;
    allMet = allMet && computeMet;
    std::printf("rolling mean, depth 1000000, computing %lld points: %.3f s (goal < 1 s: %s); load %.1f\n",
                checksum.count, computeS, verdict(computeMet), benchpairs::load1());
    const double first = times.first(), last = times.last();
    times = QVector<double>();
    values = QVector<double>();
    const JobFiles job{lod.folder, shadow, files, named, first, last};
    if (!bench::makeShadowRecording(lod.folder, shadow)) {
        std::fprintf(stderr, "cannot prepare %s\n", qPrintable(shadow));
        return 1;
    }
    auto readOnce = [&files]() { return bench::readAllSamples(files, false); };
    readOnce();

    // The rolling worker from the files into the recording, against one read.
    {
        std::vector<double> ratios;
        double workerS = 0;
        long long lines = 0;
        bool ok = true;
        for (int k = 0; k < 5 && ok; ++k) {
            double readS = 0;
            auto read = [&] {
                benchpairs::sync(shadow);
                QElapsedTimer t;
                t.start();
                readOnce();
                readS = t.nsecsElapsed() / 1e9;
            };
            auto work = [&] {
                ok = bench::resetShadowRecording(lod.folder, shadow);
                benchpairs::sync(shadow);
                QElapsedTimer t;
                t.start();
                lines = runRolling(job);
                workerS = t.nsecsElapsed() / 1e9;
                ok = ok && lines >= 0;
            };
            if (k % 2 == 0) {
                read();
                work();
            } else {
                work();
                read();
            }
            if (ok)
                ratios.push_back(workerS / readS);
        }
        const bool fast = benchpairs::verdict("rolling mean worker, to the recording", ratios, 2.0, true);
        const double added = memoryAdded(lod.cache, "rolling", job);
        const bool small = ok && added >= 0 && added < 200.0;
        allMet = allMet && fast && small;
        std::printf("    depth 1000000: %lld lines written; memory the job adds in a fresh process %.0f MB (goal < 200): "
                    "%s\n",
                    lines, added, verdict(small));
    }

    // The block average from the files into the recording, and the recording
    // read again with the new channel.
    bench::resetShadowRecording(lod.folder, shadow);
    benchpairs::sync(shadow);
    timer.restart();
    const BlockResult block = runBlock(job);
    const double averageS = timer.nsecsElapsed() / 1e9;
    // Reopening: the index read and parsed again, the new channel's part files looked up.
    RecordData record;
    record.readRecordFile(QDir(shadow).filePath(QStringLiteral("Record.dat")));
    record.parseChannels();
    bool namedNew = false;
    const QStringList newFiles = bench::channelPartFiles(shadow, block.number, "A", false, &namedNew);
    const double totalS = timer.nsecsElapsed() / 1e9;
    const bool blockMet = block.code == 0 && !newFiles.isEmpty() && totalS < 5.0;
    allMet = allMet && blockMet;
    bench::resetShadowRecording(lod.folder, shadow);
    const double added = memoryAdded(lod.cache, "block", job);
    std::printf("block average N = 10: %lld points computed and written as channel %d in %.3f s, reopened: %d part "
                "files; total %.3f s (goal < 5 s: %s); memory the job adds in a fresh process %.0f MB; load %.1f\n",
                block.lines, block.number, averageS, newFiles.size(), totalS, verdict(blockMet), added,
                benchpairs::load1());
    return block.code != 0 || added < 0 ? 1 : allMet ? 0 : 2;
}
