#include "plot/plotnavigation.h"

#include "core/displayformat.h"
#include "core/numberfield.h"
#include "recording/format/recordingformat.h"
#include "recording/loading/levelloading.h"
#include "recording/loading/partfileindex.h"
#include "recording/loading/recorddata.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <QThreadPool>

#include <atomic>
#include <map>
#include <thread>

#include <algorithm>
#include <cstdlib>
#include <cmath>

namespace plotnav {

WindowPoints zoomInPoints(const double *xs, int n, double xMin, double xMax)
{
    WindowPoints p;
    const int first = int(std::lower_bound(xs, xs + n, xMin) - xs);
    if (first < n)
        p.first = first - 1;
    const int last = int(std::lower_bound(xs, xs + n, xMax) - xs);
    if (last < n)
        p.last = last - 1;
    return p;
}

bool canJumpIn(const WindowPoints &p, int jumpDecision)
{
    return p.last != -1 && p.last - p.first <= jumpDecision;
}

bool canJumpOut(int loadedSamples, int jumpDecision)
{
    return loadedSamples > jumpDecision;
}

double reloadMargin(double width, int screenBufferDivisor)
{
    const int d = screenBufferDivisor > 0 ? screenBufferDivisor : 2;
    return width / double(d);
}

int findSampleIndex(const double *xs, int n, double x)
{
    if (n <= 0)
        return 0;
    int lo = 0, hi = n - 1;
    for (;;) {
        const int d = hi - lo;
        const int h = d / 2;
        const int m = lo + h;
        if (d < 2)
            return m;
        if (xs[m] == x)
            return m;
        if (xs[m] < x)
            lo = m;
        else
            hi -= h;
    }
}

int countInWindow(const double *xs, int n, double a, double b)
{
    const double *from = std::lower_bound(xs, xs + n, a);
    const double *to = std::lower_bound(from, xs + n, b);
    return int(to - from);
}

bool wheelStepNarrows(int delta, double wheelFactor)
{
    if (delta == 0 || wheelFactor <= 0.0 || wheelFactor == 1.0)
        return false;
    const double f = std::pow(wheelFactor, std::abs(delta) / 120.0);
    return (delta > 0 ? 1.0 / f : f) < 1.0;
}

QString secondsRangeTitle(const QString &startWord, const QString &endWord, double lower, double upper)
{
    // To the microsecond in fixed notation, as the fields of the x-axis dialog.
    return startWord + QLatin1Char(' ') + numberfield::text(lower, 6) + QStringLiteral("s .:. ") + endWord +
           QLatin1Char(' ') + numberfield::text(upper, 6) + QLatin1Char('s');
}

QString absoluteTimeTitle(double t, const QString &hourWord)
{
    if (!std::isfinite(t))
        return QString();
    return display::localDateTime(t, QLatin1Char(' ') + hourWord + QLatin1Char(' '));
}

QString dateRangeTitle(const QString &startWord, const QString &endWord, const QString &s, const QString &e)
{
    return startWord + QLatin1Char(' ') + s + QStringLiteral(" .:. ") + endWord + QLatin1Char(' ') + e;
}

namespace {

struct PartWindow
{
    QString path;
    double xStart, xEnd;
};

// The part files the requests read, each with the window read of it (the
// widest when several requests read one file).
std::vector<PartWindow> partWindows(const QString &folder, const PartFileIndex &index,
                                    const std::vector<PartRequest> &requests, TimeColumn column)
{
    // The same path text as the loaders use, as the cache is keyed by it.
    std::map<QString, std::pair<double, double>> windows;
    for (const PartRequest &r : requests) {
        for (const PartFileEntry *entry : index.selectWindow(r.stem, r.level, r.xStart, r.xEnd, column)) {
            const QString path = recording::joinFolder(folder, entry->name);
            auto it = windows.find(path);
            if (it == windows.end())
                windows.emplace(path, std::make_pair(r.xStart, r.xEnd));
            else
                it->second = {std::min(it->second.first, r.xStart), std::max(it->second.second, r.xEnd)};
        }
    }
    std::vector<PartWindow> out;
    for (const auto &w : windows)
        out.push_back({w.first, w.second.first, w.second.second});
    return out;
}

QThreadPool &prefetchPool();
QThreadPool &stepPool();

// The pools' threads end with the application, not with the statics at exit:
// a read still running then would fill a cache that may be gone already, and
// a Qt thread still ending when Qt's own statics go keeps its thread data.
void endPoolThreads()
{
    prefetchPool().waitForDone();
    stepPool().waitForDone();
}

void endPoolThreadsWithTheApplication()
{
    static const bool registered = (qAddPostRoutine(endPoolThreads), true);
    (void)registered;
}

QThreadPool &prefetchPool()
{
    // One pool of its own: waiting for it waits for nothing else. Its threads
    // stay, with the read buffers and heap they have grown.
    static QThreadPool pool;
    endPoolThreadsWithTheApplication();
    pool.setExpiryTimeout(-1);
    return pool;
}

// The threads that parse a step's parts while the step waits.
QThreadPool &stepPool()
{
    static QThreadPool pool;
    endPoolThreadsWithTheApplication();
    pool.setExpiryTimeout(-1);
    pool.setMaxThreadCount(int(std::min(8u, std::max(1u, std::thread::hardware_concurrency()))));
    return pool;
}

} // namespace

void prefetchPartsInBackground(const QString &folder, const PartFileIndex &index,
                               const std::vector<PartRequest> &requests, bool xInSeconds, bool onlyNarrow)
{
    // A wheel step goes finer only when the window holds few samples, so a
    // window that needs more than two parts of the finer level is not what
    // comes next; reading it would only push useful parts out of the cache.
    const TimeColumn column = xInSeconds ? TimeColumn::Time1 : TimeColumn::Time2;
    std::vector<PartRequest> likely;
    for (const PartRequest &r : requests)
        if (!onlyNarrow || index.selectWindow(r.stem, r.level, r.xStart, r.xEnd, column).size() <= 2)
            likely.push_back(r);
    QThreadPool &pool = prefetchPool();
    pool.setMaxThreadCount(int(std::min(4u, std::max(1u, std::thread::hardware_concurrency()))));
    for (const PartWindow &w : partWindows(folder, index, likely, column))
        pool.start([w, column] { PartFileCache::getWindow(w.path, column, w.xStart, w.xEnd, false); });
}

void prefetchOverviewsInBackground(const RecordingFolder &recording, int curves)
{
    if (QFileInfo::exists(recording.path() + QStringLiteral("/Config.ini")))
        return; // the stored view decides what is loaded
    // One thread, in the open's order: the open's first load finds its parts
    // parsed or waits for the parse under way, and nothing is parsed twice.
    const QString record = recording.indexFile();
    prefetchPool().start([record, curves] {
        RecordData data;
        if (data.readRecordFile(record))
            return;
        data.parseChannels();
        const QString &folder = data.folder();
        const int sections = int(data.sectionNames().size());
        if (sections > curves && !data.hasIniFile())
            return; // the user chooses the channels first
        for (int s = 0; s < std::min(sections, curves); ++s) {
            const int level = data.levelNum(unsigned(s));
            const int partCount = std::atoi(data.indexNums()[size_t(s)].c_str());
            std::string stem = data.sectionNames()[size_t(s)];
            if (!QFileInfo::exists(recording::joinFolder(folder, lod::partFileName(stem, level, 0))))
                stem += '_' + data.units()[size_t(s)];
            for (int p = 0; p < partCount; ++p)
                if (!PartFileCache::get(recording::joinFolder(folder, lod::partFileName(stem, level, p)), TimeColumn::Time2))
                    break;
        }
    });
}

void waitForBackgroundPrefetch()
{
    prefetchPool().waitForDone();
}

int prefetchParts(const QString &folder, const PartFileIndex &index, const std::vector<PartRequest> &requests,
                  bool xInSeconds)
{
    const TimeColumn column = xInSeconds ? TimeColumn::Time1 : TimeColumn::Time2;
    std::vector<PartWindow> parts = partWindows(folder, index, requests, column);
    // Parts parsed ahead (in the pause before the reload) need no thread.
    parts.erase(std::remove_if(parts.begin(), parts.end(),
                               [column](const PartWindow &w) {
                                   return PartFileCache::holdsWindow(w.path, column, w.xStart, w.xEnd, false);
                               }),
                parts.end());
    if (parts.size() < 2)
        return int(parts.size()); // the load itself is as quick
    QThreadPool &pool = stepPool();
    for (const PartWindow &w : parts)
        pool.start([w, column] { PartFileCache::getWindow(w.path, column, w.xStart, w.xEnd, false); });
    pool.waitForDone();
    return int(parts.size());
}

} // namespace plotnav
