/*
 * Producer threads format trace lines and push them onto a bounded queue under m_lock, and nothing
 * is accepted until startMeasurement has enabled the logger and set a path. A writer thread
 * started by the constructor wakes once per interval and calls flush. flush takes the whole queue,
 * appends it to the current file outside m_lock, and moves to the next numbered file once a file
 * passes the limit while a trigger block is open. m_fileLock lets only one flush run at a time,
 * and the destructor stops the writer before a last direct flush.
 */
#include "can/asclogger.h"

#include "platform/paths.h"
#include "store/filestore.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>

namespace {

// Indexed from Monday; dateText maps Qt's dayOfWeek 1..7 through (d + 6) % 7, so Monday 1 gives 0
// and Sunday 7 gives 6.
const char *const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
// Qt months 1..12 map through (m + 11) % 12, so January 1 gives 0 and December 12 gives 11.
const char *const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

} // namespace

AscLogger::AscLogger(const QString &folder, const QString &baseName, Clock clock,
                     std::chrono::milliseconds flushInterval)
    : m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
    , m_interval(flushInterval)
    , m_folder(folder)
    , m_baseName(baseName)
{
    // The thread uses this object, so stop() must join it before any member goes away; the
    // destructor does that first.
    m_writer = std::thread([this] { writerLoop(); });
}

AscLogger::~AscLogger()
{
    stop();
    // Catches lines queued after the writer's own last flush.
    flush();
}

std::string AscLogger::dateText(const QDateTime &t)
{
    const QDate d = t.date();
    const QTime tm = t.time();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %s %02d %02d:%02d:%02d %04d", kDays[(d.dayOfWeek() + 6) % 7],
                  kMonthNames[(d.month() + 11) % 12], d.day(), tm.hour(), tm.minute(), tm.second(), d.year());
    return buf;
}

QString AscLogger::pathFor(int file) const
{
    QString folder = platform::nativePath(m_folder);
    if (!folder.isEmpty() && !folder.endsWith('/'))
        folder += '/';
    // For example base "trace", measurement 3 and file 1 give "trace_M3_F1.asc".
    return folder + m_baseName + QStringLiteral("_M%1_F%2.asc").arg(m_measurement).arg(file);
}

int AscLogger::nextMeasurementNumber(const QString &folder, const QString &baseName, int last)
{
    int next = last + 1;
    // The base name is escaped so its characters match literally; at most nine digits keep toInt()
    // + 1 within int.
    const QRegularExpression name(QStringLiteral("^") + QRegularExpression::escape(baseName)
                                  + QStringLiteral("_M(\\d{1,9})_F\\d+\\.asc$"));
    const QDir dir(platform::nativePath(folder));
    // A missing folder lists nothing, so the result is last + 1; with last -1 and no earlier
    // traces that is 0.
    for (const QString &file : dir.entryList({QStringLiteral("*.asc")}, QDir::Files)) {
        const QRegularExpressionMatch m = name.match(file);
        if (m.hasMatch())
            next = std::max(next, m.captured(1).toInt() + 1);
    }
    return next;
}

void AscLogger::startMeasurement(const QString &folder, const QString &baseName, int sizeMB)
{
    // What the last measurement queued goes to its own file, ended.
    queueEnd();
    // Ends and writes the previous measurement at its old path before m_path changes; otherwise
    // its end line would open the new file.
    flush();
    const int last = measurementNumber();
    // Computed before taking m_lock, since it reads the folder and measurementNumber() locks on
    // its own.
    const int next = nextMeasurementNumber(folder, baseName, last);
    std::lock_guard<std::mutex> g(m_lock);
    m_measurement = next;
    m_file = 0;
    m_folder = folder;
    m_baseName = baseName;
    // For example sizeMB 10 gives 10,000,000 bytes; the 64-bit product cannot overflow for any
    // int.
    m_limit = std::int64_t(sizeMB) * 1000000;
    m_path = pathFor(0);
    m_enabled = true;
}

void AscLogger::disable()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_enabled = false;
}

bool AscLogger::isEnabled() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_enabled;
}

std::deque<std::string> AscLogger::headerLines(Header kind) const
{
    // One clock call, so the date line and the Begin Triggerblock line carry the same text.
    const std::string date = dateText(m_clock());
    std::deque<std::string> lines;
    lines.push_back("date " + date + "\n");
    lines.push_back("base hex  timestamps absolute\n");
    lines.push_back("internal events logged\n");
    if (kind != Header::Short)
        lines.push_back("Begin Triggerblock " + date + "\n");
    if (kind == Header::Trigger)
        lines.push_back("   0.000000 Start of measurement\n");
    return lines;
}

void AscLogger::queueLine(std::string line)
{
    // Callers hold m_lock; at 1,048,576 queued lines each further line is only counted.
    if (m_queue.size() >= kMaxQueuedLines) {
        ++m_dropped;
        return;
    }
    m_queue.push_back(std::move(line));
}

void AscLogger::queueHeader(bool trigger)
{
    // Built before locking so the clock is never called under m_lock here.
    std::deque<std::string> lines = headerLines(trigger ? Header::Trigger : Header::Short);
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_enabled)
        return;
    // A block left open by an earlier start ends before the next begins.
    if (trigger && m_blockOpen)
        queueLine(kEndLine);
    for (std::string &l : lines)
        queueLine(std::move(l));
    if (trigger)
        m_blockOpen = true;
}

void AscLogger::queueEnd()
{
    std::lock_guard<std::mutex> g(m_lock);
    // Does not check m_enabled, so a disabled logger still ends its open block.
    if (!m_blockOpen)
        return;
    m_blockOpen = false;
    queueLine(kEndLine);
}

void AscLogger::queueFrameLine(const std::string &timeText, const std::string &frameText)
{
    std::string line;
    // The 8 extra bytes are the three leading blanks, " 1  " and the newline.
    line.reserve(timeText.size() + frameText.size() + 8);
    line += "   ";
    line += timeText;
    line += " 1  ";
    line += frameText;
    line += '\n';
    std::lock_guard<std::mutex> g(m_lock);
    if (m_enabled)
        queueLine(std::move(line));
}

void AscLogger::queueFrameLine(const char *timeText, const char *frameText)
{
    queueFrameLine(std::string(timeText ? timeText : ""), std::string(frameText ? frameText : ""));
}

void AscLogger::flush()
{
    std::lock_guard<std::mutex> fileGuard(m_fileLock);
    std::deque<std::string> lines;
    QString path;
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Before startMeasurement there is no path, and queued lines stay queued.
        if (m_queue.empty() || m_path.isEmpty())
            return;
        lines.swap(m_queue);
        path = m_path;
    }

    // The file is written outside the queue's lock, so producers never wait
    // for the disk. Each flush adds to the trace at its name and syncs it: a
    // logger that is stopped or killed leaves the trace up to its last flush.
    QByteArray bytes;
    for (const std::string &l : lines)
        bytes.append(l.data(), int(l.size()));
    // The size before the append tells whether a failed append still wrote part of the batch.
    const qint64 before = QFileInfo(path).size();
    if (!store::appendWhole(path, bytes)) {
        m_writeFailed = true;
        // Lines that reached the file are not written twice.
        if (QFileInfo(path).size() != before)
            return;
        std::lock_guard<std::mutex> g(m_lock);
        // Keep them, ahead of what was queued meanwhile, up to the bound.
        while (!m_queue.empty() && lines.size() < kMaxQueuedLines) {
            lines.push_back(std::move(m_queue.front()));
            m_queue.pop_front();
        }
        m_dropped += m_queue.size();
        m_queue.swap(lines);
        while (m_queue.size() > kMaxQueuedLines) {
            m_queue.pop_back();
            ++m_dropped;
        }
        return;
    }
    const qint64 size = QFileInfo(path).size();

    std::unique_lock<std::mutex> g(m_lock);
    // Once the block has ended, nothing more comes: no empty next file.
    const bool rollOver = path == m_path && size > m_limit && m_enabled && m_blockOpen;
    if (rollOver) {
        ++m_file;
        m_path = pathFor(m_file);
        // The header opens the next file, ahead of lines queued meanwhile.
        std::deque<std::string> header = headerLines(Header::Continued);
        // Pushed to the front in reverse so the header keeps its own order ahead of the waiting
        // lines.
        for (auto it = header.rbegin(); it != header.rend(); ++it)
            m_queue.push_front(std::move(*it));
    }
    g.unlock();
    // Each file is a whole trace: the one left ends its block, the next one
    // opens it again.
    if (rollOver && !store::appendWhole(path, QByteArray(kEndLine)))
        m_writeFailed = true;
}

void AscLogger::writerLoop()
{
    std::unique_lock<std::mutex> g(m_wakeLock);
    while (!m_stop) {
        // Returns true only when m_stop is set; a timeout flushes with m_wakeLock released, so
        // stop() can set the flag meanwhile.
        if (m_wake.wait_for(g, m_interval, [this] { return m_stop; }))
            break;
        g.unlock();
        flush();
        g.lock();
    }
    g.unlock();
    flush();
}

void AscLogger::stop()
{
    {
        std::lock_guard<std::mutex> g(m_wakeLock);
        m_stop = true;
    }
    // The join also waits for the writer's final flush; a second stop() finds nothing joinable.
    m_wake.notify_all();
    if (m_writer.joinable())
        m_writer.join();
}

int AscLogger::measurementNumber() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_measurement;
}

int AscLogger::fileNumber() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_file;
}

QString AscLogger::currentPath() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_path;
}

std::int64_t AscLogger::sizeLimit() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_limit;
}
