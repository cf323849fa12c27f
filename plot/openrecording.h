#pragma once

#include "recording/loading/recordingfolder.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <vector>

class ChangePolarityInFilesHandler;
class CurveTable;
class DeleteFilesHandler;
class GraphicConfig;
class QWidget;
class RecordData;
class RunningWorkers;

// The recording open in the offline view: its folder, its index, its stored
// view and the part files of its channels. The view shows it; the tools ask
// it where the recording is and which files to read. The jobs that rewrite
// its files (deleting channels, inverting their polarity) run here; the view
// shows their progress and result from the signals.
class OpenRecording : public QObject
{
    Q_OBJECT

public:
    // window: the parent of the boxes that say why a channel's files cannot be listed.
    // workers: where the jobs' threads are registered while they run.
    OpenRecording(QWidget *window, RunningWorkers *workers, QObject *parent = nullptr);
    ~OpenRecording() override;

    // Empty while none is open.
    const RecordingFolder &folder() const { return m_folder; }
    bool isOpen() const { return !m_folder.isEmpty(); }
    // The lines and channel sections of its "Record.dat", as the view loaded them.
    const RecordData &index() const { return *m_data; }
    // Its part files carry the channel's unit in their names.
    bool namedChannelFiles() const;
    // The folder's name, or the offline view's title while none is open.
    QString name() const;
    // Before a job on it: false once another window or program replaced its
    // index since it was read; replacedElsewhere() follows from the event loop.
    bool unchanged();
    // A job of this window rewrote its index: the new one is the one read.
    void acceptChange();

    // First plain file of the folder (name order) with this complete suffix;
    // empty when there is none or no recording is open.
    QString fileBySuffix(const QString &suffix) const;
    // Every level-0 part file of a curve's channel, whatever range the curve
    // holds, or those covering start..end. Without a readable dictionary the
    // user is told and the list is empty.
    QStringList channelFiles(const CurveTable &curves, int curve) const;
    QStringList channelFilesInRange(const CurveTable &curves, int curve, double start, double end,
                                    bool xInSeconds) const;

    // The view's side: which recording it shows and the view stored for it.
    void setFolder(const RecordingFolder &folder) { m_folder = folder; }
    void setStoredView(std::unique_ptr<GraphicConfig> view);

    // Channels a job writes into the recording: provisional records in the
    // stored view until the job's end keeps or drops them (nothing without a
    // stored view). See GraphicConfig::addChannel.
    void addProvisionalChannel(int channel, long long samples, double yMin, double yMax, const QString &name,
                               const QString &color);
    void renumberAddedChannels(const std::vector<int> &numbers);
    void commitAddedChannels(bool keep);

    // The stored view's records of channels whose files a deletion removes:
    // marked deleted while it runs, then removed with the files, or unmarked
    // when nothing was deleted and the curves come back. Nothing without a
    // stored view.
    void markChannelsDeleted(const QVector<int> &channels);
    void settleDeletedChannels(const QVector<int> &channels, bool deleted);
    bool hasStoredView() const { return m_storedView != nullptr; }
    // A channel's y range in the stored view.
    void setStoredYRange(int channel, double lower, double upper);

    // Deletes the part files and index entries of channels, each given as
    // {part file stem, channel number}; false when none was given. A finished
    // deletion still held is let go first.
    bool deleteChannels(const QList<QStringList> &sections);
    // The window is closing: the running deletion ends its steps without a
    // report and skips its closing pause; the caller waits for it.
    void abortDeletion();
    // Negates the values of channels in all their part files; false while an
    // inversion still runs.
    bool invertChannels(const QVector<int> &channels);

signals:
    // Its index was replaced by someone else (see unchanged()); once per replacement.
    void replacedElsewhere();
    void deletionStarted();
    void deletionProgress(int value, int maximum, int phase);
    // leftovers: files that could not go (or the reason's files); indexChanged:
    // the index no longer lists the channels; recording: the one worked on.
    void deletionFinished(int error, const QStringList &leftovers, bool indexChanged,
                          const RecordingFolder &recording);
    void deletionAborted();
    void inversionStarted();
    void inversionProgress(int maximum, int current, int fileCount);
    // settled: what an earlier, interrupted inversion came to; failure: the
    // file or reason when it failed; stems: the inverted channels' file stems.
    void inversionFinished(int error, const QString &settled, const QString &failure, const QStringList &stems,
                           qint64 refusedLines);

private:
    // The view loads into the index and keeps the stored view up to date.
    friend class PlotView;
    friend class PlotViewPrivate;
    RecordData *data() const { return m_data.get(); }
    GraphicConfig *storedView() const { return m_storedView.get(); } // null when none is held

    friend struct PlotViewProbe;        // tests
    friend struct DeletionProbe;        // tests
    friend struct CurveManagementProbe; // tests

    void onDeletionStarted();
    void onDeletionFinished(int error);
    void onInversionFinished(int error);

    QWidget *m_window;
    RunningWorkers *m_workers;
    DeleteFilesHandler *m_deletion = nullptr;
    RecordingFolder m_deletionRecording;
    ChangePolarityInFilesHandler *m_inversion = nullptr;
    QStringList m_inversionStems;
    RecordingFolder m_inversionRecording;
    bool m_replacedPending = false;
    RecordingFolder m_folder;
    std::unique_ptr<RecordData> m_data;
    std::unique_ptr<GraphicConfig> m_storedView;
};
