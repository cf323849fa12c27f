#pragma once

#include "platform/recordinglock.h"
#include "recording/output/polarityinversion.h"
#include "recording/output/recordingswap.h"

#include <QString>
#include <QStringList>

namespace recording {

// Part files of folder (by the program's own naming) whose channel number
// "Record.dat" does not list: left by a job that was stopped before its index
// was written (a derived job's "Dict.lib" lines may name them already). None
// without a readable "Record.dat", and none while it lists no channel at all:
// then they are an interrupted import's (holdsInterruptedRecording).
QStringList orphanPartFiles(const QString &folder);
// The same with the text of "Record.dat" already read.
QStringList orphanPartFiles(const QString &folder, const QByteArray &recordText);
// Removes them, and the lines of "Dict.lib" that name a channel "Record.dat"
// does not list; false when something stayed.
bool removeOrphanPartFiles(const QString &folder, const QStringList &orphans);

// True when folder holds files of a recording (its dictionary or part files)
// but no index: an import or a removal that was stopped half way; or a
// replacement by an import that was stopped half way (settled on opening).
// Also when its "Record.dat" lists no channel while part files are there: an
// import stopped before its index was written whole.
bool holdsInterruptedRecording(const QString &folder);

// Names of the files in folder that a job rewrites ("Record.dat",
// "Dict.lib", "Config.ini") that are links (which may lead out of the folder)
// or special files. A job that changes the recording refuses to start while
// there are any; part files are only ever made new or removed, which never
// reaches through a link.
QStringList unplainRecordingFiles(const QString &folder);

// What a hold found stopped half way in a recording and did about it.
struct InterruptedChanges
{
    SwapSettlement replacement; // an import that replaced the recording
    polarity::Settlement polarity;
    bool anything() const
    {
        return replacement.result != SwapSettlement::Nothing || polarity.what != polarity::Settled::Nothing;
    }
};

// A job's hold on a recording folder while it rewrites "Record.dat" or
// "Dict.lib" (imports, derived channels, deletion, polarity): a second job on
// the same folder is refused, in this process or another.
class RecordingHold
{
public:
    enum Result { Held, Busy, NoFolder };

    // Takes the folder, settles a replacement or polarity inversion that was
    // stopped half way (settled()), and removes what stopped jobs left: their
    // hidden folders and temporary files and, with cleanOrphans, part files no
    // index lists (an import leaves those: the earlier recording stays as it
    // is unless the new one replaces it whole). A hold already taken here is
    // let go first.
    Result take(const QString &folder, bool cleanOrphans = true);
    void release() { m_lock.unlock(); }
    bool held() const { return m_lock.held(); }
    // What the last take() found stopped half way and did about it.
    const InterruptedChanges &settled() const { return m_settled; }
    // After take(): a change stopped half way is still there because it could
    // not be settled. A job that changes the recording then refuses, with
    // nothing changed: its files may be half the earlier recording and half
    // the new one.
    bool unsettled() const { return m_unsettled; }

private:
    platform::RecordingLock m_lock;
    InterruptedChanges m_settled;
    bool m_unsettled = false;
};

// What opening a recording finds: the folder is held for a moment (unless a
// job holds it: busy), a change stopped half way is settled, and what stopped
// jobs left is counted but not removed: the next job does that.
struct RecordingCheck
{
    bool busy = false;
    InterruptedChanges settled;
    Leftovers leftovers;
};
RecordingCheck checkRecording(const QString &folder);

// True while folder shows a change under way or stopped half way that a
// hold settles: a replacement's hidden folder or a polarity inversion's
// journal. Reading the recording then may mix the earlier files with the new.
bool hasUnsettledChange(const QString &folder);

} // namespace recording
