/*
 * Reads the samples of a channel whose x lies between a start and an end, over its part files in
 * order. Lines are read either in place, line by line, or from parts parsed ahead by a
 * PartPrefetcher. Both paths count lines, look at the abort flag every 4096th line, report
 * progress in blocks and pass each sample line through take, which applies the window. The status
 * leaves Reading only once: for Done, OpenFailed, Aborted or NoFiles. ThreadedWindowReader runs a
 * reader on a producer thread and hands its samples out in blocks through a bounded queue.
 */
#include "analysis/windowreader.h"

#include "recording/loading/partfileindex.h"
#include "recording/format/partline.h"
#include "recording/format/recordingformat.h"
#include "store/filestore.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cstring>

namespace analysis {

// The divisor doubles until maximum fits an int, and current is clamped to [0, maximum] first. For
// maximum 5e9 the divisor is 4, giving (1250000000, current / 4).
std::pair<int, int> progressInts(std::int64_t maximum, std::int64_t current)
{
    if (maximum <= 0)
        return {0, 0};
    current = current < 0 ? 0 : (current > maximum ? maximum : current);
    std::int64_t divisor = 1;
    while (maximum / divisor > INT_MAX)
        divisor *= 2;
    return {int(maximum / divisor), int(current / divisor)};
}

WindowReader::WindowReader(const QStringList &files, double start, double end, bool xInSeconds, bool invert)
    : m_files(files), m_start(start), m_end(end), m_xInSeconds(xInSeconds), m_invert(invert)
{
    // The estimate assumes every part is full; report never passes it, so shorter parts end the
    // bar with report(true).
    m_estimate = std::int64_t(files.size()) * recording::kLinesPerPart;
    // Progress in quarters of the estimate, as the file count times 16384 lines.
    m_block = std::int64_t(files.size()) * (recording::kLinesPerPart / 4);
    // NoFiles is not Reading, so nextSample returns false at once.
    if (files.isEmpty())
        m_status = ReadStatus::NoFiles;
}

void WindowReader::report(bool final)
{
    // A final report gives the maximum as current, so the bar ends full even when fewer lines were
    // read than estimated.
    if (m_progress)
        m_progress(m_estimate, final ? m_estimate : std::min(m_lines, m_estimate));
}

bool WindowReader::openNext()
{
    m_reader.close();
    ++m_fileIndex;
    if (m_fileIndex >= m_files.size()) {
        m_status = ReadStatus::Done;
        return false;
    }
    const QString path = m_files.at(m_fileIndex);
    QString why;
    if (!m_reader.open(store::openStream(path, store::Reach::OwnFile, &why))) {
        m_status = ReadStatus::OpenFailed;
        m_failedPath = path;
        // A missing file leaves m_failure empty, so failureText shows the path; a file that is
        // there but refused keeps openStream's reason.
        if (store::standingOf(path) != store::Standing::Missing)
            m_failure = why;
        return false;
    }
    if (m_fileIndex == 0) {
        report(false); // (maximum, 0) once the first part is open
        m_nextReport = m_block;
    }
    return true;
}

bool WindowReader::nextSample(WindowSample &sample)
{
    if (m_status != ReadStatus::Reading)
        return false;
    if (m_parseThreads > 0)
        return nextParsed(sample);
    if (m_fileIndex < 0 && !openNext())
        return false;
    std::string_view line;
    double f[3];
    for (;;) {
        if (!m_reader.next(line)) {
            // A read error mid-file ends as OpenFailed with the path but no reason text.
            if (m_reader.readError()) {
                m_status = ReadStatus::OpenFailed;
                m_failedPath = m_files.at(m_fileIndex);
                m_reader.close();
                return false;
            }
            if (!openNext()) {
                if (m_status == ReadStatus::Done)
                    report(true);
                return false;
            }
            continue;
        }
        ++m_lines;
        // The mask keeps the atomic load off all but every 4096th line, so an abort may take up to
        // 4095 more lines to be seen.
        if ((m_lines & 0xFFF) == 0 && m_abort && m_abort->load(std::memory_order_relaxed)) {
            m_status = ReadStatus::Aborted;
            m_reader.close();
            return false;
        }
        if (m_lines >= m_nextReport) {
            report(false);
            // The step of at least 1 keeps m_nextReport moving when m_block is 0.
            m_nextReport += m_block > 0 ? m_block : 1;
        }
        const recording::LineKind kind = recording::readChannelLine(line.data(), line.data() + line.size(), f);
        // Blank lines are dropped silently; only refused lines count as skipped, as on the parsed
        // path.
        if (kind != recording::LineKind::Sample) {
            if (kind == recording::LineKind::Refused)
                ++m_skipped;
            continue;
        }
        if (!take(f, sample))
            continue;
        if (m_status == ReadStatus::Done)
            m_reader.close();
        return true;
    }
}

bool WindowReader::take(const double f[3], WindowSample &sample)
{
    // Before the window opens, a line is dropped unless x >= m_start, which also drops a NaN x.
    // Once started, later x values are not tested against the start again. With start 10 and end
    // 20, x 9.5 is dropped, x 10 opens the window, and x 20.3 is still taken but makes the status
    // Done.
    const double x = m_xInSeconds ? f[0] : f[1];
    if (!m_started) {
        if (!(x >= m_start))
            return false;
        m_started = true;
    }
    sample.x = x;
    sample.seconds = f[0];
    sample.absolute = f[1];
    sample.value = m_invert ? f[2] * -1.0 : f[2];
    ++m_samples;
    if (x >= m_end) {
        // The line that reaches the end belongs to the window and ends it.
        m_status = ReadStatus::Done;
        report(true);
    }
    return true;
}

// m_part points into the prefetcher's parts, so it is cleared before the reset, whose destructor
// joins the parsing threads.
void WindowReader::dropPrefetch()
{
    m_part = nullptr;
    m_fastEnd = 0;
    m_prefetch.reset(); // the parts ahead are not needed
}

bool WindowReader::nextParsed(WindowSample &sample)
{
    if (!m_prefetch) {
        std::vector<QString> paths(m_files.begin(), m_files.end());
        // When only x is needed, the time field that is not x is left unconverted: field 1 when x
        // is in seconds, else field 0.
        m_prefetch.reset(new PartPrefetcher(std::move(paths), m_parseThreads, m_abort,
                                            m_xOnly ? (m_xInSeconds ? 1 : 0) : -1));
    }
    for (;;) {
        if (!m_part || m_lineIndex == m_part->lines.size()) {
            // A part that did not end Complete is acted on only after its lines are walked, so a
            // Stopped or unreadable part still yields what was read. A part that failed to open
            // has no lines and comes straight here. A read error maps to OpenFailed with an empty
            // reason.
            if (m_part && m_part->end != ParsedPart::End::Complete) {
                if (m_part->end == ParsedPart::End::Stopped) {
                    m_status = ReadStatus::Aborted;
                } else {
                    m_status = ReadStatus::OpenFailed;
                    m_failedPath = m_files.at(m_fileIndex);
                    m_failure = m_part->error;
                }
                dropPrefetch();
                return false;
            }
            m_part = m_prefetch->next();
            // Incremented after next, so m_fileIndex names the part just handed out and the first
            // part is 0, as the check below needs.
            ++m_fileIndex;
            m_lineIndex = m_oddIndex = m_fastEnd = 0;
            if (!m_part) {
                m_status = ReadStatus::Done;
                report(true);
                dropPrefetch();
                return false;
            }
            if (m_part->end == ParsedPart::End::OpenFailed)
                continue; // fails above, with nothing read
            if (m_fileIndex == 0) {
                report(false); // (maximum, 0) once the first part is open
                m_nextReport = m_block;
            }
            continue;
        }
        const std::size_t index = m_lineIndex++;
        ++m_lines;
        if ((m_lines & 0xFFF) == 0 && m_abort && m_abort->load(std::memory_order_relaxed)) {
            m_status = ReadStatus::Aborted;
            dropPrefetch();
            return false;
        }
        if (m_lines >= m_nextReport) {
            report(false);
            m_nextReport += m_block > 0 ? m_block : 1;
        }
        // m_part->odd is in line order, so one cursor that advances with the lines is enough.
        // Every kind addLine records includes NotSample, and empty lines are not counted as
        // skipped.
        if (m_oddIndex < m_part->odd.size() && m_part->odd[m_oddIndex].line == index) {
            const std::uint8_t kind = m_part->odd[m_oddIndex++].kind;
            if (kind & OddLine::NotSample) {
                if (!(kind & OddLine::Empty))
                    ++m_skipped;
                continue;
            }
        }
        if (!take(m_part->lines[index].f, sample))
            continue;
        if (m_status == ReadStatus::Done)
            dropPrefetch();
        else
            updateFastEnd();
        return true;
    }
}

void WindowReader::updateFastEnd()
{
    std::size_t end = m_part->lines.size();
    if (m_oddIndex < m_part->odd.size())
        end = std::min<std::size_t>(end, m_part->odd[m_oddIndex].line);
    // The first line counts that must go the long way: the abort flag is
    // looked at on every 4096th line, the progress at m_nextReport.
    const std::int64_t limit = std::min((m_lines | 0xFFF) + 1, m_nextReport);
    const std::int64_t room = limit - 1 - m_lines;
    m_fastEnd = room > 0 ? std::min(end, m_lineIndex + std::size_t(room)) : m_lineIndex;
}

struct ThreadedWindowReader::Shared
{
    // Guards queue, spare, done and stop between the producer thread and fetch.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::vector<WindowSample>> queue;
    // Blocks read out, for the next reads: fresh memory costs a page fault
    // per page.
    std::vector<std::vector<WindowSample>> spare;
    bool done = false;
    bool stop = false;
    std::thread thread;
};

namespace {
constexpr std::size_t kBlockSamples = 8192;
// Blocks read ahead (8 MiB): on a busy machine a thread that loses its core
// for a while does not stall the others.
constexpr std::size_t kBlocksAhead = 32;
} // namespace

ThreadedWindowReader::ThreadedWindowReader(WindowReader &reader)
    : m_reader(reader), m_shared(new Shared)
{
    m_shared->thread = std::thread([this] { run(); });
}

// The producer looks at stop only between blocks, so the join can wait while it reads up to one
// more block.
ThreadedWindowReader::~ThreadedWindowReader()
{
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->stop = true;
    }
    m_shared->changed.notify_all();
    m_shared->thread.join();
}

void ThreadedWindowReader::run()
{
    // Only locals from here: the owner's members share lines with its loop.
    WindowReader &reader = m_reader;
    Shared &shared = *m_shared;
    for (;;) {
        std::vector<WindowSample> block;
        {
            std::lock_guard<std::mutex> lock(shared.mutex);
            if (!shared.spare.empty()) {
                block = std::move(shared.spare.back());
                shared.spare.pop_back();
            }
        }
        block.clear();
        block.reserve(kBlockSamples);
        WindowSample s;
        while (block.size() < kBlockSamples && reader.next(s))
            block.push_back(s);
        // A short block means the reader ended; a reader that ends exactly on a block boundary
        // gives one more, empty, block, which sets done without being queued.
        const bool end = block.size() < kBlockSamples;
        std::unique_lock<std::mutex> lock(shared.mutex);
        shared.changed.wait(lock, [&shared] { return shared.stop || shared.queue.size() < kBlocksAhead; });
        if (shared.stop)
            return;
        if (!block.empty())
            shared.queue.push_back(std::move(block));
        if (end) {
            shared.done = true;
            shared.changed.notify_all();
            return;
        }
        shared.changed.notify_all();
    }
}

bool ThreadedWindowReader::fetch()
{
    std::unique_lock<std::mutex> lock(m_shared->mutex);
    m_shared->changed.wait(lock, [this] { return !m_shared->queue.empty() || m_shared->done; });
    if (m_shared->queue.empty()) {
        m_drained = true;
        return false;
    }
    // A block moved from has no capacity, so only a block that was handed out goes back to spare,
    // and the first fetch adds none.
    if (m_block.capacity() > 0)
        m_shared->spare.push_back(std::move(m_block));
    m_block = std::move(m_shared->queue.front());
    m_shared->queue.pop_front();
    m_pos = 0;
    m_shared->changed.notify_all();
    return true;
}

ReadStatus ThreadedWindowReader::status() const
{
    // After the drain the producer has ended: its reader is ours to read.
    return m_drained ? m_reader.status() : ReadStatus::Reading;
}

QString ThreadedWindowReader::failedPath() const
{
    return m_drained ? m_reader.failedPath() : QString();
}

QString ThreadedWindowReader::failureText() const
{
    return m_drained ? m_reader.failureText() : QString();
}

// The sign of the value does not change the count, so no inversion is asked for; a limit of 0 or
// less gives 0.
std::int64_t samplesUpTo(const QStringList &files, double start, double end, bool xInSeconds, std::int64_t limit)
{
    WindowReader reader(files, start, end, xInSeconds, false);
    WindowSample sample;
    std::int64_t count = 0;
    while (count < limit && reader.next(sample))
        ++count;
    return count;
}

} // namespace analysis
