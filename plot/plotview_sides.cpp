// The plot view's side of each part split from it.
#include "plot/plotview_sides.h"

#include "plot/addchannel.h"
#include "plot/curvedeletion.h"
#include "plot/curveremoval.h"
#include "plot/curvesettings.h"
#include "plot/curvestyle.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcurve.h"
#include "plot/graphicconfig.h"
#include "plot/plotaxes.h"
#include "plot/plotcontextmenu.h"
#include "plot/plottracking.h"
#include "plot/plotview.h"
#include "plot/plotview_p.h"
#include "plot/polaritychange.h"
#include "plot/xaxissettings.h"

#include <QAction>
#include <QDockWidget>

namespace {

// Answers the axes part from the view's state. Y ranges the part reports are written into the open
// recording's stored view, and the public view object serves as the time-axis event filter.
class PlotAxesSide : public PlotAxesHost
{
public:
    explicit PlotAxesSide(PlotViewPrivate &view)
        : d(view)
    {
    }

    evplot::QwtPlot *plot() const override { return d.m_plot; }
    const CurveTable &curves() const override { return d.m_curves; }
    const GraphicConfig *storedView() const override { return d.m_open.storedView(); }
    void storeYRange(int channel, double lower, double upper) override
    {
        d.m_open.setStoredYRange(channel, lower, upper);
    }
    QString channelColor(int position) const override { return d.q->channelColor(position); }
    bool openHelpFile(const QString &bookmark) const override { return d.openHelpFile(bookmark); }
    QAction *enableAllYAxes() const override { return d.m_form.enableAllYAxes; }
    QObject *timeAxisFilter() const override { return d.q; }

private:
    PlotViewPrivate &d;
};

// Feeds the context menu. A recording counts as shown when the open folder is non-empty. Each
// action is forwarded to the part or the view that performs it.
class PlotContextMenuSide : public PlotContextMenuHost
{
public:
    explicit PlotContextMenuSide(PlotViewPrivate &view)
        : d(view)
    {
    }

    evplot::QwtPlot *plot() const override { return d.m_plot; }
    const CurveTable &curves() const override { return d.m_curves; }
    bool recordingShown() const override { return !d.m_open.folder().isEmpty(); }
    void deleteCurves() override { d.m_deletion->deleteCheckedCurves(); }
    void openCalculate() override { emit d.q->openCalculateRequested(); }
    void addChannel() override { d.m_addChannel->showDialog(); }
    void reloadAllChannels() override { d.reloadAllChannels(); }
    void configureXAxis() override { d.m_xAxisSettings->showDialog(); }
    void applyPolarity(const QVector<bool> &boxes) override { d.m_polarity->applyBoxes(boxes); }
    QAction *showDots() const override { return d.m_form.showDots; }
    PlotTracking *tracking() const override { return d.m_form.tracking; }

private:
    PlotViewPrivate &d;
};

// Carries the curve settings dialog's results back into both the stored view and the live plot.
class CurveSettingsSide : public CurveSettingsHost
{
public:
    explicit CurveSettingsSide(PlotViewPrivate &view)
        : d(view)
    {
    }

    QWidget *window() const override { return d.window(); }
    evplot::QwtPlot *plot() const override { return d.m_plot; }
    const CurveTable &curves() const override { return d.m_curves; }
    // The name is written only when one is given. Colour and y range are always stored.
    void storeChannelStyle(int channel, const QString &color, const QString *name, double yMin,
                           double yMax) override
    {
        d.m_open.setStoredChannelColor(channel, color);
        if (name)
            d.m_open.setStoredChannelName(channel, *name);
        d.m_open.setStoredYRange(channel, yMin, yMax);
    }
    void setChannelColor(int position, const QString &color) override { d.m_channelColors[position] = color; }
    // Keeps the stored configuration, the view's own field and the plot title in step.
    void setGraphicName(const QString &name) override
    {
        d.m_open.setStoredGraphicName(name);
        d.m_graphicName = name;
        d.m_plot->setTitle(name);
    }
    void curvesRestyled() override
    {
        // Runs the show-dots handler again with the current check state, so restyled curves get
        // their dot symbols back before the replot.
        d.q->on_actionShowDots_toggled(d.m_form.showDots->isChecked());
        d.m_plot->replot();
    }
    bool openHelpFile(const QString &bookmark) const override { return d.openHelpFile(bookmark); }

private:
    PlotViewPrivate &d;
};

class AddChannelSide : public AddChannelHost
{
public:
    explicit AddChannelSide(PlotViewPrivate &view)
        : d(view)
    {
    }

    QWidget *window() const override { return d.window(); }
    QWidget *dialogParent() const override
    {
        // Dialogs sit over the plot dock when there is one, otherwise over the main window.
        return d.m_plotDock ? static_cast<QWidget *>(d.m_plotDock) : d.window();
    }
    // Returns false when the open recording cannot list its hidden channels. Entries are appended,
    // and hidden is not cleared first.
    bool hiddenChannels(QVector<Hidden> *hidden) override
    {
        QVector<OpenRecording::HiddenChannel> channels;
        if (!d.m_open.hiddenChannels(&channels))
            return false;
        for (const OpenRecording::HiddenChannel &c : channels)
            hidden->append({c.channel, c.name});
        return true;
    }
    void restoreChannels(const QVector<int> &channels) override { d.m_open.restoreStoredChannels(channels); }
    void reopenRecording() override
    {
        // The recording shown, not whatever the explorer last pointed at.
        if (!d.m_open.folder().isEmpty())
            d.q->openRecordInPlot(d.m_open.folder().indexFile());
    }

private:
    PlotViewPrivate &d;
};

class XAxisSettingsSide : public XAxisSettingsHost
{
public:
    explicit XAxisSettingsSide(PlotViewPrivate &view)
        : d(view)
    {
    }

    QWidget *window() const override { return d.window(); }
    evplot::QwtPlot *plot() const override { return d.m_plot; }
    bool xAxisInSeconds() const override { return d.m_xAxisInSeconds; }
    bool hasCurves() const override { return d.m_curves.count() > 0; }
    // Whether loading may still go ahead for the shown recording, as mayLoad decides.
    bool recordingStillShown() override { return d.mayLoad(); }
    bool recordingSpan(double *first, double *last) const override
    {
        // Only the recording's edges from the view are used here.
        return d.recordingEdges(d.m_xAxisInSeconds, first, last);
    }
    void showRange(double start, double end, double previousStart, double previousEnd) override
    {
        d.q->reloadVisiblePoints(start, end, previousStart, previousEnd);
    }
    void setDivision(double seconds) override { d.m_xDivision = seconds; }

private:
    PlotViewPrivate &d;
};

// Serves curve deletion. The checked curves are the y axes checked in the axes part, and the part
// works only while the view can load.
class CurveDeletionSide : public CurveDeletionHost
{
public:
    explicit CurveDeletionSide(PlotViewPrivate &view)
        : d(view)
    {
    }

    evplot::QwtPlot *plot() const override { return d.m_plot; }
    const CurveTable &curves() const override { return d.m_curves; }
    bool active() const override { return d.canLoad(); }
    const QList<int> &checkedCurves() const override { return d.m_axes->checkedYAxes(); }
    const QStringList &fileChannelNames() const override { return d.m_fileChannelNames; }

    void removeCurves(const CurveRemovalPlan &plan, QList<double> yMin, QList<double> yMax) override
    {
        // The file channel names are replaced by the ones the plan leaves.
        d.m_fileChannelNames = plan.fileChannelNames;
        // A curve kept while the others' files are deleted is tracked again
        // once the recording is shown as the deletion left it.
        const int tracked = d.m_form.tracking->oneCurve();
        // Only a valid, non-temporary tracked curve that survives the plan is remembered, and only
        // when file channels are being deleted. The channel number is stored rather than the
        // position, because positions shift once curves are removed.
        if (!plan.fileChannels.isEmpty() && tracked >= 0 && tracked < d.m_curves.count()
            && !plan.order.contains(tracked) && !d.m_curves.at(tracked).temporary)
            d.m_trackOneChannelAgain = d.m_curves.at(tracked).channel;
        // Every curve loses its symbol first. settleRemainingCurves restores the dots later
        // through the show-dots handler.
        for (int k = 0; k < d.m_curves.count(); ++k)
            setCurveSymbol(d.m_curves.at(k).curve, QwtSymbol::NoSymbol);

        // Every removed curve gives up its model slot, so the later curves'
        // levels in the zoom history and range codes move down with them.
        for (int k : plan.order) {
            d.m_zoomHistory.removeSlot(k);
            d.m_shown.removeSlot(k);
        }
        // The y limits are trimmed at the same positions, so they line up with the remaining
        // curves when relayoutCurves reads them.
        removePositions(yMin, plan.order);
        removePositions(yMax, plan.order);
        d.deleteCurves(plan.order);
        d.m_plot->replot();
        // Checked indices referred to the old positions, so they are cleared.
        d.m_axes->setCheckedYAxes({});

        d.m_axes->relayoutCurves(yMin, yMax);

        // Single-curve tracking ends here. The curve is picked up again from
        // m_trackOneChannelAgain once the recording is reopened.
        d.m_form.tracking->stopOne();
    }

    // Rebuilds the axis tools for the remaining curves, reapplies dots, then updates the axes and
    // replots.
    void settleRemainingCurves() override
    {
        d.m_axes->rebuildAxisTools();
        d.q->on_actionShowDots_toggled(d.m_form.showDots->isChecked());
        d.m_plot->updateAxes();
        d.m_plot->replot();
    }

    void announceCurvesChanged() override { emit d.q->curvesChanged(); }
    void openRecording(const QString &indexFile) override { d.reopenAfterOwnJob(indexFile); }

private:
    PlotViewPrivate &d;
};

// Serves the polarity change, which reaches the curves through the view.
class PolarityChangeSide : public PolarityChangeHost
{
public:
    explicit PolarityChangeSide(PlotViewPrivate &view)
        : d(view)
    {
    }

    evplot::QwtPlot *plot() const override { return d.m_plot; }
    const CurveTable &curves() const override { return d.m_curves; }
    bool active() const override { return d.canLoad(); }
    // True only while the offline plot is open and its dock exists and is visible.
    bool showing() const override { return d.m_offlinePlotOpen && d.m_plotDock && d.m_plotDock->isVisible(); }
    bool isFileCurve(int curve) const override { return d.q->isFileCurve(curve); }
    // Records the inversion in the curve table.
    void setCurveInverted(int curve, bool inverted) override { d.m_curves.setInverted(curve, inverted); }
    void openRecording(const QString &indexFile) override { d.reopenAfterOwnJob(indexFile); }

private:
    PlotViewPrivate &d;
};

} // namespace

// Each factory returns a new side that refers to the view by reference and copies none of its
// state, so the side must not outlive the view.
std::unique_ptr<PlotAxesHost> plotAxesSide(PlotViewPrivate &view)
{
    return std::make_unique<PlotAxesSide>(view);
}

std::unique_ptr<PlotContextMenuHost> plotContextMenuSide(PlotViewPrivate &view)
{
    return std::make_unique<PlotContextMenuSide>(view);
}

std::unique_ptr<CurveSettingsHost> curveSettingsSide(PlotViewPrivate &view)
{
    return std::make_unique<CurveSettingsSide>(view);
}

std::unique_ptr<AddChannelHost> addChannelSide(PlotViewPrivate &view)
{
    return std::make_unique<AddChannelSide>(view);
}

std::unique_ptr<XAxisSettingsHost> xAxisSettingsSide(PlotViewPrivate &view)
{
    return std::make_unique<XAxisSettingsSide>(view);
}

std::unique_ptr<CurveDeletionHost> curveDeletionSide(PlotViewPrivate &view)
{
    return std::make_unique<CurveDeletionSide>(view);
}

std::unique_ptr<PolarityChangeHost> polarityChangeSide(PlotViewPrivate &view)
{
    return std::make_unique<PolarityChangeSide>(view);
}
