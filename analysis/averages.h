#pragma once

#include <QVector>

#include <cmath>
#include <cstdint>
#include <vector>

// Block and rolling means of one channel, fed one sample at a time so that
// the file workers can stream their input, with array forms for the curve
// source and the tests. Every point carries the x time of its stamp and the
// same stamp in seconds since 1970 (what the derived channel is written with).
namespace analysis {

// Neumaier's compensated sum: adding and removing millions of values keeps
// the error of a single rounding.
class CompensatedSum
{
public:
    void add(double v)
    {
        const double t = m_sum + v;
        if ((m_sum >= 0 ? m_sum : -m_sum) >= (v >= 0 ? v : -v))
            m_compensation += (m_sum - t) + v;
        else
            m_compensation += (v - t) + m_sum;
        m_sum = t;
    }
    double value() const { return m_sum + m_compensation; }
    void reset()
    {
        m_sum = 0.0;
        m_compensation = 0.0;
    }

private:
    double m_sum = 0.0;
    double m_compensation = 0.0;
};

struct AverageResult
{
    QVector<double> times;    // x times of the stamps
    QVector<double> absolute; // the stamps in seconds since 1970
    QVector<double> means;
    double minimum = 0.0;     // first smallest mean, 0 when there is none
    double maximum = 0.0;     // first largest mean, 0 when there is none
    void add(double x, double absoluteTime, double mean)
    {
        times.append(x);
        absolute.append(absoluteTime);
        means.append(mean);
    }
    void finish();            // sets minimum and maximum
};

// Means of consecutive blocks of N samples. A block's mean is stamped with
// the time of the first sample after it, so the last block never gives a
// point: floor((count - 1) / N) points. Out: add(x, absolute, mean), an
// AverageResult or a stream into the recording.
template <typename Out>
class BasicBlockAverager
{
public:
    template <typename Other>
    using Rebind = BasicBlockAverager<Other>;
    BasicBlockAverager(int n, Out &out) : m_n(n < 1 ? 1 : n), m_out(out) {}
    void add(double x, double absolute, double value)
    {
        if (!std::isfinite(value) || !std::isfinite(x))
            return;
        if (m_pending) {
            m_pending = false;
            if (std::isfinite(m_pendingMean))
                m_out.add(x, absolute, m_pendingMean);
        }
        m_sum.add(value);
        if (++m_inBlock == m_n) {
            m_pendingMean = m_sum.value() / m_n;
            m_pending = true;
            m_sum.reset();
            m_inBlock = 0;
        }
    }

private:
    int m_n;
    Out &m_out;
    CompensatedSum m_sum;
    int m_inBlock = 0;
    bool m_pending = false;
    double m_pendingMean = 0.0;
};
using BlockAverager = BasicBlockAverager<AverageResult>;

// Rolling mean of depth N with one sample of lag: point i carries the mean of
// v0..vi while i < N and the mean of the N samples before it afterwards, so
// points N-1 and N are equal. O(1) per sample: a running compensated sum
// over a ring of the last N values, summed anew once per N samples so that
// no drift builds up.
template <typename Out>
class BasicRollingAverager
{
public:
    template <typename Other>
    using Rebind = BasicRollingAverager<Other>;
    BasicRollingAverager(int n, Out &out) : m_n(n < 1 ? 1 : n), m_out(out) { m_ring.reserve(std::size_t(m_n)); }
    void add(double x, double absolute, double value)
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
                m_sum.reset();
                for (double v : m_ring)
                    m_sum.add(v);
            } else {
                m_sum.add(-oldest);
                m_sum.add(value);
            }
        }
        ++m_count;
        if (std::isfinite(mean))
            m_out.add(x, absolute, mean);
    }

private:
    int m_n;
    Out &m_out;
    std::vector<double> m_ring;
    std::size_t m_head = 0; // oldest value once the ring is full
    std::int64_t m_count = 0;
    CompensatedSum m_sum;
};
using RollingAverager = BasicRollingAverager<AverageResult>;

// Array forms; absolute stamps = times + offset.
AverageResult blockMeans(const QVector<double> &times, const QVector<double> &values, int n,
                         double absoluteOffset = 0.0);
AverageResult rollingMeans(const QVector<double> &times, const QVector<double> &values, int n,
                           double absoluteOffset = 0.0);

} // namespace analysis
