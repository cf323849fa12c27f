#pragma once

// The one way a part split from the plot view reaches it: the part declares
// what it needs as a host interface, a side here answers it over the view's
// state, handing nothing out writable and changing it by named operations only.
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
