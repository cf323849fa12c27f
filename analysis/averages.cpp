#include "analysis/averages.h"

#include <cmath>

namespace analysis {

void AverageResult::finish()
{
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

void BlockAverager::add(double x, double absolute, double value)
{
    if (!std::isfinite(value) || !std::isfinite(x))
        return;
    if (m_pending) {
        m_pending = false;
        if (std::isfinite(m_pendingMean)) {
            m_out.times.append(x);
            m_out.absolute.append(absolute);
            m_out.means.append(m_pendingMean);
        }
    }
    m_sum.add(value);
    if (++m_inBlock == m_n) {
        m_pendingMean = m_sum.value() / m_n;
        m_pending = true;
        m_sum.reset();
        m_inBlock = 0;
    }
}

RollingAverager::RollingAverager(int n, AverageResult &out) : m_n(n < 1 ? 1 : n), m_out(out)
{
    m_ring.reserve(std::size_t(m_n));
}

void RollingAverager::resum()
{
    m_sum.reset();
    for (double v : m_ring)
        m_sum.add(v);
}

void RollingAverager::add(double x, double absolute, double value)
{
    if (!std::isfinite(value) || !std::isfinite(x))
        return;
    double mean;
    if (m_count < m_n) {
        m_ring.push_back(value);
        m_sum.add(value);
        mean = m_sum.value() / double(m_count + 1);
    } else {
        mean = m_sum.value() / m_n;
        const double oldest = m_ring[m_head];
        m_ring[m_head] = value;
        if (++m_head == m_ring.size()) {
            m_head = 0;
            resum();
        } else {
            m_sum.add(-oldest);
            m_sum.add(value);
        }
    }
    ++m_count;
    if (!std::isfinite(mean))
        return;
    m_out.times.append(x);
    m_out.absolute.append(absolute);
    m_out.means.append(mean);
}

template <class Averager>
static AverageResult averageArrays(const QVector<double> &times, const QVector<double> &values, int n,
                                   double absoluteOffset)
{
    AverageResult out;
    Averager a(n, out);
    const int count = std::min(times.size(), values.size());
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
