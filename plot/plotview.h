#pragma once

#include "core/appcontext.h"
#include "core/progressscope.h"
#include "plot/curvetable.h"
#include "recording/loading/partfileindex.h"

#include <QIcon>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPoint>
#include <QPointer>
#include <QPolygon>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AddChannelDialog;
class AutomaticXAxisUpdate;
class ChangePolarityInFilesHandler;
class ChannelPredefinitions;
class DeleteFilesHandler;
class GraphicConfig;
class GraphicSettingsDialog;
class ImportFlow;
class QAction;
class QBoxLayout;
class QCheckBox;
class QDialog;
class QDockWidget;
class QEvent;
class QKeyEvent;
class QListWidgetItem;
class QMenu;
class QMessageBox;
class QPushButton;
class QToolBar;
class QToolButton;
class QWidget;
class QwtLegend;
class RecordData;
class UpdateScreenZoomWheel;
class XAxisConfigDialog;
struct CurveSettingsRow;
struct PlotViewPrivate;
namespace evplot {
class QwtPlot;
class QwtPlotCurve;
class QwtPlotGrid;
class QwtPlotItem;
class QwtPlotMagnifier;
class QwtPlotPanner;
class QwtPlotZoomer;
}

// The offline plot view: its dock, opening a recording into it, navigation
// (wheel, scroll, rubber band, zoom history), the curves and their axes, the
// graphic settings and predefinitions, polarity, channel deletion and the
// part-file lookup of the shown recording. What other subsystems do on an
// event of the view reaches them through the signals below.
class PlotView : public QObject
{
    Q_OBJECT

public:
    // Parts of the frame's form the view works with; the frame owns them.
    struct Form
    {
        QBoxLayout *dockLayout = nullptr;            // the offline dock goes in here
        QToolBar *toolBar = nullptr;                 // the predefinition button goes in here,
        QAction *predefinitionButtonBefore = nullptr; // in front of this action
        QIcon predefinitionIcon;
        QAction *showDots = nullptr;
        QAction *mouseTracking = nullptr;
        QAction *mouseTrackingAll = nullptr;
        QAction *enableAllYAxes = nullptr;
    };

    PlotView(AppContext &context, const Form &form, ImportFlow *importFlow, QObject *parent);
    ~PlotView() override;

    // The channel colours, the level-jump decision and the screen buffer
    // divisor from the settings (none of them is written back).
    void readSettings();
    // The program ends: workers left over go, the graphic configuration is
    // stored, the recording is let go.
    void shutDown();

    // The named sets of curve display settings; the view keeps them.
    void setPredefinitions(std::unique_ptr<ChannelPredefinitions> predefinitions);
    const ChannelPredefinitions *predefinitions() const;

    // ---- Opening and closing the view.
    // Opens a recording's "Record.dat" in the offline plot (the plot side).
    void openRecordInPlot(const QString &recordFilePath);
    // Says so when folder holds an interrupted import (files of a recording
    // but no index); true when it did.
    bool reportInterruptedRecording(const QString &folder);
    void closeOfflineView();
    void resetOfflineAnalysis();
    void clearAllCurves();

    // ---- Navigation and view state.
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
    // The legend's item widgets in curve order.
    QList<QWidget *> legendPixmapSerials() const;
    // The plot's canvas and axes report here.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // F1..F8 check and uncheck the legend entries of curves 1..8.
    void keyPressEvent(QKeyEvent *event);

    // ---- Curves: removing, adding back, settings, polarity, x-axis dialog.
    // Whether the curve is loaded from the recording's files (not calculated).
    bool isFileCurve(int curve) const;
    // A curve calculated in memory (an analysis' result) on the next y axis.
    void addCalculatedCurve(const QVector<double> &times, const QVector<double> &values, const QString &unit,
                            const QString &name);
    // The one-curve and all-curves tracking report whether they run.
    void setMouseTrackingOn(bool on);
    void setMouseTrackingAllOn(bool on);
    // The x range the next opened recording widens from.
    void setXRange(double start, double end);
    // Removes every calculated curve (the x-scale switch reloads the rest).
    void removeFlaggedChannels();
    // Makes the axis tools anew for the curves there are now.
    void rebuildAxisTools();
    // Title of a channel name: a shown curve's, else its unit line in the index.
    QString lookupChannelAttribute(const QString &name) const;
    void showAddChannelDialog();
    void applyAddChannel();
    // Answer QMessageBox::Yes inverts the collected channels in their files;
    // any other answer negates the curve's samples in memory.
    void changePolarity(int curve, int answer);
    void reloadAllChannels();
    void showXAxisDialog();
    void newXConfigApplyClicked();
    void applyXRange(double start, double end);
    void on_NewConfigurationApplyClicked();
    void on_NewConfigurationApplyAndSaveClicked();
    void on_closeGraphicSettings_clicked();
    void on_predefinitionListClicked(QListWidgetItem *item);

    // ---- The shown recording: deletion of channels and part-file lookup.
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
    // Every level-0 part file of a curve's channel (first to last), or those
    // covering the window start..end; a critical box when the folder has no
    // dictionary.
    QStringList listChannelDataFiles(int curve);
    QStringList listChannelDataFilesInRange(int curve, double start, double end);
    // Builds the part-file index for the recording folder (Latin-1 path);
    // false when it was built, true when a part file could not be read (after
    // a message; the index is then incomplete).
    bool loadPartFileIndex(const std::string &folder);

public slots:
    // Form actions; the frame connects them.
    void on_actionOpenAnalyses_triggered();
    void on_actionShowDots_toggled(bool on);
    void on_actionDeleteCurves_triggered();
    void on_actionEnableAllYAxes_toggled(bool on);
    void on_actionChangeXScale_triggered();
    void on_actionGraphicConfig_triggered();

    // An import's end, as far as the view is concerned. A recording was
    // imported into folder: an open view shows it anew, without the stored
    // view of the recording it replaced.
    void recordingImported(const QString &folder);
    // The same for a table (CSV) import; a stored view of another recording
    // is written first, and the explorer moves to the folder.
    void tableRecordingImported(const QString &folder);
    // The stored view of the recording in folder no longer fits it.
    void storedViewVoid(const QString &folder);
    // The channels added to the recording were (or were not) written.
    void addedChannelsFinished(bool written, const std::vector<int> &numbers);
    // Derived channels were written into folder's recording.
    void derivedChannelsAdded(const QString &folder);

    // An item chosen in the file explorer: a recording's folder or index is
    // opened in a shown view, a module configuration goes to its dialog.
    void openFromExplorer(const QString &itemPath);

    // The offline dock's close watcher reports here.
    void catchDockWasClosed();
    void predefinedAction();
    void dialogProgressBarGraph();
    void startDeleteFileProgress();
    void updateDeletingProgress(int value, int maximum, int phase);
    void finishDeletingProgress(int error);
    // Opens the modal progress dialog of a running polarity inversion.
    void startChangingPolaritySlot();
    void finishChangingPolaritySlot(int error);

signals:
    // Every event the plot's filter sees, before the view handles it.
    void plotEventSeen(QObject *watched, QEvent *event);
    // New samples of a curve were set from a load.
    void curveSamplesLoaded(int curve);
    // Curves came, went or moved (a recording opened, curves deleted).
    void curvesChanged();
    // The view's commands on (a recording is shown) or off (the view closed).
    void viewActionsEnabled(bool on);
    // The offline dock was made; it wants a close watcher.
    void offlineDockCreated(QDockWidget *dock);
    // A failed open left an empty view in place of the one it closed.
    void emptyViewRebuilt();
    // The view was reset before another recording.
    void viewReset();
    // Every curve was taken out of the plot.
    void curvesCleared();
    // Curves were deleted by the user and the rest moved down.
    void curvesRemoved();
    // The deletion of curves is complete (files asked for, table settled).
    void curveDeletionDone();
    // One-curve tracking was switched off because its curve may have moved.
    void oneCurveTrackingStopped();
    // The legend's choice leaves one-curve tracking without its curve.
    void mouseTrackingSwitchedOff();
    // The time axis is about to switch between date and seconds.
    void xScaleChanging();
    // The legend menu's entry for the functions dialog was chosen.
    void openCalculateRequested();
    // The explorer should show this path.
    void explorerPathChosen(const QString &path);
    // A module configuration file was chosen in the explorer.
    void configurationFileChosen(const QString &path);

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

private:
    friend struct PlotViewProbe;        // tests
    friend struct DeletionProbe;        // tests
    friend struct CurveManagementProbe; // tests

    QWidget *window() const;
    bool openHelpFile(const QString &bookmark) const;
    void createPredefinitionButton();
    QMenu *buildPredefinitionMenu(const char *slot);
    void createContextActions();
    // The empty offline dock and plot, without opening anything into it.
    void buildOfflineView();
    // The steps of openRecordInPlot, in order; see plotview_openrecord.cpp.
    struct OpenState;
    // Nothing opened (failed, or no channel chosen): the empty view, as the
    // program starts with, with the commands that need a recording off.
    void showEmptyView(const char *errorKey);
    bool readRecordIndex(OpenState &open);
    void forgetPreviousView();
    std::unique_ptr<GraphicConfig> checkStoredView(OpenState &open);
    bool chooseChannels(OpenState &open, GraphicConfig &config);
    QList<int> runChooseChannelsDialog(const QStringList &names);
    void initialiseNewConfig(OpenState &open);
    void addCurvesOfNewView(OpenState &open);
    void addCurvesOfStoredView(OpenState &open);
    void finishOpen(OpenState &open, ProgressScope &progress);
    void chooseChannelsDialog(const QStringList &names);
    // One curve on the next y axis from the model's last load.
    evplot::QwtPlotCurve *addCurveFromLoad(CurveRecord record, const QString &title, const QString &color);
    // The one way a curve comes into the table and the plot: on the next y
    // axis, in the colour, its samples set by setSamples(curve) before it is
    // attached.
    evplot::QwtPlotCurve *appendCurve(CurveRecord record, const QString &title, const QColor &color,
                                      const std::function<void(int)> &setSamples);
    // Detaches and deletes the given curves (highest first) and turns their axes off.
    void deleteCurves(const QVector<int> &descending);
    void setUpAxisTools();
    // The magnifiers, panners and zoomer of the plot go.
    void dropAxisTools();
    void makeZoomer();
    void restartDeferralTimers();
    void showNotFoundBox(bool savedConfiguration);
    // Says once, after an open, which part files of the curves shown the
    // recording's dictionary lists but the folder lacks.
    void reportMissingPartFiles();
    void setCurveSamplesFromLoad(int curve);
    void enableViewActions();
    // Parses, in the background, the part files of the next finer level of
    // the window shown: the likely next wheel step then finds them ready.
    void prefetchNextFinerLevel();
    // Widens the x range (m_xRangeStart/End) to level 0's first and last samples of
    // the file curves' channels: a coarser level's curve starts after and ends
    // before them. True when a channel's edges were read.
    bool widenXRangeToRecording(bool inSeconds);
    // Parses, in the background, what the pending wheel reload will read:
    // the user's pause before it is long enough for the parse.
    void prefetchPendingWheelStep();
    void abortDeletion();
    // The graphic configuration goes (written first when asked).
    void dropGraphicConfig(bool write);
    void applyPredefinition(QAction *action);
    // Colours, ranges and (withNames) names of the rows onto curves 0.. and
    // into the graphic configuration; then dots and a replot.
    void applyCurveSettings(const QVector<CurveSettingsRow> &rows, bool withNames);
    void savePredefinitions();
    void deletePredefinition(const QString &name);
    void relayoutCurves(const QList<double> &yMin, const QList<double> &yMax);
    // The polarity processing after the legend menu closed without a choice:
    // boxes[i] is the state the user left curve i's box in.
    void applyPolarityBoxes(const QVector<bool> &boxes);
    // The shown recording's "Record.dat"; empty when none is shown.
    QString shownRecordPath() const;
    // First and last time of the shown recording on the x axis' time column;
    // false when no file curve tells.
    bool shownRecordingSpan(double *first, double *last) const;

    std::unique_ptr<PlotViewPrivate> d;

public:
    // ---- The curve table and the view's state, as the other subsystems see
    // them (read only; the commands above change them).
    evplot::QwtPlot *offlinePlot() const; // null until the view is opened
    QDockWidget *plotDock() const;
    const CurveTable &curves() const;
    const QList<int> &checkedYAxes() const;
    bool xAxisInSeconds() const;
    bool offlinePlotOpen() const;
    bool mouseTrackingOn() const;
    bool mouseTrackingAllOn() const;
    const QString &graphicName() const;
    // The colour of curve position i (0..9) from the settings or the stored view.
    QString channelColor(int i) const;
    const std::string &recordFilePath() const;
    const QString &recordName() const;
    RecordData *recordData() const;
    // The stored view of the open recording; the view owns it.
    GraphicConfig *graphicConfig() const;
    // Writes the graphic configuration, if any; a failure is reported with
    // the file's name and the reason.
    bool writeGraphicConfig();
    QPair<QVector<double>, QVector<double>> *zoomHistory() const;
    const PartFileIndex &partFileIndex() const;

    QToolButton *predefinitionButton() const;
    QAction *actionPlotShowDots() const;
    QAction *actionPlotMouseTracking() const;
    QAction *actionPlotMouseTrackingAll() const;
    ChangePolarityInFilesHandler *changePolarityHandler() const;
    DeleteFilesHandler *deleteFilesHandler() const;
};
