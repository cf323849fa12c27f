#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "recording/clogobj.h"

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
// imported, which may be such a copy); answers the names that could not be
// removed (empty when all went). remove defaults to QFile::remove.
QStringList removeRecordingFiles(const QString &folder,
                                 const std::function<bool(const QString &)> &remove = nullptr,
                                 const QString &keep = QString());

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
