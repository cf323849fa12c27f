// The view's side of the x-axis dialog: its plot, the shown recording's span
// and the reload of a typed range.
#include "plot/plotview.h"
#include "recording/format/recordingformat.h"
#include "plot/plotview_p.h"
#include "plot/plotview_sides.h"

#include "plot/xaxissettings.h"
#include "recording/loading/partfileindex.h"
#include "recording/loading/recorddata.h"

#include <algorithm>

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
    // The recording's edges: level 0's first and last samples.
    if (d.recordingEdges(d.m_xAxisInSeconds, first, last))
        return true;
    // Without a readable level 0, from each file curve's coarsest level: the
    // first sample of its first part and the last sample of its last part.
    const TimeColumn column = d.m_xAxisInSeconds ? TimeColumn::Time1 : TimeColumn::Time2;
    bool found = false;
    const PartFileIndex *index = d.m_open.partFileIndex();
    for (int k = 0; index && k < d.m_curves.count(); ++k) {
        if (d.m_curves.isTemporary(k))
            continue;
        const int channel = d.m_curves.channel(k);
        const std::string stem = d.m_open.index().partStem(channel);
        const std::vector<PartFileEntry> *parts =
            index->parts(stem, std::max(0, d.m_open.index().overviewLevel(channel)), column);
        if (!parts || parts->empty())
            continue;
        const std::shared_ptr<const ParsedPart> tail =
            PartFileCache::get(recording::joinFolder(d.m_open.index().folder(), parts->back().name), column);
        if (!tail || tail->size() == 0)
            continue;
        const double a = parts->front().time(column);
        const double b = tail->times(column).back();
        *first = found ? std::min(*first, a) : a;
        *last = found ? std::max(*last, b) : b;
        found = true;
    }
    return found;
}

} // namespace

std::unique_ptr<XAxisSettingsHost> xAxisSettingsSide(PlotViewPrivate &view)
{
    return std::make_unique<XAxisSide>(view);
}
