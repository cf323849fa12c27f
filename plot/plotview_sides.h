#pragma once

// The view's side of the objects it hands parts of its work to: each sees
// only the few things its interface asks for.
#include <memory>

class AddChannelHost;
class CurveSettingsHost;
struct PlotViewPrivate;
class XAxisSettingsHost;

std::unique_ptr<CurveSettingsHost> curveSettingsSide(PlotViewPrivate &view);
std::unique_ptr<AddChannelHost> addChannelSide(PlotViewPrivate &view);
std::unique_ptr<XAxisSettingsHost> xAxisSettingsSide(PlotViewPrivate &view);
