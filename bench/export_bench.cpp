// Channel exports on the level-of-detail benchmark recording (8 channels x
// 10,000,000 samples): every sample of every channel to text/CSV (date axis,
// day serial) and to DIAdem, on one worker thread as the program runs them.
// Prints lines/s and MB/s of part-file input. The 4.3 GB of part files are
// read once before the timed runs (not counted), as the other benchmarks on
// this recording have it in the page cache: after other benchmarks much of
// it may have been pushed out, and a first run would then time the disk. What
// each run still read from the disk is printed. The output goes to a temporary
// folder beside the cache and is removed afterwards.
// Usage: bench_export [cache folder] [output parent folder, default the cache]
#include "benchrecording.h"

#include "export/channelexport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace {

// Bytes this process has had read from the disk so far (page-cache hits not
// counted); -1 when the kernel does not tell.
double diskReadMB()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value) {
        if (key == "read_bytes:")
            return double(value) / 1e6;
    }
    return -1;
}

// Reads every file of the folder once, into the page cache.
void readAllFiles(const QString &folder)
{
    std::vector<char> buffer(std::size_t(1) << 20);
    for (const QString &name : QDir(folder).entryList(QDir::Files)) {
        QFile f(folder + "/" + name);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        while (f.read(buffer.data(), qint64(buffer.size())) > 0) {
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    const bench::LodBenchmark lod(argc, argv);
    if (lod.folder.isEmpty())
        return 1;
    const QString outParent = argc > 2 ? QString::fromLocal8Bit(argv[2]) : lod.cache;
    QTemporaryDir out(outParent + "/export-XXXXXX");

    channelexport::Job job;
    job.recordFolder = lod.folder;
    job.dictionary = readPartFileDictionary(job.recordFolder);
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
    {
        const double before = diskReadMB();
        QElapsedTimer t;
        t.start();
        readAllFiles(lod.folder);
        std::printf("input read once first, not counted: %.0f MB of it came from the disk in %.2f s\n",
                    diskReadMB() - before, t.nsecsElapsed() / 1e9);
    }
    bool ok = true;
    for (int diadem = 0; diadem < 2; ++diadem) {
        channelexport::Progress progress;
        const double diskBefore = diskReadMB();
        QElapsedTimer t;
        t.start();
        const channelexport::Result r =
            diadem ? channelexport::exportDiadem(job, progress) : channelexport::exportText(job, progress);
        const double s = t.nsecsElapsed() / 1e9;
        long long written = 0;
        for (long long n : r.counts)
            written += n;
        const double mb = double(progress.total.load()) / 1e6;
        std::printf("%-8s %lld lines in %.2f s: %.2f M lines/s, %.0f MB/s of input (%.0f MB, %.0f MB of it from the "
                    "disk)  goal 4 M lines/s %s\n",
                    diadem ? "DIAdem" : "CSV", written, s, lines / s / 1e6, mb / s, mb, diskReadMB() - diskBefore,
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
