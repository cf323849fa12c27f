#include "recording/import/ascblocks.h"

#include <algorithm>

namespace recording {

AscBlockPipeline::AscBlockPipeline(int threads, std::size_t blockBytes, int maxBlocks, Parse parse)
    : m_blockBytes(std::max<std::size_t>(blockBytes, 1))
    , m_maxBlocks(std::max(maxBlocks, 1))
    , m_parse(std::move(parse))
{
    for (int i = 0; i < std::max(threads, 1); ++i)
        m_threads.emplace_back([this] { work(); });
}

AscBlockPipeline::AscBlockPipeline(Runner runner, std::size_t blockBytes, int maxBlocks, Parse parse)
    : m_runner(std::move(runner))
    , m_blockBytes(std::max<std::size_t>(blockBytes, 1))
    , m_maxBlocks(std::max(maxBlocks, 1))
    , m_parse(std::move(parse))
{
}

void AscBlockPipeline::dispatch(AscBlock *block)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_todo.push_back(block);
        if (m_runner)
            ++m_tasks;
    }
    if (!m_runner) {
        m_workCv.notify_one();
        return;
    }
    // The task parses whichever block waits longest; when the calling thread
    // has taken them all meanwhile it finds nothing to do.
    auto task = [this] {
        std::unique_lock<std::mutex> lock(m_mutex);
        parseNext(lock);
        if (--m_tasks == 0)
            m_doneCv.notify_all();
    };
    if (!m_runner(task))
        task();
}

bool AscBlockPipeline::parseNext(std::unique_lock<std::mutex> &lock)
{
    if (m_todo.empty())
        return false;
    AscBlock *block = m_todo.front();
    m_todo.pop_front();
    lock.unlock();
    m_parse(*block);
    lock.lock();
    block->parsed = true;
    m_doneCv.notify_all();
    return true;
}

AscBlockPipeline::~AscBlockPipeline()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Tasks handed to the runner refer to the pipeline until they end.
    m_doneCv.wait(lock, [this] { return m_tasks == 0; });
    m_stop = true;
    lock.unlock();
    m_workCv.notify_all();
    for (WorkerThread &t : m_threads)
        t.join();
}

void AscBlockPipeline::work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_workCv.wait(lock, [this] { return m_stop || !m_todo.empty(); });
        if (!parseNext(lock))
            return;
    }
}

void AscBlockPipeline::waitUntilParsed(AscBlock &block)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A block no thread has taken yet is parsed here rather than waited for:
    // on a busy machine the threads may not run for a while.
    while (!block.parsed) {
        if (!parseNext(lock))
            m_doneCv.wait(lock);
    }
}

void AscBlockPipeline::reserve(AscBlock &block, std::size_t used, std::size_t bytes)
{
    if (bytes <= block.capacity)
        return;
    const std::size_t capacity = std::max(bytes, 2 * block.capacity);
    std::unique_ptr<char[]> room(new char[capacity]);
    if (used > 0)
        std::memcpy(room.get(), block.bytes.get(), used);
    block.bytes = std::move(room);
    block.capacity = capacity;
}

bool AscBlockPipeline::readBlock(std::FILE *file, AscBlock &block)
{
    std::size_t size = m_carry.size();
    std::int64_t start = m_consumed; // of the first byte in the block
    reserve(block, 0, size + m_blockBytes);
    if (size > 0)
        std::memcpy(block.bytes.get(), m_carry.data(), size);
    m_carry.clear();
    for (;;) {
        // The carried rest holds no line end: only what is read now is searched.
        std::size_t from = size;
        reserve(block, size, size + m_blockBytes);
        char *const data = block.bytes.get();
        const std::size_t got = std::fread(data + size, 1, m_blockBytes, file);
        size += got;
        if (got == 0) {
            m_eof = true;
            if (std::ferror(file)) {
                // As a line reader: the lines read are kept, a line cut by the failure is not.
                m_readError = true;
                const void *lf = size > 0 ? memrchr(data, '\n', size) : nullptr;
                size = lf ? std::size_t(static_cast<const char *>(lf) - data) + 1 : 0;
            }
        }
        if (m_skipping) {
            const void *lf = size > from ? std::memchr(data + from, '\n', size - from) : nullptr;
            if (!lf) {
                start += std::int64_t(size);
                m_consumed = start;
                size = 0;
                if (m_eof) {
                    block.text = std::string_view();
                    return false;
                }
                continue;
            }
            const std::size_t skipped = std::size_t(static_cast<const char *>(lf) - data) + 1;
            std::memmove(data, data + skipped, size - skipped);
            size -= skipped;
            start += std::int64_t(skipped);
            m_consumed = start;
            m_skipping = false;
            from = 0;
        }
        if (m_eof) {
            block.text = std::string_view(data, size);
            block.end = m_consumed = start + std::int64_t(size);
            return size > 0;
        }
        const void *lf = size > from ? memrchr(data + from, '\n', size - from) : nullptr;
        if (lf) {
            const std::size_t end = std::size_t(static_cast<const char *>(lf) - data) + 1;
            m_carry.assign(data + end, size - end);
            block.text = std::string_view(data, end);
            block.end = m_consumed = start + std::int64_t(end);
            return true;
        }
        // A line longer than a block: read on.
    }
}

bool AscBlockPipeline::run(std::FILE *file, bool skipFirstLine, const Consume &consume)
{
    m_carry.clear();
    m_consumed = 0;
    m_skipping = skipFirstLine;
    m_eof = m_readError = false;
    std::vector<AscBlock *> idle;
    for (int i = int(m_blocks.size()); i < m_maxBlocks; ++i)
        m_blocks.emplace_back(new AscBlock);
    for (const auto &b : m_blocks)
        idle.push_back(b.get());

    std::deque<AscBlock *> inOrder;
    bool stop = false;
    for (;;) {
        while (!m_eof && !stop && !idle.empty()) {
            AscBlock *b = idle.back();
            if (!readBlock(file, *b))
                break;
            idle.pop_back();
            b->parsed = false;
            inOrder.push_back(b);
            dispatch(b);
        }
        if (inOrder.empty())
            break;
        AscBlock *b = inOrder.front();
        inOrder.pop_front();
        waitUntilParsed(*b);
        // After a stop the blocks read ahead are only waited for.
        if (!stop && !consume(*b))
            stop = true;

        idle.push_back(b);
    }
    return !m_readError;
}

} // namespace recording
