#pragma once

#include "core/streamedstore.h"
#include "recording/output/channelwriter.h"
#include "recording/output/outputfile.h"
#include "recording/format/recordingformat.h"
#include "store/filestore.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace recording {

// The channel slots of one job writing into a recording folder: per slot the
// name, unit, section name, sample count and writer, the shared "Dict.lib",
// and the end-of-job steps (closing the writers, appending to "Record.dat").
//
// With more than one thread the calling thread only queues the samples in
// chunks; a chunk's times are formatted once for all its channels (by
// whoever made a batch, or by a task on the pool), then each channel writer
// (the rest of the lines, level chain, file writes) takes its channel's
// samples of the chunk, each channel's chunks in order, on one pool thread
// at a time (the one that wrote it last, when that one is free). The folder is the same byte for byte as with one thread:
// the dictionary lines are put back into the order of the samples that
// caused them.
class RecordingOutput
{
    struct Chunk;
    struct PoolSample;
    // Where the samples go in the chunk being filled: each slot's next sample
    // and the end of its room, how many more fit, how many came and from
    // which slots.
    struct ChunkFill
    {
        std::array<PoolSample *, kChannelSlots> next{};
        std::array<PoolSample *, kChannelSlots> end{};
        std::uint32_t room = 0;
        std::uint32_t count = 0;
        std::uint32_t slotBits = 0; // bit per slot with samples

        // A new chunk or more room for the slot is needed first.
        bool needsRoom(int slot) const { return room == 0 || next[size_t(slot)] == end[size_t(slot)]; }
        void put(int slot, double value, int rangeCode, std::uint16_t time)
        {
            PoolSample *s = next[size_t(slot)]++;
            // Written past this core's caches: another core reads the chunk,
            // and the room, used again, was last read there; a plain store
            // would first fetch each line back from it.
            std::uint64_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            const std::uint64_t rest = std::uint64_t(std::uint32_t(rangeCode)) | (std::uint64_t(time) << 32) |
                                       (std::uint64_t(std::uint16_t(count++)) << 48);
            core::storeStreamed(s, bits, rest);
            --room;
            slotBits |= 1u << slot;
        }
        // Starts on an empty chunk.
        void start(Chunk &c);
        // More room for the slot in the chunk.
        void grow(Chunk &c, int slot);
        // The chunk takes the sizes and counts so far.
        void seal(Chunk &c) const;
        // Nothing is being filled.
        void stop();
    };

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
    // Samples per chunk of the pool (at most 65536), for all outputs made
    // afterwards; small chunks let a small input cross many chunk ends. 0 goes
    // back to the default.
    static void setChunkSamples(std::uint32_t samples);
    static std::uint32_t chunkSamples();

    // Opens folder/"Dict.lib" for appending; false when it cannot be opened.
    bool setDestination(const QString &folder);
    const QString &folder() const { return m_folder; }
    OutputFile &dictLib() { return m_dictLib; }

    std::array<std::string, kChannelSlots> names;
    // The name was made by the program from its words, not given by a user or device.
    std::array<bool, kChannelSlots> generatedNames{};
    std::array<std::string, kChannelSlots> units;
    std::array<std::string, kChannelSlots> sections;
    std::array<std::int64_t, kChannelSlots> lineCounts{};

    // Writes a sample of a slot in the plain form (writer created on the slot's
    // first sample, with the unit as suffix). 0, or -1 when the writer failed.
    // Non-finite samples are skipped and counted.
    int addSample(int slot, double time1, double time2, double value, int rangeCode, bool splitLayout = false)
    {
        if (!ChannelWriter::isWritableSample(time1, time2, value)) {
            ++m_skippedSamples;
            return 0;
        }
        ChannelWriter *w = m_writers[size_t(slot)].get();
        if (!w)
            w = createWriter(slot);
        countLines(slot, 1);
        if (m_pool) {
            if (m_fill.needsRoom(slot))
                return queueSample(slot, time1, time2, value, rangeCode, splitLayout);
            putSample(slot, time1, time2, value, rangeCode, splitLayout);
            return 0;
        }
        // The channels of a row or tick share their times: formatted once.
        if (!sameTimes(time1, time2, splitLayout))
            m_timePairLength = std::size_t(m_timePairs.timePair(m_timePair, time1, time2, splitLayout) - m_timePair);
        return w->addSample(time1, time2, value, rangeCode, splitLayout, m_timePair, m_timePairLength);
    }

    // Samples of consecutive rows or ticks made ready on another thread (a
    // reader that decodes on several threads keeps the work per sample off the
    // calling thread). addBatch writes them exactly as addSample called for
    // each in the order they were added; their room goes to the pool as whole
    // chunks, nothing is copied.
    class SampleBatch
    {
    public:
        SampleBatch();
        ~SampleBatch();
        SampleBatch(const SampleBatch &) = delete;
        SampleBatch &operator=(const SampleBatch &) = delete;

        // The times of the samples added next (a row's or tick's).
        void setTimes(double time1, double time2, bool splitLayout = false)
        {
            m_time1 = time1;
            m_time2 = time2;
            m_split = splitLayout;
            m_timesFinite = time1 - time1 == 0.0 && time2 - time2 == 0.0;
            m_timesStored = false;
        }
        // Non-finite samples (or times) are counted, not added.
        void add(int slot, double value, int rangeCode)
        {
            if (!m_timesFinite || !(value - value == 0.0)) {
                ++m_skipped;
                return;
            }
            if (m_fill.needsRoom(slot) || !m_timesStored)
                makeRoom(slot);
            m_fill.put(slot, value, rangeCode, m_time);
            ++m_total;
        }
        // Samples held.
        std::uint32_t size() const { return m_total; }
        std::int64_t skipped() const { return m_skipped; }
        void clear();
        // Formats the times here (on the thread that made the batch) rather
        // than on the pool.
        void formatTimes();

    private:
        friend class RecordingOutput;
        // A chunk with room, the times stored, room for the slot.
        void makeRoom(int slot);
        // The chunk being filled takes its counts.
        void seal();
        std::vector<std::unique_ptr<Chunk>> m_chunks;
        std::size_t m_used = 0; // chunks holding samples
        ChunkFill m_fill; // of the last chunk
        std::uint16_t m_time = 0; // of the samples added next in that chunk
        std::uint32_t m_total = 0;
        std::int64_t m_skipped = 0;
        double m_time1 = 0;
        double m_time2 = 0;
        bool m_split = false;
        bool m_timesFinite = false;
        bool m_timesStored = false;
    };

    // Writes and empties a batch. 0, or -1 when a writer failed.
    int addBatch(SampleBatch &batch);

    // Runs a task of the job on the pool (started when needed); false when the
    // job runs on one thread: the caller then does the work itself.
    bool runTask(std::function<void()> task);

    // The writer of a slot; with a pool it belongs to the pool until the writers are closed.
    ChannelWriter *writer(int slot) const { return m_writers[size_t(slot)].get(); }
    std::int64_t skippedSamples() const { return m_skippedSamples; }

    // Closes every writer, adds the dictionary line of every announced slot
    // without samples and closes "Dict.lib", then waits once for all their
    // data to be on the disk (each file's write-back began as it was closed).
    // False when anything failed to write or sync.
    bool closeChannelWriters(const Progress &progress = Progress());

    // Adds the index of this job to folder/"Record.dat" (a new file with the
    // index there before, synced and renamed in): 0, or 1 when it could not
    // be read or written; the folder then has no new index.
    int writeRecordDat(const std::string &language, const Progress &progress = Progress());

private:
    class Pool;
    // A sample queued for the pool; its times are the chunk's times[time].
    // 16 bytes: the samples are written on one thread and read on another,
    // every byte crosses between caches (a chunk has at most 65536 samples).
    struct alignas(16) PoolSample
    {
        double value;
        std::int32_t rangeCode;
        std::uint16_t time;
        std::uint16_t index; // in the chunk, in arrival order
    };
    static_assert(sizeof(PoolSample) == 16, "four pool samples to a cache line");
    // ChunkFill::put() writes a sample as two words in this layout.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && offsetof(PoolSample, rangeCode) == 8
                      && offsetof(PoolSample, time) == 12 && offsetof(PoolSample, index) == 14,
                  "a pool sample is the value, then range code, time and index from the low bytes up");
    struct PoolTimes
    {
        double time1;
        double time2;
        bool splitLayout;
    };

    ChannelWriter *createWriter(int slot);
    // Counts lines a slot gets; the slot's section is named with its first.
    void countLines(int slot, std::int64_t lines)
    {
        if (lineCounts[size_t(slot)] == 0)
            sections[size_t(slot)] = sectionName(slot);
        lineCounts[size_t(slot)] += lines;
    }
    // Writers for the slots that begin in a chunk; on a failure, where the chunk ends and whose slot failed.
    void openWriters(Chunk &c, std::uint32_t &cut, int &failedSlot);
    void startPool();
    // Makes room for a sample (a new chunk, or more room for the slot) and queues it; -1 when the job is to stop.
    int queueSample(int slot, double time1, double time2, double value, int rangeCode, bool splitLayout);
    // Queues a sample where there is room.
    void putSample(int slot, double time1, double time2, double value, int rangeCode, bool splitLayout)
    {
        if (!sameTimes(time1, time2, splitLayout)) {
            PoolTimes *t = m_timesNext++;
            t->time1 = time1;
            t->time2 = time2;
            t->splitLayout = splitLayout;
        }
        m_fill.put(slot, value, rangeCode, std::uint16_t(m_timesNext - m_timesBegin - 1));
    }
    void submitChunk();
    // Waits for the pool to write everything queued; false when a writer failed.
    bool drainPool();
    void stopPool();
    // True when the times are those of the last sample (bit for bit: -0 is not 0);
    // otherwise remembers them.
    bool sameTimes(double time1, double time2, bool split)
    {
        std::uint64_t bits[2];
        std::memcpy(&bits[0], &time1, sizeof time1);
        std::memcpy(&bits[1], &time2, sizeof time2);
        if (m_timesKnown && bits[0] == m_lastTimeBits[0] && bits[1] == m_lastTimeBits[1] && split == m_lastSplit)
            return true;
        m_lastTimeBits[0] = bits[0];
        m_lastTimeBits[1] = bits[1];
        m_lastSplit = split;
        m_timesKnown = true;
        return false;
    }

    QString m_folder;
    // Declared before every file that hands itself over.
    store::WriteBack m_writeBack;
    OutputFile m_dictLib{64 * 1024};
    std::array<std::unique_ptr<ChannelWriter>, kChannelSlots> m_writers;
    std::array<std::vector<std::int64_t>, kChannelSlots> m_levelLines;
    std::int64_t m_skippedSamples = 0;
    int m_threadCount;
    std::unique_ptr<Pool> m_pool;
    Chunk *m_chunk = nullptr;
    // The chunk being filled: where its samples go, and where the next times go.
    ChunkFill m_fill;
    PoolTimes *m_timesBegin = nullptr;
    PoolTimes *m_timesNext = nullptr;
    std::array<DictLineCollector, kChannelSlots> m_dictLines;
    std::uint64_t m_order = 0;
    bool m_openFailed = false;
    std::uint64_t m_lastTimeBits[2] = {};
    bool m_lastSplit = false;
    bool m_timesKnown = false;
    std::vector<std::uint8_t> m_slotOf; // of a batch's samples in arrival order, on one thread
    char m_timePair[kMaxTimePairChars];
    ChannelLineFormatter m_timePairs; // rows in time order: leading digits copied
    std::size_t m_timePairLength = 0;
};

} // namespace recording
