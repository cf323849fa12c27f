#include "analysis/partprefetch.h"

#include "analysis/windowreader.h"
#include "recording/format/partline.h"
#include "recording/format/recordingformat.h"
#include "store/filestore.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace analysis {

namespace {

// Read in blocks that stay in the cache while their lines are parsed.
constexpr std::size_t kReadBlock = 256 * 1024;

void addLine(ParsedPart &part, const char *b, const char *e, int skippedTime)
{
    const auto index = std::uint32_t(part.lines.size());
    ParsedLine line{};
    double *f = line.f;
    std::uint8_t kind = 0;
    switch (recording::readChannelLine(b, e, f)) {
    case recording::LineKind::Sample:
        if (skippedTime == 0 || skippedTime == 1)
            f[skippedTime] = 0.0; // as on the plain lines
        break;
    case recording::LineKind::Blank:
        kind = OddLine::NotSample | OddLine::Empty;
        break;
    case recording::LineKind::Refused:
        kind = OddLine::NotSample;
        if (std::size_t(e - b) - (e > b && e[-1] == '\r' ? 1 : 0) > PartPrefetcher::kLongLine)
            kind |= OddLine::TooLong;
        break;
    }
    part.lines.push_back(line);
    if (kind)
        part.odd.push_back({index, kind});
}

} // namespace

void ParsedLines::grow(std::size_t capacity)
{
    std::unique_ptr<ParsedLine[]> bigger(new ParsedLine[capacity]);
    if (m_size)
        std::memcpy(bigger.get(), m_lines.get(), m_size * sizeof(ParsedLine));
    m_lines = std::move(bigger);
    m_capacity = capacity;
}

void PartPrefetcher::parseFile(const QString &path, ParsedPart &part, std::vector<char> &buffer) const
{
    part.end = ParsedPart::End::Complete;
    part.lines.clear();
    part.odd.clear();
    part.lastUnterminated = false;
    if (!part.error.isNull())
        part.error = QString();
    // Only a plain file: a pipe would block this thread for good.
    QString why;
    std::FILE *file = store::openStream(path, store::Reach::OwnFile, &why);
    if (!file) {
        part.end = ParsedPart::End::OpenFailed;
        if (store::standingOf(path) != store::Standing::Missing)
            part.error = why;
        return;
    }
    // A small file gets a buffer of its size and is read at once; a buffer
    // kept from a larger file is used as it is.
    std::size_t block = kReadBlock;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        if (size >= 0 && std::size_t(size) < kReadBlock)
            block = std::max<std::size_t>(std::size_t(size) + 1, 64);
        // Room for the lines at once (a written line has 30 bytes or more):
        // growing a part's array doubles through fresh memory part after part.
        if (size > 0)
            part.lines.reserve(std::min<std::size_t>(std::size_t(size) / 30 + 16, recording::kLinesPerPart + 1));
        std::rewind(file);
    }
    block = std::max(block, std::min(buffer.size(), kReadBlock));
    if (buffer.size() < block)
        buffer.resize(block);
    std::size_t kept = 0; // an unfinished line at the buffer's front
    int blocks = 0;
    for (;;) {
        // Before the first block too: after a stop the parts left end at once.
        if ((blocks++ & 3) == 0 && ((m_stop && m_stop->load(std::memory_order_relaxed))
                                     || m_quit.load(std::memory_order_relaxed))) {
            part.end = ParsedPart::End::Stopped;
            break;
        }
        if (buffer.size() - kept < block / 2)
            buffer.resize(buffer.size() * 2); // a line longer than the block
        const std::size_t got = std::fread(buffer.data() + kept, 1, buffer.size() - kept, file);
        if (got == 0) {
            if (std::ferror(file)) {
                part.end = ParsedPart::End::ReadError; // the unfinished line is lost
            } else if (kept > 0) {
                addLine(part, buffer.data(), buffer.data() + kept, m_skippedTime);
                part.lastUnterminated = true;
            }
            break;
        }
        const char *p = buffer.data();
        const char *limit = p + kept + got;
        // The line end search starts after what was searched before.
        const char *from = p + kept;
        for (;;) {
            // A plain line gives its fields and its end in one pass.
            ParsedLine plain;
            if (const char *next = recording::parsePlainChannelLine(p, limit, plain.f, m_skippedTime)) {
                part.lines.push_back(plain);
                p = next;
                from = std::max(from, p);
                continue;
            }
            const char *nl = static_cast<const char *>(std::memchr(from, '\n', std::size_t(limit - from)));
            if (!nl)
                break;
            addLine(part, p, nl, m_skippedTime);
            p = nl + 1;
            from = p;
        }
        kept = std::size_t(limit - p);
        std::memmove(buffer.data(), p, kept);
    }
    std::fclose(file);
}

int PartPrefetcher::defaultThreads()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return int(std::clamp(cores / 3, 1u, 3u));
}

int PartPrefetcher::threadsFor(const QStringList &files)
{
    // About a part file's worth: less is read in a few milliseconds.
    constexpr qint64 kWorthThreads = 2 * 1024 * 1024;
    qint64 bytes = 0;
    for (const QString &f : files) {
        bytes += QFileInfo(f).size();
        if (bytes >= kWorthThreads)
            return defaultThreads();
    }
    return 0;
}

PartPrefetcher::PartPrefetcher(std::vector<QString> paths, int threads, const std::atomic<bool> *stop,
                               int skippedTime)
    : m_paths(std::move(paths)), m_stop(stop), m_skippedTime(skippedTime)
{
    threads = std::max(1, std::min(threads, int(m_paths.size())));
    // Each thread a part ahead of the one it parses: the consumer never waits
    // while the threads keep up, and little is held.
    m_ahead = std::size_t(threads) * 2;
    m_ready.resize(m_paths.size());
    for (int i = 0; i < threads && !m_paths.empty(); ++i)
        m_threads.emplace_back([this] { run(); });
}

PartPrefetcher::~PartPrefetcher()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_changed.notify_all();
    for (recording::WorkerThread &t : m_threads)
        t.join();
}

void PartPrefetcher::run()
{
    std::vector<char> buffer;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] {
            return m_quit || m_nextToParse >= m_paths.size() || m_nextToParse < m_nextToHand + m_ahead;
        });
        if (m_quit || m_nextToParse >= m_paths.size())
            return;
        const std::size_t index = m_nextToParse++;
        std::unique_ptr<ParsedPart> part;
        if (!m_spare.empty()) {
            part = std::move(m_spare.back());
            m_spare.pop_back();
        } else {
            part.reset(new ParsedPart);
        }
        lock.unlock();
        parseFile(m_paths[index], *part, buffer);
        core::fenceStreamed();
        lock.lock();
        m_ready[index] = std::move(part);
        m_changed.notify_all();
    }
}

const ParsedPart *PartPrefetcher::next()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_current)
        m_spare.push_back(std::move(m_current));
    if (m_nextToHand >= m_paths.size()) {
        m_changed.notify_all();
        return nullptr;
    }
    const std::size_t index = m_nextToHand;
    m_changed.wait(lock, [this, index] { return m_ready[index] != nullptr; });
    m_current = std::move(m_ready[index]);
    ++m_nextToHand;
    m_changed.notify_all();
    return m_current.get();
}

} // namespace analysis
