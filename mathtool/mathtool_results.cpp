// The channels handed to the math tool and the results of its calculation as
// the launcher reads them.
#include "mathtool/mathtool.h"

#include "core/translation.h"
#include "mathtool/performcalculation.h"
#include "plot/framework/plotcurve.h"

#include <QApplication>
#include <QMessageBox>

#include <cmath>

void MathTool::addChannelInfo(const evplot::QwtPlotCurve *curve, double start, double end,
                              const QStringList &partFiles, const QString &unit, bool timeInFirstColumn)
{
    if (!curve)
        return;
    addChannelInfo({curve->title().text(), curve->pen().color(), start, end, partFiles, unit, timeInFirstColumn});
}

void MathTool::addChannelInfo(const MathToolChannelInfo &info)
{
    m_channelList.append(info);
}

void MathTool::clearChannelList()
{
    m_channelList.clear();
}

void MathTool::setResultChosen(int k, bool chosen)
{
    if (k >= 0 && k < m_resultChoice.size())
        m_resultChoice[k] = chosen;
}

void MathTool::computeResultRange()
{
    for (ResultSeries &r : m_results) {
        bool any = false;
        r.minimum = r.maximum = 0.0;
        // NaN and infinities would make the axes unusable.
        for (const double v : qAsConst(r.values)) {
            if (!std::isfinite(v))
                continue;
            if (!any) {
                r.minimum = r.maximum = v;
                any = true;
            } else if (v < r.minimum) {
                r.minimum = v;
            } else if (v > r.maximum) {
                r.maximum = v;
            }
        }
    }
}

void MathTool::storeResults(int kind, const QString &unit, const QVector<double> &positiveTimes,
                            const QVector<double> &positiveValues, const QVector<double> &negativeTimes,
                            const QVector<double> &negativeValues, const QVector<double> &totalTimes,
                            const QVector<double> &totalValues)
{
    const QVector<double> *times[3] = {&positiveTimes, &negativeTimes, &totalTimes};
    const QVector<double> *values[3] = {&positiveValues, &negativeValues, &totalValues};
    for (int k = 0; k < 3; ++k) {
        m_results[k].times = *times[k];
        m_results[k].values = *values[k];
    }
    computeResultRange();
    m_resultUnit = unit;
    // Each part the user has not chosen is left out on its own; the total
    // stays, as the writing of the channels expects it.
    if (calc::hasThreeParts(kind)) {
        for (int k = 0; k < 2; ++k)
            if (!isResultChosen(k))
                m_results[k] = ResultSeries();
    }
    emit calcResultDone(kind);
}

void MathTool::closeProgressBarBlockCalculation(int error)
{
    QApplication::restoreOverrideCursor();
    closeProgressDialog();
    PerformCalculation *calculation = m_calculation;
    m_calculation = nullptr;
    if (!calculation)
        return;
    // The finish signal comes just before the thread leaves run().
    calculation->wait();
    m_skippedInputLines = calculation->skippedInputLines();
    m_droppedValues = calculation->droppedSamples();
    if (calculation->isWritingIntoRecording() && (error == 0 || error == 2)) {
        const int kind = calculation->resultKind();
        m_written = calculation->written();
        delete calculation;
        if (error == 2) {
            QMessageBox::information(this, tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:DERIVED_EMPTY_RESULT"),
                                     QMessageBox::Ok);
            return;
        }
        emit derivedChannelsWritten(kind);
        return;
    }
    if (error == 0) {
        PerformCalculation::Results r = calculation->takeResults();
        delete calculation;
        storeResults(r.kind, r.unit, r.positiveTimes, r.positiveValues, r.negativeTimes, r.negativeValues,
                     r.totalTimes, r.totalValues);
        return;
    }
    QString key = calculation->errorKey();
    if (key.isEmpty())
        key = error == 1 ? QStringLiteral("Tk:Evrin-Viewer:MATH_TOOL_DIAGRAM_ERROR_26")
                         : QStringLiteral("Tk:Evrin-Viewer:MATH_TOOL_PART_FILE_MISSING");
    QString text = translateText(key);
    // The detail names the file and line (or the block) that failed.
    const QString detail = calculation->errorMessage();
    if (!detail.isEmpty())
        text += QLatin1Char('\n') + detail;
    delete calculation;
    // A failed run hands nothing over; the last results stay as they were.
    QMessageBox box(QMessageBox::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"), text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
