#pragma once

#include "recording/channelwriter.h"
#include "recording/outputfile.h"
#include "recording/recordingformat.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace recording {

// The channel slots of one job writing into a recording folder: per slot the
// name, unit, section name, sample count and writer, the shared "Dict.lib",
// and the end-of-job steps (closing the writers, appending to "Record.dat").
//
// With more than one thread the calling thread only queues the samples; the
// channel writers (formatting, level chain, file writes) run on a pool, each
// channel's samples in order on one thread at a time. The folder is the same
// byte for byte as with one thread: the dictionary lines are put back into
// the order of the samples that caused them.
class RecordingOutput
{
public:
    using Progress = std::function<void(int current, int maximum)>;

    RecordingOutput();
    ~RecordingOutput();
    RecordingOutput(const RecordingOutput &) = delete;
    RecordingOutput &operator=(const RecordingOutput &) = delete;

    // Threads for the channel writers; 1 writes everything on the calling
    // thread. Set before the first sample. The default is the machine's cores.
    void setThreadCount(int threads);
    int threadCount() const { return m_threadCount; }
    static int defaultThreadCount();

    // Opens folder/"Dict.lib" for appending; false when it cannot be opened.
    bool setDestination(const std::string &folder);
    const std::string &folder() const { return m_folder; }
    OutputFile &dictLib() { return m_dictLib; }

    std::array<std::string, kChannelSlots> names;
    std::array<std::string, kChannelSlots> units;
    std::array<std::string, kChannelSlots> sections;
    std::array<std::int64_t, kChannelSlots> lineCounts{};

    // Writes a sample of a slot in the plain form (writer created on the slot's
    // first sample, with the unit as suffix). 0, or -1 when the writer failed.
    // Non-finite samples are skipped and counted.
    int addSample(int slot, double time1, double time2, double value, int rangeCode, bool splitLayout = false)
    {
        if (!(value - value == 0.0) || !(time1 - time1 == 0.0) || !(time2 - time2 == 0.0)) {
            ++m_skippedSamples;
            return 0;
        }
        ChannelWriter *w = m_writers[size_t(slot)].get();
        if (!w)
            w = createWriter(slot);
        if (lineCounts[size_t(slot)] == 0)
            sections[size_t(slot)] = sectionName(slot);
        ++lineCounts[size_t(slot)];
        if (m_pool)
            return queueSample(slot, time1, time2, value, rangeCode, splitLayout);
        // The channels of a row or tick share their times: formatted once.
        if (!sameTimes(time1, time2, splitLayout))
            m_timePairLength = std::size_t(formatTimePair(m_timePair, time1, time2, splitLayout) - m_timePair);
        return w->addSample(time1, time2, value, rangeCode, splitLayout, m_timePair, m_timePairLength);
    }

    // Samples of consecutive rows or ticks made ready on another thread, the
    // times of each row formatted once (formatTimePair). addBatch writes them
    // exactly as addSample called for each in the order they were added.
    struct SampleBatch
    {
        struct Sample
        {
            double time1;
            double time2;
            double value;
            int rangeCode;
            std::uint32_t index; // in the batch, in the order added
            std::uint32_t textOffset;
            std::uint16_t textLength;
            bool splitLayout;
        };
        std::array<std::vector<Sample>, kChannelSlots> samples;
        std::string text;
        std::uint32_t count = 0;
        std::int64_t skipped = 0; // not finite: not added, counted as addSample counts them

        // The times of the samples added next.
        void setTimes(double time1, double time2, bool splitLayout = false)
        {
            m_time1 = time1;
            m_time2 = time2;
            m_split = splitLayout;
            m_timesFinite = time1 - time1 == 0.0 && time2 - time2 == 0.0;
            if (!m_timesFinite)
                return;
            char pair[kMaxTimePairChars];
            m_textLength = std::uint16_t(formatTimePair(pair, time1, time2, splitLayout) - pair);
            m_textOffset = std::uint32_t(text.size());
            text.append(pair, m_textLength);
        }
        void add(int slot, double value, int rangeCode)
        {
            if (!m_timesFinite || !(value - value == 0.0)) {
                ++skipped;
                return;
            }
            samples[size_t(slot)].push_back(
                Sample{m_time1, m_time2, value, rangeCode, count++, m_textOffset, m_textLength, m_split});
        }
        void clear()
        {
            for (std::vector<Sample> &v : samples)
                v.clear();
            text.clear();
            count = 0;
            skipped = 0;
        }

    private:
        double m_time1 = 0;
        double m_time2 = 0;
        std::uint32_t m_textOffset = 0;
        std::uint16_t m_textLength = 0;
        bool m_split = false;
        bool m_timesFinite = false;
    };

    // Writes and empties a batch (its room may be swapped for that of an
    // earlier one). 0, or -1 when a writer failed.
    int addBatch(SampleBatch &batch);

    // The writer of a slot; with a pool it belongs to the pool until the writers are closed.
    ChannelWriter *writer(int slot) const { return m_writers[size_t(slot)].get(); }
    std::int64_t skippedSamples() const { return m_skippedSamples; }

    // Closes every writer, adds the dictionary line of every announced slot
    // without samples and closes "Dict.lib". False when anything failed to write.
    bool closeChannelWriters(const Progress &progress = Progress());

    // Appends the index of this job to folder/"Record.dat": 0, or 1 when it
    // could not be opened or written.
    int writeRecordDat(const std::string &language, const Progress &progress = Progress());

private:
    class Pool;
    struct Chunk;

    ChannelWriter *createWriter(int slot);
    int queueSample(int slot, double time1, double time2, double value, int rangeCode, bool splitLayout);
    void submitChunk();
    // Waits for the pool to write everything queued; false when a writer failed.
    bool drainPool();
    void stopPool();
    // True when the times are those of the last sample (bit for bit: -0 is not 0);
    // otherwise remembers them.
    bool sameTimes(double time1, double time2, bool split);

    std::string m_folder;
    OutputFile m_dictLib{64 * 1024};
    std::array<std::unique_ptr<ChannelWriter>, kChannelSlots> m_writers;
    std::array<std::vector<std::int64_t>, kChannelSlots> m_levelLines;
    std::int64_t m_skippedSamples = 0;
    int m_threadCount;
    std::unique_ptr<Pool> m_pool;
    Chunk *m_chunk = nullptr;
    std::array<DictLineCollector, kChannelSlots> m_dictLines;
    std::uint64_t m_order = 0;
    bool m_openFailed = false;
    std::uint64_t m_lastTimeBits[2] = {};
    bool m_lastSplit = false;
    bool m_timesKnown = false;
    char m_timePair[kMaxTimePairChars];
    std::size_t m_timePairLength = 0;
    std::uint32_t m_lastTextOffset = 0;
};

} // namespace recording
