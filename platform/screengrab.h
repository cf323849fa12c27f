#pragma once

#include <QPixmap>
#include <QString>

class QWidget;

namespace platform {

// A picture of the whole screen that shows a window.
class ScreenGrabber
{
public:
    virtual ~ScreenGrabber() = default;
    // False when the window system cannot give the screen's pixels; reason
    // then names the platform.
    virtual bool grabScreenOf(QWidget *window, QPixmap *picture, QString *reason) = 0;
};

// The screen through the window system. Only X11 ("xcb") hands out other
// windows' pixels; offscreen, minimal and Wayland give a blank picture, so
// they are refused instead.
class SystemScreenGrabber : public ScreenGrabber
{
public:
    bool grabScreenOf(QWidget *window, QPixmap *picture, QString *reason) override;
};

// A fixed picture, or a refusal when the picture is null (tests).
class FixedScreenGrabber : public ScreenGrabber
{
public:
    explicit FixedScreenGrabber(const QPixmap &picture) : m_picture(picture) {}
    bool grabScreenOf(QWidget *, QPixmap *picture, QString *reason) override;

private:
    QPixmap m_picture;
};

// The grabber in use; setScreenGrabber(nullptr) goes back to the system one.
// The caller keeps ownership of what it sets.
ScreenGrabber &screenGrabber();
void setScreenGrabber(ScreenGrabber *grabber);

} // namespace platform
