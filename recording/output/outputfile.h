#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace store {
class WriteBack;
}

namespace recording {

// A binary output file with a large buffer of its own; lines are formatted
// straight into the buffer. Every write is checked: once one fails, failed()
// stays true and close() reports it.
class OutputFile
{
public:
    // 0: the default size (64 KiB), and an eighth more room.
    explicit OutputFile(std::size_t bufferSize = 0);
    // The default size for files made afterwards; small buffers make a small
    // output cross buffer ends (fuzzing). 0 goes back to 64 KiB.
    static void setDefaultBufferSize(std::size_t bytes);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Makes a new file, or appends when `append`. A
    // file of a recording is never written through a link: a stale link in
    // the way of a new file is removed, and appending to one fails. Other
    // names of a file (hard links into an archive) keep their bytes: a new
    // file takes only this name, and an append first gives the name a copy of
    // its own.
    bool open(const QString &path, bool append) { return start(path, append); }
    bool isOpen() const { return m_fd >= 0; }
    // The file's length when it was opened (what an append started from).
    std::uint64_t openedLength() const { return m_openedLength; }
    bool failed() const { return m_failed; }

    // Room for at least `bytes` bytes; write there, then commit the end.
    char *reserve(std::size_t bytes)
    {
        if (m_capacity - m_length < bytes)
            makeRoom(bytes);
        return m_buffer.get() + m_length;
    }
    void commit(char *end) { m_length = std::size_t(end - m_buffer.get()); }

    // Text already in the buffer stays at buffer() + offset until the count of
    // emptyings changes (room made for more, a flush, open or close).
    const char *buffer() const { return m_buffer.get(); }
    std::size_t offsetOf(const char *p) const { return std::size_t(p - m_buffer.get()); }
    std::uint64_t emptyings() const { return m_emptyings; }

    void write(const char *data, std::size_t size);
    // The same; a large block goes to the file at once, not through the buffer.
    void writeThrough(const char *data, std::size_t size);
    void write(const std::string &text) { write(text.data(), text.size()); }

    bool flush();
    // Flushes, syncs and closes; false when any write, the sync or the close
    // failed. With a write-back set, the file is handed to it instead: its
    // data starts on its way to the disk, and the job waits for it at its
    // commit (a failed file is closed here: it is never published).
    bool close();
    // Where close() hands the file; nullptr (the default) syncs it there.
    void setWriteBack(store::WriteBack *writeBack) { m_writeBack = writeBack; }

private:
    bool start(const QString &path, bool append);
    void makeRoom(std::size_t bytes);
    // Writes the buffer up to the last whole unit in the file and keeps the
    // rest at its front.
    void drain();
    void writeOut(const char *data, std::size_t size);
    // The copy of its own a shared file gets before the first byte added.
    void separate();

    int m_fd = -1;
    bool m_shared = false; // appending to a file other names share
    QString m_path;
    std::uint64_t m_openedLength = 0;
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_unit = 1; // the buffer goes out in whole units of the file
    std::size_t m_capacity = 0;
    std::size_t m_length = 0;
    std::uint64_t m_position = 0; // in the file, of the buffer's first byte
    std::uint64_t m_emptyings = 0;
    bool m_failed = false;
    store::WriteBack *m_writeBack = nullptr;
};

} // namespace recording
