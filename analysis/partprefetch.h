#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/streamedstore.h"
#include "recording/format/partline.h"
#include "recording/output/workerthread.h"

// Part files parsed a few ahead, on several threads, and handed out in order:
// parsing the lines is most of the cost of reading a channel, and the parts
// are independent of one another. The readers walk the parsed lines with
// their own rules (window, skipped lines, damage), as they would the text.
namespace analysis {

struct ParsedLine
{
    double f[3]; // the first three fields; unspecified when the line is odd
};

// Lines that are not plain samples; `line` is the index within the part.
struct OddLine
{
    enum Kind : std::uint8_t {
        NotSample = 1, // readChannelLine did not take it (Empty and TooLong lines neither)
        Empty = 2,     // nothing but line-end bytes (LineKind::Blank)
        TooLong = 8    // longer than a channel line (refused whatever it holds)
    };
    std::uint32_t line;
    std::uint8_t kind;
};

// The parsed lines of a part, in an array kept from part to part. The
// parsing thread writes them with streamed stores: the array was last read on
// the reader's core. Publish it after core::fenceStreamed().
class ParsedLines
{
public:
    std::size_t size() const { return m_size; }
    const ParsedLine &operator[](std::size_t i) const { return m_lines[i]; }
    void clear() { m_size = 0; }
    void reserve(std::size_t n)
    {
        if (n > m_capacity)
            grow(n);
    }
    void push_back(const ParsedLine &line)
    {
        if (m_size == m_capacity)
            grow(m_capacity ? 2 * m_capacity : 1024);
        double *to = m_lines[m_size++].f;
        core::storeStreamed(to, line.f[0]);
        core::storeStreamed(to + 1, line.f[1]);
        core::storeStreamed(to + 2, line.f[2]);
    }

private:
    void grow(std::size_t capacity);

    std::unique_ptr<ParsedLine[]> m_lines;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

struct ParsedPart
{
    // Stopped: the stop flag ended the parsing (the lines are what was read).
    enum class End { Complete, OpenFailed, ReadError, Stopped };
    End end = End::Complete;
    // OpenFailed: "<file>: <reason>" when the part is there but could not be
    // opened (a link, a pipe, a folder); empty when it is missing.
    QString error;
    ParsedLines lines;
    std::vector<OddLine> odd;      // in line order
    bool lastUnterminated = false; // the last line has no line end
};

class PartPrefetcher
{
public:
    // Line length (after a trailing CR is taken off) above which a line is
    // marked TooLong.
    static constexpr std::size_t kLongLine = recording::kMaxChannelLine;

    // paths: the part files, in order. threads >= 1; `stop`, when
    // given, ends the parsing early (the parts from there on end Stopped).
    // skippedTime (0 or 1): that time field of plain lines is checked, not
    // converted, and left 0 (see parsePlainChannelLine); -1: none.
    PartPrefetcher(std::vector<QString> paths, int threads, const std::atomic<bool> *stop = nullptr,
                   int skippedTime = -1);
    ~PartPrefetcher();
    PartPrefetcher(const PartPrefetcher &) = delete;
    PartPrefetcher &operator=(const PartPrefetcher &) = delete;

    // The next part in order, waiting for it; nullptr after the last. The part
    // handed out before goes back for reuse.
    const ParsedPart *next();

    // Threads worth using for one input on this machine (at least 1).
    static int defaultThreads();
    // The threads for reading these files: 0 (read in place) when they are
    // too small for threads to pay, else defaultThreads().
    static int threadsFor(const QStringList &files);

private:
    void run();
    // One file into `part`; it ends Stopped once the stop flag or m_quit is set.
    void parseFile(const QString &path, ParsedPart &part, std::vector<char> &buffer) const;

    std::vector<QString> m_paths;
    const std::atomic<bool> *m_stop;
    int m_skippedTime;
    std::size_t m_ahead;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::unique_ptr<ParsedPart>> m_ready; // by index; empty until parsed
    std::vector<std::unique_ptr<ParsedPart>> m_spare;
    std::size_t m_nextToParse = 0;
    std::size_t m_nextToHand = 0;
    // The reader goes: the threads end, and the parts under way with them.
    std::atomic<bool> m_quit{false};
    std::unique_ptr<ParsedPart> m_current;
    std::vector<recording::WorkerThread> m_threads;
};

} // namespace analysis
