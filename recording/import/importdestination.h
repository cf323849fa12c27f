#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "recording/import/clogobj.h"

namespace recording {

// A name that a recording gives its files: "Record.dat", "Dict.lib",
// "Config.ini", the old index "RECORD.REG" (any case) and the part files
// "CHANNEL_<n>[_<unit>].<level>_<part>". A user's "notes.ini" or "data.dat" is
// none of them.
bool isRecordingFileName(const QString &fileName);

// The raw-log copy that the CAN-trace import writes beside its recording:
// "<trace>d.log" starting with the records that import writes first.
bool isRawLogCopy(const QString &path);

// Names of the recording files directly in folder (plain, visible files only),
// the raw-log copies included.
QStringList recordingFilesIn(const QString &folder);

// Removes the recording files of folder, except keep (the file about to be
// imported, which may be such a copy), the index first, so that a stop half
// way never leaves an index naming removed files; answers the names that
// could not be removed (empty when all went). remove defaults to QFile::remove.
QStringList removeRecordingFiles(const QString &folder,
                                 const std::function<bool(const QString &)> &remove = nullptr,
                                 const QString &keep = QString());

// The hidden folder inside folder into which an import that replaces an
// earlier recording writes the new one; empty when it cannot be made.
QString makeAsideFolder(const QString &folder);
// Removes the aside folders an import left in folder when it was stopped.
void removeAsideFolders(const QString &folder);

// Puts the recording written in aside in place of folder's earlier one and
// removes aside. The earlier recording's files (recordingFilesIn, never keep)
// go first, the index first; the new files come in with "Record.dat" last.
struct RecordingSwap
{
    enum Outcome {
        Replaced, // the new recording is in place
        Kept,     // the earlier index could not be removed, or a folder is in the
                  // way of a new file: nothing changed
        Broken    // a new file could not be put in place: no complete recording
    };
    Outcome outcome = Replaced;
    QStringList failed; // names that could not be removed or moved
};
RecordingSwap swapInRecording(const QString &folder, const QString &aside, const QString &keep = QString(),
                              const std::function<bool(const QString &)> &remove = nullptr);

// The question text before an import removes them: the question, then the
// names, at most `listed` of them and a count of the rest.
QString recordingFilesQuestion(const QString &question, const QStringList &names, const QString &moreWord,
                               int listed = 15);

// True when a file can be created in folder (tried, not guessed from the
// permission bits).
bool canWriteInto(const QString &folder);

// The job for a log file: the measurement-file series for a file whose suffix
// is ".vmf" in any case, else the raw log.
CLogObj::Job logJobFor(const QString &path);

} // namespace recording
