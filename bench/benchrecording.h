#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

namespace bench {

// "The level-of-detail benchmark recording": 8 channels x 10,000,000 samples,
// written by our own raw-log import into <cacheFolder>/lod-8x10M/recording and
// kept there between runs (a marker file says it is complete). Returns the
// recording folder (with a trailing "/"), empty on failure. Benchmarks that
// change it put it back and hold the marker "changing" meanwhile, so an
// interrupted run makes the next one write it again.
QString lodBenchmarkRecording(const QString &cacheFolder);

// The cache folder a benchmark is given as its first argument, else
// <current folder>/bench-cache.
QString cacheFolder(int argc, char **argv);

// The same kind of recording with another shape (e.g. 1 channel x 100,000,000
// samples), in <cacheFolder>/lod-<channels>x<samples>; never changed by a bench.
QString lodRecording(const QString &cacheFolder, int channels, long long samplesPerChannel);

// Marks the recording as being changed (true) or whole again (false).
void markLodRecordingChanging(const QString &cacheFolder, bool changing);

// The part files of a channel of a recording folder (a trailing "/" is
// allowed), whichever way the files are named; `named` tells which way.
QStringList channelPartFiles(const QString &folder, int channel, const char *unit, bool xAxisInSeconds,
                             bool *named = nullptr);

// The part files of channel 0 (current, "A") and channel 1 (voltage, "V");
// false, after saying so on stderr, when either channel has none.
bool currentAndVoltageFiles(const QString &folder, bool xAxisInSeconds, QStringList &current,
                            QStringList &voltage);

// A folder that the derived-channel jobs can write into without touching the
// recording: copies of its index, dictionary and configuration, links to its
// part files. resetShadow takes back what a job added. False on failure.
bool makeShadowRecording(const QString &recording, const QString &shadow);
bool resetShadowRecording(const QString &recording, const QString &shadow);

// The application of a benchmark: the heap set up as the program does it
// (when asked) before it, numbers printed and read in the C locale.
class BenchmarkApplication
{
public:
    enum class Heap
    {
        Default,
        AsTheProgram
    };
    BenchmarkApplication(int &argc, char **argv, Heap heap = Heap::Default);

private:
    [[maybe_unused]] bool m_heapSetUp;
    QCoreApplication m_app;
};

// What a benchmark on the level-of-detail benchmark recording starts with:
// its application, the cache folder of its first argument and the recording
// in it. `folder` is empty when the recording could not be written.
class LodBenchmark : public BenchmarkApplication
{
public:
    LodBenchmark(int &argc, char **argv, Heap heap = Heap::Default);

    QString cache;
    QString recording; // with a trailing "/"
    QString folder;    // without it
};

constexpr int kLodChannels = 8;
constexpr long long kLodSamplesPerChannel = 10000000;

// Resident memory of the process in MiB from /proc/self/status: the peak
// since the last resetPeakResident() ("VmHWM"), and now ("VmRSS"); -1 when
// the kernel does not tell.
double peakResidentMiB();
double residentMiB();
void resetPeakResident();

} // namespace bench
