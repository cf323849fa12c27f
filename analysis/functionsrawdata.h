#pragma once

#include "analysis/chargeengines.h"
#include "analysis/increments.h"

#include <QStringList>
#include <QThread>
#include <QVector>

#include <atomic>

// Worker of the functions dialog on the recording's files: the charge (mode
// 0, Ah), power (1, W) or energy (2, Wh) series of a current channel, with a
// voltage channel for power and energy, over every recorded sample.
class FunctionsRawData : public QThread
{
    Q_OBJECT
public:
    FunctionsRawData(int mode, double currentScale, double voltageScale, bool xAxisInSeconds, bool invertCurrent,
                     bool invertVoltage);

    void setFiles(const QStringList &currentFiles, const QStringList &voltageFiles, double currentStart,
                  double currentEnd, double voltageStart, double voltageEnd);
    void requestAbort() { m_abort.store(true); }

    // Streams instead of holding: the chosen parts go into the recording
    // folder as new channels while the files are read (names asked for
    // before the start), and nothing but a few chunks is held. The finish
    // code is then Done when channels were written, or another of the codes
    // below; a failure or an abort leaves the folder as it was. Afterwards
    // written() lists the channels with their numbers, line counts and value
    // ranges (for the plot's configuration). Call before start().
    void setDestination(const recording::DerivedTarget &target);
    enum FinishCode {
        Done = 0,               // computed (held) or written (streamed)
        Failed = -1,            // an input could not be read or has no voltage; or aborted
        NothingToWrite = -2,    // every chosen part came out empty
        WriteFailed = -3,       // the recording could not take the channels
        RecordingBusy = -4,     // refused: another job is changing the recording
        RecordingNotPlain = -5  // refused: files of the recording are links or special files (written().unplainFiles)
    };
    const recording::DerivedChannelsResult &written() const { return m_written; }

    // Read after the finish signal. Times are x times; the absolute ones are
    // seconds since 1970 whatever the x axis shows (for the derived channels).
    QVector<double> positiveTimes() const { return m_series.positiveTimes; }
    QVector<double> positiveValues() const { return m_series.positiveValues; }
    QVector<double> negativeTimes() const { return m_series.negativeTimes; }
    QVector<double> negativeValues() const { return m_series.negativeValues; }
    QVector<double> totalTimes() const { return m_series.totalTimes; }
    QVector<double> totalValues() const { return m_series.totalValues; }
    QVector<double> positiveAbsoluteTimes() const;
    QVector<double> negativeAbsoluteTimes() const;
    QVector<double> totalAbsoluteTimes() const;
    double positiveMinimum() const { return m_positive.minimum; }
    double positiveMaximum() const { return m_positive.maximum; }
    double negativeMinimum() const { return m_negative.minimum; }
    double negativeMaximum() const { return m_negative.maximum; }
    double totalMinimum() const { return m_total.minimum; }
    double totalMaximum() const { return m_total.maximum; }
    // The part file that could not be opened (finish code -1).
    QString failedPath() const { return m_failedPath; }
    // What to show of it: "<file>: <reason>" when it is there, else the path.
    QString failureText() const { return m_failure; }

signals:
    void startCalcFunc();
    void updateCalcFunc(int maximum, int current);
    // A FinishCode (an int, so that it crosses threads without registering).
    void finishedCalcFunc(int code);

protected:
    void run() override;

private:
    int m_mode;
    bool m_xAxisInSeconds;
    double m_currentScale, m_voltageScale;
    bool m_invertCurrent, m_invertVoltage;
    QStringList m_currentFiles, m_voltageFiles;
    double m_currentStart = 0.0, m_currentEnd = 0.0, m_voltageStart = 0.0, m_voltageEnd = 0.0;
    analysis::ResultSeries m_series;
    analysis::Extremes m_positive, m_negative, m_total;
    QString m_failedPath;
    QString m_failure;
    std::atomic<bool> m_abort{false};
    bool m_streamed = false;
    recording::DerivedTarget m_target;
    recording::DerivedChannelsResult m_written;
};
