/*
 * Holds the array side of the function arithmetic. ResultSeries collects each sample's part value
 * and running total into positive, negative and total series. The compute functions feed QVector
 * inputs one sample at a time through FunctionDriver with a FunctionTransform for the chosen mode.
 * VoltageAligner over an ArrayVoltageSource walks the voltage arrays forward once to give each
 * current time its voltage. Two texts for the mean dialog are formatted here too.
 */
#include "analysis/increments.h"

#include "analysis/functiondriver.h"

#include "core/displayformat.h"

#include <algorithm>
#include <cmath>

namespace analysis {

// Any part that is neither Positive nor Negative lands in the total pair. Times and values always
// grow together; the absolute series grow only when keepAbsolute is set.
void ResultSeries::append(RunningParts::Part part, double time, double absolute, double value)
{
    QVector<double> &times = part == RunningParts::Positive ? positiveTimes
                             : part == RunningParts::Negative ? negativeTimes
                                                              : totalTimes;
    QVector<double> &values = part == RunningParts::Positive ? positiveValues
                              : part == RunningParts::Negative ? negativeValues
                                                               : totalValues;
    times.append(time);
    values.append(value);
    if (keepAbsolute)
        (part == RunningParts::Positive ? positiveAbsolute
         : part == RunningParts::Negative ? negativeAbsolute
                                          : totalAbsolute).append(absolute);
}

// Each sample adds two points. For example made {Negative, -0.2, 0.8} appends (time, -0.2) to the
// negative series and (time, 0.8) to the total, and the positive series gets nothing for this
// sample.
void ResultSeries::add(double time, double absolute, const PartValues &made)
{
    append(made.part, time, absolute, made.value);
    append(RunningParts::Total, time, absolute, made.total);
}

void ResultSeries::reserve(int samples)
{
    // Each series may take every sample. Pages never written are never made
    // resident, while growing by copies would touch twice the memory.
    for (QVector<double> *v : {&positiveTimes, &positiveValues, &negativeTimes, &negativeValues, &totalTimes,
                               &totalValues})
        v->reserve(samples);
    // The absolute vectors are reserved only when they will be filled.
    if (keepAbsolute) {
        for (QVector<double> *v : {&positiveAbsolute, &negativeAbsolute, &totalAbsolute})
            v->reserve(samples);
    }
}

// All nine vectors are emptied, the absolute ones too, while keepAbsolute keeps its value.
void ResultSeries::clear()
{
    for (QVector<double> *v : {&positiveTimes, &positiveValues, &negativeTimes, &negativeValues, &totalTimes,
                               &totalValues, &positiveAbsolute, &negativeAbsolute, &totalAbsolute})
        v->clear();
}

Extremes extremesOf(const QVector<double> &values)
{
    Extremes e;
    if (values.isEmpty())
        return e;
    // Seeding with the first value keeps both bounds real elements of the series rather than
    // sentinels.
    e.minimum = e.maximum = values.first();
    for (double v : values) {
        if (v < e.minimum)
            e.minimum = v;
        if (v > e.maximum)
            e.maximum = v;
    }
    return e;
}

ResultSeries computeChargeSeries(const QVector<double> &t, const QVector<double> &s, const QVector<double> &current)
{
    ResultSeries out;
    FunctionDriver<FunctionTransform> driver{FunctionTransform(FunctionMode::Charge)};
    PartValues made;
    // Inputs of unequal length are cut to the shortest: 5 times, 5 seconds and 4 currents give 4
    // samples. Only samples for which driver.add returns true are stored, and t serves as both
    // stamp and absolute time, which is dropped since keepAbsolute is false.
    const int n = std::min({t.size(), s.size(), current.size()});
    for (int i = 0; i < n; ++i) {
        if (driver.add(t[i], s[i], current[i], made))
            out.add(t[i], t[i], made);
    }
    return out;
}

QVector<double> alignVoltage(const QVector<double> &t, const QVector<double> &voltageTimes,
                             const QVector<double> &voltageValues)
{
    // Voltage pairs beyond the shorter of the two arrays are ignored.
    ArrayVoltageSource source{voltageTimes.constData(), voltageValues.constData(),
                              size_t(std::min(voltageTimes.size(), voltageValues.size()))};
    VoltageAligner<ArrayVoltageSource> aligner(source);
    QVector<double> u;
    // With no voltage at all the result is an empty vector, not one as long as t.
    if (!aligner.hasSamples())
        return u;
    u.reserve(t.size());
    // The aligner moves forward only. With voltages at 0 and 10 and t = 5, 10, 12, the results are
    // the voltage at 0 (last before 5), the one at 10 (exact), then the one at 10 again (past the
    // last).
    for (double x : t)
        u.append(aligner.at(x));
    return u;
}

namespace {

ResultSeries withVoltage(FunctionMode mode, const QVector<double> &t, const QVector<double> &s,
                         const QVector<double> &current, const QVector<double> &voltageTimes,
                         const QVector<double> &voltageValues)
{
    ResultSeries out;
    ArrayVoltageSource source{voltageTimes.constData(), voltageValues.constData(),
                              size_t(std::min(voltageTimes.size(), voltageValues.size()))};
    VoltageAligner<ArrayVoltageSource> voltage(source);
    if (!voltage.hasSamples())
        return out; // no voltage: no result
    // Same walk as the charge series, but each step also pulls its voltage from the aligner, which
    // advances with the current times.
    FunctionDriver<FunctionTransform> driver{FunctionTransform(mode)};
    PartValues made;
    const int n = std::min({t.size(), s.size(), current.size()});
    for (int i = 0; i < n; ++i) {
        if (driver.add(t[i], s[i], current[i], voltage, made))
            out.add(t[i], t[i], made);
    }
    return out;
}

} // namespace

ResultSeries computePowerSeries(const QVector<double> &t, const QVector<double> &current,
                                const QVector<double> &voltageTimes, const QVector<double> &voltageValues)
{
    // power() takes no time difference, so t is passed for the seconds as well.
    return withVoltage(FunctionMode::Power, t, t, current, voltageTimes, voltageValues);
}

ResultSeries computeEnergySeries(const QVector<double> &t, const QVector<double> &s, const QVector<double> &current,
                                 const QVector<double> &voltageTimes, const QVector<double> &voltageValues)
{
    return withVoltage(FunctionMode::Energy, t, s, current, voltageTimes, voltageValues);
}

QString joinAmpereHours(const QStringList &parts)
{
    // For {"1.5", "0.25"} the loop builds "1.5 / 0.25 / ", the cut before the last '/' leaves "1.5
    // / 0.25 ", and "Ah" completes "1.5 / 0.25 Ah".
    if (parts.isEmpty())
        return QStringLiteral("-");
    QString text;
    for (const QString &part : parts)
        text += part + QStringLiteral(" / ");
    return text.left(text.lastIndexOf(QLatin1Char('/'))) + QStringLiteral("Ah");
}

QString meanValueText(double mean, const QString &unit)
{
    // A NaN or infinite mean is shown as "-".
    if (!std::isfinite(mean))
        return QStringLiteral("-");
    return display::number(mean, 'f', 8) + QLatin1Char(' ') + unit;
}

} // namespace analysis
