#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// What decides the display a Qt program opens: the command line and the
// environment, read once at start.
struct DisplaySettings
{
    // -platform's value, else QT_QPA_PLATFORM ("xcb", "wayland;xcb", "offscreen:size=...").
    QString platform;
    bool platformFromArgument = false;
    // -display's value (the X11 plugin's own option), else DISPLAY.
    QString display;
    bool displayFromArgument = false;
    QString waylandDisplay; // WAYLAND_DISPLAY
    bool waylandSocket = false; // WAYLAND_SOCKET: a connection handed down by the compositor
    QString sessionType; // XDG_SESSION_TYPE
    // Where Qt looks for its platform plugins, in its order.
    QStringList pluginFolders;

    static DisplaySettings fromProcess(int argc, char *argv[]);
};

struct DisplayProbeResult
{
    enum Status {
        Opened,
        // Connected, but whether a client is let in could not be told (an
        // authorization this check does not speak): Qt tries.
        Unknown,
        NoServer, // nothing answers at that address
        Refused, // the server answered and turned the client away
        BadName, // not a display name of this kind
        // The server took the connection but sent no answer in time: Qt
        // would wait for it for ever.
        NoAnswer,
        // The server let the client in but has no screen of the number the
        // name asks for (":0.1" on a server with one screen): Qt aborts.
        NoScreen,
    };
    Status status = Opened;
    QString reason; // for a message, e.g. "connection refused"

    bool usable() const { return status == Opened || status == Unknown; }
};

// Reaches the operating system: the installed plugins and the display servers.
class DisplayProbe
{
public:
    virtual ~DisplayProbe() = default;
    // The keys of the platform plugins in the folders ("xcb", "wayland", "offscreen"...), lower case.
    virtual QStringList platformPlugins(const QStringList &folders) = 0;
    // Connects to the X server as libxcb would, and says whether it lets this user in.
    virtual DisplayProbeResult openX11(const QString &display) = 0;
    // Connects to the Wayland compositor's socket.
    virtual DisplayProbeResult openWayland(const QString &display) = 0;
};

// The one that really connects.
DisplayProbe &systemDisplayProbe();

struct DisplayChoice
{
    bool ok = false;
    // What to hand to Qt as -platform: the plugins whose displays were found
    // to open, the first choice first ("xcb", "wayland;xcb"). Empty where the
    // user named the plugin (Qt follows the user).
    QString platform;
    // Why no display can be opened, for standard error ("evrin-viewer: ...").
    QString message;
};

// Decides, before QApplication exists, whether Qt will find a display, so
// that a display that cannot be opened is said in words instead of Qt's abort.
DisplayChoice chooseDisplay(const DisplaySettings &settings, DisplayProbe &probe);

} // namespace platform
