#pragma once

#include "analysis/analysistools.h"
#include "core/appcontext.h"
#include "core/runningworkers.h"
#include "core/sharedprogress.h"
#include "can/dbcsignal.h"
#include "plot/plotview.h"
#include "recording/importflow.h"

#include <QMainWindow>
#include <QPair>
#include <QPoint>
#include <QPolygon>
#include <QRectF>
#include <QPointer>
#include <QProgressBar>
#include <QLabel>
#include <QDialog>
#include <QEvent>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <string>

class ActionLog;
class QListWidgetItem;
namespace evplot {
class QwtPlotCurve;
}
class CANCommunication;
class DockEventFilter;
class MathTool;
class ModuleTools;
class Ui_MainWindow;
class QRadioButton;
class QComboBox;
class QListWidget;
class QLineEdit;
class QGroupBox;

class QAction;
class QButtonGroup;
class QMenu;
class QToolButton;

// Plot and channel exports, the report; the math tool's hand-over
#include "export/exports.h"
#include "mathtool/mathtoollauncher.h"

// The plots' widgets and tools
#include <QHash>
#include <QMap>
class QCheckBox;
class QMessageBox;
class QPushButton;
namespace evplot {
class QwtPlot;
class QwtPlotMagnifier;
class QwtPlotPanner;
}

// The explorer (app/mainwindow_explorer.cpp)
class QDirModel;
class QDockWidget;
class QModelIndex;
class QTreeView;

// The program's one main window. Every user action enters through one of its
// slots; each feature keeps its slots in <folder>/mainwindow_<feature>.cpp and
// does its real work in plain classes.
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

    // Shows the start-up failure (critical box, one OK button) and also writes
    // it to stderr; returns the exit code, 1.
    static int reportStartupFailure(QWidget *parent, const StartupFailure &failure);

    // The program: start-up, the fatal exits, the shown window and the event
    // loop; returns the exit code.
    static int run(const QStringList &arguments, const QString &applicationFolder);

    // Gives a dock a close watcher of its own; the one it had before goes.
    void watchOfflineDock(QWidget *dock);
    void watchOnlineDock(QWidget *dock);

    // Workers that run now; a slot that starts one adds it here.
    RunningWorkers &runningWorkers() { return m_runningWorkers; }
    // The generic progress dialog, shared by the subsystems.
    SharedProgress *sharedProgress() const { return m_progress; }
    // The offline plot view (made at start-up).
    PlotView *plotView() const { return m_plotView; }
    // Markers, tracking, the mean dialog and derived channels.
    AnalysisTools *analysisTools() const { return m_analysisTools; }
    // The import commands and their finish (recording/importflow.h).
    ImportFlow *importFlow() const { return m_importFlow; }
    // The module dialog and the SD card (module/moduletools.h).
    ModuleTools *moduleTools() const { return m_moduleTools; }

    // The program version shown in the title and the About tips.
    static const char kVersionSuffix[];

    // DBC files (can/mainwindow_dbc.cpp): one more signal list of an ASC
    // import channel (0 or 1), or the online list refilled; a file that cannot
    // be read is reported and changes no list.
    void readDbcFile(int channel, const QString &path);
    void readOnlineDbcFile(const QString &path);
    const QVector<DbcSignalList> &importAscDbcSignals(int channel) const { return m_importASCDBCSignals[channel & 1]; }
    const DbcSignalList &onLineDbcSignals() const { return m_onLineDBCSignals; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    // Its function keys go to the plot view.
    void keyPressEvent(QKeyEvent *event) override;

private slots:
    // Form actions, bound by name. Their features live in the files of their
    // subsystems (<folder>/mainwindow_<feature>.cpp).
    void on_actionOpenExplorer_triggered();
    void on_actionRefreshExplorer_triggered();
    void on_actionTree_triggered();
    void on_actionOpenOnlineAnalyses_triggered();
    void on_actionImportASCFile_triggered();
    void on_actionExportASC_triggered();
    void on_actionEnglish_triggered();
    void on_actionGerman_triggered();
    void on_actionPortuguese_triggered();
    void on_actionHelp_triggered();
    void on_actionHelpInfo_triggered();
    void on_actionOnlineSupport_triggered();
    void on_actionAbout_triggered();
    void on_actionOpenOnlineConfiguration_toggled(bool on);
    void on_actionClearPlotAreaOnLine_triggered();

    // Signals of the shared objects made at start-up.
    void probeIDListHasChanged();
    void updateScreenMeasurements(int count);

    // Dock filters.
    void catchOnlineDockWasClosed();

private:
    friend struct MainWindowProbe; // tests
    friend struct TrackingProbe;   // tests: the curve table and the deletion
    friend struct DerivedProbe;    // tests: the curve table, import job and math tool
    friend struct MainWindowImportProbe; // tests: the explorer and the plot view around an import

    // Actions of the trace import dialog, connected by hand. Plain member
    // functions, not slots: the form's by-name binding would look for objects
    // of these names and warn at every start.
    void on_actionAddDBCFile_triggered();
    void on_actionRmvDBCFile_triggered();
    void on_actionAddASCFile_triggered();
    void on_actionRmvASCFile_triggered();
    void on_actionRmvAllASCFile_triggered();

    void startUp(const QStringList &arguments);
    void createAnalysisTools();
    bool loadStartupFiles();
    void readSettingsMembers();
    void applyMenuTexts();
    void createAscImportActions();
    void createContextActions();
    // The subsystem objects with their settings, form actions and signals.
    void createImportFlow();
    void createModuleTools();
    void writeSettingsBack();
    void stopOnlineViewAtExit();
    void createPlotView();

    Ui_MainWindow *ui = nullptr;
    QString m_applicationFolder;

    bool m_startupFailed = false;
    StartupFailure m_startupFailure;
    RunningWorkers m_runningWorkers;

    // Shared objects.
    ActionLog *m_actionLog = nullptr;
    CANCommunication *m_canCommunication = nullptr;

    QAction *m_actionAddDBCFile = nullptr;
    QAction *m_actionRmvDBCFile = nullptr;
    QAction *m_actionAddASCFile = nullptr;
    QAction *m_actionRmvASCFile = nullptr;
    QAction *m_actionRmvAllASCFile = nullptr;

    QAction *m_actionOnlineDeleteChannel = nullptr;
    QAction *m_actionOnlineSetChannelInterval = nullptr;

    SharedProgress *m_progress = nullptr;
    // What the subsystem objects share.
    AppContext m_context;
    PlotView *m_plotView = nullptr;
    AnalysisTools *m_analysisTools = nullptr;
    ImportFlow *m_importFlow = nullptr;
    ModuleTools *m_moduleTools = nullptr;

    // One filter per dock, so closing one never drops the other's.
    DockEventFilter *m_dockEventFilter = nullptr;
    DockEventFilter *m_onlineDockEventFilter = nullptr;

    // Settings read at start-up.
    QString m_baseFolderArgument;
    QString m_explorerPath;
    QString m_importASCPath;
    QString m_importASCDestPath;
    QString m_importDBCPath;
    QString m_exportASCDestPath;
    QString m_onLineDBCPath;
    QVector<DbcSignalList> m_importASCDBCSignals[2];
    DbcSignalList m_onLineDBCSignals;
    QString m_onLineExportPath;
    QString m_onLineExportFileName;
    int m_onLineFileSize = 0;

    // The online view's state (the rest of the view state is the plot view's).
    bool m_onlineModeOpen = false;

    // Answers the module dialog's close (module/mainwindow_moduleconfig.cpp).
private slots:
    // ---- temporary hand-over ImportFlow (goes at the merge) ----
public:
    CLogObj *createImportWorker(const QString &folder, const QString &source, int mode)
    {
        return m_importFlow->createImportWorker(folder, source, mode);
    }
    void startImportWorker(CLogObj *worker) { m_importFlow->startImportWorker(worker); }
    bool refuseImportWhileBusy() { return m_importFlow->refuseImportWhileBusy(); }
    bool &derivedChannelAdded() { return m_importFlow->derivedChannelAdded(); }
    CLogObj *logObj() const { return m_importFlow->logObj(); }
    bool automaticLogCreation() const { return m_importFlow->automaticLogCreation(); }
    // ---- end of temporary hand-over ImportFlow ----

    // ---- Manual and context help, language switch, about box, remote
    // support, file explorer (app/mainwindow_help.cpp, _language.cpp,
    // _about.cpp, _explorer.cpp).
public slots:
    // The context-help guard, called first by every action slot that has a
    // page in the manual. In help mode it opens the manual at bookmark ("#Name"),
    // ends help mode and returns true: the slot then returns without working.
    bool openHelpFile(const QString &bookmark);

public:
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

private:
    // The explorer tree's clicked and expanded signals, connected by hand (not
    // slots, for the same reason as the trace import's actions).
    void on_oneClickTree_triggered(const QModelIndex &index);
    void on_expand_triggered(const QModelIndex &index);

private slots:
    void explorerClosed(bool visible);
    void updateExplorerNow();

private:
    friend struct MainWindowHelpProbe; // tests
    struct LanguageTexts;
    void switchLanguage(const LanguageTexts &texts);
    // The folder and online members into the settings store (no save).
    void storeFolderSettings();
    void createDirModel();
    void refreshExplorerTree();
    QString explorerShownPath() const;

    bool m_restartRequested = false;

    QDockWidget *m_explorerDock = nullptr;
    QDirModel *m_dirModel = nullptr;
    QTreeView *m_explorerTree = nullptr;
    ExplorerState m_explorerState;


    // ---- Report of the marked points (export/mainwindow_report.cpp).
public slots:
    //  export/exports_report.cpp).

    // ---- CAN: online dock and live curves, trace import set-up, trace export
    // (can/mainwindow_online.cpp, can/mainwindow_ascimport.cpp,
    //  can/mainwindow_ascexport.cpp). Slots that are no form actions are
    // connected by function pointer.
public:
    // The CAN file choices and messages; nullptr goes back to the system
    // dialogs. The caller keeps ownership.
    void setCanUi(class CanUi *canUi);
    void loadOnLineDBCFileClicked();
    void canDeviceListChanged(int index);
    int deviceBitrate(int type) const;
    void startCANDeviceClicked();
    void chooseOutputFolderClicked();
    void logOutputSizeDefaultChecked(int state);
    void startAcquisitionClicked();
    void ShowContextMenuOnline(const QPoint &pos);
    void showOnlineIntervalDialog(int channel);
    void removeOnlineChannel(int index);
    void receiveUpdateFromMarkerOnline(int index, const QString &time, const QString &value);
    void onCustomContextMenuRequested(const QPoint &pos);
    void onCustomContextMenuRequestedASCList(const QPoint &pos);
    void doubleClickedOnTreeMenu(class QTreeWidgetItem *item, int column);
    void addSignalToListClicked();
    void removeSignalClicked();
    void outputASCImportClicked();
    void startASCImportClicked();

private:
    friend struct OnlineProbe;    // tests
    friend struct AscImportProbe; // tests
    CanUi &canUi();
    void buildOnlineLoggingGroup(QWidget *tab);
    void buildOnlineTraceTab(QWidget *tab);
    void resetOnlinePlotXAxis();
    void setUpOnlineCurves(const QString &signalName);
    void installOnlinePlotContextMenu();
    void rebuildOnlineAxisTools();
    void createOnlineMarkers();
    void stopCanDevice();
    void dropOnlineChannels();
    bool refuseAscImportStart(QStringList *toDelete);
    void showDbcTreeMenu(class QTreeWidgetItem *item, const QPoint &globalPos);
    void showAscListMenu(const QPoint &globalPos);

    CanUi *m_canUi = nullptr;
    QDockWidget *m_onlineDock = nullptr;
    class QTabWidget *m_onlineTabs = nullptr;
    class QGroupBox *m_onlineBaudGroup = nullptr;
    class QRadioButton *m_onlineRates[4] = {};
    class QComboBox *m_onlineDeviceList = nullptr;
    QComboBox *m_onlineChannelList = nullptr;
    QPushButton *m_onlineDbcButton = nullptr;
    class QLineEdit *m_onlineDbcName = nullptr;
    QPushButton *m_onlineCanButton = nullptr;
    class QListWidget *m_onlineProbeList = nullptr;
    QPushButton *m_onlineAcqButton = nullptr;
    QGroupBox *m_onlineLoggingGroup = nullptr;
    QLineEdit *m_onlineFolderEdit = nullptr;
    QLineEdit *m_onlineFileEdit = nullptr;
    QCheckBox *m_onlineDefaultSize = nullptr;
    QLineEdit *m_onlineSizeEdit = nullptr;
    class QTableWidget *m_onlineTable = nullptr;
    QGroupBox *m_onlineLabelGroups[3] = {};
    evplot::QwtPlot *m_onlinePlot = nullptr;
    QVector<evplot::QwtPlotCurve *> m_onlineCurves;
    QVector<class MarkerOnline *> m_onlineMarkers;
    QVector<evplot::QwtPlotMagnifier *> m_onlineMagnifiers;
    QVector<evplot::QwtPlotPanner *> m_onlinePanners;
    evplot::QwtPlotMagnifier *m_onlineTimeMagnifier = nullptr;
    evplot::QwtPlotPanner *m_onlineTimePanner = nullptr;
    QVector<QLabel *> m_onlineNameLabels;
    QVector<QLabel *> m_onlineTimeLabels;
    QVector<QLabel *> m_onlineValueLabels;
    QPointer<QDialog> m_onlineIntervalDialog;
    bool m_onlineIntervalAccepted = false;

    QPointer<QDialog> m_importASCDialog;
    QLineEdit *m_importASCDestEdit = nullptr;
    class QTreeWidget *m_importASCDBCTree = nullptr;
    QTreeWidgetItem *m_importASCChannelItems[2] = {};
    QTableWidget *m_importASCSignalTable = nullptr;
    QListWidget *m_importASCSelectedList = nullptr;
    QListWidget *m_importASCFileList = nullptr;
    QPushButton *m_importASCAddButton = nullptr;
    QPushButton *m_importASCRemoveButton = nullptr;
    QPushButton *m_importASCStartButton = nullptr;
    int m_importASCChannel = 0;
    QTreeWidgetItem *m_importASCDBCItemToRemove = nullptr;
    // ---- end of CAN

    // ---- Plot and channel exports, the report of marked points (export/exports.h).
public:
    Exports *exports() const { return m_exports; }

private:


    // ---- temporary hand-over PlotView (goes at the merge) ----
public:
    // Called by code of other subsystems still on this window.
    void openRecordInPlot(const QString &recordFilePath) { m_plotView->openRecordInPlot(recordFilePath); }
    bool isFileCurve(int curve) const { return m_plotView->isFileCurve(curve); }
    void on_actionShowDots_toggled(bool on) { m_plotView->on_actionShowDots_toggled(on); }
    void rebuildAxisTools() { m_plotView->rebuildAxisTools(); }
    QString findAnalysisFileBySuffix(const QString &suffix) const { return m_plotView->findAnalysisFileBySuffix(suffix); }
    QStringList listChannelDataFiles(int curve) { return m_plotView->listChannelDataFiles(curve); }
    QStringList listChannelDataFilesInRange(int curve, double start, double end)
    {
        return m_plotView->listChannelDataFilesInRange(curve, start, end);
    }
    // ---- end of temporary hand-over PlotView ----

private:
    void createExports();
    Exports *m_exports = nullptr;

public:
    // ---- The math tool's hand-over (mathtool/mathtoollauncher.h).
    MathToolLauncher *mathToolLauncher() const { return m_mathToolLauncher; }
private:
    void createMathToolLauncher();
    MathToolLauncher *m_mathToolLauncher = nullptr;
};
