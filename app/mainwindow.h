#pragma once

#include "core/appcontext.h"
#include "core/runningworkers.h"
#include "core/sharedprogress.h"
#include "can/cantools.h"
#include "recording/partfileindex.h"
#include "module/configfile.h"
#include "module/preparesdcard.h"

#include <QMainWindow>
#include <QPair>
#include <QPoint>
#include <QPolygon>
#include <QRectF>
#include <QPointer>
#include <QProgressBar>
#include <QLabel>
#include <QDialog>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <string>

class ActionLog;
class AddChannelDialog;
class GraphicSettingsDialog;
class QListWidgetItem;
class XAxisConfigDialog;
struct CurveSettingsRow;
class ChangePolarityInFilesHandler;
class DeleteFilesHandler;
namespace evplot {
class QwtPlotCurve;
}
class ConfigDialog;
class DockEventFilter;
class GraphicConfig;
class MathTool;
class RecordData;
class Ui_MainWindow;
class Marker;
class MarkerAll;
class MarkerAllMean;
class MeanHandler;
class AverageHandler; // derived channels
class RollingAverageHandler;
class FunctionsRawData;
class FunctionsCalc;
class QSpinBox;
class QRadioButton;
class QComboBox;
class QListWidget;
class QLineEdit;
class EventFilter;
class QGroupBox;

class QAction;
class QButtonGroup;
class QMenu;
class QToolButton;

// Plot and channel exports (export/mainwindow_export*.cpp)
#include <memory>
class ExportUi;
class QLineEdit;
class QPainter;
class QRadioButton;
namespace channelexport {
struct Job;
}

// Offline plot view and navigation (plot/mainwindow_plotview.cpp and neighbours)
#include <QHash>
#include <QMap>
class AutomaticXAxisUpdate;
class QCheckBox;
class QMessageBox;
class QPushButton;
class QwtLegend;
class UpdateScreenZoomWheel;
namespace evplot {
class QwtPlot;
class QwtPlotGrid;
class QwtPlotItem;
class QwtPlotMagnifier;
class QwtPlotPanner;
class QwtPlotZoomer;
}

// Import (recording/mainwindow_import*.cpp)
class CLogObj;
class ImportProgressDialog;
class ImportUi;
class OverlapDialog;
class QTextEdit;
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

    // Workers that run now; a slot that starts one adds it here.
    RunningWorkers &runningWorkers() { return m_runningWorkers; }
    // The generic progress dialog, shared by the subsystems.
    SharedProgress *sharedProgress() const { return m_progress; }

    // The program version shown in the title and the About tips.
    static const char kVersionSuffix[];

protected:
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;

private slots:
    // Form actions, bound by name. Their features live in the files of their
    // subsystems (<folder>/mainwindow_<feature>.cpp).
    void on_actionOpenExplorer_triggered();
    void on_actionRefreshExplorer_triggered();
    void on_actionTree_triggered();
    void on_actionOpenAnalyses_triggered();
    void on_actionPrint_triggered();
    void on_actionCompress_triggered();
    void on_actionImport_triggered();
    void on_actionImportAndPrepare_triggered();
    void on_actionImportCSVFile_triggered();
    void on_actionExportPNG_triggered();
    void on_actionExportPDF_triggered();
    void on_actionExportExcel_triggered();
    void on_actionExportDIADem_triggered();
    void on_actionShowDots_toggled(bool on);
    void on_actionMouseTracking_toggled(bool on);
    void on_actionMouseTrackingAll_toggled(bool on);
    void on_actionDeleteCurves_triggered();
    void on_actionEnglish_triggered();
    void on_actionGerman_triggered();
    void on_actionPortuguese_triggered();
    void on_actionModuleConfiguration_triggered();
    void on_actionPrepareSD_triggered();
    void on_actionEvrinMathTool_triggered();
    void on_actionMean_triggered();
    void on_actionRollingAverage_triggered();
    void on_actionOpenCalculate_triggered();
    void on_actionEnableAllYAxes_toggled(bool on);
    void on_actionChangeXScale_triggered();
    void on_actionGraphicConfig_triggered();
    void on_actionHelp_triggered();
    void on_actionHelpInfo_triggered();
    void on_actionOnlineSupport_triggered();
    void on_actionAbout_triggered();

    // Signals of the shared objects made at start-up.
    void updateMathToolInfo();
    void mathToolCalculationIsDone(int result);
    void predefinedAction();

    // Dock filters.
    void catchDockWasClosed();

private:
    friend struct MainWindowProbe; // tests

    void startUp(const QStringList &arguments);
    bool loadStartupFiles();
    void readSettingsMembers();
    void readDialogPositions();
    void applyMenuTexts();
    void createPredefinitionButton();
    void createContextActions();
    void writeSettingsBack();
    QMenu *buildPredefinitionMenu(const char *slot);

    Ui_MainWindow *ui = nullptr;
    QString m_applicationFolder;

    bool m_startupFailed = false;
    StartupFailure m_startupFailure;
    RunningWorkers m_runningWorkers;

    // Shared objects.
    ActionLog *m_actionLog = nullptr;
    RecordData *m_recordData = nullptr;
    ConfigDialog *m_configDialog = nullptr;
    MathTool *m_mathTool = nullptr;
    GraphicConfig *m_graphicConfig = nullptr;
    // Starts and ends of the earlier x views (the zoom history), one stack.
    QPair<QVector<double>, QVector<double>> *m_zoomHistory = nullptr;

    QToolButton *m_predefinitionButton = nullptr;

    QAction *m_actionPlotShowDots = nullptr;
    QAction *m_actionPlotMouseTracking = nullptr;
    QAction *m_actionPlotMouseTrackingAll = nullptr;
    QAction *m_actionPlotDeleteCurve = nullptr;
    QAction *m_actionPlotOpenCalc = nullptr;
    QAction *m_actionPlotAddChannel = nullptr;
    QAction *m_actionPlotReloadAllChannels = nullptr;
    QAction *m_actionPlotCentralizeY = nullptr;
    QAction *m_actionPlotMinMax = nullptr;
    QAction *m_actionPlotXAxisConfig = nullptr;
    QAction *m_actionOnlineDeleteChannel = nullptr;
    QAction *m_actionOnlineSetChannelInterval = nullptr;

    SharedProgress *m_progress = nullptr;
    // What the subsystem objects share.
    AppContext m_context;

    // One filter per dock, so closing one never drops the other's.
    DockEventFilter *m_dockEventFilter = nullptr;

    // Tracking and mean dialogs (built by the analysis slots).
    QDialog *m_trackOneDialog = nullptr;
    QDialog *m_trackAllDialog = nullptr;
    QDialog *m_meanDialog = nullptr;
    bool m_trackOneDialogOpen = false;
    bool m_trackAllDialogOpen = false;
    bool m_meanDialogOpen = false;

    // Settings read at start-up.
    QString m_baseFolderArgument;
    QString m_channelColors[10];
    int m_jumpLevelDecision = 0;
    int m_screenBufferDivisor = 0;
    QString m_explorerPath;
    QString m_importLogFilePath;
    QString m_importLogFileDestPath;
    QString m_compressMeasFilePath;
    int m_logFileFilter = 0;
    QString m_mergeLogFilePath;
    QString m_mergeLogFileDestPath;
    QString m_importCSVPath;
    QString m_importCSVDestPath;
    QString m_exportPDFDestPath;
    QString m_exportPNGDestPath;
    QString m_exportReportDestPath;
    QString m_exportCSVDestPath;
    QString m_exportDIADemDestPath;
    int m_evrinRecSelected = 0;
    QPoint m_meanWinPos;
    QPoint m_trackAllWinPos;
    QPoint m_trackSingleWinPos;
    bool m_automaticLogCreation = false;

    // Plot and view state.
    QString m_graphicName;
    bool m_allYAxesEnabled = true;
    // Reset so that the first recording opened finds its own range.
    double m_xRangeStart = 9999999999.0;
    double m_xRangeEnd = -1e9;
    bool m_offlinePlotOpen = false;
    bool m_plotHasCurves = false;
    bool m_showDots = false;
    int m_curveCount = 0;

    // ==== Offline plot view and navigation ====
    // (plot/mainwindow_plotview.cpp: the dock, curve table, reset and close;
    //  plot/mainwindow_openrecord.cpp: opening a recording;
    //  plot/mainwindow_navigation.cpp: event filter, wheel, scroll, rubber band, go-back;
    //  plot/mainwindow_viewstate.cpp: time-range title, stored view, x-range reload;
    //  plot/mainwindow_axiscommands.cpp: dots, y axes, legend, function keys, x-scale switch)
public:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Index of a sample of the curve near x, by halving (0 for an empty curve).
    int findSampleIndex(double x, int curve) const;
    // Stores the view into the graphic configuration and shows the visible
    // time range in the dock's title.
    void updateTimeRangeTitle();
    // "dd.MM.yyyy <hour> hh:mm:ss,mmm.000" of a time in seconds since 1970, local time at t.
    QString formatAxisTimeTitle(double time) const;
    // Reloads every curve for a typed x range [start, end]; the view left is
    // pushed on the zoom history.
    void reloadVisiblePoints(double start, double end, double previousStart, double previousEnd);
    void makeYAxisSymmetric(int axis);
    void rescaleYAxisToVisibleData(int axis);
    void resetOfflineAnalysis();
    void clearAllCurves();
    // The legend's item widgets in curve order.
    QList<QWidget *> legendPixmapSerials() const;
    // The offline plot (null until the view is opened).
    evplot::QwtPlot *offlinePlot() const { return m_plot; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

public slots:
    void dialogProgressBarGraph();

private slots:
    void zoomXwithWheel();
    void scrollMouseRelease();
    void yWasModified();
    void updateXAxisCalled();
    void autoRescale(const QPolygon &selection);
    void goBack(const QRectF &rect);
    void chooseYAxis(evplot::QwtPlotItem *item, bool on);
    void hideScaleWasClicked();
    void okBtnChooseChannelsClicked();
    void cancelBtnChooseChannelsClicked();
    void ShowContextMenu(const QPoint &pos);
    void configDialogClosed();

private:
    void closeOfflineView();
    // The empty offline dock and plot, without opening anything into it.
    void buildOfflineView();
    void chooseChannelsDialog(const QStringList &names);
    // One curve on y axis m_curveCount from the model's last load.
    evplot::QwtPlotCurve *addCurveFromLoad(const QString &title, const QString &color);
    void setUpAxisTools();
    void makeZoomer();
    void restartDeferralTimers();
    void showNotFoundBox(bool savedConfiguration);
    void setCurveSamplesFromLoad(int curve);
    // Whether the curve is loaded from the recording's files (not calculated).
    bool isFileCurve(int curve) const;
    void enableViewActions();
    // Parses, in the background, the part files of the next finer level of
    // the window shown: the likely next wheel step then finds them ready.
    void prefetchNextFinerLevel();
    // Parses, in the background, what the pending wheel reload will read:
    // the user's pause before it is long enough for the parse.
    void prefetchPendingWheelStep();

    evplot::QwtPlot *m_plot = nullptr;
    QDockWidget *m_plotDock = nullptr;
    evplot::QwtPlotGrid *m_grid = nullptr;
    QPushButton *m_scaleToggleButton = nullptr;
    bool m_scalesHidden = false;
    QwtLegend *m_legend = nullptr;
    bool m_mouseTrackingOn = false;
    bool m_mouseTrackingAllOn = false;

    // Curve table: index = curve = its y axis; every curve on x axis 20.
    QList<int> m_curveIsTemporary;
    QList<char> m_curveInverted;
    QStringList m_channelNames;
    QStringList m_channelTitles;
    QList<int> m_curveLoadedLevels;
    QList<evplot::QwtPlotMagnifier *> m_axisMagnifiers;
    QList<evplot::QwtPlotPanner *> m_axisPanners;
    QMap<evplot::QwtPlotItem *, int> m_curveAxisMap;
    QList<int> m_checkedYAxes;
    QStringList m_fileChannelNames;
    QStringList m_emptyChannelNames;

    evplot::QwtPlotMagnifier *m_magnifier = nullptr;
    evplot::QwtPlotPanner *m_panner = nullptr;
    evplot::QwtPlotZoomer *m_zoomer = nullptr;

    QString m_recordName;
    QString m_openedFileSuffix;
    QString m_openedFileSuffixLower;
    int m_recordChannelCount = 0;
    QDialog *m_chooseChannelsDialog = nullptr;
    QList<QCheckBox *> m_chooseChannelBoxes;
    int m_chooseChannelsResult = 0;
    QPointer<QMessageBox> m_notFoundBox;
    QPointer<QMessageBox> m_openPlotInfoBox;

    UpdateScreenZoomWheel *m_screenZoomTimer = nullptr;
    AutomaticXAxisUpdate *m_xAxisTimer = nullptr;
    // Direction of the last wheel step on the time axis: the range got narrower.
    bool m_wheelZoomIn = false;
    // Division time of the x axis in seconds from the x-axis dialog; 0 = automatic.
    double m_xDivision = 0.0;
    bool m_skipNextZoomed = false;
    bool m_deletingCurves = false;
    // ==== end of offline plot view and navigation ====

    // ---- Recording: channel deletion and part-file lookup
    // (recording/mainwindow_delete.cpp, recording/mainwindow_lookup.cpp) ----
public:
    // Deletes the files and index entries of the given channels of the open
    // recording (parallel lists: curve title, unit, name, channel number).
    // False when nothing was started: no recording is open, none of the
    // channels is in its index, or another job still runs (the user is told).
    bool startDeleteFiles(const QStringList &titles, const QStringList &units, const QStringList &names,
                          const QVector<int> &numbers);
    // Part-file stem and channel number of a curve's channel in the open
    // recording's index lines.
    QStringList findChannelSection(const QString &title, const QString &unit, const QString &name,
                                   int channel) const;
    // First plain file of the open recording's folder, in case-sensitive name
    // order, whose complete suffix equals the given one; empty when none.
    QString findAnalysisFileBySuffix(const QString &suffix) const;
    // The level-0 part files of a curve's channel that cover its samples, or
    // the window start..end; a critical box when the folder has no dictionary.
    QStringList listChannelDataFiles(int curve);
    QStringList listChannelDataFilesInRange(int curve, double start, double end);
    // Opens a recording's "Record.dat" in the offline plot (the plot side).
    void openRecordInPlot(const QString &recordFilePath);

public slots:
    void startDeleteFileProgress();
    void updateDeletingProgress(int value, int maximum, int phase);
    void finishDeletingProgress(int error);

private:
    void abortDeletion();

    DeleteFilesHandler *m_deleteFilesHandler = nullptr;
    QString m_deletionFolder;       // folder the running deletion works on
    bool m_deletionCursorSet = false;
    // The open recording: path of its "Record.dat" (Latin-1) and its lines.
    std::string m_recordFilePath;
    QStringList m_recordDescriptionLines;
    // Curve table of the offline plot (filled by the plot view), index = curve.
    QList<evplot::QwtPlotCurve *> m_curveList;
    QList<int> m_channelIndexes;
    QStringList m_channelUnits;
    bool m_xAxisInSeconds = false;
    friend struct DeletionProbe; // tests
    friend struct PlotViewProbe; // tests
    // ---- end of channel deletion and part-file lookup ----

    // ---- Import: commands and destination checks, progress dialog, overlap
    // question, finish (recording/mainwindow_import*.cpp).
public:
    // The file and folder choices, questions and messages of the imports;
    // nullptr goes back to the system dialogs. The caller keeps ownership.
    void setImportUi(ImportUi *importUi);
    // Connects a worker's progress and finish signals to this window; whoever
    // starts a CLogObj calls it before start() so that no signal is lost.
    void connectImportWorker(CLogObj *worker);
    // Formats and prepares the card the last log came from
    // (module/mainwindow_sdcard.cpp).
    void startAutomaticFormatting();

public slots:
    void startLoggerImport(const QString &file);
    void showImportDialog();
    void updateProgress(ulong total, int maximum, int mseconds, int mbSecond);
    void updateCSVProgress(int done, int total, int mseconds, int mbSecond);
    void updateFuncProgress(int current, int maximum);
    void closeAllFiles(int current, int maximum);
    void abortButtonClicked();
    void receiveErrorTS(const QString &text);
    void receiveErrorDateTime(const QString &lastTimeStamp, const QString &overlappingTimeStamp);
    void closeProgressBarImport(bool writerFailed, bool readError);
    void closeProgressBarCSVImport(int size, int code);
    // Finish of the derived-channel job: code 1 done, 0 failed (the folder
    // is left as it was).
    void finishedFuncProgress(int code);

private:
    friend struct MainWindowImportProbe; // tests

    ImportUi &importUi();
    bool refuseImportWhileBusy();
    QStringList importColumnNames() const;
    // The destination of a log import after every check; empty when the user
    // gave up.
    QString chooseLogDestination(const QString &file);
    // True when folder holds no earlier recording or the user lets it go.
    bool confirmDestination(const QString &folder);
    // False (reported) when a file of it could not be removed; source, the
    // file to be imported, is never removed.
    bool removeEarlierRecording(const QString &folder, const QString &source);
    // The log import command; true when its worker runs.
    bool runLogImportCommand();
    bool startLogImport(const QString &file);
    CLogObj *createImportWorker(const QString &folder, const QString &source, int mode);
    void startImportWorker(CLogObj *worker);
    void closeImportDialog();
    void deleteImportWorker();
    void showLogImportDestinationInExplorer();
    // Removes what a failed or empty import wrote into folder (never source).
    void discardFailedImport(const QString &folder, const QString &source);

    ImportUi *m_importUi = nullptr;
    CLogObj *m_logObj = nullptr;
    int m_importFinishPause = 1000; // ms before a log job's finish signal
    bool m_logImportRunning = false; // m_prepareAfterImport: with the SD-card members
    bool m_derivedChannelAdded = false;
    bool m_overlapConfirmAll = false;
    int m_overlapAnswer = -1;
    QPointer<ImportProgressDialog> m_importDialog;
    QPointer<OverlapDialog> m_overlapDialog;
    QPointer<QDialog> m_importErrorWindow;
    QPointer<QTextEdit> m_importErrorText;
    // ---- end of import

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
    // For the toggled actions: in help mode the click opens the manual and the
    // check state goes back to what it was.
    bool openHelpFileInsteadOfToggle(QAction *action, bool on, const QString &bookmark);
    void createDirModel();
    void refreshExplorerTree();
    QString explorerShownPath() const;

    bool m_restartRequested = false;

    QDockWidget *m_explorerDock = nullptr;
    QDirModel *m_dirModel = nullptr;
    QTreeView *m_explorerTree = nullptr;
    ExplorerState m_explorerState;
    // Kept by the SD-card preparation: the card's drive, and whether the card
    // is prepared right after an import (then the explorer is not refreshed).
    QString m_sdCardDrivePath;
    bool m_prepareAfterImport = false;

    // ---- Level-of-detail data of the shown recording and polarity in files
    // (plot/mainwindow_partfileindex.cpp, plot/mainwindow_polarity.cpp). The
    // loaders are on RecordData; these are the window's thin parts.
public:
    // Builds m_partFileIndex for the recording folder (Latin-1 path); false
    // when it was built, true when a part file could not be read (after a
    // message; the index is then incomplete).
    bool loadPartFileIndex(const std::string &folder);
    const PartFileIndex &partFileIndex() const { return m_partFileIndex; }

public slots:
    // Opens the modal progress dialog of a running polarity inversion.
    void startChangingPolaritySlot();

private:
    PartFileIndex m_partFileIndex;
    ChangePolarityInFilesHandler *m_changePolarityHandler = nullptr;
    // ---- end of level-of-detail data and polarity

    // ---- Curve management: graphic settings and predefinitions, removing and
    // adding back curves, context menus with polarity and reloading, x-axis
    // dialog (plot/mainwindow_graphicsettings.cpp, _predefinitions.cpp,
    // _curves.cpp, _contextmenu.cpp, _xaxis.cpp). Slots that are no form
    // actions are connected by function pointer.
public:
    void on_NewConfigurationApplyClicked();
    void on_NewConfigurationApplyAndSaveClicked();
    void on_closeGraphicSettings_clicked();
    void on_predefinitionListClicked(QListWidgetItem *item);
    // Removes every calculated curve (the x-scale switch reloads the rest).
    void removeFlaggedChannels();
    // Title of a channel name: a shown curve's, else its unit line in the index.
    QString lookupChannelAttribute(const QString &name) const;
    void showAddChannelDialog();
    void applyAddChannel();
    // Answer QMessageBox::Yes inverts the collected channels in their files;
    // any other answer negates the curve's samples in memory.
    void changePolarity(int curve, int answer);
    void finishChangingPolaritySlot(int error);
    void reloadAllChannels();
    void showXAxisDialog();
    void newXConfigApplyClicked();
    void applyXRange(double start, double end);

private:
    friend struct CurveManagementProbe; // tests
    void applyPredefinition(QAction *action);
    // Colours, ranges and (withNames) names of the rows onto curves 0.. and
    // into the graphic configuration; then dots and a replot.
    void applyCurveSettings(const QVector<CurveSettingsRow> &rows, bool withNames);
    void savePredefinitions();
    void deletePredefinition(const QString &name);
    void relayoutCurves(const QList<double> &yMin, const QList<double> &yMax);
    void rebuildAxisTools();
    // The polarity processing after the legend menu closed without a choice:
    // boxes[i] is the state the user left curve i's box in.
    void applyPolarityBoxes(const QVector<bool> &boxes);
    // The shown recording's "Record.dat"; empty when none is shown.
    QString shownRecordPath() const;
    // First and last time of the shown recording on the x axis' time column;
    // false when no file curve tells.
    bool shownRecordingSpan(double *first, double *last) const;

    QPointer<GraphicSettingsDialog> m_graphicConfigDialog;
    QMenu *m_predefinitionMenu = nullptr;
    QPointer<AddChannelDialog> m_addChannelDialog;
    QPointer<XAxisConfigDialog> m_xAxisDialog;
    QList<QCheckBox *> m_polarityBoxes;
    QStringList m_polarityFileStems;
    // ---- end of curve management
    // ---- Markers, tracking dialogs and report points
    // (analysis/mainwindow_tracking.cpp; the report of marked points:
    //  export/mainwindow_report.cpp).
public slots:
    void openTrackOneDialog();
    void openTrackAllDialog();
    void receiveUpdateFromMarker(int index, const QString &time, const QString &value);
    void clearReportPointsClicked();
    void dialogMTAClosing();
    void dialogMTClosing();
    void receivedMouseOverGroupBox();
    void exportReportClicked();

public:
    // Copies the markers' texts into the open tracking dialogs.
    void showMarkerLabels();
    void updateMarkerPanel();
    // The save dialog of the report; tests replace it (empty = the system dialog).
    using ReportFileChooser = std::function<QString(const QString &startPath)>;
    void setReportFileChooser(ReportFileChooser chooser) { m_reportFileChooser = std::move(chooser); }

private:
    friend struct TrackingProbe; // tests
    // Called by the main event filter for every event it sees.
    void refreshTrackingReadouts(QObject *watched, QEvent *event);
    // New samples of a curve: its all-curves marker gets their range codes.
    void syncMarkerRangeCodes(int curve);
    void switchOneCurveTrackingOff();
    void switchAllCurvesTrackingOff();
    // The curve table changed under all-curves tracking: markers anew.
    void rebuildAllCurvesTracking();

    Marker *m_marker = nullptr;
    QVector<MarkerAll *> m_markerAllList;
    QLabel *m_trackOneChannelLabel1 = nullptr, *m_trackOneChannelLabel2 = nullptr, *m_trackOneDeltaLabel = nullptr;
    QLabel *m_trackOneLabel1 = nullptr, *m_trackOneLabel2 = nullptr, *m_trackOneLabel3 = nullptr;
    QLabel *m_trackOneLabel4 = nullptr, *m_trackOneLabel5 = nullptr, *m_trackOneLabel6 = nullptr;
    QVector<QLabel *> m_trackAllColumn1, m_trackAllColumn2, m_trackAllColumn3;
    QVector<QLabel *> m_trackAllColumn4, m_trackAllColumn5, m_trackAllColumn6;
    QGroupBox *m_levelInfoGroupBox = nullptr;
    EventFilter *m_levelEventFilter = nullptr;
    QPushButton *m_exportReportButton = nullptr;
    QPushButton *m_clearReportPointsButton = nullptr;
    // Report points, one entry per curve per click, in the order of arrival;
    // m_reportPointClicks numbers the click each entry belongs to.
    QVector<int> m_reportPointIndexes;
    QVector<QString> m_reportPointTimes;
    QVector<QString> m_reportPointValues;
    QVector<int> m_reportPointClicks;
    int m_reportClickSerial = 0;
    bool m_reportClickOpen = false;
    ReportFileChooser m_reportFileChooser;
    // ---- end of markers, tracking dialogs and report points
    // ---- SD card: formatting and preparation (module/mainwindow_sdcard.cpp).
public slots:
    void evrinRecSelectionOkClicked();
    void dialogProgressBarSaveSD();
    void updateProgressBarSaveSD(int maximum, int current);
    void closeProgressBarSaveSD();
    void abortSDPressed();

private:
    friend struct SdCardProbe; // tests
    // Whether folder holds a file of that name (not case-sensitive, as on the card).
    bool folderHasFile(const QString &folder, const QString &fileName) const;
    bool readLoggerConfigHeader(const QString &path);
    void freeLoggerConfigHeader();
    // The results of sdcard::formatAndCheck; the card may come back elsewhere.
    int formatCardWithShellDialog(const QString &drive, QString *newDrive, QString *error);
    int formatCardSilently(const QString &drive, QString *newDrive, QString *error);
    // After a good format: capacity, then the worker or the device dialog.
    void prepareFormattedCard(const QString &drive, bool keepConfiguration);
    void startCardPreparation(bool keepConfiguration);
    void showDeviceSelectionDialog();
    void connectSdPreparationProgress();
    bool refuseCardWhileBusy();

    std::unique_ptr<configfile::Image> m_loggerConfigImage;
    qint64 m_sdCardSizeMB = 0;
    int m_sdModuleType = -1;
    QPointer<QDialog> m_deviceSelectionDialog;
    QButtonGroup *m_deviceButtonGroup = nullptr;
    std::unique_ptr<PrepareSDCard> m_prepareSDCard;
    QPointer<QProgressBar> m_sdProgressBar;
    // Where log images are kept (empty: the shared documents folder), the
    // unit of a progress step and the volume re-reads: tests change them.
    QString m_sdImageFolder;
    qint64 m_sdStepBytes = 1048576;
    int m_sdVolumeRetryPauseMs = 200;
    // ---- end of SD card

    // ---- CAN: online dock and live curves, trace import set-up, trace export
    // (can/cantools.h).
public:
    CanTools *canTools() const { return m_canTools; }

private:
    void createCanTools();
    CanTools *m_canTools = nullptr;
    friend struct OnlineProbe;    // tests: the plot's channel colours
    friend struct AscImportProbe; // tests: the plot's temporary curves

public:
    // ---- temporary hand-over CanTools (goes at the merge) ----
    QString *channelColors() { return m_channelColors; }
    double &xRangeStart() { return m_xRangeStart; }
    double &xRangeEnd() { return m_xRangeEnd; }
    evplot::QwtPlot *&plot() { return m_plot; }
    std::string &recordFilePath() { return m_recordFilePath; }
    RecordData *&recordData() { return m_recordData; }
    QList<evplot::QwtPlotCurve *> &curveList() { return m_curveList; }
    QList<int> &channelIndexes() { return m_channelIndexes; }
    QStringList &channelUnits() { return m_channelUnits; }
    int &curveCount() { return m_curveCount; }
    QList<char> &curveInverted() { return m_curveInverted; }
    QList<int> &curveIsTemporary() { return m_curveIsTemporary; }
    bool &xAxisInSeconds() { return m_xAxisInSeconds; }
    bool &automaticLogCreation() { return m_automaticLogCreation; }
    bool &derivedChannelAdded() { return m_derivedChannelAdded; }
    friend class CanTools; // createImportWorker, startImportWorker, refuseImportWhileBusy
    bool onlineModeOpen() const { return m_canTools && m_canTools->onlineModeOpen(); }
    const QString &importASCDestPath() const { return m_canTools->importASCDestPath(); }
    // ---- end of temporary hand-over CanTools ----

private:
    // ---- end of CAN
    // ---- Mean and delta dialog, mean and charge between markers
    // (analysis/mainwindow_mean.cpp).
public slots:
    void updateFirstTimeMarkerMean(int channel, const QString &startText);
    void updateSecondTimeMarkerMean(int channel, const QString &startText, const QString &endText,
                                    const QString &durationText);
    void calculateMean();
    void startCalcMean();
    void finishedCalcMeanProcess();

private:
    friend struct MeanProbe; // tests
    // The close event of the mean dialog (from the window's event filter).
    void meanDialogClosing();

    QVector<MarkerAllMean *> m_meanMarkers;
    QVector<int> m_meanRowChannels;
    QVector<QLabel *> m_meanStartLabels, m_meanEndLabels, m_meanDeltaLabels, m_meanResultLabels;
    int m_meanSecondTimeCount = 0;
    MeanHandler *m_meanHandler = nullptr;
    QVector<int> m_meanCurrentChannels;
    int m_meanFinishPause = 2000; // ms before the worker's finish signal
    int m_meanCalculations = 0;   // calculateMean calls (tests)
    // ---- end of mean and delta

    // ---- Derived channels: averaging and functions dialogs, channel names,
    // the hand-off to the derived-channel job and temporary curves
    // (analysis/mainwindow_averages.cpp, _functions.cpp, _derived.cpp).
public slots:
    void calculateMeanValue();
    void calculateRollingAverage();
    void startAverageDialog();
    void startRollingAverageDialog();
    void finishedAverageProcess(int error);
    void finishedRollingAverageProcess(int error);
    void radioButtonFuncClicked();
    void startCalcFuncClicked();
    void startCalcFuncDialog();
    void finishedCalcFuncProcess(int error);
    void confirmChannelNameClicked();
    void confirmChannelFunctionNameClicked();

public:
    // The name dialogs; true when the user confirmed the names, false when
    // the dialog was closed through its frame (a cancel: nothing is written).
    bool showNewChannelNameDialog(const QString &defaultName);
    bool askNewChannelName(const QVector<QString> &names, int fromFunctionsDialog);
    // One temporary curve on its own y axis.
    void addCalculatedCurve(const QVector<double> &times, const QVector<double> &values, const QString &unit,
                            const QString &name);

private:
    friend struct DerivedProbe; // tests
    struct DerivedPart
    {
        QVector<double> times; // seconds since 1970
        QVector<double> values;
        double minimum = 0.0;
        double maximum = 0.0;
        QString name;
    };
    // Hands the parts to a new derived-channel job and adds their records to
    // the graphic configuration; false (after a message) when nothing started.
    bool writeDerivedChannels(const QVector<DerivedPart> &parts, const QString &unit);
    bool refuseDerivedWhileBusy();
    // Curve indexes of the channel-list entries (curves that are not temporary).
    QList<int> derivedSourceCurves() const;
    void fillDerivedChannelCombo(QComboBox *combo) const;
    // Column 1 minus column 0 of the curve's channel (seconds mode), from its
    // first part file; 0 in date mode.
    double absoluteOffsetOfCurve(int curve);
    void startAveraging(bool rolling);
    void finishAveraging(bool rolling, int error);
    // Refusal of a name: empty, control characters, or the title of a curve.
    enum class NameProblem { None, Empty, ControlCharacters, Clash };
    NameProblem checkChannelName(const QString &name) const;
    void runCalculationFromCurves(int mode, int first, int second, double currentScale, double voltageScale);

    QDialog *m_rollingAverageDialog = nullptr;
    QSpinBox *m_averageDepthSpinBox = nullptr;
    QRadioButton *m_averageFromFilesButton = nullptr;
    QRadioButton *m_averageFromCurveButton = nullptr;
    QComboBox *m_averageChannelCombo = nullptr;
    AverageHandler *m_averageHandler = nullptr;
    RollingAverageHandler *m_rollingAverageHandler = nullptr;
    int m_averageCurve = -1;             // source curve of the running average
    int m_averagePauseBefore = 4000;     // ms, curve source; tests set 0
    int m_averagePauseAfter = 2000;

    QDialog *m_functionsDialog = nullptr;
    QRadioButton *m_funcChargeRadio = nullptr;
    QRadioButton *m_funcPowerRadio = nullptr;
    QRadioButton *m_funcEnergyRadio = nullptr;
    QListWidget *m_funcResultList = nullptr;
    QComboBox *m_funcChannelCombo1 = nullptr;
    QComboBox *m_funcChannelCombo2 = nullptr;
    QLineEdit *m_funcScaleEdit1 = nullptr;
    QLineEdit *m_funcScaleEdit2 = nullptr;
    QRadioButton *m_funcFromFilesRadio = nullptr;
    QRadioButton *m_funcFromCurveRadio = nullptr;
    QVector<QString> m_funcResultNames;
    FunctionsRawData *m_functionsRawData = nullptr;
    FunctionsCalc *m_functionsCalc = nullptr;
    QVector<bool> m_funcCheckedParts; // checked result items at the start

    QDialog *m_newChannelNameDialog = nullptr;
    QLineEdit *m_newChannelNameEdit = nullptr;
    QDialog *m_functionNamesDialog = nullptr;
    QVector<QLineEdit *> m_functionNameEdits;
    bool m_channelNamesConfirmed = false;
    // ---- end of derived channels
    // ---- Plot and channel exports: print, PDF, PNG, text/CSV, DIAdem
    // (export/mainwindow_exportplot.cpp, export/mainwindow_exportchannels.cpp).
    // The channel files are written by a worker under the progress dialog.
public:
    // nullptr goes back to the system dialogs; the caller keeps ownership.
    void setExportUi(ExportUi *exportUi) { m_exportUi = exportUi; }
    bool channelExportRunning() const { return m_channelExport != nullptr; }

private:
    friend struct ExportProbe; // tests
    ExportUi &exportUi();
    void radioButtonDefaultLinesClicked();
    void radioButtonDelimiter5Clicked();
    void inputBrowseExcelExportClicked();
    void startExcelExportClicked();
    void exportChannelsToText();
    // QMessageBox::Yes (all points), No (the curves' points) or Cancel.
    int askExportPoints();
    // The recording, the curves (all samples, or first and last) and the axis.
    void fillChannelExportJob(channelexport::Job *job, bool allSamples) const;
    void startChannelExport(const channelexport::Job &job, bool diadem);
    void finishChannelExport();
    // Renders the plot filling the painter's page.
    void renderPlotOnto(QPainter *painter, const QRect &page);

    ExportUi *m_exportUi = nullptr;
    QPointer<QDialog> m_csvExportDialog;
    QLineEdit *m_csvExportLinesEdit = nullptr;
    QRadioButton *m_csvExportDefaultLinesButton = nullptr;
    QRadioButton *m_csvExportAllPointsButton = nullptr;
    QRadioButton *m_csvExportShownPointsButton = nullptr;
    QRadioButton *m_csvExportTabButton = nullptr;
    QRadioButton *m_csvExportSemicolonButton = nullptr;
    QRadioButton *m_csvExportCommaButton = nullptr;
    QRadioButton *m_csvExportBlankButton = nullptr;
    QRadioButton *m_csvExportOwnDelimiterButton = nullptr;
    QLineEdit *m_csvExportDelimiterEdit = nullptr;
    QRadioButton *m_csvExportDecimalPointButton = nullptr;
    QRadioButton *m_csvExportDecimalCommaButton = nullptr;
    QLineEdit *m_csvExportFolderEdit = nullptr;
    struct ChannelExportRun;
    std::shared_ptr<ChannelExportRun> m_channelExport;
    // ---- end of plot and channel exports
};
