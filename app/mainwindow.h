#pragma once

#include "core/appcontext.h"
#include "core/runningworkers.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <functional>

class ActionLog;
class AnalysisTools;
class CanTools;
class DockEventFilter;
class Exports;
class ImportFlow;
class MathToolLauncher;
class ModuleTools;
class OpenRecording;
class PlotTracking;
class PlotView;
class QAction;
class QDirModel;
class QDockWidget;
class QModelIndex;
class QTreeView;
class SharedProgress;
class Ui_MainWindow;

// The program's frame: the form, its menus and tool bars, the explorer dock,
// help, language and the about box, start-up and shut-down. Every feature
// lives in a subsystem object of its own folder (the plot view, the import
// flow, the analysis tools, the exports, the math tool's hand-over, the
// module tools, the CAN tools); the frame makes them, hands them what they
// share (AppContext) and connects each form action to its owner.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Why start-up stopped: the settings or the language file is missing.
    struct StartupFailure
    {
        QString title;
        QString text;
    };

    // Starts with the program's own arguments and folder.
    explicit MainWindow(QWidget *parent = nullptr);
    // arguments as QCoreApplication::arguments() gives them (the program path
    // first); applicationFolder is where the program's files are found when no
    // base folder is given.
    MainWindow(const QStringList &arguments, const QString &applicationFolder, QWidget *parent = nullptr);
    ~MainWindow() override;

    QString baseFolderArgument() const { return m_baseFolderArgument; }

    bool startupFailed() const { return m_startupFailed; }
    const StartupFailure &startupFailure() const { return m_startupFailure; }
    // What a start that went on needs to tell: settings read from the shipped
    // file, a language replaced by English.
    QStringList startupNotes() const { return m_startupNotes; }

    // Shows the start-up failure (critical box, one OK button) and also writes
    // it to stderr; returns the exit code, 1.
    static int reportStartupFailure(QWidget *parent, const StartupFailure &failure);
    // Writes each note to stderr and shows it in a warning box (not when the
    // program only starts and quits).
    static void reportStartupNotes(QWidget *parent, const QStringList &notes);

    // The program: start-up, the fatal exits, the shown window and the event
    // loop; returns the exit code. `shown`, when given, is called once the
    // window is shown (a test program changes settings there as a user would).
    static int run(const QStringList &arguments, const QString &applicationFolder,
                   const std::function<void(MainWindow &)> &shown = {});

    // The session ends (SIGTERM at a logout, SIGHUP when a forwarded session
    // closes): the settings are stored at once, before the display may go,
    // then the window takes its normal way out; nothing waits in a box.
    void endBySignal(int signal);
    bool endingBySignal() const { return m_endingBySignal; }

    // The program version shown in the title and the About tips.
    static const char kVersionSuffix[];

    // Workers that run now; a slot that starts one adds it here.
    RunningWorkers &runningWorkers() { return m_runningWorkers; }
    // The generic progress dialog, shared by the subsystems.
    SharedProgress *sharedProgress() const { return m_progress; }

    // Gives the offline dock a close watcher of its own; the one it had before goes.
    void watchOfflineDock(QWidget *dock);

    // What the subsystems share; settings are reached through it.
    const AppContext &context() const { return m_context; }
    // The subsystem objects (made at start-up).
    PlotView *plotView() const { return m_plotView; }
    OpenRecording *openRecording() const { return m_openRecording; }
    ImportFlow *importFlow() const { return m_importFlow; }
    AnalysisTools *analysisTools() const { return m_analysisTools; }
    Exports *exports() const { return m_exports; }
    MathToolLauncher *mathToolLauncher() const { return m_mathToolLauncher; }
    ModuleTools *moduleTools() const { return m_moduleTools; }
    CanTools *canTools() const { return m_canTools; }

    // ---- Manual and context help, language switch, about box, remote
    // support, file explorer (app/mainwindow_help.cpp, _language.cpp,
    // _about.cpp, _explorer.cpp).

    // The context-help guard, called first by every action that has a page in
    // the manual. In help mode it opens the manual at bookmark ("#Name"), ends
    // help mode and returns true: the action then returns without working.
    bool openHelpFile(const QString &bookmark);
    // The manual of the current language, inside the program's folder.
    QString manualPath() const;
    // The remote-support client installed with the program.
    QString onlineSupportClientPath() const;
    // The plain text of the About box.
    static QString aboutText();
    // Set when the user agreed to a restart after a language change; run()
    // restarts the program once the window and its settings save are gone.
    bool restartRequested() const { return m_restartRequested; }
    // Starts this program again with the further arguments of arguments (the
    // program path first, as QCoreApplication::arguments() gives them).
    static bool restartProgram(const QStringList &arguments);
    // Expands, scrolls to and selects path in the explorer; false when the
    // explorer is closed or the path is not in its tree.
    bool showInExplorer(const QString &path);

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    // Its function keys go to the plot view.
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend struct MainWindowProbe;       // tests
    friend struct MainWindowHelpProbe;   // tests
    friend struct MainWindowImportProbe; // tests: the explorer around an import

    // The frame's own form actions.
    void on_actionOpenExplorer_triggered();
    void on_actionRefreshExplorer_triggered();
    void on_actionTree_triggered();
    void on_actionEnglish_triggered();
    void on_actionGerman_triggered();
    void on_actionPortuguese_triggered();
    void on_actionHelp_triggered();
    void on_actionHelpInfo_triggered();
    void on_actionOnlineSupport_triggered();
    void on_actionAbout_triggered();
    // Every form action to its owner: the frame's own above, the rest to the
    // subsystem objects (their create functions).
    void connectFrameActions();

    void startUp(const QStringList &arguments);
    bool loadStartupFiles();
    void readSettingsMembers();
    void applyMenuTexts();
    void createContextActions();
    void writeSettingsBack();
    // After a failed save at the end: true when the user asks to try again.
    bool askToSaveAgain(const QString &failure);
    // The subsystem objects with their settings, form actions and signals.
    void createImportFlow();
    void createPlotView();
    void createModuleTools();
    void createAnalysisTools();
    void createExports();
    void createMathToolLauncher();
    void createCanTools();

    // The explorer tree's clicked and expanded signals and the dock's state.
    void on_oneClickTree_triggered(const QModelIndex &index);
    void on_expand_triggered(const QModelIndex &index);
    void explorerClosed(bool visible);
    void updateExplorerNow(const QString &drive);
    void createDirModel();
    void refreshExplorerTree();
    // The folder's rows read again (a recording whose channels changed), the
    // tree kept open and chosen as it was.
    void refreshExplorerFolder(const QString &folder);
    QString explorerShownPath() const;

    struct LanguageTexts;
    void switchLanguage(const LanguageTexts &texts);
    // The folder settings of the frame and the subsystems into the settings
    // store (no save).
    void storeFolderSettings();

    Ui_MainWindow *ui = nullptr;
    QString m_applicationFolder;
    QString m_baseFolderArgument;

    bool m_startupFailed = false;
    StartupFailure m_startupFailure;
    QStringList m_startupNotes;
    bool m_restartRequested = false;
    bool m_endingBySignal = false;
    bool m_endSaveFailed = false;
    // The language this run speaks (read at start; a switch applies on restart).
    QString m_languageInUse;

    // What the subsystem objects share.
    RunningWorkers m_runningWorkers;
    ActionLog *m_actionLog = nullptr;
    SharedProgress *m_progress = nullptr;
    ExplorerState m_explorerState;
    AppContext m_context;

    OpenRecording *m_openRecording = nullptr;
    PlotView *m_plotView = nullptr;
    PlotTracking *m_plotTracking = nullptr; // the view and the analysis tools share it
    ImportFlow *m_importFlow = nullptr;
    AnalysisTools *m_analysisTools = nullptr;
    Exports *m_exports = nullptr;
    MathToolLauncher *m_mathToolLauncher = nullptr;
    ModuleTools *m_moduleTools = nullptr;
    CanTools *m_canTools = nullptr;

    // The online view's context actions, made with the plot's and handed to the CAN tools.
    QAction *m_actionOnlineDeleteChannel = nullptr;
    QAction *m_actionOnlineSetChannelInterval = nullptr;

    // The offline dock's close watcher.
    DockEventFilter *m_dockEventFilter = nullptr;

    // The explorer.
    QDockWidget *m_explorerDock = nullptr;
    QDirModel *m_dirModel = nullptr;
    QTreeView *m_explorerTree = nullptr;
    QString m_explorerPath;
};
