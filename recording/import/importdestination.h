#pragma once

#include <QString>
#include <QStringList>

#include "recording/import/clogobj.h"
#include "recording/output/recordingswap.h"

namespace recording {

// The question text before an import removes them: the question, then the
// names, at most `listed` of them and a count of the rest.
QString recordingFilesQuestion(const QString &question, const QStringList &names, const QString &moreWord,
                               int listed = 15);

// True when a file can be created in folder (tried, not guessed from the
// permission bits); otherwise *reason says why, in the system's words.
bool canWriteInto(const QString &folder, QString *reason = nullptr);

// The folders right inside folder that hold a recording (a "Record.dat"),
// sorted by name, hidden ones left out: a folder of recordings, not one
// recording's folder.
QStringList recordingsInside(const QString &folder);

// The job for a log file: the measurement-file series for a file whose suffix
// is ".vmf" in any case, else the raw log.
CLogObj::Job logJobFor(const QString &path);

} // namespace recording
