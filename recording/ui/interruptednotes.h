#pragma once

#include "recording/import/importstop.h"
#include "recording/output/recordinghold.h"

#include <QString>

// What the user reads about a change of a recording that a kill or a failure
// stopped half way, and about what stopped jobs left in its folder.
namespace recording {

// Which way an interrupted change went, and what could not be removed;
// empty when nothing was interrupted.
QString settledText(const InterruptedChanges &settled);

// The leftovers of folder, how much room they take and that the next change
// of the recording removes them; an import's hidden folder is said to be an
// import stopped before it replaced the earlier recording. Empty when there
// are none.
QString leftoversText(const Leftovers &leftovers, const QString &folder);

// That the recording was cut short by its import's stop at the program's
// end, and how much of the input it holds; empty when it was not.
QString importStopText(const ImportStop &stop);

} // namespace recording
