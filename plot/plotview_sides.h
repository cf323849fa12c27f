#pragma once

// The one way a part split from the plot view reaches it: a host interface in
// the part's header, answered by a side over the view's state, read-only where it reads.
#include <memory>

class AddChannelHost;
class CurveDeletionHost;
class CurveSettingsHost;
class PlotAxesHost;
class PlotContextMenuHost;
class PolarityChangeHost;
struct PlotViewPrivate;
class XAxisSettingsHost;

// Each side lives no longer than the view it is made for.
std::unique_ptr<PlotAxesHost> plotAxesSide(PlotViewPrivate &view);
std::unique_ptr<PlotContextMenuHost> plotContextMenuSide(PlotViewPrivate &view);
std::unique_ptr<CurveSettingsHost> curveSettingsSide(PlotViewPrivate &view);
std::unique_ptr<AddChannelHost> addChannelSide(PlotViewPrivate &view);
std::unique_ptr<XAxisSettingsHost> xAxisSettingsSide(PlotViewPrivate &view);
std::unique_ptr<CurveDeletionHost> curveDeletionSide(PlotViewPrivate &view);
std::unique_ptr<PolarityChangeHost> polarityChangeSide(PlotViewPrivate &view);
