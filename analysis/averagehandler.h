#pragma once

#include "analysis/averages.h"
#include "recording/import/derivedchannels.h"

#include <QStringList>
#include <QThread>
#include <QVector>

#include <atomic>

namespace evplot {
class QwtPlotCurve;
}

namespace analysis {

// What both averaging workers share: the source (a copy of the curve's
// samples taken in the GUI thread, or the channel's part files in a window),
// the pauses and the result. Finish codes: 0 done, 1 a part file could not
// be read (or the window has none).
class AveragingSource
{
public:
    AveragingSource(evplot::QwtPlotCurve *curve, int useCurve, bool xAxisInSeconds, bool invert);

    void setFiles(const QStringList &files, double startTime, double endTime);
    // Seconds to add to a curve's x for seconds since 1970 (its channel's
    // column 1 minus column 0 in seconds mode; 0 in date mode).
    void setAbsoluteOffset(double offset) { m_absoluteOffset = offset; }

    // Feeds every sample to add(x, absolute, value); false when a part file
    // could not be read. progress(maximum, current) in ints.
    template <class Add, class Progress>
    bool feed(Add add, Progress progress, const std::atomic<bool> *abort);

    int useCurve() const { return m_useCurve; }
    QString failedPath() const { return m_failedPath; }
    // What to show of a read that failed: "<file>: <reason>", else the path.
    QString failureText() const { return m_failure; }

    // Instead of holding the means: written into the recording folder as one
    // new channel while they are computed (its name asked for before the
    // start). The finish code is then 0 when the channel was written, 1 when
    // a part file could not be read, 2 when there was no mean to write, 3
    // when the recording could not take the channel; anything but 0 leaves
    // the folder as it was.
    void setDestination(const QString &folder, bool namedFiles, const QString &unit, const QString &name);
    // Told of the index the channel's commit replaces (see
    // recording::DerivedChannelsWriter::setIndexCommit).
    void setIndexCommit(std::shared_ptr<recording::IndexCommit> commit) { m_commit = std::move(commit); }
    bool streamed() const { return m_streamed; }
    // Runs the averager over the source, into the recording when streamed.
    template <class Averager, class Progress>
    int run(int n, AverageResult &result, Progress progress, std::atomic<bool> &abort);
    const recording::DerivedChannelsResult &written() const { return m_written; }

private:
    int m_useCurve;
    bool m_xAxisInSeconds;
    bool m_invert;
    QVector<double> m_curveX, m_curveY;
    QStringList m_files;
    double m_startTime = 0.0;
    double m_endTime = 0.0;
    double m_absoluteOffset = 0.0;
    QString m_failedPath;
    QString m_failure;
    bool m_streamed = false;
    QString m_folder, m_unit, m_name;
    bool m_named = false;
    std::shared_ptr<recording::IndexCommit> m_commit;
    recording::DerivedChannelsResult m_written;
};

enum AveragingFinish { AveragingDone = 0, AveragingReadFailed = 1, AveragingNothingToWrite = 2, AveragingWriteFailed = 3 };

} // namespace analysis

// Block average (or, in RollingAverageHandler, rolling average) of one
// channel on a worker thread.
class AverageHandler : public QThread
{
    Q_OBJECT
public:
    AverageHandler(int windowSize, evplot::QwtPlotCurve *curve, int useCurve, bool xAxisInSeconds, bool invert)
        : AverageHandler(false, windowSize, curve, useCurve, xAxisInSeconds, invert)
    {
    }

    void setFiles(const QStringList &files, double startTime, double endTime) { m_source.setFiles(files, startTime, endTime); }
    void setAbsoluteOffset(double offset) { m_source.setAbsoluteOffset(offset); }
    // Pauses before (curve source, 4000 ms) and after (2000 ms) the finish
    // signal; tests set 0.
    void setPauses(int beforeMs, int afterMs);
    void requestAbort() { m_abort.store(true); }

    // See AveragingSource::setDestination: the means go into the recording.
    void setDestination(const QString &folder, bool namedFiles, const QString &unit, const QString &name)
    {
        m_source.setDestination(folder, namedFiles, unit, name);
    }
    void setIndexCommit(std::shared_ptr<recording::IndexCommit> commit) { m_source.setIndexCommit(std::move(commit)); }
    const recording::DerivedChannelsResult &written() const { return m_source.written(); }

    QVector<double> times() const { return m_result.times; }
    QVector<double> absoluteTimes() const { return m_result.absolute; }
    QVector<double> means() const { return m_result.means; }
    double minimum() const { return m_result.minimum; }
    double maximum() const { return m_result.maximum; }
    QString failedPath() const { return m_source.failedPath(); }
    QString failureText() const { return m_source.failureText(); }

signals:
    void startAverage();
    void updateAverage(int maximum, int current);
    void finishedAverage(int error);

protected:
    // n: the window size of a block average, the depth of a rolling one.
    AverageHandler(bool rolling, int n, evplot::QwtPlotCurve *curve, int useCurve, bool xAxisInSeconds, bool invert);
    void run() override;

private:
    bool m_rolling;
    int m_n;
    analysis::AveragingSource m_source;
    analysis::AverageResult m_result;
    std::atomic<bool> m_abort{false};
    int m_pauseBefore = 4000;
    int m_pauseAfter = 2000;
};

// Rolling average: before the finish signal the progress says all is done.
class RollingAverageHandler : public AverageHandler
{
public:
    RollingAverageHandler(int depth, evplot::QwtPlotCurve *curve, int useCurve, bool xAxisInSeconds, bool invert)
        : AverageHandler(true, depth, curve, useCurve, xAxisInSeconds, invert)
    {
    }
};
