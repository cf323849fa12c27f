// The channel section a curve belongs to.
#include "plot/plotview.h"
#include "plot/plotview_p.h"
#include "plot/framework/plotcurve.h"
#include "recording/loading/channelsection.h"
#include "recording/loading/recorddata.h"

// Returns what lookupChannelSection finds for a curve's title, unit, name and channel in the open
// recording's description lines; the last flag is false when no record data is loaded.
QStringList PlotView::findChannelSection(const QString &title, const QString &unit, const QString &name,
                                         int channel) const
{
    return lookupChannelSection(d->m_open.descriptionLines(), title, unit, name, channel,
                                d->recordData() && d->recordData()->namedChannelFiles());
}
