#pragma once

#include "recording/import/derivedchannels.h"

#include <QString>

class QWidget;

namespace analysis {

// Why a job adding channels to a recording was refused before it wrote
// anything, in the words the imports use: another job is changing the
// recording, or files of it are links or special files (named, one a line).
struct DerivedRefusal
{
    bool refused = false;
    bool error = false; // files to mend; else only a wait for the other job
    QString text;
};
DerivedRefusal derivedRefusal(const recording::DerivedChannelsResult &written);

// Shows the refusal's message; false, and nothing shown, when there was none.
bool showDerivedRefusal(QWidget *parent, const recording::DerivedChannelsResult &written);

} // namespace analysis
