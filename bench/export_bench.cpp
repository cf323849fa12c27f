// Channel exports on the level-of-detail benchmark recording (8 channels x
// 10,000,000 samples): every sample of every channel to text/CSV (date axis,
// day serial) and to DIAdem, on one worker thread as the program runs them.
// Prints lines/s and MB/s of part-file input. The output goes to a temporary
// folder beside the cache and is removed afterwards.
// Usage: bench_export [cache folder] [output parent folder, default the cache]
#include "benchrecording.h"

#include "export/channelexport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <clocale>
#include <cstdio>
#include <limits>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QString cache = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath() + "/bench-cache";
    QString folder = bench::lodBenchmarkRecording(cache);
    if (folder.isEmpty())
        return 1;
    folder.chop(1);
    const QString outParent = argc > 2 ? QString::fromLocal8Bit(argv[2]) : cache;
    QTemporaryDir out(outParent + "/export-XXXXXX");

    channelexport::Job job;
    job.recordFolder = folder;
    job.namedChannelFiles = false; // the raw-log import writes the plain form
    job.destFolder = out.path();
    job.now = QDateTime::currentDateTime();
    for (int c = 0; c < bench::kLodChannels; ++c) {
        channelexport::Curve curve;
        curve.index = c;
        curve.title = QStringLiteral("Channel %1").arg(c);
        curve.channel = c;
        // The whole recording.
        curve.x = {-std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
        curve.y = {0.0, 0.0};
        job.curves.push_back(curve);
    }
    const double lines = double(bench::kLodChannels) * double(bench::kLodSamplesPerChannel);
    bool ok = true;
    for (int diadem = 0; diadem < 2; ++diadem) {
        channelexport::Progress progress;
        QElapsedTimer t;
        t.start();
        const channelexport::Result r =
            diadem ? channelexport::exportDiadem(job, progress) : channelexport::exportText(job, progress);
        const double s = t.nsecsElapsed() / 1e9;
        long long written = 0;
        for (long long n : r.counts)
            written += n;
        const double mb = double(progress.total.load()) / 1e6;
        std::printf("%-8s %lld lines in %.2f s: %.2f M lines/s, %.0f MB/s of input (%.0f MB)  goal 4 M lines/s %s\n",
                    diadem ? "DIAdem" : "CSV", written, s, lines / s / 1e6, mb / s, mb,
                    lines / s >= 4e6 ? "met" : "NOT met");
        if (r.status != channelexport::Result::Status::Done || written != (long long)lines) {
            std::fprintf(stderr, "export failed: status %d at %s\n", int(r.status), qPrintable(r.path));
            ok = false;
        }
        for (const QString &f : QDir(out.path()).entryList(QDir::Files))
            QFile::remove(out.path() + "/" + f);
    }
    return ok ? 0 : 1;
}
