/*
 * Averages one channel on a worker thread, taking its samples from a copy of a plot curve or from
 * part files read through a WindowReader. AveragingSource::run feeds each sample to a block or
 * rolling averager. The means either collect in an AverageResult or are streamed through a
 * DerivedChannelsWriter into the recording folder, and that write is committed or rolled back at
 * the end. AverageHandler::run calls it and reports through signals. One atomic abort flag is
 * shared by requestAbort, the reader, the writer output and the pauses.
 */
#include "analysis/averagehandler.h"

#include "analysis/windowreader.h"
#include "plot/framework/plotcurve.h"

#include <QElapsedTimer>

#include <climits>

namespace analysis {

AveragingSource::AveragingSource(evplot::QwtPlotCurve *curve, int useCurve, bool xAxisInSeconds, bool invert)
    : m_useCurve(useCurve), m_xAxisInSeconds(xAxisInSeconds), m_invert(invert)
{
    // The curve belongs to the GUI thread: its samples are copied here.
    if (useCurve == 1 && curve) {
        // With a null curve or another useCurve the vectors stay empty; with a null curve and
        // useCurve 1, feed then adds nothing yet still returns true.
        const size_t n = curve->dataSize();
        m_curveX.reserve(int(n));
        m_curveY.reserve(int(n));
        for (size_t i = 0; i < n; ++i) {
            const QPointF p = curve->sample(int(i));
            m_curveX.append(p.x());
            m_curveY.append(p.y());
        }
    }
}

void AveragingSource::setFiles(const QStringList &files, double startTime, double endTime)
{
    m_files = files;
    m_startTime = startTime;
    m_endTime = endTime;
}

template <class Add, class Progress>
bool AveragingSource::feed(Add add, Progress progress, const std::atomic<bool> *abort)
{
    // The curve path cannot fail and never looks at progress or abort.
    if (m_useCurve == 1) {
        // The curve's samples as it holds them (its inversion is already in them).
        for (int i = 0; i < m_curveX.size(); ++i)
            add(m_curveX[i], m_curveX[i] + m_absoluteOffset, m_curveY[i]);
        return true;
    }
    WindowReader reader(m_files, m_startTime, m_endTime, m_xAxisInSeconds, m_invert);
    reader.setAbortFlag(abort);
    // The reader's 64-bit progress is narrowed by progressInts before it reaches the caller's int
    // callback.
    reader.setProgress([&](std::int64_t maximum, std::int64_t current) {
        const auto p = progressInts(maximum, current);
        progress(p.first, p.second);
    });
    WindowSample s;
    while (reader.next(s))
        add(s.x, s.absolute, s.value);
    // Every other status, an abort included, counts as a failed read; the reader's path and text
    // are kept for failedPath and failureText.
    if (reader.status() == ReadStatus::Done)
        return true;
    m_failedPath = reader.failedPath();
    m_failure = reader.failureText();
    return false;
}

void AveragingSource::setDestination(const QString &folder, bool namedFiles, const QString &unit,
                                     const QString &name)
{
    // From here run streams into the recording instead of filling the result, so this must be
    // called before the thread starts.
    m_streamed = true;
    m_folder = folder;
    m_named = namedFiles;
    m_unit = unit;
    m_name = name;
}

namespace {

// The means on their way into the recording; a failed write stops the reading.
struct WriterOutput
{
    recording::DerivedChannelsWriter &writer;
    std::atomic<bool> &abort;
    void add(double, double absolute, double mean)
    {
        // The x time is dropped: the single channel 0 is written with the absolute stamp only.
        writer.add(0, absolute, mean);
        // Raising abort stops the reader, so feed returns false; run then checks the writer first
        // and reports a write failure rather than a read failure.
        if (writer.failed())
            abort.store(true);
    }
};

} // namespace

template <class Averager, class Progress>
int AveragingSource::run(int n, AverageResult &result, Progress progress, std::atomic<bool> &abort)
{
    if (!m_streamed) {
        Averager averager(n, result);
        if (!feed([&](double x, double a, double v) { averager.add(x, a, v); }, progress, &abort)) {
            // The partial means are cleared so that a failed read shows nothing.
            result = AverageResult();
            return AveragingReadFailed;
        }
        result.finish();
        return AveragingDone;
    }
    recording::DerivedChannelsWriter writer;
    writer.setIndexCommit(m_commit);
    if (!writer.begin(RecordingFolder::ofFolder(m_folder), {{m_unit, m_name}}, m_named)) {
        m_written.error = writer.error();
        m_written.busy = writer.busy();
        m_written.unplainFiles = writer.unplainFiles();
        return AveragingWriteFailed;
    }
    WriterOutput out{writer, abort};
    // Rebind gives the same averager writing into WriterOutput instead of an AverageResult.
    typename Averager::template Rebind<WriterOutput> averager(n, out);
    const bool read = feed([&](double x, double a, double v) { averager.add(x, a, v); }, progress, &abort);
    // This check must come before the read check: a write failure also ends the read through the
    // abort flag.
    if (writer.failed()) {
        writer.rollback();
        m_written.error = writer.error();
        return AveragingWriteFailed;
    }
    if (!read) {
        writer.rollback();
        return AveragingReadFailed;
    }
    m_written = writer.commit();
    if (!m_written.ok)
        return AveragingWriteFailed;
    // Committed but with no channel, for example a block average over no more than n samples,
    // which gives no point.
    if (m_written.channels.empty())
        return AveragingNothingToWrite;
    const recording::WrittenChannel &c = m_written.channels.front();
    // The means are not held when streaming, so the extremes come from the written channel.
    result.minimum = c.minimum;
    result.maximum = c.maximum;
    return AveragingDone;
}

} // namespace analysis

namespace {

// In short steps: an abort (the window closing) does not wait out the pause.
void pauseFor(int ms, const std::atomic<bool> &abort)
{
    QElapsedTimer paused;
    paused.start();
    // Each sleep lasts at most 20 ms and the remaining time is recomputed from the clock, so an
    // abort is seen within one step; 50 ms is slept as 20, 20, then about 10.
    for (qint64 left = ms; left > 0 && !abort.load(); left = ms - paused.elapsed())
        QThread::msleep(ulong(qMin<qint64>(left, 20)));
}

} // namespace

AverageHandler::AverageHandler(bool rolling, int n, evplot::QwtPlotCurve *curve, int useCurve, bool xAxisInSeconds,
                               bool invert)
    : QThread(nullptr), m_rolling(rolling), m_n(n), m_source(curve, useCurve, xAxisInSeconds, invert)
{
}

void AverageHandler::setPauses(int beforeMs, int afterMs)
{
    m_pauseBefore = beforeMs;
    m_pauseAfter = afterMs;
}

void AverageHandler::run()
{
    emit startAverage();
    const auto progress = [this](int maximum, int current) { emit updateAverage(maximum, current); };
    const int code = m_rolling ? m_source.run<analysis::RollingAverager>(m_n, m_result, progress, m_abort)
                               : m_source.run<analysis::BlockAverager>(m_n, m_result, progress, m_abort);
    // A failed run gets no completion progress and no pauses.
    if (code != analysis::AveragingDone) {
        emit finishedAverage(code);
        return;
    }
    if (m_rolling) {
        // Sets the progress bar to full, with n as the number of means; when streamed, the written
        // sample count is clamped to INT_MAX.
        const int n = m_source.streamed() ? int(std::min<std::int64_t>(m_source.written().samplesWritten, INT_MAX))
                                          : m_result.means.size();
        emit updateAverage(n, n);
    }
    if (m_source.useCurve() == 1)
        pauseFor(m_pauseBefore, m_abort);
    emit finishedAverage(0);
    // The thread ends only after this pause, which an abort cuts short.
    pauseFor(m_pauseAfter, m_abort);
}
