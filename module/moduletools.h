#pragma once

#include "core/appcontext.h"
#include "module/cardwindow.h"
#include "module/configfile.h"
#include "module/preparesdcard.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class ConfigDialog;
class ImportFlow;
class ImportUi;
class QAction;
class QButtonGroup;
class QDialog;

// The module side of the window: the module configuration dialog and the SD
// card's formatting and preparation, by hand or right after an import.
class ModuleTools : public QObject
{
    Q_OBJECT

public:
    // baseFolderArgument: the program's base folder argument (the module's
    // folders lie beside it); moduleConfigurationAction comes back when the
    // configuration dialog closes.
    ModuleTools(const AppContext &context, ImportFlow *importFlow, const QString &baseFolderArgument,
                QAction *moduleConfigurationAction, QObject *parent = nullptr);
    ~ModuleTools() override;

    // The device model chosen last, from the settings store and back (no save).
    void readSettings();
    void writeSettings() const;

    ConfigDialog *configDialog() const { return m_configDialog; }
    // The card's drive, kept by the preparation.
    QString &sdCardDrivePath() { return m_sdCardDrivePath; }
    // Whether the card is prepared right after an import (the explorer is
    // then not refreshed).
    bool &prepareAfterImport() { return m_prepareAfterImport; }

public slots:
    void on_actionModuleConfiguration_triggered();
    void on_actionPrepareSD_triggered();
    void configDialogClosed();
    // Opens the configuration dialog with a module configuration file.
    void openConfigurationFile(const QString &path);
    // A card preparation ended: the explorer shows the card, unless the
    // preparation followed an import.
    void cardPrepared();
    // Formats and prepares the card the last log came from.
    void startAutomaticFormatting();
    void evrinRecSelectionOkClicked();
    void dialogProgressBarSaveSD();
    void updateProgressBarSaveSD(int maximum, int current);
    void closeProgressBarSaveSD();
    void abortSDPressed();

signals:
    // The preparation is over: the explorer shows the card anew.
    void updateExplorerSignal(const QString &drive);

private:
    friend struct SdCardProbe; // tests
    // The import's choices and messages serve the card too.
    ImportUi &importUi();
    // The import-and-prepare's import ended well.
    void prepareCardAfterImport();
    // Whether folder holds a file of that name (not case-sensitive, as on the card).
    bool folderHasFile(const QString &folder, const QString &fileName) const;
    bool readLoggerConfigHeader(const QString &path);
    void freeLoggerConfigHeader();
    // Opens the card's window and formats the card on a worker; the rest
    // follows in cardFormatFinished.
    void startFormat(const QString &drive, bool keepConfiguration, bool interactive);
    void cardFormatFinished();
    // The format has begun to work on the card: it cannot be stopped now.
    void cardFormatTouching();
    CardWindow *openCardWindow();
    // The card's window says how the run ended and what is on the card.
    void endCard(sdcard::Ending ending, const QString &reason, const QString &root);
    // After a good format: capacity, then the worker or the device dialog.
    void prepareFormattedCard(const QString &drive, bool keepConfiguration);
    void startCardPreparation(bool keepConfiguration);
    // Whether the user chose a model and pressed Ok.
    bool showDeviceSelectionDialog();
    void connectSdPreparationProgress();
    bool refuseCardWhileBusy();

    const AppContext &m_context;
    ImportFlow *m_importFlow = nullptr;
    QAction *m_moduleConfigurationAction = nullptr;

    ConfigDialog *m_configDialog = nullptr;
    int m_evrinRecSelected = 0;
    QString m_sdCardDrivePath;
    bool m_prepareAfterImport = false;

    std::unique_ptr<configfile::Image> m_loggerConfigImage;
    qint64 m_sdCardSizeMB = 0;
    int m_sdModuleType = -1;
    QPointer<QDialog> m_deviceSelectionDialog;
    QButtonGroup *m_deviceButtonGroup = nullptr;
    std::unique_ptr<PrepareSDCard> m_prepareSDCard;
    std::unique_ptr<CardFormatJob> m_cardFormat;
    bool m_keepConfiguration = false;
    QPointer<CardWindow> m_cardWindow;
    // Where log images are kept (empty: the shared documents folder), the
    // unit of a progress step and the volume re-reads: tests change them.
    QString m_sdImageFolder;
    qint64 m_sdStepBytes = 1048576;
    int m_sdVolumeRetryPauseMs = 200;
};
