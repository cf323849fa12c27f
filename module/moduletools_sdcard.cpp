// SD-card commands: the manual and the automatic preparation, the device
// dialog and the progress of the preparation worker.
#include "module/moduletools.h"

#include "core/jobdialog.h"
#include "core/runningworkers.h"
#include "core/sharedprogress.h"
#include "core/translation.h"
#include "module/preparesdcard.h"
#include "platform/cardformatter.h"
#include "platform/drives.h"
#include "recording/ui/importflow.h"
#include "recording/ui/importui.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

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
    const QStringList found = QDir(folder).entryList({fileName}, QDir::Files | QDir::NoSymLinks | QDir::Hidden,
                                                     QDir::Unsorted);
    return found.isEmpty() ? QString() : folder + QLatin1Char('/') + found.first();
}

QString withReason(const QString &text, const QString &reason)
{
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
    freeLoggerConfigHeader();
    auto image = std::make_unique<configfile::Image>();
    if (path.isEmpty() || !configfile::readConfigFile(path, image.get()))
        return false;
    m_loggerConfigImage = std::move(image);
    return true;
}

void ModuleTools::freeLoggerConfigHeader()
{
    m_loggerConfigImage.reset();
}

int ModuleTools::formatCardWithShellDialog(const QString &drive, QString *newDrive, QString *error,
                                           sdcard::FormatFailure *failure)
{
    const QString question = tk("Tk:Evrin-Viewer:SD_CARD_FORMAT_QUESTION") + QStringLiteral("\n")
                             + QDir::toNativeSeparators(drive);
    if (!importUi().askYesNo(m_context.window, title(), question))
        return sdcard::FormatCancelled;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const int result = sdcard::formatAndCheck(platform::cardFormatter(), drive, true, newDrive, error, 5,
                                              m_sdVolumeRetryPauseMs, failure);
    QApplication::restoreOverrideCursor();
    return result;
}

int ModuleTools::formatCardSilently(const QString &drive, QString *newDrive, QString *error,
                                    sdcard::FormatFailure *failure)
{
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const int result = sdcard::formatAndCheck(platform::cardFormatter(), drive, false, newDrive, error, 5,
                                              m_sdVolumeRetryPauseMs, failure);
    QApplication::restoreOverrideCursor();
    return result;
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
    if (!shown.isEmpty())
        m_context.explorer->selectedPath = shown;
    if (m_context.explorer->selectedPath.isEmpty()) {
        ui.message(m_context.window, ImportUi::Critical, title(), tk("Tk:Evrin-Viewer:SD_CARD_CRITICAL_ERROR_1"));
        return;
    }
    const QString drive = platform::driveInfo().mountPointOf(m_context.explorer->selectedPath);
    if (drive.isEmpty() || !platform::driveInfo().isRemovableRoot(drive)) {
        ui.message(m_context.window, ImportUi::Critical, title(), tk("Tk:Evrin-Viewer:SD_CARD_CRITICAL_ERROR_2"));
        return;
    }
    if (!ui.askYesNo(m_context.window, title(), tk("Tk:Evrin-Viewer:SD_CARD_QUESTION_2")))
        return;
    m_context.explorer->selectedPath = drive;

    freeLoggerConfigHeader();
    bool keep = false;
    const QString configName = configfile::singleFileName();
    if (folderHasFile(drive, configName) && !ui.askYesNo(m_context.window, title(), tk("Tk:Evrin-Viewer:SD_CARD_QUESTION_3"))) {
        // The configuration to keep must be in hand before the card is wiped.
        if (!readLoggerConfigHeader(fileInFolder(drive, configName))) {
            ui.message(m_context.window, ImportUi::Critical, title(), tk("Tk:Evrin-Viewer:SD_CARD_CRITICAL_ERROR_3"));
            return;
        }
        keep = true;
    }

    QString formattedAt, why;
    sdcard::FormatFailure failure = sdcard::FormatFailure::NotFormatted;
    if (formatCardWithShellDialog(drive, &formattedAt, &why, &failure) != sdcard::Formatted) {
        freeLoggerConfigHeader();
        ui.message(m_context.window, ImportUi::Critical, title(), sdcard::formatFailureText(failure, why));
        return;
    }
    prepareFormattedCard(formattedAt, keep);
}

void ModuleTools::startAutomaticFormatting()
{
    ImportUi &ui = importUi();
    const QString drive = platform::driveInfo().mountPointOf(m_importFlow->importLogFilePath());
    if (drive.isEmpty() || !platform::driveInfo().isRemovableRoot(drive)) {
        ui.message(m_context.window, ImportUi::Critical, title(), tk("Tk:Evrin-Viewer:SD_CARD_CRITICAL_ERROR_2"));
        m_prepareAfterImport = false;
        return;
    }
    if (refuseCardWhileBusy()) {
        m_prepareAfterImport = false;
        return;
    }
    m_context.explorer->selectedPath = drive;

    freeLoggerConfigHeader();
    const QString configName = configfile::singleFileName();
    const bool keep = folderHasFile(drive, configName) && readLoggerConfigHeader(fileInFolder(drive, configName));

    QString formattedAt, why;
    sdcard::FormatFailure failure = sdcard::FormatFailure::NotFormatted;
    if (formatCardSilently(drive, &formattedAt, &why, &failure) != sdcard::Formatted) {
        freeLoggerConfigHeader();
        ui.message(m_context.window, ImportUi::Critical, title(), sdcard::formatFailureText(failure, why));
        m_prepareAfterImport = false;
        return;
    }
    prepareFormattedCard(formattedAt, keep);
}

void ModuleTools::prepareFormattedCard(const QString &drive, bool keepConfiguration)
{
    m_sdCardSizeMB = qMax<qint64>(platform::driveInfo().totalBytes(drive), 0) >> 20;
    if (m_sdCardSizeMB == 0) {
        freeLoggerConfigHeader();
        m_prepareAfterImport = false;
        importUi().message(m_context.window, ImportUi::Critical, title(), tk("Tk:Evrin-Viewer:SD_CARD_CRITICAL_ERROR_5"));
        return;
    }
    m_sdCardDrivePath = drive;
    m_context.explorer->selectedPath = drive;
    startCardPreparation(keepConfiguration);
}

void ModuleTools::startCardPreparation(bool keepConfiguration)
{
    if (keepConfiguration) {
        m_sdModuleType = -1;
        connectSdPreparationProgress();
        return;
    }
    const PrepareSDCard *before = m_prepareSDCard.get();
    showDeviceSelectionDialog();
    if (m_prepareSDCard.get() == before) {
        // Closed without a choice: nothing follows, the card stays empty.
        freeLoggerConfigHeader();
        m_prepareAfterImport = false;
    }
}

void ModuleTools::showDeviceSelectionDialog()
{
    auto *dialog = new QDialog(m_context.window);
    m_deviceSelectionDialog = dialog;
    auto *grid = new QGridLayout(dialog);
    grid->addWidget(new QLabel(tk("Tk:Evrin-Viewer:DEVICE_SELECTION"), dialog), 0, 0);
    m_deviceButtonGroup = new QButtonGroup(dialog);
    m_deviceButtonGroup->setExclusive(true);
    for (const DeviceModel &m : kDeviceModels) {
        auto *box = new QCheckBox(QString::fromLatin1(m.text), dialog);
        box->setChecked(m.id == m_evrinRecSelected);
        m_deviceButtonGroup->addButton(box, m.id);
        grid->addWidget(box, m.row, m.column);
    }
    auto *ok = new QPushButton(QStringLiteral("Ok"), dialog);
    grid->addWidget(ok, 6, 0);
    connect(ok, &QPushButton::clicked, this, &ModuleTools::evrinRecSelectionOkClicked);
    dialog->setWindowTitle(tk("Tk:Evrin-Viewer:DEVICE_SELECTION_DLG_TITLE"));
    dialog->setFixedHeight(200);
    dialog->setFixedWidth(450);
    dialog->exec();
    m_deviceButtonGroup = nullptr;
    delete dialog;
}

void ModuleTools::evrinRecSelectionOkClicked()
{
    if (!m_deviceButtonGroup)
        return;
    const int id = m_deviceButtonGroup->checkedId();
    if (id == -1) {
        importUi().message(m_context.window, ImportUi::Critical, title(), tk("Tk:Evrin-Viewer:DEVICE_SELECTION_CRITICAL_ERROR"));
        return;
    }
    m_sdModuleType = id;
    m_evrinRecSelected = id;
    if (m_deviceSelectionDialog)
        m_deviceSelectionDialog->accept();
    connectSdPreparationProgress();
}

void ModuleTools::connectSdPreparationProgress()
{
    if (m_prepareSDCard && m_prepareSDCard->isRunning())
        return; // refused before formatting; never replace a running worker
    m_prepareSDCard.reset();
    m_sdProgressBar = new QProgressBar;
    auto worker = std::make_unique<PrepareSDCard>(m_sdCardSizeMB, m_sdModuleType, std::move(m_loggerConfigImage),
                                                  m_sdCardDrivePath);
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
    w->start(QThread::InheritPriority);
}

void ModuleTools::dialogProgressBarSaveSD()
{
    if (!m_sdProgressBar)
        m_sdProgressBar = new QProgressBar;
    if (m_context.progress->dialog)
        m_context.progress->dialog->deleteLater();
    auto *dialog = new JobDialog(m_context.window, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint
                                           | Qt::CustomizeWindowHint);
    dialog->setWindowFlag(Qt::WindowCloseButtonHint, false);
    m_context.progress->dialog = dialog;
    auto *grid = new QGridLayout(dialog);
    auto *group = new QGroupBox(tk("Tk:Evrin-Viewer:SD_CARD_SAVE_DLG_TITLE"), dialog);
    grid->addWidget(group, 0, 0);
    auto *box = new QVBoxLayout(group);
    box->addWidget(new QLabel(tk("Tk:Evrin-Viewer:SD_CARD_SAVE_PROGRESS_LABEL"), group));
    box->addWidget(m_sdProgressBar);
    auto *close = new QPushButton(tk("Tk:Evrin-Viewer:BUTTON_CLOSE"), group);
    connect(close, &QPushButton::clicked, this, &ModuleTools::abortSDPressed);
    box->addWidget(close);
    box->addStretch(1);
    dialog->setWindowTitle(tk("Tk:Evrin-Viewer:SD_CARD_SAVE_CREATE_FILE"));
    dialog->activateWindow();
    dialog->show();
}

void ModuleTools::updateProgressBarSaveSD(int maximum, int current)
{
    if (!m_sdProgressBar)
        return; // late signal of a finished preparation
    m_sdProgressBar->setMaximum(maximum);
    m_sdProgressBar->setValue(current);
}

void ModuleTools::closeProgressBarSaveSD()
{
    if (m_context.progress->dialog && m_sdProgressBar && m_context.progress->dialog->isAncestorOf(m_sdProgressBar)) {
        m_context.progress->dialog->close();
        m_context.progress->dialog->deleteLater();
    }
    delete m_sdProgressBar;
    if (!m_prepareSDCard)
        return;
    const sdcard::Result &result = m_prepareSDCard->result();
    if (result.status == sdcard::Result::Failed) {
        m_prepareAfterImport = false;
        importUi().message(m_context.window, ImportUi::Critical, title(),
                           withReason(tk("Tk:Evrin-Viewer:SD_CARD_CRITICAL_ERROR_6"), result.error));
    }
}

void ModuleTools::abortSDPressed()
{
    if (m_prepareSDCard)
        m_prepareSDCard->abort();
}

void ModuleTools::cardPrepared()
{
    const bool afterImport = m_prepareAfterImport;
    m_prepareAfterImport = false;
    if (!afterImport)
        emit updateExplorerSignal(m_sdCardDrivePath);
}
