// Start-up and shut-down of the main window.
#include "app/mainwindow.h"
#include "plot/plotnavigation.h"

#include "analysis/averagehandler.h"
#include "analysis/meanhandler.h"
#include "core/actionlog.h"
#include "core/eventfilters.h"
#include "core/inisettings.h"
#include "app/mainwindow_form.h"
#include "core/runtimepaths.h"
#include "core/translation.h"
#include "mathtool/mathtool.h"
#include "module/configdialog.h"
#include "platform/monitors.h"
#include "plot/changepolarityinfileshandler.h"
#include "plot/channelpredefinitions.h"
#include "plot/graphicconfig.h"
#include "recording/deletefileshandler.h"
#include "recording/recorddata.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>

static void initResources()
{
    Q_INIT_RESOURCE(icons);
}

namespace {

// A number setting: the decimal value of its text, 0 for anything else.
int numberSetting(const char *key)
{
    return g_iniSettings->pathValue(QLatin1String(key)).toInt(nullptr, 10);
}

// Folders and files: paths of this machine, whatever the file stores.
QString pathSetting(const char *key)
{
    return g_iniSettings->nativePathValue(QLatin1String(key));
}

MainWindow::StartupFailure languageFileMissing(const QString &language)
{
    if (language == QLatin1String("GER"))
        return {QStringLiteral("Fehler"),
                QString::fromLatin1("Die \"LANG_DE.txt\"-Datei wurde nicht gefunden. Die Software wurde beendet. "
                                    "Sie m\xFCssen die Software neu installieren.")};
    if (language == QLatin1String("PTB"))
        return {QStringLiteral("Erro"),
                QString::fromLatin1("O arquivo \"LANG_PT.txt\" n\xE3o foi encontrado. O software ser\xE1 fechado. "
                                    "O software precisa ser reinstalado.")};
    return {QStringLiteral("Error"),
            QStringLiteral("The file \"LANG_ENG.txt\" was not found. The software will close. "
                           "You must reinstall the software.")};
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : MainWindow(QCoreApplication::arguments(), QCoreApplication::applicationDirPath(), parent)
{
}

MainWindow::MainWindow(const QStringList &arguments, const QString &applicationFolder, QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui_MainWindow)
    , m_applicationFolder(applicationFolder)
    , m_progress(new SharedProgress(this))
{
    m_context.window = this;
    m_context.workers = &m_runningWorkers;
    m_context.progress = m_progress;
    m_context.explorer = &m_explorerState;
    m_context.openHelpFile = [this](const QString &bookmark) { return openHelpFile(bookmark); };
    m_explorerState.show = [this](const QString &path) { return showInExplorer(path); };
    m_explorerState.refresh = [this] { refreshExplorerTree(); };
    m_explorerState.shownPath = [this] { return explorerShownPath(); };
    initResources();
    startUp(arguments);
}

void MainWindow::startUp(const QStringList &arguments)
{
    // Only what follows the program's own path counts; of several, the last.
    m_baseFolderArgument = arguments.size() > 1 ? arguments.last() : QString();
    if (m_baseFolderArgument.contains(QLatin1String("Evrin-Viewer.exe")))
        m_baseFolderArgument.clear();

    if (!loadStartupFiles()) {
        m_startupFailed = true;
        return;
    }

    delete g_channelPredefinitions;
    // Beside the settings file, so that each user of an installed program has their own.
    g_channelPredefinitions = new ChannelPredefinitions(
        QFileInfo(g_iniSettings->iniPath()).absolutePath() + QLatin1String("/Predefinitions.ini"));

    m_actionLog = new ActionLog(numberSetting("MaxLineLogFile"), numberSetting("LogOn") != 0,
                                numberSetting("ZoomLogOn") != 0, numberSetting("ScrollLogOn") != 0,
                                numberSetting("ImportLogOn") != 0, numberSetting("ExportLogOn") != 0);
    m_actionLog->openNextFile();
    m_context.actionLog = m_actionLog;
    m_context.settings = g_iniSettings;

    readSettingsMembers();

    m_recordData = new RecordData;
    m_configDialog = new ConfigDialog(m_baseFolderArgument);
    setAnimated(true);

    // Its help files are read-only files of the program, installed under share/.
    m_mathTool = new MathTool(g_iniSettings, resolveRuntimePaths(m_applicationFolder).dataFolder);
    connect(m_mathTool, &MathTool::requestCurvesInfo, this, &MainWindow::updateMathToolInfo);
    connect(m_mathTool, &MathTool::calcResultDone, this, &MainWindow::mathToolCalculationIsDone);

    readDialogPositions();

    ui->setupUi(this);
    applyMenuTexts();
    createPredefinitionButton();

    ui->mainToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    ui->onLineToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    ui->onLineToolBar->hide();

    m_zoomHistory = new QPair<QVector<double>, QVector<double>>;
    for (QAction *a : {ui->actionExportPDF, ui->actionExportPNG, ui->actionPrint, ui->actionOpenCalculate,
                       ui->actionExportExcel, ui->actionExportASC, ui->actionExportDIADem,
                       ui->actionChangeXScale, ui->actionShowDots, ui->actionMouseTracking,
                       ui->actionMouseTrackingAll, ui->actionDeleteCurves})
        a->setEnabled(false);
    m_predefinitionButton->setEnabled(false);
    for (QAction *a : {ui->actionPrepareSD, ui->actionRefreshExplorer, ui->actionRollingAverage,
                       ui->actionMean, ui->actionEvrinMathTool, ui->actionEnableAllYAxes})
        a->setEnabled(false);

    m_graphicName = tk("Tk:Evrin-Viewer:MENU_FILE_OFFLINE");
    createContextActions();
    createCanTools();

    setAcceptDrops(false);
    setWindowTitle(tk("Tk:Evrin-Viewer:EVRIN_VIEWER") + QLatin1String(kVersionSuffix));
    setContextMenuPolicy(Qt::NoContextMenu);
    m_xRangeStart = 9999999999.0;
    m_xRangeEnd = -1e9;
    m_automaticLogCreation = numberSetting("AutomaticLogCreation") != 0;
    if (m_automaticLogCreation)
        ui->actionCompress->setChecked(true);
}

bool MainWindow::loadStartupFiles()
{
    delete g_iniSettings;
    g_iniSettings = new IniSettings(m_baseFolderArgument, m_applicationFolder);
    if (g_iniSettings->isEmpty()) {
        m_startupFailure = {QStringLiteral("Error"),
                            QStringLiteral("The file \"EvrinViewer.ini\" was not found. The software will close. "
                                           "You must re-install the software.")};
        return false;
    }

    const QString language = g_iniSettings->value(QStringLiteral("Language"));
    TranslationDictionary.clear();
    if (loadLanguageFile(languageFileName(*g_iniSettings, !m_baseFolderArgument.isEmpty())) != 0) {
        m_startupFailure = languageFileMissing(language);
        return false;
    }
    // Without them Qt's own buttons stay English; the program runs on regardless.
    installQtTranslations(language);
    return true;
}

void MainWindow::readSettingsMembers()
{
    for (int k = 0; k < 10; ++k)
        m_channelColors[k] = g_iniSettings->pathValue(QStringLiteral("ChannelColor_%1").arg(k));
    m_jumpLevelDecision = numberSetting("JumpLevelDecision");
    m_screenBufferDivisor = numberSetting("ScreenBufferDivisor");
    m_explorerPath = pathSetting("ExplorerPath");
    m_importLogFilePath = pathSetting("ImportLogFilePath");
    m_importLogFileDestPath = pathSetting("ImportLogFileDestPath");
    m_compressMeasFilePath = pathSetting("CompressMeasFilePath");
    m_logFileFilter = numberSetting("LogFileFilter");
    m_mergeLogFilePath = pathSetting("MergeLogFilePath");
    m_mergeLogFileDestPath = pathSetting("MergeLogFileDestPath");
    m_importCSVPath = pathSetting("ImportCSVPath");
    m_importCSVDestPath = pathSetting("ImportCSVDestPath");
    m_exportPDFDestPath = pathSetting("ExportPDFDestPath");
    m_exportPNGDestPath = pathSetting("ExportPNGDestPath");
    m_exportReportDestPath = pathSetting("ExportReportDestPath");
    m_exportCSVDestPath = pathSetting("ExportCSVDestPath");
    m_exportDIADemDestPath = pathSetting("ExportDIADemDestPath");
    m_evrinRecSelected = g_iniSettings->value(QStringLiteral("EvrinRecSelected")).toInt(nullptr, 10);
}

void MainWindow::readDialogPositions()
{
    const int monitors = countMonitors();
    // With one monitor a position left of it would put the dialog out of reach.
    const auto position = [monitors](const char *xKey, const char *yKey) {
        const QPoint p(numberSetting(xKey), numberSetting(yKey));
        return monitors == 1 && p.x() < 0 ? QPoint(0, 0) : p;
    };
    m_meanWinPos = position("MeanWinX", "MeanWinY");
    m_trackAllWinPos = position("TrackAllWinX", "TrackAllWinY");
    m_trackSingleWinPos = position("TrackSingleWinX", "TrackSingleWinY");
}

void MainWindow::createPredefinitionButton()
{
    m_predefinitionButton = new QToolButton(this);
    m_predefinitionButton->setPopupMode(QToolButton::MenuButtonPopup);
    m_predefinitionButton->setMenu(buildPredefinitionMenu(SLOT(predefinedAction())));
    m_predefinitionButton->setIcon(Ui_MainWindow::actionIcon({"configure", "preferences-other"}, "configuration.png"));
    connect(m_predefinitionButton, &QToolButton::clicked, this, &MainWindow::on_actionGraphicConfig_triggered);
    ui->mainToolBar->insertWidget(ui->actionDeleteCurves, m_predefinitionButton);
}

// EVRIN_VIEWER_QUIT_AFTER_START=1: start, show the window, quit at once (and
// never wait in a box), so that an installation can be checked unattended.
static bool quitAfterStart()
{
    return qEnvironmentVariableIntValue("EVRIN_VIEWER_QUIT_AFTER_START") == 1;
}

int MainWindow::reportStartupFailure(QWidget *parent, const StartupFailure &failure)
{
    std::fprintf(stderr, "%s: %s\n", failure.title.toLocal8Bit().constData(),
                 failure.text.toLocal8Bit().constData());
    std::fflush(stderr);
    if (quitAfterStart())
        return 1;
    QMessageBox box(QMessageBox::Critical, failure.title, failure.text, QMessageBox::Ok, parent);
    box.setDefaultButton(static_cast<QPushButton *>(nullptr));
    box.exec();
    return 1;
}

int MainWindow::run(const QStringList &arguments, const QString &applicationFolder)
{
    int result = 0;
    bool restart = false;
    {
        MainWindow window(arguments, applicationFolder);
        if (window.startupFailed())
            return reportStartupFailure(&window, window.startupFailure());
        window.showMaximized();
        if (quitAfterStart())
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        result = QApplication::exec();
        restart = window.restartRequested();
    }
    // Only now: the window's destructor has saved the settings the new
    // instance is going to read.
    if (restart)
        restartProgram(arguments);
    return result;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Never leave a worker writing while the window goes.
    if (m_runningWorkers.isBusy()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_runningWorkers.abortAllAndWait();
        QApplication::restoreOverrideCursor();
    }

    if (m_trackOneDialogOpen && m_trackOneDialog) {
        m_trackSingleWinPos = m_trackOneDialog->pos();
        m_trackOneDialog->close();
    }
    if (m_trackAllDialogOpen && m_trackAllDialog) {
        m_trackAllWinPos = m_trackAllDialog->pos();
        m_trackAllDialog->close();
    }
    if (m_meanDialogOpen && m_meanDialog)
        m_meanWinPos = m_meanDialog->pos();
    if (m_mathTool) {
        m_mathTool->saveWindowSettings();
        delete m_mathTool;
        m_mathTool = nullptr;
    }
    event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    event->acceptProposedAction();
}

void MainWindow::dragMoveEvent(QDragMoveEvent *event)
{
    event->acceptProposedAction();
}

void MainWindow::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
}

// The keys that both shut-down and a language change write, in file order.
void MainWindow::storeFolderSettings()
{
    IniSettings *s = g_iniSettings;
    const auto text = [s](const char *key, const QString &value) { s->setValue(QLatin1String(key), value); };
    const auto path = [s](const char *key, const QString &value) { s->setPathValue(QLatin1String(key), value); };
    const auto number = [s](const char *key, int value) {
        s->setValue(QLatin1String(key), QString::number(value));
    };
    path("ExplorerPath", m_explorerPath);
    path("ImportLogFilePath", m_importLogFilePath);
    path("ImportLogFileDestPath", m_importLogFileDestPath);
    path("CompressMeasFilePath", m_compressMeasFilePath);
    number("LogFileFilter", m_logFileFilter);
    path("MergeLogFilePath", m_mergeLogFilePath);
    path("MergeLogFileDestPath", m_mergeLogFileDestPath);
    path("ImportCSVPath", m_importCSVPath);
    path("ImportCSVDestPath", m_importCSVDestPath);
    path("ExportPDFDestPath", m_exportPDFDestPath);
    path("ExportPNGDestPath", m_exportPNGDestPath);
    path("ExportReportDestPath", m_exportReportDestPath);
    path("ExportCSVDestPath", m_exportCSVDestPath);
    path("ExportDIADemDestPath", m_exportDIADemDestPath);
    number("EvrinRecSelected", m_evrinRecSelected);
    number("AutomaticLogCreation", m_automaticLogCreation ? 1 : 0);
    if (m_canTools)
        m_canTools->writeSettings();
}

void MainWindow::writeSettingsBack()
{
    storeFolderSettings();
    IniSettings *s = g_iniSettings;
    const auto number = [s](const char *key, int value) {
        s->setValue(QLatin1String(key), QString::number(value));
    };
    number("MeanWinX", m_meanWinPos.x());
    number("MeanWinY", m_meanWinPos.y());
    number("TrackSingleWinX", m_trackSingleWinPos.x());
    number("TrackSingleWinY", m_trackSingleWinPos.y());
    number("TrackAllWinX", m_trackAllWinPos.x());
    number("TrackAllWinY", m_trackAllWinPos.y());
    s->save(); // a failure here is not reported: the program is ending
}

MainWindow::~MainWindow()
{
    if (m_startupFailed) {
        delete ui;
        return;
    }
    m_runningWorkers.abortAllAndWait();
    // Workers whose finish never arrived (the window closed first): their
    // threads have ended, the objects are still ours.
    delete m_meanHandler;
    delete m_averageHandler;
    delete m_rollingAverageHandler;
    delete m_deleteFilesHandler;
    delete m_changePolarityHandler;
    m_meanHandler = nullptr;
    m_averageHandler = nullptr;
    m_rollingAverageHandler = nullptr;
    m_deleteFilesHandler = nullptr;
    m_changePolarityHandler = nullptr;

    // The dock hides as its parent goes; that must not reach this half-gone window.
    if (m_explorerDock)
        m_explorerDock->disconnect(this);

    writeSettingsBack();

    // Ends an acquisition and the CAN receiver.
    delete m_canTools;
    m_canTools = nullptr;

    if (m_graphicConfig) {
        m_graphicConfig->setWithDots(m_showDots);
        if (!m_graphicConfig->write())
            QMessageBox::critical(this, tk("Tk:Evrin-Viewer:STORE_CONFIG_ERROR"), tk("Tk:Evrin-Viewer:STORE_CONFIG_ERROR_MSG"), QMessageBox::Ok);
        delete m_graphicConfig;
        m_graphicConfig = nullptr;
    }

    if (m_actionLog) {
        m_actionLog->close();
        delete m_actionLog;
        m_actionLog = nullptr;
        m_context.actionLog = nullptr;
    }

    // Part files still being parsed for the view are not left running.
    plotnav::waitForBackgroundPrefetch();
    delete m_recordData;
    m_recordData = nullptr;
    delete m_configDialog;
    m_configDialog = nullptr;

    delete m_zoomHistory;
    m_zoomHistory = nullptr;

    // Left when the window ended without a close event (language restart).
    delete m_mathTool;
    m_mathTool = nullptr;

    for (QAction **a : {&m_actionPlotShowDots, &m_actionPlotMouseTracking, &m_actionPlotMouseTrackingAll,
                        &m_actionPlotDeleteCurve, &m_actionPlotOpenCalc, &m_actionPlotAddChannel,
                        &m_actionPlotReloadAllChannels, &m_actionPlotCentralizeY, &m_actionPlotMinMax,
                        &m_actionPlotXAxisConfig, &m_actionOnlineDeleteChannel,
                        &m_actionOnlineSetChannelInterval}) {
        delete *a;
        *a = nullptr;
    }
    delete ui;
    ui = nullptr;
}

void MainWindow::createCanTools()
{
    CanTools::Form form;
    form.onlineToolBar = ui->onLineToolBar;
    form.clearPlotAreaOnline = ui->actionClearPlotAreaOnLine;
    form.openOnlineConfiguration = ui->actionOpenOnlineConfiguration;
    form.dockLayout = ui->verticalLayout_2;
    form.onlineDeleteChannel = m_actionOnlineDeleteChannel;
    form.onlineSetChannelInterval = m_actionOnlineSetChannelInterval;
    form.actionIcon = &Ui_MainWindow::actionIcon;
    m_canTools = new CanTools(m_context, form, this, this);
    connect(ui->actionOpenOnlineAnalyses, &QAction::triggered, m_canTools,
            &CanTools::on_actionOpenOnlineAnalyses_triggered);
    connect(ui->actionOpenOnlineConfiguration, &QAction::toggled, m_canTools,
            &CanTools::on_actionOpenOnlineConfiguration_toggled);
    connect(ui->actionClearPlotAreaOnLine, &QAction::triggered, m_canTools,
            &CanTools::on_actionClearPlotAreaOnLine_triggered);
    connect(ui->actionImportASCFile, &QAction::triggered, m_canTools, &CanTools::on_actionImportASCFile_triggered);
    connect(ui->actionExportASC, &QAction::triggered, m_canTools, &CanTools::on_actionExportASC_triggered);
}
