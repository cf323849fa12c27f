// The built program started on displays it cannot open and on a real X
// server (Xvfb).
#include "common/testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

const char kProgram[] = EVRIN_RUNTIME_DIR "/evrin-viewer";

struct ProgramRun
{
    int exitCode = -1;
    bool crashed = false;
    QString err;
};

// The program with a clean display environment plus `env`, quitting at
// once should it start.
ProgramRun runProgram(const QString &program, const QStringList &env, const QString &home)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE",
                             "XAUTHORITY", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        e.remove(QLatin1String(name));
    e.insert(QStringLiteral("HOME"), home);
    e.insert(QStringLiteral("EVRIN_VIEWER_QUIT_AFTER_START"), QStringLiteral("1"));
    for (const QString &pair : env)
        e.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    QProcess p;
    p.setProcessEnvironment(e);
    p.start(program, QStringList());
    ProgramRun run;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        run.err = QStringLiteral("did not end within 60 s");
        return run;
    }
    run.crashed = p.exitStatus() != QProcess::NormalExit;
    run.exitCode = p.exitCode();
    run.err = QString::fromLocal8Bit(p.readAllStandardError());
    return run;
}

// A display number with no X server's socket or lock file, from `from` on.
int freeDisplayNumber(int from)
{
    for (int n = from; n < from + 50; ++n) {
        if (!QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
            && !QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            return n;
    }
    return -1;
}

// An X server that takes connections and never answers: a listening
// abstract socket of a free display number that nobody accepts on.
class SilentXServer
{
public:
    SilentXServer()
    {
        for (int n = freeDisplayNumber(120); n > 0 && n < 170 && m_fd < 0; ++n) {
            m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un a = {};
            a.sun_family = AF_UNIX;
            const QByteArray path = "/tmp/.X11-unix/X" + QByteArray::number(n);
            std::memcpy(a.sun_path + 1, path.constData(), size_t(path.size()));
            const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(path.size()));
            if (::bind(m_fd, reinterpret_cast<sockaddr *>(&a), length) == 0 && ::listen(m_fd, 8) == 0) {
                display = QStringLiteral(":%1").arg(n);
            } else {
                ::close(m_fd);
                m_fd = -1;
            }
        }
    }
    ~SilentXServer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SilentXServer(const SilentXServer &) = delete;
    SilentXServer &operator=(const SilentXServer &) = delete;
    QString display; // empty when no number was free

private:
    int m_fd = -1;
};

// The program with the runtime files it needs, copied into `folder`, so that
// a start writes nothing into the build.
QString copyProgram(const QString &folder)
{
    const QDir runtime(QStringLiteral(EVRIN_RUNTIME_DIR));
    if (!QFile::copy(runtime.filePath(QStringLiteral("evrin-viewer")), folder + QStringLiteral("/evrin-viewer")))
        return QString();
    for (const QString &sub : {QStringLiteral("Ini"), QStringLiteral("Lang"), QStringLiteral("Config")}) {
        QDir().mkpath(folder + QLatin1Char('/') + sub);
        for (const QString &name : QDir(runtime.filePath(sub)).entryList(QDir::Files))
            QFile::copy(runtime.filePath(sub + QLatin1Char('/') + name), folder + QLatin1Char('/') + sub + QLatin1Char('/') + name);
    }
    return folder + QStringLiteral("/evrin-viewer");
}

// A home folder and a copy of the program in app/, both below `folder`.
QString programBesideHome(const QString &folder)
{
    QDir().mkpath(folder + QStringLiteral("/home"));
    QDir().mkpath(folder + QStringLiteral("/app"));
    return copyProgram(folder + QStringLiteral("/app"));
}

// Xvfb on a display it chooses itself (-displayfd), stopped at the end.
class Xvfb
{
public:
    explicit Xvfb(const QStringList &extra = {})
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        m_process.start(xvfb, QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                          QStringLiteral("1024x768x24")}
                                  + extra);
        QByteArray out;
        while (!out.contains('\n') && m_process.waitForReadyRead(60000))
            out += m_process.readAllStandardOutput();
        bool ok = false;
        const int n = out.trimmed().toInt(&ok);
        if (ok)
            display = QStringLiteral(":%1").arg(n);
    }
    ~Xvfb()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished();
        }
    }
    static bool installed() { return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty(); }
    QString display; // empty when it did not start

private:
    QProcess m_process;
};

// Under the sanitizers, for a program on X11: libxkbcommon-x11 strndup()s
// reply bytes that end without a NUL, which the strict string checks take
// for an overflow, and the X11 plugin keeps what it allocated until exit.
QString x11SanitizerOptions()
{
    return QStringLiteral("ASAN_OPTIONS=") + qEnvironmentVariable("ASAN_OPTIONS")
           + QStringLiteral(":strict_string_checks=0:detect_leaks=0");
}

#define EVRIN_REQUIRE_XVFB()                                                                                     \
    if (!Xvfb::installed())                                                                                    \
    GTEST_SKIP() << "Xvfb is not installed (Debian package xvfb): the start on a real X server is not tested"

} // namespace

TEST(StartupDisplay, ADisplayThatCannotBeOpenedIsSaidAndEndsWithOneNotQtsAbort)
{
    ASSERT_TRUE(QFileInfo(QLatin1String(kProgram)).isExecutable()) << kProgram;
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const int dead = freeDisplayNumber(97);
    ASSERT_GT(dead, 0);
    const QString deadDisplay = QStringLiteral(":%1").arg(dead);
    const SilentXServer silent;
    ASSERT_FALSE(silent.display.isEmpty()) << "no free display number for a silent server";
    struct Case
    {
        QStringList env;
        QString said;
    };
    const Case cases[] = {
        {{QStringLiteral("DISPLAY=") + deadDisplay},
         QStringLiteral("evrin-viewer: cannot open the display %1 (DISPLAY): ").arg(deadDisplay)},
        // Qt would wait for its answer without end, also when told to quit after the start.
        {{QStringLiteral("DISPLAY=") + silent.display},
         QStringLiteral("evrin-viewer: cannot open the display %1 (DISPLAY): the display does not answer").arg(silent.display)},
        // Wayland alone: whether Qt has the plugin or not, no abort.
        {{QStringLiteral("WAYLAND_DISPLAY=evrin-no-compositor"), QStringLiteral("XDG_RUNTIME_DIR=") + home.path()},
         QStringLiteral("evrin-viewer: cannot open the display evrin-no-compositor (WAYLAND_DISPLAY): ")},
        {{QStringLiteral("QT_QPA_PLATFORM=evrin-none")},
         QStringLiteral("evrin-viewer: QT_QPA_PLATFORM=evrin-none: the Qt platform plugin \"evrin-none\" is not installed. Installed: ")},
        // Nothing set at all: as before.
        {{}, QStringLiteral("evrin-viewer: no display: neither DISPLAY nor WAYLAND_DISPLAY is set.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.env.join(QLatin1Char(' ')).toStdString());
        const ProgramRun run = runProgram(QLatin1String(kProgram), c.env, home.path());
        EXPECT_FALSE(run.crashed) << run.err.toStdString();
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith(c.said)) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QLatin1String("Reinstalling"))) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QLatin1String("could not connect to display"))) << "Qt was reached";
    }
}

TEST(StartupDisplay, OnARealXServerTheWindowIsReached)
{
    EVRIN_REQUIRE_XVFB();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = programBesideHome(dir.path());
    ASSERT_FALSE(program.isEmpty());
    Xvfb x;
    ASSERT_FALSE(x.display.isEmpty()) << "Xvfb did not start";
    const QString x11Sanitizer = x11SanitizerOptions();
    const ProgramRun run = runProgram(program, {QStringLiteral("DISPLAY=") + x.display, x11Sanitizer}, dir.path() + QStringLiteral("/home"));
    EXPECT_FALSE(run.crashed) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QLatin1String("cannot open"))) << run.err.toStdString();
    // The start wrote the user's action log: the window was made.
    EXPECT_TRUE(QFileInfo::exists(dir.path() + QStringLiteral("/home/.local/share/Tarvik/Evrin-Viewer/LogFile/EvrinViewer_0.txt")))
        << run.err.toStdString();
}

TEST(StartupDisplay, AScreenTheXServerLacksIsSaidNotQtsAbort)
{
    EVRIN_REQUIRE_XVFB();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = programBesideHome(dir.path());
    ASSERT_FALSE(program.isEmpty());
    Xvfb x; // one screen
    ASSERT_FALSE(x.display.isEmpty()) << "Xvfb did not start";
    const QString display = x.display + QStringLiteral(".1");
    const ProgramRun run = runProgram(program, {QStringLiteral("DISPLAY=") + display, x11SanitizerOptions()},
                                      dir.path() + QStringLiteral("/home"));
    EXPECT_FALSE(run.crashed) << run.err.toStdString();
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("evrin-viewer: cannot open the display %1 (DISPLAY): the X server "
                                                  "has no screen 1, only screen 0. ")
                                       .arg(display)))
        << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QLatin1String("could not connect to display"))) << "Qt was reached";
}

TEST(StartupDisplay, AnXServerThatTurnsTheUserAwayIsSaidAndItsCookieLetsIn)
{
    EVRIN_REQUIRE_XVFB();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = programBesideHome(dir.path());
    ASSERT_FALSE(program.isEmpty());
    // An authority file with one cookie of this machine for any display.
    QByteArray cookie(16, '\0');
    for (char &b : cookie)
        b = char(QRandomGenerator::global()->bounded(256));
    const auto counted = [](const QByteArray &v) { return QByteArray(1, char(v.size() >> 8)) + char(v.size() & 0xff) + v; };
    const QString authority = dir.path() + QStringLiteral("/Xauthority");
    ASSERT_TRUE(testutil::writeFile(authority, QByteArray::fromHex("0100") + counted(QSysInfo::machineHostName().toLocal8Bit())
                                                   + counted("") + counted("MIT-MAGIC-COOKIE-1") + counted(cookie)));
    Xvfb x({QStringLiteral("-auth"), authority});
    ASSERT_FALSE(x.display.isEmpty()) << "Xvfb did not start";
    const QString x11Sanitizer = x11SanitizerOptions();
    const QString home = dir.path() + QStringLiteral("/home");

    // As after su: the user's own authority file (none here) has no cookie.
    ProgramRun run = runProgram(program, {QStringLiteral("DISPLAY=") + x.display, x11Sanitizer}, home);
    EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("evrin-viewer: cannot open the display %1 (DISPLAY): the X server "
                                                  "refused the connection")
                                       .arg(x.display)))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QLatin1String("xauth"))) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QLatin1String("Reinstalling"))) << run.err.toStdString();

    run = runProgram(program, {QStringLiteral("DISPLAY=") + x.display, QStringLiteral("XAUTHORITY=") + authority, x11Sanitizer},
                     home);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
}
