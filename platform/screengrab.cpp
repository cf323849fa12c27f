/*
 * Captures the screen that shows a window. screenGrabber returns either a grabber a test has set
 * or the system one, which is built on first use. The system one refuses every platform except X11
 * and gives the platform's name as the reason for each refusal.
 */
#include "platform/screengrab.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace platform {

namespace {
ScreenGrabber *g_override = nullptr;
}

bool SystemScreenGrabber::grabScreenOf(QWidget *window, QPixmap *picture, QString *reason)
{
    const QString platformName = QGuiApplication::platformName();
    if (platformName != QLatin1String("xcb")) {
        if (reason)
            *reason = platformName;
        return false;
    }
    QScreen *screen = nullptr;
    // Uses the window's own screen when it has a native window, and the primary screen otherwise.
    if (window && window->windowHandle())
        screen = window->windowHandle()->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        if (reason)
            *reason = platformName;
        return false;
    }
    // Window id 0 asks for the whole screen rather than a single window.
    const QPixmap shot = screen->grabWindow(0);
    if (shot.isNull()) {
        if (reason)
            *reason = platformName;
        return false;
    }
    *picture = shot;
    return true;
}

bool FixedScreenGrabber::grabScreenOf(QWidget *, QPixmap *picture, QString *reason)
{
    // A null picture stands for a refusal, and the reason given is "test".
    if (m_picture.isNull()) {
        if (reason)
            *reason = QStringLiteral("test");
        return false;
    }
    *picture = m_picture;
    return true;
}

ScreenGrabber &screenGrabber()
{
    static SystemScreenGrabber system;
    return g_override ? *g_override : system;
}

void setScreenGrabber(ScreenGrabber *grabber)
{
    g_override = grabber;
}

} // namespace platform
