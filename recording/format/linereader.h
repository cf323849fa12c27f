#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace recording {

// Reads a text file line by line through one large buffer, without a string
// per line: each line is a view into the buffer, valid until the next call.
// LF, CR LF and a mix are all line ends.
class LineReader
{
public:
    // 0: the default size (1 MiB).
    explicit LineReader(std::size_t bufferSize = 0);
    // The default size for readers made afterwards; small buffers make a small
    // input cross buffer ends (fuzzing). 0 goes back to 1 MiB.
    static void setDefaultBufferSize(std::size_t bytes);
    ~LineReader();
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;

    // Reads from `file` (opened by the caller, from its start), which the
    // reader closes; false for nullptr (a file that could not be opened).
    bool open(std::FILE *file);
    void close();
    bool isOpen() const { return m_file != nullptr; }

    // False at the end of the file or after a read error.
    bool next(std::string_view &line);
    bool readError() const { return m_error; }
    // Bytes handed out so far, line ends included.
    std::int64_t bytesRead() const { return m_consumed; }

private:
    bool fill();

    std::FILE *m_file = nullptr;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_capacity;
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::int64_t m_consumed = 0;
    bool m_eof = false;
    bool m_error = false;
};

} // namespace recording
