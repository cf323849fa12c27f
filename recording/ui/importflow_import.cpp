// The import commands: source and destination choices, the checks of the
// destination and the start of the import worker.
#include "recording/ui/importflow.h"

#include "core/actionlog.h"
#include "core/inisettings.h"
#include "core/runningworkers.h"
#include "core/translation.h"
#include "platform/drives.h"
#include "platform/paths.h"
#include "recording/import/clogobj.h"
#include "recording/import/importdestination.h"
#include "store/filestore.h"
#include "recording/ui/importui.h"
#include "recording/ui/recordingchange.h"

#include <QFile>

#include <cstdio>

namespace {

QString chosenFolder(const QString &path)
{
    return platform::normalizedDrivePath(path);
}

// While the program ends: no dialog, no box (a logout would wait for one
// forever); what a box would say goes to the error output and the action log.
class AtExitImportUi : public ImportUi
{
public:
    explicit AtExitImportUi(const AppContext &context) : m_context(context) {}
    QString chooseFile(QWidget *, const QString &, const QString &, const QStringList &) override { return QString(); }
    QString chooseFolder(QWidget *, const QString &, const QString &, const QString &, bool) override
    {
        return QString();
    }
    bool askYesNo(QWidget *, const QString &, const QString &) override { return false; }
    void message(QWidget *, MessageKind, const QString &title, const QString &text) override
    {
        const QString said = title + QStringLiteral(": ") + QString(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
        std::fprintf(stderr, "%s\n", said.toLocal8Bit().constData());
        std::fflush(stderr);
        if (m_context.actionLog)
            m_context.actionLog->writeEntry(ActionLogKind::ENDING, said);
    }

private:
    const AppContext &m_context;
};

} // namespace

void ImportFlow::setImportUi(ImportUi *importUi)
{
    m_importUi = importUi;
}

ImportUi &ImportFlow::importUi()
{
    if (m_endingAtExit) {
        if (!m_atExitUi)
            m_atExitUi = std::make_unique<AtExitImportUi>(m_context);
        return *m_atExitUi;
    }
    static DialogImportUi dialogs;
    return m_importUi ? *m_importUi : dialogs;
}

bool ImportFlow::refuseImportWhileBusy()
{
    if (!m_context.workers->isBusy())
        return false;
    importUi().message(m_context.window, ImportUi::Information, tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:IMPORT_JOB_RUNNING"));
    return true;
}

QStringList ImportFlow::importColumnNames() const
{
    QStringList words;
    for (const char *key : {"Tk:Evrin-Viewer:CURRENT", "Tk:Evrin-Viewer:VOLTAGE", "Tk:Evrin-Viewer:TEMP",
                            "Tk:Evrin-Viewer:CHARGE", "Tk:Evrin-Viewer:DISCHARGE", "Tk:Evrin-Viewer:TOTAL",
                            "Tk:Evrin-Viewer:MENU_OPT_EFF_RES", "Tk:Evrin-Viewer:PHASE_DIFF",
                            "Tk:Evrin-Viewer:FREQUENCY", "Tk:Evrin-Viewer:TYPE"})
        words.append(tk(key));
    return words;
}

int ImportFlow::importLogOn() const
{
    return m_context.settings ? m_context.settings->pathValue(QStringLiteral("LogFileImportLogOn")).toInt() : 0;
}

void ImportFlow::on_actionImport_triggered()
{
    if (m_context.openHelpFile(QStringLiteral("#ImportLogFile")))
        return;
    runLogImportCommand();
}

void ImportFlow::on_actionImportAndPrepare_triggered()
{
    if (m_context.openHelpFile(QStringLiteral("#ImportLogFilePrepSD")))
        return;
    if (runLogImportCommand())
        m_prepareAfterImport = true; // before the import can finish
}

bool ImportFlow::runLogImportCommand()
{
    if (refuseImportWhileBusy())
        return false;
    // Only the import-and-prepare command sets it again once its import runs.
    m_prepareAfterImport = false;

    const QString rawFilter = tk("Tk:Evrin-Viewer:LOG_FILE_FILTER_1");
    const QString seriesFilter = tk("Tk:Evrin-Viewer:LOG_FILE_FILTER_2");
    const QStringList filters = m_logFileFilter == 0 ? QStringList{rawFilter, seriesFilter}
                                                     : QStringList{seriesFilter, rawFilter};
    const QString file = importUi().chooseFile(m_context.window, tk("Tk:Evrin-Viewer:LOG_FILE_OPEN"),
                                               platform::nativePath(m_importLogFilePath), filters);
    if (file.isEmpty())
        return false;
    return startLogImport(file);
}

void ImportFlow::startLoggerImport(const QString &file)
{
    if (refuseImportWhileBusy())
        return;
    startLogImport(file);
}

bool ImportFlow::confirmDestination(const QString &folder)
{
    // Said at once, not after a whole import that could write nothing.
    QString why;
    if (!recording::canWriteInto(folder, &why)) {
        importUi().message(m_context.window, ImportUi::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                           tk("Tk:Evrin-Viewer:IMPORT_DEST_NOT_WRITABLE") + QStringLiteral("\n") + folder
                               + QStringLiteral("\n") + why);
        return false;
    }
    // A folder of recordings taken by Return in the chooser, as a user does
    // who types a path to browse it: the recording would land beside them.
    const QStringList others = recording::recordingsInside(folder);
    if (!others.isEmpty()) {
        const int listed = 3;
        QString names = others.mid(0, listed).join(QStringLiteral(", "));
        if (others.size() > listed)
            names += QStringLiteral(", ...");
        if (!importUi().askYesNo(m_context.window, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                                 tk("Tk:Evrin-Viewer:IMPORT_DEST_HOLDS_RECORDINGS").arg(names) + QStringLiteral("\n")
                                     + folder))
            return false;
    }
    // Before the question: its list would name the other job's files, and a
    // Yes would only be refused.
    const recording::ChangeCheck held = recording::checkRecordingHeld(folder);
    if (held.refused()) {
        importUi().message(m_context.window, ImportUi::Information, tk("Tk:INFO_TITLE"), held.text());
        return false;
    }
    const QStringList files = recording::recordingFilesIn(folder);
    if (files.isEmpty())
        return true;
    // The user sees what goes before saying yes.
    return importUi().askYesNo(m_context.window, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                               recording::recordingFilesQuestion(tk("Tk:Evrin-Viewer:IMPORT_ASC_FOLDER_NOT_EMPTY"),
                                                                 files, tk("Tk:Evrin-Viewer:IMPORT_FOLDER_MORE_FILES")));
}

QString ImportFlow::chooseLogDestination(const QString &file)
{
    QString start = platform::nativePath(m_importLogFileDestPath);
    for (;;) {
        const QString title = tk("Tk:Evrin-Viewer:OPEN_DEST_FOLDER_1") + QStringLiteral(" \"") + file
                              + QStringLiteral("\" ") + tk("Tk:Evrin-Viewer:OPEN_DEST_FOLDER_2");
        const QString chosen = importUi().chooseFolder(m_context.window, title, start, tk("Tk:Evrin-Viewer:BUTTON_SAVE"), true);
        if (chosen.isEmpty())
            return QString();
        // Offered again after a refusal, but stored only once an import takes it.
        const QString folder = chosenFolder(chosen);
        start = folder;
        if (!confirmDestination(folder))
            continue;
        if (platform::driveInfo().isRemovableRoot(folder)) {
            importUi().message(m_context.window, ImportUi::Critical, tk("Tk:Evrin-Viewer:IMPORT_FALSE_DRIVER"),
                               tk("Tk:Evrin-Viewer:IMPORT_FALSE_DRIVER_MSG"));
            continue;
        }
        return folder;
    }
}

bool ImportFlow::startLogImport(const QString &file)
{
    m_importLogFilePath = file;
    const QString folder = chooseLogDestination(file);
    if (folder.isEmpty())
        return false;
    // An earlier recording there is replaced only once the new one is
    // complete (the worker writes it aside first).
    m_importLogFileDestPath = folder;
    m_logImportRunning = true;
    deleteImportWorker();

    const CLogObj::Job job = recording::logJobFor(file);
    m_logFileFilter = job == CLogObj::RawLogJob ? 0 : 1;

    CLogObj *worker = createImportWorker(folder, file, job);
    if (job == CLogObj::RawLogJob) {
        // The worker waits in sendErrorMsg until the question is answered here.
        connect(worker, &CLogObj::sendErrorMsg, this, &ImportFlow::receiveErrorDateTime,
                Qt::BlockingQueuedConnection);
        connect(worker, &CLogObj::sendErrorTS, this, &ImportFlow::receiveErrorTS);
        m_overlapConfirmAll = false;
    }
    startImportWorker(worker);
    return true;
}

void ImportFlow::on_actionImportCSVFile_triggered()
{
    if (m_context.openHelpFile(QStringLiteral("#ImportCSV")))
        return;
    if (refuseImportWhileBusy())
        return;
    const QString file = importUi().chooseFile(m_context.window, tk("Tk:Evrin-Viewer:CSV_FILE_OPEN"),
                                               platform::nativePath(m_importCSVPath),
                                               {tk("Tk:Evrin-Viewer:CSV_FILE_FILTER")});
    if (file.isEmpty())
        return;
    m_importCSVPath = file;

    // Stored only once the import takes it, as the log import's.
    QString start = file.left(file.lastIndexOf(QLatin1Char('/')));
    QString folder;
    for (;;) {
        const QString chosen = importUi().chooseFolder(m_context.window, tk("Tk:Evrin-Viewer:OPEN_DEST_FOLDER"),
                                                       start, QString(), false);
        if (chosen.isEmpty())
            return;
        folder = chosenFolder(chosen);
        start = folder;
        // The default is the table's own folder: never remove a user's files
        // there without asking.
        if (confirmDestination(folder))
            break;
    }
    // Nothing is removed for a table that cannot even be read.
    if (!store::openFile(file, store::Reach::UsersStream)) {
        importUi().message(m_context.window, ImportUi::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                           tk("Tk:Evrin-Viewer:CRITICAL_CSV_FILE_CORRUPTED"));
        return;
    }

    m_importCSVDestPath = folder;
    deleteImportWorker();
    startImportWorker(createImportWorker(folder, file, CLogObj::CsvJob));
}

CLogObj *ImportFlow::createImportWorker(const QString &folder, const QString &source, int mode)
{
    auto *worker = new CLogObj;
    // Deleted by the finish slot; the parent only catches one left at exit,
    // when the window has waited for it.
    worker->setParent(this);
    m_logObj = worker;
    worker->setDestination(folder);
    worker->setJob(0, source, mode);
    worker->setColumnNames(importColumnNames());
    worker->setLanguage(m_context.language().code());
    worker->setFinishPause(m_importFinishPause);
    // Set before the start: the job reads it while it runs.
    const int logOn = importLogOn();
    if (logOn != 0)
        worker->setImportLogOn(logOn);
    return worker;
}

void ImportFlow::startImportWorker(CLogObj *worker)
{
    connect(worker, &CLogObj::startingImport, this, &ImportFlow::showImportDialog);
    connectImportWorker(worker);
    // Stopped this way only as the program ends: nobody is told then.
    m_context.workers->add(worker, [this, worker] {
        m_endingAtExit = true;
        worker->requestAbortAtExit();
    });
    emit importJobStarted(worker->jobMode() == CLogObj::DerivedChannelsJob);
    worker->start(QThread::InheritPriority);
}

void ImportFlow::deleteImportWorker()
{
    if (!m_logObj)
        return;
    CLogObj *worker = m_logObj;
    m_logObj = nullptr;
    worker->quit();
    worker->wait();
    m_context.workers->remove(worker);
    delete worker;
}
