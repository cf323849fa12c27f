#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Files an export writes that go in place all or none (a trace and its DBC
// file, the text files of a split export, DIAdem's header and data files),
// however many there are:
// - a set file of ours in the folder (".evrin-export-<letters>"), made
//   first and locked while the export lives: every new file of the set
//   (".evrin-export-<letters>-<n>") is held by it, with no descriptor of its
//   own kept open, so that no other window takes one for a leftover;
// - every new file is written and synced; then the set file receives the
//   journal (the names, and whether an earlier file stood at each) and is
//   synced with the folder;
// - the earlier files go aside (".evrin-export-<letters>-<n>-old"), the
//   folder is synced, the new ones take their names, the folder is synced,
//   and only then the earlier files and the set file are removed.
// Renames only: no atomic exchange or hard link is needed (a FAT card).
// Whoever finds a set file nobody holds (the next export into the folder, the
// next opening of a recording, the next job on it) settles it: a whole
// journal puts the new set in place, one marked as taken back or never
// finished puts the earlier set back; what the stopped export left goes.
namespace store {

class ExportSet
{
public:
    enum Reach {
        OwnName,  // a name the user did not pick: a link or special file there is refused
        UsersName, // the file the user chose: a link the user made there is followed
        AnyEntry   // a name the program gives in the user's folder: what stands
                   // there (a link too, never followed) is replaced as an entry
    };
    enum Outcome {
        Committed,    // the new set is in place
        CommittedNotDurable, // in place, but the disk reported an error after
                             // the renames (errorString()); the journal stays
                             // for the next settlement of the folder
        NotCommitted, // nothing changed: the earlier files are as they were
        Unsettled     // the earlier set could not yet be put back whole; the next
                      // settlement of the folder does it (the journal stays)
    };

    ExportSet();
    // Discards a set not committed.
    ~ExportSet();
    ExportSet(const ExportSet &) = delete;
    ExportSet &operator=(const ExportSet &) = delete;

    // A new file of the set, to be put at path: open for writing until
    // finish(). Its folder's stopped sets are settled first. -1 on failure
    // (errorString(), failedPath()).
    int add(const QString &path, Reach reach);
    // Every byte, through the store's calls.
    bool write(int member, const char *data, qint64 size);
    // Done with the member: its data starts on its way to the disk and its
    // descriptor is handed over, to be synced and closed in batches.
    bool finish(int member);

    // Puts every file in place, or none.
    Outcome commit();
    // Removes the new files; the earlier ones stay as they were.
    void discard();

    // "<file>: <reason>" of the first failure.
    QString errorString() const { return m_error; }
    // The file the failure concerns (a target path).
    QString failedPath() const { return m_failedPath; }
    // After NotCommitted: new files had been put in place and were taken back.
    bool tookBack() const { return m_tookBack; }
    // The target paths, in the order added.
    QStringList paths() const;
    int count() const { return int(m_members.size()); }

    // What a settlement of a folder found and did.
    enum Settled { Nothing, RolledForward, RolledBack, Removed, CouldNotFinish };
    struct Settlement
    {
        Settled what = Nothing;
        QString error;
    };
    // Settles every set in folder that no export holds.
    static Settlement settleFolder(const QString &folder);

    // The names: the set file, and a new or earlier file of a set.
    static bool isSetFileName(const QString &name);
    static bool isMemberName(const QString &name);
    // A member file is still needed (its set file stands beside it: held by
    // a running export, or to be settled); without one it is a leftover.
    static bool isMemberNeeded(const QString &folder, const QString &name);

private:
    struct Member;
    struct Folder;
    bool fail(const QString &path, const QString &reason);
    bool failErrno(const QString &path, int why, const char *what = nullptr);
    // The folder's set file, made when the first file there is added.
    Folder *folderFor(const QString &folder, const QString &shown);
    bool rollBack(QString *error);
    void release();

    QString m_letters;
    std::vector<std::unique_ptr<Member>> m_members;
    std::vector<std::unique_ptr<Folder>> m_folders;
    struct Pending;
    std::unique_ptr<Pending> m_pending;
    QString m_error;
    QString m_failedPath;
    bool m_journalWritten = false;
    bool m_done = false;
    bool m_tookBack = false;
};

} // namespace store
