/*
 * Writes the channel samples of a recording job, plus its dictionary and index output, either
 * directly on the calling thread or through a pool of worker threads. With a pool, queueSample and
 * addBatch fill chunks stamped with a running order number, Pool::submit hands each chunk to the
 * lanes of the slots it touches, and workers run one lane at a time, so each slot's samples are
 * written in order. While a sample is written, its order number is set on the slot's dictionary
 * collector; closeChannelWriters sorts the collected lines by it before writing them. The pool is
 * created with the first writer, so it exists before any sample is queued, and it is drained
 * before the writers are closed.
 */
#include "recording/recordingoutput.h"

#include "platform/latin1file.h"

#include <algorithm>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace recording {

namespace {
// Samples per chunk handed to the channel writers, and chunks queued at most:
// enough to keep every thread busy, little enough to bound the memory and the
// time an abort or a failure takes to reach every writer.
constexpr std::uint32_t kChunkSamples = 8192;
// With 3 threads this allows 12 queued chunks of up to 8192 samples; freeChunk allows one more,
// the chunk the caller is filling.
constexpr int kChunksPerThread = 4;
// Order numbers of the dictionary lines written while the writers are closed,
// after those of every sample.
constexpr std::uint64_t kCloseOrder = std::uint64_t(1) << 62;
} // namespace

// Samples of all channels in the order they came, with their times formatted
// once per row. Every channel with samples in it reads it; the last one done
// gives it back.
struct RecordingOutput::Chunk
{
    using Sample = SampleBatch::Sample; // index: in the chunk, in arrival order
    // Each slot's vector is in arrival order, so a lane writes its samples in the order they came;
    // index counts across all slots of the chunk.
    std::array<std::vector<Sample>, kChannelSlots> samples;
    // Formatted time pairs that samples point into by textOffset and textLength; consecutive
    // samples with the same times share one entry.
    std::string text;
    // Order number of the sample with index 0; a sample's order is firstOrder plus its index.
    std::uint64_t firstOrder = 0;
    std::uint32_t count = 0;
    // Samples in slots 0 and 3, for example, give 0b1001.
    std::uint32_t slots = 0; // bit per slot with samples
    // Lanes still to write this chunk, set by submit and counted down by the workers under the
    // pool's lock; the worker that reaches zero recycles the chunk.
    int pendingSlots = 0;

    void clear()
    {
        // For example, a capacity of 8192 with 1000 samples left is freed because 1000 is below
        // 2048; with 3000 samples it is only cleared.
        for (std::vector<Sample> &v : samples) {
            // A channel that filled a chunk once must not keep that room in every chunk.
            if (v.capacity() > 4096 && v.size() < v.capacity() / 4)
                std::vector<Sample>().swap(v);
            else
                v.clear();
        }
        // firstOrder and pendingSlots are left as they are, because queueSample, addBatch and
        // submit set them before each use.
        text.clear();
        count = 0;
        slots = 0;
    }
};

// The threads that run the channel writers. A slot's tasks run in order, one
// at a time; a null chunk closes the slot's writer.
class RecordingOutput::Pool
{
public:
    // m_maxChunks bounds the chunks in flight (see freeChunk); the threads start at once and wait
    // for ready slots.
    Pool(int threads, std::array<DictLineCollector, kChannelSlots> &dictLines)
        : m_dictLines(dictLines)
        , m_maxChunks(threads * kChunksPerThread)
    {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { work(); });
    }

    // Workers leave only when m_stop is set and no slot is ready, so tasks still queued run before
    // the join.
    ~Pool()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_workCv.notify_all();
        for (std::thread &t : m_threads)
            t.join();
    }

    // Read by the caller between samples without the lock; seeing a failure a little late only
    // lets a few more samples be queued.
    bool failed() const { return m_failed.load(std::memory_order_relaxed); }

    // An empty chunk; waits while too many are queued.
    Chunk *freeChunk()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // A new chunk may be made only while fewer than m_maxChunks + 1 exist; with 2 threads at
        // most 9 ever exist. After that the caller waits for a worker to recycle one, since
        // m_doneCv is notified after each task.
        m_doneCv.wait(lock, [this] { return !m_free.empty() || int(m_chunks.size()) < m_maxChunks + 1; });
        if (m_free.empty()) {
            // m_chunks owns every chunk until the pool is destroyed; m_free and the lanes hold
            // only raw pointers.
            m_chunks.emplace_back(new Chunk);
            Chunk *c = m_chunks.back().get();
            c->text.reserve(kChunkSamples * 48);
            return c;
        }
        Chunk *c = m_free.back();
        m_free.pop_back();
        return c;
    }

    // Hands a filled chunk to the writers of its slots.
    void submit(Chunk *chunk, const std::array<std::unique_ptr<ChannelWriter>, kChannelSlots> &writers)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // All lanes are queued under one hold of the lock, so no worker can count pendingSlots
        // down before the count is complete.
        chunk->pendingSlots = 0;
        for (int slot = 0; slot < kChannelSlots; ++slot) {
            if (chunk->slots & (1u << slot)) {
                ++chunk->pendingSlots;
                queue(slot, writers[size_t(slot)].get(), chunk);
            }
        }
        // A chunk that touches no slot would never be recycled by a worker, so it goes straight
        // back to m_free.
        if (chunk->pendingSlots == 0) {
            chunk->clear();
            m_free.push_back(chunk);
        }
    }

    // A null chunk queued behind the slot's samples makes the writer close only after it has
    // written all of them.
    void close(int slot, ChannelWriter *writer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        queue(slot, writer, nullptr);
    }

    // Waits until every queued task has run.
    void drain()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_doneCv.wait(lock, [this] { return m_tasks == 0; });
    }

    // Meaningful after close and a drain; for a slot never closed on the pool it stays true.
    bool closeResult(int slot) const { return m_lanes[size_t(slot)].closeOk; }

private:
    // scheduled stays true while the slot is in m_ready or a worker runs it, which keeps a second
    // worker off the slot.
    struct Lane
    {
        std::deque<Chunk *> queue;
        ChannelWriter *writer = nullptr;
        bool scheduled = false;
        bool closeOk = true;
    };

    // Under the lock.
    void queue(int slot, ChannelWriter *writer, Chunk *chunk)
    {
        Lane &lane = m_lanes[size_t(slot)];
        lane.writer = writer;
        lane.queue.push_back(chunk);
        ++m_tasks;
        // Only an unscheduled slot enters m_ready; a scheduled slot is re-added by the worker that
        // finishes its current task, so each slot appears there at most once.
        if (!lane.scheduled) {
            lane.scheduled = true;
            m_ready.push_back(slot);
            m_workCv.notify_one();
        }
    }

    void write(int slot, ChannelWriter *writer, const Chunk &chunk)
    {
        DictLineCollector &dict = m_dictLines[size_t(slot)];
        for (const Chunk::Sample &s : chunk.samples[size_t(slot)]) {
            // After a failure anywhere the job stops: what is queued is dropped.
            if (m_failed.load(std::memory_order_relaxed))
                return;
            // The slot's collector carries the sample's global order while the writer handles it;
            // a chunk with firstOrder 16384 and a sample of index 5 gives 16389.
            dict.order = chunk.firstOrder + s.index;
            if (writer->addSample(s.time1, s.time2, s.value, s.rangeCode, s.splitLayout,
                                  chunk.text.data() + s.textOffset, s.textLength) < 0) {
                // The flag is shared, so this also stops every other lane and makes queueSample
                // and addBatch return -1.
                m_failed.store(true, std::memory_order_relaxed);
                return;
            }
        }
    }

    void work()
    {
        // The lock is held except while writing or closing, so lanes, m_free and m_tasks change
        // only under it.
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_workCv.wait(lock, [this] { return m_stop || !m_ready.empty(); });
            // Reached only with m_stop set and nothing ready, so ready tasks still run before a
            // worker leaves.
            if (m_ready.empty())
                return;
            const int slot = m_ready.front();
            m_ready.pop_front();
            Lane &lane = m_lanes[size_t(slot)];
            // The lane stays scheduled while this task runs, so no other worker can take the
            // slot's next chunk meanwhile.
            Chunk *chunk = lane.queue.front();
            lane.queue.pop_front();
            ChannelWriter *writer = lane.writer;
            lock.unlock();

            bool closeOk = true;
            if (chunk) {
                write(slot, writer, *chunk);
            } else {
                // Lines produced while closing get orders from 2^62 plus the slot number, which
                // sort after every sample's lines and in slot order.
                m_dictLines[size_t(slot)].order = kCloseOrder + std::uint64_t(slot);
                closeOk = writer->close();
            }

            lock.lock();
            if (!chunk)
                lane.closeOk = closeOk;
            else if (--chunk->pendingSlots == 0) {
                chunk->clear();
                m_free.push_back(chunk);
            }
            --m_tasks;
            if (lane.queue.empty()) {
                lane.scheduled = false;
            } else {
                m_ready.push_back(slot);
                m_workCv.notify_one();
            }
            // Wakes both drain and freeChunk, which wait on m_doneCv.
            m_doneCv.notify_all();
        }
    }

    std::array<DictLineCollector, kChannelSlots> &m_dictLines;
    const int m_maxChunks;
    std::mutex m_mutex;
    std::condition_variable m_workCv;
    std::condition_variable m_doneCv;
    std::deque<int> m_ready;
    std::array<Lane, kChannelSlots> m_lanes;
    std::vector<std::unique_ptr<Chunk>> m_chunks;
    std::vector<Chunk *> m_free;
    int m_tasks = 0;
    bool m_stop = false;
    std::atomic<bool> m_failed{false};
    std::vector<std::thread> m_threads;
};

RecordingOutput::RecordingOutput()
    : m_threadCount(defaultThreadCount())
{
}

RecordingOutput::~RecordingOutput()
{
    // The pool is drained and joined first, because its threads may still be using the writers
    // closed below.
    stopPool();
    for (auto &w : m_writers) {
        if (w)
            w->close();
    }
    m_dictLib.close();
}

int RecordingOutput::defaultThreadCount()
{
    const unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency gives 0 when unknown, which yields 1; otherwise the count is capped at
    // kChannelSlots, since a slot runs on one thread at a time.
    return n == 0 ? 1 : int(std::min(n, unsigned(kChannelSlots)));
}

void RecordingOutput::setThreadCount(int threads)
{
    // Clamped to 1..kChannelSlots, so 0 gives 1.
    m_threadCount = std::max(1, std::min(threads, kChannelSlots));
}

bool RecordingOutput::sameTimes(double time1, double time2, bool split)
{
    // Compared as bits, so 0 after -0 is a change; times 1.5 and 0 following 1.5 and 0 with the
    // same split return true.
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

int RecordingOutput::queueSample(int slot, double time1, double time2, double value, int rangeCode,
                                 bool splitLayout)
{
    // After a failure or a writer that could not open, every sample is refused with -1, although
    // addSample has already counted it in lineCounts.
    if (m_openFailed || m_pool->failed())
        return -1;
    // A chunk is taken only when a sample needs one; freeChunk may block until a worker recycles a
    // chunk.
    if (!m_chunk) {
        m_chunk = m_pool->freeChunk();
        m_chunk->firstOrder = m_order;
        m_timesKnown = false; // the text of the times is the chunk's own
    }
    Chunk &c = *m_chunk;
    if (!sameTimes(time1, time2, splitLayout)) {
        // Offsets point into this chunk's text, so a chunk's samples never refer to another
        // chunk's times.
        m_lastTextOffset = std::uint32_t(c.text.size());
        m_timePairLength = std::size_t(formatTimePair(m_timePair, time1, time2, splitLayout) - m_timePair);
        c.text.append(m_timePair, m_timePairLength);
    }
    // c.count is the sample's index in the chunk, and together with firstOrder it gives the order
    // used to sort dictionary lines.
    c.samples[size_t(slot)].push_back(Chunk::Sample{time1, time2, value, rangeCode, c.count, m_lastTextOffset,
                                                    std::uint16_t(m_timePairLength), splitLayout});
    c.slots |= 1u << slot;
    ++m_order;
    // At 8192 samples the chunk goes to the writers, and the next sample starts a new one.
    if (++c.count >= kChunkSamples)
        submitChunk();
    return 0;
}

int RecordingOutput::addBatch(SampleBatch &batch)
{
    // Skipped samples are counted even when a failure makes the batch return -1.
    m_skippedSamples += batch.skipped;
    std::uint32_t slots = 0;
    for (int slot = 0; slot < kChannelSlots; ++slot) {
        const std::size_t n = batch.samples[size_t(slot)].size();
        if (n == 0)
            continue;
        slots |= 1u << slot;
        if (!m_writers[size_t(slot)])
            createWriter(slot);
        if (lineCounts[size_t(slot)] == 0)
            sections[size_t(slot)] = sectionName(slot);
        lineCounts[size_t(slot)] += std::int64_t(n);
    }
    // An empty batch still adds its skipped count; it reports failure only when a pool exists.
    if (batch.count == 0) {
        batch.clear();
        return m_pool && (m_openFailed || m_pool->failed()) ? -1 : 0;
    }

    if (!m_pool) {
        // One thread: the samples in the order they were added.
        std::vector<std::uint8_t> slotOf(batch.count);
        // Slot 0 holding indices 0 and 2 and slot 1 holding index 1 give slotOf {0, 1, 0}, which
        // picks slot 0's first sample, then slot 1's, then slot 0's second. This relies on each
        // slot's samples being in increasing index order, as add pushes them.
        for (int slot = 0; slot < kChannelSlots; ++slot) {
            for (const SampleBatch::Sample &s : batch.samples[size_t(slot)])
                slotOf[s.index] = std::uint8_t(slot);
        }
        std::array<std::size_t, kChannelSlots> next{};
        int result = 0;
        // Stops at the first failing sample, and the rest of the batch is dropped.
        for (std::uint32_t i = 0; i < batch.count && result == 0; ++i) {
            const int slot = slotOf[i];
            const SampleBatch::Sample &s = batch.samples[size_t(slot)][next[size_t(slot)]++];
            if (m_writers[size_t(slot)]->addSample(s.time1, s.time2, s.value, s.rangeCode, s.splitLayout,
                                                   batch.text.data() + s.textOffset, s.textLength) != 0)
                result = -1;
        }
        // Forgetting the remembered times makes the next addSample format its times anew.
        m_timesKnown = false;
        batch.clear();
        return result;
    }

    if (m_openFailed || m_pool->failed()) {
        batch.clear();
        return -1;
    }
    // What addSample queued comes first.
    submitChunk();
    // The batch's vectors and text are swapped into the chunk rather than copied; the batch keeps
    // the chunk's cleared room for its next use.
    Chunk *c = m_pool->freeChunk();
    for (int slot = 0; slot < kChannelSlots; ++slot)
        c->samples[size_t(slot)].swap(batch.samples[size_t(slot)]);
    c->text.swap(batch.text);
    c->count = batch.count;
    c->slots = slots;
    // Batch indices start at 0, so with m_order at 100 and 50 samples the batch gets orders 100 to
    // 149 and m_order becomes 150.
    c->firstOrder = m_order;
    m_order += batch.count;
    m_pool->submit(c, m_writers);
    batch.clear();
    return 0;
}

void RecordingOutput::submitChunk()
{
    if (!m_chunk)
        return;
    m_pool->submit(m_chunk, m_writers);
    m_chunk = nullptr;
}

bool RecordingOutput::drainPool()
{
    // The partly filled chunk is submitted first; otherwise its samples would be neither written
    // nor waited for.
    submitChunk();
    m_pool->drain();
    return !m_pool->failed();
}

void RecordingOutput::stopPool()
{
    if (!m_pool)
        return;
    drainPool();
    m_pool.reset();
}

bool RecordingOutput::setDestination(const std::string &folder)
{
    m_folder = folder;
    return m_dictLib.open(joinFolder(folder, kDictFileName), true);
}

ChannelWriter *RecordingOutput::createWriter(int slot)
{
    // The pool comes with the first writer, after the collectors, order numbers and open-failure
    // flag are reset, so a job after closeChannelWriters starts afresh.
    if (m_threadCount > 1 && !m_pool) {
        for (DictLineCollector &c : m_dictLines)
            c = DictLineCollector();
        m_order = 0;
        m_openFailed = false;
        m_pool.reset(new Pool(m_threadCount, m_dictLines));
    }
    // Only with a pool does the writer get the slot's collector.
    ChannelWriter *w = new ChannelWriter(slot, m_folder, units[size_t(slot)], &m_dictLib, false,
                                         m_pool ? &m_dictLines[size_t(slot)] : nullptr);
    m_writers[size_t(slot)].reset(w);
    // Found at once, as on one thread, not a batch later.
    if (m_pool && !w->isOpen())
        m_openFailed = true;
    return w;
}

bool RecordingOutput::closeChannelWriters(const Progress &progress)
{
    bool ok = true;
    if (m_pool) {
        if (!drainPool())
            ok = false;
        // The writers close on the pool as well; their last dictionary lines
        // come after every sample's, in slot order.
        for (int slot = 0; slot < kChannelSlots; ++slot) {
            if (m_writers[size_t(slot)])
                m_pool->close(slot, m_writers[size_t(slot)].get());
        }
        m_pool->drain();
        for (int slot = 0; slot < kChannelSlots; ++slot) {
            if (m_writers[size_t(slot)] && !m_pool->closeResult(slot))
                ok = false;
        }
        // Resetting the pool joins its threads, so the collectors are read only after every writer
        // has stopped.
        m_pool.reset();
        std::vector<const DictLineCollector::Line *> lines;
        for (const DictLineCollector &c : m_dictLines) {
            for (const DictLineCollector::Line &line : c.lines)
                lines.push_back(&line);
        }
        // Lines with equal order keep collection order, first by slot and then as each collector
        // received them.
        std::stable_sort(lines.begin(), lines.end(),
                         [](const DictLineCollector::Line *a, const DictLineCollector::Line *b) {
                             return a->order < b->order;
                         });
        for (const DictLineCollector::Line *line : lines)
            m_dictLib.write(line->text);
        for (DictLineCollector &c : m_dictLines)
            c = DictLineCollector();
    }
    m_timesKnown = false;
    for (int slot = 0; slot < kChannelSlots; ++slot) {
        if (progress)
            progress(slot * 100 / kChannelSlots, 100);
        auto &w = m_writers[size_t(slot)];
        if (w) {
            // Writers already closed on the pool are closed again here, and a failure at either
            // point makes the result false.
            if (!w->close())
                ok = false;
            // Kept for writeRecordDat once the writer is gone.
            m_levelLines[size_t(slot)] = w->levelLines();
            w.reset();
        }
    }
    for (int slot = 0; slot < kChannelSlots; ++slot) {
        // A slot announced by its section but without samples gets its dictionary line here, after
        // every other line.
        if (lineCounts[size_t(slot)] == 0 && !sections[size_t(slot)].empty())
            m_dictLib.write(emptyChannelDictLine(sections[size_t(slot)]));
    }
    // A Dict.lib that never opened also makes the result false.
    if (!m_dictLib.isOpen() || !m_dictLib.close())
        ok = false;
    return ok;
}

int RecordingOutput::writeRecordDat(const std::string &language, const Progress &progress)
{
    OutputFile index(64 * 1024);
    if (!index.open(joinFolder(m_folder, kRecordFileName), true))
        return 1;

    std::string text;
    text += std::string("[Language]") + kLineEnd;
    text += "Lang=" + language + kLineEnd + kLineEnd;
    text += std::string("[Channel]") + kLineEnd;
    for (int slot = 0; slot < kChannelSlots; ++slot) {
        if (progress)
            progress(slot * 100 / kChannelSlots, 100);
        if (!sections[size_t(slot)].empty())
            text += "CH" + std::to_string(slot) + "=" + sections[size_t(slot)] + kLineEnd;
    }
    text += kLineEnd;

    bool ok = true;
    for (int slot = 0; slot < kChannelSlots; ++slot) {
        if (progress)
            progress(slot * 100 / kChannelSlots, 100);
        const std::string &section = sections[size_t(slot)];
        if (section.empty())
            continue;
        if (lineCounts[size_t(slot)] == 0) {
            OutputFile empty(16);
            // A section without samples still gets an empty part file named section.0_0.
            if (!empty.open(joinFolder(m_folder, section + ".0_0"), false) || !empty.close())
                ok = false;
        }
        appendChannelSections(text, section, names[size_t(slot)], units[size_t(slot)], m_levelLines[size_t(slot)]);
    }
    // The index is written in one piece after the loop; a failed empty part file does not stop it
    // but makes the result 1.
    index.write(text);
    if (!index.close() || !ok)
        return 1;
    return 0;
}

} // namespace recording
