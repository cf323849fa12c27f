#pragma once

#include "recording/output/recordinghold.h"

#include <QString>

// What the user reads about a change of a recording that a kill or a failure
// stopped half way, and about what stopped jobs left in its folder.
namespace recording {

// Which way an interrupted change went, and what could not be removed;
// empty when nothing was interrupted.
QString settledText(const InterruptedChanges &settled);

// The leftovers, how much room they take and that the next change of the
// recording removes them; empty when there are none.
QString leftoversText(const Leftovers &leftovers);

} // namespace recording
