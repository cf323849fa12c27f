#include "recording/recordingoutput.h"

#include "platform/latin1file.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace recording {

namespace {
// Samples per batch handed to a channel writer, and batches queued at most:
// enough to keep every thread busy, little enough to bound the memory and the
// time an abort or a failure takes to reach every writer.
constexpr std::size_t kBatchSamples = 8192;
constexpr int kBatchesPerThread = 4;
// Order numbers of the dictionary lines written while the writers are closed,
// after those of every sample.
constexpr std::uint64_t kCloseOrder = std::uint64_t(1) << 62;
} // namespace

// The threads that run the channel writers. A slot's tasks run in order, one
// at a time; a null batch closes the slot's writer.
class RecordingOutput::Pool
{
public:
    Pool(int threads, std::array<DictLineCollector, kChannelSlots> &dictLines)
        : m_dictLines(dictLines)
        , m_maxInFlight(threads * kBatchesPerThread)
    {
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { work(); });
    }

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

    bool failed() const { return m_failed.load(std::memory_order_relaxed); }

    std::unique_ptr<Batch> spareBatch()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_spare.empty()) {
            std::unique_ptr<Batch> b(new Batch);
            b->reserve(kBatchSamples);
            return b;
        }
        std::unique_ptr<Batch> b = std::move(m_spare.back());
        m_spare.pop_back();
        return b;
    }

    // Queues a batch (or, when null, the close) of a slot's writer. Waits
    // while too many batches are queued.
    void submit(int slot, ChannelWriter *writer, std::unique_ptr<Batch> batch)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_doneCv.wait(lock, [this] { return m_inFlight < m_maxInFlight; });
        Lane &lane = m_lanes[size_t(slot)];
        lane.writer = writer;
        lane.queue.push_back(std::move(batch));
        ++m_inFlight;
        if (!lane.scheduled) {
            lane.scheduled = true;
            m_ready.push_back(slot);
            m_workCv.notify_one();
        }
    }

    // Waits until every queued task has run.
    void drain()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_doneCv.wait(lock, [this] { return m_inFlight == 0; });
    }

    bool closeResult(int slot) const { return m_lanes[size_t(slot)].closeOk; }

private:
    struct Lane
    {
        std::deque<std::unique_ptr<Batch>> queue;
        ChannelWriter *writer = nullptr;
        bool scheduled = false;
        bool closeOk = true;
    };

    void work()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_workCv.wait(lock, [this] { return m_stop || !m_ready.empty(); });
            if (m_ready.empty())
                return;
            const int slot = m_ready.front();
            m_ready.pop_front();
            Lane &lane = m_lanes[size_t(slot)];
            std::unique_ptr<Batch> batch = std::move(lane.queue.front());
            lane.queue.pop_front();
            ChannelWriter *writer = lane.writer;
            lock.unlock();

            DictLineCollector &dict = m_dictLines[size_t(slot)];
            bool closeOk = true;
            if (!batch) {
                dict.order = kCloseOrder + std::uint64_t(slot);
                closeOk = writer->close();
            } else {
                // After a failure anywhere the job stops: what is queued is dropped.
                for (const QueuedSample &s : *batch) {
                    if (m_failed.load(std::memory_order_relaxed))
                        break;
                    dict.order = s.order;
                    if (writer->addSample(s.time1, s.time2, s.value, s.rangeCode, s.splitLayout) < 0) {
                        m_failed.store(true, std::memory_order_relaxed);
                        break;
                    }
                }
                batch->clear();
            }

            lock.lock();
            if (batch)
                m_spare.push_back(std::move(batch));
            else
                lane.closeOk = closeOk;
            --m_inFlight;
            if (lane.queue.empty()) {
                lane.scheduled = false;
            } else {
                m_ready.push_back(slot);
                m_workCv.notify_one();
            }
            m_doneCv.notify_all();
        }
    }

    std::array<DictLineCollector, kChannelSlots> &m_dictLines;
    const int m_maxInFlight;
    std::mutex m_mutex;
    std::condition_variable m_workCv;
    std::condition_variable m_doneCv;
    std::deque<int> m_ready;
    std::array<Lane, kChannelSlots> m_lanes;
    std::vector<std::unique_ptr<Batch>> m_spare;
    int m_inFlight = 0;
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

void RecordingOutput::setThreadCount(int threads)
{
    m_threadCount = std::max(1, std::min(threads, kChannelSlots));
}

int RecordingOutput::queueSample(int slot, double time1, double time2, double value, int rangeCode,
                                 bool splitLayout)
{
    if (m_openFailed || m_pool->failed())
        return -1;
    std::unique_ptr<Batch> &batch = m_batches[size_t(slot)];
    if (!batch)
        batch = m_pool->spareBatch();
    batch->push_back(QueuedSample{time1, time2, value, rangeCode, splitLayout, m_order++});
    if (batch->size() >= kBatchSamples)
        m_pool->submit(slot, m_writers[size_t(slot)].get(), std::move(batch));
    return 0;
}

bool RecordingOutput::drainPool()
{
    for (int slot = 0; slot < kChannelSlots; ++slot) {
        std::unique_ptr<Batch> &batch = m_batches[size_t(slot)];
        if (batch && !batch->empty())
            m_pool->submit(slot, m_writers[size_t(slot)].get(), std::move(batch));
        batch.reset();
    }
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
    if (m_threadCount > 1 && !m_pool) {
        for (DictLineCollector &c : m_dictLines)
            c = DictLineCollector();
        m_order = 0;
        m_openFailed = false;
        m_pool.reset(new Pool(m_threadCount, m_dictLines));
    }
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
                m_pool->submit(slot, m_writers[size_t(slot)].get(), nullptr);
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
            if (!empty.open(joinFolder(m_folder, section + ".0_0"), false) || !empty.close())
                ok = false;
        }
        appendChannelSections(text, section, names[size_t(slot)], units[size_t(slot)], m_levelLines[size_t(slot)]);
    }
    index.write(text);
    if (!index.close() || !ok)
        return 1;
    return 0;
}

} // namespace recording
