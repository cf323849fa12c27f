#pragma once

#include "recording/format/csvtable.h"
#include "recording/output/recordingoutput.h"
#include "recording/output/workerthread.h"

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace recording {

// The rows of a table after its header, read and parsed on several threads in
// large blocks; the blocks come back in file order with their samples ready for
// RecordingOutput::addBatch. A block holds the lines that begin in its byte
// range, so a line belongs to exactly one block wherever the ranges fall. A
// bounded number of blocks is in flight: the memory does not grow with the file.
class CsvBlockReader
{
public:
    // Bytes without the zero-filling of a vector.
    struct Bytes
    {
        std::unique_ptr<char[]> data;
        std::size_t size = 0;
        std::size_t capacity = 0;

        // Room for `more` bytes after the end.
        char *extend(std::size_t more);
    };

    struct Block
    {
        std::int64_t begin = 0;  // the byte range whose lines are this block's
        std::int64_t end = 0;
        std::uint64_t sequence = 0;
        Bytes bytes;             // those lines
        bool readError = false;  // the file could not be read: no lines

        // Filled by the parser.
        RecordingOutput::SampleBatch batch;
        std::int64_t rows = 0;      // rows taken
        std::int64_t lines = 0;     // lines read, empty ones and a bad row included
        std::int64_t samples = 0;   // value fields taken (batch.count + batch.skipped)
        std::int64_t nonFinite = 0; // inf and nan fields
        bool badRow = false;        // the last line read is a row that fits no column count
        bool done = false;
    };

    // times: time 1 = the row's time shifted as CsvImport shifts it, time 2 = baseTime + time 1.
    CsvBlockReader(const CsvRowLayout &layout, double baseTime, int threads);
    ~CsvBlockReader();
    CsvBlockReader(const CsvBlockReader &) = delete;
    CsvBlockReader &operator=(const CsvBlockReader &) = delete;

    // The rows start `offset` bytes into the file. False when it cannot be
    // opened or is no plain file.
    bool open(const QString &path, std::int64_t offset);

    // The next block in file order, or null at the end. Give it back with release().
    Block *next();
    void release(Block *block);

    // A fixed block size in bytes (the lines of a block may make it longer),
    // for tests; by default it follows the samples per byte of the table.
    void setBlockSize(std::size_t bytes)
    {
        m_blockSize = bytes < 1 ? 1 : bytes;
        m_fixedSize = true;
    }

private:
    bool dispatch();
    void work();
    void load(Block &block);
    bool readAt(Bytes &to, std::int64_t at, std::size_t count, std::size_t &got);
    // Parses the block's lines into its batch, times shifted by `offset` (or by
    // the block's own first negative time while it is 0); returns that shift.
    double parse(Block &block, double offset);
    void stop();

    const CsvRowLayout m_layout;
    const double m_baseTime;
    std::size_t m_blockSize;
    bool m_fixedSize = false;
    std::size_t m_maxInFlight;
    int m_fd = -1;
    std::int64_t m_dataStart = 0;
    std::int64_t m_fileEnd = 0;
    std::int64_t m_nextBegin = 0;
    std::uint64_t m_nextSequence = 0;

    std::mutex m_mutex;
    std::condition_variable m_workCv;
    std::condition_variable m_doneCv;     // a block was parsed
    std::condition_variable m_resolvedCv; // the shift after one more block is known
    bool m_consumerWaits = false;
    int m_resolveWaiters = 0;
    std::deque<Block *> m_todo;     // read, not yet taken by a parser
    std::deque<Block *> m_inFlight; // read, not yet handed out, in file order
    std::vector<std::unique_ptr<Block>> m_blocks;
    std::vector<Block *> m_free;
    // The time shift after the first m_resolved blocks (set by the first negative time).
    std::uint64_t m_resolved = 0;
    double m_offset = 0;
    bool m_stop = false;
    std::vector<WorkerThread> m_threads;
};

} // namespace recording
