#pragma once

#include "mathtool/calculation.h"

#include <QVector>

#include <functional>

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
// functions dialog does, so both give the same bits.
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

// Drops the samples whose value is not finite from the node's three parts;
// returns how many were dropped.
int dropNonFinite(CalculationNode &node);

} // namespace blockops
