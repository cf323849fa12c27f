/*
 * Computes charge, power or energy series from plot curves. loadFromCurves copies the current
 * samples, and the voltage samples when withVoltage is nonzero, into vectors with y scaled. Then
 * one compute call hands those vectors to the analysis series functions and keeps their positive,
 * negative and total series. loadFromCurves has to come first, or the computations read empty or
 * earlier vectors. shifted gives a copy of times moved by the absolute offset.
 */
#include "analysis/functionscalc.h"

#include "analysis/increments.h"
#include "plot/framework/plotcurve.h"

namespace {

void loadCurve(const evplot::QwtPlotCurve *curve, double scale, QVector<double> &times, QVector<double> &values)
{
    // Cleared first, so a null curve leaves both vectors empty instead of holding earlier samples.
    times.clear();
    values.clear();
    if (!curve)
        return;
    const int n = int(curve->dataSize());
    times.reserve(n);
    values.reserve(n);
    for (int i = 0; i < n; ++i) {
        const QPointF p = curve->sample(i);
        times.append(p.x());
        // Only y is scaled; x keeps the curve's own time.
        values.append(scale * p.y());
    }
}

} // namespace

FunctionsCalc::FunctionsCalc(evplot::QwtPlotCurve *currentCurve, evplot::QwtPlotCurve *voltageCurve,
                             double currentScale, double voltageScale, int withVoltage)
    : m_currentCurve(currentCurve), m_voltageCurve(voltageCurve), m_currentScale(currentScale),
      m_voltageScale(voltageScale), m_withVoltage(withVoltage)
{
}

void FunctionsCalc::loadFromCurves()
{
    loadCurve(m_currentCurve, m_currentScale, m_currentTimes, m_currentValues);
    // With withVoltage zero the voltage vectors keep whatever they held before.
    if (m_withVoltage != 0)
        loadCurve(m_voltageCurve, m_voltageScale, m_voltageTimes, m_voltageValues);
}

void FunctionsCalc::takeSeries(const analysis::ResultSeries &r)
{
    m_positiveTimes = r.positiveTimes;
    m_positiveValues = r.positiveValues;
    m_negativeTimes = r.negativeTimes;
    m_negativeValues = r.negativeValues;
    m_totalTimes = r.totalTimes;
    m_totalValues = r.totalValues;
}

void FunctionsCalc::computeCharge()
{
    // Charge needs no voltage; the current times fill two arguments.
    takeSeries(analysis::computeChargeSeries(m_currentTimes, m_currentTimes, m_currentValues));
}

void FunctionsCalc::computePower()
{
    takeSeries(analysis::computePowerSeries(m_currentTimes, m_currentValues, m_voltageTimes, m_voltageValues));
}

void FunctionsCalc::computeEnergy()
{
    takeSeries(analysis::computeEnergySeries(m_currentTimes, m_currentTimes, m_currentValues, m_voltageTimes,
                                             m_voltageValues));
}

// Returns a copy and leaves the stored times alone: an offset of 100 turns {0, 1.5} into {100,
// 101.5}.
QVector<double> FunctionsCalc::shifted(const QVector<double> &times) const
{
    QVector<double> out = times;
    for (double &t : out)
        t += m_absoluteOffset;
    return out;
}
