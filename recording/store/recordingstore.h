#pragma once

#include <QByteArray>
#include <QString>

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
    // Syncs and closes the files, on several threads; the first failure is kept.
    void settle(std::vector<File> &files);
    void settleOne(const File &file);
    // The syncing thread: the files, then what came meanwhile.
    void syncMeanwhile(std::vector<File> &files);
    // Under m_earlierMutex.
    void joinEarlier();

    mutable std::mutex m_mutex;
    std::vector<File> m_files;
    std::mutex m_earlierMutex;
    std::thread m_earlier; // syncing files meanwhile
    bool m_syncing = false; // under m_mutex
    QString m_error;
    bool m_failed = false;
};

} // namespace recording::store
