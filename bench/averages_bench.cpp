// Block and rolling averages on the level-of-detail benchmark recording
// (8 channels x 10,000,000 samples): the rolling mean of one channel at depth
// 1,000,000 (computing, goal under 1 s, and the whole worker from the files),
// and a block average (N = 10) from the files through the derived-channel job
// to the reopened recording (goal under 5 s). The job writes into a shadow
// folder (copies of the index and the dictionary, links to the part files),
// so the cached recording stays as it is.
// Usage: bench_averages [cache folder]
#include "benchrecording.h"

#include "analysis/averagehandler.h"
#include "analysis/averages.h"
#include "analysis/windowreader.h"
#include "recording/clogobj.h"
#include "recording/recorddata.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>

namespace {

const char *verdict(bool met)
{
    return met ? "met" : "NOT met";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QString cache = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath() + "/bench-cache";
    QString folder = bench::lodBenchmarkRecording(cache);
    if (folder.isEmpty())
        return 1;
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    bool named = false;
    const QStringList files = bench::channelPartFiles(folder, 0, "A", false, &named);
    if (files.isEmpty()) {
        std::fprintf(stderr, "no part files of channel 0 in %s\n", qPrintable(folder));
        return 1;
    }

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
    timer.start();
    const auto rolling = analysis::rollingMeans(times, values, 1000000);
    const double computeS = timer.nsecsElapsed() / 1e9;
    const bool computeMet = computeS < 1.0;
    allMet = allMet && computeMet;
    std::printf("rolling mean, depth 1000000, computing %d points: %.3f s (goal < 1 s: %s)\n", rolling.means.size(),
                computeS, verdict(computeMet));

    timer.restart();
    RollingAverageHandler worker(1000000, nullptr, 0, false, false);
    worker.setFiles(files, times.first(), times.last());
    worker.setPauses(0, 0);
    worker.start();
    worker.wait();
    std::printf("rolling mean, depth 1000000, worker from the files: %.3f s (%d points)\n",
                timer.nsecsElapsed() / 1e9, worker.means().size());

    // Shadow folder: the job rewrites the index and appends to the dictionary.
    QTemporaryDir shadow;
    const QDir source(folder);
    for (const QString &name : source.entryList(QDir::Files)) {
        const QString from = source.filePath(name);
        const QString to = shadow.filePath(name);
        const bool copy = name == QLatin1String("Record.dat") || name.endsWith(QLatin1String(".lib"))
                          || name == QLatin1String("Config.ini");
        if (!(copy ? QFile::copy(from, to) : QFile::link(from, to))) {
            std::fprintf(stderr, "cannot prepare %s\n", qPrintable(to));
            return 1;
        }
    }
    timer.restart();
    AverageHandler average(10, nullptr, 0, false, false);
    average.setFiles(files, times.first(), times.last());
    average.setPauses(0, 0);
    average.start();
    average.wait();
    const double averageS = timer.nsecsElapsed() / 1e9;
    CLogObj job;
    job.setDestination(shadow.path().toStdString());
    job.setJob(0, shadow.path().toStdString(), CLogObj::DerivedChannelsJob);
    job.setFinishPause(0);
    const QVector<double> t = average.absoluteTimes(), m = average.means();
    job.addFunctionChannel(std::vector<double>(t.begin(), t.end()), std::vector<double>(m.begin(), m.end()),
                           QStringLiteral("A"), QStringLiteral("Mean 10"), named);
    int code = -1;
    QObject::connect(&job, &CLogObj::finishedFunc, [&code](int c) { code = c; });
    job.runJob();
    const double writeS = timer.nsecsElapsed() / 1e9 - averageS;
    // Reopening: the index read and parsed again, the new channel's part files looked up.
    RecordData record;
    record.readRecordFile(shadow.filePath(QStringLiteral("Record.dat")).toStdString());
    record.parseChannels();
    const int number = job.newChannelNumbers().empty() ? -1 : job.newChannelNumbers().front();
    bool namedNew = false;
    const QStringList newFiles = bench::channelPartFiles(shadow.path(), number, "A", false, &namedNew);
    const double totalS = timer.nsecsElapsed() / 1e9;
    const bool blockMet = code == 1 && !newFiles.isEmpty() && totalS < 5.0;
    allMet = allMet && blockMet;
    std::printf("block average N = 10: %d points in %.3f s, channel %d written in %.3f s, reopened: %d part files;"
                " total %.3f s (goal < 5 s: %s)\n",
                m.size(), averageS, number, writeS, newFiles.size(), totalS, verdict(blockMet));
    return allMet ? 0 : 2;
}
