// The charge and energy engines on the level-of-detail benchmark recording
// (8 channels x 10,000,000 samples): the energy worker over whole channels
// (current channel 0, voltage channel 1, both inputs streamed together, the
// three series written into the recording as they are computed: a shadow
// folder beside the cached recording) and the interval charge of the mean
// dialog over the whole current channel. Prints samples per second per input
// and the peak memory of each run.
// Usage: bench_analysis [cache folder]
#include "benchpairs.h"
#include "benchrecording.h"

#include "analysis/functionsrawdata.h"
#include "analysis/meanhandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <clocale>
#include <cstdio>
#include <fstream>
#include <string>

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
    const QStringList current = bench::channelPartFiles(folder, 0, "A", true);
    const QStringList voltage = bench::channelPartFiles(folder, 1, "V", true);
    if (current.isEmpty() || voltage.isEmpty()) {
        std::fprintf(stderr, "no part files of channels 0 and 1 in %s\n", qPrintable(folder));
        return 1;
    }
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

    const QString shadow = cache + "/lod-8x10M/derived-shadow";
    if (!bench::makeShadowRecording(folder, shadow)) {
        std::fprintf(stderr, "cannot prepare %s\n", qPrintable(shadow));
        return 1;
    }
    bool ran = true;
    for (const bool seconds : {false, true}) {
        bench::resetShadowRecording(folder, shadow);
        benchpairs::sync(shadow.toStdString());
        bench::resetPeakResident();
        const double before = bench::residentMiB();
        FunctionsRawData energy(2, 1.0f, 1.0f, seconds, false, false);
        energy.setFiles(current, voltage, -1e12, 1e12, -1e12, 1e12);
        recording::DerivedTarget target;
        target.folder = shadow;
        target.channels = {{0, "Energy+"}, {1, "Energy-"}, {2, "Energy"}};
        energy.setDestination(target);
        int code = -2;
        QObject::connect(&energy, &FunctionsRawData::finishedCalcFunc, [&code](int c) { code = c; });
        QElapsedTimer t;
        t.start();
        energy.start();
        energy.wait();
        QCoreApplication::processEvents();
        const double s = t.nsecsElapsed() / 1e9;
        const long long n = energy.written().channels.empty() ? 0 : energy.written().channels.back().samples + 1;
        const double rate = n / s;
        const bool met = code == 2 && rate >= 5e6;
        ran = ran && code == 2;
        std::printf("energy worker (%s x axis): %lld current + voltage samples in %.2f s, %lld lines written: "
                    "%.2f M samples/s per input (goal 5: %s); peak memory %.0f MiB (%.0f MiB before; the inputs "
                    "are streamed, the series written as they come); load %.1f\n",
                    seconds ? "seconds" : "date", n, s, energy.written().samplesWritten, rate / 1e6, verdict(met),
                    bench::peakResidentMiB(), before, benchpairs::load1());
    }
    bench::resetShadowRecording(folder, shadow);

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
