#include "recording/output/outputfile.h"

#include "platform/latin1file.h"

#include <cstring>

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

OutputFile::OutputFile(std::size_t bufferSize)
    : m_buffer(new char[bufferSize ? bufferSize : s_defaultBufferSize])
    , m_capacity(bufferSize ? bufferSize : s_defaultBufferSize)
{
}

OutputFile::~OutputFile()
{
    close();
}

bool OutputFile::open(const std::string &path, bool append)
{
    close();
    m_failed = false;
    m_length = 0;
    ++m_emptyings;
    m_file = platform::fopenLatin1(path, append ? "ab" : "wb");
    if (!m_file)
        return false;
    std::setvbuf(m_file, nullptr, _IONBF, 0);
    return true;
}

void OutputFile::makeRoom(std::size_t bytes)
{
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
    if (size < m_capacity / 4 || !m_file) {
        write(data, size);
        return;
    }
    flush();
    if (std::fwrite(data, 1, size, m_file) != size)
        m_failed = true;
}

bool OutputFile::flush()
{
    if (m_length == 0)
        return !m_failed;
    if (!m_file || std::fwrite(m_buffer.get(), 1, m_length, m_file) != m_length)
        m_failed = true;
    m_length = 0;
    ++m_emptyings;
    return !m_failed;
}

bool OutputFile::close()
{
    if (!m_file) {
        m_length = 0;
        ++m_emptyings;
        return !m_failed;
    }
    flush();
    if (std::fclose(m_file) != 0)
        m_failed = true;
    m_file = nullptr;
    return !m_failed;
}

} // namespace recording
