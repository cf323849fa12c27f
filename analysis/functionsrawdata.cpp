/*
 * Computes the charge, power or energy series on a worker thread, from the part files of a current
 * channel and, in modes 1 and 2, a voltage channel. The constructor and setFiles fix the inputs,
 * setDestination can switch to streaming, and start() leads into run(). run() reports progress
 * through updateCalcFunc and ends each of its paths with exactly one finishedCalcFunc code. When
 * the series are held, they and their extremes stay in m_series and the extreme fields for the
 * getters; when streamed, only the write result, the failed path and the failure text are kept.
 */
#include "analysis/functionsrawdata.h"

#include "analysis/chargeengines.h"

FunctionsRawData::FunctionsRawData(int mode, double currentScale, double voltageScale, bool xAxisInSeconds,
                                   bool invertCurrent, bool invertVoltage)
    : QThread(nullptr), m_mode(mode), m_xAxisInSeconds(xAxisInSeconds), m_currentScale(currentScale),
      m_voltageScale(voltageScale), m_invertCurrent(invertCurrent), m_invertVoltage(invertVoltage)
{
}

void FunctionsRawData::setFiles(const QStringList &currentFiles, const QStringList &voltageFiles,
                                double currentStart, double currentEnd, double voltageStart, double voltageEnd)
{
    m_currentFiles = currentFiles;
    m_currentStart = currentStart;
    m_currentEnd = currentEnd;
    // Voltage files and the voltage window are taken only for power and energy; in charge mode
    // they keep their empty and zero values, so the voltage input built in run() has no files.
    if (m_mode != 0) {
        m_voltageFiles = voltageFiles;
        m_voltageStart = voltageStart;
        m_voltageEnd = voltageEnd;
    }
}

QVector<double> FunctionsRawData::positiveAbsoluteTimes() const
{
    // Without kept absolute times the x times are returned as they are; keepAbsolute comes from
    // whatever series the file computation returned.
    return m_series.keepAbsolute ? m_series.positiveAbsolute : m_series.positiveTimes;
}

QVector<double> FunctionsRawData::negativeAbsoluteTimes() const
{
    return m_series.keepAbsolute ? m_series.negativeAbsolute : m_series.negativeTimes;
}

QVector<double> FunctionsRawData::totalAbsoluteTimes() const
{
    return m_series.keepAbsolute ? m_series.totalAbsolute : m_series.totalTimes;
}

void FunctionsRawData::setDestination(const recording::DerivedTarget &target)
{
    // From here on, run() takes the streaming branch and never fills m_series, so the series and
    // extreme getters keep their empty and zero values.
    m_streamed = true;
    m_target = target;
}

void FunctionsRawData::run()
{
    emit startCalcFunc();
    // A mode outside 0 to 2 has no FunctionMode, so it is refused before any file is read.
    if (m_mode < 0 || m_mode > 2) {
        emit finishedCalcFunc(Failed);
        return;
    }
    const auto mode = analysis::FunctionMode(m_mode);
    analysis::FunctionInput current{m_currentFiles, m_currentStart, m_currentEnd, m_invertCurrent, m_currentScale};
    analysis::FunctionInput voltage{m_voltageFiles, m_voltageStart, m_voltageEnd, m_invertVoltage, m_voltageScale};
    // Called from run() on the worker thread; progressInts turns the 64-bit counts into the int
    // pair the signal carries.
    const analysis::ProgressFunction progress = [this](std::int64_t maximum, std::int64_t done) {
        const auto p = analysis::progressInts(maximum, done);
        emit updateCalcFunc(p.first, p.second);
    };
    if (m_streamed) {
        auto result = analysis::writeFunctionsIntoRecording(mode, current, voltage, m_xAxisInSeconds, m_target,
                                                            progress, &m_abort);
        // Copied before the switch so that written(), failedPath() and failureText() answer for
        // every outcome, not just Done.
        m_written = result.written;
        m_failedPath = result.failedPath;
        m_failure = result.failure;
        using Code = analysis::FunctionsResult::Code;
        switch (result.code) {
        case Code::Done: {
            // The bar is set full, done equal to maximum, before Done is sent, so it ends complete
            // even when the last progress call came earlier.
            const auto n = analysis::progressInts(result.currentSamples, result.currentSamples);
            emit updateCalcFunc(n.first, n.second);
            emit finishedCalcFunc(Done);
            return;
        }
        case Code::NothingToWrite:
            emit finishedCalcFunc(NothingToWrite);
            return;
        case Code::WriteFailed:
            // Refused before anything was written: said as the other jobs say it.
            if (m_written.busy)
                emit finishedCalcFunc(RecordingBusy);
            else if (!m_written.unplainFiles.isEmpty())
                emit finishedCalcFunc(RecordingNotPlain);
            else
                emit finishedCalcFunc(WriteFailed);
            return;
        default:
            emit finishedCalcFunc(Failed);
            return;
        }
    }
    // Holding branch: the whole series is computed into memory, and any code but Done, an abort
    // included, is sent as Failed.
    auto result = analysis::computeFunctionsFromFiles(mode, current, voltage, m_xAxisInSeconds, progress, &m_abort);
    // Also a window without part files: there is nothing to compute from.
    if (result.code != analysis::FunctionsResult::Code::Done) {
        m_failedPath = result.failedPath;
        m_failure = result.failure;
        emit finishedCalcFunc(Failed);
        return;
    }
    m_series = std::move(result.series);
    const auto n = analysis::progressInts(result.currentSamples, result.currentSamples);
    emit updateCalcFunc(n.first, n.second);
    // The extremes are taken once here, so the minimum and maximum getters need no pass over the
    // series; an empty part gives 0 and 0.
    m_positive = analysis::extremesOf(m_series.positiveValues);
    m_negative = analysis::extremesOf(m_series.negativeValues);
    m_total = analysis::extremesOf(m_series.totalValues);
    emit finishedCalcFunc(Done);
}
