#pragma once

#include "recording/format/dbcsignal.h"
#include "recording/import/derivedchannels.h"
#include "recording/import/rawlogimport.h"
#include "recording/output/recordinghold.h"
#include "recording/output/recordingoutput.h"

#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>
#include <string>

// The worker that writes recording folders. One object runs one job: the GUI
// sets it up through the setters, connects every signal, starts it and deletes
// it after the finish signal.
class CLogObj : public QThread
{
    Q_OBJECT

public:
    enum Job {
        RawLogJob = 0,
        MeasurementFilesJob = 1,
        CsvJob = 2,
        CanTraceJob = 3,
        DerivedChannelsJob = 5
    };

    CLogObj();
    ~CLogObj() override;

    // What became of an earlier recording in an import's folder. An import
    // into a folder that holds one writes the new recording aside and puts it
    // in place only when it is complete.
    enum EarlierRecording {
        NoEarlierRecording = 0, // none there: the job wrote into the folder itself
        EarlierReplaced = 1,    // the new recording took its place
        EarlierKept = 2,        // the import did not complete: nothing changed
        EarlierNotRemoved = 3,  // it could not be replaced (swapFailures()): kept, the new one discarded
        ReplaceBroken = 4,      // stopped half way (swapFailures()): the next open or job settles it
        NoRoomAside = 5,        // the folder for the new one could not be made (asideError()): refused
        SwapUnsettled = 6       // a replacement stopped half way could not be settled (settledOnStart()): refused
    };

    void setJob(int total, const QString &path, int mode);
    int jobMode() const { return m_jobMode; }
    // The recording folder; the job holds it while it runs and opens
    // folder/"Dict.lib" (or that of the aside folder) for appending. A folder
    // that cannot be written is reported by the job's finish signal.
    void setDestination(const QString &folder);
    const QString &destination() const { return m_destination; }
    // The job was refused: another job was changing the recording.
    bool recordingBusy() const { return m_recordingBusy; }
    EarlierRecording earlierRecording() const { return m_earlier; }
    const QStringList &swapFailures() const { return m_swapFailures; }
    // The system's reason for the first of them.
    const QString &swapError() const { return m_swapError; }
    // What was there was no whole recording but the files of an interrupted
    // import (no index, or one listing no channel).
    bool earlierInterrupted() const { return m_earlierInterrupted; }
    // Why no folder for the new recording could be made beside the earlier one.
    const QString &asideError() const { return m_asideError; }
    // The import over an earlier recording failed with the disk full: there
    // was no room for the new files beside the earlier ones.
    bool ranOutOfRoom() const { return m_ranOutOfRoom; }
    // The derived-channel job was refused: these files of the recording are
    // links or special files, through which nothing is written.
    const QStringList &unplainFiles() const { return m_unplainFiles; }
    // The CAN-trace job did not write its raw-log copy: this entry stood at
    // its name and was kept (a file that is no copy of ours, a link). Empty
    // when none did.
    const QString &rawLogInTheWay() const { return m_rawLogInTheWay; }
    // The CAN-trace job read every trace whole and only its raw-log copy is
    // missing: the recording itself is complete.
    bool onlyRawLogMissing() const { return m_onlyRawLogMissing; }
    // The raw-log copy the CAN-trace job meant to write, where it stands once
    // the recording is in place; empty when none.
    const QString &rawLogPath() const { return m_rawLogPath; }
    // Why it failed, in the system's words.
    const QString &rawLogError() const { return m_rawLogError; }
    // It failed only after it was put in place (the disk's sync of its name):
    // it stands at rawLogPath() whole.
    bool rawLogWhole() const { return m_rawLogWhole; }
    // What taking the folder found stopped half way and settled.
    const recording::InterruptedChanges &settledOnStart() const { return m_settledOnStart; }
    // Current, voltage, temperature, charge, discharge, total, effective result,
    // phase difference, frequency, type.
    void setColumnNames(const QStringList &words);
    // The language code written into "Record.dat" ("Lang="), as it stands.
    void setLanguage(const QString &code);
    void setImportLogOn(int on);
    // Pause before the finish signal (1000 ms; four times as long again after a
    // writer failure). Tests set 0.
    void setFinishPause(int mseconds);
    // The moment a CSV table's times count from (seconds since 1970); by
    // default the start of the import. Tests that compare two imports fix it.
    void setCsvImportTime(double seconds) { m_csvImportTime = seconds; }

    // Overlap answers, called while the worker waits in sendErrorMsg.
    void setBaseTime(double t);
    void setSkipOverlaps(bool skip);

    // Set by the GUI's abort button; read by the job.
    void requestAbort() { m_abortRequested.store(true); }
    // The same when the program ends (a logout, the window closed): nobody
    // is told what was kept, so a recording the job leaves as far as it was
    // read says so in its index (stoppedAtExit()).
    void requestAbortAtExit()
    {
        m_abortAtExit.store(true);
        requestAbort();
    }
    // The job was stopped at the program's end and left a recording cut
    // short (marked so where the index could be written); stopNote() says
    // what was kept, for the action log.
    bool stoppedAtExit() const { return m_stoppedAtExit; }
    const QString &stopNote() const { return m_stopNote; }
    std::atomic<bool> &abortRequested() { return m_abortRequested; }

    int importResult() const { return m_result.resultCode; }
    // What the last job did, for the finish slot and the tests.
    const recording::RawLogImportResult &jobResult() const { return m_result; }
    bool wasAborted() const { return m_result.aborted; }
    int inputMiB() const { return m_rawLog.inputMiB.load(); }
    std::uint64_t fileMB() const { return m_rawLog.fileMB.load(); }

    unsigned int fileSize(const QString &path);
    qint64 fileSize64(const QString &path);

    // CAN-trace job: signals in channel order (at most 32), trace paths, and
    // whether to write a raw-log copy too.
    void setAscJob(const DbcSignalList &signalList, const QStringList &files, bool writeRawLog);
    void setAscStartFlag(int flag) { m_ascStartFlag = flag; }
    // Derived-channel job: one call per new channel; the last call's `named`
    // decides the part-file form for all.
    void addFunctionChannel(const std::vector<double> &times, const std::vector<double> &values,
                            const QString &unit, const QString &name, bool named);
    // The same, taking the series over instead of copying them (long channels).
    void addFunctionChannel(std::vector<double> &&times, std::vector<double> &&values, const QString &unit,
                            const QString &name, bool named);
    // Derived-channel job: told of the index it commits (see
    // DerivedChannelsWriter::setIndexCommit).
    void setIndexCommit(std::shared_ptr<recording::IndexCommit> commit) { m_indexCommit = std::move(commit); }
    // Numbers the derived-channel job gave its channels.
    const std::vector<int> &newChannelNumbers() const { return m_newChannelNumbers; }
    // The derived channels were added, but the disk reported this after.
    QString addedDiskError() const { return m_addedDiskError; }
    // The code of the last finishedCSV / finishedFunc.
    int finishCode() const { return m_finishCode; }
    // The 1-based line of the CSV row that fits no column count and stopped
    // the job; -1 when none did.
    std::int64_t badCsvLine() const { return m_badCsvLine; }

    // The job itself, on the calling thread; run() calls it.
    void runJob();

    // End-of-job steps shared by the jobs.
    bool closeChannelWriters();
    int writeRecordDat();

signals:
    void startingImport();
    void update(ulong total, int maximum, int mseconds, int mbSecond);
    void updateFunc(int current, int maximum);
    void updateCSV(int total, int maximum, int mseconds, int mbSecond);
    void finished(bool writerFailed, bool readError);
    void finishedFunc(int code);
    void finishedCSV(int size, int code);
    void closeAll(int current, int maximum);
    void saveReg(int current, int maximum);
    void sendErrorMsg(QString latest, QString next);
    void sendErrorTS(QString text);

protected:
    void run() override;

private:
    void importRawLog();
    void importVmfFiles();
    void importCsv();
    int importAscTrace(const QString &path);
    void calculateFunctionChannels();
    void pause(int mseconds);
    // Takes the import's folder and opens the output: the folder itself, or an
    // aside folder when an earlier recording is there. False when another job
    // holds the folder.
    bool openImportDestination();
    // Puts a complete recording written aside in place, or drops it; lets the
    // folder go.
    void settleImportDestination(bool complete);
    // A recording written into the folder itself and stopped at the
    // program's end gets its mark; the folder is still held.
    void markStoppedAtExit();
    // The finish signal of a job that was refused (recordingBusy()).
    void finishRefused();

    // Steps the jobs share: naming the input and announcing the start, the
    // writers' closing and index progress, and for the CSV and CAN-trace jobs
    // abort flag, file size and progress, and their counts in the job result.
    void beginJob(const QString &input);
    template <class Importer> void connectWriterProgress(Importer &job);
    template <class Importer> void connectTableJob(Importer &job);
    template <class Result> void keepTableResult(const Result &r, bool writerFailed, bool readError);

    QString m_destination;
    QString m_aside;
    recording::RecordingHold m_hold;
    bool m_recordingBusy = false;
    EarlierRecording m_earlier = NoEarlierRecording;
    bool m_earlierInterrupted = false;
    QString m_swapError;
    QStringList m_swapFailures;
    QString m_asideError;
    QStringList m_unplainFiles;
    QString m_rawLogInTheWay;
    QString m_rawLogPath;
    QString m_rawLogError;
    bool m_rawLogWhole = false;
    bool m_onlyRawLogMissing = false;
    bool m_ranOutOfRoom = false;
    recording::InterruptedChanges m_settledOnStart;

    QString m_inputPath;
    QString m_currentInput;
    int m_jobMode = -1;
    QStringList m_columnWords;
    std::string m_language;
    int m_importLogOn = 0;
    int m_finishPause = 1000;
    double m_csvImportTime = -1;
    std::atomic<bool> m_abortRequested{false};
    std::atomic<bool> m_abortAtExit{false};
    bool m_stoppedAtExit = false;
    QString m_stopNote;
    recording::RecordingOutput m_output;
    recording::RawLogImport m_rawLog;
    recording::RawLogImportResult m_result;

    DbcSignalList m_ascSignals;
    QStringList m_ascFiles;
    bool m_writeRawLog = false;
    int m_ascStartFlag = 0;
    std::vector<recording::FunctionChannelRecord> m_functionChannels;
    bool m_namedFunctionFiles = false;
    std::vector<int> m_newChannelNumbers;
    std::shared_ptr<recording::IndexCommit> m_indexCommit;
    QString m_addedDiskError;
    int m_finishCode = 0;
    std::int64_t m_badCsvLine = -1;
};
