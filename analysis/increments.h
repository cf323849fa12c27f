#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <cmath>
#include <cstddef>

// The arithmetic of the charge (Ah), power (W) and energy (Wh) series and of
// the interval charge of the mean dialog, on plain numbers, one sample at a
// time, so that the file workers can stream their inputs and the curve
// calculator can feed arrays (functiondriver.h feeds them). Steps use the
// current at their end (right-hand rule); an increment of exactly 0 counts as
// negative.
namespace analysis {

enum class FunctionMode { Charge = 0, Power = 1, Energy = 2 };

// The positive, negative and total parts of a result, as running sums of
// increments (charge, energy) or as the values themselves (power). A value
// > 0 goes to the positive part, any other (0 and NaN included) to the
// negative one; every value goes to the total. A part's first sum is its
// first increment as it is. Every tool splits and sums here, so the same
// inputs give the same bits in each.
class RunningParts
{
public:
    enum Part { Positive = 0, Negative = 1, Total = 2 };
    static Part partOf(double value) { return value > 0 ? Positive : Negative; }
    // Adds the increment q; returns the signed part it went to.
    Part add(double q)
    {
        const Part part = partOf(q);
        extend(part, q);
        extend(Total, q);
        return part;
    }
    double sum(Part part) const { return m_sum[part]; }
    bool has(Part part) const { return m_has[part]; }

private:
    void extend(Part part, double q)
    {
        m_sum[part] = m_has[part] ? m_sum[part] + q : q;
        m_has[part] = true;
    }
    double m_sum[3] = {0.0, 0.0, 0.0};
    bool m_has[3] = {false, false, false};
};

// What one sample made: the new value of its signed part and of the total.
struct PartValues
{
    RunningParts::Part part = RunningParts::Negative;
    double value = 0.0;
    double total = 0.0;
};

// The three result series: positive, negative and total. Times are the x
// times of the samples; absolute times (seconds since 1970) go beside them
// when kept, so that derived channels are stamped right in seconds mode.
struct ResultSeries
{
    QVector<double> positiveTimes, positiveValues, negativeTimes, negativeValues, totalTimes, totalValues;
    QVector<double> positiveAbsolute, negativeAbsolute, totalAbsolute;
    bool keepAbsolute = false;

    void add(double time, double absolute, const PartValues &made);
    void reserve(int samples);
    void clear();

private:
    void append(RunningParts::Part part, double time, double absolute, double value);
};

// Smallest and largest value of a series, the first of each; 0 and 0 for an
// empty series.
struct Extremes
{
    double minimum = 0.0;
    double maximum = 0.0;
};
Extremes extremesOf(const QVector<double> &values);

// A charge increment in Ah, a power in W and an energy increment in Wh, in
// the order of operations the stored results were always made with. The
// functions dialog, the mean dialog and the math tool all compute them here,
// so the same inputs give the same bits in each.
inline double chargeIncrement(double ds, double current)
{
    return ds * current / 3600.0;
}
inline double power(double current, double voltage)
{
    return current * voltage;
}
inline double energyIncrement(double ds, double current, double voltage)
{
    return ds * current * voltage / 3600.0;
}

// The voltage for each current sample, walking the voltage samples forward
// only: a voltage exactly at the current's time is used (and passed); else the
// last one before it, the first one before the first, the last one after the
// last. A voltage sample without a time (NaN) is passed by. Source:
// bool next(double &time, double &value).
template <typename Source>
class VoltageAligner
{
public:
    explicit VoltageAligner(Source &source) : m_source(source) { pull(); }
    // False when the voltage input holds no sample at all.
    bool hasSamples() const { return m_haveCurrent || m_havePrevious; }
    double at(double t)
    {
        while (m_haveCurrent && m_time < t)
            advance();
        if (!m_haveCurrent)
            return m_previous;
        if (m_time == t) {
            const double u = m_value;
            advance();
            return u;
        }
        return m_havePrevious ? m_previous : m_value;
    }

private:
    void advance()
    {
        m_previous = m_value;
        m_havePrevious = true;
        pull();
    }
    void pull()
    {
        do
            m_haveCurrent = m_source.next(m_time, m_value);
        while (m_haveCurrent && std::isnan(m_time));
    }

    Source &m_source;
    bool m_haveCurrent = false;
    bool m_havePrevious = false;
    double m_time = 0.0;
    double m_value = 0.0;
    double m_previous = 0.0;
};

// Voltage samples held in arrays.
struct ArrayVoltageSource
{
    const double *times;
    const double *values;
    std::size_t count;
    std::size_t index = 0;
    bool next(double &time, double &value)
    {
        if (index >= count)
            return false;
        time = times[index];
        value = values[index];
        ++index;
        return true;
    }
};

// Array forms (the curve calculator and the tests). s: seconds for the time
// differences, t: x times (also the stamps; no absolute times).
ResultSeries computeChargeSeries(const QVector<double> &t, const QVector<double> &s, const QVector<double> &current);
ResultSeries computePowerSeries(const QVector<double> &t, const QVector<double> &current,
                                const QVector<double> &voltageTimes, const QVector<double> &voltageValues);
ResultSeries computeEnergySeries(const QVector<double> &t, const QVector<double> &s, const QVector<double> &current,
                                 const QVector<double> &voltageTimes, const QVector<double> &voltageValues);
QVector<double> alignVoltage(const QVector<double> &t, const QVector<double> &voltageTimes,
                             const QVector<double> &voltageValues);

// The texts of the mean dialog: "1.5 / 0.25 Ah" from the parts of each job
// ("0": none flowed that way; "-": the job's part could not be computed),
// "-" when there is no part at all.
QString joinAmpereHours(const QStringList &parts);
// A mean of the mean dialog, the same for every channel: eight decimals in
// the marks of the program's language, a blank and the unit ("2.50000000 V",
// "2,50000000 V"); "-" when there is none.
QString meanValueText(double mean, const QString &unit);

} // namespace analysis
