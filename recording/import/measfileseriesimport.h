#pragma once

#include "recording/format/measfileseries.h"
#include "recording/import/rawlogimport.h"
#include "recording/output/recordingoutput.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace recording {

// The measurement-file job: decodes the series into `output` (slot = order of
// definition, split layout, no range code), then closes the writers and
// appends the index.
class MeasFileSeriesImport
{
public:
    explicit MeasFileSeriesImport(RecordingOutput &output) : m_out(output) {}

    // Bytes read at once by jobs run afterwards; a small read makes a small
    // input cross read ends (fuzzing). 0 goes back to 256 KiB.
    static void setReadSize(std::size_t bytes);

    void setAbortFlag(const std::atomic<bool> *flag) { m_abort = flag; }
    // Counters the GUI reads while the job runs.
    void setCounters(std::atomic<int> *inputMiB, std::atomic<std::uint64_t> *fileMB)
    {
        m_inputMiB = inputMiB;
        m_fileMB = fileMB;
    }

    std::function<void(std::uint64_t fileMB, int mseconds)> onProgress;
    RecordingOutput::Progress onCloseProgress;
    RecordingOutput::Progress onIndexProgress;

    // readError: the first file could not be read (or a later one failed
    // mid-way); writerFailed: a part file, "Dict.lib" or "Record.dat" could not
    // be written (resultCode 1 for the last).
    RawLogImportResult run(const QString &chosenPath, const std::string &language);

    const std::vector<VmfChannelRecord> &channels() const { return m_channels; }
    const VmfDecodeReport &report() const { return m_report; }
    int filesRead() const { return m_filesRead; }

private:
    bool aborted() const { return m_abort && m_abort->load(std::memory_order_relaxed); }

    RecordingOutput &m_out;
    const std::atomic<bool> *m_abort = nullptr;
    std::atomic<int> *m_inputMiB = nullptr;
    std::atomic<std::uint64_t> *m_fileMB = nullptr;
    std::vector<VmfChannelRecord> m_channels;
    VmfDecodeReport m_report;
    int m_filesRead = 0;
};

} // namespace recording
