#pragma once

#include "recording/output/recordingoutput.h"

#include <QElapsedTimer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace recording {

// What the CSV and CAN-trace jobs share: the output, the abort flag, the file
// size counter, the progress callbacks and the closing of the output.
class TableImportJob
{
public:
    void setAbortFlag(const std::atomic<bool> *flag) { m_abort = flag; }
    void setFileMBCounter(std::atomic<std::uint64_t> *fileMB) { m_fileMB = fileMB; }

    // (MB read, MB of the input, milliseconds per MB, MB per second), the
    // last two over the last second; MB of 1024 x 1000 bytes, as the file
    // size counts them.
    using ProgressReport = std::function<void(int total, int maximum, int mseconds, int rate)>;
    ProgressReport onProgress;
    RecordingOutput::Progress onCloseProgress;
    RecordingOutput::Progress onIndexProgress;

protected:
    explicit TableImportJob(RecordingOutput &output) : m_out(output) {}

    bool aborted() const { return m_abort && m_abort->load(std::memory_order_relaxed); }
    // The file's size in bytes; 0 when it cannot be read.
    static std::int64_t fileBytes(const QString &path);
    void storeFileMB(std::uint64_t fileMB)
    {
        if (m_fileMB)
            m_fileMB->store(fileMB);
    }
    // Closes the channel writers and writes "Record.dat"; false when either failed.
    bool closeOutput(const std::string &language);

    RecordingOutput &m_out;

private:
    const std::atomic<bool> *m_abort = nullptr;
    std::atomic<std::uint64_t> *m_fileMB = nullptr;
};

// Progress of a job that reads its input: the MB read of the input's total,
// counted in bytes. A report goes out whenever the whole MB read changes and
// once more when the reading ends; the counts never go back.
class ReadProgress
{
public:
    static constexpr std::int64_t kBytesPerMB = 1024 * 1000;

    ReadProgress(const TableImportJob::ProgressReport &report, std::int64_t totalBytes);

    // Bytes read so far, of all the input; a count below one given before is
    // ignored, and one beyond the total (a file that grew) is the total.
    // Cheap enough for every line: the clock is read once per MB.
    void update(std::int64_t bytes)
    {
        if (bytes > m_bytes) {
            m_bytes = m_total > 0 && bytes > m_total ? m_total : bytes;
            if (m_bytes >= m_nextReport)
                report();
        }
    }
    // The reading ended (whole or not): what was read is the last report.
    void finish()
    {
        if (!m_reportedOnce || m_bytes / kBytesPerMB != m_reported)
            report();
    }
    // MB read as last reported.
    int megabytes() const { return int(m_reported); }
    static int megabytesOf(std::int64_t bytes) { return int(bytes / kBytesPerMB); }

private:
    void report();

    const TableImportJob::ProgressReport &m_report;
    const std::int64_t m_total;
    std::int64_t m_bytes = 0;
    std::int64_t m_nextReport = kBytesPerMB;
    std::int64_t m_reported = 0;
    bool m_reportedOnce = false;
    QElapsedTimer m_timer;
    // The rate is that of the last second: bytes and time at its start.
    std::int64_t m_rateBytes = 0;
    qint64 m_rateStart = 0;
    bool m_rateKnown = false; // a whole second went by
    int m_rate = 0;
    int m_perMB = 0;
};

} // namespace recording
