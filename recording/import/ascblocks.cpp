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
    if (m_runner) {
        auto task = [this, block] {
            m_parse(*block);
            std::lock_guard<std::mutex> lock(m_mutex);
            block->parsed = true;
            m_doneCv.notify_all();
        };
        if (!m_runner(task))
            task();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_todo.push_back(block);
    }
    m_workCv.notify_one();
}

AscBlockPipeline::~AscBlockPipeline()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_workCv.notify_all();
    for (WorkerThread &t : m_threads)
        t.join();
}

void AscBlockPipeline::work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_workCv.wait(lock, [this] { return m_stop || !m_todo.empty(); });
        if (m_todo.empty())
            return;
        AscBlock *block = m_todo.front();
        m_todo.pop_front();
        lock.unlock();
        m_parse(*block);
        lock.lock();
        block->parsed = true;
        m_doneCv.notify_all();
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
                size = 0;
                if (m_eof) {
                    block.text = std::string_view();
                    return false;
                }
                continue;
            }
            const std::size_t start = std::size_t(static_cast<const char *>(lf) - data) + 1;
            std::memmove(data, data + start, size - start);
            size -= start;
            m_skipping = false;
            from = 0;
        }
        if (m_eof) {
            block.text = std::string_view(data, size);
            return size > 0;
        }
        const void *lf = size > from ? memrchr(data + from, '\n', size - from) : nullptr;
        if (lf) {
            const std::size_t end = std::size_t(static_cast<const char *>(lf) - data) + 1;
            m_carry.assign(data + end, size - end);
            block.text = std::string_view(data, end);
            return true;
        }
        // A line longer than a block: read on.
    }
}

bool AscBlockPipeline::run(std::FILE *file, bool skipFirstLine, const Consume &consume)
{
    m_carry.clear();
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
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_doneCv.wait(lock, [b] { return b->parsed; });
        }
        // After a stop the blocks read ahead are only waited for.
        if (!stop && !consume(*b))
            stop = true;

        idle.push_back(b);
    }
    return !m_readError;
}

} // namespace recording
