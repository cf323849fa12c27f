// The import progress dialog, the overlap question and the end of an import.
#include "app/mainwindow.h"

#include "core/inisettings.h"
#include "core/translation.h"
#include "platform/drives.h"
#include "platform/latin1file.h"
#include "plot/graphicconfig.h"
#include "recording/clogobj.h"
#include "recording/importdestination.h"
#include "recording/importprogressdialog.h"
#include "recording/importui.h"
#include "recording/overlapdialog.h"

#include <QApplication>
#include <QDir>
#include <QTreeView>
#include <QTextEdit>
#include <QVBoxLayout>

// Deprecation warnings are silenced for the QDirModel include and the rest of this file, until the
// matching QT_WARNING_POP at its end.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include <QDirModel>

namespace {

// " <n> MB." or the "nothing read" words.
QString sizePart(qint64 size)
{
    // A size of zero gets the translated words instead of a number; for example, 12 gives " 12
    // MB.".
    if (size == 0)
        return QLatin1Char(' ') + tk("Tk:Evrin-Viewer:IMPORT_INFO_MSG_SIZE");
    return QLatin1Char(' ') + QString::number(size) + QStringLiteral(" MB.");
}

bool configBelongsTo(const GraphicConfig *config, const QString &folder)
{
    // Both paths are normalized and cleaned before the comparison, so a trailing '/' or a "." part
    // does not break the match. A null config never matches.
    return config && QDir::cleanPath(platform::normalizedDrivePath(config->folder()))
                         == QDir::cleanPath(platform::normalizedDrivePath(folder));
}

} // namespace

void MainWindow::connectImportWorker(CLogObj *worker)
{
    if (!worker)
        return;
    // UniqueConnection lets this run for every dialog without connecting the worker's signals
    // twice. update is explicitly queued, so it always arrives through the event loop.
    const auto unique = Qt::UniqueConnection;
    connect(worker, &CLogObj::update, this, &MainWindow::updateProgress,
            Qt::ConnectionType(Qt::QueuedConnection | unique));
    connect(worker, &CLogObj::updateFunc, this, &MainWindow::updateFuncProgress, unique);
    connect(worker, &CLogObj::updateCSV, this, &MainWindow::updateCSVProgress, unique);
    connect(worker, &CLogObj::closeAll, this, &MainWindow::closeAllFiles, unique);
    connect(worker, &CLogObj::finished, this, &MainWindow::closeProgressBarImport, unique);
    connect(worker, &CLogObj::finishedCSV, this, &MainWindow::closeProgressBarCSVImport, unique);
    connect(worker, &CLogObj::finishedFunc, this, &MainWindow::finishedFuncProgress, unique);
}

void MainWindow::showImportDialog()
{
    // Called as a slot from a worker, that worker is connected; called otherwise, the current
    // m_logObj is connected.
    CLogObj *worker = qobject_cast<CLogObj *>(sender());
    connectImportWorker(worker ? worker : m_logObj);

    // A dialog left from an earlier job is finished and deleted through the event loop rather than
    // at once.
    if (m_importDialog) {
        m_importDialog->finish();
        m_importDialog->deleteLater();
    }
    auto *dialog = new ImportProgressDialog(this);
    m_importDialog = dialog;
    connect(dialog, &ImportProgressDialog::abortClicked, this, &MainWindow::abortButtonClicked);

    // With import logging on, the dialog is shown modeless so that the error window stays usable.
    // Otherwise exec blocks here until the dialog closes.
    const int logOn = g_iniSettings ? g_iniSettings->pathValue(QStringLiteral("LogFileImportLogOn")).toInt() : 0;
    if (logOn != 0) {
        // One error window, reused by every job.
        if (!m_importErrorWindow) {
            auto *window = new QDialog(nullptr);
            auto *box = new QVBoxLayout(window);
            m_importErrorText = new QTextEdit(window);
            m_importErrorText->setReadOnly(true);
            box->addWidget(m_importErrorText);
            m_importErrorWindow = window;
            QPointer<QDialog> guard(window);
            // The error window has no parent, so it is deleted when the main window is destroyed;
            // the QPointer skips the delete if it is already gone.
            connect(this, &QObject::destroyed, window, [guard] { delete guard.data(); });
        }
        m_importErrorText->clear();
        m_importErrorWindow->show();
        dialog->activateWindow();
        dialog->show();
        return;
    }
    dialog->activateWindow();
    dialog->exec();
}

void MainWindow::updateProgress(ulong total, int maximum, int mseconds, int mbSecond)
{
    if (!m_importDialog)
        return;
    // Sizes are taken from m_logObj, not from the sender; without a worker both are shown as 0.
    const int inputMiB = m_logObj ? m_logObj->inputMiB() : 0;
    const qint64 fileMB = m_logObj ? qint64(m_logObj->fileMB()) : 0;
    m_importDialog->showLogProgress(total, maximum, mseconds, mbSecond, inputMiB, fileMB);
}

void MainWindow::updateCSVProgress(int done, int total, int mseconds, int mbSecond)
{
    if (m_importDialog)
        m_importDialog->showCsvProgress(done, total, mseconds, mbSecond);
}

void MainWindow::updateFuncProgress(int current, int maximum)
{
    if (m_importDialog)
        m_importDialog->showFunctionProgress(current, maximum);
}

void MainWindow::closeAllFiles(int current, int maximum)
{
    if (m_importDialog)
        m_importDialog->showClosing(current, maximum);
}

void MainWindow::abortButtonClicked()
{
    // The bars are filled at once, but the worker is only asked to stop; the job ends later
    // through its finished signals.
    if (m_importDialog)
        m_importDialog->fillBars();
    if (m_logObj)
        m_logObj->requestAbort();
}

void MainWindow::receiveErrorTS(const QString &text)
{
    if (!m_importErrorText)
        return;
    // Moving the cursor to the end first makes each message follow the last one, wherever the user
    // clicked in the text.
    m_importErrorText->moveCursor(QTextCursor::End);
    m_importErrorText->insertPlainText(QLatin1Char('\n') + text);
}

void MainWindow::receiveErrorDateTime(const QString &lastTimeStamp, const QString &overlappingTimeStamp)
{
    CLogObj *worker = m_logObj;
    // Reset before any early return, so an abort or a confirm-all leaves no earlier answer behind.
    m_overlapAnswer = -1;
    // Aborted (also by closing the window): ask nothing more.
    if (!worker || worker->abortRequested().load())
        return;

    double seconds = 0.0;
    // After "confirm all", no dialog appears: each later overlap sets the base time to the last
    // time stamp before it.
    if (m_overlapConfirmAll) {
        if (OverlapDialog::secondsOf(lastTimeStamp, &seconds))
            worker->setBaseTime(seconds);
        return;
    }

    if (m_overlapDialog)
        m_overlapDialog->deleteLater();
    // The QPointer shows whether the dialog was deleted while exec ran; in that case nothing more
    // is read from it.
    QPointer<OverlapDialog> dialog = new OverlapDialog(lastTimeStamp, overlappingTimeStamp, this);
    m_overlapDialog = dialog;
    // Errors the dialog reports are shown with the current overlap dialog as their parent.
    dialog->reportError = [this](const QString &title, const QString &text) {
        importUi().message(m_overlapDialog, ImportUi::Critical, title, text);
    };
    dialog->activateWindow();
    dialog->exec();
    if (!dialog)
        return;
    m_overlapAnswer = dialog->answer();
    // The texts are copied before deleteLater, so they stay valid for the switch below.
    const QString apply = dialog->applyText();
    const QString last = dialog->lastText();
    dialog->deleteLater();

    switch (m_overlapAnswer) {
    case OverlapDialog::Confirm:
        // A text that secondsOf rejects leaves the worker's base time unchanged.
        if (OverlapDialog::secondsOf(apply, &seconds))
            worker->setBaseTime(seconds);
        break;
    case OverlapDialog::Skip:
        // Skip sets the time base to the last time stamp and makes the worker skip the overlapping
        // data from then on.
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

void MainWindow::closeImportDialog()
{
    if (!m_importDialog)
        return;
    m_importDialog->finish();
    m_importDialog->deleteLater();
    // Clearing the pointer makes the progress slots ignore updates that arrive after the dialog is
    // gone.
    m_importDialog = nullptr;
}

void MainWindow::closeProgressBarImport(bool writerFailed, bool readError)
{
    closeImportDialog();

    const CLogObj *worker = m_logObj;
    // The first matching case picks the message: writer failure, then importResult 1, an abort, a
    // read error, no samples, and finally success.
    const int result = worker ? worker->importResult() : 0;
    const bool aborted = worker && worker->wasAborted();
    // Random bytes, another device's card or an empty log: not a success.
    const bool noData = worker && worker->jobResult().samplesWritten == 0;
    const QString size = sizePart(worker ? worker->inputMiB() : 0);
    ImportUi &ui = importUi();
    if (writerFailed) {
        ui.message(this, ImportUi::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"), tk("Tk:Evrin-Viewer:IMPORT_INFO_MSG_1"));
    } else if (result == 1) {
        ui.message(this, ImportUi::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"), tk("Tk:Evrin-Viewer:IMPORT_INFO_MSG_2"));
    } else if (aborted) {
        ui.message(this, ImportUi::Warning, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                   tk("Tk:Evrin-Viewer:IMPORT_INFO_MSG_ABORTED") + size);
    } else if (readError) {
        ui.message(this, ImportUi::Warning, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                   tk("Tk:Evrin-Viewer:IMPORT_INFO_MSG_IO_ERROR") + size);
    } else if (noData) {
        ui.message(this, ImportUi::Warning, tk("Tk:Evrin-Viewer:WARNING_TITLE"), tk("Tk:Evrin-Viewer:IMPORT_NO_DATA_MSG"));
    } else {
        ui.message(this, ImportUi::Information, tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:IMPORT_INFO_MSG") + size);
    }

    // Preparing formats the card: only a log read whole and written whole may
    // be left behind there.
    const bool prepare = m_prepareAfterImport && !writerFailed && !readError && !aborted && !noData && result == 0;
    // Any outcome but a clean, complete import drops the formatting request. Formatting starts
    // only at the end, after the worker is deleted.
    if (!prepare)
        m_prepareAfterImport = false;

    // A failed or empty import leaves the folder as it was before it (the
    // earlier recording was already removed with the user's consent): no
    // index without channels that the explorer would offer to open.
    if (writerFailed || result == 1 || noData)
        discardFailedImport(m_importLogFileDestPath, m_importLogFilePath);

    showLogImportDestinationInExplorer();

    // Only a successful import with samples opens the plot. A config belonging to the replaced
    // folder is deleted first, before the new recording is opened.
    if (!writerFailed && result == 0 && !noData && m_offlinePlotOpen) {
        if (configBelongsTo(m_graphicConfig, m_importLogFileDestPath)) {
            // That folder's recording was replaced: its view state is void.
            delete m_graphicConfig;
            m_graphicConfig = nullptr;
        }
        openRecordInPlot(m_importLogFileDestPath + QStringLiteral("/Record.dat"));
    }

    deleteImportWorker();

    if (prepare)
        startAutomaticFormatting();
}

void MainWindow::discardFailedImport(const QString &folder, const QString &source)
{
    if (folder.isEmpty())
        return;
    recording::removeRecordingFiles(folder, nullptr, source);
    // The view of a recording that was there must not write its settings
    // back into the emptied folder.
    if (configBelongsTo(m_graphicConfig, folder)) {
        delete m_graphicConfig;
        m_graphicConfig = nullptr;
    }
}

void MainWindow::showLogImportDestinationInExplorer()
{
    if (!m_explorerState.open || !m_logImportRunning)
        return;
    m_logImportRunning = false;
    m_explorerPath = m_importLogFileDestPath;
    m_context.explorer->refresh();
    m_context.explorer->show(m_explorerPath);
}

void MainWindow::closeProgressBarCSVImport(int size, int code)
{
    // The override cursor set for the job is restored here.
    if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    closeImportDialog();

    const CLogObj *worker = m_logObj;
    // A trace job writes to importASCDestPath, and no source path is passed when its output is
    // removed.
    const bool trace = worker && worker->jobMode() == CLogObj::CanTraceJob;
    const bool aborted = worker && worker->wasAborted();
    const bool noData = worker && worker->jobResult().samplesWritten == 0;
    ImportUi &ui = importUi();
    bool open = true;
    // Negative codes leave the recording unopened. Code 0 is a full success. Any other
    // non-negative code still opens the recording after a warning, unless a trace job or code 0
    // wrote no samples.
    if (code == -1) {
        ui.message(this, ImportUi::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                   tk("Tk:Evrin-Viewer:CRITICAL_CSV_FILE_CORRUPTED"));
        open = false;
    } else if (code == -2) {
        // The recording is incomplete.
        ui.message(this, ImportUi::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"), tk("Tk:Evrin-Viewer:IMPORT_INFO_MSG_1"));
        open = false;
    } else if (aborted) {
        ui.message(this, ImportUi::Warning, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                   tk("Tk:Evrin-Viewer:IMPORT_INFO_MSG_ABORTED") + sizePart(size));
    } else if (trace && noData && code >= 0) {
        // No frame carried a chosen signal (read whole) or nothing was read: nothing to open.
        ui.message(this, ImportUi::Warning, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                   tk(code == 0 ? "Tk:Evrin-Viewer:IMPORT_ASC_NO_FRAME_MATCHED" : "Tk:Evrin-Viewer:IMPORT_WARNING_MSG"));
        open = false;
    } else if (code == 0 && noData) {
        ui.message(this, ImportUi::Warning, tk("Tk:Evrin-Viewer:WARNING_TITLE"), tk("Tk:Evrin-Viewer:IMPORT_NO_DATA_MSG"));
        open = false;
    } else if (code == 0) {
        ui.message(this, ImportUi::Information, tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:IMPORT_INFO_MSG") + sizePart(size));
    } else {
        ui.message(this, ImportUi::Warning, tk("Tk:Evrin-Viewer:WARNING_TITLE"), tk("Tk:Evrin-Viewer:IMPORT_WARNING_MSG"));
    }

    const QString destination = trace ? importASCDestPath() : m_importCSVDestPath;
    if (!open)
        discardFailedImport(destination, trace ? QString() : m_importCSVPath);

    if (open && m_offlinePlotOpen) {
        // A config of another folder is written back, and the explorer is pointed at the new
        // destination, before the new recording opens.
        if (m_graphicConfig) {
            if (configBelongsTo(m_graphicConfig, destination)) {
                delete m_graphicConfig;
                m_graphicConfig = nullptr;
            } else {
                m_graphicConfig->write();
                m_explorerPath = destination;
            }
        }
        openRecordInPlot(destination + QStringLiteral("/Record.dat"));
    }

    deleteImportWorker();
}

void MainWindow::finishedFuncProgress(int code)
{
    closeImportDialog();

    // Taken before deleteImportWorker runs, since the reopen at the end needs it.
    const QString folder = m_logObj ? platform::fromLatin1Name(m_logObj->destination()) : QString();
    // Here a non-zero code is the success path. The channel numbers the job wrote are passed to
    // the graphic config before its added channels are committed; code 0 commits with false.
    if (code != 0) {
        importUi().message(this, ImportUi::Information, tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:EXPORT_INFO_FUNC_MSG"));
        m_derivedChannelAdded = true;
        // The graphic records take the numbers the job wrote into "Record.dat".
        if (m_graphicConfig) {
            if (m_logObj)
                m_graphicConfig->renumberAddedChannels(m_logObj->newChannelNumbers());
            m_graphicConfig->commitAddedChannels(true);
        }
    } else {
        importUi().message(this, ImportUi::Information, tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:EXPORT_ERROR_FUNC_MSG"));
        if (m_graphicConfig)
            m_graphicConfig->commitAddedChannels(false);
    }
    // The worker is deleted before the reopen, so openRecordInPlot runs with no import job left.
    deleteImportWorker();

    // The recording shown got new channels: show them.
    if (code != 0 && !folder.isEmpty() && !m_recordFilePath.empty())
        openRecordInPlot(folder + QStringLiteral("/Record.dat"));
}

QT_WARNING_POP
