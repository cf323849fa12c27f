// The ASC/DBC export of the curves shown in the offline plot.
#include "can/cantools.h"

#include "plot/plotview.h"
#include "recording/ui/importflow.h"
#include "can/ascexport.h"
#include "can/canui.h"
#include "core/progressscope.h"
#include "core/runningworkers.h"
#include "core/sharedprogress.h"
#include "core/translation.h"
#include "export/exportui.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcurve.h"
#include "plot/openrecording.h"
#include "recording/loading/partfilelookup.h"
#include "recording/loading/recorddata.h"
#include "store/filestore.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QThread>
#include <qwt_scale_div.h>

#include <atomic>
#include <memory>

// Exports the plotted curves, limited to the visible time window, as an ASC trace with a DBC file
// beside it. The export runs on a worker thread while a local event loop keeps the window
// responsive, and the outcome is then reported to the user.
void CanTools::on_actionExportASC_triggered()
{
    // When openHelpFile reports true, the action ends there and nothing is exported.
    if (m_context.openHelpFile(QStringLiteral("#ExportASC")))
        return;
    if (!m_plotView->offlinePlot() || !m_recording->isOpen())
        return;
    if (m_importFlow->refuseImportWhileBusy())
        return;
    // A recording changed since it was shown is not exported: the user is told.
    const PartFileDictionary *dictionary = m_recording->dictionary();
    // Without a dictionary there is nothing to check the shown recording against, so the export
    // stops here.
    if (!dictionary)
        return;

    // The dialog asks for the trace's name; its DBC file is written beside it.
    const QString chosen = canUi().saveFile(
        m_context.window, tk("Tk:Evrin-Viewer:ASC_EXPORT"), m_exportASCDestPath,
        tk("Tk:Evrin-Viewer:ASC_FILE_FILTER") + QStringLiteral(";;") + tk("Tk:Evrin-Viewer:DBC_FILE_FILTER"),
        QStringLiteral("asc"));
    if (chosen.isEmpty())
        return;
    // The pair shares the chosen name: its ".asc" or ".dbc" is the pair's, and
    // a name with neither (a dialog that added no suffix, "run.2") gets them
    // after it.
    const int slash = chosen.lastIndexOf(QLatin1Char('/'));
    const QString last = chosen.mid(slash + 1);
    const int dot = last.lastIndexOf(QLatin1Char('.'));
    // The suffix is compared in lower case, so "RUN.DBC" counts as a pair suffix just as "run.asc"
    // does.
    const QString given = dot < 0 ? QString() : last.mid(dot + 1).toLower();
    const bool pairSuffix = given == QLatin1String("asc") || given == QLatin1String("dbc");
    // Example: "/data/run.asc" gives slash 5, last "run.asc", dot 3 and base "/data/run.";
    // "/data/run.2" has suffix "2", so base becomes "/data/run.2." and the pair is
    // "/data/run.2.asc" and "/data/run.2.dbc".
    const QString base = pairSuffix ? chosen.left(slash + 1 + dot + 1) : chosen + QLatin1Char('.');
    // The next dialog starts from the name as typed when it had a pair suffix, and otherwise from
    // the generated ".asc" name.
    m_exportASCDestPath = pairSuffix ? chosen : base + QStringLiteral("asc");
    // The dialog asked about the file chosen only: the other one of the
    // pair, written beside it, is asked about the same way.
    for (const char *suffix : {"dbc", "asc"}) {
        // With "run.asc" chosen, only "run.dbc" is asked about. With "run.2" neither name equals
        // the choice, so both are asked about. Any No ends the export before a job exists.
        const QString other = base + QLatin1String(suffix);
        if (other != chosen && store::standingOf(other) != store::Standing::Missing
            && !canUi().askYesNo(m_context.window, tk("Tk:Evrin-Viewer:ASC_EXPORT"),
                                 tk("Tk:Evrin-Viewer:ASC_EXPORT_PAIR_EXISTS").arg(QDir::toNativeSeparators(other))))
            return;
    }

    const auto entries = dictionary->entries;
    // A null entries pointer means the dictionary could not be read, and the recording gives the
    // reason.
    if (!entries) {
        canUi().message(m_context.window, CanUi::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                        m_recording->dictionaryProblem());
        return;
    }

    auto job = std::make_shared<can::AscExportJob>();
    job->dbcPath = base + QStringLiteral("dbc");
    job->ascPath = base + QStringLiteral("asc");
    job->useTime1 = m_plotView->xAxisInSeconds();
    // Both bounds come from the time axis as currently shown, so a zoomed plot exports only its
    // visible range.
    job->windowStart = m_plotView->offlinePlot()->axisScaleDiv(evplot::kTimeAxis)->lowerBound();
    job->windowEnd = m_plotView->offlinePlot()->axisScaleDiv(evplot::kTimeAxis)->upperBound();
    const CurveTable *curves = m_plotView->readCurves();
    if (!curves)
        return; // the recording changed: the user is told
    QStringList names;
    for (int i = 0; i < curves->count(); ++i) {
        // Temporary curves and empty slots are skipped, so a channel's index in the job can be
        // lower than its curve index i.
        if (curves->isTemporary(i) || !curves->curve(i))
            continue;
        can::AscExportChannel channel;
        // The count of channels so far and the names already taken are passed in so that each new
        // identity can be told apart from the earlier ones; the call also fills messageName.
        channel.name = can::exportSignalIdentity(curves->curve(i)->title().text(), int(job->channels.size()), names,
                                                 channel.messageName);
        // The qualified form "message.signal" is recorded when there is a message name, so later
        // calls see it.
        names.append(channel.messageName.isEmpty() ? channel.name : channel.messageName + QLatin1Char('.') + channel.name);
        channel.unit = can::exportUnit(m_plotView->offlinePlot()->axisTitle(i).text());
        channel.negate = curves->isInverted(i);
        // The part files are picked for the same window and axis unit as the job; nullopt means
        // the recording changed.
        const std::optional<QStringList> files = m_recording->channelFilesInRange(
            *curves, i, job->windowStart, job->windowEnd, m_plotView->xAxisInSeconds());
        if (!files)
            return; // the recording changed: the user is told
        channel.files = *files;
        job->channels.push_back(channel);
    }
    // Frames carry time 1, so the date line is the moment time 1 counts from,
    // with its fraction of a second: absolute times come back on import.
    if (!entries->empty())
        job->dateSeconds = entries->front().time2 - entries->front().time1;
    else if (!curves->isEmpty() && curves->curve(0)
             && curves->curve(0)->dataSize() > 0)
        job->dateSeconds = curves->curve(0)->sample(0).x();

    // If the dictionary has no entries, the first sample of the first curve gives the date. If
    // that curve is empty too, dateSeconds keeps its default.
    ProgressScope progress(m_context.progress);
    m_context.progress->dialogProgressBarFile();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    // These values are shared with the thread lambda. They are read only after wait(), once the
    // thread has written them.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto result = std::make_shared<can::AscExportResult>(can::AscExportResult::Done);
    auto problem = std::make_shared<can::AscExportProblem>();
    // Progress callbacks run later on the GUI thread, and the tool may be gone by then, so each
    // one checks self first.
    QPointer<CanTools> self(this);
    QThread *worker = QThread::create([job, cancel, result, problem, self] {
        *result = can::runAscExport(
            *job,
            [self](int percent) {
                // The worker thread only posts the percentage. The progress bar is updated on the
                // application's thread through the queued connection.
                QMetaObject::invokeMethod(
                    qApp,
                    [self, percent] {
                        if (self)
                            self->m_context.progress->updateProgressBar(100, percent);
                    },
                    Qt::QueuedConnection);
            },
            cancel.get(), nullptr, problem.get());
    });
    // Registering the worker lets whoever holds the running workers cancel it by setting the
    // shared flag.
    m_context.workers->add(worker, [cancel] { cancel->store(true); });
    QEventLoop loop;
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    // The local loop handles events, including the queued progress updates, until the thread
    // finishes.
    loop.exec();
    // wait() makes sure the thread function has returned before the result is read and the QThread
    // deleted.
    worker->wait();
    m_context.workers->remove(worker);
    delete worker;

    QApplication::restoreOverrideCursor();
    progress.close();
    switch (*result) {
    case can::AscExportResult::Done:
        // Both files are in place; a disk error after that is said.
        if (!problem->diskError.isEmpty())
            canUi().message(m_context.window, CanUi::Warning, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                            ExportUi::doneWithDiskErrorText(problem->diskError));
        break;
    case can::AscExportResult::Cancelled:
        break;
    case can::AscExportResult::PartUnreadable:
        canUi().message(m_context.window, CanUi::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                        tk("Tk:Evrin-Viewer:EXPORT_PART_FILE_MISSING") + QLatin1Char('\n')
                            + (problem->reason.isEmpty() ? QDir::toNativeSeparators(problem->path)
                                                         : problem->reason));
        break;
    case can::AscExportResult::BadLine:
        canUi().message(m_context.window, CanUi::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                        tk("Tk:Evrin-Viewer:EXPORT_BAD_LINE") + QLatin1Char('\n')
                            + QDir::toNativeSeparators(problem->path) + QStringLiteral(": ")
                            + QString::number(problem->line));
        break;
    case can::AscExportResult::CannotCreate:
        canUi().message(m_context.window, CanUi::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                        tk("Tk:Evrin-Viewer:ASC_EXPORT_WRITE_FAILED") + QLatin1Char(' ')
                            + QDir::toNativeSeparators(problem->path.isEmpty() ? job->ascPath : problem->path)
                            + (problem->reason.isEmpty() ? QString() : QLatin1Char('\n') + problem->reason)
                            + (problem->traceTakenBack ? QLatin1Char('\n') + tk("Tk:Evrin-Viewer:ASC_EXPORT_PAIR_TAKEN_BACK")
                                                       : QString())
                            + (problem->unsettled ? QLatin1Char('\n') + tk("Tk:Evrin-Viewer:EXPORT_SET_UNSETTLED")
                                                  : QString()));
        break;
    }
}
