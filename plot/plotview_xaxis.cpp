// The view's side of the x-axis dialog: its plot, the shown recording's span
// and the reload of a typed range.
#include "plot/plotview.h"
#include "plot/plotview_p.h"
#include "plot/plotview_sides.h"

#include "plot/xaxissettings.h"

namespace {

class XAxisSide : public XAxisSettingsHost
{
public:
    explicit XAxisSide(PlotViewPrivate &view)
        : d(view)
    {
    }

    QWidget *window() const override { return d.window(); }
    evplot::QwtPlot *plot() const override { return d.m_plot; }
    bool xAxisInSeconds() const override { return d.m_xAxisInSeconds; }
    bool hasCurves() const override { return d.m_curves.count() > 0; }
    bool recordingStillShown() override { return d.mayLoad(); }
    bool recordingSpan(double *first, double *last) const override;
    void showRange(double start, double end, double previousStart, double previousEnd) override
    {
        d.q->reloadVisiblePoints(start, end, previousStart, previousEnd);
    }
    void setDivision(double seconds) override { d.m_xDivision = seconds; }

private:
    PlotViewPrivate &d;
};

bool XAxisSide::recordingSpan(double *first, double *last) const
{
    return d.recordingEdges(d.m_xAxisInSeconds, first, last);
}

} // namespace

std::unique_ptr<XAxisSettingsHost> xAxisSettingsSide(PlotViewPrivate &view)
{
    return std::make_unique<XAxisSide>(view);
}
