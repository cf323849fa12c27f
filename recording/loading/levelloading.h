#pragma once

#include "recording/loading/partfileindex.h"

#include <QString>

#include <string>
#include <vector>

// Loading one level of one channel, whole or for an x window, from the part
// files of a recording folder. No window and no RecordData needed: RecordData's
// loaders are thin wrappers around these.
namespace lod {

// Result of a loader.
enum class LoadResult {
    Loaded,        // the vectors hold the samples (possibly none inside the window)
    NothingLoaded, // nothing to load (no level to go back to): keep the curve as it is
    AtLimit,       // a level step from level 0 (finer) or the overview level (coarser): nothing loaded
    Failed         // a part file is missing or unreadable, or the request is invalid
};

// Where a window load stops.
enum class WindowEnd {
    FirstAtOrAfterEnd, // zoom, scroll, go-back: the first sample at or after xEnd is the last one
    ExactlyAtEnd       // opening: stop only at a sample exactly at xEnd, else read the parts to their end
};

// Where a window load begins.
enum class WindowStart {
    FirstAtOrAfterStart, // the first sample at or after xStart
    LastAtOrBeforeStart  // the last sample at or before xStart: the curve reaches the window's start
};

struct Samples
{
    std::vector<double> x;
    std::vector<double> y;
    std::vector<int> rangeCodes;

    void clear()
    {
        x.clear();
        y.clear();
        rangeCodes.clear();
    }
    std::size_t size() const { return x.size(); }
};

struct LoadOutcome
{
    LoadResult result = LoadResult::Failed;
    QString failedPath;       // the part file that could not be read
    // "<file>: <reason>" when that file is there but could not be read (a
    // link, a pipe, a folder, no permission); empty when it is missing.
    QString error;
    int skippedLines = 0;     // damaged lines left out
};

// What moves a curve's window: the step decides the level the load goes to.
enum class WindowStep {
    Open,       // the channel's level, the stored view's window
    Rescale,    // rubber band: finer by the rescale rule when goFiner, else the same level
    GoBack,     // the request's goBackLevel
    MorePoints, // scroll and wheel: the first level from the channel's on that needs one or two parts
    Finer,      // one level finer
    Coarser     // one level coarser
};

// One window load of one curve.
struct WindowRequest
{
    WindowStep step = WindowStep::MorePoints;
    double xStart = 0.0;
    double xEnd = 0.0;
    int channel = -1;
    int slot = -1;                                // the curve's index, 0..7
    int level = 0;                                // the channel's level the view shows
    const PartFileIndex *partFileIndex = nullptr; // of the x axis' time column; none fails
    std::string stem;        // empty: the plain stem when the index has parts under it, else the named one
    bool xInSeconds = false; // time 1 (seconds) rather than time 2 (date and time)
    bool invert = false;     // negate the values (the curve's polarity)
    bool goFiner = false;    // Rescale: go finer for visibleCount samples on screen
    int visibleCount = 0;
    bool mayGoCoarser = true; // MorePoints: false on a zoom-in, which never needs a coarser level
    int goBackLevel = -1;     // GoBack: the level the zoom history kept for the curve; below 0 none
};

// What a load of a curve gives: its samples, moved to the caller.
struct CurveLoad
{
    LoadResult result = LoadResult::Failed;
    // The channel's level after the call: the level loaded, the limit on
    // AtLimit, the level it kept when nothing was loaded.
    int level = 0;
    Samples samples;
    int skippedLines = 0; // damaged lines left out

    bool loaded() const { return result == LoadResult::Loaded; }
};

// Part-file name "<stem>.<level>_<part>".
std::string partFileName(const std::string &stem, int level, int part);

// Loads the window [xStart, xEnd] of one level: the part files the index
// selects, from the first sample with time >= xStart (or, with
// LastAtOrBeforeStart, the last one <= xStart, where a sample within half a
// microsecond of xStart, a stored view's rounding, is at it) up to the
// closing sample. A
// window whose end falls between two parts closes with the next part's first
// sample.
// Below the stem's coarsest level, a window that reaches that level's first
// (last) sample is open at the start (end): it holds this level's first (last)
// sample.
// Values are negated when invert is set. Fails when the index has no part of
// the stem at the level or a selected part cannot be read.
LoadOutcome loadWindow(const PartFileIndex &index, const QString &folder, const std::string &stem, int level,
                       double xStart, double xEnd, TimeColumn column, WindowEnd end, bool invert, Samples &out,
                       WindowStart start = WindowStart::FirstAtOrAfterStart);

// Loads a whole level: parts 0 .. partCount-1 in order. A missing part after
// the first ends the level when no later part exists (a stored part count can
// be one too high); a missing first part, or a gap, fails. A part that is
// there but no plain file always fails. (loadWindow alike.)
LoadOutcome loadWholeLevel(const QString &folder, const std::string &stem, int level, int partCount,
                           TimeColumn column, bool invert, Samples &out);

// The time of a part file's first (last) sample line, read from its head
// (tail) only: a few hundred bytes, more only for lines that long, parsed as
// the loaders parse them. False when the file cannot be read or that end
// holds no sample line; only a plain file is read, and `error` receives
// "<file>: <reason>" when it cannot be opened (it is left alone otherwise).
bool firstSampleTime(const QString &path, TimeColumn column, double *time, QString *error = nullptr);
bool lastSampleTime(const QString &path, TimeColumn column, double *time, QString *error = nullptr);

// The times of level 0's first and last samples of a stem (the recording's
// edges), without reading the level: the head of its first part and the tail
// of its last one. An empty or missing last part ends the level, so the part
// before it is read then. False when an edge cannot be read; `error` then
// names a part that is there but could not be opened.
bool level0Edges(const PartFileIndex &index, const QString &folder, const std::string &stem, TimeColumn column,
                 double *first, double *last, QString *error = nullptr);

// The level a rubber-band zoom goes to from level `level` when `visibleCount`
// samples are visible: as many steps finer as keep visibleCount * 16^steps
// below 100000, at least one, never below 0.
int rescaleLevel(int level, int visibleCount);

// The level a Finer or Coarser step from `level` goes to: one finer, never
// below level 0, or one coarser, never past the overview level (a level
// beyond it comes back to it). Any other step keeps the level. A step whose
// answer does not lie on its side of `level` is at its limit.
int levelAfterStep(int level, WindowStep step, int overviewLevel);

// The coarsest level the writers give a channel of `samples` samples
// (recording::coarsestLevelForSamples).
int overviewLevelForSamples(long long samples);

} // namespace lod
