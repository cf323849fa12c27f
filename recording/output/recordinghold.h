#pragma once

#include "platform/recordinglock.h"

#include <QString>
#include <QStringList>

namespace recording {

// Part files of folder (by the program's own naming) whose channel number
// neither "Record.dat" nor "Dict.lib" lists: left by a job that was stopped
// before its index was written. None without a readable "Record.dat".
QStringList orphanPartFiles(const QString &folder);
// The same with the texts of "Record.dat" and "Dict.lib" already read.
QStringList orphanPartFiles(const QString &folder, const QByteArray &recordText, const QByteArray &dictText);
// Removes them.
void removeOrphanPartFiles(const QString &folder, const QStringList &orphans);

// True when folder holds files of a recording (its dictionary or part files)
// but no index: an import or a removal that was stopped half way.
bool holdsInterruptedRecording(const QString &folder);

// A job's hold on a recording folder while it rewrites "Record.dat" or
// "Dict.lib" (imports, derived channels, deletion, polarity): a second job on
// the same folder is refused, in this process or another.
class RecordingHold
{
public:
    enum Result { Held, Busy, NoFolder };

    // Takes the folder and then, with cleanOrphans, removes the part files a
    // stopped job left (orphanPartFiles). An import leaves them: the earlier
    // recording stays as it is unless the new one replaces it whole. A hold
    // already taken here is let go first.
    Result take(const QString &folder, bool cleanOrphans = true);
    void release() { m_lock.unlock(); }
    bool held() const { return m_lock.held(); }

private:
    platform::RecordingLock m_lock;
};

} // namespace recording
