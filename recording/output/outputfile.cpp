#include "recording/output/outputfile.h"

#include "store/filestore.h"
#include "store/storeentries.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace recording {

namespace {
// A job writes many files at once, each through a buffer of its own: the
// pages of a larger one, touched for the first time, cost more than the
// writes it saves.
constexpr std::size_t kDefaultBufferSize = 64 * 1024;
std::size_t s_defaultBufferSize = kDefaultBufferSize;
}

void OutputFile::setDefaultBufferSize(std::size_t bytes)
{
    s_defaultBufferSize = bytes ? bytes : kDefaultBufferSize;
}

namespace {
// The largest power of two not above the size asked for.
std::size_t unitFor(std::size_t size)
{
    std::size_t unit = 1;
    while (unit * 2 <= size)
        unit *= 2;
    return unit;
}
}

// A unit of the buffer goes out whole; the room beyond it keeps the lines
// that end past it for the next write instead of cutting them off.
OutputFile::OutputFile(std::size_t bufferSize)
{
    const std::size_t size = bufferSize ? bufferSize : s_defaultBufferSize;
    m_unit = unitFor(size);
    m_capacity = size + size / 8;
    m_buffer.reset(new char[m_capacity]);
}

OutputFile::~OutputFile()
{
    close();
}

bool OutputFile::start(const QString &path, bool append)
{
    close();
    m_failed = false;
    m_length = 0;
    ++m_emptyings;
    m_position = 0;
    m_openedLength = 0;
    m_shared = false;
    m_path = path;
    if (!append) {
        m_fd = store::createFresh(path);
        return m_fd >= 0;
    }
    m_fd = store::openForAppend(path);
    if (m_fd < 0)
        return false;
    // A file that other names share (a hard link into an archive) gets a
    // copy of its own before the first byte is added: they keep their bytes.
    m_shared = store::namesOf(m_fd) > 1;
    const off_t end = ::lseek(m_fd, 0, SEEK_END);
    m_position = end > 0 ? std::uint64_t(end) : 0;
    m_openedLength = m_position;
    return true;
}

void OutputFile::separate()
{
    m_shared = false;
    const int fd = store::separateForAppend(m_path);
    if (fd < 0) {
        m_failed = true;
        return;
    }
    ::close(m_fd);
    m_fd = fd;
}

void OutputFile::writeOut(const char *data, std::size_t size)
{
    m_position += size;
    if (m_fd < 0) {
        m_failed = m_failed || size > 0;
        return;
    }
    if (m_shared && size > 0)
        separate();
    // A full disk may take part of a write and then nothing, without an error.
    if (!m_failed && !store::writeAll(m_fd, data, size))
        m_failed = true;
}

// The file's pages are allocated as large folios when a write starts and ends
// on a boundary of them; written from several threads at once, pages one by
// one cost far more kernel time (the page allocator's locks). So the buffer
// goes out up to the last boundary of a unit and the rest waits.
void OutputFile::drain()
{
    const std::uint64_t end = m_position + m_length;
    const std::uint64_t boundary = end - end % m_unit;
    if (boundary <= m_position)
        return;
    const std::size_t out = std::size_t(boundary - m_position);
    writeOut(m_buffer.get(), out);
    std::memmove(m_buffer.get(), m_buffer.get() + out, m_length - out);
    m_length -= out;
    ++m_emptyings;
}

void OutputFile::makeRoom(std::size_t bytes)
{
    drain();
    if (m_capacity - m_length >= bytes)
        return;
    flush();
    if (m_capacity < bytes) {
        m_buffer.reset(new char[bytes]);
        m_capacity = bytes;
    }
}

void OutputFile::write(const char *data, std::size_t size)
{
    char *p = reserve(size);
    std::memcpy(p, data, size);
    m_length += size;
}

void OutputFile::writeThrough(const char *data, std::size_t size)
{
    if (m_fd < 0) {
        write(data, size);
        return;
    }
    // A small piece goes into the buffer. A larger one, or one with no room
    // left, goes through the buffer up to a boundary, then the whole units at
    // once and the rest into the buffer: the head and the rest are each less
    // than a unit, and they fit.
    const std::uint64_t end = m_position + m_length;
    const std::size_t head = std::size_t((m_unit - end % m_unit) % m_unit);
    if (m_capacity - m_length < std::min(size, head))
        drain();
    if (size <= head || (size < m_capacity / 4 && size <= m_capacity - m_length)) {
        std::memcpy(m_buffer.get() + m_length, data, size);
        m_length += size;
        return;
    }
    std::memcpy(m_buffer.get() + m_length, data, head);
    m_length += head;
    flush();
    data += head;
    size -= head;
    const std::size_t whole = size - size % m_unit;
    writeOut(data, whole);
    std::memcpy(m_buffer.get(), data + whole, size - whole);
    m_length = size - whole;
}

bool OutputFile::flush()
{
    if (m_length == 0)
        return !m_failed;
    writeOut(m_buffer.get(), m_length);
    m_length = 0;
    ++m_emptyings;
    return !m_failed;
}

bool OutputFile::close()
{
    if (m_fd < 0) {
        m_length = 0;
        ++m_emptyings;
        return !m_failed;
    }
    flush();
    // On the disk before any index may name it: a power cut after the job
    // reported success must not leave the file without its data. A lane
    // that waited here for the disk would stand still about half the time.
    if (!m_failed && m_writeBack) {
        m_writeBack->add(m_fd, m_path);
        m_fd = -1;
        return true;
    }
    if (m_failed)
        ::close(m_fd);
    else if (!store::closeSynced(m_fd, m_path))
        m_failed = true;
    m_fd = -1;
    return !m_failed;
}

} // namespace recording
