#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>
#include <string>

struct stat;

namespace platform {

// The calls that look at what stands at a path without changing anything.
// Tests put a double in their place to see what a step looks at; the program
// uses the system's.
class EntryStatusCalls
{
public:
    virtual ~EntryStatusCalls() = default;
    virtual int lstat(const char *path, struct stat *st);
    // Follows links.
    virtual int stat(const char *path, struct stat *st);
};

// The calls in use; `calls` = nullptr restores the system's. The caller keeps
// the object alive while it is installed.
EntryStatusCalls &entryStatusCalls();
void setEntryStatusCalls(EntryStatusCalls *calls);

// The names of the entries directly in folder, "." and ".." left out, sorted
// as QDir::Name sorts them. Only the folder is read: nothing about the
// entries is looked at, so a folder of thousands of part files costs a few
// reads. Empty when the folder cannot be read.
QStringList entryNames(const QString &folder);

// True when a plain file, or a link to one, stands at path (what QDir::Files
// lists).
bool isFileOrLinkToFile(const QString &path);

// The one answer to "what stands at this path": the entry itself, a link
// reported as a link, not followed, and for a plain file how many names
// (hard links) it has: more than one when an archive or a backup ("cp -al",
// "rsync --link-dest") shares it.
struct Standing
{
    enum Kind { Missing, File, Folder, Link, Other };
    Kind kind = Missing;
    int names = 0; // a plain file's names; 0 for anything else

    bool missing() const { return kind == Missing; }
    bool present() const { return kind != Missing; }
    bool plainFile() const { return kind == File; }
    // A plain file that other names share.
    bool shared() const { return kind == File && names > 1; }
    // There, but no plain file: a link, a folder, a pipe or a device.
    bool notPlain() const { return kind != Missing && kind != File; }
    bool operator==(Kind k) const { return kind == k; }
    bool operator!=(Kind k) const { return kind != k; }
};
Standing standingAt(const QString &path);

// How many names the open plain file has; 0 when it is no plain file.
int plainFileNames(int fd);

// Opens a file for reading only when it is a plain file. A link, a FIFO, a
// device or a folder is refused at once (a FIFO would block the reader until
// somebody writes into it). -1 on failure; `error` receives "<file>: <reason>".
int openPlainFile(const QString &path, QString *error = nullptr);
// The same as a stdio stream, "rb".
std::FILE *fopenPlain(const QString &path, QString *error = nullptr);

// fopen for a path as the system and the user named it.
std::FILE *fopenPath(const QString &path, const char *mode);

// Makes path a new, empty file open for writing (0666 less the umask). What
// stands there already, a stale file or a link, is removed first as an entry
// of the folder: the file a link points to is never touched. A folder in the
// way fails. -1 on failure, with `error` as above.
int createFreshFile(const QString &path, QString *error = nullptr);

// Removes a folder and everything in it without following a link: links
// inside are removed as links, and a path that is itself a link, an empty
// path or a relative one (QDir("") is the working directory) is refused.
// False when anything stayed; `error` names the first thing that did.
bool removeFolderTree(const QString &path, QString *error = nullptr);

// The bytes the files under a folder take, links not followed.
qint64 folderTreeBytes(const QString &path);

// Which file stands at a path, and as what: a file replaced by another one,
// or rewritten, has another identity (the entry itself, links not followed).
struct FileIdentity
{
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    bool operator==(const FileIdentity &o) const
    {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size
            && modifiedNs == o.modifiedNs;
    }
    bool operator!=(const FileIdentity &o) const { return !(*this == o); }
};
FileIdentity fileIdentity(const QString &path);

} // namespace platform
