#pragma once

#include "recording/loading/levelloading.h"
#include "recording/loading/recorddata.h"
#include "recording/loading/partfilelookup.h"
#include "recording/loading/recordingfolder.h"

#include <QHash>
#include <QSet>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <optional>
#include <vector>

class ChangePolarityInFilesHandler;
class CurveTable;
class DeleteFilesHandler;
class GraphicConfig;
class PartFileIndex;
class RunningWorkers;
namespace recording {
class IndexCommit;
}

// The recording open in the offline view: its folder, its index, its stored
// view and the part files of its channels. It opens itself, settling what a
// stopped job left half done, and tells when someone else replaced it. The
// view shows it; the tools ask it where the recording is and which files to
// read. It commits the channels any job added, and the jobs that rewrite its
// files (deleting channels, inverting their polarity) run here; the view
// shows their progress and result from the signals. It shows nothing itself:
// what went wrong is returned or signalled, and the view tells the user.
class OpenRecording : public QObject
{
    Q_OBJECT

public:
    // workers: where the jobs' threads are registered while they run.
    explicit OpenRecording(RunningWorkers *workers, QObject *parent = nullptr);
    ~OpenRecording() override;

    // Empty while none is open.
    const RecordingFolder &folder() const { return m_folder; }
    bool isOpen() const { return !m_folder.isEmpty(); }
    // The lines and channel sections of its "Record.dat", as the view loaded them.
    const RecordData &index() const { return *m_data; }

    // The curves' samples, read from the part files for the view that asks;
    // the view keeps the levels and range codes it shows (lod::ShownLevels).
    // See RecordData for what each load reads. Once the recording changed,
    // or while it opens, nothing is read (NothingLoaded, see unchanged()).
    lod::CurveLoad loadWindow(const lod::WindowRequest &request);
    lod::CurveLoad loadChannelLevel(int channel, int slot, bool invert);
    lod::CurveLoad loadForScaleChange(int channel, int slot, bool invert);
    lod::CurveLoad reloadForGoBack(int channel, bool xInSeconds, int slot, bool invert);

    // Its part files carry the channel's unit in their names.
    bool namedChannelFiles() const;
    // One channel's files: in the form a load found them in, or else as the
    // dictionary lists them (a recording may hold both forms).
    bool namedFilesOf(int channel) const;
    // The folder's name, or the offline view's title while none is open.
    QString name() const;
    // Before a job on it: false once another window or program replaced its
    // index since it was read; replacedElsewhere() follows from the event
    // loop. False too while it opens (nothing follows: the open ends first).
    // Channels only added elsewhere change nothing read: true, and the index
    // and dictionary are read again from the event loop. A job of this
    // window changes it as its own: true while the job commits its index and
    // once the index there is the one the job left.
    bool unchanged();
    // open() runs: it waits for another program, and events run meanwhile.
    bool opening() const { return m_opening; }
    // A job of this window rewrote its index: the new one is the one read.
    void acceptChange();

    // What open() came to. Not opened: the key of the text that says why,
    // and a detail for a line of its own; the recording held before stays.
    struct Opening
    {
        const char *errorKey = nullptr;
        QString detail;
        // What was settled or what stopped jobs left, not named before this
        // session; for the user, empty when nothing is new.
        QString notice;
        // Opened, but the index lists no channel that can be read; true
        // when part files beside it show an import stopped before it wrote
        // its index.
        bool interruptedImport = false;
        bool opened() const { return !errorKey; }
    };
    // Settles a change stopped half way, reads the folder's index into a new
    // one and translates its words into language; only an index that was
    // read replaces the recording held. While another program holds the
    // folder to settle it, waits for it (waitingForRepair) up to a minute.
    Opening open(const RecordingFolder &recording, const QString &language);
    // None is open any more. Its stored view stays for the caller to store,
    // unless the recording was replaced meanwhile.
    void close();
    // The lines of its "Record.dat" and the channel sections that can be read.
    const QStringList &descriptionLines() const { return m_descriptionLines; }
    int channelCount() const { return m_channelCount; }
    // Where each channel's part files are, once findPartFiles() built it;
    // null once the recording changed or while it opens (see unchanged()).
    const PartFileIndex *partFileIndex() { return unchanged() ? m_partFileIndex.get() : nullptr; }
    // What finding the part files came to: the dictionary was refused and
    // every part file was opened instead (the index is whole), or a part
    // file could not be read (the index is incomplete).
    struct PartFilesFound
    {
        enum Problem { None, DictionaryRefused, PartUnreadable } problem = None;
        QString reason;     // the index's words for it
        QString failedPath; // PartUnreadable: the part file
    };
    // Builds the part-file index from the folder, once per opening: a later
    // call answers what the first one found. Without a dictionary every part
    // file is opened, which takes a while.
    PartFilesFound findPartFiles();
    // Of the channels, the part files the dictionary lists but the folder
    // lacks, as paths in channel order.
    QStringList missingPartFiles(const QVector<int> &channels) const;
    // The recording's first and last samples on a time column: level 0's
    // edges of each channel, or, where level 0 cannot be read, those of its
    // overview level. False when no channel's could be read.
    bool edges(const QVector<int> &channels, TimeColumn column, double *first, double *last) const;

    // First plain file of the folder (name order) with this complete suffix;
    // empty when there is none or no recording is open.
    QString fileBySuffix(const QString &suffix) const;
    // Every read a tool makes of the recording's files asks unchanged()
    // itself: once another window or program changed the recording, or
    // while it opens, the read is refused (null, nullopt), the user is told
    // and the view shows the recording as it is; the tool ends without a result.
    //
    // Its part-file dictionary as last read: when it was opened, when a job
    // of this window rewrote its index and when another window or program
    // replaced it. Without a recording: no file, no entries.
    const PartFileDictionary *dictionary();
    // What the user is told when there are no entries: that the folder holds
    // no dictionary, or the file and why it could not be read.
    QString dictionaryProblem() const;
    // Every level-0 part file of a curve's channel, whatever range the curve
    // holds, or those covering start..end. Without entries the list is empty
    // and dictionaryUnusable() is emitted, once for each time the recording
    // is opened.
    std::optional<QStringList> channelFiles(const CurveTable &curves, int curve);
    std::optional<QStringList> channelFilesInRange(const CurveTable &curves, int curve, double start, double end,
                                                   bool xInSeconds);

    // The view the user keeps for it ("Config.ini"), read when it is shown
    // and written back when it is left: handed out to read; every change
    // goes through the functions below. Null when none is held.
    const GraphicConfig *storedView() const { return m_storedView.get(); }
    // What reading it came to. damageKey: the key of the text that says why
    // the stored one cannot give a view of this recording (it was then moved
    // aside to keptAside, empty when it could not be, and a new one started).
    struct StoredViewRead
    {
        const char *damageKey = nullptr;
        QString file;
        QString keptAside;
    };
    // Reads the stored view of the recording just opened and holds it: a
    // damaged one is moved aside and replaced by a new one; channel names it
    // stored in the recording's earlier language follow the translation.
    StoredViewRead readStoredView();
    // The one writer of the stored view: written back only when it differs
    // from what was read or written (a view made new only when it was
    // changed after it was shown), never into a recording that replaced the
    // one shown, never while another job or program holds the folder. False:
    // it could not be written (`error`: why). True with `error` set: it was
    // written, but the disk reported that error after it.
    bool storeView(QString *error);
    // Written (storeView) or not, the stored view goes.
    void dropStoredView();
    // A change the user made is lost when it cannot be stored: one that only
    // shows what was read is not worth a word.
    bool storedViewChangedSinceShown() const;
    // The stored view goes from the folder (the recording is shown anew):
    // only while the recording is the one shown and no one holds the folder
    // (held: another job or program holds it). error: the file and why it
    // could not be removed (a read-only medium, say); with true, the error
    // the disk reported after the removal; empty otherwise.
    bool removeStoredView(bool *held = nullptr, QString *error = nullptr);
    // Changes to the stored view, as the view shows the recording.
    // A new one: one record per section given (the index's name and overview
    // level), colours in turn.
    void initialiseStoredView(const QList<int> &sections, const QStringList &colors);
    // Records at these positions are hidden (the user showed the others).
    void hideStoredRecords(const QList<int> &positions);
    // Every record shown again when all are hidden.
    void showStoredRecordsIfAllHidden();
    // The title: the folder's name by default. The stored view is Latin-1
    // text, so a folder name it cannot hold is not stored there (an empty
    // title stands for the folder's name); one an earlier build stored with
    // "?" in its place is shown as the folder's name again.
    void setStoredGraphicName(const QString &name);
    QString shownTitle() const;
    QString storableTitle(const QString &title) const;
    void setStoredChannelColor(int channel, const QString &color);
    void setStoredChannelName(int channel, const QString &name);
    void setStoredXRange(double xMin, double xMax);
    void setStoredDots(bool withDots);
    // The view as shown: its x range and axis mode, the zoom history's
    // ranges and, per channel, the y range, levels to go back to and level.
    struct ShownChannel
    {
        int channel = 0;
        double yMin = 0.0, yMax = 0.0;
        QList<int> levelsOut;
        int level = 0;
    };
    void setStoredViewState(double xMin, double xMax, bool inSeconds, const QList<double> &starts,
                            const QList<double> &ends, const QVector<ShownChannel> &channels);
    // The recording's channels the stored view does not show: removed from
    // the plot, or added to the recording elsewhere (taken in now), in index
    // order, by the name the view gave them or else the index's; none
    // without a stored view. False once the recording changed otherwise
    // (see unchanged()).
    struct HiddenChannel
    {
        int channel = 0;
        QString name;
    };
    bool hiddenChannels(QVector<HiddenChannel> *hidden);
    // Channels the user adds back: their records shown (a channel without
    // one gets one, coloured as the view colours a record without colour),
    // every history emptied.
    void restoreStoredChannels(const QVector<int> &channels);
    // The view now shown is the one a later change is measured against.
    void markStoredViewShown();

    // Channels a job writes into the recording: provisional records in the
    // stored view until the job's end keeps or drops them (nothing without a
    // stored view). See GraphicConfig::addChannel.
    void addProvisionalChannel(int channel, long long samples, double yMin, double yMax, const QString &name,
                               const QString &color);
    // Every job of this window that adds channels ends here. Written: the
    // index it rewrote in `recording` is this window's own change, the
    // provisional records take the numbers the job gave (none: as they
    // are) and stay, and channelsAdded() follows. Else they are dropped.
    void commitAddedChannels(const RecordingFolder &recording, bool written, const std::vector<int> &numbers = {});
    // Handed to a job of this window that is about to add channels to the
    // recording shown: the index it commits there is this window's own
    // change, not another program's addition (see unchanged()), until the
    // job's end reaches commitAddedChannels.
    std::shared_ptr<recording::IndexCommit> addingChannels();

    // The stored view's records of channels whose files a deletion removes:
    // marked deleted while it runs, then removed with the files, or unmarked
    // when nothing was deleted and the curves come back. Nothing without a
    // stored view.
    void markChannelsDeleted(const QVector<int> &channels);
    void settleDeletedChannels(const QVector<int> &channels, bool deleted);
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
    void opened();
    // A channel's part files were asked for, and the recording has no usable
    // dictionary: problem says why (the user is told once per opening).
    void dictionaryUnusable(const QString &problem);
    // Its index was replaced by someone else (see unchanged()); once per
    // replacement. A stored view of the recording that was there is dropped.
    void replacedElsewhere();
    void closed();
    // open() waits for another program that settles the folder.
    void waitingForRepair(int waitedMs, int limitMs);
    // A job of this window added channels to the recording: shown again.
    void channelsAdded(const RecordingFolder &recording);
    // Another window or program added channels: the index lists them now.
    void channelsAddedElsewhere();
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
    friend struct PlotViewProbe;        // tests
    friend struct DeletionProbe;        // tests
    friend struct CurveManagementProbe; // tests

    void onDeletionStarted();
    void onDeletionFinished(int error);
    void onInversionFinished(int error);
    static lod::CurveLoad refusedLoad(int level);
    // The index found changed is one a job of this window commits or left.
    bool ownCommit();

    RunningWorkers *m_workers;
    DeleteFilesHandler *m_deletion = nullptr;
    RecordingFolder m_deletionRecording;
    std::shared_ptr<recording::IndexCommit> m_deletionCommit;
    ChangePolarityInFilesHandler *m_inversion = nullptr;
    QStringList m_inversionStems;
    RecordingFolder m_inversionRecording;
    std::shared_ptr<recording::IndexCommit> m_inversionCommit;
    RecordingFolder m_additionRecording;
    std::shared_ptr<recording::IndexCommit> m_additionCommit;
    bool m_replacedPending = false;
    bool m_opening = false;
    RecordingFolder m_folder;
    std::unique_ptr<RecordData> m_data;
    std::unique_ptr<GraphicConfig> m_storedView;
    // Read at each opening and each change this window makes; told once per opening.
    void readDictionary();
    // Another window or program only added channels: the index and the
    // dictionary are read again, what is shown stays (see unchanged()).
    bool onlyAdded(std::optional<RecordData::Addition> *addition) const;
    void takeAddition();
    bool m_additionPending = false;
    // The part files each channel's loads read, by path, with the identity
    // their open found: an inversion elsewhere rewrites them, an addition
    // leaves them be. Taken anew whenever the index is read anew.
    QHash<int, QHash<QString, store::FileIdentity>> m_partPrints;
    void notePartsRead(int channel);
    bool partsAsRead() const;
    // What the dictionary read held, to tell an addition from a rewrite.
    qint64 m_dictionarySize = -1;
    QByteArray m_dictionaryHash;
    // Null (and dictionaryUnusable once an opening) without entries.
    const DictionaryEntries *dictionaryEntries();
    PartFileDictionary m_dictionary;
    bool m_dictionaryProblemTold = false;
    QStringList m_descriptionLines;
    int m_channelCount = 0;
    std::unique_ptr<PartFileIndex> m_partFileIndex;
    std::optional<PartFilesFound> m_partFilesFound; // once per opening
    // Channel names by number as the index had them before its words were
    // translated: a stored name that is one of them follows the translation.
    QHash<int, QString> m_namesBeforeTranslation;
    QHash<QString, QStringList> m_leftoversNamed; // per folder, what was named already
    QSet<QString> m_cutShortNamed;                // folders whose stopped import was named
};
