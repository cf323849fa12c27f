#pragma once

#include "platform/filelock.h"
#include "platform/folderentries.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// The one place through which the jobs make, append to and replace the files
// of a recording folder, so that every job keeps the same rules:
// - a file is opened only as a plain file, never through a link;
// - the program's temporaries have hidden names of its own (".evrin-...") that
//   no user picks, and only those are ever taken for leftovers;
// - a file with more than one name (a hard link into an archive, a backup made
//   with "cp -al") is never changed in place: it gets a new file of its own,
//   and the other names keep their bytes;
// - a file goes in place under its name only whole and synced, and the
//   folder is synced after the rename.
class QFile;
struct stat;

namespace platform {
class FileReplacement;
}

namespace store {

// The one list of the hidden names the program gives entries of its own in a
// recording folder. Only a name that fits one of these exactly is ever
// settled, taken for a leftover or removed: a user's ".evrin-swap-mine" or
// "CHANNEL_1.0_0.polarity-new" is none of ours.
enum class OwnName {
    None,
    Temporary,       // ".evrin-new-<file>.<6 letters>": a new or rewritten file
    ImportFolder,    // ".evrin-import-<6 letters>": an import writing aside
    SwapFolder,      // ".evrin-swap-<6 letters>": a replacement under way
    SwapFolderBack,  // ".evrin-swap-<6 letters>-back": one taken back, on its way out
    Probe,           // ".evrin-write-<6 letters>": whether a folder takes files
    PolarityJournal, // ".evrin-polarity": the inversion's list of files
    PolarityNew,     // ".evrin-polarity-new-<part file>": a part file's rewrite
    PolarityOld,     // ".evrin-polarity-old-<part file>": a part file moved aside
    ExportSet,       // ".evrin-export-<6 letters>": an export's lock and journal (exportset.h)
    ExportFile       // ".evrin-export-<6 letters>-<n>[-old]": a file of an export
};
OwnName ownName(const QString &fileName);
bool isOwnHiddenName(const QString &fileName);

// A temporary file of ours: a job was stopped while it wrote it, or one is
// writing it still (isHeldByWriter).
bool isTemporaryName(const QString &fileName);

// The inversion's side file of a part file (PolarityNew or PolarityOld), and
// the part file a side name stands for (empty for any other name).
QString polaritySideName(const QString &partFileName, OwnName side);
QString partOfPolaritySide(const QString &fileName, OwnName side);
QString polarityJournalName();

// The hidden folders of an import and of a replacement under way, by their
// letters (".evrin-import-<letters>", ".evrin-swap-<letters>[-back]"), and
// the letters of such a name (empty for any other name).
QString importFolderName(const QString &letters);
QString swapFolderName(const QString &letters, bool back = false);
QString lettersOfOwnFolder(const QString &name);
// Six letters for a new hidden name.
QString newLetters();

// The names a recording gives its files: "Record.dat", "Dict.lib",
// "Config.ini", the old index "RECORD.REG" and the part files
// "CHANNEL_<n>[_<unit>].<level>_<part>". The fixed names in any case, as a
// card formatted by another system may write them.
bool isRecordingFileName(const QString &fileName);
// Of those, the ones a job rewrites in place of the old ("Record.dat",
// "Dict.lib", "Config.ini", "RECORD.REG"): any case.
bool isRewrittenFileName(const QString &fileName);

// What a change of the disk came to. Past its point of no return (the rename
// that puts a file in place, an unlink) a change is made whatever the disk
// says after it: a sync that fails then leaves it made but perhaps not
// durable, and it is reported so, never as not made (nor taken back).
// `error` names the failure: "<file>: <reason>".
struct Change
{
    enum Outcome {
        NotMade,        // the folder as it was
        Made,           // in place and on the disk
        MadeNotDurable  // in place; the disk reported an error after it
    };
    Outcome outcome = NotMade;
    QString error;
    bool made() const { return outcome != NotMade; }
    // Made and durable: what a caller that only asks "done?" wants.
    operator bool() const { return outcome == Made; }
};

// A temporary of ours beside target (".evrin-new-<name>.<6 letters>"), made
// new (never through a link) and open for writing, held while it is open:
// no other process takes it for a leftover until its writer is gone. -1 on
// failure, `error` receiving "<file>: <reason>".
int createTemporary(const QString &target, QString *tempPath, QString *error = nullptr);
// True while a writer has the temporary at path open.
bool isHeldByWriter(const QString &path);
// Renames a finished temporary (synced by its writer) over target, then
// syncs the folder; a link at target is replaced as an entry.
Change renameIntoPlace(const QString &temp, const QString &target, QString *error = nullptr);
// Removes an entry (a link goes as a link); true when it is gone.
bool removeEntry(const QString &path, QString *error = nullptr);
// Why nothing can be made in folder, in the system's words; empty when it can
// (tried with a probe of ours, made and removed at once).
QString unwritableReason(const QString &folder);
// Puts a folder's new and removed names on the disk.
bool syncFolder(const QString &folder, QString *error = nullptr);

// What stands at a path (links not followed): the one answer, with its
// predicates (missing(), plainFile(), shared(), notPlain()).
using Standing = platform::Standing;
Standing standingOf(const QString &path);

// The whole file, put in place of path (a new file, synced, renamed over it,
// the folder synced). A link or special file at path is refused; a file with
// other names keeps them with its old bytes. `error`: "<file>: <reason>".
Change replaceWhole(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// A file the user chose (an export, a picture, a report, a workspace), put
// in place whole as replaceWhole does; a link the user made at the name is
// followed, as a save dialog follows it, and the file behind it replaced.
Change replaceUsersFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Opens a plain file for reading (never a link, a pipe or a device). -1 on
// failure; `error` receives "<file>: <reason>".
int openPlain(const QString &path, QString *error = nullptr);

// How a file to be read is reached: a recording's own files only as plain
// files; a file the user chose (a table or trace to import, a DBC, a
// workspace, a description file) also through a link the user made there.
// Neither is ever a pipe, a device or a folder (a pipe would block the reader).
// UsersStream: a file the user chose to import, read once from its start to
// its end: a plain file or a pipe (whose open waits for its writer, as the
// user asked to read it), through a link too; never a device or a folder.
enum class Reach { OwnFile, UsersFile, UsersStream };
// Opens a file for reading. -1 on failure; `error`: "<file>: <reason>".
int openForReading(const QString &path, Reach reach, QString *error = nullptr);
// The same as an open QFile (its errorString() empty) or nullptr.
std::unique_ptr<QFile> openFile(const QString &path, Reach reach, QString *error = nullptr);
// The same as a stdio stream ("rb") or nullptr.
std::FILE *openStream(const QString &path, Reach reach, QString *error = nullptr);
// Every byte of the file.
bool readWhole(const QString &path, QByteArray *bytes, Reach reach, QString *error = nullptr);

// Cuts a plain file of ours that has no other name back to its first `size`
// bytes (an append taken back: that needs no room on a full disk, where a
// rewrite would fail) and syncs it. False when nothing was cut: a link, a
// file with other names, a missing one. *synced: false when it was cut but
// the sync failed.
bool cutBack(const QString &path, qint64 size, bool *synced, QString *error = nullptr);

// Files of ours renamed within one folder and made durable together: each
// rename over what stands at its new name, the folder synced once by sync().
// A rename that takes a name an earlier one freed (in any case, as a card
// compares names) waits until the earlier one is on the disk (the folder
// synced first): a file system may write renames out of order, and the
// later one alone would have replaced a file. The same rule, and the same
// list, as every other rename of the store.
class FolderRenames
{
public:
    explicit FolderRenames(const QString &folder) : m_folder(folder) {}
    // Names in the folder. `error`: "<file>: <reason> (rename)".
    bool rename(const QString &fromName, const QString &toName, QString *error = nullptr);
    // Puts the renames so far on the disk.
    bool sync(QString *error = nullptr);

private:
    QString m_folder;
    bool m_pending = false;
};

// Adds bytes at the end of a file of ours and syncs it. A missing file is
// made; a file with other names is first given a copy of its own in its
// place, so that they keep their bytes; a link or special file is refused.
// Made once the bytes are written; a failed sync after that leaves them
// there (MadeNotDurable).
Change appendWhole(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Gives the name a file of its own: the bytes of the file at path (a plain
// file that has other names too) are copied into a new file, which is synced
// and renamed over the name, the folder synced. Answers the new file open for
// writing at its end, or -1 (the file as it was; `error` says why).
int separateForAppend(const QString &path, QString *error = nullptr);

// Removes a plain file of ours from its folder (never what a link points
// at) and syncs the folder; a missing file counts as removed. `error`:
// "<file>: <reason>".
Change removeOwn(const QString &path, QString *error = nullptr);
// Moves a plain file of ours aside, beside it, under the first free name of
// path + suffix, path + suffix + "2", ... (never over anything), and syncs
// the folder. The name it got; empty when it could not be moved. Moved but
// the folder's sync failed: the name, and `error` says why.
QString moveAside(const QString &path, const QString &suffix, QString *error = nullptr);

// Syncs a file written through a descriptor the store answered (a temporary
// from createTemporary), before it is renamed into place; the file stays
// open. `error`: "<file>: <reason> (fsync)".
bool syncWritten(int fd, const QString &shownPath, QString *error = nullptr);
// Starts writing a finished file's data to the disk without waiting, so that
// the sync before its rename finds little left to do.
void startWriteBack(int fd);

// Held while a file that several windows read, merge and replace is read,
// merged and replaced (a lock file beside it); it also removes the
// temporaries a stopped replacement of that file left.
using FileLock = platform::FileLock;

// A private folder of the program's own for files another program reads or
// writes (a converter that works from file to file): made new under the
// system's temporary folder, removed with everything in it when this goes.
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    bool isValid() const;
    // Why it could not be made.
    QString errorString() const;
    QString filePath(const QString &name) const;
    // A file or folder of its own under name; `error`: "<file>: <reason>".
    bool write(const QString &name, const QByteArray &bytes, QString *error = nullptr);
    bool makeFolder(const QString &name, QString *error = nullptr);
    // A plain file under name, as another program left it.
    bool read(const QString &name, QByteArray *bytes, QString *error = nullptr);

private:
    struct Folder;
    std::unique_ptr<Folder> m_folder;
};

// A file made new beside its place under a temporary name of ours (O_EXCL,
// never through a link) and put in place only when every byte was written and
// synced; the destructor discards an unfinished one.
class NewFile
{
public:
    enum Publish {
        Replacing,          // over what stands at the name (a file of ours)
        OnlyWhereNothingIs, // fails when anything came to stand at the name meanwhile
        ReplacingUsersFile  // a file the user chose: a link there is followed
    };
    NewFile(const QString &path, Publish how);
    ~NewFile();
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;

    bool open();
    bool write(const char *data, qint64 size);
    bool write(const QByteArray &bytes) { return write(bytes.constData(), bytes.size()); }
    // Syncs, closes and renames the file into place, then syncs the folder.
    bool publish();
    void discard();

    QString path() const { return m_path; }
    // "<file>: <reason>", empty while nothing failed.
    QString errorString() const;
    // Nothing was published because something stood at the name
    // (OnlyWhereNothingIs).
    bool wasInTheWay() const { return m_inTheWay; }
    // publish() went past its rename: the file stands at the name, even
    // where the folder's sync after it failed (errorString() says so).
    bool inPlace() const;

private:
    QString m_path;
    std::unique_ptr<platform::FileReplacement> m_file;
    bool m_inTheWay = false;
};

// The files a job has written and closed whose data is still on its way to
// the disk. Each one's write-back is started as it is handed over, without
// waiting: the thread that closed it goes on at once. The job waits for all
// of them once, at its commit, before the folder sync and the index that
// name them; only then are they closed. Threads may hand files over at once.
class WriteBack
{
public:
    WriteBack();
    // Closes what was never waited for (after the syncs under way): a job
    // that did not commit publishes nothing, and its files are removed or
    // taken for leftovers.
    ~WriteBack();
    WriteBack(const WriteBack &) = delete;
    WriteBack &operator=(const WriteBack &) = delete;

    // Takes over fd, open on a file of ours that was written (shownPath names
    // it in an error). Once a few files are held, they are synced and closed
    // on a thread of its own meanwhile, so that the disk's work is spread
    // over the job, and a job never runs out of descriptors.
    void add(int fd, const QString &shownPath);
    // Syncs every file handed over and closes it. False when any sync or
    // close failed since the last wait, now or on the way; `error`:
    // "<file>: <reason> (fsync)".
    bool waitAll(QString *error = nullptr);
    // The files held now and not yet being synced.
    int held() const;
    // Files held before they are synced meanwhile, and at most while the
    // syncing thread is busy (then the lane that hands one more waits).
    static constexpr int kBatch = 16;
    static constexpr int kMostHeld = 256;
    // Syncs at once: each ends with a flush of the disk's cache, and syncs
    // under way together share the flushes.
    static constexpr int kSyncThreads = 16;

private:
    struct File
    {
        int fd;
        QString shownPath;
    };
    struct Batch;
    // Syncs and closes the files, on several threads; the first failure is kept.
    void settle(std::vector<File> &files);
    void settleOne(const File &file);
    // Settles the batch's files not yet taken by another thread.
    void settleFrom(Batch &batch);
    // The syncing thread: the files, then what came meanwhile.
    void syncMeanwhile(std::vector<File> &files);
    // Under m_earlierMutex.
    void joinEarlier();
    // The helpers' loop: files of any batch under way.
    void help();
    void stopHelpers();

    mutable std::mutex m_mutex;
    std::vector<File> m_files;
    std::mutex m_earlierMutex;
    std::thread m_earlier; // syncing files meanwhile
    bool m_syncing = false; // under m_mutex
    QString m_error;
    bool m_failed = false;

    // Threads that help settle, made once for the job: a thread made for
    // every batch cost a stack, a clone and the flushes of its address
    // space's translations on every core the job runs on.
    std::mutex m_helpMutex;
    std::condition_variable m_helpWanted, m_helpDone;
    std::vector<Batch *> m_batches; // under way, under m_helpMutex
    std::vector<std::thread> m_helpers;
    bool m_helpersStop = false;
};

// ---- Looking at a recording folder without changing it (the loaders) ----
// Thin and cheap: a loader asks these about thousands of part files. The
// names in a folder and what stands at a path: see storeentries.h.

// Which file stands at a path, and as what (the entry itself, a link not
// followed): a file put in its place, or rewritten, has another identity.
using FileIdentity = platform::FileIdentity;
FileIdentity identityOf(const QString &path);
// Anything at all stands at path (a link counts, followed or not).
inline bool isPresent(const QString &path)
{
    return standingOf(path).present();
}
// A folder, or a link to one, stands at path.
bool isFolder(const QString &path);
// The entry itself when it is a plain file (links not followed), with its
// status; false for anything else.
bool plainFileStatus(const QString &path, struct stat *status);
// For each of names, whether a plain file or a link to one stands under it
// in folder. The folder is listed once, whatever the number of names; only
// when it cannot be listed is each name looked at on its own.
std::vector<bool> filesPresent(const QString &folder, const QStringList &names);

} // namespace store
