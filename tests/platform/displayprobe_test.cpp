// The start-up check of the display: the decision against a double, and the
// system's probe against small servers of its own.
#include <QDir>
#include <QElapsedTimer>
#include <QLibraryInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/testutil.h"
#include "platform/displayprobe.h"

#include <atomic>
#include <cstring>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using platform::DisplayChoice;
using platform::DisplayProbeResult;
using platform::DisplaySettings;

namespace {

// Stands in for the system probe when chooseDisplay is tested. It returns the same plugin list
// whatever folders it is given and a fixed result for each protocol. It records every display name
// it is asked to open, so each case can check which displays were probed.
class FakeProbe : public platform::DisplayProbe
{
public:
    QStringList platformPlugins(const QStringList &) override { return plugins; }
    DisplayProbeResult openX11(const QString &display) override
    {
        x11Asked << display;
        return x11;
    }
    DisplayProbeResult openWayland(const QString &display) override
    {
        waylandAsked << display;
        return wayland;
    }
    QStringList plugins;
    DisplayProbeResult x11;
    DisplayProbeResult wayland;
    QStringList x11Asked;
    QStringList waylandAsked;
};

// Results the fake hands back. Their reasons are the texts chooseDisplay must copy into its
// message: kNoServer's "connection refused" turns up in "cannot open the display :5 (DISPLAY):
// connection refused".
const DisplayProbeResult kOpens = {DisplayProbeResult::Opened, QString()};
const DisplayProbeResult kNoServer = {DisplayProbeResult::NoServer, QStringLiteral("connection refused")};
const DisplayProbeResult kRefused = {DisplayProbeResult::Refused,
                                     QStringLiteral("the X server refused the connection: No protocol specified")};
const DisplayProbeResult kUnknown = {DisplayProbeResult::Unknown, QStringLiteral("the X server did not answer in time")};
const DisplayProbeResult kSilent = {DisplayProbeResult::NoAnswer, QStringLiteral("the display does not answer")};
const DisplayProbeResult kNoScreen = {DisplayProbeResult::NoScreen,
                                      QStringLiteral("the X server has no screen 1, only screen 0")};
// Has the same status as kNoServer; only the reason shows it is about a Wayland display.
const DisplayProbeResult kNoCompositor = {DisplayProbeResult::NoServer, QStringLiteral("no Wayland compositor runs there")};

// kDebian has no Wayland plugin, so a case built on it must not probe or choose Wayland;
// kDebianWayland adds "wayland" and "wayland-egl".
const QStringList kDebian = {"eglfs", "minimal", "offscreen", "xcb"};
const QStringList kDebianWayland = {"eglfs", "minimal", "offscreen", "wayland", "wayland-egl", "xcb"};

} // namespace

TEST(DisplayChoice, DecidesFromTheEnvironmentThePluginsAndWhatAnswers)
{
    struct Case
    {
        const char *what;
        QString platform; // QT_QPA_PLATFORM, or -platform when fromArgument
        QString display;
        QString wayland;
        QString session;
        QStringList plugins;
        DisplayProbeResult x11;
        DisplayProbeResult wl;
        // Must match whether the message is empty: success comes with no message, and failure
        // always has one.
        bool ok;
        // The platform string given to Qt. It is empty when the user named a plugin (that name
        // stands as given) and on failure. "xcb;wayland" gives the order Qt tries them in.
        QString handedToQt;
        QStringList said; // parts of the message
        QStringList x11Asked;
        QStringList waylandAsked;
        bool fromArgument = false;
    };
    // Worked orders: with DISPLAY and WAYLAND_DISPLAY both live, session "x11" gives "xcb;wayland"
    // and session "wayland" gives "wayland;xcb". A dead X display beside a live Wayland one gives
    // just "wayland". With kDebian, waylandAsked stays empty even in a Wayland session. The named
    // list "wayland;xcb" probes "wayland-0" although WAYLAND_DISPLAY is empty.
    const Case cases[] = {
        {"nothing set", "", "", "", "", kDebian, kOpens, kOpens, false, "",
         {"evrin-viewer: no display: neither DISPLAY nor WAYLAND_DISPLAY is set."}, {}, {}},
        {"a live X display", "", ":0", "", "", kDebian, kOpens, kOpens, true, "xcb", {}, {":0"}, {}},
        {"a dead X display", "", ":5", "", "", kDebian, kNoServer, kOpens, false, "",
         {"evrin-viewer: cannot open the display :5 (DISPLAY): connection refused. ", "after su or sudo",
          "ssh X11 forwarding", "QT_QPA_PLATFORM=offscreen"},
         {":5"}, {}},
        {"an X server that turns the user away", "", ":0", "", "", kDebian, kRefused, kOpens, false, "",
         {"(DISPLAY): the X server refused the connection: No protocol specified. ",
          "does not let this user in", "xauth"},
         {":0"}, {}},
        {"an X server that cannot be judged is left to Qt", "", ":0", "", "", kDebian, kUnknown, kOpens, true,
         "xcb", {}, {":0"}, {}},
        {"an X server that never answers", "", ":0", "", "", kDebian, kSilent, kOpens, false, "",
         {"evrin-viewer: cannot open the display :0 (DISPLAY): the display does not answer. ", "without end",
          "QT_QPA_PLATFORM=offscreen"},
         {":0"}, {}},
        {"a screen the X server lacks", "", ":0.1", "", "", kDebian, kNoScreen, kOpens, false, "",
         {"evrin-viewer: cannot open the display :0.1 (DISPLAY): the X server has no screen 1, only screen 0. ",
          "more screens"},
         {":0.1"}, {}},
        {"a screen the X server lacks, a live Wayland display", "", ":0.1", "wayland-0", "", kDebianWayland,
         kNoScreen, kOpens, true, "wayland", {}, {":0.1"}, {"wayland-0"}},
        {"Wayland alone where Qt has no Wayland plugin", "", "", "wayland-0", "", kDebian, kOpens, kOpens, false,
         "",
         {"cannot open the display wayland-0 (WAYLAND_DISPLAY): Qt on this system talks to X11 only",
          "qtwayland5", "under XWayland with DISPLAY set"},
         {}, {}},
        {"Wayland alone with the plugin", "", "", "wayland-1", "", kDebianWayland, kOpens, kOpens, true, "wayland",
         {}, {}, {"wayland-1"}},
        {"Wayland alone, nothing listening", "", "", "wayland-1", "wayland", kDebianWayland, kOpens, kNoCompositor,
         false, "", {"cannot open the display wayland-1 (WAYLAND_DISPLAY): no Wayland compositor runs there."}, {},
         {"wayland-1"}},
        {"X first outside a Wayland session, Wayland to fall back on", "", ":0", "wayland-0", "x11", kDebianWayland,
         kOpens, kOpens, true, "xcb;wayland", {}, {":0"}, {"wayland-0"}},
        {"Wayland first in a Wayland session", "", ":0", "wayland-0", "wayland", kDebianWayland, kOpens, kOpens,
         true, "wayland;xcb", {}, {":0"}, {"wayland-0"}},
        {"Wayland in a Wayland session where Qt has no Wayland plugin", "", ":0", "wayland-0", "wayland", kDebian,
         kOpens, kOpens, true, "xcb", {}, {":0"}, {}},
        {"a dead X display, a live Wayland one", "", ":5", "wayland-0", "", kDebianWayland, kNoServer, kOpens, true,
         "wayland", {}, {":5"}, {"wayland-0"}},
        {"a dead compositor in a Wayland session, a live X display", "", ":0", "wayland-0", "wayland",
         kDebianWayland, kOpens, kNoCompositor, true, "xcb", {}, {":0"}, {"wayland-0"}},
        {"both dead: both are said", "", ":5", "wayland-0", "", kDebian, kNoServer, kOpens, false, "",
         {":5 (DISPLAY): connection refused; cannot open the display wayland-0 (WAYLAND_DISPLAY): Qt on this "
          "system talks to X11 only"},
         {":5"}, {}},
        {"no X11 plugin", "", ":0", "", "", QStringList{"offscreen"}, kOpens, kOpens, false, "",
         {"cannot open the display :0 (DISPLAY): Qt's X11 platform plugin (xcb) is not installed", "Installed: offscreen"},
         {}, {}},
        {"a named plugin is not probed", "offscreen", ":5", "", "", kDebian, kNoServer, kOpens, true, "", {}, {}, {}},
        {"a named plugin with options, in capitals", "OffScreen:size=800x600", "", "", "", kDebian, kOpens, kOpens,
         true, "", {}, {}, {}},
        {"a named plugin that is not installed", "foo", ":0", "", "", kDebian, kOpens, kOpens, false, "",
         {"evrin-viewer: QT_QPA_PLATFORM=foo: the Qt platform plugin \"foo\" is not installed. "
          "Installed: eglfs, minimal, offscreen, xcb (in /qt/platforms)."},
         {}, {}},
        {"named on the command line", "foo", "", "", "", kDebian, kOpens, kOpens, false, "",
         {"evrin-viewer: -platform foo: the Qt platform plugin \"foo\" is not installed."}, {}, {}, true},
        {"xcb named, its display dead", "xcb", ":5", "", "", kDebian, kNoServer, kOpens, false, "",
         {"evrin-viewer: QT_QPA_PLATFORM=xcb: cannot open the display :5 (DISPLAY): connection refused."},
         {":5"}, {}},
        {"xcb named without DISPLAY", "xcb", "", "", "", kDebian, kOpens, kOpens, false, "",
         {"QT_QPA_PLATFORM=xcb: X11 (xcb) needs a display, and DISPLAY is not set."}, {}, {}},
        {"a Wayland plugin that is not installed beside one that is", "wayland-egl", "", "wayland-0", "",
         QStringList{"wayland", "xcb"}, kOpens, kOpens, false, "",
         {"QT_QPA_PLATFORM=wayland-egl: the Qt platform plugin \"wayland-egl\" is not installed. Installed: wayland, xcb"},
         {}, {}},
        {"a list: the second plugin opens", "wayland;xcb", ":0", "", "", kDebianWayland, kOpens, kNoCompositor, true,
         "", {}, {":0"}, {"wayland-0"}},
        {"a list of which nothing starts", "bar;xcb", ":5", "", "", kDebian, kNoServer, kOpens, false, "",
         {"QT_QPA_PLATFORM=bar;xcb: the Qt platform plugin \"bar\" is not installed; cannot open the display :5 "
          "(DISPLAY): connection refused.", "Installed: eglfs"},
         {":5"}, {}},
        {"no plugin at all", "offscreen", "", "", "", QStringList(), kOpens, kOpens, false, "",
         {"No Qt platform plugin is installed (looked in /qt/platforms"}, {}, {}},
    };
    // Each case starts from fresh settings and a fresh fake. The plugin folder is fixed at
    // "/qt/platforms", which is why messages can be matched on "(in /qt/platforms)".
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DisplaySettings s;
        s.platform = c.platform;
        s.platformFromArgument = c.fromArgument;
        s.display = c.display;
        s.waylandDisplay = c.wayland;
        s.sessionType = c.session;
        s.pluginFolders = QStringList{"/qt/platforms"};
        FakeProbe probe;
        probe.plugins = c.plugins;
        probe.x11 = c.x11;
        probe.wayland = c.wl;
        const DisplayChoice choice = platform::chooseDisplay(s, probe);
        EXPECT_EQ(choice.ok, c.ok);
        EXPECT_EQ(choice.platform, c.handedToQt);
        EXPECT_EQ(choice.message.isEmpty(), c.ok) << choice.message.toStdString();
        for (const QString &part : c.said)
            EXPECT_TRUE(choice.message.contains(part)) << choice.message.toStdString() << "\nlacks: " << part.toStdString();
        // Whatever the case, the message must not tell the user to reinstall.
        EXPECT_FALSE(choice.message.contains(QLatin1String("Reinstall"))) << choice.message.toStdString();
        EXPECT_EQ(probe.x11Asked, c.x11Asked);
        EXPECT_EQ(probe.waylandAsked, c.waylandAsked);
    }
}

// A Wayland connection handed down (waylandSocket) is taken as it is, and "wayland" is chosen
// without any probe. A display given on the command line is named in the message as "-display",
// not DISPLAY.
TEST(DisplayChoice, AConnectionHandedDownIsNotProbedAndTheDisplayOptionIsNamed)
{
    FakeProbe probe;
    probe.plugins = kDebianWayland;
    DisplaySettings s;
    s.waylandSocket = true;
    DisplayChoice choice = platform::chooseDisplay(s, probe);
    EXPECT_TRUE(choice.ok);
    EXPECT_EQ(choice.platform, QStringLiteral("wayland"));
    EXPECT_TRUE(probe.waylandAsked.isEmpty());

    // Only the settings are reset. The fake keeps its Wayland plugin list and now reports the X
    // server as gone.
    s = DisplaySettings();
    s.display = QStringLiteral("host:3");
    s.displayFromArgument = true;
    probe.x11 = kNoServer;
    choice = platform::chooseDisplay(s, probe);
    EXPECT_FALSE(choice.ok);
    EXPECT_TRUE(choice.message.startsWith(QStringLiteral("evrin-viewer: cannot open the display host:3 (-display): ")))
        << choice.message.toStdString();
}

namespace {

// Sets or (with nullptr) unsets an environment variable for a block.
class ScopedEnv
{
public:
    // Reads whether the variable is set and its old value before changing it, so the destructor
    // can put back exactly what was there. It runs even when an ASSERT leaves the test early.
    ScopedEnv(const char *name, const char *value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; every use here passes a
    // string literal.
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

} // namespace

// Checks that command-line options outrank the environment. The plugin path variables and
// WAYLAND_SOCKET are cleared, so the outcome depends only on what each block sets.
TEST(DisplaySettings, TheCommandLineGoesBeforeTheEnvironmentAsInQt)
{
    ScopedEnv platformEnv("QT_QPA_PLATFORM", "offscreen");
    ScopedEnv display("DISPLAY", ":1");
    ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-2");
    ScopedEnv socket("WAYLAND_SOCKET", nullptr);
    ScopedEnv session("XDG_SESSION_TYPE", "wayland");
    ScopedEnv pluginPath("QT_QPA_PLATFORM_PLUGIN_PATH", nullptr);
    ScopedEnv qtPluginPath("QT_PLUGIN_PATH", nullptr);

    // Writable arrays, because fromProcess takes char *argv[] the way main receives it.
    char program[] = "evrin-viewer", folder[] = "/base", platformOpt[] = "-platform", xcb[] = "xcb",
         displayOpt[] = "--display", other[] = ":7", platformOpt2[] = "--platform", minimal[] = "minimal";
    {
        char *argv[] = {program, folder, nullptr};
        // "/base" is a plain argument and changes none of the display settings.
        const DisplaySettings s = DisplaySettings::fromProcess(2, argv);
        EXPECT_EQ(s.platform, QStringLiteral("offscreen"));
        EXPECT_FALSE(s.platformFromArgument);
        EXPECT_EQ(s.display, QStringLiteral(":1"));
        EXPECT_FALSE(s.displayFromArgument);
        EXPECT_EQ(s.waylandDisplay, QStringLiteral("wayland-2"));
        EXPECT_FALSE(s.waylandSocket);
        EXPECT_EQ(s.sessionType, QStringLiteral("wayland"));
        // Qt's own folder is always looked in.
        EXPECT_TRUE(s.pluginFolders.contains(QLibraryInfo::location(QLibraryInfo::PluginsPath) + "/platforms"));
    }
    {
        // Both "-platform" and "--platform" are read, and the last one wins ("minimal" over
        // "xcb"). "--display" with two dashes also counts. The plain "/base" between them is
        // skipped.
        char *argv[] = {program, platformOpt, xcb, displayOpt, other, platformOpt2, minimal, folder, nullptr};
        const DisplaySettings s = DisplaySettings::fromProcess(8, argv);
        EXPECT_EQ(s.platform, QStringLiteral("minimal")); // the last one, as Qt takes it
        EXPECT_TRUE(s.platformFromArgument);
        EXPECT_EQ(s.display, QStringLiteral(":7"));
        EXPECT_TRUE(s.displayFromArgument);
    }
    {
        // An option without its value at the end is no option.
        char *argv[] = {program, platformOpt, nullptr};
        EXPECT_FALSE(DisplaySettings::fromProcess(2, argv).platformFromArgument);
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/extra/platforms"));
    // QT_PLUGIN_PATH is a colon-separated list. Only "extra" has a "platforms" subfolder, so
    // "missing" must be dropped and "extra/platforms" must come before Qt's own folder.
    ScopedEnv morePlugins("QT_PLUGIN_PATH", (dir.path() + "/missing:" + dir.path() + "/extra").toLocal8Bit().constData());
    char *argv[] = {program, nullptr};
    const QStringList folders = DisplaySettings::fromProcess(1, argv).pluginFolders;
    ASSERT_FALSE(folders.isEmpty());
    EXPECT_EQ(folders.first(), dir.path() + "/extra/platforms");
    EXPECT_FALSE(folders.contains(dir.path() + "/missing/platforms"));
}

namespace {

// A server that takes one connection, keeps the client's first bytes and
// answers as told, on a loopback TCP port or an abstract Unix socket.
class FakeXServer
{
public:
    // Success sends a set-up reply. Failed and Authenticate send a refusal that carries the given
    // reason. Hangup closes without sending anything, and Silent holds the connection open until
    // the client gives up.
    enum Answer { Success, Failed, Authenticate, Hangup, Silent };

    // A display number on 127.0.0.1 that is free, or -1.
    bool listenTcp()
    {
        // X11 display n listens on TCP port 6000 + n, so this tries ports 6150 to 6199. A port
        // that cannot be bound or listened on is closed and the next is tried. On failure m_fd is
        // -1, so the destructor closes nothing.
        for (int n = 150; n < 200; ++n) {
            m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a = {};
            a.sin_family = AF_INET;
            a.sin_port = htons(quint16(6000 + n));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 && ::listen(m_fd, 4) == 0) {
                number = n;
                return true;
            }
            ::close(m_fd);
        }
        m_fd = -1;
        return false;
    }
    // The abstract socket libxcb tries first for ":n".
    bool listenAbstract()
    {
        // The zeroed sockaddr leaves sun_path[0] at 0, which puts the name in Linux's abstract
        // namespace. The length covers that zero byte and the name with no terminator. For n = 150
        // the name "/tmp/.X11-unix/X150" is 19 bytes, so the length is 2 + 1 + 19 = 22.
        for (int n = 150; n < 200; ++n) {
            m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un a = {};
            a.sun_family = AF_UNIX;
            const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(n);
            std::memcpy(a.sun_path + 1, path.constData(), size_t(path.size()));
            const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(path.size()));
            if (::bind(m_fd, reinterpret_cast<sockaddr *>(&a), length) == 0 && ::listen(m_fd, 4) == 0) {
                number = n;
                return true;
            }
            ::close(m_fd);
        }
        m_fd = -1;
        return false;
    }
    // The screens a Success lists; -1 sends a reply cut short after its head.
    int screens = 1;
    // Starts the single exchange on its own thread, so the probe under test can connect from the
    // test's thread. Each server serves one client only.
    void serve(Answer answer, const QByteArray &reason = QByteArray())
    {
        m_thread = std::thread([this, answer, reason] { run(answer, reason); });
    }
    // Waits for the exchange to end; then `request` is whole.
    void finish()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    // m_stop is set before the join, so a server thread still waiting sees it within one 50 ms
    // poll instead of waiting out its 60 s.
    ~FakeXServer()
    {
        m_stop = true;
        finish();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // The authorization name and data of the request.
    QByteArray authName() const { return field(0); }
    QByteArray authData() const { return field(1); }
    QByteArray request;
    int number = -1;

private:
    // Reads a 16-bit value stored least significant byte first, as a request whose first byte is
    // 'l' stores it.
    static quint16 le16(const QByteArray &b, int at) { return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8)); }
    // The set-up request has 12 fixed bytes: byte order at 0, version at 2 to 5, name length at 6,
    // data length at 8. The name follows, padded to 4 bytes, then the data. An 18-byte
    // "MIT-MAGIC-COOKIE-1" pads to 20, so the data starts at 32. A request shorter than 12 bytes,
    // or one not marked 'l', yields a marker that matches no expected value.
    QByteArray field(int which) const
    {
        if (request.size() < 12 || request[0] != 'l')
            return "<bad request>";
        const int nameLength = le16(request, 6), dataLength = le16(request, 8);
        const int nameStart = 12, dataStart = 12 + (nameLength + 3) / 4 * 4;
        return which == 0 ? request.mid(nameStart, nameLength) : request.mid(dataStart, dataLength);
    }
    // Polls in 50 ms steps so that a stop request ends the wait early. It returns false on a
    // timeout or a stop: 60000 ms is at most 1200 polls.
    bool waitReadable(int fd, int ms)
    {
        for (int waited = 0; waited < ms && !m_stop; waited += 50) {
            pollfd p = {fd, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0)
                return true;
        }
        return false;
    }
    // Waits up to a minute for a client, accepts one, reads its whole request, answers as told and
    // closes the connection. The listening socket stays open for the destructor to close.
    void run(Answer answer, const QByteArray &reason)
    {
        if (!waitReadable(m_fd, 60000))
            return;
        const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            return;
        // The request's fixed part, then its padded name and data.
        char buffer[512];
        while (waitReadable(client, 60000)) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, int(n));
            // Stops once the 12 fixed bytes and both padded fields are in. With an 18-byte name
            // and a 16-byte cookie that is 12 + 20 + 16 = 48 bytes. End of stream or a timeout
            // also stops the loop.
            if (request.size() >= 12
                && request.size() >= 12 + (le16(request, 6) + 3) / 4 * 4 + (le16(request, 8) + 3) / 4 * 4)
                break;
        }
        // The 8-byte head: status in byte 0 (0 refused, 1 success, 2 authenticate), the reason's
        // length in byte 1, major version 11 in byte 2, and the length of what follows, in 4-byte
        // units, in byte 6. The reason is padded with zeros to a multiple of 4.
        QByteArray reply(8, '\0');
        QByteArray padded = reason;
        while (padded.size() % 4)
            padded += '\0';
        switch (answer) {
        case Success:
            reply[0] = 1;
            reply[2] = 11;
            // Six units make 24 more bytes, and the screen count goes to byte 20 of them, which is
            // 28 of the reply. With screens = -1 only the 8-byte head goes out, announcing no
            // body.
            if (screens >= 0) {
                // The fixed part of the set-up (no vendor, formats or screens
                // follow here; the probe reads only the count).
                reply[6] = 6;
                reply += QByteArray(24, '\0');
                reply[8 + 20] = char(screens);
            }
            break;
        case Failed:
            reply[1] = char(reason.size());
            reply[2] = 11;
            reply[6] = char(padded.size() / 4);
            reply += padded;
            break;
        case Authenticate:
            reply[0] = 2;
            reply[6] = char(padded.size() / 4);
            reply += padded;
            break;
        case Hangup:
            reply.clear();
            break;
        case Silent:
            // Returns when the client closes (end of stream counts as readable), after the minute,
            // or on stop.
            waitReadable(client, 60000); // until the client gives up
            reply.clear();
            break;
        }
        // MSG_NOSIGNAL makes sending to a client that has already closed fail with an error
        // instead of raising SIGPIPE in the test process.
        if (!reply.isEmpty())
            ::send(client, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
        ::close(client);
    }

    int m_fd = -1;
    std::thread m_thread;
    // Atomic because the destructor sets it on the test's thread while the server thread reads it.
    std::atomic<bool> m_stop{false};
};

// Writes the length as two bytes, high byte first, then the value: "MIT-MAGIC-COOKIE-1" becomes
// 0x00 0x12 and its 18 bytes.
void putCounted(QByteArray &out, const QByteArray &value)
{
    out += char(value.size() >> 8);
    out += char(value.size() & 0xff);
    out += value;
}

// One entry of an X authority file (big-endian counted fields).
QByteArray authEntry(quint16 family, const QByteArray &address, const QByteArray &number, const QByteArray &name,
                     const QByteArray &data)
{
    QByteArray e;
    e += char(family >> 8);
    e += char(family & 0xff);
    putCounted(e, address);
    putCounted(e, number);
    putCounted(e, name);
    putCounted(e, data);
    return e;
}

// Two different cookies, so the data the server received shows whether the probe took the matching
// entry or a decoy.
const QByteArray kCookie = QByteArray::fromHex("00112233445566778899aabbccddeeff");
const QByteArray kOtherCookie = QByteArray::fromHex("ffeeddccbbaa99887766554433221100");

} // namespace

// Each case writes an authority file with three decoy entries: another display number of this
// host, another address and another host. A matching entry is added only when cookieForThisDisplay
// is set. The server then shows which authorization, if any, the probe sent, and the probe's
// result must follow the server's answer.
TEST(X11Probe, SendsTheCookieLibxcbWouldAndReadsTheServersAnswer)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString authority = dir.path() + "/Xauthority";
    ScopedEnv env("XAUTHORITY", authority.toLocal8Bit().constData());
    const QByteArray host = QSysInfo::machineHostName().toLocal8Bit();

    struct Case
    {
        const char *what;
        FakeXServer::Answer answer;
        QByteArray reason;
        bool cookieForThisDisplay;
        DisplayProbeResult::Status status;
        const char *said;
    };
    const Case cases[] = {
        {"let in with the local cookie", FakeXServer::Success, "", true, DisplayProbeResult::Opened, ""},
        {"turned away", FakeXServer::Failed, "No protocol specified", false, DisplayProbeResult::Refused,
         "the X server refused the connection: No protocol specified"},
        {"asked for more", FakeXServer::Authenticate, "Authorization required", true, DisplayProbeResult::Refused,
         "the X server refused the connection: Authorization required"},
        {"closed without an answer (an ssh forwarding whose display is gone)", FakeXServer::Hangup, "", true,
         DisplayProbeResult::NoServer, "closed without an answer"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeXServer server;
        ASSERT_TRUE(server.listenTcp()) << "no free port from 6150 on 127.0.0.1";
        const QByteArray number = QByteArray::number(server.number);
        // A loopback server gets the cookie of this machine's name, of its
        // display number or of any; entries of other displays and hosts not.
        QByteArray file = authEntry(256, host, QByteArray::number(server.number + 1), "MIT-MAGIC-COOKIE-1", kOtherCookie)
                          + authEntry(0, QByteArray::fromHex("c0a80001"), number, "MIT-MAGIC-COOKIE-1", kOtherCookie)
                          + authEntry(256, "otherhost", number, "MIT-MAGIC-COOKIE-1", kOtherCookie);
        if (c.cookieForThisDisplay)
            file += authEntry(256, host, number, "MIT-MAGIC-COOKIE-1", kCookie);
        ASSERT_TRUE(testutil::writeFile(authority, file));
        server.serve(c.answer, c.reason);
        // A host before the colon makes the probe use TCP, so it reaches this server's port.
        const DisplayProbeResult r = platform::systemDisplayProbe().openX11("127.0.0.1:" + number + ".0");
        EXPECT_EQ(r.status, c.status) << r.reason.toStdString();
        EXPECT_TRUE(r.reason.contains(QLatin1String(c.said))) << r.reason.toStdString();
        // The request is written on the server's thread; joining first makes it complete and safe
        // to read.
        server.finish();
        EXPECT_EQ(server.authName(), c.cookieForThisDisplay ? QByteArray("MIT-MAGIC-COOKIE-1") : QByteArray());
        EXPECT_EQ(server.authData(), c.cookieForThisDisplay ? kCookie : QByteArray());
        EXPECT_EQ(server.request.mid(2, 4), QByteArray::fromHex("0b000000")) << "protocol 11.0, least significant byte first";
    }
}

TEST(X11Probe, TriesTheLocalSocketFirstAndLeavesWhatItCannotJudgeToQt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString authority = dir.path() + "/Xauthority";
    ScopedEnv env("XAUTHORITY", authority.toLocal8Bit().constData());
    const QByteArray host = QSysInfo::machineHostName().toLocal8Bit();
    {
        // ":n" reaches the abstract socket; an entry for any display (empty
        // number) of this machine is sent.
        FakeXServer server;
        ASSERT_TRUE(server.listenAbstract());
        ASSERT_TRUE(testutil::writeFile(authority, authEntry(256, host, "", "MIT-MAGIC-COOKIE-1", kCookie)));
        server.serve(FakeXServer::Success);
        // ":n" with no host makes the probe try the abstract socket, which is where this server
        // listens.
        const DisplayProbeResult r = platform::systemDisplayProbe().openX11(":" + QString::number(server.number));
        EXPECT_EQ(r.status, DisplayProbeResult::Opened) << r.reason.toStdString();
        server.finish();
        EXPECT_EQ(server.authData(), kCookie);
    }
    {
        // An authorization this check does not speak: Qt is left to try.
        FakeXServer server;
        ASSERT_TRUE(server.listenAbstract());
        // The added entry is one of an authorization kind the probe does not handle. Even though
        // the server would refuse, the result must be Unknown, and usable() leaves the attempt to
        // Qt.
        ASSERT_TRUE(testutil::writeFile(authority, authEntry(256, host, "", "MIT-MAGIC-COOKIE-1", kCookie)
                                                       + authEntry(65535, "", "", "XDM-AUTHORIZATION-1", kCookie)));
        server.serve(FakeXServer::Failed, "would refuse");
        const DisplayProbeResult r = platform::systemDisplayProbe().openX11(":" + QString::number(server.number));
        EXPECT_EQ(r.status, DisplayProbeResult::Unknown) << r.reason.toStdString();
        EXPECT_TRUE(r.usable());
    }
    {
        // A server that takes the connection and never answers holds the
        // start up for a few seconds only and is said: Qt would wait for it
        // for ever.
        FakeXServer server;
        ASSERT_TRUE(server.listenAbstract());
        // An empty authority file, so no cookie is sent and only the missing answer decides the
        // result.
        ASSERT_TRUE(testutil::writeFile(authority, QByteArray()));
        server.serve(FakeXServer::Silent);
        QElapsedTimer timer;
        timer.start();
        const DisplayProbeResult r = platform::systemDisplayProbe().openX11(":" + QString::number(server.number));
        EXPECT_EQ(r.status, DisplayProbeResult::NoAnswer) << r.reason.toStdString();
        EXPECT_FALSE(r.usable());
        EXPECT_TRUE(r.reason.startsWith("the display does not answer")) << r.reason.toStdString();
        // Less than the server's own one-minute wait shows the probe gave up by itself; the
        // destructor's stop then ends the server thread.
        EXPECT_LT(timer.elapsed(), 60000);
    }
}

TEST(X11Probe, AScreenTheServerLacksIsRefusedWithTheScreensItHas)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // XAUTHORITY names a file that does not exist, so every request goes out without a cookie.
    ScopedEnv env("XAUTHORITY", (dir.path() + "/none").toLocal8Bit().constData());
    struct Case
    {
        const char *screen; // after the display number
        int screens;        // in the server's reply; -1: cut short
        DisplayProbeResult::Status status;
        const char *said;
    };
    // The number after the dot is checked against the server's screen count. ".00001" reads as 1,
    // which is below 2, so it opens. ".123456789012" is too big for a 32-bit int yet must still
    // count as no screen. A reply cut short after its head gives no count, and the probe reports
    // Opened.
    const Case cases[] = {
        {"", 1, DisplayProbeResult::Opened, ""},
        {".0", 1, DisplayProbeResult::Opened, ""},
        {".1", 1, DisplayProbeResult::NoScreen, "the X server has no screen 1, only screen 0"},
        {".1", 2, DisplayProbeResult::Opened, ""},
        {".2", 2, DisplayProbeResult::NoScreen, "the X server has no screen 2, only screens 0 to 1"},
        {".00001", 2, DisplayProbeResult::Opened, ""},
        {".123456789012", 3, DisplayProbeResult::NoScreen, "no screen"},
        // What cannot be read is left to Qt.
        {".5", -1, DisplayProbeResult::Opened, ""},
    };
    for (const Case &c : cases) {
        const QString suffix = QLatin1String(c.screen);
        SCOPED_TRACE(suffix.toStdString() + " of " + std::to_string(c.screens));
        FakeXServer server;
        ASSERT_TRUE(server.listenTcp());
        server.screens = c.screens;
        server.serve(FakeXServer::Success);
        const DisplayProbeResult r =
            platform::systemDisplayProbe().openX11("127.0.0.1:" + QString::number(server.number) + suffix);
        EXPECT_EQ(r.status, c.status) << r.reason.toStdString();
        EXPECT_EQ(r.usable(), c.status == DisplayProbeResult::Opened);
        EXPECT_TRUE(r.reason.contains(QLatin1String(c.said))) << r.reason.toStdString();
    }
}

TEST(X11Probe, SaysWhatIsWrongWithTheNameOrTheAddress)
{
    struct Case
    {
        QString display;
        DisplayProbeResult::Status status;
        const char *said;
    };
    // A port on 127.0.0.1 that nothing listens on: bound, never listened.
    int closedNumber = -1;
    {
        // One socket is bound to the first free port and never listened on, so a connection to it
        // is refused. It stays bound while the probe runs, which keeps any other process from
        // taking the port.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        for (int n = 150; n < 200 && closedNumber < 0; ++n) {
            sockaddr_in a = {};
            a.sin_family = AF_INET;
            a.sin_port = htons(quint16(6000 + n));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
                closedNumber = n;
        }
        ASSERT_GE(closedNumber, 0);
        const QString refused = "127.0.0.1:" + QString::number(closedNumber);
        const DisplayProbeResult r = platform::systemDisplayProbe().openX11(refused);
        ::close(fd);
        EXPECT_EQ(r.status, DisplayProbeResult::NoServer);
        // The reason names the address and the TCP port, 6000 plus the display number.
        EXPECT_EQ(r.reason, QStringLiteral("connection refused (127.0.0.1 port %1)").arg(6000 + closedNumber));
    }
    // Names that fail to parse give BadName. A double colon, a path before the colon or a
    // "protocol/" prefix are forms the probe does not try, and they give Unknown with a reason
    // that names them.
    const Case cases[] = {
        {"bogus", DisplayProbeResult::BadName, "not a display name of the form [host]:number[.screen]"},
        {":", DisplayProbeResult::BadName, "not a display name"},
        {":x", DisplayProbeResult::BadName, "not a display name"},
        {":0.", DisplayProbeResult::BadName, "not a display name"},
        {":0.1x", DisplayProbeResult::BadName, "not a display name"},
        {"host::0", DisplayProbeResult::Unknown, "DECnet"},
        {"/private/tmp/launch/org.x:0", DisplayProbeResult::Unknown, "socket path"},
        {"decnet/host:0", DisplayProbeResult::Unknown, "protocol decnet"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.display.toStdString());
        const DisplayProbeResult r = platform::systemDisplayProbe().openX11(c.display);
        EXPECT_EQ(r.status, c.status) << r.reason.toStdString();
        EXPECT_TRUE(r.reason.contains(QLatin1String(c.said))) << r.reason.toStdString();
    }
}

// The probe must resolve a bare Wayland name against XDG_RUNTIME_DIR and take an absolute path as
// it is. A missing socket gives NoServer, and the reason names the path it looked at.
TEST(WaylandProbe, ConnectsToTheCompositorsSocketInTheRuntimeFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().toLocal8Bit().constData());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    const QByteArray path = (dir.path() + "/wayland-test").toLocal8Bit();
    // Unix socket paths must fit in sun_path, and temporary folders can be long.
    ASSERT_LT(size_t(path.size()), sizeof a.sun_path);
    std::memcpy(a.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 4), 0);

    EXPECT_EQ(platform::systemDisplayProbe().openWayland("wayland-test").status, DisplayProbeResult::Opened);
    EXPECT_EQ(platform::systemDisplayProbe().openWayland(QString::fromLocal8Bit(path)).status, DisplayProbeResult::Opened);
    const DisplayProbeResult missing = platform::systemDisplayProbe().openWayland("wayland-none");
    EXPECT_EQ(missing.status, DisplayProbeResult::NoServer);
    EXPECT_EQ(missing.reason, "no Wayland compositor runs there (there is no " + dir.path() + "/wayland-none)");
    ::close(fd);
    // A socket left behind by a compositor that is gone.
    const DisplayProbeResult stale = platform::systemDisplayProbe().openWayland("wayland-test");
    // Once the listener is closed its socket file is still there, but nothing accepts, so the
    // connection is refused.
    EXPECT_EQ(stale.status, DisplayProbeResult::NoServer);
    EXPECT_TRUE(stale.reason.startsWith("connection refused")) << stale.reason.toStdString();

    ScopedEnv noRuntime("XDG_RUNTIME_DIR", nullptr);
    // Without a runtime folder a bare name cannot be resolved, and the reason says which variable
    // is missing.
    EXPECT_TRUE(platform::systemDisplayProbe().openWayland("wayland-test").reason.contains("XDG_RUNTIME_DIR"));
}

// Plugin keys must come from each library's metadata ("offscreen"), not its file name
// ("qoffscreen"). A file that is not a library and a folder that does not exist must give no keys
// and no error.
TEST(PlatformPlugins, AreReadFromTheirMetadataAndOtherFilesAreSkipped)
{
    const QString qtFolder = QLibraryInfo::location(QLibraryInfo::PluginsPath) + "/platforms";
    const QStringList keys = platform::systemDisplayProbe().platformPlugins({qtFolder});
    // The tests themselves run on the offscreen plugin.
    EXPECT_TRUE(keys.contains("offscreen")) << keys.join(", ").toStdString();
    EXPECT_TRUE(keys.contains("minimal")) << keys.join(", ").toStdString();
    EXPECT_FALSE(keys.contains("qoffscreen")) << "a file name is no key";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(testutil::writeFile(dir.path() + "/libqfake.so", "not a library"));
    EXPECT_TRUE(platform::systemDisplayProbe().platformPlugins({dir.path(), dir.path() + "/none"}).isEmpty());
}
