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

    // (estimated MB, file MB, milliseconds since the last report, MB per second)
    using ProgressReport = std::function<void(int total, int maximum, int mseconds, int rate)>;
    ProgressReport onProgress;
    RecordingOutput::Progress onCloseProgress;
    RecordingOutput::Progress onIndexProgress;

protected:
    explicit TableImportJob(RecordingOutput &output) : m_out(output) {}

    bool aborted() const { return m_abort && m_abort->load(std::memory_order_relaxed); }
    // The file's size in MB (1024 x 1000 bytes) as the progress counts it; 0 when it cannot be read.
    static std::uint64_t fileSizeMB(const std::string &path);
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

// Progress of a job that reads lines: an estimate of MB read from the count of
// lines, reported when it changes, with the MB per second of the last second.
class LineProgress
{
public:
    LineProgress(const TableImportJob::ProgressReport &report, int fileMB);

    void update(std::int64_t lines) { step(lines, (lines & 4095) == 0); }
    // From `from` lines to `to` at once.
    void advance(std::int64_t from, std::int64_t to) { step(to, (from >> 12) != (to >> 12)); }
    int estimate() const { return m_estimate; }

private:
    void step(std::int64_t lines, bool readClock);

    const TableImportJob::ProgressReport &m_report;
    int m_fileMB;
    QElapsedTimer m_rateTimer;
    QElapsedTimer m_reportTimer;
    int m_rate = 0;
    int m_rateBase = 0;
    int m_reported = 0;
    int m_estimate = 0;
};

} // namespace recording
