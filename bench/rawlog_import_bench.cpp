// Raw-log import speed: generates a log of at least 200 MB with 8 channels,
// imports it on one thread and on all cores (twice each, the better time
// counts), checks that both give the same folder and, in the same run, times a
// cp -r of the folder the import wrote.
#include "recording/rawlogimport.h"
#include "recording/rawlogwriter.h"
#include "recording/recordingoutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/resource.h>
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

bool generate(const std::string &path, std::uint64_t minBytes, std::uint64_t &samples)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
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

// Writes what the page cache holds for the folder's file system to the disk.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const QString work = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath() + "/bench-data";
    const std::uint64_t megabytes = argc > 2 ? std::stoull(argv[2]) : 200;
    QDir(work).removeRecursively();
    QDir().mkpath(work + "/recording");

    const std::string logPath = (work + "/EVREC.LOG").toStdString();
    std::uint64_t generated = 0;
    if (!generate(logPath, megabytes * 1000000, generated)) {
        std::fprintf(stderr, "cannot write %s\n", logPath.c_str());
        return 1;
    }
    const double inputMB = QFileInfo(QString::fromStdString(logPath)).size() / 1e6;

    syncFolder(work); // the generated log must not be written back during the imports
    // One thread, then all cores, into folders of their own, twice over: the
    // better time of each counts, so that a burst of other work on the machine
    // does not decide the comparison. Both read the log from the page cache and
    // write into it; the folders they write must be the same.
    constexpr int kRounds = 2;
    double seconds[2] = {1e9, 1e9};
    double diskSeconds[2] = {1e9, 1e9};
    double times[kRounds][2] = {};
    const int threads[2] = {1, RecordingOutput::defaultThreadCount()};
    const QString folders[2] = {work + "/recording1", work + "/recording"};
    for (int round = 0; round < kRounds; ++round) {
        for (int run = 0; run < 2; ++run) {
            const QString &folder = folders[run];
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
            RecordingOutput out;
            out.setThreadCount(threads[run]);
            if (!out.setDestination(folder.toStdString())) {
                std::fprintf(stderr, "cannot open the destination\n");
                return 1;
            }
            RawLogImport job(out);
            job.setColumnWords({"Current", "Voltage", "Temperature", "Charge", "Discharge", "Total", "", "", "", "", "ENG"});
            QElapsedTimer timer;
            timer.start();
            const RawLogImportResult r = job.run(logPath);
            times[round][run] = timer.nsecsElapsed() / 1e9;
            seconds[run] = std::min(seconds[run], times[round][run]);
            syncFolder(folder);
            diskSeconds[run] = std::min(diskSeconds[run], timer.nsecsElapsed() / 1e9);
            if (r.writerFailed || r.readError || r.resultCode != 0 || std::uint64_t(r.samplesWritten) != generated) {
                std::fprintf(stderr, "import failed: writer %d read %d index %d samples %lld of %llu\n", r.writerFailed,
                             r.readError, r.resultCode, static_cast<long long>(r.samplesWritten),
                             static_cast<unsigned long long>(generated));
                return 1;
            }
        }
    }
    const bool sameFolders = sameFiles(folders[0], folders[1]);
    QDir(folders[0]).removeRecursively();
    const double importSeconds = seconds[1];

    // The same folder copied by cp -r, into the page cache and then to the disk (better of two).
    double copySeconds = 1e9;
    double copyDiskSeconds = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        QDir(work + "/copy").removeRecursively();
        syncFolder(work);
        QElapsedTimer copyTimer;
        copyTimer.start();
        const std::string cp = "cp -r '" + (work + "/recording").toStdString() + "' '" + (work + "/copy").toStdString() + "'";
        if (std::system(cp.c_str()) != 0) {
            std::fprintf(stderr, "cp -r failed\n");
            return 1;
        }
        copySeconds = std::min(copySeconds, copyTimer.nsecsElapsed() / 1e9);
        syncFolder(work + "/copy");
        copyDiskSeconds = std::min(copyDiskSeconds, copyTimer.nsecsElapsed() / 1e9);
    }
    std::uint64_t outputBytes = 0;
    for (const QFileInfo &fi : QDir(work + "/recording").entryInfoList(QDir::Files))
        outputBytes += std::uint64_t(fi.size());

    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);

    std::printf("raw-log import, %d channels\n", kChannels);
    std::printf("  input            %10.1f MB, %llu samples\n", inputMB, static_cast<unsigned long long>(generated));
    std::printf("  one thread       %10.2f s   %8.1f MB/s input   (runs %.2f s, %.2f s)\n", seconds[0],
                inputMB / seconds[0], times[0][0], times[1][0]);
    std::printf("  %2d threads       %10.2f s   %8.1f MB/s input   %6.2f M samples/s   (runs %.2f s, %.2f s)\n",
                threads[1], importSeconds, inputMB / importSeconds, generated / importSeconds / 1e6, times[0][1],
                times[1][1]);
    std::printf("  folders of one thread and all cores the same: %s\n", sameFolders ? "yes" : "NO");
    std::printf("  output           %10.1f MB\n", outputBytes / 1e6);
    std::printf("  cp -r            %10.2f s   %8.1f MB/s  (into the page cache)\n", copySeconds,
                outputBytes / 1e6 / copySeconds);
    std::printf("  on the disk: import %.2f s (one thread %.2f s), cp -r %.2f s\n", diskSeconds[1], diskSeconds[0],
                copyDiskSeconds);
    std::printf("  all cores / one thread   %6.2f x faster (goal: >= 3)\n", seconds[0] / importSeconds);
    std::printf("  import / cp -r           %6.2f x into the page cache (goal: <= 2), %.2f x on the disk\n",
                importSeconds / copySeconds, diskSeconds[1] / copyDiskSeconds);
    std::printf("  peak memory      %10.1f MB (goal: < 200)\n", usage.ru_maxrss / 1024.0);

    QDir(work).removeRecursively();
    return 0;
}
