#pragma once

#include "analysis/partprefetch.h"
#include "recording/format/linereader.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>
#include <string>
#include <utility>

// Streams the level-0 samples of one channel inside a time window, part file
// after part file: from the first line whose x time is at or after the start
// through the first line whose x time reaches the end. Shared by the mean,
// charge, power and energy workers; nothing is held beyond one read buffer.
namespace analysis {

struct WindowSample
{
    double x = 0.0;        // time of the x field (column 0 or 1)
    double seconds = 0.0;  // column 0: relative seconds, for time differences
    double absolute = 0.0; // column 1: seconds since 1970
    double value = 0.0;    // column 2, negated when the reader inverts
};

enum class ReadStatus {
    Reading,    // more samples may follow
    Done,       // the window has been read
    NoFiles,    // the window has no part file
    OpenFailed, // a part file could not be opened or read (failedPath())
    Aborted     // abort was asked for
};

// The window of every sample of the files, first to last: what the
// computations "from the files" read, whatever range a curve holds.
constexpr double kEveryStart = -std::numeric_limits<double>::infinity();
constexpr double kEveryEnd = std::numeric_limits<double>::infinity();

// (maximum, current) in lines; 64-bit, the estimate is files x 65536.
using ProgressFunction = std::function<void(std::int64_t maximum, std::int64_t current)>;

// Scales a 64-bit (maximum, current) pair into ints for the progress signals.
std::pair<int, int> progressInts(std::int64_t maximum, std::int64_t current);

// On a cache line of its own: a reader runs on a thread of its own
// (ThreadedWindowReader) while its owner's neighbouring variables are busy
// on another.
class alignas(64) WindowReader
{
public:
    // files in time order (full paths); xInSeconds: the x field is column 0,
    // else column 1.
    WindowReader(const QStringList &files, double start, double end, bool xInSeconds, bool invert);

    void setProgress(ProgressFunction progress) { m_progress = std::move(progress); }
    void setAbortFlag(const std::atomic<bool> *abort) { m_abort = abort; }
    // Parts parsed ahead on this many threads (0: here, as they are read).
    // Set before the first sample; the samples, counts and failures are the
    // same either way.
    void setParseThreads(int threads) { m_parseThreads = threads; }
    // The samples' other time (column 1 when x is column 0, and the other way
    // round) is not needed: where the parts are parsed ahead it is left
    // unconverted and the sample's field for it is 0 (read in place it is
    // read as before). The samples taken and the lines skipped stay the same.
    // Set before the first sample.
    void setXOnly(bool xOnly) { m_xOnly = xOnly; }

    // The next sample; false once the window is read or reading failed
    // (status() tells which).
    bool next(WindowSample &sample)
    {
        // Most samples: a plain line of a parsed part, inside the window.
        if (m_lineIndex < m_fastEnd) {
            const double *f = m_part->lines[m_lineIndex].f;
            const double x = m_xInSeconds ? f[0] : f[1];
            if (x < m_end) {
                ++m_lineIndex;
                ++m_lines;
                ++m_samples;
                sample.x = x;
                sample.seconds = f[0];
                sample.absolute = f[1];
                sample.value = m_invert ? f[2] * -1.0 : f[2];
                return true;
            }
        }
        return nextSample(sample);
    }

    ReadStatus status() const { return m_status; }
    bool failed() const { return m_status == ReadStatus::OpenFailed; }
    QString failedPath() const { return m_failedPath; }
    // "<file>: <reason>" when the part that failed is there but could not
    // be opened (a link, a pipe, a folder, no permission); empty otherwise.
    QString failure() const { return m_failure; }
    // What to show of a failure: the reason when there is one, else the path.
    QString failureText() const { return m_failure.isEmpty() ? m_failedPath : m_failure; }
    // Lines that are not samples (fewer than three numeric fields, non-finite
    // numbers), left out.
    std::int64_t skippedLines() const { return m_skipped; }
    std::int64_t samplesRead() const { return m_samples; }
    std::int64_t estimatedLines() const { return m_estimate; }

private:
    bool nextSample(WindowSample &sample);
    // The lines next() may take inline: up to the next odd line of the part,
    // the next look at the abort flag and the next progress report.
    void updateFastEnd();
    bool openNext();
    void report(bool final);
    bool nextParsed(WindowSample &sample);
    void dropPrefetch();
    // The x field checked against the window; false: before the start.
    bool take(const double f[3], WindowSample &sample);

    QStringList m_files;
    double m_start;
    double m_end;
    bool m_xInSeconds;
    bool m_invert;
    int m_fileIndex = -1;
    bool m_started = false; // the first sample at or after the start was found
    ReadStatus m_status = ReadStatus::Reading;
    QString m_failedPath;
    QString m_failure;
    recording::LineReader m_reader;
    ProgressFunction m_progress;
    const std::atomic<bool> *m_abort = nullptr;
    std::int64_t m_lines = 0;
    std::int64_t m_nextReport = 0;
    std::int64_t m_block = 0;
    std::int64_t m_estimate = 0;
    std::int64_t m_skipped = 0;
    std::int64_t m_samples = 0;
    int m_parseThreads = 0;
    bool m_xOnly = false;
    std::unique_ptr<PartPrefetcher> m_prefetch;
    const ParsedPart *m_part = nullptr;
    std::size_t m_lineIndex = 0;
    std::size_t m_oddIndex = 0;
    std::size_t m_fastEnd = 0;
};

// Reads a window on a thread of its own, a block of samples ahead, so that
// two inputs and the arithmetic over them each get a core. The reader's
// progress callback and abort flag work as before (from that thread).
// The caller's position moves with every sample: it sits on a cache line of
// its own, apart from what the reading thread looks at, or each sample would
// pull the line from one core to the other.
class alignas(64) ThreadedWindowReader
{
public:
    explicit ThreadedWindowReader(WindowReader &reader);
    ~ThreadedWindowReader();
    ThreadedWindowReader(const ThreadedWindowReader &) = delete;
    ThreadedWindowReader &operator=(const ThreadedWindowReader &) = delete;

    bool next(WindowSample &sample)
    {
        if (m_pos == m_block.size() && !fetch())
            return false;
        sample = m_block[m_pos++];
        return true;
    }
    // Reading while samples are left for the caller; afterwards the reader's
    // own status (a part the caller never reached does not count).
    ReadStatus status() const;
    QString failedPath() const;
    QString failureText() const;

private:
    bool fetch();
    void run();

    WindowReader &m_reader;
    struct Shared;
    std::unique_ptr<Shared> m_shared;
    alignas(64) std::vector<WindowSample> m_block;
    std::size_t m_pos = 0;
    bool m_drained = false;
};

// The samples of a window, counted up to `limit` (a read that fails ends the
// count): whether a running mean of that depth has samples enough.
std::int64_t samplesUpTo(const QStringList &files, double start, double end, bool xInSeconds, std::int64_t limit);

} // namespace analysis
