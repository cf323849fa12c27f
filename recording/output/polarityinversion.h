#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace recording {
class IndexCommit;
}

// Negating the value column of a channel's part files in a recording folder,
// all levels. The sign is toggled in the text, so every digit is kept and two
// runs give the original bytes back.
//
// A run is wholly done or wholly not, even when the program is killed or the
// power fails: every rewrite is written beside its file
// (".evrin-polarity-new-<file>") and synced, then the list of files goes into
// the folder's journal (".evrin-polarity"), and only then is every original
// moved aside (".evrin-polarity-old-<file>"), the folder synced, and every
// rewrite put in its place: a rename never takes a name before the rename
// that freed it is on the disk. The olds, then the journal, are removed last.
// settleInterrupted() finishes or undoes a run that was stopped part way.
namespace polarity {

enum class Result {
    Inverted,      // every selected file was rewritten
    NothingToDo,   // no part file has one of the stems as its base name
    ReadFailed,    // a part file could not be read, or is a link or special file; nothing changed
    WriteFailed,   // a rewrite could not be written or put in place; nothing changed unless
                   // `error` says otherwise (then the next settleInterrupted makes it whole)
    Busy,          // another job was changing the recording; nothing changed
    Unsettled      // a change stopped half way (a replacement, an inversion) could not be
                   // settled; nothing changed (`error` says why when it is known)
};

// What settleInterrupted found and did.
enum class Settled {
    Nothing,        // no interrupted inversion in the folder
    RolledForward,  // an interrupted inversion was completed: its files are inverted
    RolledBack,     // an interrupted inversion was undone: its files are as before it
    CleanedUp,      // every file was already whole; only its leftovers were removed
    CouldNotFinish  // the files were left as they were found; `error` says why
};

struct Settlement
{
    Settled what = Settled::Nothing;
    std::vector<std::string> stems; // the channels concerned (part-file name stems)
    QString file;                   // the file that stopped it (CouldNotFinish)
    QString error;                  // "<file>: <reason>" when something failed
};

// Part files of the folder (paths, sorted by name) whose base name
// (the name up to its last ".") equals one of the stems exactly and whose
// name is a part-file name. Links and special files with such a name are
// listed too, so that the inversion can refuse them; folders are not.
std::vector<QString> selectFiles(const QString &folder, const std::vector<std::string> &stems);

// What invertValueColumn did with the lines of one file.
struct InvertedText
{
    long long changed = 0;     // samples whose value changed its sign
    long long refused = 0;     // lines that no reader takes as a sample, left as they were
    long long tooLongLine = 0; // the first sample (counted from 1) that a minus sign would make
                               // too long to be read as one; 0 when there is none
};

// Toggles the sign of the value in every line that the readers of part files
// take as a sample (recording::readChannelLine); every other byte stays, and
// every other line stays as it is.
InvertedText invertValueColumn(const char *data, std::size_t size, std::string &out);

// Progress: (file count, files done so far, number of the file being worked on).
using Progress = std::function<void(int maximum, int current, int fileNumber)>;

struct Outcome
{
    Result result = Result::Inverted;
    int fileCount = 0;
    long long bytes = 0;             // bytes of the files rewritten
    long long refusedLines = 0;      // lines that hold no sample, left as they were
    QString failedPath;              // the part file that failed
    QString error;                   // "<file>: <reason>" for a failure
    std::vector<QString> files;      // the files selected (invertChannel)
    Settlement settled;              // what invertChannel settled before its run
};

// Rewrites the given files (all in one folder) as a group. The caller holds
// the folder and has settled it; invertChannel does both. A link or special
// file among them is refused before anything is written.
Outcome invertFiles(const std::vector<QString> &files, const Progress &progress = Progress());

// Holds the folder, settles it, then selectFiles and invertFiles. When an
// interrupted run cannot be settled nothing further is changed (WriteFailed,
// `settled` tells why). commit, when given, takes what the run does to the
// folder's index (its settling's mark, its own) for the run's.
Outcome invertChannel(const QString &folder, const std::vector<std::string> &stems,
                      const Progress &progress = Progress(), recording::IndexCommit *commit = nullptr);

// Finishes or undoes an inversion that was stopped part way in folder, so that each channel is wholly inverted or wholly not. With a complete
// journal the run is rolled forward (or back, when a step forward fails);
// without one nothing had been put in place, or the leftovers show which way
// (a journal lost). Only the program's own names in the folder are renamed
// or removed: part-file names, and the side files and the journal by the
// store's list of hidden names; a link is never followed.
// The caller holds the folder (recording::RecordingHold).
Settlement settleInterrupted(const QString &folder);

// The same for the opening of a recording: takes the hold itself (without
// removing orphan part files). A folder another job holds is left to that job,
// which settles it first: Nothing.
Settlement settleOnOpen(const QString &folder);

// A short text for the user saying which way a channel's interrupted
// inversion went; empty for Nothing.
QString settlementText(const Settlement &settlement);

// The journal's name in a recording folder.
const char *journalName();

} // namespace polarity
