/*
 * Decides, before Qt starts, whether a display can be opened and which platform plugins to hand to
 * Qt; when none can be opened, it says why in one message. DisplaySettings::fromProcess gathers
 * the command-line options and the environment. chooseDisplay then builds a Decision, which reads
 * the installed plugin keys once. For a named platform list, or for the default X11 and Wayland
 * pair, it tries each display through a DisplayProbe and collects failures with hints. The system
 * probe opens real sockets under fixed deadlines, runs the X11 connection set-up with the user's
 * cookie, and reads plugin metadata without loading the plugins.
 */
#include "platform/displayprobe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

// ---- what the command line and the environment say --------------------------

namespace {

QString environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

// Qt takes "-name value" and "--name value"; the last one counts.
bool takeOption(int argc, char *argv[], const char *name, QString *value)
{
    bool found = false;
    // The bound i + 1 < argc keeps an option given last without a value from being read. After a
    // match, ++i skips the value, so scanning goes on and the last occurrence wins.
    for (int i = 1; i + 1 < argc; ++i) {
        const char *arg = argv[i];
        // Moving past one dash makes "--platform" compare equal to "-platform".
        if (arg[0] == '-' && arg[1] == '-')
            ++arg;
        if (std::strcmp(arg, name) == 0) {
            *value = QString::fromLocal8Bit(argv[++i]);
            found = true;
        }
    }
    return found;
}

} // namespace

// Each setting comes from the option when given and from the variable otherwise; the FromArgument
// flags let messages name the source the user must change.
DisplaySettings DisplaySettings::fromProcess(int argc, char *argv[])
{
    DisplaySettings s;
    s.platformFromArgument = takeOption(argc, argv, "-platform", &s.platform);
    if (!s.platformFromArgument)
        s.platform = environment("QT_QPA_PLATFORM");
    s.displayFromArgument = takeOption(argc, argv, "-display", &s.display);
    if (!s.displayFromArgument)
        s.display = environment("DISPLAY");
    s.waylandDisplay = environment("WAYLAND_DISPLAY");
    // Only whether WAYLAND_SOCKET is set matters: tryWayland takes such an inherited connection as
    // open without probing.
    s.waylandSocket = !environment("WAYLAND_SOCKET").isEmpty();
    s.sessionType = environment("XDG_SESSION_TYPE");

    // Qt's search order for platform plugins.
    // Qt's search order for platform plugins; of the folders beside Qt's own
    // only those that exist, so that a message lists no empty places.
    QStringList folders;
    QString folder;
    // Folders are appended in order of precedence; empty entries and repeats are dropped below,
    // each keeping its first place.
    if (takeOption(argc, argv, "-platformpluginpath", &folder))
        folders << folder;
    folders << environment("QT_QPA_PLATFORM_PLUGIN_PATH");
    for (const QString &path : environment("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        folders << path + QStringLiteral("/platforms");
    const QString qtFolder = QLibraryInfo::location(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    folders << qtFolder;
    // Qt also looks in a platforms folder beside the executable, which /proc/self/exe resolves to.
    const QFileInfo program(QStringLiteral("/proc/self/exe"));
    if (program.exists())
        folders << QFileInfo(program.canonicalFilePath()).path() + QStringLiteral("/platforms");
    for (const QString &f : folders) {
        // Qt's own plugin folder is kept even when it does not exist, so a message about missing
        // plugins still says where they were looked for.
        if (!f.isEmpty() && (f == qtFolder || QFileInfo(f).isDir()) && !s.pluginFolders.contains(f))
            s.pluginFolders << f;
    }
    return s;
}

// ---- the decision --------------------------------------------------------------

namespace {

// Closing advice appended to every message built by Failures.
const char kTail[] = "Start the program in a desktop session, or set QT_QPA_PLATFORM=offscreen for a check "
                     "without a screen.";

QString quoted(const QString &s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// A prefix match, so "wayland" and variants such as "wayland-egl" all count.
bool isWayland(const QString &key)
{
    return key.startsWith(QLatin1String("wayland"));
}

// The failures met on the way, turned into one message.
class Failures
{
public:
    // Every sentence is kept, but a hint is stored once, so two failures sharing a hint print it
    // once.
    void add(const QString &sentence, const QString &hint = QString())
    {
        m_sentences << sentence;
        addHint(hint);
    }
    void addHint(const QString &hint)
    {
        if (!hint.isEmpty() && !m_hints.contains(hint))
            m_hints << hint;
    }
    bool isEmpty() const { return m_sentences.isEmpty(); }
    // Builds "evrin-viewer: " plus lead, the sentences joined by "; ", a full stop, the hints and
    // kTail. The lead is empty in the unnamed case.
    QString message(const QString &lead) const
    {
        QString text = QStringLiteral("evrin-viewer: ") + lead + m_sentences.join(QStringLiteral("; ")) + QLatin1Char('.');
        for (const QString &hint : m_hints)
            text += QLatin1Char(' ') + hint;
        return text + QLatin1Char(' ') + QLatin1String(kTail);
    }

private:
    QStringList m_sentences;
    QStringList m_hints;
};

// Advice for the X11 failure kinds that usually come from a stale environment or an unreachable
// server; other statuses get no hint.
QString x11Hint(DisplayProbeResult::Status status)
{
    switch (status) {
    case DisplayProbeResult::NoServer:
        return QStringLiteral("Such a DISPLAY is left over from another session (after su or sudo) or from an "
                              "ssh X11 forwarding that has ended.");
    case DisplayProbeResult::Refused:
        return QStringLiteral("The X server does not let this user in: after su or sudo it admits only the "
                              "desktop's user (start the program as that user, or give this user the display's "
                              "cookie with xauth).");
    case DisplayProbeResult::NoAnswer:
        return QStringLiteral("An X server that is stopped or hangs, or an ssh X11 forwarding whose far end no "
                              "longer answers, does this; Qt would wait for it without end.");
    case DisplayProbeResult::NoScreen:
        return QStringLiteral("Such a DISPLAY is left over from a setup with more screens: leave out the screen "
                              "number after the dot, or name a screen the server has.");
    default:
        return QString();
    }
}

class Decision
{
public:
    // The plugin keys are read once from the settings' folders, and every later check uses this
    // list. Settings and probe are held by reference and must outlive the Decision.
    Decision(const DisplaySettings &settings, DisplayProbe &probe)
        : m_settings(settings), m_probe(probe), m_plugins(probe.platformPlugins(settings.pluginFolders))
    {
    }

    bool hasPlugin(const QString &key) const { return m_plugins.contains(key); }
    bool hasWayland() const
    {
        return std::any_of(m_plugins.begin(), m_plugins.end(), [](const QString &k) { return isWayland(k); });
    }

    QString installedPlugins() const
    {
        const QString folders = m_settings.pluginFolders.join(QStringLiteral(", "));
        if (m_plugins.isEmpty())
            return QStringLiteral("No Qt platform plugin is installed (looked in %1; Debian's libqt5gui5 brings them).")
                .arg(folders);
        return QStringLiteral("Installed: %1 (in %2).").arg(m_plugins.join(QStringLiteral(", ")), folders);
    }

    // Whether the X display opens; a failure goes into `failures`.
    bool tryX11(Failures &failures)
    {
        // Names where the display came from, so the user knows whether to fix the option or the
        // variable.
        const QString source = m_settings.displayFromArgument ? QStringLiteral("-display") : QStringLiteral("DISPLAY");
        if (m_settings.display.isEmpty()) {
            failures.add(QStringLiteral("X11 (xcb) needs a display, and DISPLAY is not set"));
            return false;
        }
        // Without the xcb plugin no socket is opened: Qt could not use the display even if it
        // answered.
        if (!hasPlugin(QStringLiteral("xcb"))) {
            failures.add(QStringLiteral("cannot open the display %1 (%2): Qt's X11 platform plugin (xcb) is not "
                                        "installed")
                             .arg(m_settings.display, source),
                         installedPlugins());
            return false;
        }
        const DisplayProbeResult r = m_probe.openX11(m_settings.display);
        if (r.usable())
            return true;
        failures.add(QStringLiteral("cannot open the display %1 (%2): %3").arg(m_settings.display, source, r.reason),
                     x11Hint(r.status));
        return false;
    }

    // Whether the Wayland display opens with the plugin `key`.
    bool tryWayland(const QString &key, Failures &failures)
    {
        // libwayland's default when WAYLAND_DISPLAY is not set.
        const QString display = m_settings.waylandDisplay.isEmpty() ? QStringLiteral("wayland-0")
                                                                     : m_settings.waylandDisplay;
        // A missing Wayland plugin is told apart from a missing variant. With xcb present, the
        // message says Qt here talks X11 only, and it suggests XWayland only when DISPLAY is not
        // already set.
        if (!hasWayland()) {
            const bool x11 = hasPlugin(QStringLiteral("xcb"));
            failures.add(QStringLiteral("cannot open the display %1 (WAYLAND_DISPLAY): %2")
                             .arg(display, x11 ? QStringLiteral("Qt on this system talks to X11 only, its Wayland "
                                                                "platform plugin (qtwayland5) is not installed")
                                               : QStringLiteral("Qt's Wayland platform plugin (qtwayland5) is not "
                                                                "installed")),
                         x11 && m_settings.display.isEmpty()
                             ? QStringLiteral("Run it under XWayland with DISPLAY set (DISPLAY=:0 or "
                                              "the desktop session's), or install qtwayland5.")
                             : QString());
            return false;
        }
        if (!hasPlugin(key)) {
            failures.add(QStringLiteral("the Qt platform plugin %1 is not installed").arg(quoted(key)),
                         installedPlugins());
            return false;
        }
        // An inherited WAYLAND_SOCKET has no path to connect to, so it is taken as open without a
        // probe.
        if (m_settings.waylandSocket)
            return true;
        const DisplayProbeResult r = m_probe.openWayland(display);
        if (r.usable())
            return true;
        failures.add(QStringLiteral("cannot open the display %1 (WAYLAND_DISPLAY): %2").arg(display, r.reason));
        return false;
    }

    // QT_QPA_PLATFORM or -platform: Qt goes through the list and takes the
    // first plugin that starts; one of them must.
    DisplayChoice named()
    {
        const QString source = m_settings.platformFromArgument ? QStringLiteral("-platform %1")
                                                                : QStringLiteral("QT_QPA_PLATFORM=%1");
        Failures failures;
        bool missing = false;
        // Each ';'-separated entry is tried in order. The key is the part before any ':' options,
        // trimmed and lowercased, so "Wayland:foo" checks "wayland".
        for (const QString &entry : m_settings.platform.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString key = entry.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
            if (key == QLatin1String("xcb")) {
                if (tryX11(failures))
                    return {true, QString(), QString()};
            } else if (isWayland(key) && (hasPlugin(key) || !hasWayland())) {
                if (tryWayland(key, failures))
                    return {true, QString(), QString()};
            } else if (hasPlugin(key)) {
                return {true, QString(), QString()};
            } else {
                failures.add(QStringLiteral("the Qt platform plugin %1 is not installed").arg(quoted(key)));
                missing = true;
            }
        }
        // A list with no entries, such as ";", leaves no failure to report, so a sentence of its
        // own explains the refusal.
        if (failures.isEmpty())
            failures.add(QStringLiteral("names no platform plugin"));
        // The list of installed plugins is added once, and only when some named plugin was absent.
        if (missing)
            failures.addHint(installedPlugins());
        // The plugin list of the choice stays empty for a named platform; only unnamed() fills it,
        // with the plugins whose displays opened.
        return {false, QString(), failures.message(source.arg(m_settings.platform) + QStringLiteral(": "))};
    }

    // Nothing named: Qt 5 on Linux opens X11, or Wayland first in a Wayland
    // session. The plugins whose displays were found to open are handed to
    // Qt in that order, so that it neither aborts on a dead first choice nor
    // misses a live Wayland display outside a Wayland session, and still
    // falls back to the second.
    DisplayChoice unnamed()
    {
        // Each kind of display is tried only when a variable says one exists; an inherited
        // WAYLAND_SOCKET also counts for Wayland.
        const bool x11 = !m_settings.display.isEmpty();
        const bool wayland = !m_settings.waylandDisplay.isEmpty() || m_settings.waylandSocket;
        if (!x11 && !wayland)
            return {false, QString(),
                    QStringLiteral("evrin-viewer: no display: neither DISPLAY nor WAYLAND_DISPLAY is set. Start the "
                                   "program in a desktop session, or set QT_QPA_PLATFORM (for example "
                                   "QT_QPA_PLATFORM=offscreen for a check without a screen).")};
        // XDG_SESSION_TYPE decides the order, compared without regard to case.
        const bool waylandFirst = m_settings.sessionType.compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0;
        Failures failures;
        QStringList opened;
        for (int pass = 0; pass < 2; ++pass) {
            // Pass 0 takes Wayland when waylandFirst and X11 otherwise, and pass 1 the other. With
            // both displays alive, a Wayland session gives "wayland;xcb" and any other session
            // gives "xcb;wayland".
            if ((pass == 0) == waylandFirst) {
                if (wayland && tryWayland(QStringLiteral("wayland"), failures))
                    opened << QStringLiteral("wayland");
            } else if (x11 && tryX11(failures)) {
                opened << QStringLiteral("xcb");
            }
        }
        // The choice fails only when nothing opened; if the second display works, the failures of
        // the first are dropped.
        if (opened.isEmpty())
            return {false, QString(), failures.message(QString())};
        return {true, opened.join(QLatin1Char(';')), QString()};
    }

private:
    const DisplaySettings &m_settings;
    DisplayProbe &m_probe;
    const QStringList m_plugins;
};

} // namespace

DisplayChoice chooseDisplay(const DisplaySettings &settings, DisplayProbe &probe)
{
    Decision decision(settings, probe);
    return settings.platform.trimmed().isEmpty() ? decision.unnamed() : decision.named();
}

// ---- the system's probe ----------------------------------------------------------

namespace {

using Clock = std::chrono::steady_clock;
// These bound each connect and the X server's set-up answer, so a hung server or a dead forwarding
// costs a few seconds instead of blocking startup.
constexpr std::chrono::seconds kConnectTimeout(3);
constexpr std::chrono::seconds kAnswerTimeout(3);

class Socket
{
public:
    // Owns one descriptor and closes it once. A move leaves the source at -1, and move assignment
    // swaps, so the old descriptor closes with the moved-from object.
    explicit Socket(int fd = -1) : m_fd(fd) {}
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    Socket(Socket &&other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Socket &operator=(Socket &&other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int fd() const { return m_fd; }

private:
    int m_fd;
};

int millisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A deadline already past gives 0, so poll returns at once instead of waiting without end as
    // it would for a negative value.
    return left > 0 ? int(left) : 0;
}

// Waits for `events` on fd until the deadline: 1 ready, 0 timed out, -1 error.
int waitFor(int fd, short events, Clock::time_point deadline)
{
    // A poll cut short by a signal is retried with the time left to the same deadline, so signals
    // neither end the wait early nor extend it.
    for (;;) {
        pollfd p = {fd, events, 0};
        const int n = ::poll(&p, 1, millisecondsLeft(deadline));
        if (n >= 0)
            return n > 0 ? 1 : 0;
        if (errno != EINTR)
            return -1;
    }
}

// A connected socket, or none with the reason in *error (ETIMEDOUT when the
// deadline passed).
Socket connectWithin(int domain, const sockaddr *address, socklen_t length, Clock::time_point deadline, int *error)
{
    // The socket is non-blocking so the deadline can bound connect; close-on-exec keeps it out of
    // child processes.
    Socket s(::socket(domain, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (s.fd() < 0) {
        *error = errno;
        return Socket();
    }
    if (::connect(s.fd(), address, length) == 0)
        return s;
    // EINPROGRESS is the usual result of a non-blocking connect, and EINTR also leaves the attempt
    // running, so both go on to wait for writability.
    if (errno != EINPROGRESS && errno != EINTR) {
        *error = errno;
        return Socket();
    }
    const int ready = waitFor(s.fd(), POLLOUT, deadline);
    if (ready <= 0) {
        *error = ready == 0 ? ETIMEDOUT : errno;
        return Socket();
    }
    // Writability only says the attempt ended; SO_ERROR tells whether it worked, for example
    // ECONNREFUSED for a socket file with no listener.
    int soError = 0;
    socklen_t size = sizeof soError;
    if (::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &soError, &size) != 0)
        soError = errno;
    if (soError != 0) {
        *error = soError;
        return Socket();
    }
    return s;
}

// Connects to a Unix socket, in the abstract name space when `abstract`.
Socket connectUnix(const QByteArray &path, bool abstract, Clock::time_point deadline, int *error)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    // An abstract name starts with a zero byte in sun_path, which the zeroed address already
    // holds, so the path is copied one byte in.
    const int offset = abstract ? 1 : 0;
    if (path.size() + offset >= int(sizeof address.sun_path)) {
        *error = ENAMETOOLONG;
        return Socket();
    }
    std::memcpy(address.sun_path + offset, path.constData(), size_t(path.size()));
    // The length covers exactly the name: an abstract name has no terminator, while a file path
    // adds its terminating zero. For "/tmp/.X11-unix/X0" (17 bytes), both forms give offsetof plus
    // 18.
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(offset + path.size()) + (abstract ? 0 : 1));
    return connectWithin(AF_UNIX, reinterpret_cast<const sockaddr *>(&address), length, deadline, error);
}

QString errorText(int error)
{
    // ETIMEDOUT comes from connectWithin's own deadline, so it is reported as the wait that
    // elapsed.
    if (error == ETIMEDOUT)
        return QStringLiteral("no answer within %1 seconds").arg(qint64(kConnectTimeout.count()));
    QString text = QString::fromLocal8Bit(std::strerror(error));
    // strerror's text starts with a capital; it is lowered because it follows a colon
    // mid-sentence.
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

// ---- X11 ----

// X authorization families (Xauth.h).
constexpr quint16 kFamilyInternet = 0;
constexpr quint16 kFamilyInternet6 = 6;
constexpr quint16 kFamilyLocal = 256;
constexpr quint16 kFamilyWild = 65535;

struct XAuthEntry
{
    QByteArray name;
    QByteArray data;
    bool unsupported = false; // an authorization this check does not speak
};

// The entry of the user's authority file that libxcb would send: the best
// of XDM-AUTHORIZATION-1 and MIT-MAGIC-COOKIE-1 for the server's address and
// display number, as libXau's XauGetBestAuthByAddr picks it.
XAuthEntry findAuthorization(quint16 family, const QByteArray &address, const QByteArray &number)
{
    // XAUTHORITY is used, else ~/.Xauthority. With no readable file the entry is empty, and the
    // handshake then sends no authorization.
    QByteArray file = qgetenv("XAUTHORITY");
    if (file.isEmpty()) {
        QByteArray home = qgetenv("HOME");
        if (home.isEmpty())
            return {};
        file = home + "/.Xauthority";
    }
    QFile f(QString::fromLocal8Bit(file));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Up to 1 MiB is read. Each record is a big-endian 16-bit family followed by four byte
    // strings, each with a 16-bit length in front, and a record cut short ends the scan.
    const QByteArray bytes = f.read(1 << 20);
    int at = 0;
    const auto u16 = [&bytes, &at](quint16 *value) {
        if (at + 2 > bytes.size())
            return false;
        *value = quint16((quint8(bytes[at]) << 8) | quint8(bytes[at + 1]));
        at += 2;
        return true;
    };
    const auto counted = [&bytes, &at, &u16](QByteArray *value) {
        quint16 length = 0;
        if (!u16(&length) || at + length > bytes.size())
            return false;
        *value = bytes.mid(at, length);
        at += length;
        return true;
    };
    XAuthEntry best;
    for (;;) {
        quint16 entryFamily = 0;
        QByteArray entryAddress, entryNumber, name, data;
        if (!u16(&entryFamily) || !counted(&entryAddress) || !counted(&entryNumber) || !counted(&name)
            || !counted(&data))
            break;
        // A wild family matches any address, and an empty display number matches any display.
        const bool addressMatches = entryFamily == kFamilyWild
                                    || (entryFamily == family && entryAddress == address);
        const bool numberMatches = entryNumber.isEmpty() || entryNumber == number;
        if (!addressMatches || !numberMatches)
            continue;
        // Wherever it appears, a matching XDM-AUTHORIZATION-1 makes the result unsupported;
        // otherwise the first matching MIT cookie is kept.
        if (name == "XDM-AUTHORIZATION-1")
            return {name, QByteArray(), true};
        if (name == "MIT-MAGIC-COOKIE-1" && best.name.isEmpty())
            best = {name, data, false};
    }
    return best;
}

QByteArray hostName()
{
    char name[256] = {};
    // One byte is held back from gethostname so the zeroed buffer stays terminated even for a
    // truncated name.
    if (::gethostname(name, sizeof name - 1) != 0)
        return QByteArray();
    return QByteArray(name);
}

void putCard16(QByteArray &out, quint16 value)
{
    out += char(value & 0xff); // the request says 'l': least significant byte first
    out += char(value >> 8);
}

// X protocol strings are padded with zeros to a multiple of 4 bytes.
void pad4(QByteArray &out)
{
    while (out.size() % 4)
        out += '\0';
}

// Reads exactly `size` bytes: 1 done, 0 the deadline passed, -1 the server
// closed the connection or the read failed.
int readAll(int fd, char *buffer, int size, Clock::time_point deadline)
{
    int got = 0;
    while (got < size) {
        // It waits before every recv, so the whole read shares one deadline; an EAGAIN after a
        // spurious wake-up goes back to poll.
        const int ready = waitFor(fd, POLLIN, deadline);
        if (ready <= 0)
            return ready;
        const ssize_t n = ::recv(fd, buffer + got, size_t(size - got), 0);
        if (n > 0)
            got += int(n);
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            return -1;
    }
    return 1;
}

QString silentServer()
{
    return QStringLiteral("the display does not answer (the X server took the connection but sent nothing within "
                          "%1 seconds)")
        .arg(qint64(kAnswerTimeout.count()));
}

// The screens a successful set-up reply lists, from the part after its
// 8-byte head: a count at byte 20 (after release, resource ids, motion
// buffer size, vendor length and request length). -1 when it cannot be read.
int screensOfSetup(int fd, int more, Clock::time_point deadline)
{
    // It needs more than 20 bytes after the head, reads 21, and takes the unsigned byte at offset
    // 20 as the screen count.
    constexpr int kCountAt = 20;
    if (more <= kCountAt)
        return -1;
    char fixed[kCountAt + 1];
    if (readAll(fd, fixed, sizeof fixed, deadline) != 1)
        return -1;
    return quint8(fixed[kCountAt]);
}

// The connection set-up of the X protocol: whether the server lets this
// client in with the authorization libxcb would send, and has the screen
// the name asks for.
DisplayProbeResult x11Handshake(int fd, quint16 family, const QByteArray &address, int number, qulonglong screen)
{
    // The cookie is looked up by the family and address the connection used and by the display
    // number as text, for example "0" for :0.
    const XAuthEntry auth = findAuthorization(family, address, QByteArray::number(number));
    if (auth.unsupported)
        return {DisplayProbeResult::Unknown, QStringLiteral("the display asks for XDM-AUTHORIZATION-1")};
    QByteArray request;
    // 'l' announces little-endian, which putCard16 follows, and the zero is an unused byte. Then
    // come major 11, minor 0, the name and data lengths and two unused bytes, a 12-byte head.
    request += 'l';
    request += '\0';
    putCard16(request, 11); // protocol 11.0
    putCard16(request, 0);
    putCard16(request, quint16(auth.name.size()));
    putCard16(request, quint16(auth.data.size()));
    putCard16(request, 0);
    request += auth.name;
    pad4(request);
    request += auth.data;
    pad4(request);

    // The answer deadline starts after the connect, so the set-up gets its own full timeout.
    const Clock::time_point deadline = Clock::now() + kAnswerTimeout;
    for (int sent = 0; sent < request.size();) {
        if (waitFor(fd, POLLOUT, deadline) <= 0)
            return {DisplayProbeResult::NoAnswer, silentServer()};
        // MSG_NOSIGNAL keeps a server that closed the connection from raising SIGPIPE, so the
        // failure comes back as an error.
        const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n > 0)
            sent += int(n);
        else if (errno != EINTR && errno != EAGAIN)
            return {DisplayProbeResult::NoServer, QStringLiteral("the connection was closed: ") + errorText(errno)};
    }
    char head[8];
    const int got = readAll(fd, head, sizeof head, deadline);
    if (got == 0)
        return {DisplayProbeResult::NoAnswer, silentServer()};
    if (got < 0)
        return {DisplayProbeResult::NoServer, QStringLiteral("the connection was closed without an answer")};
    // Byte 0 of the reply is 0 for Failed, 1 for Success and 2 for Authenticate.
    if (head[0] != 0 && head[0] != 1 && head[0] != 2)
        return {DisplayProbeResult::Unknown, QStringLiteral("an answer of an unknown kind")};
    // Every answer gives the length of what follows in 4-byte units; Failed
    // (0) carries the reason's length in byte 1, Authenticate (2) pads its
    // reason.
    const int more = 4 * ((quint8(head[7]) << 8) | quint8(head[6]));
    // The length in bytes 6 and 7 is little-endian because the request said 'l': 0x0A, 0x00 mean
    // 40 more bytes.
    if (head[0] == 1) {
        // Let in; a reply cut short leaves the screen to Qt.
        const int screens = screensOfSetup(fd, more, deadline);
        // A count that cannot be read, or a screen below the count, counts as opened; asking for
        // screen 1 on a one-screen server gives NoScreen with "only screen 0".
        if (screens < 0 || screen < qulonglong(screens))
            return {DisplayProbeResult::Opened, QString()};
        return {DisplayProbeResult::NoScreen,
                QStringLiteral("the X server has no screen %1, only %2").arg(screen)
                    .arg(screens == 0   ? QStringLiteral("none")
                         : screens == 1 ? QStringLiteral("screen 0")
                                        : QStringLiteral("screens 0 to %1").arg(screens - 1))};
    }
    // The rest is read for the refusal's reason; a failed or timed-out read leaves the reason
    // empty. Failed gives its reason's length in byte 1, so the padding is cut off, and
    // Authenticate's zero padding is removed from the text.
    QByteArray rest(more, '\0');
    if (more > 0 && readAll(fd, rest.data(), more, deadline) != 1)
        rest.clear();
    if (head[0] == 0)
        rest.truncate(quint8(head[1]));
    const QString why = QString::fromLatin1(rest).remove(QChar(0)).trimmed();
    return {DisplayProbeResult::Refused,
            QStringLiteral("the X server refused the connection") + (why.isEmpty() ? QString() : QStringLiteral(": ") + why)};
}

struct X11Name
{
    QByteArray protocol;
    QByteArray host;
    int number = 0;
    qulonglong screen = 0; // after the dot; 0 when there is none
};

// [protocol/][host]:number[.screen], as libxcb reads it.
DisplayProbeResult parseX11Name(const QString &display, X11Name *out)
{
    const QByteArray name = display.toLocal8Bit();
    const DisplayProbeResult bad = {DisplayProbeResult::BadName,
                                    QStringLiteral("not a display name of the form [host]:number[.screen]")};
    // The socket-path form is not probed here and is reported as Unknown rather than BadName.
    if (name.startsWith('/'))
        return {DisplayProbeResult::Unknown, QStringLiteral("a socket path")};
    // The last colon separates host from number, so "::1:0" keeps "::1" as host; a host ending in
    // ':' means a double colon before the number.
    const int colon = name.lastIndexOf(':');
    if (colon < 0)
        return bad;
    QByteArray host = name.left(colon);
    if (host.endsWith(':'))
        return {DisplayProbeResult::Unknown, QStringLiteral("a DECnet display")};
    const int slash = host.indexOf('/');
    if (slash >= 0) {
        out->protocol = host.left(slash);
        host = host.mid(slash + 1);
    }
    out->host = host;
    const QByteArray rest = name.mid(colon + 1);
    int i = 0;
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9')
        ++i;
    // The display number takes one to five digits. ":0.1" gives number 0 and screen 1, while ":0."
    // and ":0x" are bad names.
    if (i == 0 || i > 5)
        return bad;
    out->number = rest.left(i).toInt();
    if (i < rest.size()) {
        if (rest[i] != '.' || i + 1 == rest.size())
            return bad;
        for (int j = i + 1; j < rest.size(); ++j) {
            if (rest[j] < '0' || rest[j] > '9')
                return bad;
        }
        bool ok = false;
        const qulonglong screen = rest.mid(i + 1).toULongLong(&ok);
        // Too long to be a number is past any server's screens too.
        out->screen = ok ? screen : ~0ULL;
    }
    return {DisplayProbeResult::Opened, QString()};
}

bool isLoopback(const sockaddr *address)
{
    if (address->sa_family == AF_INET)
        return ntohl(reinterpret_cast<const sockaddr_in *>(address)->sin_addr.s_addr) == INADDR_LOOPBACK;
    if (address->sa_family == AF_INET6)
        return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr);
    return false;
}

DisplayProbeResult openX11Tcp(const X11Name &x, const QByteArray &host, Clock::time_point deadline)
{
    // X servers listen on TCP port 6000 plus the display number, so :1 is port 6001.
    const int port = 6000 + x.number;
    addrinfo hints = {};
    hints.ai_socktype = SOCK_STREAM;
    // The inet/ and inet6/ prefixes restrict the address family; tcp/ or no prefix tries both.
    hints.ai_family = x.protocol == "inet" ? AF_INET : x.protocol == "inet6" ? AF_INET6 : AF_UNSPEC;
    addrinfo *found = nullptr;
    const int rc = ::getaddrinfo(host.constData(), QByteArray::number(port).constData(), &hints, &found);
    if (rc != 0)
        return {DisplayProbeResult::NoServer,
                QStringLiteral("cannot find the host %1: %2").arg(QString::fromLocal8Bit(host),
                                                                  QString::fromLocal8Bit(::gai_strerror(rc)))};
    int error = ECONNREFUSED;
    DisplayProbeResult result;
    bool connected = false;
    // Addresses are tried in getaddrinfo's order until one connects. Only that one gets the
    // handshake, and its result is returned even when it is a refusal.
    for (addrinfo *a = found; a && !connected; a = a->ai_next) {
        Socket s = connectWithin(a->ai_family, a->ai_addr, a->ai_addrlen, deadline, &error);
        if (s.fd() < 0)
            continue;
        connected = true;
        // libxcb sends the local cookie to a server on this machine.
        quint16 family = kFamilyLocal;
        QByteArray address = hostName();
        // A remote server's cookie is matched by its raw address: 4 bytes for IPv4, 16 for IPv6,
        // and the last 4 bytes of a v4-mapped address as IPv4.
        if (!isLoopback(a->ai_addr)) {
            if (a->ai_family == AF_INET) {
                family = kFamilyInternet;
                address = QByteArray(reinterpret_cast<const char *>(&reinterpret_cast<sockaddr_in *>(a->ai_addr)->sin_addr), 4);
            } else {
                const in6_addr &a6 = reinterpret_cast<sockaddr_in6 *>(a->ai_addr)->sin6_addr;
                const bool mapped = IN6_IS_ADDR_V4MAPPED(&a6);
                family = mapped ? kFamilyInternet : kFamilyInternet6;
                address = QByteArray(reinterpret_cast<const char *>(&a6) + (mapped ? 12 : 0), mapped ? 4 : 16);
            }
        }
        result = x11Handshake(s.fd(), family, address, x.number, x.screen);
    }
    ::freeaddrinfo(found);
    if (connected)
        return result;
    // error holds the failure of the last address tried, or ECONNREFUSED when getaddrinfo listed
    // none.
    return {DisplayProbeResult::NoServer,
            QStringLiteral("%1 (%2 port %3)").arg(errorText(error), QString::fromLocal8Bit(host)).arg(port)};
}

DisplayProbeResult openX11Display(const QString &display)
{
    X11Name x;
    const DisplayProbeResult parsed = parseX11Name(display, &x);
    if (parsed.status != DisplayProbeResult::Opened)
        return parsed;
    const Clock::time_point deadline = Clock::now() + kConnectTimeout;
    // An empty host, "unix" as host or "unix/" as protocol means a local socket.
    const bool unixSocket = x.protocol == "unix" || x.host.isEmpty() || x.host == "unix";
    if (!unixSocket) {
        if (!x.protocol.isEmpty() && x.protocol != "tcp" && x.protocol != "inet" && x.protocol != "inet6")
            return {DisplayProbeResult::Unknown, QStringLiteral("the protocol %1").arg(QString::fromLocal8Bit(x.protocol))};
        return openX11Tcp(x, x.host, deadline);
    }
    // As libxcb: the abstract socket, the socket file, then TCP on this machine.
    const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(x.number);
    int error = 0;
    Socket s = connectUnix(path, true, deadline, &error);
    if (s.fd() < 0)
        s = connectUnix(path, false, deadline, &error);
    if (s.fd() >= 0)
        return x11Handshake(s.fd(), kFamilyLocal, hostName(), x.number, x.screen);
    // The TCP fallback applies only to a bare ":N"; its result replaces the socket error unless it
    // found no server either.
    if (x.protocol.isEmpty() && x.host.isEmpty()) {
        const DisplayProbeResult tcp = openX11Tcp(x, "localhost", deadline);
        if (tcp.status != DisplayProbeResult::NoServer)
            return tcp;
    }
    // ENOENT from the socket-file attempt means no such file exists, so no server has created it.
    if (error == ENOENT)
        return {DisplayProbeResult::NoServer,
                QStringLiteral("no X server runs there (there is no %1)").arg(QString::fromLocal8Bit(path))};
    return {DisplayProbeResult::NoServer, QStringLiteral("%1 (%2)").arg(errorText(error), QString::fromLocal8Bit(path))};
}

// ---- Wayland ----

DisplayProbeResult openWaylandDisplay(const QString &display)
{
    QByteArray path = display.toLocal8Bit();
    // A relative name is taken inside XDG_RUNTIME_DIR, and an absolute one is used as it is.
    if (!path.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return {DisplayProbeResult::NoServer, QStringLiteral("XDG_RUNTIME_DIR, the folder of its socket, is not set")};
        path = runtime + '/' + path;
    }
    int error = 0;
    // A connection is enough: a compositor listening on the socket counts as open, and no protocol
    // is spoken.
    const Socket s = connectUnix(path, false, Clock::now() + kConnectTimeout, &error);
    if (s.fd() >= 0)
        return {DisplayProbeResult::Opened, QString()};
    if (error == ENOENT)
        return {DisplayProbeResult::NoServer,
                QStringLiteral("no Wayland compositor runs there (there is no %1)").arg(QString::fromLocal8Bit(path))};
    return {DisplayProbeResult::NoServer, QStringLiteral("%1 (%2)").arg(errorText(error), QString::fromLocal8Bit(path))};
}

class SystemDisplayProbe : public DisplayProbe
{
public:
    QStringList platformPlugins(const QStringList &folders) override
    {
        QStringList keys;
        for (const QString &folder : folders) {
            const QDir dir(folder);
            // Only *.so files are read. A file counts when its IID names QPlatformIntegration, and
            // its lowercased Keys are the names that -platform and QT_QPA_PLATFORM use.
            for (const QFileInfo &file : dir.entryInfoList({QStringLiteral("*.so")}, QDir::Files, QDir::Name)) {
                // Read from the file's metadata; nothing is loaded.
                const QJsonObject meta = QPluginLoader(file.absoluteFilePath()).metaData();
                if (!meta.value(QLatin1String("IID")).toString().contains(QLatin1String("QPA.QPlatformIntegration")))
                    continue;
                for (const QJsonValue &key : meta.value(QLatin1String("MetaData")).toObject().value(QLatin1String("Keys")).toArray())
                    keys << key.toString().toLower();
            }
        }
        // Keys are made unique and sorted so that messages list each one once, in a stable order.
        keys.removeDuplicates();
        keys.sort();
        return keys;
    }
    DisplayProbeResult openX11(const QString &display) override { return openX11Display(display); }
    DisplayProbeResult openWayland(const QString &display) override { return openWaylandDisplay(display); }
};

} // namespace

DisplayProbe &systemDisplayProbe()
{
    // One probe serves the whole process; it holds no state between calls.
    static SystemDisplayProbe probe;
    return probe;
}

} // namespace platform
