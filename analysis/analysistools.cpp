// The analysis tools' object: settings, the window's shut-down, and what the
// plot view asks of the tools when its curves or its view change.
#include "analysis/analysistools.h"
#include "plot/plottracking.h"
#include "plot/plotview.h"

#include "analysis/averagehandler.h"
#include "analysis/dialogplacement.h"
#include "analysis/markerallmean.h"
#include "analysis/markers.h"
#include "analysis/meanhandler.h"
#include "core/inisettings.h"
#include "plot/curvedeletion.h"
#include "platform/monitors.h"
#include "plot/framework/plotcurve.h"

#include <cmath>

#include <QAction>
#include <QDialog>
#include <QEvent>

// The calculate, mean and rolling-average actions are not stored; they are only handed to
// enableWithRecording at the end. The tracking object and the show-dots action are the only
// actions kept.
AnalysisTools::AnalysisTools(const AppContext &context, PlotView *plotView, OpenRecording *recording,
                             ImportFlow *importFlow, PlotTracking *tracking, QAction *showDotsAction, QAction *calculateAction, QAction *meanAction,
                             QAction *rollingAverageAction, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_plotView(plotView)
    , m_recording(recording)
    , m_importFlow(importFlow)
    , m_tracking(tracking)
    , m_showDotsAction(showDotsAction)
{
    // What the plot view does to its curves, the tools follow; direct
    // connections, so each runs at the point the view's code reaches it.
    connect(plotView, &PlotView::plotEventSeen, this, &AnalysisTools::refreshTrackingReadouts);
    // Each load of new samples into one curve passes that curve's index on, so its all-curves
    // marker can take the new range codes.
    connect(plotView, &PlotView::curveSamplesLoaded, this, &AnalysisTools::syncMarkerRangeCodes);
    // No marker may outlive the curve it rides on: the view deletes its
    // curves right before these signals, and the markers go with them.
    connect(plotView, &PlotView::curvesCleared, this, &AnalysisTools::endMarkerTools);
    connect(plotView, &PlotView::viewReset, this, &AnalysisTools::endMarkerTools);
    connect(plotView, &PlotView::curvesChanged, this, &AnalysisTools::followCurves);
    // A pending return of the mean dialog ends when the recording closes. Otherwise
    // reopenMeanDialog would bring it back for whatever recording is shown next.
    connect(plotView, &PlotView::recordingStateChanged, this, [this](PlotView::RecordingState state) {
        if (state == PlotView::RecordingState::Closed)
            m_meanReopen = false;
    });
    connect(tracking, &PlotTracking::oneCurveStopped, this, &AnalysisTools::closeTrackOneDialog);
    // Two slots share curvesRemoved and Qt calls them in the order they were connected. The mean
    // dialog closes first, marking itself for return, and all-curves tracking is rebuilt after
    // that. curveDeletionDone then brings the mean dialog back for the curves that remain.
    connect(plotView->curveDeletion(), &CurveDeletion::curvesRemoved, this,
            &AnalysisTools::closeMeanDialogForNewCurves);
    connect(plotView->curveDeletion(), &CurveDeletion::curvesRemoved, this, &AnalysisTools::rebuildAllCurvesTracking);
    connect(plotView->curveDeletion(), &CurveDeletion::curveDeletionDone, this, &AnalysisTools::reopenMeanDialog);
    // When tracking is switched off from its own side, the same path runs as when the one-curve
    // tracking action is unchecked.
    connect(tracking, &PlotTracking::switchedOff, this, [this] { on_actionMouseTracking_toggled(false); });
    // closeMeanDialog leaves m_meanReopen as it is. A change of x scale therefore closes the
    // dialog without bringing it back by itself.
    connect(plotView, &PlotView::xScaleChanging, this, &AnalysisTools::closeMeanDialog);
    connect(plotView, &PlotView::openCalculateRequested, this, &AnalysisTools::on_actionOpenCalculate_triggered);
    plotView->enableWithRecording(this, {tracking->oneAction(), tracking->allAction(), calculateAction},
                                  {meanAction, rollingAverageAction});
}

// finishAveraging deletes its handler and sets the member to null. Only handlers whose finish
// never came are still non-null here, and deleting null is harmless.
AnalysisTools::~AnalysisTools()
{
    // Workers whose finish never arrived (the window closed first): the
    // window has ended their threads, the objects are still ours.
    delete m_meanHandler;
    delete m_averageHandler;
    delete m_rollingAverageHandler;
}

void AnalysisTools::readSettings()
{
    const IniSettings *settings = m_context.settings;
    // toInt is called without an ok flag, so a missing or unreadable key gives 0.
    const auto number = [settings](const char *key) {
        return settings->pathValue(QLatin1String(key)).toInt(nullptr, 10);
    };
    const int monitors = countMonitors();
    // With one monitor a position left of it would put the dialog out of reach.
    const auto position = [monitors, &number](const char *xKey, const char *yKey) {
        const QPoint p(number(xKey), number(yKey));
        // Both coordinates are reset, not just x. For example, (-300, 120) becomes (0, 0) with one
        // monitor and stays (-300, 120) with two.
        return monitors == 1 && p.x() < 0 ? QPoint(0, 0) : p;
    };
    m_meanWinPos = position("MeanWinX", "MeanWinY");
    m_trackAllWinPos = position("TrackAllWinX", "TrackAllWinY");
    m_trackSingleWinPos = position("TrackSingleWinX", "TrackSingleWinY");
}

// Writes the same six keys that readSettings reads, each as a plain number.
void AnalysisTools::writeSettings() const
{
    IniSettings *s = m_context.settings;
    const auto number = [s](const char *key, int value) { s->setNumberValue(QLatin1String(key), value); };
    number("MeanWinX", m_meanWinPos.x());
    number("MeanWinY", m_meanWinPos.y());
    number("TrackSingleWinX", m_trackSingleWinPos.x());
    number("TrackSingleWinY", m_trackSingleWinPos.y());
    number("TrackAllWinX", m_trackAllWinPos.x());
    number("TrackAllWinY", m_trackAllWinPos.y());
}

// A dialog's position is taken only when its open flag is set and its guarded pointer still points
// to a dialog. The mean dialog's place is stored, but the dialog itself is not closed here.
void AnalysisTools::closeDialogsAtExit()
{
    if (m_trackOneDialogOpen && m_trackOneDialog) {
        m_trackSingleWinPos = dialogPlace(m_trackOneDialog);
        m_trackOneDialog->close();
    }
    if (m_trackAllDialogOpen && m_trackAllDialog) {
        m_trackAllWinPos = dialogPlace(m_trackAllDialog);
        m_trackAllDialog->close();
    }
    if (m_meanDialogOpen && m_meanDialog)
        m_meanWinPos = dialogPlace(m_meanDialog);
}

void AnalysisTools::closeTrackOneDialog()
{
    // The flag is cleared even when the dialog is already gone (the QPointer is null), so the
    // tools never count a vanished dialog as open.
    m_trackOneDialogOpen = false;
    if (m_trackOneDialog) {
        m_trackSingleWinPos = dialogPlace(m_trackOneDialog);
        m_trackOneDialog->close();
    }
}

void AnalysisTools::closeMeanDialogForNewCurves()
{
    // There is nothing to close when the dialog is shut and no mean marker remains.
    if (!m_meanDialogOpen && m_meanMarkers.isEmpty())
        return;
    // The flag is set before the close, so the later reopenMeanDialog call knows the dialog should
    // come back.
    m_meanReopen = true;
    if (m_meanDialog)
        m_meanDialog->close(); // its close removes the markers
    // Also called directly, so markers left behind without a dialog (m_meanDialog already null) go
    // the same way.
    meanDialogClosing();
}

void AnalysisTools::reopenMeanDialog()
{
    // Without a curve there is nothing to measure: the dialog waits for the
    // next curves, or for good when the view closes.
    const CurveTable *curves = m_plotView->readCurves();
    // m_meanReopen stays set while the checks fail, so a later call can still reopen the dialog.
    if (!m_meanReopen || !m_plotView->offlinePlot() || !curves || curves->count() == 0)
        return;
    // Cleared before opening, so a single closing gives at most one return.
    m_meanReopen = false;
    openMeanDialog();
}

// Both tracking modes end first, then the mean dialog closes and is marked to come back.
void AnalysisTools::endMarkerTools()
{
    switchOneCurveTrackingOff();
    switchAllCurvesTrackingOff();
    closeMeanDialogForNewCurves();
}

void AnalysisTools::followCurves()
{
    if (m_marker && !m_marker->curve())
        switchOneCurveTrackingOff();
    // A count mismatch alone makes the list stale. For example, 3 markers against 4 curves in the
    // view means it must be rebuilt.
    bool stale = m_markerAllList.size() != m_plotView->curveCount();
    for (const MarkerAll *marker : qAsConst(m_markerAllList))
        stale = stale || !marker->curve();
    // Markers are rebuilt only while all-curves tracking is on; otherwise a stale list is left as
    // it is.
    if (m_tracking->allOn() && stale)
        rebuildAllCurvesTracking();
    for (const MarkerAllMean *marker : qAsConst(m_meanMarkers)) {
        if (!marker->curve()) {
            // One orphaned mean marker is enough; the rest go with the dialog.
            closeMeanDialogForNewCurves();
            break;
        }
    }
    // After an orphan closed the dialog above, this can bring it back within the same call for the
    // curves shown now.
    reopenMeanDialog();
}

void AnalysisTools::closeMeanDialog()
{
    if (m_meanDialogOpen && m_meanDialog)
        m_meanDialog->close();
}

bool AnalysisTools::eventFilter(QObject *watched, QEvent *event)
{
    if (m_meanDialog && watched == m_meanDialog && event->type() == QEvent::Close)
        meanDialogClosing();
    else if (m_meanTable && watched == m_meanTable && event->type() == QEvent::LayoutRequest)
        fitMeanDialogToScreen();
    // The base call sees every event, so this filter only watches and never stops an event.
    return QObject::eventFilter(watched, event);
}

AnalysisTools::CurveExtent AnalysisTools::curveExtent(const CurveTable &curves, int k) const
{
    CurveExtent extent;
    const bool seconds = m_plotView->xAxisInSeconds();
    const auto time = [seconds](double x) { return seconds ? formatSeconds(x) : formatAbsoluteTime(x); };
    // An index outside the table is treated like an empty curve: both times show 0, the span is 0,
    // and low and high stay 0.
    const evplot::QwtPlotCurve *curve = k >= 0 && k < curves.count() ? curves.curve(k) : nullptr;
    const int n = curve ? int(curve->dataSize()) : 0;
    double first = 0.0, last = 0.0;
    if (n > 0) {
        first = curve->sample(0).x();
        last = curve->sample(n - 1).x();
        const QRectF r = curve->boundingRect();
        if (std::isfinite(r.top()) && std::isfinite(r.bottom())) {
            // min and max keep the bounds in order whichever way the rectangle's top and bottom
            // lie. Non-finite bounds leave both at 0.
            extent.low = std::min(r.top(), r.bottom());
            extent.high = std::max(r.top(), r.bottom());
        }
    }
    extent.times = QStringList{time(first), time(last)};
    // For example, a first sample at 10 and a last at 4.5 give a span of 5.5. A non-finite
    // difference gives 0.
    const double span = std::isfinite(last - first) ? std::fabs(last - first) : 0.0;
    extent.span = seconds ? formatSeconds(span) : formatDuration(span);
    // For example, low -5 and high 3 give widest -5, and low -2 and high 7 give -7.
    extent.widest = -std::max(std::fabs(extent.low), std::fabs(extent.high));
    return extent;
}

bool AnalysisTools::openHelpFileInsteadOfToggle(QAction *action, bool on, const QString &bookmark)
{
    // Returns false, so the normal toggle goes ahead, when there is no help opener or it opened
    // nothing.
    if (!m_context.openHelpFile || !m_context.openHelpFile(bookmark))
        return false;
    // Nothing was switched, so the check mark must not say otherwise.
    if (action) {
        // The blocker keeps setChecked from firing toggled again, which would run the tool this
        // call is meant to skip.
        const QSignalBlocker blocker(action);
        action->setChecked(!on);
    }
    return true;
}
