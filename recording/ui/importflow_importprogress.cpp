// The import progress dialog, the overlap question and the end of an import.
#include "recording/ui/importflow.h"

#include "core/actionlog.h"
#include "core/appcontext.h"
#include "core/translation.h"
#include "recording/import/clogobj.h"
#include "recording/import/importdestination.h"
#include "recording/ui/interruptednotes.h"
#include "recording/ui/importprogressdialog.h"
#include "recording/ui/importui.h"
#include "recording/ui/overlapdialog.h"

#include <QApplication>
#include <QDir>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {

// " <n> MB." or the "nothing read" words.
QString sizePart(qint64 size)
{
    // A size of zero gets the "nothing read" words; any other value is put in as it stands, so 12
    // becomes " 12 MB.".
    if (size == 0)
        return QLatin1Char(' ') + tk("Tk:Evrin-Viewer:IMPORT_INFO_MSG_SIZE");
    return QLatin1Char(' ') + QString::number(size) + QStringLiteral(" MB.");
}

// The raw-log copy that was not written because something of the user's
// stood at its name and was kept; empty when there is nothing to say.
QString rawLogPart(const CLogObj *worker)
{
    // The checks run in order, and the first that applies gives the only part returned. A file of
    // the user's that stood at the copy's name comes first, before any other state of the copy.
    if (!worker)
        return QString();
    if (!worker->rawLogInTheWay().isEmpty())
        return QStringLiteral("\n\n")
             + tk("Tk:Evrin-Viewer:IMPORT_ASC_RAW_LOG_KEPT").arg(QDir::toNativeSeparators(worker->rawLogInTheWay()));
    // Nothing is said unless the raw-log copy is the only thing missing.
    if (!worker->onlyRawLogMissing())
        return QString();
    const QString path = QDir::toNativeSeparators(worker->rawLogPath());
    // A copy that was read whole gets the disk-error words with the path and the system's error.
    // Otherwise the copy failed, and the error is appended only when there is one.
    if (worker->rawLogWhole())
        return QStringLiteral("\n\n") + tk("Tk:Evrin-Viewer:IMPORT_ASC_RAW_LOG_DISK_ERROR").arg(path, worker->rawLogError());
    return QStringLiteral("\n\n") + tk("Tk:Evrin-Viewer:IMPORT_ASC_RAW_LOG_FAILED").arg(path)
           + (worker->rawLogError().isEmpty() ? QString() : QLatin1Char(' ') + worker->rawLogError());
}

} // namespace

// Both startImportWorker and showImportDialog call this for the same worker, so every connection
// is unique and a second call adds nothing. The update signal is forced to a queued connection.
// The others keep the automatic type.
void ImportFlow::connectImportWorker(CLogObj *worker)
{
    if (!worker)
        return;
    const auto unique = Qt::UniqueConnection;
    connect(worker, &CLogObj::update, this, &ImportFlow::updateProgress,
            Qt::ConnectionType(Qt::QueuedConnection | unique));
    connect(worker, &CLogObj::updateFunc, this, &ImportFlow::updateFuncProgress, unique);
    connect(worker, &CLogObj::updateCSV, this, &ImportFlow::updateCSVProgress, unique);
    connect(worker, &CLogObj::closeAll, this, &ImportFlow::closeAllFiles, unique);
    connect(worker, &CLogObj::finished, this, &ImportFlow::closeProgressBarImport, unique);
    connect(worker, &CLogObj::finishedCSV, this, &ImportFlow::closeProgressBarCSVImport, unique);
    connect(worker, &CLogObj::finishedFunc, this, &ImportFlow::finishedFuncProgress, unique);
}

// Slot of startingImport, and also reached when sender() is not a worker, so it falls back to
// m_logObj. The worker is connected again here, and Qt::UniqueConnection keeps this from doubling
// the connections made in startImportWorker. Any earlier progress dialog is finished and deleted
// later, before the new one replaces it in m_importDialog. With the import log on, the dialog is
// shown without blocking, beside the error window. Otherwise exec() blocks this slot in a nested
// event loop until the dialog closes, and the progress slots keep being called from that loop.
void ImportFlow::showImportDialog()
{
    CLogObj *worker = qobject_cast<CLogObj *>(sender());
    connectImportWorker(worker ? worker : m_logObj);

    if (m_importDialog) {
        m_importDialog->finish();
        m_importDialog->deleteLater();
    }
    auto *dialog = new ImportProgressDialog(m_context.window);
    m_importDialog = dialog;
    if (CLogObj *job = worker ? worker : m_logObj)
        dialog->setJob(job->jobMode());
    connect(dialog, &ImportProgressDialog::abortClicked, this, &ImportFlow::abortButtonClicked);

    const int logOn = importLogOn();
    if (logOn != 0) {
        // One error window, reused by every job.
        if (!m_importErrorWindow) {
            // The error window has no parent. It is deleted when this object is destroyed, and
            // through the QPointer, so a window already gone is not deleted twice.
            auto *window = new QDialog(nullptr);
            auto *box = new QVBoxLayout(window);
            m_importErrorText = new QTextEdit(window);
            m_importErrorText->setReadOnly(true);
            box->addWidget(m_importErrorText);
            m_importErrorWindow = window;
            QPointer<QDialog> guard(window);
            connect(this, &QObject::destroyed, window, [guard] { delete guard.data(); });
        }
        // The text is emptied for each new job, so it shows only that job's timestamp errors.
        m_importErrorText->clear();
        m_importErrorWindow->show();
        dialog->activateWindow();
        dialog->show();
        return;
    }
    dialog->activateWindow();
    dialog->exec();
}

// With no worker, the input size and file size are shown as 0.
void ImportFlow::updateProgress(ulong total, int /*reports*/, int mseconds, int mbSecond)
{
    if (!m_importDialog)
        return;
    const int inputMiB = m_logObj ? m_logObj->inputMiB() : 0;
    const qint64 fileMB = m_logObj ? qint64(m_logObj->fileMB()) : 0;
    m_importDialog->showLogProgress(total, mseconds, mbSecond, inputMiB, fileMB);
}

void ImportFlow::updateCSVProgress(int done, int total, int mseconds, int mbSecond)
{
    if (m_importDialog)
        m_importDialog->showCsvProgress(done, total, mseconds, mbSecond);
}

void ImportFlow::updateFuncProgress(int current, int maximum)
{
    if (m_importDialog)
        m_importDialog->showFunctionProgress(current, maximum);
}

void ImportFlow::closeAllFiles(int current, int maximum)
{
    if (m_importDialog)
        m_importDialog->showClosing(current, maximum);
}

// Also reached from the overlap question's Abort answer. The bars are filled at once, and the
// worker only gets a request that it stops.
void ImportFlow::abortButtonClicked()
{
    if (m_importDialog)
        m_importDialog->fillBars();
    if (m_logObj)
        m_logObj->requestAbort();
}

// Each timestamp error goes on a new line at the end of the text. With the import log off there is
// no error window, and the text is dropped.
void ImportFlow::receiveErrorTS(const QString &text)
{
    if (!m_importErrorText)
        return;
    m_importErrorText->moveCursor(QTextCursor::End);
    m_importErrorText->insertPlainText(QLatin1Char('\n') + text);
}

// The worker calls this through a BlockingQueuedConnection and stays blocked until it returns.
// m_overlapAnswer is reset to -1 first, so each early return leaves -1 as the answer.
void ImportFlow::receiveErrorDateTime(const QString &lastTimeStamp, const QString &overlappingTimeStamp)
{
    CLogObj *worker = m_logObj;
    m_overlapAnswer = -1;
    // Aborted (also by closing the window): ask nothing more.
    if (!worker || worker->abortRequested().load())
        return;

    double seconds = 0.0;
    // After "confirm all", each later overlap is answered without a dialog: the worker's base time
    // is set from lastTimeStamp. If secondsOf cannot read it, the base time is left as it is.
    if (m_overlapConfirmAll) {
        if (OverlapDialog::secondsOf(lastTimeStamp, &seconds))
            worker->setBaseTime(seconds);
        return;
    }

    // An overlap dialog left from an earlier question is deleted later, not at once.
    if (m_overlapDialog)
        m_overlapDialog->deleteLater();
    QPointer<OverlapDialog> dialog = new OverlapDialog(lastTimeStamp, overlappingTimeStamp, m_context.window);
    m_overlapDialog = dialog;
    // Errors found by the dialog are shown with the overlap dialog as parent, through importUi(),
    // so at exit they go to the error output instead.
    dialog->reportError = [this](const QString &title, const QString &text) {
        importUi().message(m_overlapDialog, ImportUi::Critical, title, text);
    };
    dialog->activateWindow();
    dialog->exec();
    // The QPointer is null if the dialog was destroyed during exec(). Then nothing is set, and the
    // answer stays -1.
    if (!dialog)
        return;
    // The answer and both texts are read before deleteLater(), which frees the dialog only once
    // control is back in the event loop.
    m_overlapAnswer = dialog->answer();
    const QString apply = dialog->applyText();
    const QString last = dialog->lastText();
    dialog->deleteLater();

    // Confirm takes the time the user applied as the new base. Skip takes the last timestamp as
    // the base and has the worker skip overlapping data. Any other answer sets confirm-all for the
    // questions that follow.
    switch (m_overlapAnswer) {
    case OverlapDialog::Confirm:
        if (OverlapDialog::secondsOf(apply, &seconds))
            worker->setBaseTime(seconds);
        break;
    case OverlapDialog::Skip:
        if (OverlapDialog::secondsOf(last, &seconds))
            worker->setBaseTime(seconds);
        worker->setSkipOverlaps(true);
        break;
    case OverlapDialog::Abort:
        abortButtonClicked();
        break;
    default:
        // Confirm all; this question keeps the worker's time base.
        m_overlapConfirmAll = true;
        break;
    }
}

// The pointer is cleared, so progress signals that arrive later find no dialog and are ignored.
void ImportFlow::closeImportDialog()
{
    if (!m_importDialog)
        return;
    m_importDialog->finish();
    m_importDialog->deleteLater();
    m_importDialog = nullptr;
}

// Returns true when it has shown the message about the earlier recording in the folder, and the
// caller then shows no other result. It returns false for a null worker, for no earlier recording,
// and for an earlier recording that was replaced. A recording in use is checked before anything
// else.
bool ImportFlow::reportUnreplaced(const CLogObj *worker, const char *reasonKey, const QString &folder,
                                  const QString &detail)
{
    if (!worker)
        return false;
    ImportUi &ui = importUi();
    const QString settled = settledPart(worker);
    if (worker->recordingBusy()) {
        ui.message(m_context.window, ImportUi::Information, tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:RECORDING_BUSY"));
        return true;
    }
    // The list starts with a newline even when no swap failed, so that case appends only "\n".
    const QString names = QLatin1Char('\n') + worker->swapFailures().join(QLatin1Char('\n'));
    // The system's words for what stopped the swap (a rename that failed with
    // an I/O error names no file in the way).
    const QString reason = worker->swapError().isEmpty()
                               ? QString()
                               : QLatin1Char('\n') + tk("Tk:Evrin-Viewer:IMPORT_SWAP_REASON") + QLatin1Char(' ')
                                     + worker->swapError();
    switch (worker->earlierRecording()) {
    case CLogObj::SwapUnsettled:
        ui.message(m_context.window, ImportUi::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                   tk("Tk:Evrin-Viewer:IMPORT_REFUSED_UNSETTLED") + settled);
        return true;
    case CLogObj::NoRoomAside:
        ui.message(m_context.window, ImportUi::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                   tk("Tk:Evrin-Viewer:IMPORT_NO_ROOM_ASIDE").arg(worker->asideError()) + settled);
        return true;
    case CLogObj::EarlierKept: {
        // The message is built in this order: the caller's reason, the detail if there is one, the
        // note that room ran out if it did, the kept or interrupted-kept words, and then the
        // settled part.
        QString text = tk(reasonKey) + QLatin1Char(' ');
        if (!detail.isEmpty())
            text += detail + QLatin1Char(' ');
        if (worker->ranOutOfRoom())
            text += tk("Tk:Evrin-Viewer:IMPORT_RAN_OUT_OF_ROOM") + QLatin1Char(' ');
        ui.message(m_context.window, ImportUi::Warning, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                   text
                       + tk(worker->earlierInterrupted() ? "Tk:Evrin-Viewer:IMPORT_INTERRUPTED_KEPT"
                                                         : "Tk:Evrin-Viewer:IMPORT_EARLIER_KEPT")
                       + settled);
        return true;
    }
    case CLogObj::EarlierNotRemoved:
        // The system's reason is shown in place of the file list when there is one.
        ui.message(m_context.window, ImportUi::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                   tk("Tk:Evrin-Viewer:IMPORT_EARLIER_NOT_REMOVED") + (reason.isEmpty() ? names : reason) + settled);
        return true;
    case CLogObj::ReplaceBroken:
        ui.message(m_context.window, ImportUi::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                   tk("Tk:Evrin-Viewer:IMPORT_REPLACE_BROKEN") + names + reason + settled);
        // Neither recording is whole until it is settled: no view is written back.
        emit storedViewVoid(RecordingFolder::ofFolder(folder));
        return true;
    case CLogObj::NoEarlierRecording:
    case CLogObj::EarlierReplaced:
        break;
    }
    return false;
}

// Empty when nothing was settled. Otherwise the settled text follows a blank line.
QString ImportFlow::settledPart(const CLogObj *worker) const
{
    const QString text = worker ? recording::settledText(worker->settledOnStart()) : QString();
    return text.isEmpty() ? text : QStringLiteral("\n\n") + text;
}

// Adds the replaced or interrupted-replaced words only when the earlier recording was replaced.
// Leftover files, and the system's reason if there is one, are listed after the settled part.
QString ImportFlow::replacedPart(const CLogObj *worker) const
{
    QString text = settledPart(worker);
    if (!worker || worker->earlierRecording() != CLogObj::EarlierReplaced)
        return text;
    text.prepend(QLatin1Char(' ')
                 + tk(worker->earlierInterrupted() ? "Tk:Evrin-Viewer:IMPORT_INTERRUPTED_REPLACED"
                                                   : "Tk:Evrin-Viewer:IMPORT_EARLIER_REPLACED"));
    if (!worker->swapFailures().isEmpty()) {
        text += QLatin1Char('\n') + tk("Tk:Evrin-Viewer:IMPORT_EARLIER_LEFT_OVER") + QLatin1Char('\n')
                + worker->swapFailures().join(QLatin1Char('\n'));
        if (!worker->swapError().isEmpty())
            text += QLatin1Char('\n') + tk("Tk:Evrin-Viewer:IMPORT_SWAP_REASON") + QLatin1Char(' ')
                    + worker->swapError();
    }
    return text;
}

// True only for a job stopped at exit. The stop note goes to the action log, and the dialog and
// worker are let go, so the callers show nothing more.
bool ImportFlow::logImportStoppedAtExit()
{
    if (!m_logObj || !m_logObj->stoppedAtExit())
        return false;
    if (m_context.actionLog)
        m_context.actionLog->writeEntry(ActionLogKind::ENDING, m_logObj->stopNote());
    closeImportDialog();
    deleteImportWorker();
    return true;
}

// Slot of the log worker's finished signal.
void ImportFlow::closeProgressBarImport(bool writerFailed, bool readError)
{
    // The finish of a worker let go of already (the window ended it): what
    // it did was dealt with then, and nothing here says what it did.
    if (!m_logObj)
        return;
    if (logImportStoppedAtExit())
        return;
    closeImportDialog();

    const CLogObj *worker = m_logObj;
    // With no worker, the result counts as 0. A result of 1 is treated the same as a failed writer
    // in every check below.
    const int result = worker ? worker->importResult() : 0;
    const bool aborted = worker && worker->wasAborted();
    // Random bytes, another device's card or an empty log: not a success.
    const bool noData = worker && worker->jobResult().samplesWritten == 0;
    // The size is read from the worker's own input count, so sizePart says "nothing read" when it
    // is 0.
    const QString size = sizePart(worker ? worker->inputMiB() : 0);
    ImportUi &ui = importUi();
    // Preparing formats the card: only a log read whole and written whole may
    // be left behind there.
    const bool prepare = m_prepareAfterImport && !writerFailed && !readError && !aborted && !noData && result == 0;
    // The user asked for a card ready for the logger: the message says when it is not.
    const QString cardNote = m_prepareAfterImport && !prepare
                                 ? QStringLiteral("\n\n") + tk("Tk:Evrin-Viewer:IMPORT_CARD_NOT_PREPARED")
                                 : QString();

    // The earlier recording in the folder is what is left there: said as it is.
    const char *reason = writerFailed || result == 1 ? "Tk:Evrin-Viewer:IMPORT_STOPPED_WRITE_ERROR"
                         : aborted                   ? "Tk:Evrin-Viewer:IMPORT_STOPPED_ABORTED"
                         : readError                 ? "Tk:Evrin-Viewer:IMPORT_STOPPED_READ_ERROR"
                                                     : "Tk:Evrin-Viewer:IMPORT_STOPPED_NO_DATA";
    // The reason follows the same order as the messages below. For example, an aborted import with
    // a read error gets the aborted reason. When the earlier recording is reported, the card note
    // gets its own box, and no discard or recordingImported follows.
    if (reportUnreplaced(worker, reason, m_importLogFileDestPath)) {
        if (!cardNote.isEmpty())
            ui.message(m_context.window, ImportUi::Information, tk("Tk:INFO_TITLE"), cardNote.trimmed());
        m_prepareAfterImport = false;
        showLogImportDestinationInExplorer();
        deleteImportWorker();
        return;
    }

    // Only the last branch, a complete import with data, adds the replaced part. The failures and
    // warnings add the card note instead.
    if (writerFailed) {
        ui.message(m_context.window, ImportUi::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                   tk("Tk:Evrin-Viewer:IMPORT_INFO_MSG_1") + cardNote);
    } else if (result == 1) {
        ui.message(m_context.window, ImportUi::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                   tk("Tk:Evrin-Viewer:IMPORT_INFO_MSG_2") + cardNote);
    } else if (aborted) {
        ui.message(m_context.window, ImportUi::Warning, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                   tk("Tk:Evrin-Viewer:IMPORT_INFO_MSG_ABORTED") + size + cardNote);
    } else if (readError) {
        ui.message(m_context.window, ImportUi::Warning, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                   tk("Tk:Evrin-Viewer:IMPORT_INFO_MSG_IO_ERROR") + size + cardNote);
    } else if (noData) {
        ui.message(m_context.window, ImportUi::Warning, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                   tk("Tk:Evrin-Viewer:IMPORT_NO_DATA_MSG") + cardNote);
    } else {
        ui.message(m_context.window, ImportUi::Information, tk("Tk:INFO_TITLE"),
                   tk("Tk:Evrin-Viewer:IMPORT_INFO_MSG") + size + replacedPart(worker));
    }

    // The request ends with its import; the card side takes a good one over.
    m_prepareAfterImport = false;

    // A failed or empty import into a folder without an earlier recording
    // leaves it as it was: no index without channels that the explorer would
    // offer to open.
    if (writerFailed || result == 1 || noData)
        discardFailedImport(m_importLogFileDestPath, m_importLogFilePath);

    // This runs for failed imports too, after any discard, so the explorer shows the folder as it
    // is left.
    showLogImportDestinationInExplorer();

    // Nothing more is shown, and no card is formatted, once the program ends.
    if (!writerFailed && result == 0 && !noData && !m_endingAtExit)
        emit recordingImported(RecordingFolder::ofFolder(m_importLogFileDestPath));

    // The worker is deleted before the card is prepared, so preparing runs with no import worker
    // left.
    deleteImportWorker();

    if (prepare && !m_endingAtExit)
        emit prepareCardAfterImport();
}

// An empty folder is left alone. The source is passed to removeRecordingFiles along with the
// folder.
void ImportFlow::discardFailedImport(const QString &folder, const QString &source)
{
    if (folder.isEmpty())
        return;
    recording::removeRecordingFiles(folder, nullptr, source);
    // The view of a recording that was there must not write its settings
    // back into the emptied folder.
    emit storedViewVoid(RecordingFolder::ofFolder(folder));
}

// Only once per log import: startLogImport sets m_logImportRunning, and it is cleared here.
// Nothing is done while the explorer is closed or the program is ending.
void ImportFlow::showLogImportDestinationInExplorer()
{
    if (!m_context.explorer->open || !m_logImportRunning || m_endingAtExit)
        return;
    m_logImportRunning = false;
    emit explorerPathChosen(m_importLogFileDestPath);
    m_context.explorer->refresh();
    m_context.explorer->show(m_importLogFileDestPath);
}

// Any override cursor is restored on both paths, including a job stopped at exit.
void ImportFlow::closeProgressBarCSVImport(int size, int code)
{
    if (!m_logObj || logImportStoppedAtExit()) {
        if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        return;
    }
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    closeImportDialog();

    const CLogObj *worker = m_logObj;
    // Only the trace job writes into the worker's own destination, and only it reports a raw-log
    // copy.
    const bool trace = worker && worker->jobMode() == CLogObj::CanTraceJob;
    const bool aborted = worker && worker->wasAborted();
    const bool noData = worker && worker->jobResult().samplesWritten == 0;
    ImportUi &ui = importUi();
    // The folder the worker wrote into: the trace dialog's destination may
    // have been changed meanwhile, and must not be what a failure cleans up.
    const QString destination = trace ? (m_logObj ? m_logObj->destination() : QString())
                                      : m_importCSVDestPath;

    // A code of -2 or a failed writer gives a write error first, then an abort, then -1 as a
    // corrupted table, then a read error. A trace with no data and code 0 gives "no frame". Any
    // other case gives "no data".
    const char *reason = code == -2 || (worker && worker->jobResult().writerFailed)
                             ? "Tk:Evrin-Viewer:IMPORT_STOPPED_WRITE_ERROR"
                         : aborted ? "Tk:Evrin-Viewer:IMPORT_STOPPED_ABORTED"
                         : code == -1 ? "Tk:Evrin-Viewer:IMPORT_STOPPED_CORRUPTED"
                         : worker && worker->jobResult().readError ? "Tk:Evrin-Viewer:IMPORT_STOPPED_READ_ERROR"
                         : trace && noData && code == 0 ? "Tk:Evrin-Viewer:IMPORT_STOPPED_NO_FRAME"
                                                         : "Tk:Evrin-Viewer:IMPORT_STOPPED_NO_DATA";
    // The row that fits no column count, by the line number an editor shows.
    const QString badLine = !trace && code == -1 && worker && worker->badCsvLine() > 0
                                ? tk("Tk:Evrin-Viewer:IMPORT_CSV_BAD_ROW_LINE").arg(worker->badCsvLine())
                                : QString();
    if (reportUnreplaced(worker, reason, destination, badLine)) {
        deleteImportWorker();
        return;
    }

    // Results that leave nothing to open clear open, and their files are removed below.
    bool open = true;
    if (code == -1) {
        ui.message(m_context.window, ImportUi::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                   tk("Tk:Evrin-Viewer:CRITICAL_CSV_FILE_CORRUPTED")
                       + (badLine.isEmpty() ? QString() : QLatin1Char(' ') + badLine));
        open = false;
    } else if (code == -2) {
        // The recording is incomplete.
        ui.message(m_context.window, ImportUi::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"), tk("Tk:Evrin-Viewer:IMPORT_INFO_MSG_1"));
        open = false;
    } else if (aborted) {
        ui.message(m_context.window, ImportUi::Warning, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                   tk("Tk:Evrin-Viewer:IMPORT_INFO_MSG_ABORTED") + sizePart(size) + rawLogPart(worker));
    } else if (trace && noData && code >= 0) {
        // No frame carried a chosen signal (read whole) or nothing was read: nothing to open.
        ui.message(m_context.window, ImportUi::Warning, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                   tk(code == 0 ? "Tk:Evrin-Viewer:IMPORT_ASC_NO_FRAME_MATCHED" : "Tk:Evrin-Viewer:IMPORT_WARNING_MSG"));
        open = false;
    } else if (code == 0 && noData) {
        ui.message(m_context.window, ImportUi::Warning, tk("Tk:Evrin-Viewer:WARNING_TITLE"), tk("Tk:Evrin-Viewer:IMPORT_NO_DATA_MSG"));
        open = false;
    } else if (code == 0) {
        ui.message(m_context.window, ImportUi::Information, tk("Tk:INFO_TITLE"),
                   tk("Tk:Evrin-Viewer:IMPORT_INFO_MSG") + sizePart(size) + replacedPart(worker));
    } else if (trace && worker && worker->onlyRawLogMissing()) {
        // Every trace was read: only the copy is missing, which the warning says.
        ui.message(m_context.window, ImportUi::Warning, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                   tk("Tk:Evrin-Viewer:IMPORT_INFO_MSG") + sizePart(size) + replacedPart(worker) + rawLogPart(worker));
    } else {
        ui.message(m_context.window, ImportUi::Warning, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                   tk("Tk:Evrin-Viewer:IMPORT_WARNING_MSG") + replacedPart(worker) + rawLogPart(worker));
    }

    // With no destination, there is nothing to remove and nothing is opened.
    if (!destination.isEmpty()) {
        if (!open) {
            // A trace job passes no source to the removal. A table passes the file it was imported
            // from.
            discardFailedImport(destination, trace ? QString() : m_importCSVPath);
        } else {
            // The view of the recording replaced is not stored into the new one.
            if (worker && worker->earlierRecording() == CLogObj::EarlierReplaced)
                emit storedViewVoid(RecordingFolder::ofFolder(destination));
            if (!m_endingAtExit)
                emit tableRecordingImported(RecordingFolder::ofFolder(destination));
        }
    }

    deleteImportWorker();
}

// Slot of finishedFunc. A code other than 0 takes the EXPORT_INFO_FUNC_MSG branch or the
// disk-error warning, and 0 takes EXPORT_ERROR_FUNC_MSG.
void ImportFlow::finishedFuncProgress(int code)
{
    closeImportDialog();
    if (m_logObj && m_logObj->recordingBusy()) {
        importUi().message(m_context.window, ImportUi::Information, tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:RECORDING_BUSY"));
        // When refused, the signal still goes out, with an empty folder and false, so that its
        // receivers are told the job ended.
        emit addedChannelsFinished(RecordingFolder(), false, std::vector<int>());
        deleteImportWorker();
        return;
    }

    // The folder and the numbers are read here, while the worker still exists, because
    // deleteImportWorker below frees it.
    const QString folder = m_logObj ? m_logObj->destination() : QString();
    if (m_logObj && !m_logObj->unplainFiles().isEmpty()) {
        importUi().message(m_context.window, ImportUi::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                           tk("Tk:Evrin-Viewer:RECORDING_NOT_PLAIN") + QLatin1Char('\n')
                               + m_logObj->unplainFiles().join(QLatin1Char('\n')));
        emit addedChannelsFinished(RecordingFolder(), false, std::vector<int>());
        deleteImportWorker();
        return;
    }
    // The graphic records take the numbers the job wrote into "Record.dat".
    const std::vector<int> numbers = m_logObj ? m_logObj->newChannelNumbers() : std::vector<int>();
    const QString diskError = m_logObj ? m_logObj->addedDiskError() : QString();
    if (code != 0 && !diskError.isEmpty())
        importUi().message(m_context.window, ImportUi::Warning, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                           tk("Tk:Evrin-Viewer:DERIVED_ADDED_DISK_ERROR").arg(diskError));
    else if (code != 0)
        importUi().message(m_context.window, ImportUi::Information, tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:EXPORT_INFO_FUNC_MSG"));
    else
        importUi().message(m_context.window, ImportUi::Information, tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:EXPORT_ERROR_FUNC_MSG"));
    // The worker is deleted first, and the folder read earlier is then passed on with the success
    // flag and the new channel numbers.
    deleteImportWorker();
    // After the worker is gone: the recording shown is opened again.
    emit addedChannelsFinished(folder.isEmpty() ? RecordingFolder() : RecordingFolder::ofFolder(folder), code != 0,
                               numbers);
}
