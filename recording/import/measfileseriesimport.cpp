/*
 * Imports a measurement-file series: the files MeasFileSeriesNames numbers are read in order, in
 * chunks of the shared read size, and fed to a MeasFileSeriesDecoder whose samples reach the
 * RecordingOutput through WritingSink. Reading ends at the series' end, an abort, a read error, a
 * decoder stop or a write failure. Then the channel names and units the decoder found go to the
 * output, its writers are closed, the index is written and the counts are gathered into the
 * result.
 */
#include "recording/import/measfileseriesimport.h"

#include "store/filestore.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>
#include <cstring>

namespace recording {

namespace {

// Passes each decoded sample to the output; after the first write failure it drops every later
// one, and the read loops stop on `failed`.
class WritingSink : public VmfSampleSink
{
public:
    explicit WritingSink(RecordingOutput &out) : m_out(out) {}

    void sample(int slot, VmfChannelRecord &record, double time1, double time2, double value) override
    {
        if (failed)
            return;
        // The unit is set at the slot's first line; run later overwrites it with the decoder's
        // final unit for the slots it lists.
        if (m_out.lineCounts[size_t(slot)] == 0)
            m_out.units[size_t(slot)] = record.unit;
        if (m_out.addSample(slot, time1, time2, value, -1, true) != 0) {
            failed = true;
            return;
        }
        // The record's section is named at its first sample written, counted by its own lineCount.
        if (record.lineCount++ == 0)
            record.section = sectionName(slot);
        ++written;
    }

    bool failed = false;
    std::int64_t written = 0;

private:
    RecordingOutput &m_out;
};

} // namespace

namespace {
// Shared by every job, so setReadSize holds for each run started afterwards; a run reads it once,
// when it sizes its buffer.
std::size_t s_readSize = 256 * 1024;
}

void MeasFileSeriesImport::setReadSize(std::size_t bytes)
{
    s_readSize = bytes ? bytes : 256 * 1024;
}

RawLogImportResult MeasFileSeriesImport::run(const QString &chosenPath, const std::string &language)
{
    RawLogImportResult result;
    m_channels.clear();
    m_report = VmfDecodeReport();
    m_filesRead = 0;
    if (m_inputMiB)
        m_inputMiB->store(0);
    // Without an open dictionary nothing can be written, so nothing is read and resultCode 1 is
    // reported, as for a failed index.
    if (!m_out.dictLib().isOpen()) {
        result.writerFailed = true;
        result.resultCode = 1;
        return result;
    }

    WritingSink sink(m_out);
    MeasFileSeriesDecoder decoder(sink);
    const MeasFileSeriesNames names(chosenPath);
    std::vector<std::uint8_t> buffer(s_readSize);
    QElapsedTimer reportTimer;
    reportTimer.start();
    std::uint64_t total = 0;
    int reportedMiB = 0;

    for (int n = 0; !decoder.stopped() && !sink.failed; ++n) {
        if (aborted()) {
            result.aborted = true;
            break;
        }
        const QString name = names.fileName(n);
        // An empty name from fileName(n) ends the series as a missing file does.
        std::FILE *file = name.isEmpty() ? nullptr : store::openStream(name, store::Reach::UsersStream);
        if (!file) {
            // The series ends at the first missing number; a missing first file is an error.
            if (n == 0)
                result.readError = true;
            break;
        }
        ++m_filesRead;
        const qint64 size = QFileInfo(name).size();
        if (m_fileMB)
            m_fileMB->store(std::uint64_t(size) / 1024 / 1000);

        while (!decoder.stopped() && !sink.failed) {
            const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
            if (got == 0) {
                if (std::ferror(file))
                    result.readError = true;
                break;
            }
            total += decoder.feed(buffer.data(), got);
            const int mib = int(total >> 20);
            // Progress goes out only when total crosses into another MiB; restart gives the
            // milliseconds since the last report.
            if (mib != reportedMiB) {
                reportedMiB = mib;
                if (m_inputMiB)
                    m_inputMiB->store(mib, std::memory_order_relaxed);
                if (onProgress)
                    onProgress(m_fileMB ? m_fileMB->load() : 0, int(reportTimer.restart()));
            }
            if (aborted()) {
                result.aborted = true;
                break;
            }
        }
        std::fclose(file);
        // A read error or abort ends the series here; a decoder stop or sink failure ends it
        // through the loop's condition.
        if (result.readError || result.aborted)
            break;
    }

    m_channels = decoder.channels();
    m_report = decoder.report();
    // Slots past kChannelSlots are not copied.
    for (std::size_t slot = 0; slot < m_channels.size() && slot < std::size_t(kChannelSlots); ++slot) {
        m_out.names[slot] = m_channels[slot].name;
        m_out.units[slot] = m_channels[slot].unit;
    }

    if (sink.failed)
        result.writerFailed = true;
    // Writers are closed and the index written even after a failure or abort, so a partial
    // recording still gets its index; a nonzero index code also counts as a writer failure.
    if (!m_out.closeChannelWriters(onCloseProgress))
        result.writerFailed = true;
    result.resultCode = m_out.writeRecordDat(language, onIndexProgress);
    if (result.resultCode != 0)
        result.writerFailed = true;
    result.bytesRead = total;
    result.samplesWritten = sink.written;
    result.skippedSamples = m_out.skippedSamples();
    result.droppedSamples = m_report.droppedSamples;
    // Records with invalid dates and records for channels beyond the slots are counted together.
    result.rejectedRecords = m_report.invalidDates + m_report.extraChannels;
    return result;
}

} // namespace recording
