// Deleting channels of the open recording: the request to it, the progress
// dialog and the report at its end.
#include "core/jobdialog.h"
#include "plot/plotview.h"
#include "plot/plotview_p.h"

#include "core/runningworkers.h"
#include "core/sharedprogress.h"
#include "core/translation.h"
#include "platform/latin1file.h"
#include "plot/graphicconfig.h"
#include "recording/output/deletefileshandler.h"
#include "recording/ui/recordingchange.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QMessageBox>
#include <QVBoxLayout>

namespace {

// Leftover names shown in the message; the rest are counted.
const int kListedLeftovers = 20;

// Starts from the error text and lists at most 20 file names. For example, 25 leftovers give 20
// names followed by "(+5)". An empty list gives the bare error text.
QString leftoverReport(const QStringList &files)
{
    QString text = tk("Tk:Evrin-Viewer:FILE_REMOVE_ERROR");
    if (files.isEmpty())
        return text;
    text += QStringLiteral("\n\n") + files.mid(0, kListedLeftovers).join(QLatin1Char('\n'));
    if (files.size() > kListedLeftovers)
        text += QStringLiteral("\n(+%1)").arg(files.size() - kListedLeftovers);
    return text;
}

} // namespace

// Returns true when deletion must not start. A running job is reported to the user. A missing
// folder, or a recording changed since it was opened, refuses without a message. Otherwise the
// outcome of the change check decides.
bool PlotViewPrivate::refuseDeletion()
{
    if (m_context.workers->isBusy()) {
        QMessageBox::information(window(), tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:JOB_RUNNING"), QMessageBox::Ok);
        return true;
    }
    // Without an open recording there is no folder, and an empty one would
    // mean the working directory.
    if (m_open.folder().isEmpty() || !m_open.unchanged())
        return true;
    return recording::showChangeRefusal(window(), recording::checkRecordingChange(m_open.folder().path()));
}

// With deleted set, each channel is deleted from the stored view. Otherwise the mark on the last
// record of each channel is undone. Without a stored view nothing happens.
void PlotViewPrivate::settleDeletedRecords(const QVector<int> &channels, bool deleted)
{
    GraphicConfig *config = m_open.storedView();
    if (!config)
        return;
    for (int channel : channels) {
        if (deleted) {
            config->deleteChannel(channel, true);
            continue;
        }
        // The record deleteChannel marked: the channel's last one.
        for (int i = config->recordCount() - 1; i >= 0; --i) {
            if (config->channelIndex(i) == channel) {
                config->setRecordDeleted(i, false);
                break;
            }
        }
    }
}

bool PlotView::startDeleteFiles(const QStringList &titles, const QStringList &units, const QStringList &names,
                                const QVector<int> &numbers)
{
    if (d->refuseDeletion())
        return false;

    QList<QStringList> sections;
    // The four lists are read only up to the shortest: lengths 3, 3, 2 and 3 give two channels.
    const int count = qMin(qMin(titles.size(), units.size()), qMin(names.size(), numbers.size()));
    for (int i = 0; i < count; ++i) {
        const QStringList section = findChannelSection(titles.at(i), units.at(i), names.at(i), numbers.at(i));
        // A channel that is not in the index has nothing to delete.
        if (section.value(1).isEmpty())
            continue;
        // Only the first two entries of a section are passed on.
        sections.append(section.mid(0, 2));
    }
    // The result is whether the request was started; a refusal above returns false.
    return d->m_open.deleteChannels(sections);
}

// Builds a modal progress dialog around the shared progress bar and blocks in exec until the
// dialog is ended.
void PlotView::startDeleteFileProgress()
{
    // The progress run is held here until the finish or the abort resets it.
    d->m_progressRun.emplace(d->m_context.progress);
    // A dialog left from an earlier run is deleted later, once control returns to the event loop.
    if (d->m_context.progress->dialog)
        d->m_context.progress->dialog->deleteLater();

    const QString title = tk("Tk:Evrin-Viewer:FILE_DELETE_DLG");
    auto *dialog = new JobDialog(d->window(), Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint);
    d->m_context.progress->dialog = dialog;
    auto *grid = new QGridLayout(dialog);
    auto *group = new QGroupBox(QString(), dialog);
    grid->addWidget(group, 0, 0);
    auto *box = new QVBoxLayout(group);
    d->m_context.progress->label = new QLabel(title, group);
    box->addWidget(d->m_context.progress->label);
    box->addWidget(d->m_context.progress->bar);
    box->addStretch(1);
    dialog->setWindowTitle(title);

    QApplication::setOverrideCursor(Qt::WaitCursor);
    // This flag makes sure the override cursor is restored only once, by either the finish or the
    // abort.
    d->m_deletionCursorSet = true;
    dialog->activateWindow();
    // exec runs a nested event loop and returns once the dialog is done, for example through
    // done(Rejected) on abort.
    dialog->exec();
}

void PlotView::updateDeletingProgress(int value, int maximum, int phase)
{
    if (d->m_context.progress->label) {
        // Only phases 0, 2 and 3 have their own text; any other phase leaves the label as it is.
        const char *key = phase == 0 ? "Tk:Evrin-Viewer:FILE_DELETE_DLG"
            : phase == 2             ? "Tk:Evrin-Viewer:FILE_DELETE_MSG_2"
            : phase == 3             ? "Tk:Evrin-Viewer:FILE_DELETE_MSG_3"
                                     : nullptr;
        if (key)
            d->m_context.progress->label->setText(tk(key));
    }
    if (d->m_context.progress->bar) {
        d->m_context.progress->bar->setMaximum(maximum);
        d->m_context.progress->bar->setValue(value);
    }
}

// Restores the cursor, ends the progress run, reports the error, and then reopens the recording
// when its index changed or when nothing was deleted.
void PlotView::finishDeletingProgress(int error, const QStringList &leftovers, bool indexChanged,
                                      const RecordingFolder &recording)
{
    if (d->m_deletionCursorSet) {
        QApplication::restoreOverrideCursor();
        d->m_deletionCursorSet = false;
    }
    d->m_progressRun.reset();

    // Unknown error codes show no message.
    switch (error) {
    case DeleteFilesHandler::NoError:
        break;
    case DeleteFilesHandler::RemoveError:
        QMessageBox::critical(d->window(), tk("Tk:Evrin-Viewer:ERROR_TITLE"), leftoverReport(leftovers), QMessageBox::Ok);
        break;
    case DeleteFilesHandler::DictLibError:
        QMessageBox::critical(d->window(), tk("Tk:Evrin-Viewer:ERROR_TITLE"), tk("Tk:Evrin-Viewer:FILE_UPDATE_DIC_ERROR"),
                              QMessageBox::Ok);
        break;
    case DeleteFilesHandler::RecordDatError:
        QMessageBox::critical(d->window(), tk("Tk:Evrin-Viewer:ERROR_TITLE"), tk("Tk:Evrin-Viewer:FILE_UPDATE_DAT_ERROR"),
                              QMessageBox::Ok);
        break;
    case DeleteFilesHandler::NotPlainError:
        QMessageBox::critical(d->window(), tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                              tk("Tk:Evrin-Viewer:RECORDING_NOT_PLAIN") + QLatin1Char('\n') + leftovers.join(QLatin1Char('\n')),
                              QMessageBox::Ok);
        break;
    case DeleteFilesHandler::BusyError:
        QMessageBox::information(d->window(), tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:RECORDING_BUSY"), QMessageBox::Ok);
        break;
    default:
        break;
    }
    // The list is copied and then cleared, so the next deletion starts with an empty list.
    const QVector<int> channels = d->m_deletionChannels;
    d->m_deletionChannels.clear();
    // Paths are compared to tell whether the finished job belongs to the recording now shown.
    const bool shown = recording.path() == d->m_open.folder().path();
    // Once the index no longer lists the channels, the window must not show
    // them, whatever went wrong afterwards.
    if (indexChanged) {
        if (shown) {
            d->m_open.acceptChange();
            d->settleDeletedRecords(channels, true);
        }
        // The recording the job worked on is opened whether or not it was the one shown; the
        // change is accepted and records settled only for the shown one.
        openRecordInPlot(recording.indexFile());
    } else if (shown && !channels.isEmpty()) {
        // Nothing was deleted: the curves that left for it come back.
        d->settleDeletedRecords(channels, false);
        openRecordInPlot(recording.indexFile());
    }
}

// The window is closing: no dialog, report or reopening any more.
void PlotViewPrivate::deletionAborted()
{
    // The job still ends its steps, only unreported: the records go with
    // the files.
    settleDeletedRecords(m_deletionChannels, true);
    // Cleared so that no finish afterwards can settle the same channels a second time.
    m_deletionChannels.clear();
    if (m_deletionCursorSet) {
        QApplication::restoreOverrideCursor();
        m_deletionCursorSet = false;
    }
    // done(Rejected) ends the exec that startDeleteFileProgress is blocked in.
    if (m_context.progress->dialog && m_context.progress->dialog->isVisible())
        m_context.progress->dialog->done(QDialog::Rejected);
}
