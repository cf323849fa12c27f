// SD-card commands: the manual and the automatic preparation, the device
// dialog and the progress of the preparation worker.
#include "module/moduletools.h"

#include "core/runningworkers.h"
#include "core/translation.h"
#include "module/cardwindow.h"
#include "module/preparesdcard.h"
#include "platform/cardformatter.h"
#include "platform/drives.h"
#include "recording/ui/importflow.h"
#include "recording/ui/importui.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

QString title()
{
    return tk("Tk:Evrin-Viewer:SD_CARD_PREPARE");
}

// Text, id, row and column of the device models.
struct DeviceModel
{
    const char *text;
    int id;
    int row;
    int column;
};
// id is the button's id in the group and becomes the module type passed to the preparation. row
// and column place the box in the grid: rows 1 to 5, because row 0 holds the label and row 6 the
// Ok button.
const DeviceModel kDeviceModels[] = {
    {"Evrin-Rec Standard", 1, 1, 0},
    {"Evrin-Rec Rev. B V 2.03 0x00010A04", 4, 2, 0},
    {"Evrin-Rec 2 - 0x00010A07", 7, 3, 0},
    {"Evrin-Rec 2/3 - 0x00010A09", 9, 4, 0},
    {"Evrin-Rec Advanced", 2, 1, 1},
    {"Evrin-Rec 2 - 0x00010A06", 6, 2, 1},
    {"Evrin-Rec 2 - 0x00010A08", 8, 3, 1},
    {"Evrin-Rec 3 - 0x00010A0A", 10, 4, 1},
    {"Evrin-Rec 3 - 0x00010A0B", 11, 5, 0},
    {"Evrin-Rec 4", 12, 5, 1},
};

// The file of that name in folder as the file system spells it; the card's
// file system does not tell case apart.
QString fileInFolder(const QString &folder, const QString &fileName)
{
    // QDir name filters match without regard to case, so "CONFIG" finds "config". Hidden lets a
    // hidden file count; NoSymLinks leaves links out.
    const QStringList found = QDir(folder).entryList({fileName}, QDir::Files | QDir::NoSymLinks | QDir::Hidden,
                                                     QDir::Unsorted);
    // The name is returned as the disk spells it. With several case variants, the one listed first
    // wins.
    return found.isEmpty() ? QString() : folder + QLatin1Char('/') + found.first();
}

// What an abort after the format left: the card's former contents are gone.
QString formattedCardText()
{
    return tk("Tk:Evrin-Viewer:SD_CARD_FORMATTED_LOST");
}

QString withReason(const QString &text, const QString &reason)
{
    // An empty reason leaves the text as it is; otherwise the reason follows on a new line.
    return reason.isEmpty() ? text : text + QStringLiteral("\n") + reason;
}

} // namespace

ImportUi &ModuleTools::importUi()
{
    return m_importFlow->importUi();
}

bool ModuleTools::folderHasFile(const QString &folder, const QString &fileName) const
{
    return !fileInFolder(folder, fileName).isEmpty();
}

bool ModuleTools::readLoggerConfigHeader(const QString &path)
{
    // Any earlier image is dropped first, so a failed read leaves no image.
    freeLoggerConfigHeader();
    auto image = std::make_unique<configfile::Image>();
    // An empty path, meaning no file was found, fails without a read.
    if (path.isEmpty() || !configfile::readConfigFile(path, image.get()))
        return false;
    m_loggerConfigImage = std::move(image);
    return true;
}

void ModuleTools::freeLoggerConfigHeader()
{
    m_loggerConfigImage.reset();
}

bool ModuleTools::refuseCardWhileBusy()
{
    // A card is never formatted under a running import or preparation.
    if (!m_context.workers->isBusy())
        return false;
    importUi().message(m_context.window, ImportUi::Information, title(), tk("Tk:Evrin-Viewer:SD_CARD_BUSY"));
    return true;
}

void ModuleTools::on_actionPrepareSD_triggered()
{
    if (m_context.openHelpFile(QStringLiteral("#PrepareSD")))
        return;
    if (refuseCardWhileBusy())
        return;
    ImportUi &ui = importUi();
    // What the explorer shows selected counts, also the folder it selected by
    // itself at start-up before any click.
    const QString shown = m_context.explorer->shownPath();
    // The explorer's shown path replaces the stored selection, so the folder chosen at start-up
    // counts too.
    if (!shown.isEmpty())
        m_context.explorer->selectedPath = shown;
    if (m_context.explorer->selectedPath.isEmpty()) {
        ui.message(m_context.window, ImportUi::Critical, title(), tk("Tk:Evrin-Viewer:SD_CARD_CRITICAL_ERROR_1"));
        return;
    }
    const QString drive = platform::driveInfo().mountPointOf(m_context.explorer->selectedPath);
    // Only the root of a removable drive is accepted; a path on a fixed disk gets error 2.
    if (drive.isEmpty() || !platform::driveInfo().isRemovableRoot(drive)) {
        ui.message(m_context.window, ImportUi::Critical, title(), tk("Tk:Evrin-Viewer:SD_CARD_CRITICAL_ERROR_2"));
        return;
    }
    // The one question before the format: what goes, and which drive.
    if (!ui.askYesNo(m_context.window, title(),
                     tk("Tk:Evrin-Viewer:SD_CARD_QUESTION_2") + QStringLiteral("\n") + QDir::toNativeSeparators(drive)))
        return;
    // From here on, the explorer's selection is the drive root and no longer the subfolder.
    m_context.explorer->selectedPath = drive;

    freeLoggerConfigHeader();
    bool keep = false;
    const QString configName = configfile::singleFileName();
    // Without a configuration file nothing is asked and the card is formatted without keeping.
    // With one, answering No to question 3 keeps it.
    if (folderHasFile(drive, configName) && !ui.askYesNo(m_context.window, title(), tk("Tk:Evrin-Viewer:SD_CARD_QUESTION_3"))) {
        // The configuration to keep must be in hand before the card is wiped.
        if (!readLoggerConfigHeader(fileInFolder(drive, configName))) {
            ui.message(m_context.window, ImportUi::Critical, title(), tk("Tk:Evrin-Viewer:SD_CARD_CRITICAL_ERROR_3"));
            return;
        }
        keep = true;
    }

    // The manual path formats interactively.
    startFormat(drive, keep, true);
}

void ModuleTools::startAutomaticFormatting()
{
    ImportUi &ui = importUi();
    // The drive is the one holding the imported log file.
    const QString drive = platform::driveInfo().mountPointOf(m_importFlow->importLogFilePath());
    if (drive.isEmpty() || !platform::driveInfo().isRemovableRoot(drive)) {
        ui.message(m_context.window, ImportUi::Critical, title(), tk("Tk:Evrin-Viewer:SD_CARD_CRITICAL_ERROR_2"));
        m_prepareAfterImport = false;
        return;
    }
    // Both refusals clear the after-import flag, so a later manual preparation refreshes the
    // explorer.
    if (refuseCardWhileBusy()) {
        m_prepareAfterImport = false;
        return;
    }
    m_context.explorer->selectedPath = drive;

    freeLoggerConfigHeader();
    const QString configName = configfile::singleFileName();
    // Unlike the manual path, nothing is asked: the file is kept whenever it exists and reads. A
    // failed read simply formats without keeping, instead of stopping.
    const bool keep = folderHasFile(drive, configName) && readLoggerConfigHeader(fileInFolder(drive, configName));

    startFormat(drive, keep, false);
}

void ModuleTools::startFormat(const QString &drive, bool keepConfiguration, bool interactive)
{
    m_sdCardDrivePath = drive;
    // Stored for cardFormatFinished, which runs when the worker ends.
    m_keepConfiguration = keepConfiguration;
    openCardWindow()->showFormatting();
    m_cardFormat.reset();
    auto job = std::make_unique<CardFormatJob>(drive, interactive, m_sdVolumeRetryPauseMs);
    connect(job.get(), &QThread::finished, this, &ModuleTools::cardFormatFinished);
    connect(job.get(), &CardFormatJob::touchingCard, this, &ModuleTools::cardFormatTouching);
    CardFormatJob *j = job.get();
    // Registering the job makes workers report busy, which refuses a second card run, and gives it
    // an abort.
    m_context.workers->add(j, [j] { j->abort(); });
    m_cardFormat = std::move(job);
    // The job starts only after m_cardFormat holds it, so the sender checks in cardFormatFinished
    // and cardFormatTouching match.
    j->start(QThread::InheritPriority);
}

CardWindow *ModuleTools::openCardWindow()
{
    // The ending of an earlier run may still be shown: this run has its own.
    delete m_cardWindow;
    // The window is parented to the main window; the QPointer member turns null if the window is
    // deleted elsewhere.
    auto *window = new CardWindow(m_context.window);
    m_cardWindow = window;
    connect(window, &CardWindow::abortClicked, this, &ModuleTools::abortSDPressed);
    window->show();
    window->activateWindow();
    return window;
}

void ModuleTools::endCard(sdcard::Ending ending, const QString &reason, const QString &root)
{
    // Only a Ready ending keeps the after-import flag, for cardPrepared to read and clear.
    if (ending != sdcard::Ending::Ready)
        m_prepareAfterImport = false;
    if (m_cardWindow)
        m_cardWindow->showEnding(sdcard::endingText(ending, reason, root));
}

void ModuleTools::cardFormatTouching()
{
    // Signals from a replaced job are ignored, and a window already showing an ending is left as
    // it is.
    if (m_cardFormat && sender() == m_cardFormat.get() && m_cardWindow && !m_cardWindow->ended())
        m_cardWindow->showFormattingUnstoppable();
}

void ModuleTools::cardFormatFinished()
{
    CardFormatJob *job = m_cardFormat.get();
    // A finish signal from a job that has been replaced since is ignored.
    if (!job || sender() != job)
        return;
    const QString before = job->root();
    // The job stopped before touching the card and nothing was formatted: the card is unchanged
    // and is shown at its old root.
    if (job->stoppedUntouched() && job->result() != sdcard::Formatted
        && job->failure() == sdcard::FormatFailure::NotFormatted) {
        freeLoggerConfigHeader();
        endCard(sdcard::Ending::Aborted, tk("Tk:Evrin-Viewer:SD_CARD_UNTOUCHED"), before);
        emit updateExplorerSignal(before);
        return;
    }
    if (job->result() != sdcard::Formatted) {
        freeLoggerConfigHeader();
        // If the failure says nothing was formatted, or no new root is known, the old root is
        // shown; otherwise the card's new root.
        const QString at = job->failure() == sdcard::FormatFailure::NotFormatted || job->newRoot().isEmpty()
                               ? before
                               : job->newRoot();
        endCard(sdcard::Ending::Failed, sdcard::formatFailureText(job->failure(), job->error()), at);
        // A card not mounted again leaves a folder that is gone: the explorer
        // must not go on listing it.
        emit updateExplorerSignal(at);
        return;
    }
    const QString at = job->newRoot();
    // An abort asked for on the job or in the window after a good format ends with an empty card;
    // no preparation starts.
    if (job->abortRequested() || (m_cardWindow && m_cardWindow->abortRequested())) {
        freeLoggerConfigHeader();
        endCard(sdcard::Ending::Aborted, formattedCardText(), at);
        emit updateExplorerSignal(at);
        return;
    }
    // The keep choice stored by startFormat decides whether the device dialog is shown.
    prepareFormattedCard(at, m_keepConfiguration);
}

void ModuleTools::prepareFormattedCard(const QString &drive, bool keepConfiguration)
{
    // Negative sizes are clamped to 0 and bytes become whole MiB: 31,914,983,424 bytes gives
    // 30436. A card under 1 MiB gives 0 and fails.
    m_sdCardSizeMB = qMax<qint64>(platform::driveInfo().totalBytes(drive), 0) >> 20;
    if (m_sdCardSizeMB == 0) {
        freeLoggerConfigHeader();
        endCard(sdcard::Ending::Failed, tk("Tk:Evrin-Viewer:SD_CARD_CRITICAL_ERROR_5"), drive);
        emit updateExplorerSignal(drive);
        return;
    }
    m_sdCardDrivePath = drive;
    m_context.explorer->selectedPath = drive;
    startCardPreparation(keepConfiguration);
}

void ModuleTools::startCardPreparation(bool keepConfiguration)
{
    if (keepConfiguration) {
        // Keeping the configuration needs no model: the type is -1, and the kept image goes to the
        // worker.
        m_sdModuleType = -1;
        connectSdPreparationProgress();
        return;
    }
    if (!showDeviceSelectionDialog()) {
        // Closed without a choice: nothing follows, the card stays empty.
        freeLoggerConfigHeader();
        endCard(sdcard::Ending::Aborted, formattedCardText(), m_sdCardDrivePath);
        emit updateExplorerSignal(m_sdCardDrivePath);
        return;
    }
    connectSdPreparationProgress();
}

bool ModuleTools::showDeviceSelectionDialog()
{
    // Modal through exec. The QPointer lets evrinRecSelectionOkClicked accept the dialog.
    auto *dialog = new QDialog(m_context.window);
    m_deviceSelectionDialog = dialog;
    auto *grid = new QGridLayout(dialog);
    grid->addWidget(new QLabel(tk("Tk:Evrin-Viewer:DEVICE_SELECTION"), dialog), 0, 0);
    m_deviceButtonGroup = new QButtonGroup(dialog);
    // With an exclusive group, the check boxes act like radio buttons: one model at most.
    m_deviceButtonGroup->setExclusive(true);
    for (const DeviceModel &m : kDeviceModels) {
        auto *box = new QCheckBox(QString::fromLatin1(m.text), dialog);
        // The model chosen last is checked at first.
        box->setChecked(m.id == m_evrinRecSelected);
        m_deviceButtonGroup->addButton(box, m.id);
        grid->addWidget(box, m.row, m.column);
    }
    auto *ok = new QPushButton(QStringLiteral("Ok"), dialog);
    grid->addWidget(ok, 6, 0);
    connect(ok, &QPushButton::clicked, this, &ModuleTools::evrinRecSelectionOkClicked);
    dialog->setWindowTitle(tk("Tk:Evrin-Viewer:DEVICE_SELECTION_DLG_TITLE"));
    // As large as its texts in every language, and no larger.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    // Only Ok with a model checked accepts; closing the window rejects.
    const bool chosen = dialog->exec() == QDialog::Accepted;
    // Cleared before the delete, so an Ok click arriving afterwards returns early.
    m_deviceButtonGroup = nullptr;
    delete dialog;
    return chosen;
}

void ModuleTools::evrinRecSelectionOkClicked()
{
    if (!m_deviceButtonGroup)
        return;
    const int id = m_deviceButtonGroup->checkedId();
    // checkedId is -1 with no box checked: a message is shown and the dialog stays open.
    if (id == -1) {
        importUi().message(m_context.window, ImportUi::Critical, title(), tk("Tk:Evrin-Viewer:DEVICE_SELECTION_CRITICAL_ERROR"));
        return;
    }
    m_sdModuleType = id;
    // Also remembered for writeSettings and the next dialog.
    m_evrinRecSelected = id;
    // The preparation starts once the dialog has closed with this choice.
    if (m_deviceSelectionDialog)
        m_deviceSelectionDialog->accept();
}

void ModuleTools::connectSdPreparationProgress()
{
    if (m_prepareSDCard && m_prepareSDCard->isRunning())
        return; // refused before formatting; never replace a running worker
    m_prepareSDCard.reset();
    // The worker gets the size in MiB, the module type (-1 when keeping), the configuration image
    // and the drive.
    auto worker = std::make_unique<PrepareSDCard>(m_sdCardSizeMB, m_sdModuleType, std::move(m_loggerConfigImage),
                                                  m_sdCardDrivePath);
    // An empty folder leaves the worker's own default.
    if (!m_sdImageFolder.isEmpty())
        worker->setImageFolder(m_sdImageFolder);
    worker->setStepBytes(m_sdStepBytes);
    connect(worker.get(), &PrepareSDCard::startSDpreparation, this, &ModuleTools::dialogProgressBarSaveSD);
    connect(worker.get(), &PrepareSDCard::updateSDpreparation, this, &ModuleTools::updateProgressBarSaveSD);
    connect(worker.get(), &PrepareSDCard::finishedSDpreparation, this, &ModuleTools::closeProgressBarSaveSD);
    connect(worker.get(), &PrepareSDCard::updateExplorerSignal, this, &ModuleTools::cardPrepared);
    PrepareSDCard *w = worker.get();
    m_context.workers->add(w, [w] { w->abort(); });
    m_prepareSDCard = std::move(worker);
    // An abort taken while the model was chosen stops at the first step.
    if (m_cardWindow && m_cardWindow->abortRequested())
        w->abort();
    // Started only after m_prepareSDCard holds it, so the sender check in closeProgressBarSaveSD
    // matches.
    w->start(QThread::InheritPriority);
}

void ModuleTools::dialogProgressBarSaveSD()
{
    // The window may have been closed meanwhile; a new one is opened.
    if (!m_cardWindow)
        openCardWindow();
    m_cardWindow->showWriting();
}

void ModuleTools::updateProgressBarSaveSD(int maximum, int current)
{
    if (m_cardWindow)
        m_cardWindow->setProgress(maximum, current);
}

void ModuleTools::closeProgressBarSaveSD()
{
    // A finish signal from a replaced worker is ignored.
    if (!m_prepareSDCard || sender() != m_prepareSDCard.get())
        return;
    const sdcard::Result &result = m_prepareSDCard->result();
    // Each worker result maps to an ending; a failure adds the worker's error text under error 6.
    switch (result.status) {
    case sdcard::Result::Done:
        endCard(sdcard::Ending::Ready, QString(), m_sdCardDrivePath);
        break;
    case sdcard::Result::Aborted:
        endCard(sdcard::Ending::Aborted, formattedCardText(), m_sdCardDrivePath);
        break;
    case sdcard::Result::Failed:
        endCard(sdcard::Ending::Failed, withReason(tk("Tk:Evrin-Viewer:SD_CARD_CRITICAL_ERROR_6"), result.error),
                m_sdCardDrivePath);
        break;
    }
}

void ModuleTools::abortSDPressed()
{
    // Either the preparation or the format may be the one running; each running one is asked to
    // abort.
    if (m_prepareSDCard && m_prepareSDCard->isRunning())
        m_prepareSDCard->abort();
    if (m_cardFormat && m_cardFormat->isRunning())
        m_cardFormat->abort();
}

void ModuleTools::cardPrepared()
{
    // Read, then cleared, so the flag serves one preparation only. The explorer is refreshed only
    // when the preparation did not follow an import.
    const bool afterImport = m_prepareAfterImport;
    m_prepareAfterImport = false;
    if (!afterImport)
        emit updateExplorerSignal(m_sdCardDrivePath);
}
