#pragma once

#include "recording/output/recordingoutput.h"
#include "recording/output/workerthread.h"

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The CAN-trace import on several threads: the file is read in large blocks
// that end at line ends, threads decode the blocks, and the calling thread
// takes the results back in file order, so that the recording is written as
// by one thread.
namespace recording {

// Samples of a run of frames, handed to the writers at once.
struct AscBatch
{
    RecordingOutput::SampleBatch rows;
    std::uint32_t rawLogEnd = 0;    // end of its records in the block's raw-log bytes
    std::int64_t copiedSamples = 0; // finite raw values: counted and copied
};

struct AscBlock
{
    std::string_view text; // whole lines in `bytes`; only the file's last may lack its line end
    std::int64_t end = 0;  // the offset in the file just past `text`
    // Kept from block to block: read into again, never cleared, so that its
    // pages are touched once.
    std::unique_ptr<char[]> bytes;
    std::size_t capacity = 0;
    std::vector<std::unique_ptr<AscBatch>> batches;
    std::size_t batchCount = 0; // in use
    std::string rawLog;  // the samples' raw-log records
    std::int64_t lines = 0;
    std::int64_t refusedFrames = 0;
    bool parsed = false;
};

// The lines of a text, as a line reader gives them: split at LF, a CR before
// it dropped; the last line may lack its LF, an empty rest is no line.
template <class Line>
void forEachLine(std::string_view text, Line &&line)
{
    const char *p = text.data();
    const char *const end = p + text.size();
    while (p < end) {
        const char *lf = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p)));
        const char *stop = lf ? lf : end;
        std::size_t length = std::size_t(stop - p);
        if (length > 0 && p[length - 1] == '\r')
            --length;
        line(std::string_view(p, length));
        p = lf ? lf + 1 : end;
    }
}

class AscBlockPipeline
{
public:
    using Parse = std::function<void(AscBlock &)>;
    // Called on the calling thread, in file order; false stops the file.
    using Consume = std::function<bool(AscBlock &)>;

    // Runs a task on other threads; false when it cannot (the caller runs it).
    using Runner = std::function<bool(std::function<void()>)>;

    // `blockBytes`: the size read at once (a block grows for a longer line);
    // at most `maxBlocks` blocks are read ahead, which bounds the memory.
    AscBlockPipeline(int threads, std::size_t blockBytes, int maxBlocks, Parse parse);
    // The same with the blocks parsed by `runner`'s threads (those of the
    // output, so that parsing and writing share the cores) instead of threads of its own.
    AscBlockPipeline(Runner runner, std::size_t blockBytes, int maxBlocks, Parse parse);
    ~AscBlockPipeline();
    AscBlockPipeline(const AscBlockPipeline &) = delete;
    AscBlockPipeline &operator=(const AscBlockPipeline &) = delete;

    // Reads the file to its end, after its first line when `skipFirstLine`.
    // False when reading failed; what came before the failure is consumed.
    bool run(std::FILE *file, bool skipFirstLine, const Consume &consume);
    // Bytes of the file read into blocks or skipped so far; after run(), those of its lines.
    std::int64_t bytesRead() const { return m_consumed; }

private:
    bool readBlock(std::FILE *file, AscBlock &block);
    // Room for `bytes` in the block, the first `used` kept.
    static void reserve(AscBlock &block, std::size_t used, std::size_t bytes);
    void work();

    // Hands a read block to a parser.
    void dispatch(AscBlock *block);
    // Under the lock (released while parsing): parses the block that waited
    // longest; false when none waits.
    bool parseNext(std::unique_lock<std::mutex> &lock);
    // Parses blocks itself while the block is not parsed yet.
    void waitUntilParsed(AscBlock &block);

    const Runner m_runner;
    const std::size_t m_blockBytes;
    const int m_maxBlocks;
    const Parse m_parse;
    std::vector<std::unique_ptr<AscBlock>> m_blocks;
    std::string m_carry;
    std::int64_t m_consumed = 0; // the offset in the file of the carried rest
    bool m_skipping = false;
    bool m_eof = false;
    bool m_readError = false;

    std::mutex m_mutex;
    std::condition_variable m_workCv;
    std::condition_variable m_doneCv;
    std::deque<AscBlock *> m_todo; // read, not taken by a parser yet
    int m_tasks = 0;               // handed to the runner, not ended
    bool m_stop = false;
    std::vector<WorkerThread> m_threads;
};

} // namespace recording
