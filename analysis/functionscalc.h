#pragma once

#include <QVector>

namespace evplot {
class QwtPlotCurve;
}
namespace analysis {
struct ResultSeries;
}

// The charge, power and energy series from the samples two plot curves hold,
// in the GUI thread. The curve's x serves as time stamp and for the time
// differences.
class FunctionsCalc
{
public:
    FunctionsCalc(evplot::QwtPlotCurve *currentCurve, evplot::QwtPlotCurve *voltageCurve, double currentScale,
                  double voltageScale, int withVoltage);

    // Seconds to add to an x time for seconds since 1970 (the channel's
    // column 1 minus column 0 in seconds mode, 0 in date mode).
    void setAbsoluteOffset(double offset) { m_absoluteOffset = offset; }

    void loadFromCurves();
    void computeCharge();
    void computePower();
    void computeEnergy();

    QVector<double> positiveTimes() const { return m_positiveTimes; }
    QVector<double> positiveValues() const { return m_positiveValues; }
    QVector<double> negativeTimes() const { return m_negativeTimes; }
    QVector<double> negativeValues() const { return m_negativeValues; }
    QVector<double> totalTimes() const { return m_totalTimes; }
    QVector<double> totalValues() const { return m_totalValues; }
    // The same stamps in seconds since 1970.
    QVector<double> positiveAbsoluteTimes() const { return shifted(m_positiveTimes); }
    QVector<double> negativeAbsoluteTimes() const { return shifted(m_negativeTimes); }
    QVector<double> totalAbsoluteTimes() const { return shifted(m_totalTimes); }

private:
    QVector<double> shifted(const QVector<double> &times) const;
    void takeSeries(const analysis::ResultSeries &series);

    evplot::QwtPlotCurve *m_currentCurve;
    evplot::QwtPlotCurve *m_voltageCurve;
    double m_currentScale;
    double m_voltageScale;
    int m_withVoltage;
    double m_absoluteOffset = 0.0;
    QVector<double> m_currentTimes, m_currentValues, m_voltageTimes, m_voltageValues;
    QVector<double> m_positiveTimes, m_positiveValues, m_negativeTimes, m_negativeValues, m_totalTimes,
        m_totalValues;
};
