/*
 * Hands a URL to the desktop through QDesktopServices, unless setUrlOpener installed an override,
 * which urlOpener() then returns instead.
 */
#include "platform/urlopener.h"

#include <QDesktopServices>

namespace platform {

namespace {
UrlOpener *g_override = nullptr;
}

bool DesktopUrlOpener::open(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

UrlOpener &urlOpener()
{
    static DesktopUrlOpener desktop;
    return g_override ? *g_override : desktop;
}

void setUrlOpener(UrlOpener *opener)
{
    g_override = opener;
}

} // namespace platform
