// Start-up and shut-down of the main window.
#include "app/mainwindow.h"
#include "analysis/analysistools.h"
#include "can/cantools.h"
#include "core/sharedprogress.h"
#include "export/exports.h"
#include "mathtool/mathtoollauncher.h"
#include "module/moduletools.h"
#include "plot/plotview.h"
#include "plot/plotaxes.h"
#include "recording/ui/importflow.h"
#include "plot/plotnavigation.h"

#include "core/actionlog.h"
#include "core/eventfilters.h"
#include "core/inisettings.h"
#include "core/language.h"
#include "app/mainwindow_form.h"
#include "core/runtimepaths.h"
#include "core/translation.h"
#include "module/configdialog.h"
#include "plot/changepolarityinfileshandler.h"
#include "plot/channelpredefinitions.h"
#include "plot/curvesettings.h"
#include "plot/graphicconfig.h"
#include "plot/openrecording.h"
#include "plot/plottracking.h"
#include "platform/drives.h"
#include "platform/endsignals.h"
#include "platform/locale.h"
#include "recording/output/deletefileshandler.h"
#include "recording/loading/recorddata.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>
#include <cstring>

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

// The language file is the program's own; the way out is a reinstall or
// another language in the user's settings. Started with a base folder, the
// program looks in that folder's language folder, which no installation
// fills: the message names it instead. Fixed texts: no language is loaded.
MainWindow::StartupFailure languageFileMissing(const QString &language, const QString &file,
                                               const QString &settingsFile, bool baseFolderGiven)
{
    const QString folder = QFileInfo(file).path();
    const std::optional<Language> shown = languageOfCode(language);
    if (shown == Language::German) {
        if (baseFolderGiven)
            return {QStringLiteral("Fehler"),
                    QString::fromLatin1("Die Sprachdatei \"%1\" wurde nicht gefunden. Die Software wird beendet. "
                                        "Mit einem Basisordner gestartet, sucht das Programm seine Sprachdateien im "
                                        "Ordner \"%3\": Legen Sie die Sprachdateien dort ab oder w\xE4hlen Sie mit "
                                        "der Zeile Language= in Ihrer Einstellungsdatei \"%2\" eine andere Sprache.")
                        .arg(file, settingsFile, folder)};
        return {QStringLiteral("Fehler"),
                QString::fromLatin1("Die Sprachdatei \"%1\" wurde nicht gefunden. Die Software wird beendet. "
                                    "Sie wird mit dem Programm installiert: Installieren Sie das Programm neu oder "
                                    "w\xE4hlen Sie mit der Zeile Language= in Ihrer Einstellungsdatei \"%2\" eine "
                                    "andere Sprache.").arg(file, settingsFile)};
    }
    if (shown == Language::Portuguese) {
        if (baseFolderGiven)
            return {QStringLiteral("Erro"),
                    QString::fromLatin1("O arquivo de idioma \"%1\" n\xE3o foi encontrado. O software ser\xE1 "
                                        "fechado. Iniciado com uma pasta base, o programa procura seus arquivos de "
                                        "idioma na pasta \"%3\": coloque os arquivos de idioma l\xE1 ou escolha "
                                        "outro idioma com a linha Language= no seu arquivo de configura\xE7\xF5" "es "
                                        "\"%2\".")
                        .arg(file, settingsFile, folder)};
        return {QStringLiteral("Erro"),
                QString::fromLatin1("O arquivo de idioma \"%1\" n\xE3o foi encontrado. O software ser\xE1 fechado. "
                                    "Ele \xE9 instalado com o programa: reinstale o programa ou escolha outro idioma "
                                    "com a linha Language= no seu arquivo de configura\xE7\xF5" "es \"%2\".")
                    .arg(file, settingsFile)};
    }
    if (baseFolderGiven)
        return {QStringLiteral("Error"),
                QStringLiteral("The language file \"%1\" was not found. The software will close. Started with a "
                               "base folder, the program looks for its language files in the folder \"%3\": put "
                               "the language files there, or choose another language with the line Language= in "
                               "your settings file \"%2\".").arg(file, settingsFile, folder)};
    return {QStringLiteral("Error"),
            QStringLiteral("The language file \"%1\" was not found. The software will close. It is installed "
                           "with the program: reinstall the program, or choose another language with the line "
                           "Language= in your settings file \"%2\".").arg(file, settingsFile)};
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

    m_actionLog = new ActionLog(numberSetting("MaxLineLogFile"), numberSetting("LogOn") != 0,
                                numberSetting("ZoomLogOn") != 0, numberSetting("ScrollLogOn") != 0,
                                numberSetting("ImportLogOn") != 0, numberSetting("ExportLogOn") != 0);
    m_actionLog->openNextFile();
    m_context.actionLog = m_actionLog;

    readSettingsMembers();

    setAnimated(true);


    ui->setupUi(this);
    applyMenuTexts();
    connectFrameActions();
    createImportFlow();
    createPlotView();
    createModuleTools();

    ui->mainToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    ui->onLineToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    ui->onLineToolBar->hide();

    // The explorer's commands wait for the explorer.
    for (QAction *a : {ui->actionPrepareSD, ui->actionRefreshExplorer})
        a->setEnabled(false);

    createContextActions();
    createAnalysisTools();
    createExports();
    createMathToolLauncher();
    createCanTools();

    setAcceptDrops(false);
    setWindowTitle(tk("Tk:Evrin-Viewer:EVRIN_VIEWER") + QLatin1String(kVersionSuffix));
    // The desktop adds it to every other window's and box's title (a box
    // without a title of its own would show the program's file name).
    QGuiApplication::setApplicationDisplayName(windowTitle());
    setContextMenuPolicy(Qt::NoContextMenu);
    if (m_importFlow->automaticLogCreation())
        ui->actionCompress->setChecked(true);
}

bool MainWindow::loadStartupFiles()
{
    delete g_iniSettings;
    g_iniSettings = new IniSettings(m_baseFolderArgument, m_applicationFolder);
    m_context.settings = g_iniSettings;
    m_startupNotes.clear();
    const QString settingsFile = g_iniSettings->iniPath();
    // A copy of the user's own that is empty or cannot be read still has the
    // shipped settings behind it; only a start without any settings ends here.
    if (g_iniSettings->isEmpty() && !g_iniSettings->hasShippedDefaults()) {
        if (g_iniSettings->userCopy() == IniSettings::UserCopy::Unreadable)
            m_startupFailure = {QStringLiteral("Error"),
                                QStringLiteral("The settings file \"%1\" cannot be read: %2. The software will "
                                               "close. Make the file readable, or restore it.")
                                    .arg(settingsFile, g_iniSettings->copyProblem())};
        else
            m_startupFailure = {QStringLiteral("Error"),
                                QStringLiteral("The settings file \"%1\" was not found or holds no settings. The "
                                               "software will close. The file comes with the program: restore it "
                                               "or reinstall the program.").arg(settingsFile)};
        return false;
    }

    QString language = g_iniSettings->value(QStringLiteral("Language"));
    // The user's own file names the language; the shipped file's stands in
    // only for a copy that is empty as a whole (told below).
    bool ownLanguage = g_iniSettings->isEmpty();
    bool languageLine = false;
    for (const auto &entry : g_iniSettings->entries()) {
        if (entry.first == QLatin1String("Language")) {
            ownLanguage = !entry.second.isEmpty();
            languageLine = true;
            break;
        }
    }
    QString file = languageFileName(*g_iniSettings, !m_baseFolderArgument.isEmpty());
    const char *languageNote = nullptr;
    // No language, or one the program has no file for: English, and the user is told.
    const bool shipped = languageOfCode(language).has_value();
    if (!ownLanguage) {
        languageNote = languageLine ? "Tk:Evrin-Viewer:LANGUAGE_EMPTY_NOTE" : "Tk:Evrin-Viewer:LANGUAGE_MISSING_NOTE";
        file = QFileInfo(file).path() + QLatin1String("/LANG_ENG.txt");
    } else if (!shipped && !QFileInfo(file).isFile()) {
        languageNote = "Tk:Evrin-Viewer:LANGUAGE_UNKNOWN_NOTE";
        file = QFileInfo(file).path() + QLatin1String("/LANG_ENG.txt");
    }
    const QString languageRead = languageNote ? languageCode(Language::English) : language;
    TranslationDictionary.clear();
    if (loadLanguageFile(file) != 0) {
        m_startupFailure = languageFileMissing(languageRead, file, settingsFile, !m_baseFolderArgument.isEmpty());
        return false;
    }
    const QString shippedFile = g_iniSettings->shippedPath();
    const QString problem = g_iniSettings->copyProblem();
    switch (g_iniSettings->userCopy()) {
    case IniSettings::UserCopy::Read:
        break;
    case IniSettings::UserCopy::Filled:
        m_startupNotes << tk("Tk:Evrin-Viewer:SETTINGS_EMPTY_NOTE").arg(settingsFile, shippedFile);
        break;
    case IniSettings::UserCopy::NotFilled:
        m_startupNotes << tk("Tk:Evrin-Viewer:SETTINGS_EMPTY_UNFILLED_NOTE").arg(settingsFile, problem, shippedFile);
        break;
    case IniSettings::UserCopy::NotMade:
        m_startupNotes << tk("Tk:Evrin-Viewer:SETTINGS_NOT_MADE_NOTE").arg(settingsFile, problem, shippedFile);
        break;
    case IniSettings::UserCopy::Unreadable:
        m_startupNotes << tk("Tk:Evrin-Viewer:SETTINGS_UNREADABLE_NOTE").arg(settingsFile, problem, shippedFile);
        break;
    }
    // Only the note on an unknown language names that language.
    if (languageNote && ownLanguage)
        m_startupNotes << tk(languageNote).arg(settingsFile, language);
    else if (languageNote)
        m_startupNotes << tk(languageNote).arg(settingsFile);
    // Without them Qt's own buttons stay English; the program runs on regardless.
    installQtTranslations(languageRead);
    // Numbers on screen (tick labels, number fields) in that language too.
    const QLocale shown = displayLocaleOf(languageRead);
    platform::setupDisplayLocale(shown.language(), shown.country());
    m_languageInUse = languageRead;
    return true;
}

void MainWindow::readSettingsMembers()
{
    m_explorerPath = pathSetting("ExplorerPath");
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

void MainWindow::reportStartupNotes(QWidget *parent, const QStringList &notes)
{
    for (const QString &note : notes) {
        std::fprintf(stderr, "%s\n", note.toLocal8Bit().constData());
        std::fflush(stderr);
        if (quitAfterStart())
            continue;
        QMessageBox box(QMessageBox::Warning, tk("Tk:Evrin-Viewer:STARTUP_NOTE_TITLE"), note, QMessageBox::Ok, parent);
        box.exec();
    }
}

int MainWindow::run(const QStringList &arguments, const QString &applicationFolder,
                    const std::function<void(MainWindow &)> &shown)
{
    int result = 0;
    bool restart = false;
    // From the shown window on, a logout or a closed session ends the window
    // as its close button does, and what the user changed is kept; after the
    // loop (the window saving on its way out) it only ends a box that waits.
    MainWindow *shownWindow = nullptr;
    const platform::EndSignals endSignals([&shownWindow](int signal) {
        if (shownWindow)
            shownWindow->endBySignal(signal);
        else
            QCoreApplication::quit();
    });
    {
        MainWindow window(arguments, applicationFolder);
        if (window.startupFailed())
            return reportStartupFailure(&window, window.startupFailure());
        shownWindow = &window;
        window.showMaximized();
        reportStartupNotes(&window, window.startupNotes());
        if (shown)
            shown(window);
        if (quitAfterStart())
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        result = QApplication::exec();
        shownWindow = nullptr;
        restart = window.restartRequested();
    }
    // Only now: the window's destructor has saved the settings the new
    // instance is going to read.
    if (restart)
        restartProgram(arguments);
    return result;
}

void MainWindow::endBySignal(int signal)
{
    if (m_endingBySignal || m_startupFailed)
        return;
    m_endingBySignal = true;
    const QString ending = QStringLiteral("Ending on signal %1 (%2): saving the settings and closing.")
                               .arg(signal)
                               .arg(QString::fromLocal8Bit(strsignal(signal)));
    std::fprintf(stderr, "%s\n", qPrintable(ending));
    std::fflush(stderr);
    // Read afterwards, it says why the session's work ended here.
    if (m_actionLog)
        m_actionLog->writeEntry(ActionLogKind::ENDING, ending);
    // The display may end with the session, and the program with it: the
    // settings go to the disk first.
    writeSettingsBack();
    close();
    // Also out of a box or dialog that waits in a loop of its own; and once
    // more from the main loop, should it only start after this.
    QCoreApplication::quit();
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Never leave a worker writing while the window goes; a job's end
    // shows nothing from here on.
    if (m_importFlow)
        m_importFlow->programEnds();
    if (m_runningWorkers.isBusy()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_runningWorkers.abortAllAndWait();
        QApplication::restoreOverrideCursor();
    }
    // An import stopped here kept what it had read, marked so in the
    // recording; the action log says it too.
    if (m_importFlow)
        m_importFlow->logImportStoppedAtExit();

    if (m_analysisTools)
        m_analysisTools->closeDialogsAtExit();
    if (m_mathToolLauncher)
        m_mathToolLauncher->closeMathTool();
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

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    // The base class gets no key: the main window has no other key use.
    if (m_plotView)
        m_plotView->keyPressEvent(event);
}

// The keys that both shut-down and a language change write, in file order.
void MainWindow::storeFolderSettings()
{
    g_iniSettings->setPathValue(QStringLiteral("ExplorerPath"), m_explorerPath);
    m_exports->writeSettings();
    m_importFlow->writeSettings();
    m_moduleTools->writeSettings();
    if (m_canTools)
        m_canTools->writeSettings();
}

void MainWindow::writeSettingsBack()
{
    // Ending with the session, a save that failed once (its reason printed)
    // is not waited for again on the way out.
    if (m_endingBySignal && m_endSaveFailed)
        return;
    storeFolderSettings();
    m_analysisTools->writeSettings();
    // Curve sets a save could not write (another window held the file's lock).
    QString setsError;
    if (m_plotView && !m_plotView->curveSettings()->saveKeptChanges(&setsError)) {
        const QString text = tk("Tk:Evrin-Viewer:PREDEFINITION_SAVE_FAILED") + QLatin1Char(' ') + setsError;
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
        if (!quitAfterStart() && !m_endingBySignal)
            QMessageBox::warning(this, tk("Tk:Evrin-Viewer:WARNING_TITLE"), text, QMessageBox::Ok);
        m_endSaveFailed = m_endingBySignal;
    }
    // Nothing changed is nothing to store: a copy that cannot be read or
    // written (told at the start) is no failure then.
    while (g_iniSettings->hasUnsavedChanges() && !g_iniSettings->save()) {
        // The program is ending, but the user must learn that the settings
        // were not stored, where, and why; unattended, nobody could close a
        // box. A failed save leaves the file as it was, or none where there
        // was none, or the new one in place that the disk may not keep.
        const char *what = g_iniSettings->lastSaveInPlace() ? "Tk:Evrin-Viewer:SETTINGS_SAVE_NOT_DURABLE"
                           : QFileInfo::exists(g_iniSettings->iniPath()) ? "Tk:Evrin-Viewer:SETTINGS_SAVE_FAILED"
                                                                         : "Tk:Evrin-Viewer:SETTINGS_SAVE_NOT_MADE";
        m_endSaveFailed = m_endingBySignal;
        const QString text = tk(what) + QLatin1Char('\n') + g_iniSettings->errorString();
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
        // Ending with the session, nobody is there to close a box.
        if (quitAfterStart() || m_endingBySignal || !askToSaveAgain(text))
            return;
    }
}

bool MainWindow::askToSaveAgain(const QString &failure)
{
    // The changes are still held: another window that kept the file's lock
    // may have let go by now, or a full disk been given room. Closing without
    // them is the user's choice, never the end of a wait.
    QMessageBox box(QMessageBox::Critical, tk("Tk:Evrin-Viewer:ERROR_TITLE"), failure, QMessageBox::NoButton, this);
    box.setInformativeText(tk("Tk:Evrin-Viewer:SETTINGS_SAVE_AGAIN_QUESTION"));
    QPushButton *again = box.addButton(tk("Tk:Evrin-Viewer:SETTINGS_SAVE_TRY_AGAIN"), QMessageBox::AcceptRole);
    QPushButton *without = box.addButton(tk("Tk:Evrin-Viewer:SETTINGS_SAVE_CLOSE_WITHOUT"), QMessageBox::RejectRole);
    box.setDefaultButton(again);
    box.setEscapeButton(without);
    box.exec();
    return box.clickedButton() == again;
}

MainWindow::~MainWindow()
{
    if (m_startupFailed) {
        delete ui;
        return;
    }
    if (m_importFlow)
        m_importFlow->programEnds();
    m_runningWorkers.abortAllAndWait();
    if (m_importFlow)
        m_importFlow->logImportStoppedAtExit();

    // The dock hides as its parent goes; that must not reach this half-gone window.
    if (m_explorerDock)
        m_explorerDock->disconnect(this);

    writeSettingsBack();

    // Ends an acquisition and the CAN receiver.
    delete m_canTools;
    m_canTools = nullptr;

    // The graphic configuration, the recording.
    m_plotView->shutDown();

    if (m_actionLog) {
        m_actionLog->close();
        delete m_actionLog;
        m_actionLog = nullptr;
        m_context.actionLog = nullptr;
    }


    // With the math tool, if the window ended without a close event (language restart).
    delete m_mathToolLauncher;
    m_mathToolLauncher = nullptr;

    for (QAction **a : {&m_actionOnlineDeleteChannel, &m_actionOnlineSetChannelInterval}) {
        delete *a;
        *a = nullptr;
    }
    delete ui;
    ui = nullptr;
    // Before the widgets go: their hide events must not reach its filter.
    delete m_plotView;
    m_plotView = nullptr;
    // They hold the context by reference: they go before it does, not with
    // the window's children after its members.
    delete m_moduleTools;
    m_moduleTools = nullptr;
    delete m_exports;
    m_exports = nullptr;
    delete m_analysisTools;
    m_analysisTools = nullptr;
    delete m_plotTracking;
    m_plotTracking = nullptr;
    delete m_importFlow;
    m_importFlow = nullptr;
    delete m_openRecording;
    m_openRecording = nullptr;
}

void MainWindow::createPlotView()
{
    PlotView::Form form;
    form.dockLayout = ui->verticalLayout_2;
    form.toolBar = ui->mainToolBar;
    form.predefinitionButtonBefore = ui->actionDeleteCurves;
    form.predefinitionIcon = Ui_MainWindow::actionIcon({"configure", "preferences-other"}, "configuration.png");
    form.showDots = ui->actionShowDots;
    m_plotTracking = new PlotTracking(ui->actionMouseTracking, ui->actionMouseTrackingAll);
    form.tracking = m_plotTracking;
    form.enableAllYAxes = ui->actionEnableAllYAxes;
    form.changeXScale = ui->actionChangeXScale;
    form.deleteCurves = ui->actionDeleteCurves;
    form.graphicConfig = ui->actionGraphicConfig;
    m_openRecording = new OpenRecording(m_context.workers, this);
    m_plotView = new PlotView(m_context, form, m_openRecording, this);
    // Beside the settings file, so that each user of an installed program has their own.
    m_plotView->curveSettings()->setStore(std::make_unique<ChannelPredefinitions>(
        QFileInfo(g_iniSettings->iniPath()).absolutePath() + QLatin1String("/Predefinitions.ini")));
    // The plot view's side of an import's end.
    connect(m_importFlow, &ImportFlow::storedViewVoid, m_plotView, &PlotView::storedViewVoid);
    connect(m_importFlow, &ImportFlow::recordingImported, m_plotView, &PlotView::recordingImported);
    connect(m_importFlow, &ImportFlow::tableRecordingImported, m_plotView, &PlotView::tableRecordingImported);
    connect(m_importFlow, &ImportFlow::addedChannelsFinished, m_openRecording, &OpenRecording::commitAddedChannels);
    connect(m_importFlow, &ImportFlow::importJobStarted, m_plotView, &PlotView::importJobStarted);
    connect(m_plotView, &PlotView::explorerPathChosen, this, [this](const QString &path) { m_explorerPath = path; });
    // The explorer shows a recording's files as its channels' changes left them.
    connect(m_openRecording, &OpenRecording::channelsAdded, this,
            [this](const RecordingFolder &recording) { refreshExplorerFolder(recording.path()); });
    connect(m_openRecording, &OpenRecording::channelsAddedElsewhere, this,
            [this] { refreshExplorerFolder(m_openRecording->folder().path()); });
    connect(m_openRecording, &OpenRecording::deletionFinished, this,
            [this](int, const QStringList &, bool, const RecordingFolder &recording) {
                refreshExplorerFolder(recording.path());
            });
    connect(m_openRecording, &OpenRecording::inversionFinished, this,
            [this] { refreshExplorerFolder(m_openRecording->folder().path()); });
    PlotView *view = m_plotView;
    view->readSettings();

    connect(ui->actionOpenAnalyses, &QAction::triggered, view, &PlotView::on_actionOpenAnalyses_triggered);
    connect(ui->actionShowDots, &QAction::toggled, view, &PlotView::on_actionShowDots_toggled);
    connect(ui->actionChangeXScale, &QAction::triggered, view, &PlotView::on_actionChangeXScale_triggered);
    connect(ui->actionGraphicConfig, &QAction::triggered, view->curveSettings(), &CurveSettings::openDialog);

    // Direct connections: each runs at the point the view's code reaches it.
    connect(view, &PlotView::offlineDockCreated, this, [this](QDockWidget *dock) { watchOfflineDock(dock); });
    connect(view, &PlotView::recordingStateChanged, this, [this](PlotView::RecordingState state) {
        if (state != PlotView::RecordingState::Closed)
            return;
        // These work on the explorer, not on the view: they follow the explorer.
        for (QAction *a : {ui->actionPrepareSD, ui->actionRefreshExplorer})
            a->setEnabled(m_explorerState.open);
        // The closed dock's watcher goes once its own filter call has returned.
        if (m_dockEventFilter) {
            m_dockEventFilter->deleteLater();
            m_dockEventFilter = nullptr;
        }
    });
    connect(view, &PlotView::emptyViewRebuilt, this, [this] {
        if (m_explorerState.open) {
            ui->actionRefreshExplorer->setEnabled(true);
            ui->actionPrepareSD->setEnabled(true);
        }
    });
}

// Markers, tracking, the mean dialog and derived channels, and their actions.
void MainWindow::createAnalysisTools()
{
    m_analysisTools = new AnalysisTools(m_context, m_plotView, m_openRecording, m_importFlow, m_plotTracking,
                                        ui->actionShowDots, ui->actionOpenCalculate, ui->actionMean,
                                        ui->actionRollingAverage, this);
    m_analysisTools->readSettings();
    connect(ui->actionMouseTracking, &QAction::toggled, m_analysisTools,
            &AnalysisTools::on_actionMouseTracking_toggled);
    connect(ui->actionMouseTrackingAll, &QAction::toggled, m_analysisTools,
            &AnalysisTools::on_actionMouseTrackingAll_toggled);
    connect(ui->actionMean, &QAction::triggered, m_analysisTools, &AnalysisTools::on_actionMean_triggered);
    connect(ui->actionRollingAverage, &QAction::triggered, m_analysisTools,
            &AnalysisTools::on_actionRollingAverage_triggered);
    connect(ui->actionOpenCalculate, &QAction::triggered, m_analysisTools,
            &AnalysisTools::on_actionOpenCalculate_triggered);
}

void MainWindow::createImportFlow()
{
    m_importFlow = new ImportFlow(m_context, ui->actionCompress, this);
    // Made after the form (its actions are wired here), so it reads its
    // settings now rather than with readSettingsMembers().
    m_importFlow->readSettings();

    connect(ui->actionImport, &QAction::triggered, m_importFlow, &ImportFlow::on_actionImport_triggered);
    connect(ui->actionImportAndPrepare, &QAction::triggered, m_importFlow,
            &ImportFlow::on_actionImportAndPrepare_triggered);
    connect(ui->actionImportCSVFile, &QAction::triggered, m_importFlow, &ImportFlow::on_actionImportCSVFile_triggered);
    connect(ui->actionCompress, &QAction::triggered, m_importFlow, &ImportFlow::on_actionCompress_triggered);

    connect(m_importFlow, &ImportFlow::explorerPathChosen, this,
            [this](const QString &path) { m_explorerPath = path; });
}

void MainWindow::createModuleTools()
{
    m_moduleTools =
        new ModuleTools(m_context, m_importFlow, m_baseFolderArgument, ui->actionModuleConfiguration, this);
    m_moduleTools->readSettings();

    connect(ui->actionModuleConfiguration, &QAction::triggered, m_moduleTools,
            &ModuleTools::on_actionModuleConfiguration_triggered);
    connect(ui->actionPrepareSD, &QAction::triggered, m_moduleTools, &ModuleTools::on_actionPrepareSD_triggered);
    connect(m_moduleTools, &ModuleTools::updateExplorerSignal, this, &MainWindow::updateExplorerNow);
    connect(m_plotView, &PlotView::configurationFileChosen, m_moduleTools, &ModuleTools::openConfigurationFile);
}

void MainWindow::createExports()
{
    Exports::Commands commands;
    commands.print = ui->actionPrint;
    commands.exportPNG = ui->actionExportPNG;
    commands.exportPDF = ui->actionExportPDF;
    commands.exportExcel = ui->actionExportExcel;
    commands.exportDIADem = ui->actionExportDIADem;
    m_exports = new Exports(m_context, m_plotView, m_openRecording, m_analysisTools, commands,
                            QLatin1String(kVersionSuffix), this);
    connect(m_analysisTools, &AnalysisTools::exportReportRequested, m_exports, &Exports::exportReportClicked);
    m_exports->readSettings();
    connect(ui->actionPrint, &QAction::triggered, m_exports, &Exports::on_actionPrint_triggered);
    connect(ui->actionExportPNG, &QAction::triggered, m_exports, &Exports::on_actionExportPNG_triggered);
    connect(ui->actionExportPDF, &QAction::triggered, m_exports, &Exports::on_actionExportPDF_triggered);
    connect(ui->actionExportExcel, &QAction::triggered, m_exports, &Exports::on_actionExportExcel_triggered);
    connect(ui->actionExportDIADem, &QAction::triggered, m_exports, &Exports::on_actionExportDIADem_triggered);
}

void MainWindow::createMathToolLauncher()
{
    // The tool's help files are read-only files of the program, installed under share/.
    m_mathToolLauncher =
        new MathToolLauncher(m_context, m_plotView, m_openRecording, m_analysisTools, ui->actionEvrinMathTool,
                             resolveRuntimePaths(m_applicationFolder).dataFolder, this);
    connect(ui->actionEvrinMathTool, &QAction::triggered, m_mathToolLauncher,
            &MathToolLauncher::on_actionEvrinMathTool_triggered);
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
    form.exportASC = ui->actionExportASC;
    form.actionIcon = &Ui_MainWindow::actionIcon;
    m_canTools = new CanTools(m_context, form, m_plotView, m_openRecording, m_importFlow, this);
    connect(ui->actionOpenOnlineAnalyses, &QAction::triggered, m_canTools,
            &CanTools::on_actionOpenOnlineAnalyses_triggered);
    connect(ui->actionOpenOnlineConfiguration, &QAction::toggled, m_canTools,
            &CanTools::on_actionOpenOnlineConfiguration_toggled);
    connect(ui->actionClearPlotAreaOnLine, &QAction::triggered, m_canTools,
            &CanTools::on_actionClearPlotAreaOnLine_triggered);
    connect(ui->actionImportASCFile, &QAction::triggered, m_canTools, &CanTools::on_actionImportASCFile_triggered);
    connect(ui->actionExportASC, &QAction::triggered, m_canTools, &CanTools::on_actionExportASC_triggered);
}

void MainWindow::connectFrameActions()
{
    const std::pair<QAction *, void (MainWindow::*)()> actions[] = {
        {ui->actionOpenExplorer, &MainWindow::on_actionOpenExplorer_triggered},
        {ui->actionRefreshExplorer, &MainWindow::on_actionRefreshExplorer_triggered},
        {ui->actionTree, &MainWindow::on_actionTree_triggered},
        {ui->actionEnglish, &MainWindow::on_actionEnglish_triggered},
        {ui->actionGerman, &MainWindow::on_actionGerman_triggered},
        {ui->actionPortuguese, &MainWindow::on_actionPortuguese_triggered},
        {ui->actionHelp, &MainWindow::on_actionHelp_triggered},
        {ui->actionHelpInfo, &MainWindow::on_actionHelpInfo_triggered},
        {ui->actionOnlineSupport, &MainWindow::on_actionOnlineSupport_triggered},
        {ui->actionAbout, &MainWindow::on_actionAbout_triggered},
    };
    for (const auto &a : actions)
        connect(a.first, &QAction::triggered, this, a.second);
}
