#pragma once

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <memory>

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
namespace platform {
class FileReplacement;
}

namespace recording::store {

// A name the program gives an entry of its own in a recording folder (its
// import and swap folders, journal, probes and temporaries).
bool isOwnHiddenName(const QString &fileName);

// A temporary file of ours: a job was stopped while it wrote it.
bool isTemporaryName(const QString &fileName);

// What stands at a path (links not followed).
enum class Standing {
    Missing,
    OneName,   // a plain file with one name
    MoreNames, // a plain file that has other names too (hard links)
    NotPlain   // a link, a folder, a pipe or a device
};
Standing standingOf(const QString &path);

// The whole file, put in place of path (a new file, synced, renamed over it,
// the folder synced). A link or special file at path is refused; a file with
// other names keeps them with its old bytes. `error`: "<file>: <reason>".
bool replaceWhole(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Adds bytes at the end of a file of ours and syncs it. A missing file is
// made; a file with other names is first given a copy of its own in its
// place, so that they keep their bytes; a link or special file is refused.
bool appendWhole(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Gives the name a file of its own: the bytes of the file at path (a plain
// file that has other names too) are copied into a new file, which is synced
// and renamed over the name, the folder synced. Answers the new file open for
// writing at its end, or -1 (the file as it was; `error` says why).
int separateForAppend(const QString &path, QString *error = nullptr);

// Removes a plain file of ours from its folder (never what a link points
// at) and syncs the folder; a missing file counts as removed. `error`:
// "<file>: <reason>".
bool removeOwn(const QString &path, QString *error = nullptr);
// Moves a plain file of ours aside, beside it, under the first free name of
// path + suffix, path + suffix + "2", ... (never over anything), and syncs
// the folder. The name it got; empty when it could not be moved.
QString moveAside(const QString &path, const QString &suffix, QString *error = nullptr);

// A file made new beside its place under a temporary name of ours (O_EXCL,
// never through a link) and put in place only when every byte was written and
// synced; the destructor discards an unfinished one.
class NewFile
{
public:
    enum Publish {
        Replacing,         // over what stands at the name (a file of ours)
        OnlyWhereNothingIs // fails when anything came to stand at the name meanwhile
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

private:
    QString m_path;
    std::unique_ptr<platform::FileReplacement> m_file;
    bool m_inTheWay = false;
};

} // namespace recording::store
