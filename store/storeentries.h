#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>

// The store's calls on the entries of a recording folder beyond whole files:
// looking at them, moving them, the files a job writes part by part, and the
// hidden folders of its own. Every rename of a job goes through moveEntry, so
// that a rename that takes a name another rename freed waits until that one
// is on the disk (a file system may write renames out of order: a FAT card
// could keep the second alone after a power cut). Failures leave errno set
// and `error` saying "<path>: <reason>".
namespace store {

// What stands at a path itself: standingOf (recordingstore.h).
// A plain file, or a link to one, stands at path.
bool isFileOrLinkToFile(const QString &path);
// The names in folder, sorted, "." and ".." left out; only the folder is
// read. Empty when it cannot be read.
QStringList entryNames(const QString &folder);
// The bytes the files under path take (itself when a file), links not followed.
qint64 bytesUnder(const QString &path);

// Renames an entry (a link goes as a link) over what stands at `to`. A name
// freed by an earlier rename is taken only once that rename is on the disk:
// its folders are synced first. syncFolder (recordingstore.h) makes renames
// into and out of a folder durable.
bool moveEntry(const QString &from, const QString &to, QString *error = nullptr);
// The data of the plain file at path on the disk (a link is not followed).
bool syncFile(const QString &path, QString *error = nullptr);

// A hidden folder of ours, readable by its owner only; fails with EEXIST
// when anything stands there.
bool makeOwnFolder(const QString &path, QString *error = nullptr);
// Removes an empty folder; a missing one counts as removed.
bool removeEmptyFolder(const QString &path, QString *error = nullptr);
// Removes a folder of ours and everything in it, links inside as links; a
// link, a relative or an empty path is refused.
bool removeFolderTree(const QString &path, QString *error = nullptr);

// A file of a recording written part by part (a part file, a rewrite beside
// one): path made a new, empty file open for writing. What stands there
// already, a stale file or a link, goes as an entry first; the file a link
// names is never touched; a folder there fails. -1 on failure.
int createFresh(const QString &path, QString *error = nullptr);
// The same, written whole with bytes, synced and closed.
bool writeFresh(const QString &path, const char *data, std::size_t size, QString *error = nullptr);
// Opens a plain file of ours for appending, never through a link; a missing
// one is made (`made` says so). -1 on failure.
int openForAppend(const QString &path, bool *made = nullptr, QString *error = nullptr);
// Adds a line to a file of ours that must be there already (a journal), and
// syncs it; a missing file is not made.
bool appendToExisting(const QString &path, const QByteArray &bytes, QString *error = nullptr);
// How many names the open plain file has (hard links); 0 for anything else.
int namesOf(int fd);
// Every byte to fd; a disk that takes nothing more without an error fails
// with ENOSPC.
bool writeAll(int fd, const char *data, std::size_t size);
// Syncs and closes fd (always closed); `error` names shownPath.
bool closeSynced(int fd, const QString &shownPath, QString *error = nullptr);
// Moves the modification time of a plain file of ours on (later than it was,
// even where the clock ticks coarsely), its bytes untouched: another window
// notices the recording changed.
bool markModified(const QString &path, QString *error = nullptr);
// Syncs every folder named, all of them even after a failure; `error`: the
// first failure.
bool syncFolders(const QStringList &folders, QString *error = nullptr);

} // namespace store
