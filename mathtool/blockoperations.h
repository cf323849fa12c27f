#pragma once

#include "mathtool/calculation.h"

#include <QVector>

#include <cmath>
#include <functional>
#include <limits>

// The nine block operations of the math tool over plain series, so they run
// (and are tested) without a thread. Each writes into one node: charge, power,
// energy and the combinations append to its empty lists; mean, rolling mean
// and effective value replace the part the mode names (0 positive,
// 1 negative, 2 total, any other: nothing).
//
// Every operation is linear in the samples: the rolling mean and the effective
// value slide one compensated window sum instead of summing each window anew.
namespace blockops {

// Progress (maximum, current) and the label flag of the operation running.
struct Reporter
{
    std::function<void(int maximum, int current)> progress;
    std::function<void(int flag)> label;
};

struct Series
{
    const QVector<double> &times;
    const QVector<double> &values;
    // Absolute times beside `times` (seconds since 1970), carried into the
    // results' stamps; null when the times are absolute themselves.
    const QVector<double> *stamps = nullptr;
    int size() const { return times.size() < values.size() ? times.size() : values.size(); }
};

// Label flags, which are also the thread states running the operations.
enum Flag { ChargeFlag = 2, PowerFlag = 3, EnergyFlag = 4, MeanFlag = 5, RollingMeanFlag = 6, EffectiveFlag = 7 };

// Running sums of (t[i] - t[i-1]) * (v[i] * scale) / 3600 (the value at the
// end of each interval), split into positive and other increments. `scale`
// turns the operand's unit into amperes; each value is scaled first, as the
// functions dialog does, so both give the same bits. A sample without a time
// (NaN) is passed by, in every operation here (analysis/functiondriver.h).
void calculateAmpHours(const Series &a, double scale, CalculationNode &node, const Reporter &report);
// (a * scaleA) * (b * scaleB) on the times of a (the current); b held at its
// last value at or before each time of a (its first value before it starts);
// then split by sign.
void calculatePower(const Series &a, const Series &b, double scaleA, double scaleB, CalculationNode &node,
                    const Reporter &report);
// Running sums of (t[i] - t[i-1]) * (a[i] * scaleA) * (b * scaleB) / 3600, b
// aligned as in power.
void calculateEnergy(const Series &a, const Series &b, double scaleA, double scaleB, CalculationNode &node,
                     const Reporter &report);
// Means of whole blocks of n samples, each stamped with the time of the
// sample after it; the last block is never emitted.
void calculateMean(const Series &a, int n, int mode, CalculationNode &node, const Reporter &report);
// Cumulative means of the first n samples, then the mean of the n samples
// before each later sample (the sample itself excluded).
void calculateRollingMean(const Series &a, int n, int mode, CalculationNode &node, const Reporter &report);
// RMS of the raw operand per period between two positive peaks of the
// smoothed (rolling mean over n), scaled (amplifier * s + offset) signal.
void calculateEffectiveValue(const Series &a, int n, float offset, float amplifier, int mode, CalculationNode &node,
                             const Reporter &report);
// v + c (state 8), v * c (state 9) or v / c (any other state), total part only.
void combineInputs(const Series &a, double c, int state, CalculationNode &node, const Reporter &report);

// The rolling-mean values alone (used by the effective value and the bench).
QVector<double> rollingMeanValues(const QVector<double> &values, int n, int flag, const Reporter &report);

// Rolling-mean windows up to this length are summed anew, left to right, for
// every sample (as cheap as sliding, and neighbouring ties stay ties);
// longer ones slide a SlidingSum.
constexpr int kFreshRollingWindow = 32;

// A window sum that slides by adding one value and removing another, with
// Neumaier's compensation so it stays within rounding of a fresh sum over any
// length. Infinities and NaN are counted instead of summed, so the sum
// recovers once they have left the window, as a fresh sum would.
class SlidingSum
{
public:
    void add(double x)
    {
        if (std::isfinite(x))
            accumulate(x);
        else
            count(x, 1);
    }
    void remove(double x)
    {
        if (std::isfinite(x))
            accumulate(-x);
        else
            count(x, -1);
    }
    double value() const
    {
        if (m_nan > 0 || (m_positiveInf > 0 && m_negativeInf > 0))
            return std::numeric_limits<double>::quiet_NaN();
        if (m_positiveInf > 0)
            return std::numeric_limits<double>::infinity();
        if (m_negativeInf > 0)
            return -std::numeric_limits<double>::infinity();
        return m_sum + m_compensation;
    }

private:
    void accumulate(double x)
    {
        const double t = m_sum + x;
        if (std::fabs(m_sum) >= std::fabs(x))
            m_compensation += (m_sum - t) + x;
        else
            m_compensation += (x - t) + m_sum;
        m_sum = t;
    }
    void count(double x, int d)
    {
        if (std::isnan(x))
            m_nan += d;
        else if (x > 0)
            m_positiveInf += d;
        else
            m_negativeInf += d;
    }
    double m_sum = 0.0;
    double m_compensation = 0.0;
    int m_nan = 0, m_positiveInf = 0, m_negativeInf = 0;
};

// Drops the samples whose value is not finite from the node's three parts;
// returns how many were dropped.
int dropNonFinite(CalculationNode &node);

} // namespace blockops
