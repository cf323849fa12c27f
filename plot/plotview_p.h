#pragma once

// The plot view's state and the helpers that work on it; only the view's own
// sources and its test probes include this.
#include "core/appcontext.h"
#include "core/progressscope.h"
#include "plot/curvetable.h"
#include "plot/curvedeletion.h"
#include "plot/openrecording.h"
#include "plot/plotaxes.h"
#include "plot/plotcontextmenu.h"
#include "plot/plotview.h"
#include "plot/wheelzoom.h"
#include "plot/plotview_sides.h"
#include "plot/polaritychange.h"
#include "plot/zoomhistory.h"
#include "recording/loading/levelloading.h"
#include "recording/loading/partfileindex.h"
#include "recording/loading/recordingfolder.h"
#include "recording/loading/shownlevels.h"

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
    void clearAllCurves();
    void closeOfflineView();
    // "dd.MM.yyyy <hour> hh:mm:ss,mmm.000" of a time in seconds since 1970, local time at t.
    QString formatAxisTimeTitle(double time) const;
    void reloadAllChannels();
    // Builds the offline view and opens what the explorer item holds: its
    // recording (or the reason it cannot open), else the view stays empty.
    void openOfflineView(const QString &explorerItem);
    void resetOfflineAnalysis();
    // Stores the view into the graphic configuration and shows the visible
    // time range in the dock's title.
    void updateTimeRangeTitle();
    bool openHelpFile(const QString &bookmark) const;
    // The empty offline dock and plot, without opening anything into it.
    void buildOfflineView();
    // The steps of openRecordInPlot, in order; see plotview_openrecord.cpp.
    struct OpenState;
    // Nothing opened (failed, or no channel chosen): the empty view, as the
    // program starts with, with the commands that need a recording off.
    // `detail`, when given, follows the error text on a line of its own.
    void showEmptyView(const char *errorKey, const QString &detail = QString());
    void forgetPreviousView();
    // The document reads and judges the stored view; a damaged one is said.
    void readStoredView(OpenState &open);
    bool chooseChannels(OpenState &open);
    void initialiseNewConfig(OpenState &open);
    void addCurvesOfNewView(OpenState &open);
    void addCurvesOfStoredView(OpenState &open);
    void finishOpen(OpenState &open, ProgressScope &progress);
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
    void restartDeferralTimers();
    void showNotFoundBox(bool savedConfiguration);
    // After a load that failed on a part file that is there but could not be
    // read (a link, a pipe, a folder): a box naming it, once per file and reason.
    void reportUnreadablePart();
    // Says once, after an open, which part files of the curves shown the
    // recording's dictionary lists but the folder lacks.
    void reportMissingPartFiles();
    // The document finds the recording's part files (once per opening) and
    // the user is told what went wrong; true when a part file could not be
    // read (the index is incomplete).
    bool findPartFiles();
    // The channels of the curves loaded from the recording's files.
    QVector<int> fileCurveChannels() const;
    void setCurveSamples(int curve, const lod::CurveLoad &load);
    // A window load of file curve k as the view shows it: its channel, slot,
    // stem, polarity and the x axis' time column and part-file index.
    lod::WindowRequest windowRequest(int k, lod::WindowStep step, double xStart, double xEnd) const;
    // Loads it; true when the curve got the samples.
    bool reloadCurve(int k, const lod::WindowRequest &request);
    // Every load of a file curve: the recording reads at the level the view
    // shows the channel at, the view keeps the level and range codes it got.
    lod::CurveLoad loadShown(lod::WindowRequest request);
    lod::CurveLoad loadWholeShown(int channel, int slot, bool invert, TimeColumn column, bool goBack);
    // The recording changed since it was opened: an open draws no empty
    // curves from the refused loads, the notice and the new recording follow.
    bool refusedAsChanged(const lod::CurveLoad &load);
    void enableViewActions();
    // Parses, in the background, the part files of the next finer level of
    // the window shown: the likely next wheel step then finds them ready.
    void prefetchNextFinerLevel();
    // Widens the x range (m_xRangeStart/End) to level 0's first and last samples of
    // the file curves' channels: a coarser level's curve starts after and ends
    // before them. True when a channel's edges were read.
    bool widenXRangeToRecording(bool inSeconds);
    // The recording's first and last samples on a time column, as the
    // document finds them for the file curves' channels; false when none
    // could be read.
    bool recordingEdges(bool inSeconds, double *first, double *last) const;
    // With every file curve at its whole overview level: the x axis from the
    // recording's first sample to its last, and each y axis fitted.
    void showWholeRecording(bool inSeconds);
    // The graphic configuration goes (written first when asked).
    void dropGraphicConfig(bool write);

    AppContext &m_context;
    PlotView::Form m_form;

    // The recording shown; the view loads nothing into it once it shut down.
    OpenRecording &m_open;
    bool m_shutDown = false;
    bool canLoad() const { return !m_shutDown; } // nothing loads once it shut down
    // From the open of a recording until the view shows it: a load meanwhile
    // would mix the curves shown with the recording coming in. An open asked
    // for meanwhile follows this one.
    bool m_switching = false;
    QString m_pendingOpen;
    // A reload of the curves shown may run: the view shows the recording as it is.
    bool mayLoad() { return !m_switching && m_open.unchanged(); }
    // The x ranges left and the curves' levels there, one record a zoom step.
    ZoomHistory m_zoomHistory;
    // The level each channel is shown at and each curve slot's range codes.
    lod::ShownLevels m_shown;
    // A job that adds channels started or ended: the curves keep the
    // polarity they are shown with through the reopenings; an import that
    // writes a recording anew forgets it.
    bool m_keepsShownPolarity = false;
    // A job of this window rewrote the recording and it is shown again: the
    // tracking of all curves goes on over the curves that come back, and
    // one-curve tracking on the channel it followed, if that came back.
    void reopenAfterOwnJob(const QString &indexFile);
    bool m_ownJobReopen = false;
    bool m_trackAllAgain = false;
    int m_trackOneChannelAgain = -1;
    void trackAgainAfterReopen();
    std::unique_ptr<CurveSettings> m_curveSettings;
    std::unique_ptr<AddChannel> m_addChannel;
    std::unique_ptr<XAxisSettings> m_xAxisSettings;
    std::function<bool()> m_onlineViewOpen;

    std::unique_ptr<PlotContextMenu> m_contextMenu; // the legend's and axes' menus

    // Settings read at start-up.
    QString m_channelColors[10];
    int m_jumpLevelDecision = 0;
    int m_screenBufferDivisor = 0;

    // View state.
    QString m_graphicName;
    // Reset so that the first recording opened finds its own range.
    double m_xRangeStart = 9999999999.0;
    double m_xRangeEnd = -1e9;
    bool m_offlinePlotOpen = false;
    bool m_plotHasCurves = false;
    bool m_showDots = false;

    evplot::QwtPlot *m_plot = nullptr;
    QDockWidget *m_plotDock = nullptr;
    evplot::QwtPlotGrid *m_grid = nullptr;
    std::unique_ptr<PlotAxes> m_axes;
    QwtLegend *m_legend = nullptr;

    // The curves shown; index = curve = its y axis, every curve on x axis 20.
    CurveTable m_curves;
    QStringList m_fileChannelNames;
    QStringList m_emptyChannelNames;
    bool m_xAxisInSeconds = false;


    QPointer<QMessageBox> m_notFoundBox;
    QPointer<QMessageBox> m_missingPartsBox;
    QPointer<QMessageBox> m_unreadablePartBox;
    QString m_reportedPartError; // the last reportUnreadablePart told, until the next open
    QPointer<QMessageBox> m_openPlotInfoBox;

    UpdateScreenZoomWheel *m_screenZoomTimer = nullptr;
    AutomaticXAxisUpdate *m_xAxisTimer = nullptr;
    // The last wheel step on the time axis: its direction and its reload.
    WheelZoom m_wheelZoom;
    // Division time of the x axis in seconds from the x-axis dialog; 0 = automatic.
    double m_xDivision = 0.0;
    bool m_skipNextZoomed = false;

    std::unique_ptr<CurveDeletion> m_deletion =
        std::make_unique<CurveDeletion>(m_context, m_open, curveDeletionSide(*this), m_form.deleteCurves);
    std::unique_ptr<PolarityChange> m_polarity =
        std::make_unique<PolarityChange>(m_context, m_open, polarityChangeSide(*this));
};
