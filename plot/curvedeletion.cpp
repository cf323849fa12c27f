// Removing curves with their channels' files: the request to the recording's
// owner, the progress dialog and the report at its end.
#include "plot/curvedeletion.h"

#include "core/appcontext.h"
#include "core/jobdialog.h"
#include "core/runningworkers.h"
#include "core/sharedprogress.h"
#include "core/translation.h"
#include "plot/curveremoval.h"
#include "plot/curvetable.h"
#include "plot/framework/plot.h"
#include "plot/openrecording.h"
#include "recording/loading/channelsection.h"
#include "recording/loading/recorddata.h"
#include "recording/output/deletefileshandler.h"
#include "recording/ui/recordingchange.h"

#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QMessageBox>
#include <QVBoxLayout>

#include <qwt_scale_div.h>

#include <utility>

namespace {

// Leftover names shown in the message; the rest are counted.
const int kListedLeftovers = 20;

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

CurveDeletion::CurveDeletion(AppContext &context, OpenRecording &recording, std::unique_ptr<CurveDeletionHost> host,
                             QAction *command)
    : m_context(context)
    , m_open(recording)
    , m_host(std::move(host))
{
    if (command)
        connect(command, &QAction::triggered, this, &CurveDeletion::deleteCheckedCurves);
    connect(&recording, &OpenRecording::deletionStarted, this, &CurveDeletion::showProgress);
    connect(&recording, &OpenRecording::deletionProgress, this, &CurveDeletion::updateProgress);
    connect(&recording, &OpenRecording::deletionFinished, this, &CurveDeletion::finish);
    connect(&recording, &OpenRecording::deletionAborted, this, &CurveDeletion::abort);
}

CurveDeletion::~CurveDeletion() = default;

void CurveDeletion::deleteCheckedCurves()
{
    evplot::QwtPlot *plot = m_host->plot();
    const CurveTable &curves = m_host->curves();
    // The action is off without curves; there is nothing to remove then.
    if (!plot || curves.isEmpty())
        return;
    // A recording another window or program changed is told of before anything is asked.
    if (!m_open.unchanged())
        return;
    const QList<int> checked = m_host->checkedCurves();
    if (checked.isEmpty()) {
        QMessageBox::information(m_context.window, tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:DELETE_CURVE_INFO"),
                                 QMessageBox::Ok);
        return;
    }

    QVector<CurveRow> rows;
    QList<double> yMin;
    QList<double> yMax;
    for (int k = 0; k < curves.count(); ++k) {
        const QwtScaleDiv *div = plot->axisScaleDiv(k);
        yMin.append(div ? div->lowerBound() : 0.0);
        yMax.append(div ? div->upperBound() : 0.0);
        const CurveRecord &record = curves.at(k);
        CurveRow row;
        row.temporary = record.temporary;
        row.title = record.title;
        row.shownTitle = curves.shownTitle(k);
        row.unit = record.unit;
        row.name = record.name;
        row.channel = record.channel;
        rows.append(row);
    }
    const CurveRemovalPlan plan =
        planCurveRemoval(rows, QVector<int>(checked.begin(), checked.end()), m_host->fileChannelNames());

    // Asked while the curves are still shown: a deletion the recording
    // refuses (another job holds it, its folder cannot be written) leaves
    // them where they are.
    bool deleteFiles = false;
    if (!plan.fileChannels.isEmpty()) {
        // Named after the command, as the program's other questions are: the
        // window system adds the program's name itself.
        QMessageBox box(QMessageBox::Question, tk("Tk:Evrin-Viewer:MENU_VIS_DELETE"),
                        tk("Tk:Evrin-Viewer:DELETE_CURVE_INFO_1"), QMessageBox::Yes | QMessageBox::No,
                        m_context.window);
        box.setDefaultButton(QMessageBox::No);
        deleteFiles = box.exec() == QMessageBox::Yes;
        if (deleteFiles && refuse())
            return;
    }

    m_host->removeCurves(plan, yMin, yMax);
    emit curvesRemoved();
    m_host->settleRemainingCurves();

    if (!plan.fileChannels.isEmpty()) {
        // The records are marked either way: a channel whose files stay can
        // be added back. A started deletion removes them once the files have
        // gone, or unmarks them when nothing went.
        m_open.markChannelsDeleted(plan.fileChannels);
        if (deleteFiles && startDeleteFiles(plan.fileTitles, plan.fileUnits, plan.fileNames, plan.fileChannels)) {
            m_channels = plan.fileChannels;
            // The tools follow once the job has put its index in place:
            // they read the recording it leaves (finish()).
            m_toolsWait = true;
            return;
        }
    }

    emit curveDeletionDone();
    m_host->announceCurvesChanged();
}

bool CurveDeletion::refuse()
{
    if (m_context.workers->isBusy()) {
        QMessageBox::information(m_context.window, tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:JOB_RUNNING"),
                                 QMessageBox::Ok);
        return true;
    }
    // Without an open recording there is no folder, and an empty one would
    // mean the working directory.
    if (m_open.folder().isEmpty() || !m_open.unchanged())
        return true;
    return recording::showChangeRefusal(m_context.window, recording::checkRecordingChange(m_open.folder().path()));
}

bool CurveDeletion::startDeleteFiles(const QStringList &titles, const QStringList &units, const QStringList &names,
                                     const QVector<int> &numbers)
{
    if (refuse())
        return false;

    QList<QStringList> sections;
    const int count = qMin(qMin(titles.size(), units.size()), qMin(names.size(), numbers.size()));
    for (int i = 0; i < count; ++i) {
        const QStringList section = findChannelSection(titles.at(i), units.at(i), names.at(i), numbers.at(i));
        // A channel that is not in the index has nothing to delete.
        if (section.value(1).isEmpty())
            continue;
        sections.append(section.mid(0, 2));
    }
    return m_open.deleteChannels(sections);
}

QStringList CurveDeletion::findChannelSection(const QString &title, const QString &unit, const QString &name,
                                              int channel) const
{
    return lookupChannelSection(m_open.descriptionLines(), title, unit, name, channel,
                                m_host->active() && m_open.namedFilesOf(channel));
}

void CurveDeletion::showProgress()
{
    m_progressRun.emplace(m_context.progress);
    if (m_context.progress->dialog)
        m_context.progress->dialog->deleteLater();

    const QString title = tk("Tk:Evrin-Viewer:FILE_DELETE_DLG");
    auto *dialog = new JobDialog(m_context.window, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint);
    m_context.progress->dialog = dialog;
    auto *grid = new QGridLayout(dialog);
    auto *group = new QGroupBox(QString(), dialog);
    grid->addWidget(group, 0, 0);
    auto *box = new QVBoxLayout(group);
    m_context.progress->label = new QLabel(title, group);
    box->addWidget(m_context.progress->label);
    box->addWidget(m_context.progress->bar);
    box->addStretch(1);
    dialog->setWindowTitle(title);

    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_cursorSet = true;
    dialog->activateWindow();
    dialog->exec();
}

void CurveDeletion::updateProgress(int value, int maximum, int phase)
{
    if (m_context.progress->label) {
        const char *key = phase == 0 ? "Tk:Evrin-Viewer:FILE_DELETE_DLG"
            : phase == 2             ? "Tk:Evrin-Viewer:FILE_DELETE_MSG_2"
            : phase == 3             ? "Tk:Evrin-Viewer:FILE_DELETE_MSG_3"
                                     : nullptr;
        if (key)
            m_context.progress->label->setText(tk(key));
    }
    if (m_context.progress->bar) {
        m_context.progress->bar->setMaximum(maximum);
        m_context.progress->bar->setValue(value);
    }
}

void CurveDeletion::restoreCursor()
{
    if (m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
}

void CurveDeletion::finish(int error, const QStringList &leftovers, bool indexChanged,
                           const RecordingFolder &recording)
{
    restoreCursor();
    m_progressRun.reset();

    QWidget *window = m_context.window;
    switch (error) {
    case DeleteFilesHandler::NoError:
        break;
    case DeleteFilesHandler::RemoveError:
        QMessageBox::critical(window, tk("Tk:Evrin-Viewer:ERROR_TITLE"), leftoverReport(leftovers), QMessageBox::Ok);
        break;
    case DeleteFilesHandler::DictLibError:
        QMessageBox::critical(window, tk("Tk:Evrin-Viewer:ERROR_TITLE"), tk("Tk:Evrin-Viewer:FILE_UPDATE_DIC_ERROR"),
                              QMessageBox::Ok);
        break;
    case DeleteFilesHandler::RecordDatError:
        QMessageBox::critical(window, tk("Tk:Evrin-Viewer:ERROR_TITLE"), tk("Tk:Evrin-Viewer:FILE_UPDATE_DAT_ERROR"),
                              QMessageBox::Ok);
        break;
    case DeleteFilesHandler::DiskError:
        QMessageBox::warning(window, tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                             tk("Tk:Evrin-Viewer:DELETE_DONE_DISK_ERROR").arg(leftovers.join(QLatin1Char('\n'))),
                             QMessageBox::Ok);
        break;
    case DeleteFilesHandler::NotPlainError:
        QMessageBox::critical(window, tk("Tk:Evrin-Viewer:ERROR_TITLE"),
                              tk("Tk:Evrin-Viewer:RECORDING_NOT_PLAIN") + QLatin1Char('\n')
                                  + leftovers.join(QLatin1Char('\n')),
                              QMessageBox::Ok);
        break;
    case DeleteFilesHandler::UnsettledError:
        QMessageBox::critical(window, tk("Tk:Evrin-Viewer:ERROR_TITLE"), tk("Tk:Evrin-Viewer:RECORDING_CHANGE_UNSETTLED"),
                              QMessageBox::Ok);
        break;
    case DeleteFilesHandler::BusyError:
        QMessageBox::information(window, tk("Tk:INFO_TITLE"), tk("Tk:Evrin-Viewer:RECORDING_BUSY"), QMessageBox::Ok);
        break;
    default:
        break;
    }
    const QVector<int> channels = m_channels;
    m_channels.clear();
    const bool toolsWait = std::exchange(m_toolsWait, false);
    const bool shown = recording.path() == m_open.folder().path();
    // Once the index no longer lists the channels, the window must not show
    // them, whatever went wrong afterwards. The opening tells the tools.
    if (indexChanged) {
        if (shown) {
            m_open.acceptChange();
            m_open.settleDeletedChannels(channels, true);
        }
        m_host->openRecording(recording.indexFile());
    } else if (shown && !channels.isEmpty()) {
        // Nothing was deleted: the curves that left for it come back.
        m_open.settleDeletedChannels(channels, false);
        m_host->openRecording(recording.indexFile());
    } else if (toolsWait && m_host->active()) {
        emit curveDeletionDone();
        m_host->announceCurvesChanged();
    }
}

// The window is closing: no dialog, report or reopening any more.
void CurveDeletion::abort()
{
    // The job still ends its steps, only unreported: the records go with
    // the files.
    m_open.settleDeletedChannels(m_channels, true);
    m_channels.clear();
    m_toolsWait = false;
    restoreCursor();
    if (m_context.progress->dialog && m_context.progress->dialog->isVisible())
        m_context.progress->dialog->done(QDialog::Rejected);
}
