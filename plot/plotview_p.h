#pragma once

// The plot view's state and the helpers that work on it; only the view's own
// sources and its test probes include this.
#include "core/appcontext.h"
#include "core/progressscope.h"
#include "plot/curvetable.h"
#include "plot/openrecording.h"
#include "plot/plotview.h"
#include "plot/zoomhistory.h"
#include "recording/loading/levelloading.h"
#include "recording/loading/partfileindex.h"
#include "recording/loading/recordingfolder.h"

#include <QCheckBox>
#include <QHash>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class AddChannel;
class AddChannelDialog;
class QColor;
class QListWidgetItem;
class QWidget;
struct CurveSettingsRow;
class AutomaticXAxisUpdate;
class CurveSettings;
class GraphicConfig;
class GraphicSettingsDialog;
class QAction;
class QDialog;
class QDockWidget;
class QMenu;
class QPushButton;
class QToolButton;
class QwtLegend;
class RecordData;
class UpdateScreenZoomWheel;
class XAxisConfigDialog;
class XAxisSettings;
namespace evplot {
class QwtPlot;
class QwtPlotCurve;
class QwtPlotGrid;
class QwtPlotMagnifier;
class QwtPlotPanner;
class QwtPlotZoomer;
}

struct PlotViewPrivate
{
    PlotViewPrivate(PlotView *view, AppContext &context, const PlotView::Form &form, OpenRecording &recording);
    ~PlotViewPrivate();

    PlotView *q; // the view: its signals, slots and public commands

    QWidget *window() const;
    // Answer QMessageBox::Yes inverts the collected channels in their files;
    // any other answer negates the curve's samples in memory.
    void changePolarity(int curve, int answer);
    void clearAllCurves();
    void closeOfflineView();
    // "dd.MM.yyyy <hour> hh:mm:ss,mmm.000" of a time in seconds since 1970, local time at t.
    QString formatAxisTimeTitle(double time) const;
    // Builds the part-file index for the recording folder (Latin-1 path);
    // false when it was built, true when a part file could not be read (after
    // a message; the index is then incomplete).
    bool loadPartFileIndex(const std::string &folder);
    void reloadAllChannels();
    // Builds the offline view and opens what the explorer item holds: its
    // recording (or the reason it cannot open), else the view stays empty.
    void openOfflineView(const QString &explorerItem);
    void resetOfflineAnalysis();
    // Stores the view into the graphic configuration and shows the visible
    // time range in the dock's title.
    void updateTimeRangeTitle();
    bool openHelpFile(const QString &bookmark) const;
    void createContextActions();
    // The empty offline dock and plot, without opening anything into it.
    void buildOfflineView();
    // The steps of openRecordInPlot, in order; see plotview_openrecord.cpp.
    struct OpenState;
    // Nothing opened (failed, or no channel chosen): the empty view, as the
    // program starts with, with the commands that need a recording off.
    // `detail`, when given, follows the error text on a line of its own.
    void showEmptyView(const char *errorKey, const QString &detail = QString());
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
    // One curve on the next y axis with the samples of a load.
    evplot::QwtPlotCurve *addCurveFromLoad(CurveRecord record, const lod::CurveLoad &load, const QString &title,
                                           const QString &color);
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
    // After a load that failed on a part file that is there but could not be
    // read (a link, a pipe, a folder): a box naming it, once per file and reason.
    void reportUnreadablePart();
    // Says once, after an open, which part files of the curves shown the
    // recording's dictionary lists but the folder lacks.
    void reportMissingPartFiles();
    void setCurveSamples(int curve, const lod::CurveLoad &load);
    // A window load of file curve k as the view shows it: its channel, slot,
    // stem, polarity and the x axis' time column and part-file index.
    lod::WindowRequest windowRequest(int k, lod::WindowStep step, double xStart, double xEnd) const;
    // Loads it; true when the curve got the samples.
    bool reloadCurve(int k, const lod::WindowRequest &request);
    void enableViewActions();
    // Parses, in the background, the part files of the next finer level of
    // the window shown: the likely next wheel step then finds them ready.
    void prefetchNextFinerLevel();
    // The level file curve k goes to with that step from its channel's level:
    // the reload and the parts read ahead for it ask here.
    int levelAfter(int k, ZoomHistory::LevelStep step) const;
    // Widens the x range (m_xRangeStart/End) to level 0's first and last samples of
    // the file curves' channels: a coarser level's curve starts after and ends
    // before them. True when a channel's edges were read.
    bool widenXRangeToRecording(bool inSeconds);
    // Level 0's first and last times of the file curves' channels on a time
    // column (the recording's edges); false when none could be read.
    bool recordingEdges(bool inSeconds, double *first, double *last) const;
    // With every file curve at its whole overview level: the x axis from the
    // recording's first sample to its last, and each y axis fitted.
    void showWholeRecording(bool inSeconds);
    // Each y axis to its curve's values (a flat curve 5 either side).
    void fitYAxesToCurves();
    // Parses, in the background, what the pending wheel reload will read:
    // the user's pause before it is long enough for the parse.
    void prefetchPendingWheelStep();
    // The deletion was stopped with the window: its cursor and dialog go.
    void deletionAborted();
    // True, after telling the user, when no deletion may start now: another
    // job runs here, no recording is shown, or the recording cannot be
    // changed (held by another job, its folder not writable).
    bool refuseDeletion();
    // The stored view's records of the channels whose files the running
    // deletion removes: marked deleted until it ends, then removed with the
    // files, or unmarked when nothing was deleted and the curves come back.
    void settleDeletedRecords(const QVector<int> &channels, bool deleted);
    // The graphic configuration goes (written first when asked).
    void dropGraphicConfig(bool write);
    // False when the recording's index was replaced or rewritten by another
    // window or program since it was read: nothing of the old view may then
    // be loaded into, or stored in, the recording there now. The recording
    // is opened anew with a message right after the caller returns.
    bool recordingStillShown();
    // Before an index is read: settles an import or polarity inversion that
    // was stopped half way and names what stopped jobs left, with a message.
    void settleInterruptedChanges(const QString &folder);
    QHash<QString, QStringList> m_leftoversNamed; // per folder, what was named already
    void reopenReplacedRecording();
    void relayoutCurves(const QList<double> &yMin, const QList<double> &yMax);
    // The polarity processing after the legend menu closed without a choice:
    // boxes[i] is the state the user left curve i's box in.
    void applyPolarityBoxes(const QVector<bool> &boxes);

    AppContext &m_context;
    PlotView::Form m_form;
    // A calculation wrote channels into the recording since the last import:
    // an opening keeps the curves' polarity.
    bool m_derivedChannelAdded = false;

    // The recording shown. Its index is let go when the view shuts down.
    OpenRecording &m_open;
    bool m_shutDown = false;
    RecordData *recordData() const { return m_shutDown ? nullptr : m_open.data(); }
    // The x ranges left and the curves' levels there, one record a zoom step.
    ZoomHistory m_zoomHistory;
    std::unique_ptr<CurveSettings> m_curveSettings;
    std::unique_ptr<AddChannel> m_addChannel;
    std::unique_ptr<XAxisSettings> m_xAxisSettings;
    std::function<bool()> m_onlineViewOpen;

    QAction *m_actionPlotShowDots = nullptr;
    QAction *m_actionPlotDeleteCurve = nullptr;
    QAction *m_actionPlotOpenCalc = nullptr;
    QAction *m_actionPlotAddChannel = nullptr;
    QAction *m_actionPlotReloadAllChannels = nullptr;
    QAction *m_actionPlotCentralizeY = nullptr;
    QAction *m_actionPlotMinMax = nullptr;
    QAction *m_actionPlotXAxisConfig = nullptr;

    // Settings read at start-up.
    QString m_channelColors[10];
    int m_jumpLevelDecision = 0;
    int m_screenBufferDivisor = 0;

    // View state.
    QString m_graphicName;
    bool m_allYAxesEnabled = true;
    // Reset so that the first recording opened finds its own range.
    double m_xRangeStart = 9999999999.0;
    double m_xRangeEnd = -1e9;
    bool m_offlinePlotOpen = false;
    bool m_plotHasCurves = false;
    bool m_showDots = false;

    evplot::QwtPlot *m_plot = nullptr;
    QDockWidget *m_plotDock = nullptr;
    evplot::QwtPlotGrid *m_grid = nullptr;
    QPushButton *m_scaleToggleButton = nullptr;
    bool m_scalesHidden = false;
    QwtLegend *m_legend = nullptr;

    // The curves shown; index = curve = its y axis, every curve on x axis 20.
    CurveTable m_curves;
    QList<evplot::QwtPlotMagnifier *> m_axisMagnifiers;
    QList<evplot::QwtPlotPanner *> m_axisPanners;
    QList<int> m_checkedYAxes;
    QStringList m_fileChannelNames;
    QStringList m_emptyChannelNames;
    bool m_xAxisInSeconds = false;

    evplot::QwtPlotMagnifier *m_magnifier = nullptr;
    evplot::QwtPlotPanner *m_panner = nullptr;
    evplot::QwtPlotZoomer *m_zoomer = nullptr;

    // The lines of the open recording's "Record.dat".
    QStringList m_recordDescriptionLines;
    QString m_recordName;
    QString m_openedFileSuffix;
    QString m_openedFileSuffixLower;
    int m_recordChannelCount = 0;
    PartFileIndex m_partFileIndex;

    QDialog *m_chooseChannelsDialog = nullptr;
    QList<QCheckBox *> m_chooseChannelBoxes;
    int m_chooseChannelsResult = 0;
    QPointer<QMessageBox> m_notFoundBox;
    QPointer<QMessageBox> m_missingPartsBox;
    QPointer<QMessageBox> m_unreadablePartBox;
    QString m_reportedPartError; // the last reportUnreadablePart told, until the next open
    QPointer<QMessageBox> m_openPlotInfoBox;

    UpdateScreenZoomWheel *m_screenZoomTimer = nullptr;
    AutomaticXAxisUpdate *m_xAxisTimer = nullptr;
    // Direction of the last wheel step on the time axis: the range got narrower.
    bool m_wheelZoomIn = false;
    // Division time of the x axis in seconds from the x-axis dialog; 0 = automatic.
    double m_xDivision = 0.0;
    bool m_skipNextZoomed = false;
    bool m_deletingCurves = false;

    bool m_deletionCursorSet = false;
    QVector<int> m_deletionChannels; // of the running deletion started from the curves
    // The shared progress of the running deletion or polarity inversion.
    std::optional<ProgressScope> m_progressRun;

    QList<QCheckBox *> m_polarityBoxes;
    QVector<int> m_polarityChannels; // whose files are to be inverted
};
