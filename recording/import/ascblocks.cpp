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

bool AscBlockPipeline::readBlock(std::FILE *file, AscBlock &block)
{
    block.text.swap(m_carry);
    m_carry.clear();
    for (;;) {
        // The carried rest holds no line end: only what is read now is searched.
        std::size_t from = block.text.size();
        block.text.resize(from + m_blockBytes);
        const std::size_t got = std::fread(&block.text[from], 1, m_blockBytes, file);
        block.text.resize(from + got);
        if (got == 0) {
            m_eof = true;
            if (std::ferror(file)) {
                // As a line reader: the lines read are kept, a line cut by the failure is not.
                m_readError = true;
                const std::size_t lf = block.text.rfind('\n');
                block.text.resize(lf == std::string::npos ? 0 : lf + 1);
            }
        }
        if (m_skipping) {
            const std::size_t lf = block.text.find('\n', from);
            if (lf == std::string::npos) {
                block.text.clear();
                if (m_eof)
                    return false;
                continue;
            }
            block.text.erase(0, lf + 1);
            m_skipping = false;
            from = 0;
        }
        if (m_eof)
            return !block.text.empty();
        const char *start = block.text.data() + from;
        const void *lf = memrchr(start, '\n', block.text.size() - from);
        if (lf) {
            const std::size_t end = std::size_t(static_cast<const char *>(lf) - block.text.data()) + 1;
            m_carry.assign(block.text, end, std::string::npos);
            block.text.resize(end);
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
