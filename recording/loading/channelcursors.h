#pragma once

#include "recording/format/partline.h"

#include <QString>

#include <cstdio>
#include <string>
#include <vector>

// Cursors that read one channel's part files in order within a time window,
// one per exported channel. The window is given in time 1 (seconds from the
// recording's reference) when useColumn0 is set, else in time 2.

namespace cursordetail {

// One open part file, read line by line (without the "\n"; a "\r" before it stays).
class PartFileStream
{
public:
    PartFileStream() = default;
    ~PartFileStream() { close(); }
    PartFileStream(const PartFileStream &) = delete;
    PartFileStream &operator=(const PartFileStream &) = delete;

    // Only a plain file is opened: a link, a pipe or a folder is refused
    // without blocking. False on failure, error() then says why.
    bool openPart(const QString &path);
    // "<file>: <reason>" of the last open that failed.
    const QString &error() const { return m_error; }
    void close();
    bool isOpen() const { return m_file != nullptr; }
    // True once a read has met the end of the file.
    bool metEnd() const { return m_metEnd; }
    // True when a read failed before the end of the file.
    bool readFailed() const { return m_readFailed; }
    // Lines read so far, empty lines included.
    long long lineNumber() const { return m_lineNumber; }
    bool readLine(std::string &line);

private:
    std::FILE *m_file = nullptr;
    bool m_metEnd = false;
    bool m_readFailed = false;
    long long m_lineNumber = 0;
    QString m_error;
};

// A line as readLine gives it, by the rule every reader of part files uses
// (recording::readChannelLine).
recording::LineKind readFields(const std::string &line, double fields[3]);
// readFields(line) == Sample.
bool parseFields(const std::string &line, double fields[3]);

// Shared reading state of the three cursors.
struct CursorState
{
    std::vector<QString> m_files;
    int m_fileIndex = 0;
    PartFileStream m_file;
    double m_startTime = 0.0;
    double m_endTime = 0.0;
    bool m_atEnd = false;
    bool m_useColumn0 = false;
    bool m_openFailed = false;
    // "<file>: <reason>" when the part that failed to open is there but is
    // no plain file or cannot be read; empty when it is missing.
    QString m_openError;
    // A part could not be read whole, or holds a line that is no channel
    // line (empty lines aside): the cursor ended there.
    bool m_damaged = false;
    QString m_damagedPath;
    long long m_damagedLine = 0; // 0: the part as a whole

    void markDamaged(long long line);

    void addFile(const QString &path, double startTime, double endTime);
    bool openCurrentFile();
    // Opens the first part and consumes lines up to and including the first
    // whose test column is at or after the start; fields of that line in out.
    bool seekToStart(double out[3], bool *found);
    bool seekToStart();
    // Steps to the next part when the current one is used up. False when the
    // cursor has ended (no more parts, or the next part cannot be opened).
    bool ensureReadable();
    // Next channel line; false at the end of the part, and (damaged) at a
    // line that is no channel line or a failed read.
    bool readFields(double out[3]);
    // Next line inside the window; false (and the cursor ends) once the test
    // column reaches the end of the window.
    bool readInWindow(double out[3]);
    double testColumn(const double fields[3]) const { return m_useColumn0 ? fields[0] : fields[1]; }
    void finish();
};

// The text and DIAdem cursors: time 1, time 2 and value of every line
// inside the window, the line that reaches the end not included.
class WindowLineCursor
{
public:
    void addFile(const QString &path, double startTime, double endTime) { m_state.addFile(path, startTime, endTime); }
    bool openCurrentFile() { return m_state.openCurrentFile(); }
    int readNextLine();
    bool atEnd() const { return m_state.m_atEnd; }
    bool openFailed() const { return m_state.m_openFailed; }
    const QString &openError() const { return m_state.m_openError; }
    double time() const { return m_time; }
    double secondTime() const { return m_secondTime; }
    QString channelName() const { return m_channelName; }

protected:
    WindowLineCursor(const QString &channelName, bool useColumn0) : m_channelName(channelName)
    {
        m_state.m_useColumn0 = useColumn0;
    }

    CursorState m_state;
    double m_time = 0.0;
    double m_secondTime = 0.0;
    double m_value = 0.0;
    QString m_channelName;
};

} // namespace cursordetail

class AscChannelCursor
{
public:
    AscChannelCursor(bool useColumn0, bool negate);

    void addFile(const QString &path, double startTime, double endTime, int tag);
    bool openCurrentFile() { return m_state.openCurrentFile(); }
    bool seekToStart();
    // As seekToStart, but the first line in the window is kept: the next
    // readNextLine delivers it instead of skipping it.
    bool seekToStartKeepingFirst();
    int readNextLine();
    bool atEnd() const { return m_state.m_atEnd; }
    // A part after the first could not be opened; the cursor ended there.
    bool openFailed() const { return m_state.m_openFailed; }
    // A part could not be read whole or holds a line that is no channel
    // line; the cursor ended there.
    bool damaged() const { return m_state.m_damaged; }
    QString damagedPath() const { return m_state.m_damagedPath; }
    long long damagedLine() const { return m_state.m_damagedLine; }
    // The part that could not be opened (openFailed) or read (damaged).
    QString failedPath() const;
    // Why a part that is there could not be opened: "<file>: <reason>";
    // empty when it is missing or nothing failed.
    const QString &openError() const { return m_state.m_openError; }
    double time() const { return m_time; }
    double value() const { return m_negate ? -m_value : m_value; }
    int tag() const { return m_tag; }
    void setAdvance(bool advance) { m_advance = advance; }

private:
    cursordetail::CursorState m_state;
    bool m_endReached = false;
    double m_time = 0.0;
    double m_value = 0.0;
    int m_tag = 0;
    bool m_negate = false;
    bool m_advance = true;
    bool m_firstPending = false;
};

class TextChannelCursor : public cursordetail::WindowLineCursor
{
public:
    TextChannelCursor(const QString &channelName, bool useColumn0) : WindowLineCursor(channelName, useColumn0) {}

    bool seekToStart() { return m_state.seekToStart(); }
    double value() const { return m_value; }
    void close() { m_state.m_file.close(); }
};

class DiademChannelCursor : public cursordetail::WindowLineCursor
{
public:
    DiademChannelCursor(const QString &channelName, bool useColumn0, bool negate);

    bool seekToStart();
    double value() const { return m_negate ? -m_value : m_value; }
    double firstTime() const { return m_firstTime; }
    double lastTime() const { return m_lastTime; }
    double startTime() const { return m_state.m_startTime; }
    double endTime() const { return m_state.m_endTime; }
    // Time 2 of the first line of the last part whose time 1 reaches the end
    // of the window; 0 when there is none.
    double findLastTime() const;

private:
    double m_firstTime = 0.0;
    double m_lastTime = 0.0;
    bool m_negate = false;
};
