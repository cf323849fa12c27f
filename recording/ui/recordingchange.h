#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace recording {

// Whether a job may change the recording in a folder, found before the user
// is asked anything or anything is computed. The job checks again when it
// takes the folder; this only spares the user questions and work for nothing.
struct ChangeCheck
{
    enum Refusal { None, Busy, NotWritable, NotPlain, Unsettled };
    Refusal refusal = None;
    QString folder;
    long holderPid = 0; // Busy: the holding process when the system names it
    QString holderName; // and its command
    QString reason;    // NotWritable: the system's words
    QStringList files; // NotPlain: files a job rewrites that are links or special files
                       // Unsettled: where the change stopped, when it is known

    bool refused() const { return refusal != None; }
    // Something to mend or another folder to choose; else a wait for the other job.
    bool isError() const { return refusal == NotWritable || refusal == NotPlain || refusal == Unsettled; }
    // The message in the user's language; empty when nothing was refused.
    QString text() const;
};

// Another job holds the folder (in this program or another), nothing can be
// written into it, a file a job rewrites there is a link or special file, or
// a change stopped half way (a replacement, an inversion) could not be settled.
// The one check every job that changes a recording makes before it asks.
ChangeCheck checkRecordingChange(const QString &folder);
// Only whether another job holds the folder: an import checks the rest itself.
ChangeCheck checkRecordingHeld(const QString &folder);

// Shows the refusal (an information for a wait, an error otherwise); false,
// and nothing shown, when there was none.
bool showChangeRefusal(QWidget *parent, const ChangeCheck &check);

} // namespace recording
