#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>
#include <time.h>

namespace platform {

// Every call that changes a file or a folder on the disk passes here: the
// program's one seam to the disk. Tests put a double in its place (a disk
// that takes K bytes and then no more, an fsync, a rename or a create that
// fails); the program uses the system's. Nothing that writes goes around it.
class FileWriteCalls
{
public:
    virtual ~FileWriteCalls() = default;
    virtual ssize_t write(int fd, const void *data, size_t size);
    // A file's data, or a folder's names (fd open on a folder), to the disk.
    virtual int fsync(int fd);
    // Starts writing the file's data to the disk and returns at once; an
    // fsync later only waits for what is still under way. Advisory: a file
    // system that cannot start it (or a double) loses nothing by a no-op.
    virtual int startWriteBack(int fd);
    // The steps of a swap or a commit that renames files one by one, and the
    // folders and truncations they need.
    virtual int rename(const char *from, const char *to);
    // A rename that fails with EEXIST when something stands at `to` already
    // (a file of the user's that appeared meanwhile is never replaced).
    virtual int renameNoReplace(const char *from, const char *to);
    // Swaps the two names in one step; EINVAL where the file system has no
    // such exchange (the callers then take another way).
    virtual int exchange(const char *a, const char *b);
    virtual int mkdir(const char *path, mode_t mode);
    virtual int ftruncate(int fd, off_t length);
    // The lock a read, merge and replacement of a file is held under (FileLock).
    virtual int flock(int fd, int operation);
    // Makes a new file, open for writing (O_CREAT | O_EXCL, never through a
    // link): where a temporary starts, and what tells whether a folder takes
    // files at all.
    virtual int create(const char *path, mode_t mode);
    // Opens a file for writing without making it new: the append and
    // truncate opens of a file there already, a lock file's open (O_CREAT
    // without O_EXCL). flags as open(2) takes them.
    virtual int openForWriting(const char *path, int flags, mode_t mode = 0);
    // A second name for a file (fails with EEXIST where anything stands).
    virtual int link(const char *from, const char *to);
    // Removals: what a power cut may undo until the folder is synced, and what
    // must wait until the files that replace them are on the disk.
    virtual int unlink(const char *path);
    virtual int rmdir(const char *path);
    // The same within the folder open as dirFd (flags: AT_REMOVEDIR or 0).
    virtual int unlinkat(int dirFd, const char *name, int flags);
    // A new file given the mode and owner of the one it replaces.
    virtual int fchmod(int fd, mode_t mode);
    virtual int fchown(int fd, uid_t owner, gid_t group);
    // A file's times (futimens(2)): how another window notices a change.
    virtual int futimens(int fd, const struct timespec times[2]);
};

// A failed fchmod or fchown that only says the file system keeps no modes or
// owners (a FAT card, a root-squashing share): nothing of the disk failed.
bool keepsNoModes(int error);

// The calls in use; `calls` = nullptr restores the system's. The caller keeps
// the object alive while it is installed.
FileWriteCalls &fileWriteCalls();
void setFileWriteCalls(FileWriteCalls *calls);

// Why nothing can be made in folder, in the system's words ("Permission
// denied", "Read-only file system"); empty when it can. Tried with a
// temporary of our own, made and removed at once, not guessed from the
// permission bits (root, ACLs and shares mounted read-only differ).
QString unwritableReason(const QString &folder);

// The names of the program's temporary files: hidden, in a namespace no user
// picks (".evrin-new-<file name>.<6 letters>"), so that a user's
// "Record.dat.backup" or "Dict.lib.230101" is never taken for one of ours.
bool isTemporaryName(const QString &fileName);
// One of those made by a replacement of the file named `target` (a name
// without folder), as createTemporaryBeside names it.
bool isTemporaryNameOf(const QString &fileName, const QString &target);

// Makes a new temporary file beside `target` under such a name, open for
// writing (0666 less the umask): O_EXCL, never through a link. The file is
// held (an advisory lock on its descriptor) while it is open, so that no
// other process takes it for a leftover (isHeldByWriter). -1 on failure,
// `error` receiving "<file>: <reason>"; `tempPath` receives its path.
int createTemporaryBeside(const QString &target, QString *tempPath, QString *error = nullptr);

// True while a writer still has the temporary file at path open: it is no
// leftover yet. Links are not followed.
bool isHeldByWriter(const QString &path);

// Puts a folder's new and removed names on the disk. File systems that cannot
// sync a folder (they say so with EINVAL), and a folder this user may write
// but not read, count as synced.
bool syncFolder(const QString &folder, QString *error = nullptr);

// Opens the plain file at path for appending, never through a link; a
// missing one is made (`made` says so). -1 on failure, `error` receiving
// "<file>: <reason>".
int openForAppend(const QString &path, bool *made = nullptr, QString *error = nullptr);

// Gives the name a file of its own: the bytes of the plain file at path are
// copied into a new file beside it (mode kept), which is synced and renamed
// over the name, and the folder synced; any other name of the old file keeps
// it as it was. Answers the new file open for writing at its end, or -1 with
// the file as it was (`error` says why).
int separateFile(const QString &path, QString *error = nullptr);

// Past a file-size limit the system sends SIGXFSZ, whose default ends the
// program; ignored, the write fails with EFBIG and is reported like a full
// disk. Looked at before every write of a file: something may have put the
// default back.
void ignoreFileSizeSignal();

// Every byte to fd through fileWriteCalls(): short counts are continued, an
// interrupted call is tried again. A write that makes no progress without an
// error (a full tmpfs or card) fails with ENOSPC and sets *stalled.
bool writeAll(int fd, const char *data, size_t size, bool *stalled = nullptr);

// Writes every byte to fd through fileWriteCalls(), syncs and closes it.
// `error` names shownPath.
bool writeSyncClose(int fd, const QByteArray &bytes, const QString &shownPath, QString *error = nullptr);

// Syncs the data of the plain file at path (opened without following a link);
// false when it cannot be opened or synced. A file written by another job or
// an earlier version is made durable before it is published or moved.
bool syncFile(const QString &path, QString *error = nullptr);

// Closes a file descriptor that one of these calls answered.
void closeFile(int fd);

// Replaces a file as a whole: the bytes go into a temporary file in the same
// folder, every byte is written (short counts are continued; a write that
// makes no progress or fails is an error), the file is synced and closed, and
// only then renamed over the target and the folder synced. On any failure the
// temporary file is removed and the old file is left as it was. A target that
// exists keeps its permissions; a symbolic link is followed, so the file it
// points to is replaced, unless the file is one of a recording's own
// (setOwnFile): then a link, or anything but a plain file, is refused.
//
//     FileReplacement out(path);
//     if (!out.open() || !out.write(bytes) || !out.commit())
//         report(out.errorString());   // "<file>: <reason>"
//
// Nothing is replaced unless commit() is reached; the destructor discards.
class FileReplacement
{
public:
    explicit FileReplacement(const QString &path);
    ~FileReplacement();
    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;

    // A file of the program's own in a folder it keeps (a recording's index,
    // dictionary or stored view): never written through a link. Before open().
    void setOwnFile(bool own) { m_ownFile = own; }
    // Puts the file in place only where nothing stands at its name: what is
    // there already, or comes to be there before the commit, is never
    // replaced (inTheWay()). Before open().
    void setOnlyWhereNothingIs(bool only) { m_onlyWhereNothingIs = only; }

    bool open();
    bool write(const char *data, qint64 size);
    bool write(const QByteArray &bytes) { return write(bytes.constData(), bytes.size()); }
    bool commit();
    // The new file stands at the name: commit() went past its rename, even
    // where it then failed (the folder's sync): the change is made but may
    // not be durable.
    bool inPlace() const { return m_inPlace; }
    // Removes the temporary file; the target stays as it was.
    void discard();

    bool isOpen() const { return m_fd >= 0; }
    QString path() const { return m_path; }
    // "<file in native form>: <reason>", empty while nothing failed.
    QString errorString() const { return m_error; }
    // Nothing was replaced because something stood at the name
    // (setOnlyWhereNothingIs).
    bool inTheWay() const { return m_inTheWay; }

private:
    bool fail(const QString &reason);
    bool failErrno(const char *what, int error);
    bool flushBuffer();
    bool writeOut(const char *data, size_t size);

    QString m_path;
    QByteArray m_target;   // the file replaced, encoded for the system
    QByteArray m_temp;     // the temporary file beside it
    bool m_inPlace = false;
    QByteArray m_buffer;
    QString m_error;
    int m_fd = -1;
    bool m_failed = false;
    bool m_ownFile = false;
    bool m_onlyWhereNothingIs = false;
    bool m_inTheWay = false;
};

// The whole file in one call; `error`, when given, receives "<file>: <reason>",
// or is emptied on success.
bool replaceFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);
// The same for a file of the program's own (FileReplacement::setOwnFile).
bool replaceOwnFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace platform
