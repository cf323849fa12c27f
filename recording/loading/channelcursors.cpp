/*
 * Reads one channel's part files in order, line by line, and delivers the samples whose test
 * column lies in a time window. PartFileStream wraps one buffered file; CursorState holds the list
 * of parts, the current index and the window. It opens the first part in seekToStart, steps to the
 * next part in ensureReadable, and ends on a missing part, a damaged line or the window's end. A
 * cursor is first set up with seekToStart, then read with readNextLine until that returns 0.
 * AscChannelCursor still delivers the line that reaches the end, while the window cursors drop it.
 */
#include "recording/loading/channelcursors.h"

#include "recording/format/partline.h"
#include "store/filestore.h"

#include <cmath>

namespace cursordetail {

bool PartFileStream::openPart(const QString &path)
{
    close();
    m_metEnd = false;
    m_readFailed = false;
    m_lineNumber = 0;
    m_file = store::openStream(path, store::Reach::OwnFile, &m_error);
    if (!m_file)
        return false;
    // The 64 KiB full buffer is set right after opening, before any read, as setvbuf requires.
    std::setvbuf(m_file, nullptr, _IOFBF, 1 << 16);
    return true;
}

void PartFileStream::close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

bool PartFileStream::readLine(std::string &line)
{
    line.clear();
    if (!m_file || m_metEnd)
        return false;
    char buffer[1024];
    // fgets stops at a newline or after 1023 bytes, so a longer line is joined from several chunks
    // until one ends in "\n" or the file ends.
    for (;;) {
        if (!std::fgets(buffer, sizeof(buffer), m_file)) {
            // The end and an error are both final, so later calls return false at once; ferror
            // tells a failed read from a plain end.
            m_metEnd = true;
            if (std::ferror(m_file))
                m_readFailed = true;
            break;
        }
        line.append(buffer);
        if (!line.empty() && line.back() == '\n')
            break;
    }
    // A last line without "\n" still counts, and an empty line still has its "\n" here, so it is
    // numbered too.
    if (line.empty())
        return false;
    ++m_lineNumber;
    if (line.back() == '\n')
        line.pop_back();
    return true;
}

recording::LineKind readFields(const std::string &line, double fields[3])
{
    return recording::readChannelLine(line.data(), line.data() + line.size(), fields);
}

bool parseFields(const std::string &line, double fields[3])
{
    return readFields(line, fields) == recording::LineKind::Sample;
}

void CursorState::addFile(const QString &path, double startTime, double endTime)
{
    m_files.push_back(path);
    m_startTime = startTime;
    m_endTime = endTime;
}

bool CursorState::openCurrentFile()
{
    // An index out of range fails without setting m_openError.
    if (m_fileIndex < 0 || m_fileIndex >= int(m_files.size()))
        return false;
    const QString &path = m_files[size_t(m_fileIndex)];
    if (m_file.openPart(path))
        return true;
    // A missing part is told by its path alone; anything else by its reason.
    m_openError = store::isPresent(path) ? m_file.error() : QString();
    return false;
}

bool CursorState::seekToStart(double out[3], bool *found)
{
    *found = false;
    // This always reopens the part at m_fileIndex and returns true even when no line reached the
    // start; found then stays false.
    if (!openCurrentFile())
        return false;
    // Lines before the start are consumed: with a start of 2.0 and test columns 1.0, 1.5 and 2.0,
    // the third line is the one returned in out.
    while (readFields(out)) {
        if (testColumn(out) >= m_startTime) {
            *found = true;
            break;
        }
    }
    return true;
}

bool CursorState::seekToStart()
{
    double fields[3];
    bool found = false;
    return seekToStart(fields, &found);
}

bool CursorState::ensureReadable()
{
    if (m_atEnd)
        return false;
    // The current part is kept while it is open and has not met its end; otherwise it is closed
    // and the next part is opened.
    if (m_file.isOpen() && !m_file.metEnd())
        return true;
    m_file.close();
    // The index moves on before the open, so after a failed open it still points at the failed
    // part, where failedPath finds it.
    ++m_fileIndex;
    if (m_fileIndex >= int(m_files.size())) {
        m_atEnd = true;
        return false;
    }
    if (!openCurrentFile()) {
        // Also the end of the level when a trailing part was never written.
        m_openFailed = true;
        m_atEnd = true;
        return false;
    }
    return true;
}

void CursorState::markDamaged(long long line)
{
    m_damaged = true;
    m_damagedPath = m_fileIndex >= 0 && m_fileIndex < int(m_files.size()) ? m_files[size_t(m_fileIndex)] : QString();
    m_damagedLine = line;
    finish();
}

bool CursorState::readFields(double out[3])
{
    std::string line;
    // Lines that are neither Sample nor Refused are skipped; a Refused line ends the cursor as
    // damaged at that line's number.
    while (m_file.readLine(line)) {
        const recording::LineKind kind = cursordetail::readFields(line, out);
        if (kind == recording::LineKind::Sample)
            return true;
        if (kind == recording::LineKind::Refused) {
            markDamaged(m_file.lineNumber());
            return false;
        }
    }
    if (m_file.readFailed())
        markDamaged(0);
    return false;
}

bool CursorState::readInWindow(double out[3])
{
    if (!ensureReadable() || !readFields(out))
        return false;
    // The end is exclusive: a line whose test column equals m_endTime ends the cursor and is not
    // delivered.
    if (testColumn(out) >= m_endTime) {
        finish();
        return false;
    }
    return true;
}

void CursorState::finish()
{
    m_file.close();
    m_atEnd = true;
}

int WindowLineCursor::readNextLine()
{
    double fields[3];
    if (!m_state.readInWindow(fields))
        return 0;
    m_time = fields[0];
    m_secondTime = fields[1];
    m_value = fields[2];
    return 1;
}

} // namespace cursordetail

AscChannelCursor::AscChannelCursor(bool useColumn0, bool negate)
    : m_negate(negate)
{
    m_state.m_useColumn0 = useColumn0;
}

void AscChannelCursor::addFile(const QString &path, double startTime, double endTime, int tag)
{
    m_state.addFile(path, startTime, endTime);
    m_tag = tag;
}

QString AscChannelCursor::failedPath() const
{
    if (m_state.m_damaged)
        return m_state.m_damagedPath;
    // After a failed open, ensureReadable left the index on that part.
    if (m_state.m_openFailed && m_state.m_fileIndex >= 0 && m_state.m_fileIndex < int(m_state.m_files.size()))
        return m_state.m_files[size_t(m_state.m_fileIndex)];
    return QString();
}

bool AscChannelCursor::seekToStart()
{
    return m_state.seekToStart();
}

bool AscChannelCursor::seekToStartKeepingFirst()
{
    double fields[3];
    bool found = false;
    if (!m_state.seekToStart(fields, &found))
        return false;
    if (found) {
        m_time = fields[0];
        // Values are scaled by 100000 here and in readNextLine; value() negates them when asked.
        m_value = fields[2] * 100000.0;
        m_firstPending = true;
        // A first line already at the end is still delivered once, and the call after it ends the
        // cursor.
        if (m_state.testColumn(fields) >= m_state.m_endTime)
            m_endReached = true;
    }
    return true;
}

int AscChannelCursor::readNextLine()
{
    // The kept first line is delivered without a read, but only while advancing.
    if (m_firstPending && m_advance) {
        m_firstPending = false;
        return 1;
    }
    if (!m_state.ensureReadable())
        return 0;
    if (m_endReached) {
        m_state.finish();
        return 0;
    }
    // With advance off, the same time and value are offered again and nothing is read.
    if (!m_advance)
        return 1;
    double fields[3];
    if (!m_state.readFields(fields))
        return 0;
    m_time = fields[0];
    m_value = fields[2] * 100000.0;
    // The line that reaches the end is still delivered; the next call ends.
    if (m_state.testColumn(fields) >= m_state.m_endTime)
        m_endReached = true;
    return 1;
}

DiademChannelCursor::DiademChannelCursor(const QString &channelName, bool useColumn0, bool negate)
    : WindowLineCursor(channelName, useColumn0)
    , m_negate(negate)
{
}

bool DiademChannelCursor::seekToStart()
{
    double fields[3];
    bool found = false;
    if (!m_state.seekToStart(fields, &found))
        return false;
    // Only with time 1 as the test column are the first line's time 2 and the last time looked up.
    if (found && m_state.m_useColumn0) {
        m_firstTime = fields[1];
        m_lastTime = findLastTime();
    }
    return true;
}

double DiademChannelCursor::findLastTime() const
{
    if (m_state.m_files.empty())
        return 0.0;
    // A separate stream reads the last part, so the cursor's own file position is untouched.
    cursordetail::PartFileStream file;
    if (!file.openPart(m_state.m_files.back()))
        return 0.0;
    std::string line;
    double fields[3];
    while (file.readLine(line)) {
        // Time 1 is compared here whatever the test column is, and lines that are not samples are
        // skipped without marking damage.
        if (cursordetail::parseFields(line, fields) && fields[0] >= m_state.m_endTime)
            return fields[1];
    }
    return 0.0;
}
