#pragma once

// The view's side of the objects it hands parts of its work to: each sees
// only the few things its interface asks for.
#include <functional>
#include <memory>

class AddChannelHost;
class CurveSettingsHost;
class GraphicConfig;
struct PlotViewPrivate;
class XAxisSettingsHost;

// storedView: the open recording's stored view, which only the view may reach.
std::unique_ptr<CurveSettingsHost> curveSettingsSide(PlotViewPrivate &view,
                                                     std::function<GraphicConfig *()> storedView);
std::unique_ptr<AddChannelHost> addChannelSide(PlotViewPrivate &view, std::function<GraphicConfig *()> storedView);
std::unique_ptr<XAxisSettingsHost> xAxisSettingsSide(PlotViewPrivate &view);
