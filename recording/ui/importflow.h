#pragma once

#include "core/appcontext.h"
#include "recording/loading/recordingfolder.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class CLogObj;
class ImportProgressDialog;
class ImportUi;
class OverlapDialog;
class QAction;
class QDialog;
class QTextEdit;

// The import commands (raw logs, measurement-file series and tables into a
// recording folder), the checks of the destination, the progress dialog, the
// overlap question and the end of an import. The trace import and the
// derived-channel job run on the same worker and finish here too.
//
// What happens above the recording layer after an import (the plot view, the
// explorer, the card) is asked for through the signals.
class ImportFlow : public QObject
{
    Q_OBJECT

public:
    // compressAction: the form's compress switch, read when it is triggered.
    ImportFlow(const AppContext &context, QAction *compressAction, QObject *parent = nullptr);
    ~ImportFlow() override;

    // The import folders, the log filter and the compress flag from the
    // settings store, and back into it (no save).
    void readSettings();
    void writeSettings() const;

    // The file and folder choices, questions and messages of the imports;
    // nullptr goes back to the system dialogs. The caller keeps ownership.
    void setImportUi(ImportUi *importUi);
    ImportUi &importUi();
    // True (after telling the user) while another job runs.
    bool refuseImportWhileBusy();
    // A worker for folder and source with the job mode (CLogObj::Job), not yet
    // started; it becomes the import worker (logObj()).
    CLogObj *createImportWorker(const QString &folder, const QString &source, int mode);
    void startImportWorker(CLogObj *worker);
    // Connects a worker's progress and finish signals to this flow; whoever
    // starts a CLogObj calls it before start() so that no signal is lost.
    void connectImportWorker(CLogObj *worker);

    // The running import worker, null when none.
    CLogObj *logObj() const { return m_logObj; }
    // The compress switch: an import also writes the compressed log.
    bool automaticLogCreation() const { return m_automaticLogCreation; }
    // The log of the last log import command; its card is the one prepared
    // after an import.
    const QString &importLogFilePath() const { return m_importLogFilePath; }
    // Once the workers were stopped as the program ends: an import that left
    // a recording cut short goes into the action log, and its worker; true
    // when there was one. Its finish says nothing else.
    bool logImportStoppedAtExit();
    // The pause of a log job before its finish signal (tests shorten it).
    void setFinishPause(int ms) { m_importFinishPause = ms; }
    // The program ends (a logout, the window closed) and stops the job: its
    // end asks and shows nothing, nobody may be there to answer; what it
    // would have said goes to the action log.
    bool endingAtExit() const { return m_endingAtExit; }
    // Said before the workers are stopped: also a job that ended just before
    // and whose finish is still to come.
    void programEnds() { m_endingAtExit = true; }

public slots:
    void on_actionImport_triggered();
    void on_actionImportAndPrepare_triggered();
    void on_actionImportCSVFile_triggered();
    void on_actionCompress_triggered();
    void startLoggerImport(const QString &file);
    void showImportDialog();
    void updateProgress(ulong total, int maximum, int mseconds, int mbSecond);
    void updateCSVProgress(int done, int total, int mseconds, int mbSecond);
    void updateFuncProgress(int current, int maximum);
    void closeAllFiles(int current, int maximum);
    void abortButtonClicked();
    void receiveErrorTS(const QString &text);
    void receiveErrorDateTime(const QString &lastTimeStamp, const QString &overlappingTimeStamp);
    void closeProgressBarImport(bool writerFailed, bool readError);
    void closeProgressBarCSVImport(int size, int code);
    // Finish of the derived-channel job: code 1 done, 0 failed (the folder
    // is left as it was).
    void finishedFuncProgress(int code);

signals:
    // The recordings these name travel as RecordingFolder, the one form the
    // view and the loaders take them in.
    // The recording was removed: a stored view of it must not be written back
    // there.
    void storedViewVoid(const RecordingFolder &recording);
    // A log import wrote the recording; an open plot view shows it
    // (a stored view of the folder's earlier recording is void).
    void recordingImported(const RecordingFolder &recording);
    // A table or trace import wrote the recording; an open plot
    // view stores its view and shows the new one.
    void tableRecordingImported(const RecordingFolder &recording);
    // The derived-channel job ended: written into `recording` with these
    // channel numbers, or not.
    void addedChannelsFinished(const RecordingFolder &recording, bool written, const std::vector<int> &numbers);
    // A job of the import worker starts: one that adds derived channels to
    // the shown recording, or an import that writes a recording anew.
    void importJobStarted(bool addsChannels);
    // The explorer's remembered path follows the import's destination.
    void explorerPathChosen(const QString &path);
    // An import-and-prepare ended well: the card the log came from is
    // formatted and prepared now.
    void prepareCardAfterImport();

private:
    friend struct MainWindowImportProbe; // tests

    QStringList importColumnNames() const;
    // The "LogFileImportLogOn" setting as it stands: non-zero writes the
    // import's error log and shows its window.
    int importLogOn() const;
    // The destination of a log import after every check; empty when the user
    // gave up.
    QString chooseLogDestination(const QString &file);
    // True when folder holds no earlier recording or the user lets it go.
    bool confirmDestination(const QString &folder);
    // Reports a job that was refused or did not replace the folder's earlier
    // recording (reasonKey: why the import did not complete, detail: more of
    // it); false when neither happened and the usual report follows.
    bool reportUnreplaced(const CLogObj *worker, const char *reasonKey, const QString &folder,
                          const QString &detail = QString());
    // " It replaced the earlier recording." after a success that did.
    QString replacedPart(const CLogObj *worker) const;
    // What taking the folder settled of an import stopped half way, as a
    // paragraph for the job's closing message.
    QString settledPart(const CLogObj *worker) const;
    // The log import command; true when its worker runs.
    bool runLogImportCommand();
    bool startLogImport(const QString &file);
    void closeImportDialog();
    void deleteImportWorker();
    void showLogImportDestinationInExplorer();
    // Removes what a failed or empty import wrote into folder (never source).
    void discardFailedImport(const QString &folder, const QString &source);

    const AppContext &m_context;
    QAction *m_compressAction = nullptr;

    ImportUi *m_importUi = nullptr;
    std::unique_ptr<ImportUi> m_atExitUi;
    bool m_endingAtExit = false;
    CLogObj *m_logObj = nullptr;
    int m_importFinishPause = 1000; // ms before a log job's finish signal
    bool m_logImportRunning = false;
    // Asked for by the import-and-prepare command; handed to the card side
    // once its import ended well.
    bool m_prepareAfterImport = false;
    bool m_overlapConfirmAll = false;
    int m_overlapAnswer = -1;
    QPointer<ImportProgressDialog> m_importDialog;
    QPointer<OverlapDialog> m_overlapDialog;
    QPointer<QDialog> m_importErrorWindow;
    QPointer<QTextEdit> m_importErrorText;

    // Settings.
    QString m_importLogFilePath;
    QString m_importLogFileDestPath;
    QString m_compressMeasFilePath;
    int m_logFileFilter = 0;
    QString m_mergeLogFilePath;
    QString m_mergeLogFileDestPath;
    QString m_importCSVPath;
    QString m_importCSVDestPath;
    bool m_automaticLogCreation = false;
};
