/*
 * Builds the synthetic level-of-detail recordings that the benchmarks share, caches them under a
 * cache folder, and provides helpers for part files, shadow folders and memory readings.
 * lodRecording reuses a recording only when there is no "changing" marker and the "complete"
 * marker holds the version line. Otherwise it deletes the folder, writes a raw log with writeLog,
 * imports it through RawLogImport into a RecordingOutput, deletes the log and writes the marker
 * last. A shadow recording copies Record.dat, the .lib files and Config.ini and links every other
 * file, so a job can write into it without touching the source; resetShadowRecording takes back
 * what a job added.
 */
#include "benchrecording.h"

#include <cstring>
#include <fstream>
#include <string>

#include "recording/loading/partfilelookup.h"
#include "recording/import/rawlogimport.h"
#include "platform/heap.h"
#include "recording/format/rawlogwriter.h"
#include "recording/output/recordingoutput.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <clocale>
#include <cstdio>

namespace bench {

namespace {

// The default shape keeps the short name "lod-8x10M". Any other shape spells out its numbers: 1
// channel and 100000000 samples gives "<cache>/lod-1x100000000".
QString baseOf(const QString &cacheFolder, int channels = kLodChannels, long long samples = kLodSamplesPerChannel)
{
    if (channels == kLodChannels && samples == kLodSamplesPerChannel)
        return cacheFolder + "/lod-8x10M";
    return cacheFolder + QStringLiteral("/lod-%1x%2").arg(channels).arg(samples);
}

// The "complete" marker must hold this line byte for byte, so changing "v1" makes every cached
// recording of that shape be written again.
QByteArray versionOf(int channels, long long samples)
{
    if (channels == kLodChannels && samples == kLodSamplesPerChannel)
        return "lod-8x10M v1\n";
    return QStringLiteral("lod-%1x%2 v1\n").arg(channels).arg(samples).toLatin1();
}

bool writeLog(const QString &path, int channels, long long samples)
{
    std::FILE *f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        return false;
    recording::RawLogWriter w;
    w.time(2013, 7, 4, 9, 5, 0);
    w.breakRecord(1);
    // Units repeat every kLodChannels channels through c % kLodChannels, so channel 9 gets "V".
    const char *units[kLodChannels] = {"A", "V", "Cels", "Ah", "Ah", "Ah", "A", "V"};
    for (int c = 0; c < channels; ++c) {
        w.scale(c, 1, 1000, units[c % kLodChannels]);
        w.name(c, "Channel " + std::to_string(c));
    }
    // tick advances by 33 for each row and is shared by all channels of that row. state is a
    // linear congruential generator advanced once per value, so every run writes the same data.
    std::uint32_t tick = 0;
    std::uint32_t state = 12345;
    bool ok = true;
    for (long long i = 0; i < samples && ok; ++i) {
        tick += 33;
        for (int c = 0; c < channels; ++c) {
            state = state * 1664525u + 1013904223u;
            // A slowly varying signal with noise, as a logger records it.
            const std::int32_t value = std::int32_t((tick >> 6) % 200000) - 100000 + std::int32_t(state >> 22);
            w.sample(c, value, int(c % 4), tick);
        }
        // Drains to the file after every 8192 rows (at i = 8191, 16383, ...). A failed drain ends
        // the loop early.
        if ((i & 8191) == 8191)
            ok = w.drainTo(f);
    }
    // The last drain writes the rows since the previous one, and it runs only when every earlier
    // drain succeeded.
    ok = ok && w.drainTo(f);
    // The result of fclose counts as well, so a failure while closing makes the whole write fail.
    return std::fclose(f) == 0 && ok;
}

} // namespace

// The marker always goes into the default 8x10M folder, so recordings of other shapes are never
// marked. Opening for write creates an empty file; a failure to open is ignored.
void markLodRecordingChanging(const QString &cacheFolder, bool changing)
{
    const QString marker = baseOf(cacheFolder) + "/changing";
    if (changing) {
        QFile f(marker);
        f.open(QIODevice::WriteOnly);
    } else {
        QFile::remove(marker);
    }
}

QString lodBenchmarkRecording(const QString &cacheFolder)
{
    return lodRecording(cacheFolder, kLodChannels, kLodSamplesPerChannel);
}

QString cacheFolder(int argc, char **argv)
{
    return argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath() + "/bench-cache";
}

namespace {

// Runs in the member initializer list before m_app is constructed, so the heap is set up before
// the application object exists. The returned flag only lets the call sit in that list.
bool setUpHeap(BenchmarkApplication::Heap heap)
{
    if (heap == BenchmarkApplication::Heap::AsTheProgram)
        platform::setupHeapForLargeBuffers();
    return heap == BenchmarkApplication::Heap::AsTheProgram;
}

} // namespace

// The application sets the locale from the environment: numbers go back to
// the C locale after it.
BenchmarkApplication::BenchmarkApplication(int &argc, char **argv, Heap heap)
    : m_heapSetUp(setUpHeap(heap)), m_app(argc, argv)
{
    std::setlocale(LC_NUMERIC, "C");
}

// folder is recording without its trailing "/". When the recording could not be written, both stay
// empty.
LodBenchmark::LodBenchmark(int &argc, char **argv, Heap heap)
    : BenchmarkApplication(argc, argv, heap), cache(cacheFolder(argc, argv)), recording(lodBenchmarkRecording(cache)),
      folder(recording)
{
    if (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
}

QString lodRecording(const QString &cacheFolder, int channels, long long samplesPerChannel)
{
    const QString base = baseOf(cacheFolder, channels, samplesPerChannel);
    const QByteArray version = versionOf(channels, samplesPerChannel);
    const QString recording = base + "/recording/";
    // This is the fast path. With a "changing" marker present, or a "complete" marker that is
    // missing or holds another version, the recording is written again.
    QFile complete(base + "/complete");
    if (!QFile::exists(base + "/changing") && complete.open(QIODevice::ReadOnly) && complete.readAll() == version)
        return recording;
    // Closes the marker so the folder can be removed below.
    complete.close();

    std::printf("writing the level-of-detail benchmark recording (%d channels x %lld samples) in %s\n", channels,
                samplesPerChannel, qPrintable(base));
    std::fflush(stdout);
    // Clears whatever an interrupted write left behind, including a stale "complete" marker,
    // before writing again.
    QDir(base).removeRecursively();
    QDir().mkpath(recording);
    const QString log = base + "/EVREC.LOG";
    QElapsedTimer timer;
    timer.start();
    if (!writeLog(log, channels, samplesPerChannel))
        return QString();
    recording::RecordingOutput out;
    if (!out.setDestination(recording))
        return QString();
    recording::RawLogImport job(out);
    job.setColumnWords({"Current", "Voltage", "Temperature", "Charge", "Discharge", "Total", "", "", "", ""});
    job.setLanguage("ENG");
    const recording::RawLogImportResult r = job.run(log);
    // The log is removed once run returns, whether the import succeeded or not.
    QFile::remove(log);
    // The expected count is the product of the shape, for example 8 × 10,000,000 = 80,000,000. Any
    // failure returns before the marker is written, so the next call writes the recording again.
    if (r.writerFailed || r.readError || r.resultCode != 0 || r.samplesWritten != channels * samplesPerChannel) {
        std::fprintf(stderr, "import of the benchmark recording failed\n");
        return QString();
    }
    std::printf("  written in %.1f s\n", timer.nsecsElapsed() / 1e9);
    // The marker is written last and only after a checked import, so a crash before this point
    // leaves no marker. A short write also fails.
    QFile marker(base + "/complete");
    if (!marker.open(QIODevice::WriteOnly) || marker.write(version) != qint64(version.size()))
        return QString();
    return recording;
}

QStringList channelPartFiles(const QString &folder, int channel, const char *unit, bool xAxisInSeconds, bool *named)
{
    QString f = folder;
    if (f.endsWith(QLatin1Char('/')))
        f.chop(1);
    bool withNames = false;
    // Looks first with false and, when that finds nothing, with true; withNames reports which
    // lookup found the files. The range ±1e12 takes every time.
    QStringList files = lookupChannelPartFiles(f, channel, unit, false, -1e12, 1e12, xAxisInSeconds).files;
    if (files.isEmpty()) {
        files = lookupChannelPartFiles(f, channel, unit, true, -1e12, 1e12, xAxisInSeconds).files;
        withNames = true;
    }
    if (named)
        *named = withNames;
    return files;
}

bool currentAndVoltageFiles(const QString &folder, bool xAxisInSeconds, QStringList &current, QStringList &voltage)
{
    current = channelPartFiles(folder, 0, "A", xAxisInSeconds);
    voltage = channelPartFiles(folder, 1, "V", xAxisInSeconds);
    if (current.isEmpty() || voltage.isEmpty()) {
        std::fprintf(stderr, "no part files of channels 0 and 1 in %s\n", qPrintable(folder));
        return false;
    }
    return true;
}

namespace {

// Files of these kinds are copied into a shadow folder; every other file is linked.
bool isCopied(const QString &name)
{
    return name == QLatin1String("Record.dat") || name.endsWith(QLatin1String(".lib"))
           || name == QLatin1String("Config.ini");
}

} // namespace

bool makeShadowRecording(const QString &recording, const QString &shadow)
{
    QDir().mkpath(shadow);
    const QDir source(recording), target(shadow);
    for (const QString &name : source.entryList(QDir::Files)) {
        const QString from = source.filePath(name), to = target.filePath(name);
        // Removes the target first, because QFile::copy and QFile::link do not overwrite an
        // existing file.
        QFile::remove(to);
        if (!(isCopied(name) ? QFile::copy(from, to) : QFile::link(from, to)))
            return false;
    }
    return true;
}

bool resetShadowRecording(const QString &recording, const QString &shadow)
{
    const QDir source(recording), target(shadow);
    // QDir::System also lists broken symlinks. Regular files that are not of the copied kinds are
    // what a job added, and they are removed; links stay.
    for (const QFileInfo &f : target.entryInfoList(QDir::Files | QDir::System)) {
        if (!f.isSymLink() && !isCopied(f.fileName()))
            QFile::remove(f.filePath());
    }
    // Copied files are replaced from the source, which undoes any change a job made to them.
    for (const QString &name : source.entryList(QDir::Files)) {
        if (!isCopied(name))
            continue;
        QFile::remove(target.filePath(name));
        if (!QFile::copy(source.filePath(name), target.filePath(name)))
            return false;
    }
    return true;
}

namespace {

// Reads the first line that starts with key. The kernel gives kB: "VmHWM:   204800 kB" → 200 MiB.
// stod skips the spaces and stops at " kB".
double statusMiB(const char *key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(std::strlen(key))) / 1024.0;
    }
    return -1;
}

} // namespace

double peakResidentMiB()
{
    return statusMiB("VmHWM:");
}

double residentMiB()
{
    return statusMiB("VmRSS:");
}

void resetPeakResident()
{
    // On Linux, writing "5" to clear_refs resets the peak resident size that VmHWM reports.
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace bench
