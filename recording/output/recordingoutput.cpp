#include "recording/output/recordingoutput.h"

#include "recording/output/wholefile.h"
#include "recording/output/workerthread.h"
#include "store/filestore.h"

#include <algorithm>
#include <chrono>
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
constexpr std::uint32_t kDefaultChunkSamples = 32768;
// A pool sample's time and index are 16 bits.
constexpr std::uint32_t kMaxChunkSamples = 65536;
constexpr int kMaxChunks = 24;
// Smaller only in tests and fuzzing (setChunkSamples), set before any output.
std::uint32_t s_chunkSamples = kDefaultChunkSamples;
// Order numbers of the dictionary lines written while the writers are closed,
// after those of every sample.
constexpr std::uint64_t kCloseOrder = std::uint64_t(1) << 62;
} // namespace

// Samples of all channels, each channel's in the order they came, and the
// times they have, each once (a row or tick shares its times). A task formats
// the times; then every channel with samples in it writes them, and the last
// one done gives the chunk back.
struct RecordingOutput::Chunk
{
    std::array<std::unique_ptr<PoolSample[]>, kChannelSlots> samples;
    std::array<std::uint32_t, kChannelSlots> capacity{};
    std::array<std::uint32_t, kChannelSlots> size{};
    // The times, their pairs' text and where each begins, with room as the
    // chunks' samples need it: most samples share their times with others
    // (a row or tick), and room never written would leave holes in the heap
    // that the next job's buffers touch for the first time.
    std::unique_ptr<PoolTimes[]> times;
    std::uint32_t timesCapacity = 0;
    std::uint32_t timeCount = 0;
    std::unique_ptr<std::uint32_t[]> textStart; // of each time pair, and the end
    std::uint32_t textStartCapacity = 0;
    std::unique_ptr<char[]> text;
    std::size_t textCapacity = 0;
    std::uint64_t firstOrder = 0;
    std::uint32_t count = 0; // samples of all slots
    std::uint32_t slots = 0; // bit per slot with samples
    int pendingSlots = 0;
    bool formatted = false;

    void clear()
    {
        for (int slot = 0; slot < kChannelSlots; ++slot) {
            // A channel that filled a chunk once must not keep that room in every chunk.
            if (capacity[size_t(slot)] > 4096 && size[size_t(slot)] < capacity[size_t(slot)] / 4) {
                samples[size_t(slot)].reset();
                capacity[size_t(slot)] = 0;
            }
            size[size_t(slot)] = 0;
        }
        timeCount = 0;
        count = 0;
        slots = 0;
        formatted = false;
    }

    // Room for at least n times (n at most the chunk's samples), the times held kept.
    void reserveTimes(std::uint32_t n)
    {
        if (n <= timesCapacity)
            return;
        // At first a time for every eight samples, as a usual row of eight has.
        const std::uint32_t bigger = std::min(
            std::max({n, 2 * timesCapacity, std::max<std::uint32_t>(1024, s_chunkSamples / 8)}), s_chunkSamples);
        std::unique_ptr<PoolTimes[]> room(new PoolTimes[bigger]);
        if (timeCount)
            std::memcpy(room.get(), times.get(), timeCount * sizeof(PoolTimes));
        times = std::move(room);
        timesCapacity = bigger;
    }

    // Room for at least one more sample after `used` in the slot.
    void grow(int slot, std::uint32_t used)
    {
        // At first an eighth of the chunk, what a channel of a usual row of
        // eight takes: most slots are never copied to more room, and room not
        // written to is not touched.
        const std::uint32_t bigger =
            std::min(std::max<std::uint32_t>(std::max<std::uint32_t>(1024, s_chunkSamples / 8), 2 * capacity[size_t(slot)]),
                     s_chunkSamples);
        std::unique_ptr<PoolSample[]> room(new PoolSample[bigger]);
        if (used)
            std::memcpy(room.get(), samples[size_t(slot)].get(), used * sizeof(PoolSample));
        samples[size_t(slot)] = std::move(room);
        capacity[size_t(slot)] = bigger;
    }

    void formatTimes()
    {
        if (textStartCapacity < timeCount + 1) {
            textStartCapacity = std::min(std::max(timeCount + 1, 2 * textStartCapacity), s_chunkSamples + 1);
            textStart.reset(new std::uint32_t[textStartCapacity]);
        }
        std::size_t used = 0;
        ChannelLineFormatter lines; // rows in time order: leading digits copied
        for (std::uint32_t i = 0; i < timeCount; ++i) {
            if (textCapacity - used < std::size_t(kMaxTimePairChars)) {
                // Room for times of usual length, as many as the times'
                // room, always the same for chunks of the same rows (memory
                // used again is not touched for the first time); more when
                // longer ones come.
                const std::size_t bigger = textCapacity == 0
                                               ? 48 * std::size_t(timesCapacity) + kMaxTimePairChars
                                               : 2 * textCapacity;
                std::unique_ptr<char[]> room(new char[bigger]);
                if (used)
                    std::memcpy(room.get(), text.get(), used);
                text = std::move(room);
                textCapacity = bigger;
            }
            textStart[i] = std::uint32_t(used);
            const PoolTimes &t = times[i];
            used = std::size_t(lines.timePair(text.get() + used, t.time1, t.time2, t.splitLayout) - text.get());
        }
        textStart[timeCount] = std::uint32_t(used);
    }

    // Only the samples before the `cut`th that came.
    void truncate(std::uint32_t cut)
    {
        for (int slot = 0; slot < kChannelSlots; ++slot) {
            const PoolSample *s = samples[size_t(slot)].get();
            std::uint32_t &n = size[size_t(slot)];
            n = std::uint32_t(std::lower_bound(s, s + n, cut, [](const PoolSample &a, std::uint32_t v) {
                                  return a.index < v;
                              }) - s);
            if (n == 0)
                slots &= ~(1u << slot);
        }
        count = cut;
    }
};

// The threads that run the channel writers and other tasks of the job. A
// slot's chunks are written in order, each once it is formatted, by one
// thread at a time. A ready lane goes back to the thread that wrote it last
// (its writer's state is still in that thread's cache) when that thread is
// free, and to any free thread otherwise: on a busy machine a thread may not
// run for a long while, and a lane tied to it would hold up the whole job.
// No thread is tied to a CPU, for the same reason. A null chunk closes the
// slot's writer. A thread writes lanes before it formats, and formats before
// it takes another task (reading ahead): writing frees the chunks everything
// else waits for. A lane is taken one chunk at a time, so a thread that does
// not run holds up no more than one chunk. The thread that queues the samples
// does not wait for a free chunk while lanes or chunks wait for a thread: it
// writes or formats them itself; when it still has to wait a while it takes
// a few more chunks, so a thread the machine does not run for a time slice
// stalls the import less.
class RecordingOutput::Pool
{
public:
    Pool(int threads, std::array<DictLineCollector, kChannelSlots> &dictLines)
        : m_dictLines(dictLines)
        , m_maxChunks(std::min(threads + 2, kMaxChunks))
        , m_extraChunks(std::min(threads + 2, kMaxChunks))
    {
        for (int i = 0; i < threads; ++i)
            m_workers.emplace_back(new Worker);
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this, i] { work(*m_workers[size_t(i)]); });
    }

    ~Pool()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
            for (auto &w : m_workers)
                w->wake.notify_one();
        }
        for (WorkerThread &t : m_threads)
            t.join();
    }

    bool failed() const { return m_failed.load(std::memory_order_relaxed); }

    // An empty chunk; while too many are queued, helps the pool or waits.
    Chunk *freeChunk()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        helpUntil(lock, [&](bool waitedInVain) {
            if (!m_free.empty() || int(m_chunks.size()) < m_maxChunks)
                return true;
            // Nothing to help with and still no chunk after a wait: the
            // chunks are held by threads that do not run.
            return waitedInVain && int(m_chunks.size()) < m_maxChunks + m_extraChunks;
        });
        if (m_free.empty()) {
            m_chunks.emplace_back(new Chunk);
            return m_chunks.back().get();
        }
        Chunk *c = m_free.back();
        m_free.pop_back();
        return c;
    }

    // Hands a filled chunk to a format task, then to the writers of its slots.
    void submit(Chunk *chunk, const std::array<std::unique_ptr<ChannelWriter>, kChannelSlots> &writers)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        chunk->pendingSlots = 0;
        for (int slot = 0; slot < kChannelSlots; ++slot) {
            if (chunk->slots & (1u << slot)) {
                ++chunk->pendingSlots;
                queue(slot, writers[size_t(slot)].get(), chunk);
            }
        }
        if (chunk->pendingSlots == 0) {
            chunk->clear();
            m_free.push_back(chunk);
            return;
        }
        // Formatted where it was made: queue() has scheduled the slots already.
        if (chunk->formatted)
            return;
        ++m_tasks;
        m_toFormat.push_back(chunk);
        wakeAny();
    }

    void close(int slot, ChannelWriter *writer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        queue(slot, writer, nullptr);
    }

    void run(std::function<void()> task)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        addJob(std::move(task));
    }

    // Until every queued task has run: helps with the lanes and the formatting meanwhile.
    void drain()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        helpUntil(lock, [this](bool) { return m_tasks == 0; });
    }

    bool closeResult(int slot) const { return m_lanes[size_t(slot)].closeOk; }

private:
    struct Worker
    {
        std::condition_variable wake;
        bool idle = false; // waiting, and not woken yet
    };

    struct Lane
    {
        std::deque<Chunk *> queue;
        ChannelWriter *writer = nullptr;
        Worker *last = nullptr; // the thread that wrote it last
        bool scheduled = false; // in the ready list or being written
        bool closeOk = true;
    };

    // Under the lock.
    void wake(Worker &w)
    {
        if (w.idle) {
            w.idle = false;
            w.wake.notify_one();
        }
    }

    // Under the lock: a thread that waits, and the queueing thread when it waits for the pool.
    void wakeAny()
    {
        if (m_callerWaiting)
            m_doneCv.notify_all();
        for (auto &w : m_workers) {
            if (w->idle) {
                wake(*w);
                break;
            }
        }
    }

    // Under the lock: to any thread that waits.
    void addJob(std::function<void()> job)
    {
        ++m_tasks;
        m_jobs.push_back(std::move(job));
        wakeAny();
    }

    // Under the lock, on the thread that queues the samples: writes ready
    // lanes and formats chunks until `done`; waits when there is nothing to
    // do (asking `done` again after a while, with true when nothing happened).
    template <class Done>
    void helpUntil(std::unique_lock<std::mutex> &lock, Done &&done)
    {
        bool waitedInVain = false;
        while (!done(waitedInVain)) {
            waitedInVain = false;
            if (!m_ready.empty()) {
                writeLane(lock, m_caller);
            } else if (!m_toFormat.empty()) {
                formatChunk(lock);
            } else {
                m_callerWaiting = true;
                waitedInVain = m_doneCv.wait_for(lock, std::chrono::milliseconds(2)) == std::cv_status::timeout;
                m_callerWaiting = false;
            }
        }
    }

    // Under the lock: the slot is ready once its next chunk is formatted. Its
    // last thread is woken if it waits, else any thread that waits: whichever
    // runs first takes it.
    // A thread about to look for work itself (wakeOthers false) wakes nobody.
    void schedule(int slot, bool wakeOthers = true)
    {
        Lane &lane = m_lanes[size_t(slot)];
        if (lane.scheduled || lane.queue.empty() || (lane.queue.front() && !lane.queue.front()->formatted))
            return;
        lane.scheduled = true;
        m_ready.push_back(slot);
        if (!wakeOthers)
            return;
        if (lane.last && lane.last->idle) {
            wake(*lane.last);
            if (m_callerWaiting)
                m_doneCv.notify_all();
            return;
        }
        wakeAny();
    }

    // Under the lock: a ready lane for the thread, its own (last written by
    // it) first, else the one that waited longest.
    int takeReady(const Worker &me)
    {
        auto it = std::find_if(m_ready.begin(), m_ready.end(),
                               [&](int slot) { return m_lanes[size_t(slot)].last == &me; });
        if (it == m_ready.end())
            it = m_ready.begin();
        const int slot = *it;
        m_ready.erase(it);
        return slot;
    }

    // Under the lock.
    void queue(int slot, ChannelWriter *writer, Chunk *chunk)
    {
        Lane &lane = m_lanes[size_t(slot)];
        lane.writer = writer;
        lane.queue.push_back(chunk);
        ++m_tasks;
        schedule(slot);
    }

    void write(int slot, ChannelWriter *writer, const Chunk &chunk)
    {
        DictLineCollector &dict = m_dictLines[size_t(slot)];
        const char *text = chunk.text.get();
        const PoolSample *samples = chunk.samples[size_t(slot)].get();
        const std::uint32_t count = chunk.size[size_t(slot)];
        for (std::uint32_t k = 0; k < count; ++k) {
            // After a failure anywhere the job stops: what is queued is dropped.
            if (m_failed.load(std::memory_order_relaxed))
                return;
            const PoolSample &s = samples[k];
            const PoolTimes &t = chunk.times[s.time];
            const std::uint32_t start = chunk.textStart[s.time];
            dict.order = chunk.firstOrder + s.index;
            // Queued samples are writable: addSample and addBatch left out the others.
            if (writer->addWritableSample(t.time1, t.time2, s.value, s.rangeCode, t.splitLayout, text + start,
                                          chunk.textStart[s.time + 1] - start) < 0) {
                m_failed.store(true, std::memory_order_relaxed);
                return;
            }
        }
    }

    void work(Worker &me)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            while (!m_stop && m_ready.empty() && m_toFormat.empty() && m_jobs.empty()) {
                me.idle = true;
                me.wake.wait(lock);
            }
            me.idle = false;
            if (!m_ready.empty())
                writeLane(lock, me);
            else if (!m_toFormat.empty())
                formatChunk(lock);
            else if (!m_jobs.empty())
                runJob(lock);
            else
                return;
        }
    }

    // Under the lock: the times of the chunk that waited longest.
    void formatChunk(std::unique_lock<std::mutex> &lock)
    {
        Chunk *chunk = m_toFormat.front();
        m_toFormat.pop_front();
        lock.unlock();
        // After a failure the lines are not needed any more.
        if (!failed())
            chunk->formatTimes();
        lock.lock();
        chunk->formatted = true;
        for (int slot = 0; slot < kChannelSlots; ++slot) {
            if (chunk->slots & (1u << slot))
                schedule(slot);
        }
        if (--m_tasks == 0)
            m_doneCv.notify_all();
    }

    // Under the lock.
    void runJob(std::unique_lock<std::mutex> &lock)
    {
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        core::fenceStreamed(); // what the job streamed into batches is in memory before others read it
        job = nullptr;
        lock.lock();
        if (--m_tasks == 0)
            m_doneCv.notify_all();
    }

    // Under the lock: the next chunk of a ready lane.
    void writeLane(std::unique_lock<std::mutex> &lock, Worker &me)
    {
        const int slot = takeReady(me);
        Lane &lane = m_lanes[size_t(slot)];
        lane.last = &me;
        ChannelWriter *writer = lane.writer;
        if (!lane.queue.front()) {
            lane.queue.pop_front();
            lock.unlock();
            m_dictLines[size_t(slot)].order = kCloseOrder + std::uint64_t(slot);
            const bool closeOk = writer->close();
            lock.lock();
            lane.closeOk = closeOk;
            finishLaneTask(slot, me);
            return;
        }
        Chunk *chunk = lane.queue.front();
        lane.queue.pop_front();
        lock.unlock();
        write(slot, writer, *chunk);
        lock.lock();
        if (--chunk->pendingSlots == 0) {
            chunk->clear();
            m_free.push_back(chunk);
            m_doneCv.notify_all();
        }
        finishLaneTask(slot, me);
    }

    // Under the lock. A pool thread goes on with the lane's next chunk
    // itself; the queueing thread may not, so it wakes one.
    void finishLaneTask(int slot, const Worker &me)
    {
        --m_tasks;
        m_lanes[size_t(slot)].scheduled = false;
        schedule(slot, &me == &m_caller);
        if (m_tasks == 0)
            m_doneCv.notify_all();
    }

    std::array<DictLineCollector, kChannelSlots> &m_dictLines;
    const int m_maxChunks;
    const int m_extraChunks; // taken while threads holding chunks do not run
    std::mutex m_mutex;
    std::condition_variable m_doneCv;
    std::deque<std::function<void()>> m_jobs;
    std::vector<std::unique_ptr<Worker>> m_workers;
    std::array<Lane, kChannelSlots> m_lanes;
    std::deque<int> m_ready; // lanes with a chunk to write, in the order they became ready
    std::deque<Chunk *> m_toFormat;
    Worker m_caller; // the queueing thread, when it writes a lane
    bool m_callerWaiting = false;
    std::vector<std::unique_ptr<Chunk>> m_chunks;
    std::vector<Chunk *> m_free;
    int m_tasks = 0;
    bool m_stop = false;
    // Read for every chunk by the thread that queues the samples: a cache line of its own.
    alignas(64) std::atomic<bool> m_failed{false};
    std::vector<WorkerThread> m_threads;
};

RecordingOutput::RecordingOutput()
    : m_threadCount(defaultThreadCount())
{
    m_dictLib.setWriteBack(&m_writeBack);
}

RecordingOutput::~RecordingOutput()
{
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
    return n == 0 ? 1 : int(std::min(n, unsigned(kChannelSlots)));
}

void RecordingOutput::setChunkSamples(std::uint32_t samples)
{
    s_chunkSamples = samples < 1 ? kDefaultChunkSamples : std::min<std::uint32_t>(samples, kMaxChunkSamples);
}

std::uint32_t RecordingOutput::chunkSamples()
{
    return s_chunkSamples;
}

void RecordingOutput::setThreadCount(int threads)
{
    m_threadCount = std::max(1, std::min(threads, kChannelSlots));
}

int RecordingOutput::queueSample(int slot, double time1, double time2, double value, int rangeCode,
                                 bool splitLayout)
{
    if (m_openFailed || m_pool->failed())
        return -1;
    if (m_fill.room == 0) {
        submitChunk();
        Chunk &c = *m_pool->freeChunk();
        m_chunk = &c;
        c.firstOrder = m_order;
        m_fill.start(c);
        // Room for a time per sample: addSample does not look for more.
        c.reserveTimes(s_chunkSamples);
        m_timesBegin = m_timesNext = c.times.get();
        m_timesKnown = false; // the times are the chunk's own
    }
    if (m_fill.needsRoom(slot))
        m_fill.grow(*m_chunk, slot);
    putSample(slot, time1, time2, value, rangeCode, splitLayout);
    return 0;
}

RecordingOutput::SampleBatch::SampleBatch() = default;
RecordingOutput::SampleBatch::~SampleBatch() = default;

void RecordingOutput::ChunkFill::start(Chunk &c)
{
    for (int s = 0; s < kChannelSlots; ++s) {
        next[size_t(s)] = c.samples[size_t(s)].get();
        end[size_t(s)] = next[size_t(s)] + c.capacity[size_t(s)];
    }
    room = s_chunkSamples;
    count = 0;
    slotBits = 0;
}

void RecordingOutput::ChunkFill::grow(Chunk &c, int slot)
{
    PoolSample *begin = c.samples[size_t(slot)].get();
    const std::uint32_t used = begin ? std::uint32_t(next[size_t(slot)] - begin) : 0;
    c.grow(slot, used);
    next[size_t(slot)] = c.samples[size_t(slot)].get() + used;
    end[size_t(slot)] = c.samples[size_t(slot)].get() + c.capacity[size_t(slot)];
}

void RecordingOutput::ChunkFill::seal(Chunk &c) const
{
    core::fenceStreamed(); // the samples were streamed: in memory before the chunk is handed over
    for (int s = 0; s < kChannelSlots; ++s)
        c.size[size_t(s)] = c.samples[size_t(s)] ? std::uint32_t(next[size_t(s)] - c.samples[size_t(s)].get()) : 0;
    c.count = count;
    c.slots = slotBits;
}

void RecordingOutput::ChunkFill::stop()
{
    next.fill(nullptr);
    end.fill(nullptr);
    room = 0;
    count = 0;
    slotBits = 0;
}

void RecordingOutput::SampleBatch::seal()
{
    if (m_used > 0)
        m_fill.seal(*m_chunks[m_used - 1]);
}

void RecordingOutput::SampleBatch::makeRoom(int slot)
{
    if (m_fill.room == 0) {
        // A full chunk is handed over as it is; the row goes on in the next.
        seal();
        if (m_used == m_chunks.size())
            m_chunks.emplace_back(new Chunk);
        m_fill.start(*m_chunks[m_used++]);
        m_timesStored = false;
    }
    Chunk &c = *m_chunks[m_used - 1];
    if (!m_timesStored) {
        // Only times that have a sample take room: no more times than samples.
        c.reserveTimes(c.timeCount + 1);
        PoolTimes &t = c.times[c.timeCount];
        t.time1 = m_time1;
        t.time2 = m_time2;
        t.splitLayout = m_split;
        m_time = std::uint16_t(c.timeCount++);
        m_timesStored = true;
    }
    if (m_fill.needsRoom(slot))
        m_fill.grow(c, slot);
}

void RecordingOutput::SampleBatch::clear()
{
    for (std::size_t k = 0; k < m_used; ++k)
        m_chunks[k]->clear();
    m_used = 0;
    m_fill.stop();
    m_total = 0;
    m_skipped = 0;
    m_timesStored = false;
}

void RecordingOutput::SampleBatch::formatTimes()
{
    seal();
    for (std::size_t k = 0; k < m_used; ++k) {
        Chunk &c = *m_chunks[k];
        c.formatTimes();
        c.formatted = true;
    }
}

void RecordingOutput::openWriters(Chunk &c, std::uint32_t &cut, int &failedSlot)
{
    // In the order of their first samples, as on one thread.
    std::array<std::pair<std::uint32_t, int>, kChannelSlots> firsts;
    int n = 0;
    for (int slot = 0; slot < kChannelSlots; ++slot) {
        if ((c.slots & (1u << slot)) && !m_writers[size_t(slot)])
            firsts[size_t(n++)] = {c.samples[size_t(slot)][0].index, slot};
    }
    std::sort(firsts.begin(), firsts.begin() + n);
    for (int i = 0; i < n; ++i) {
        createWriter(firsts[size_t(i)].second);
        if (m_openFailed) {
            cut = firsts[size_t(i)].first;
            failedSlot = firsts[size_t(i)].second;
            return;
        }
    }
}

int RecordingOutput::addBatch(SampleBatch &batch)
{
    startPool();
    batch.seal();
    m_skippedSamples += batch.m_skipped;
    int result = 0;
    for (std::size_t k = 0; k < batch.m_used && result == 0; ++k) {
        Chunk &c = *batch.m_chunks[k];
        if (m_pool) {
            if (m_openFailed || m_pool->failed()) {
                result = -1;
                break;
            }
            // A writer that cannot be opened ends the chunk before its slot's
            // first sample, which is counted but not written: the job stops
            // where it stops on one thread.
            std::uint32_t cut = c.count;
            int failedSlot = -1;
            openWriters(c, cut, failedSlot);
            if (cut < c.count)
                c.truncate(cut);
            for (int slot = 0; slot < kChannelSlots; ++slot) {
                if (!(c.slots & (1u << slot)))
                    continue;
                countLines(slot, std::int64_t(c.size[size_t(slot)]));
            }
            if (failedSlot >= 0) {
                countLines(failedSlot, 1);
                result = -1;
            }
            if (c.count == 0)
                continue;
            // What addSample queued comes first.
            submitChunk();
            Chunk *full = m_pool->freeChunk();
            std::swap(*full, c);
            full->firstOrder = m_order;
            m_order += full->count;
            m_pool->submit(full, m_writers);
            continue;
        }
        // One thread: the samples in the order they were added, each as addSample takes it.
        m_slotOf.resize(c.count);
        for (int slot = 0; slot < kChannelSlots; ++slot) {
            for (std::uint32_t i = 0; i < c.size[size_t(slot)]; ++i)
                m_slotOf[c.samples[size_t(slot)][i].index] = std::uint8_t(slot);
        }
        std::array<std::uint32_t, kChannelSlots> next{};
        char text[kMaxTimePairChars];
        ChannelLineFormatter lines;
        std::uint32_t textTime = ~0u;
        std::size_t textLength = 0;
        for (std::uint32_t i = 0; i < c.count; ++i) {
            const int slot = m_slotOf[i];
            const PoolSample &s = c.samples[size_t(slot)][next[size_t(slot)]++];
            const PoolTimes &t = c.times[s.time];
            const char *pair = text;
            if (c.formatted) {
                // Formatted by whoever made the batch already.
                pair = c.text.get() + c.textStart[s.time];
                textLength = c.textStart[s.time + 1] - c.textStart[s.time];
            } else if (s.time != textTime) {
                textLength = std::size_t(lines.timePair(text, t.time1, t.time2, t.splitLayout) - text);
                textTime = s.time;
            }
            ChannelWriter *w = m_writers[size_t(slot)].get();
            if (!w)
                w = createWriter(slot);
            countLines(slot, 1);
            if (w->addSample(t.time1, t.time2, s.value, s.rangeCode, t.splitLayout, pair, textLength) != 0) {
                result = -1;
                break;
            }
        }
    }
    batch.clear();
    return result;
}

void RecordingOutput::submitChunk()
{
    if (!m_chunk)
        return;
    Chunk &c = *m_chunk;
    m_fill.seal(c);
    c.timeCount = std::uint32_t(m_timesNext - m_timesBegin);
    m_order += c.count;
    m_pool->submit(m_chunk, m_writers);
    m_chunk = nullptr;
    m_fill.stop();
}

bool RecordingOutput::drainPool()
{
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

bool RecordingOutput::setDestination(const QString &folder)
{
    m_folder = folder;
    return m_dictLib.open(joinFolder(folder, kDictFileName), true);
}

void RecordingOutput::startPool()
{
    if (m_threadCount <= 1 || m_pool)
        return;
    for (DictLineCollector &c : m_dictLines)
        c = DictLineCollector();
    m_order = 0;
    m_openFailed = false;
    m_pool.reset(new Pool(m_threadCount, m_dictLines));
}

bool RecordingOutput::runTask(std::function<void()> task)
{
    startPool();
    if (!m_pool)
        return false;
    m_pool->run(std::move(task));
    return true;
}

ChannelWriter *RecordingOutput::createWriter(int slot)
{
    startPool();
    ChannelWriter *w = new ChannelWriter(slot, m_folder, units[size_t(slot)], &m_dictLib, false,
                                         m_pool ? &m_dictLines[size_t(slot)] : nullptr);
    w->setWriteBack(&m_writeBack);
    m_writers[size_t(slot)].reset(w);
    // Found at once, as on one thread, not a batch later.
    if (m_pool && !w->isOpen()) {
        m_openFailed = true;
        m_fill.room = 0;
    }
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
        m_pool.reset();
        std::vector<const DictLineCollector::Line *> lines;
        for (const DictLineCollector &c : m_dictLines) {
            for (const DictLineCollector::Line &line : c.lines)
                lines.push_back(&line);
        }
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
            if (!w->close())
                ok = false;
            m_levelLines[size_t(slot)] = w->levelLines();
            w.reset();
        }
    }
    for (int slot = 0; slot < kChannelSlots; ++slot) {
        if (lineCounts[size_t(slot)] == 0 && !sections[size_t(slot)].empty())
            m_dictLib.write(emptyChannelDictLine(sections[size_t(slot)]));
    }
    if (!m_dictLib.isOpen() || !m_dictLib.close())
        ok = false;
    // Once, for every file: the lanes never stood still for the disk.
    if (!m_writeBack.waitAll())
        ok = false;
    return ok;
}

int RecordingOutput::writeRecordDat(const std::string &language, const Progress &progress)
{
    // The index goes in as a whole file, last: until it is there the folder
    // reads as an interrupted import. An index already there (a folder may
    // hold an earlier import's) is kept ahead of this job's.
    const QString path = joinFolder(m_folder, kRecordFileName);
    QByteArray index;
    const store::Standing standing = store::standingOf(path);
    if (standing.notPlain())
        return 1;
    if (standing.plainFile() && !readWholeFile(path, &index))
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
            if (!empty.open(joinFolder(m_folder, section + ".0_0"), false) || !empty.close())
                ok = false;
        }
        appendChannelSections(text, section, names[size_t(slot)], units[size_t(slot)], m_levelLines[size_t(slot)],
                              generatedNames[size_t(slot)]);
    }
    // No index names a part file that could not be made.
    if (!ok)
        return 1;
    index.append(text.data(), int(text.size()));
    // The names of the part files and the dictionary on the disk before the
    // index that lists them (their data was synced when the writers closed).
    if (!store::syncFolder(m_folder))
        return 1;
    return store::replaceWhole(path, index) ? 0 : 1;
}

} // namespace recording
