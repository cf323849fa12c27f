#pragma once

#include "recording/format/rawlog.h"
#include "recording/format/rawlogsamples.h"
#include "recording/output/recordingoutput.h"

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace recording {

struct RawLogGuess;
struct RawLogSegment;

// Words the caller gives for the names of channels without an 'N' record, in
// the order of CLogObj::setColumnNames.
enum ColumnWord {
    WordCurrent = 0,
    WordVoltage,
    WordTemperature,
    WordCharge,
    WordDischarge,
    WordTotal,
    WordEffective,
    WordPhase,
    WordFrequency,
    WordType,
    ColumnWordCount
};

struct RawLogImportResult
{
    bool writerFailed = false;
    bool readError = false; // also: the log could not be opened
    bool aborted = false;
    int resultCode = 0;     // 1 when "Record.dat" could not be written
    std::int64_t samplesWritten = 0;
    std::int64_t skippedSamples = 0;   // non-finite values
    std::int64_t droppedSamples = 0;   // tick order, time jumps, overlaps
    std::int64_t rejectedRecords = 0;  // impossible dates, divisors of 0
    std::uint64_t checksumFailures = 0;
    std::uint64_t bytesRead = 0;
    // On several threads: segments read ahead that were taken as they were
    // made, and those read again record by record.
    std::int64_t segmentsTaken = 0;
    std::int64_t segmentsReadAgain = 0;
};

// The raw-log job: reads a log, turns its records into channel samples written
// into `output`, then closes the writers and appends the index.
class RawLogImport
{
public:
    explicit RawLogImport(RecordingOutput &output);

    void setColumnWords(const QStringList &words);
    // The language code written into "Record.dat" ("Lang="), as it stands.
    void setLanguage(const std::string &code) { m_language = code; }
    void setImportLogOn(bool on) { m_importLogOn = on; }
    void setAbortFlag(std::atomic<bool> *flag) { m_abort = flag; }
    // Whole records without ESC bytes skip the byte-by-byte machine (on by default).
    void setWholeRecordPath(bool on) { m_wholeRecordPath = on; }
    // With more than one thread in the output, the log is read and unframed in
    // blocks of this many bytes on the output's threads.
    void setDecodeBlockSize(std::size_t bytes) { m_decodeBlockSize = bytes < 1 ? 1 : bytes; }
    static constexpr std::uint64_t kThreadsFromBytes = std::uint64_t(8) << 20;
    // A log smaller than this is read on the calling thread alone, whatever the
    // output's threads: starting them and the memory they fill would cost more
    // than they save. 0 uses the threads for any log.
    void setThreadsFromBytes(std::uint64_t bytes) { m_threadsFromBytes = bytes; }
    // Records of a block up to this many sync points are read in order; the
    // samples after them are made ready on the threads (at least 1; small
    // values let small blocks take that path in tests).
    void setBlockHeadSyncPoints(std::size_t points) { m_headSyncPoints = points < 1 ? 1 : points; }

    // Answers to the overlap question, given while the question hook runs.
    void setBaseTime(double t) { m_rule.baseTime = t; }
    void setSkipOverlaps(bool skip) { m_skipOverlaps = skip; }

    // Hooks. The overlap question blocks until answered; it may call
    // setBaseTime, setSkipOverlaps or set the abort flag.
    std::function<void(std::uint64_t fileMB, int mseconds, int mbSecond)> onProgress;
    std::function<void(const QString &latest, const QString &next)> onOverlap;
    std::function<void(const QString &text)> onReport;
    RecordingOutput::Progress onCloseProgress;
    RecordingOutput::Progress onIndexProgress;

    // Read by other threads while the job runs.
    std::atomic<int> inputMiB{0};
    std::atomic<std::uint64_t> fileMB{0};

    // The whole job: scan, close the writers, write the index.
    RawLogImportResult run(const QString &path);

    // The scan alone; false when it stopped on a writer failure.
    bool scan(InputBlockReader &reader, RawLogImportResult &result);
    // The same on the output's threads, reading the open file by blocks.
    bool scanBlocks(std::FILE *file, std::uint64_t size, RawLogImportResult &result);

    // One decoded record; true when a channel writer failed.
    bool interpretRecord(const RawLogRecord &record);

    double baseTime() const { return m_rule.baseTime; }
    const std::vector<double> &baseTimes() const { return m_baseTimes; }

private:
    void interpretTime(const RawLogRecord &r);
    void interpretScale(const RawLogRecord &r);
    bool interpretSample(const RawLogRecord &r);
    // A sample record; true when its channel writer failed.
    bool interpretSample(unsigned channel, std::int32_t rawValue, std::uint8_t status, std::uint32_t tick);
    // A sample dropped for a jump in time from lastRelativeTime.
    void reportJump(unsigned channel, double seconds, double lastRelativeTime);
    // The overlap question; the time of the sample after the answer (the sample
    // is dropped when the answer was to skip).
    double askOverlap(double seconds, double absolute);
    void baseTimesChanged()
    {
        m_rule.timeOffset = m_baseTimes.size() <= 1 ? 0.0 : m_baseTimes.back() - m_baseTimes.front();
    }
    void installDefaultBase();
    // What blocks read ahead assume: the state now.
    RawLogGuess guess(bool pairing) const;
    // Whether a segment read ahead holds here as it was made.
    bool segmentFits(const RawLogSegment &segment) const;
    bool aborted() const { return m_abort && m_abort->load(std::memory_order_relaxed); }
    struct ProgressClock;
    // The input read up to `offset`: the progress hook once per MiB.
    void progressTo(ProgressClock &clock, std::uint64_t offset);
    // The blocks on the output's threads and their interpretation in order.
    struct BlockScan;

    RecordingOutput &m_out;
    RawLogUnframer m_unframer;
    QString m_words[ColumnWordCount];
    std::string m_language;
    std::atomic<bool> *m_abort = nullptr;
    bool m_importLogOn = false;
    bool m_wholeRecordPath = true;
    std::size_t m_decodeBlockSize = std::size_t(512) << 10;
    std::uint64_t m_threadsFromBytes = kThreadsFromBytes;
    std::size_t m_headSyncPoints = 16;

    RawLogSampleRule m_rule;
    RawLogTicks m_ticks;
    int m_chargeNameCount = 0;
    bool m_skipOverlaps = false;
    std::vector<double> m_baseTimes;
    double m_latestTime = 0.0;
    QString m_dateText;
    std::int64_t m_dropped = 0;
    std::int64_t m_rejected = 0;
    std::int64_t m_written = 0;
    int m_inputBytesInMiB = 0;
};

} // namespace recording
