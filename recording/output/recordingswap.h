#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Replacing a recording by a new one without a moment in which neither is
// whole, and settling a replacement that a kill or a failed rename stopped.
//
// The new recording is written into a hidden folder inside the recording
// folder, ".evrin-import-<6 letters>", made with an empty ".earlier" folder
// inside before the import starts, so that no room is needed later. Once the
// import is complete the swap runs by renames only:
//   1. the folder becomes ".evrin-swap-<same letters>": complete, going in;
//   2. the earlier recording's files move into its ".earlier": raw-log
//      copies first, then the index, then the rest;
//   3. ".earlier" becomes ".replaced": every earlier file is out;
//   4. the new files move into the recording folder, "Record.dat" last;
//   5. the swap folder, with the earlier recording in it, is removed.
// Every file is synced before it moves and every folder after names came or
// went, so a power cut leaves what a kill at that step would: nothing of the
// earlier recording is removed before the new one is on the disk.
// What stands on the disk after a stop at any step says which way to go: a
// swap folder still holding the new "Record.dat" goes forward when the
// recording folder has no index any more and back when it has; one without
// it was complete and is only removed. A swap taken back is renamed
// ".evrin-swap-<letters>-back" before it is removed, so that a stop while it
// goes is not taken for a completed one.
namespace recording {

// A name that a recording gives its files: "Record.dat", "Dict.lib",
// "Config.ini", the old index "RECORD.REG" (any case) and the part files
// "CHANNEL_<n>[_<unit>].<level>_<part>". A user's "notes.ini" or "data.dat" is
// none of them.
bool isRecordingFileName(const QString &fileName);

// The raw-log copy that the CAN-trace import writes beside its recording:
// "<trace>d.log" starting with the records that import writes first.
bool isRawLogCopy(const QString &path);

// Names of the recording files directly in folder (visible files and links
// to files), the raw-log copies included.
QStringList recordingFilesIn(const QString &folder);

// Removes the recording files of folder, except keep (the file about to be
// imported, which may be such a copy), the index first, so that a stop half
// way never leaves an index naming removed files; answers the names that
// could not be removed (empty when all went). remove defaults to the store's
// removal of the entry (a link goes as a link).
QStringList removeRecordingFiles(const QString &folder,
                                 const std::function<bool(const QString &)> &remove = nullptr,
                                 const QString &keep = QString());

// True when folder holds "Record.dat" or "RECORD.REG" (any case).
bool hasRecordingIndex(const QString &folder);

// True when folder holds the hidden folder of a replacement that was stopped
// half way (settleInterruptedSwaps puts one of the recordings back).
bool hasInterruptedSwap(const QString &folder);

// The folder a replacing import writes into; empty path with `error` (the
// system's reason) when it cannot be made, e.g. on a full disk.
struct AsideFolder
{
    QString path;
    QString error;
};
AsideFolder makeAsideFolder(const QString &folder);

// Removes an aside folder made by makeAsideFolder (or a swap folder), never
// anything else: the path must name one of ours directly inside a folder.
bool discardAsideFolder(const QString &aside, QString *error = nullptr);

struct RecordingSwap
{
    enum Outcome {
        Replaced, // the new recording is in place
        Kept,     // the earlier recording stayed whole; the new one was discarded
        Broken    // stopped half way and could not go back: the next open or job settles it
    };
    Outcome outcome = Replaced;
    QStringList failed; // names that could not be moved, or that stayed behind
    QString error;      // the system's reason for the first failure
};

// Puts the complete recording written in aside in place of folder's earlier
// one, as described above. keep: a file of the folder that is not part of the
// earlier recording although it looks so (the file being imported).
RecordingSwap swapInRecording(const QString &folder, const QString &aside, const QString &keep = QString());

// What settling an interrupted replacement did.
struct SwapSettlement
{
    enum Result {
        Nothing,       // no interrupted replacement
        Finished,      // the new recording was in place; the earlier one was still to be removed
        RolledForward, // the new recording was put in place
        RolledBack,    // the earlier recording stays; the new one was discarded
        Stuck          // could not be settled: `path` and `error` say where and why
    };
    Result result = Nothing;
    // Settled (result says which way), but its hidden folder `path` could
    // not be removed: `error` says why; the next open or job tries again.
    bool leftOver = false;
    QString path;
    QString error;
};

// Settles every interrupted replacement in folder, and takes back an import
// stopped after its new recording was complete but before its swap began
// (said as a swap taken back: the earlier recording is unchanged). The caller
// holds the folder (RecordingHold), so no import of another job is in the
// middle of it.
SwapSettlement settleInterruptedSwaps(const QString &folder);

// What stopped jobs left in a recording folder that is the program's own:
// unfinished imports' hidden folders (a complete one is the settlement's) (a swap's is never one: it may hold the
// only copy of a recording and goes only by its settlement), the hidden temporary files of a new or
// rewritten file (".evrin-new-..."), the writability probes, and part files
// that no index lists (a derived job killed before its index). Nothing else
// counts: a user's "Record.dat.backup" or "Dict.lib.230101" stays. The part
// files of a folder without an index, or with one that lists no channel, are
// an interrupted recording, not leftovers.
struct Leftovers
{
    QStringList names; // relative to the folder
    qint64 bytes = 0;
    bool isEmpty() const { return names.isEmpty(); }
};
Leftovers findLeftovers(const QString &folder);
// Removes them (the caller holds the folder) and the dictionary lines of the
// part files removed; false when something stayed.
bool removeLeftovers(const QString &folder, const Leftovers &leftovers);

} // namespace recording
