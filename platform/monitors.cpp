/*
 * Counts screens through a MonitorInfo that a test can replace; without a GUI application, or with
 * no screens, the count is -1.
 */
#include "platform/monitors.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {

namespace {
// Not owned; null falls back to the real screens.
MonitorInfo *g_override = nullptr;
}

int ScreenMonitorInfo::count() const
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return -1;
    const int n = QGuiApplication::screens().size();
    return n > 0 ? n : -1;
}

MonitorInfo &monitorInfo()
{
    static ScreenMonitorInfo screens;
    return g_override ? *g_override : screens;
}

void setMonitorInfo(MonitorInfo *info)
{
    g_override = info;
}

} // namespace platform

int countMonitors()
{
    return platform::monitorInfo().count();
}
