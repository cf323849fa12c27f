// The plot view's side of the commands that change the shown recording.
#include "plot/plotviewport.h"

#include "plot/curveremoval.h"
#include "plot/curvestyle.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcurve.h"
#include "plot/plotview.h"
#include "plot/plotview_p.h"
#include "plot/plottracking.h"

#include <QAction>
#include <QDockWidget>

namespace {

// Forwards each call to the view's private data, held by reference, so the port must not outlive
// the view.
class ViewPort : public PlotViewPort
{
public:
    explicit ViewPort(PlotViewPrivate &view)
        : d(view)
    {
    }

    evplot::QwtPlot *plot() const override { return d.m_plot; }
    const CurveTable &curves() const override { return d.m_curves; }
    bool active() const override { return d.canLoad(); }
    bool isFileCurve(int curve) const override { return d.q->isFileCurve(curve); }
    void setCurveInverted(int curve, bool inverted) override { d.m_curves.setInverted(curve, inverted); }
    // False when the offline plot is not open, when the dock is null or when the dock is hidden.
    bool showing() const override { return d.m_offlinePlotOpen && d.m_plotDock && d.m_plotDock->isVisible(); }
    void openRecording(const QString &indexFile) override { d.q->openRecordInPlot(indexFile); }
    QList<int> checkedCurves() const override { return d.m_axes->checkedYAxes(); }
    QStringList fileChannelNames() const override { return d.m_fileChannelNames; }

    void removeCurves(const CurveRemovalPlan &plan, QList<double> yMin, QList<double> yMax) override
    {
        // The plan's channel names replace the view's before anything is removed.
        d.m_fileChannelNames = plan.fileChannelNames;
        // Symbols come off every curve, kept ones too; settleRemainingCurves sets the dots again
        // from the checkbox.
        for (int k = 0; k < d.m_curves.count(); ++k)
            setCurveSymbol(d.m_curves.at(k).curve, QwtSymbol::NoSymbol);

        // Every removed curve gives up its model slot, so the later curves'
        // levels in the zoom history and range codes move down with them.
        for (int k : plan.order) {
            d.m_zoomHistory.removeSlot(k);
            d.m_shown.removeSlot(k);
        }
        // The copied y ranges drop the removed positions, so they line up with the curves left
        // when relayoutCurves gets them.
        removePositions(yMin, plan.order);
        removePositions(yMax, plan.order);
        d.deleteCurves(plan.order);
        d.m_plot->replot();
        // No axis stays checked, so checkedCurves is empty after a removal.
        d.m_axes->setCheckedYAxes({});

        d.m_axes->relayoutCurves(yMin, yMax);

        d.m_form.tracking->stopOne();
    }

    // Axis tools are rebuilt first, then the dots setting is applied to the remaining curves,
    // before the axes update and the replot.
    void settleRemainingCurves() override
    {
        d.m_axes->rebuildAxisTools();
        d.q->on_actionShowDots_toggled(d.m_form.showDots->isChecked());
        d.m_plot->updateAxes();
        d.m_plot->replot();
    }

    void announceCurvesChanged() override { emit d.q->curvesChanged(); }

private:
    PlotViewPrivate &d;
};

} // namespace

std::unique_ptr<PlotViewPort> plotViewPort(PlotViewPrivate &view)
{
    return std::make_unique<ViewPort>(view);
}

// The deletion stays owned by the view's private data; the caller only borrows it.
CurveDeletion *PlotView::curveDeletion() const
{
    return d->m_deletion.get();
}
