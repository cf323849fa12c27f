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
// permission bits).
bool canWriteInto(const QString &folder);

// The job for a log file: the measurement-file series for a file whose suffix
// is ".vmf" in any case, else the raw log.
CLogObj::Job logJobFor(const QString &path);

} // namespace recording
