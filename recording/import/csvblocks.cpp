#include "recording/import/csvblocks.h"

#include "store/filestore.h"

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace recording {

char *CsvBlockReader::Bytes::extend(std::size_t more)
{
    if (size + more > capacity) {
        std::size_t room = capacity ? capacity : more;
        while (room < size + more)
            room *= 2;
        std::unique_ptr<char[]> bigger(new char[room]);
        if (size)
            std::memcpy(bigger.get(), data.get(), size);
        data = std::move(bigger);
        capacity = room;
    }
    return data.get() + size;
}

namespace {
// Samples and rows per block: enough to make the hand-over cheap, few enough
// that the blocks in flight and the writers' queue stay small whatever the
// table looks like. The block size in bytes follows from the last block.
constexpr std::size_t kItemsPerBlock = 24 * 1024;
constexpr std::size_t kMinBlockBytes = 16 * 1024;
constexpr std::size_t kMaxBlockBytes = 256 * 1024;
constexpr std::size_t kFirstBlockBytes = 64 * 1024;
} // namespace

CsvBlockReader::CsvBlockReader(const CsvRowLayout &layout, double baseTime, int threads)
    : m_layout(layout)
    , m_baseTime(baseTime)
    , m_blockSize(kFirstBlockBytes)
    , m_maxInFlight(std::size_t(threads < 1 ? 1 : threads) + 4)
{
    for (int i = 0; i < (threads < 1 ? 1 : threads); ++i)
        m_threads.emplace_back([this] { work(); });
}

CsvBlockReader::~CsvBlockReader()
{
    stop();
    if (m_fd >= 0)
        ::close(m_fd);
}

void CsvBlockReader::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_workCv.notify_all();
    m_resolvedCv.notify_all();
    for (WorkerThread &t : m_threads)
        t.join();
    m_threads.clear();
}

bool CsvBlockReader::open(const QString &path, std::int64_t offset)
{
    // Refused without blocking when no plain file: a pipe is read by lines.
    m_fd = store::openForReading(path, store::Reach::UsersFile);
    if (m_fd < 0)
        return false;
    struct stat st;
    if (fstat(m_fd, &st) != 0) {
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    m_dataStart = m_nextBegin = offset;
    m_fileEnd = std::max<std::int64_t>(offset, std::int64_t(st.st_size));
    return true;
}

// Hands the next byte range to the parsers; false at the end of the file.
bool CsvBlockReader::dispatch()
{
    if (m_fd < 0 || m_nextBegin >= m_fileEnd)
        return false;
    Block *b;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_free.empty()) {
            m_blocks.emplace_back(new Block);
            b = m_blocks.back().get();
        } else {
            b = m_free.back();
            m_free.pop_back();
        }
        b->begin = m_nextBegin;
        b->end = std::min<std::int64_t>(m_fileEnd, m_nextBegin + std::int64_t(m_blockSize));
        m_nextBegin = b->end;
        b->sequence = m_nextSequence++;
        b->done = false;
        m_todo.push_back(b);
        m_inFlight.push_back(b);
    }
    m_workCv.notify_one();
    return true;
}

bool CsvBlockReader::readAt(Bytes &to, std::int64_t at, std::size_t count, std::size_t &got)
{
    char *p = to.extend(count);
    got = 0;
    while (got < count) {
        const ssize_t n = ::pread(m_fd, p + got, count - got, off_t(at) + off_t(got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break; // the file got shorter
        got += std::size_t(n);
    }
    to.size += got;
    return true;
}

// Reads the lines that begin in [begin, end): from the first line start at or
// after begin (the byte before tells) to the line end at or after end - 1.
void CsvBlockReader::load(Block &b)
{
    Bytes &bytes = b.bytes;
    bytes.size = 0;
    b.readError = false;
    const std::int64_t from = b.begin > m_dataStart ? b.begin - 1 : b.begin;
    std::size_t got;
    if (!readAt(bytes, from, std::size_t(b.end - from), got)) {
        b.readError = true;
        bytes.size = 0;
        return;
    }
    std::size_t first = 0;
    if (from < b.begin) {
        // A line end before the last byte read starts a line in the range.
        const void *lf = bytes.size > 1 ? std::memchr(bytes.data.get(), '\n', bytes.size - 1) : nullptr;
        if (!lf) {
            bytes.size = 0;
            return;
        }
        first = std::size_t(static_cast<const char *>(lf) - bytes.data.get()) + 1;
    }
    // The last line goes on past the range up to its line end.
    std::int64_t at = from + std::int64_t(bytes.size);
    if (got == std::size_t(b.end - from) && bytes.data.get()[bytes.size - 1] != '\n') {
        const std::size_t step = 4096;
        for (;;) {
            const std::size_t before = bytes.size;
            if (!readAt(bytes, at, step, got)) {
                b.readError = true;
                bytes.size = 0;
                return;
            }
            at += std::int64_t(got);
            const void *lf = std::memchr(bytes.data.get() + before, '\n', got);
            if (lf) {
                bytes.size = std::size_t(static_cast<const char *>(lf) - bytes.data.get()) + 1;
                break;
            }
            if (got < step)
                break;
        }
    }
    if (first > 0) {
        std::memmove(bytes.data.get(), bytes.data.get() + first, bytes.size - first);
        bytes.size -= first;
    }
}

CsvBlockReader::Block *CsvBlockReader::next()
{
    for (;;) {
        std::size_t inFlight;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            inFlight = m_inFlight.size();
        }
        if (inFlight >= m_maxInFlight || !dispatch())
            break;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_inFlight.empty())
        return nullptr;
    Block *b = m_inFlight.front();
    m_consumerWaits = true;
    m_doneCv.wait(lock, [b] { return b->done; });
    m_consumerWaits = false;
    m_inFlight.pop_front();
    if (!m_fixedSize) {
        const std::size_t items = std::size_t(b->samples + b->rows) + 1;
        const double bytesPerItem = double(b->bytes.size) / double(items);
        m_blockSize = std::size_t(std::min(double(kMaxBlockBytes),
                                           std::max(double(kMinBlockBytes), bytesPerItem * kItemsPerBlock)));
    }
    return b;
}

void CsvBlockReader::release(Block *block)
{
    block->batch.clear();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_free.push_back(block);
}

void CsvBlockReader::work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_workCv.wait(lock, [this] { return m_stop || !m_todo.empty(); });
        if (m_stop)
            return;
        Block *b = m_todo.front();
        m_todo.pop_front();
        // The shift comes from the first negative time of the file. Once set it
        // stays; while no block before this one had one, it is taken as 0 and
        // the block is done again in the rare case that one had.
        const bool known = m_offset != 0 || m_resolved == b->sequence;
        const double assumed = known ? m_offset : 0;
        lock.unlock();

        load(*b);
        const double firstNegative = parse(*b, assumed);

        lock.lock();
        if (!m_stop && m_resolved != b->sequence) {
            ++m_resolveWaiters;
            m_resolvedCv.wait(lock, [this, b] { return m_stop || m_resolved == b->sequence; });
            --m_resolveWaiters;
        }
        if (m_stop)
            return;
        const double before = m_offset;
        if (m_offset == 0)
            m_offset = firstNegative;
        ++m_resolved;
        if (m_resolveWaiters)
            m_resolvedCv.notify_all();
        lock.unlock();

        if (before != assumed)
            parse(*b, before);

        lock.lock();
        b->done = true;
        if (m_consumerWaits)
            m_doneCv.notify_one();
    }
}

double CsvBlockReader::parse(Block &b, double offset)
{
    b.rows = b.lines = b.samples = b.nonFinite = 0;
    b.badRow = false;
    RecordingOutput::SampleBatch &batch = b.batch;
    batch.clear();
    double firstNegative = 0;
    const char *p = b.bytes.data.get();
    const char *const end = p + b.bytes.size;
    CsvRow row;
    while (p != end) {
        ++b.lines;
        // A plain row gives its values and its end in one pass.
        if (const char *next = m_layout.parsePlainRow(p, end, row)) {
            p = next;
        } else {
            const char *lf = static_cast<const char *>(std::memchr(p, '\n', std::size_t(end - p)));
            const char *lineEnd = lf ? lf : end;
            std::string_view line(p, std::size_t(lineEnd - p));
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            p = lf ? lf + 1 : end;
            const CsvRowLayout::Line kind = m_layout.parse(line, row);
            if (kind == CsvRowLayout::Line::Empty)
                continue;
            if (kind == CsvRowLayout::Line::BadRow) {
                b.badRow = true;
                break;
            }
        }
        ++b.rows;
        if (firstNegative == 0 && row.time < 0)
            firstNegative = -row.time;
        if (offset == 0 && row.time < 0)
            offset = -row.time;
        const double t = row.time + offset;
        b.nonFinite += int(std::bitset<8>(row.nonFinite).count());
        if (!row.present)
            continue;
        batch.setTimes(t, m_baseTime + t);
        for (std::uint8_t bits = row.present; bits; bits &= std::uint8_t(bits - 1)) {
            int i = 0;
            while (!(bits & (1u << i)))
                ++i;
            batch.add(i, row.values[i], -1);
            ++b.samples;
        }
    }
    return firstNegative;
}

} // namespace recording
