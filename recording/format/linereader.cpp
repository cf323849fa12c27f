/*
 * Reads lines from a stdio stream through one growable buffer and hands each out as a view into
 * that buffer. fill moves the unread bytes to the front, doubles the buffer when one unfinished
 * line fills it, and reads more. next searches only the newly read bytes for a line feed, then
 * moves m_begin and m_consumed past it. A view stays valid only until the next call, because fill
 * moves or replaces the bytes behind it.
 */
#include "recording/format/linereader.h"

#include <cstring>

namespace recording {

namespace {
std::size_t s_defaultBufferSize = 1 << 20;
}

void LineReader::setDefaultBufferSize(std::size_t bytes)
{
    // 0 restores 1 << 20 bytes; readers already built keep their size.
    s_defaultBufferSize = bytes ? bytes : 1 << 20;
}

LineReader::LineReader(std::size_t bufferSize)
    : m_buffer(new char[bufferSize ? bufferSize : s_defaultBufferSize])
    , m_capacity(bufferSize ? bufferSize : s_defaultBufferSize)
{
}

LineReader::~LineReader()
{
    close();
}

bool LineReader::open(std::FILE *file)
{
    // Closing first releases any stream held before; the resets discard bytes buffered from it.
    close();
    m_file = file;
    m_begin = m_end = 0;
    m_consumed = 0;
    m_eof = m_error = false;
    return m_file != nullptr;
}

void LineReader::close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

bool LineReader::fill()
{
    if (m_eof || !m_file)
        return false;
    // Unread bytes move to the front, e.g. m_begin 900 and m_end 1000 in a 1024-byte buffer leave
    // 100 bytes at 0..100 and 924 free.
    if (m_begin > 0) {
        std::memmove(m_buffer.get(), m_buffer.get() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    if (m_end == m_capacity) {
        // A line longer than the buffer: grow it.
        std::unique_ptr<char[]> bigger(new char[m_capacity * 2]);
        // After the move above, all m_end pending bytes start at 0, so copying m_end bytes keeps
        // the whole unfinished line.
        std::memcpy(bigger.get(), m_buffer.get(), m_end);
        m_buffer = std::move(bigger);
        m_capacity *= 2;
    }
    const std::size_t got = std::fread(m_buffer.get() + m_end, 1, m_capacity - m_end, m_file);
    m_end += got;
    // Zero bytes means end of file or a read error; m_eof is set for both, so later calls return
    // false without reading, and ferror tells the two apart.
    if (got == 0) {
        m_eof = true;
        m_error = std::ferror(m_file) != 0;
        return false;
    }
    return true;
}

bool LineReader::next(std::string_view &line)
{
    std::size_t scanFrom = m_begin;
    for (;;) {
        const char *start = m_buffer.get() + m_begin;
        // scanFrom skips bytes already searched on an earlier pass of this loop.
        const void *lf = std::memchr(m_buffer.get() + scanFrom, '\n', m_end - scanFrom);
        if (lf) {
            const std::size_t len = std::size_t(static_cast<const char *>(lf) - start);
            m_begin += len + 1;
            m_consumed += std::int64_t(len + 1);
            line = std::string_view(start, len);
            // Only one carriage return is removed: "a\r\r" yields "a\r".
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            return true;
        }
        // Measured before fill, which resets m_begin to 0.
        const std::size_t pending = m_end - m_begin;
        if (!fill()) {
            // After a read error the unfinished line is not handed out.
            if (m_error || pending == 0)
                return false;
            // Last line without a line end.
            line = std::string_view(m_buffer.get() + m_begin, pending);
            m_begin = m_end;
            m_consumed += std::int64_t(pending);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            return true;
        }
        // fill left the pending bytes at 0, so the search resumes at the first new byte, e.g. at
        // 100 when 100 bytes were pending.
        scanFrom = m_begin + pending;
    }
}

} // namespace recording
