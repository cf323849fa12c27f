/*
 * Finds the extremes of the held means and gives array forms of the block and rolling averages,
 * which feed each time and value pair to an averager that appends into an AverageResult.
 */
#include "analysis/averages.h"

#include <cmath>

namespace analysis {

void AverageResult::finish()
{
    // An empty result keeps 0 for both.
    minimum = maximum = 0.0;
    if (means.isEmpty())
        return;
    minimum = maximum = means.first();
    for (double m : qAsConst(means)) {
        if (m < minimum)
            minimum = m;
        if (m > maximum)
            maximum = m;
    }
}

template <class Averager>
static AverageResult averageArrays(const QVector<double> &times, const QVector<double> &values, int n,
                                   double absoluteOffset)
{
    AverageResult out;
    Averager a(n, out);
    // Entries of the longer vector beyond the shorter one are ignored.
    const int count = std::min(times.size(), values.size());
    out.times.reserve(count);
    out.absolute.reserve(count);
    out.means.reserve(count);
    for (int i = 0; i < count; ++i)
        a.add(times[i], times[i] + absoluteOffset, values[i]);
    out.finish();
    return out;
}

AverageResult blockMeans(const QVector<double> &times, const QVector<double> &values, int n, double absoluteOffset)
{
    return averageArrays<BlockAverager>(times, values, n, absoluteOffset);
}

AverageResult rollingMeans(const QVector<double> &times, const QVector<double> &values, int n,
                           double absoluteOffset)
{
    return averageArrays<RollingAverager>(times, values, n, absoluteOffset);
}

} // namespace analysis
