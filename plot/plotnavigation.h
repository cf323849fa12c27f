#pragma once

// The arithmetic of the offline plot's navigation, without a window: which
// loaded samples a window covers, whether a curve may change its level, the
// reload margin and the texts of the time-range title.

#include <QString>

#include "recording/loading/recordingfolder.h"

#include <string>
#include <vector>

class PartFileIndex;

namespace plotnav {

// Zoom in: first = one less than the index of the first x >= xMin, last = one
// less than the index of the first x >= xMax; -1 where no sample reaches the
// bound. last - first is then the number of samples with xMin <= x < xMax.
struct WindowPoints
{
    int first = -1;
    int last = -1;
};
WindowPoints zoomInPoints(const double *xs, int n, double xMin, double xMax);

// A wheel zoom-in may go one level finer when the window holds at most
// jumpDecision loaded samples; a zoom-out may go coarser when the curve holds
// more than that.
bool canJumpIn(const WindowPoints &p, int jumpDecision);
bool canJumpOut(int loadedSamples, int jumpDecision);

// The reload margin on each side of a window of width w. A divisor of 0 or
// less (setting missing or damaged) would ask for the whole level: it counts
// as 2.
double reloadMargin(double width, int screenBufferDivisor);

// The halving search of a sample index (exact hit, else the lower end of the
// last interval; 0 for fewer than three samples or an empty curve).
int findSampleIndex(const double *xs, int n, double x);

// Number of samples with a <= x < b among ascending xs.
int countInWindow(const double *xs, int n, double a, double b);

// Whether a wheel step rescales the axis to a narrower range: the magnifier
// divides the range by factor^(|delta|/120) for a positive delta and
// multiplies it for a negative one.
bool wheelStepNarrows(int delta, double wheelFactor);

// The dock's title, in the marks of the program's language, as the axes.
// In seconds: "<start> <l>s .:. <end> <u>s", numbers 'g' 6.
QString secondsRangeTitle(const QString &startWord, const QString &endWord, double lower, double upper);
// "<date> <hour> hh:mm:ss,uuuuuu" of t (seconds since 1970), local time at t
// (display::localDateTime); empty for a t that is no number.
QString absoluteTimeTitle(double t, const QString &hourWord);
// "<start> <s> .:. <end> <e>".
QString dateRangeTitle(const QString &startWord, const QString &endWord, const QString &s, const QString &e);


// One curve's coming window load: which parts of which level it reads.
struct PartRequest
{
    std::string stem;
    int level = 0;
    double xStart = 0.0;
    double xEnd = 0.0;
};

// Parses the part files the requests will read on several threads into the
// cache of parsed parts, so that the loads that follow (one curve after the
// other, in the GUI thread) find them parsed. Parts already parsed are left
// alone. Returns the number of files parsed.
int prefetchParts(const QString &folder, const PartFileIndex &index, const std::vector<PartRequest> &requests,
                  bool xInSeconds);

// The same for the loads a user is likely to ask for next, on a thread pool
// of its own while the GUI goes on: the pause of the deferred reload is long
// enough for it to finish. With onlyNarrow (a guess of the next step) a
// request that needs more than two part files is left out.
void prefetchPartsInBackground(const QString &folder, const PartFileIndex &index,
                               const std::vector<PartRequest> &requests, bool xInSeconds, bool onlyNarrow = true);

// Opening a recording without a stored view loads the overview level of its
// first channels, one after the other, once the view is built. This parses
// those parts ahead on one background thread, in the open's order, so that
// the loads find them parsed (or being parsed, and wait for that). Nothing is
// started for a folder with a stored view or with more channels than a new
// view shows without asking.
void prefetchOverviewsInBackground(const RecordingFolder &recording, int curves);

// Waits until the background parses have ended (tests, benchmarks, exit).
void waitForBackgroundPrefetch();

} // namespace plotnav
