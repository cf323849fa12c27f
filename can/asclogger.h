#pragma once

#include <QDateTime>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Writes the frames of an online recording as ASC trace text: producers only
// queue finished lines; a writer thread appends them to the current file every
// few seconds and starts the next numbered file when one grows past the limit.
class AscLogger
{
public:
    using Clock = std::function<QDateTime()>;
    // Lines kept while the file cannot be written; later lines are dropped.
    static constexpr std::size_t kMaxQueuedLines = 1u << 20;

    AscLogger(const QString &folder, const QString &baseName, Clock clock = {},
              std::chrono::milliseconds flushInterval = std::chrono::milliseconds(3000));
    // Stops the writer, which writes what is still queued.
    ~AscLogger();
    AscLogger(const AscLogger &) = delete;
    AscLogger &operator=(const AscLogger &) = delete;

    // Next free measurement number, file 0, limit sizeMB x 1,000,000 bytes; enables.
    void startMeasurement(const QString &folder, const QString &baseName, int sizeMB);
    // The number a measurement after `last` gets in folder: past `last` and
    // past every "<baseName>_M<n>_F<k>.asc" already there, so that a restarted
    // program never appends to an earlier trace.
    static int nextMeasurementNumber(const QString &folder, const QString &baseName, int last);
    // Ends queueing; lines already queued are still written.
    void disable();
    bool isEnabled() const;

    // The line that closes a trigger block, as the ASC format ends one.
    static constexpr const char *kEndLine = "End TriggerBlock\n";

    // "date ...", the two fixed lines and, with trigger, the trigger block start.
    void queueHeader(bool trigger);
    // Closes the trigger block the last header opened (nothing when none is
    // open); queued even when disabled since, so that the file ends properly.
    void queueEnd();
    // "   <time> 1  <frame>\n".
    void queueFrameLine(const char *timeText, const char *frameText);
    void queueFrameLine(const std::string &timeText, const std::string &frameText);

    // Appends the queue to the current file, then rolls over when it is larger
    // than the limit.
    void flush();
    // Stops the writer thread after a last flush; queueing still works and
    // flush() can be called directly.
    void stop();

    int measurementNumber() const;
    int fileNumber() const;
    QString currentPath() const;
    std::int64_t sizeLimit() const;
    // Lines dropped because the queue was full, and whether a write failed
    // (both since construction).
    std::uint64_t droppedLines() const { return m_dropped.load(); }
    bool writeFailed() const { return m_writeFailed.load(); }

    // "Wed Jan 02 02:03:55 1980": English names, zero-padded day, 24 hours.
    static std::string dateText(const QDateTime &t);

private:
    void writerLoop();
    void queueLine(std::string line);
    // The header lines; a file after a rollover reopens the block without
    // the start-of-measurement line.
    enum class Header { Short, Trigger, Continued };
    std::deque<std::string> headerLines(Header kind) const;
    QString pathFor(int file) const;

    Clock m_clock;
    std::chrono::milliseconds m_interval;

    mutable std::mutex m_lock;        // queue, numbers, path, enabled
    std::mutex m_fileLock;            // one flush at a time
    std::deque<std::string> m_queue;
    QString m_folder;
    QString m_baseName;
    QString m_path;
    bool m_enabled = false;
    bool m_blockOpen = false;         // a trigger block was queued and not yet ended
    int m_measurement = -1;
    int m_file = 0;
    std::int64_t m_limit = 0;

    std::atomic<std::uint64_t> m_dropped{0};
    std::atomic<bool> m_writeFailed{false};

    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_writer;
};
