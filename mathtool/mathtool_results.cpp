// The results of the diagram's calculation as the main window reads them.
#include "mathtool/mathtool.h"

void MathTool::setResultChosen(int k, bool chosen)
{
    if (k >= 0 && k < m_resultChoice.size())
        m_resultChoice[k] = chosen;
}

void MathTool::storeResults(int kind, const QString &unit, const QVector<double> &positiveTimes,
                            const QVector<double> &positiveValues, const QVector<double> &negativeTimes,
                            const QVector<double> &negativeValues, const QVector<double> &totalTimes,
                            const QVector<double> &totalValues)
{
    const QVector<double> *times[3] = {&positiveTimes, &negativeTimes, &totalTimes};
    const QVector<double> *values[3] = {&positiveValues, &negativeValues, &totalValues};
    for (int k = 0; k < 3; ++k) {
        ResultSeries &r = m_results[k];
        r.times = *times[k];
        r.values = *values[k];
        r.minimum = r.maximum = 0.0;
        if (!r.values.isEmpty()) {
            r.minimum = r.maximum = r.values.first();
            for (double v : qAsConst(r.values)) {
                if (v < r.minimum)
                    r.minimum = v;
                if (v > r.maximum)
                    r.maximum = v;
            }
        }
    }
    m_resultUnit = unit;
    if (kind >= 2 && kind <= 4) {
        const int emptied = !isResultChosen(0) ? 0 : !isResultChosen(1) ? 1 : -1;
        if (emptied >= 0)
            m_results[emptied] = ResultSeries();
    }
    emit calcResultDone(kind);
}
