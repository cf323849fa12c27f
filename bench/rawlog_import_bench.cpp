// Raw-log import speed: generates a log of at least 200 MB with 8 channels,
// imports it into a recording folder and, in the same run, times a plain copy
// of the bytes the import wrote.
#include "recording/rawlogimport.h"
#include "recording/rawlogwriter.h"
#include "recording/recordingoutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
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

// Writes what the page cache holds for the folder's file system to the disk.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

std::uint64_t copyFolder(const QString &from, const QString &to, double &seconds)
{
    QDir().mkpath(to);
    std::vector<char> buffer(1 << 20);
    std::uint64_t bytes = 0;
    QElapsedTimer timer;
    timer.start();
    for (const QFileInfo &fi : QDir(from).entryInfoList(QDir::Files)) {
        std::FILE *in = std::fopen(QFile::encodeName(fi.filePath()).constData(), "rb");
        std::FILE *out = std::fopen(QFile::encodeName(to + "/" + fi.fileName()).constData(), "wb");
        if (!in || !out)
            return 0;
        std::size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
            std::fwrite(buffer.data(), 1, n, out);
            bytes += n;
        }
        std::fclose(in);
        std::fclose(out);
    }
    seconds = timer.nsecsElapsed() / 1e9;
    return bytes;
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

    RecordingOutput out;
    if (!out.setDestination((work + "/recording").toStdString())) {
        std::fprintf(stderr, "cannot open the destination\n");
        return 1;
    }
    RawLogImport job(out);
    job.setColumnWords({"Current", "Voltage", "Temperature", "Charge", "Discharge", "Total", "", "", "", "", "ENG"});
    syncFolder(work); // the generated log must not be written back during the import
    QElapsedTimer timer;
    timer.start();
    const RawLogImportResult r = job.run(logPath);
    const double importSeconds = timer.nsecsElapsed() / 1e9;
    syncFolder(work + "/recording");
    const double importDiskSeconds = timer.nsecsElapsed() / 1e9;
    if (r.writerFailed || r.readError || r.resultCode != 0 || std::uint64_t(r.samplesWritten) != generated) {
        std::fprintf(stderr, "import failed: writer %d read %d index %d samples %lld of %llu\n", r.writerFailed,
                     r.readError, r.resultCode, static_cast<long long>(r.samplesWritten),
                     static_cast<unsigned long long>(generated));
        return 1;
    }

    double copySeconds = 0;
    QElapsedTimer copyTimer;
    copyTimer.start();
    const std::uint64_t outputBytes = copyFolder(work + "/recording", work + "/copy", copySeconds);
    syncFolder(work + "/copy");
    const double copyDiskSeconds = copyTimer.nsecsElapsed() / 1e9;

    std::printf("raw-log import, %d channels\n", kChannels);
    std::printf("  input            %10.1f MB, %llu samples\n", inputMB, static_cast<unsigned long long>(generated));
    std::printf("  import           %10.2f s   %8.1f MB/s input   %6.2f M samples/s\n", importSeconds,
                inputMB / importSeconds, generated / importSeconds / 1e6);
    std::printf("  output           %10.1f MB\n", outputBytes / 1e6);
    // Into the page cache a copy is a memcpy; until the bytes are on the disk
    // both sides pay for the same writes, which is the fair comparison.
    std::printf("  plain copy       %10.2f s   %8.1f MB/s  (into the page cache)\n", copySeconds,
                outputBytes / 1e6 / copySeconds);
    std::printf("  on the disk: import %.2f s, plain copy %.2f s\n", importDiskSeconds, copyDiskSeconds);
    std::printf("  import / copy    %10.2f x on the disk (goal: <= 3), %.2f x into the page cache\n",
                importDiskSeconds / copyDiskSeconds, importSeconds / copySeconds);
    std::printf("  goal 60 MB/s     %s\n", inputMB / importSeconds >= 60.0 ? "met" : "NOT met");

    QDir(work).removeRecursively();
    return 0;
}
