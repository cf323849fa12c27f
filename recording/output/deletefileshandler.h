#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace recording {
class IndexCommit;
}

// Removing channels from a recording folder: their part files of every level
// and their entries in "Record.dat" and "Dict.lib".

struct ChannelToDelete
{
    QString fileStem;    // base name of its part files ("CHANNEL_3" or "CHANNEL_3_V")
    QString sectionName; // "CHANNEL_3"
    QString numberText;  // "3"
};

struct ChannelDeletionResult
{
    int error = 0;            // DeleteFilesHandler's error codes
    QStringList leftoverFiles; // part files that could not be removed
    bool indexChanged = false; // "Record.dat" no longer lists the channels
    // The deletion was made, but the disk reported this after its change took
    // effect (a sync): "<file>: <reason>" (error DiskError).
    QString diskError;
};

// value, maximum, phase (0 files, 2 index, 3 dictionary)
using DeletionProgress = std::function<void(int, int, int)>;

// The two index files are replaced atomically before any part file goes, so
// a failure never leaves an index that names missing files. Both are read
// first: when either cannot be read nothing changes. The recording is held
// meanwhile; while another job holds it nothing changes (BusyError).
// commit, when given, hears of the new index as it is put in place.
ChannelDeletionResult deleteChannelFiles(const QString &folder, const QStringList &folderFiles,
                                         const std::vector<ChannelToDelete> &channels,
                                         const DeletionProgress &progress,
                                         recording::IndexCommit *commit = nullptr);

// The index-file text without the channels' sections and "[Channel]" entries.
QByteArray recordDatWithout(const QByteArray &recordDat, const std::vector<ChannelToDelete> &channels);
// The dictionary text without the lines of the channels' part files.
QByteArray dictLibWithout(const QByteArray &dictLib, const std::vector<ChannelToDelete> &channels);

class DeleteFilesHandler : public QThread
{
    Q_OBJECT

public:
    enum Error { NoError = 0, RemoveError = 1, DictLibError = 3, RecordDatError = 4, BusyError = 5,
                 NotPlainError = 6,
                 UnsettledError = 7,
                 DiskError = 8 }; // done, but the disk reported an error after (leftoverFiles() holds it) // a change stopped half way could not be settled; nothing changed // a file of the recording is a link or special file (leftoverFiles())

    explicit DeleteFilesHandler(const QString &folder);
    // Waits for a running deletion: its steps always finish, only the pause is cut.
    ~DeleteFilesHandler() override;

    void addFile(const QString &fileStem, const QString &channelNumberText, bool namedFiles);
    // Told of the index the run puts in place, as it does; set before start().
    void setIndexCommit(std::shared_ptr<recording::IndexCommit> commit) { m_commit = std::move(commit); }
    // Pause before the finish signal, so the progress can be seen; tests set 0.
    void setFinishPause(int milliseconds) { m_finishPauseMs = milliseconds; }
    // Cuts the pause before the finish signal short (the window is closing).
    // The steps themselves always run to their end: stopping between the
    // index rewrite and the removals would only leave more files behind.
    void requestAbort() { m_abortRequested = true; }
    // After the finish signal: files that could not be removed (with
    // DiskError: the disk's error).
    QStringList leftoverFiles() const { return m_leftoverFiles; }
    int error() const { return m_error; }
    // The run rewrote "Record.dat": whatever its code, the recording shown is
    // no longer the one on disk.
    bool indexChanged() const { return m_indexChanged; }

signals:
    void startDeleting();
    void updateDeleteProgress(int maximum, int current, int flag);
    void finishDeleting(int error);

protected:
    void run() override;

private:
    QString m_folder;
    QStringList m_fileStems;
    QStringList m_sectionNames;
    QStringList m_channelNumberTexts;
    QDir m_dir;
    QStringList m_folderFiles;
    std::atomic<int> m_error{0};
    QStringList m_leftoverFiles;
    bool m_indexChanged = false;
    std::atomic<int> m_finishPauseMs{2000};
    std::atomic<bool> m_abortRequested{false};
    std::shared_ptr<recording::IndexCommit> m_commit;
};
