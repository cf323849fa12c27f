// A serial device that does not open is explained: the system's reason and,
// when the device is for a group of serial users the user is not in, that
// group and the user's name, so that the message can say what to do.
#include "platform/serialport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The system as a table row sees it.
class FakeAccess : public platform::SerialDeviceAccess
{
public:
    QString group;
    bool inProcess = false;
    bool listed = false;
    int access = EACCES;
    int accessError(const QString &) override { return access; }
    QString deviceGroup(const QString &) override { return group; }
    QString userName() override { return QStringLiteral("tester"); }
    bool processHasGroup(const QString &g) override { return inProcess && g == group; }
    bool userListedInGroup(const QString &user, const QString &g) override
    {
        return listed && user == QLatin1String("tester") && g == group;
    }
};

struct UseAccess
{
    explicit UseAccess(platform::SerialDeviceAccess *a) { platform::setSerialDeviceAccess(a); }
    ~UseAccess() { platform::setSerialDeviceAccess(nullptr); }
};

} // namespace

TEST(SerialOpenFailure, TheReasonAlwaysTheGroupOnlyWhereJoiningItHelps)
{
    struct Case
    {
        const char *what;
        int error;
        const char *group;    // the device's
        bool inProcess;       // the process carries that group
        bool listed;          // the group database lists the user in it
        const char *wanted;   // the group the failure names ("" none)
        bool afterLogin;
    };
    const Case cases[] = {
        {"no such device", ENOENT, "dialout", false, false, "", false},
        {"not in dialout", EACCES, "dialout", false, false, "dialout", false},
        {"not in uucp", EACCES, "uucp", false, false, "uucp", false},
        {"EPERM as EACCES", EPERM, "dialout", false, false, "dialout", false},
        {"added, session older", EACCES, "dialout", false, true, "dialout", true},
        {"in the group: mode lacks it", EACCES, "dialout", true, true, "", false},
        {"root's device", EACCES, "root", false, false, "", false},
        {"a terminal's group", EACCES, "tty", false, false, "", false},
        {"group unknown", EACCES, "", false, false, "", false},
        {"held by another program", EBUSY, "dialout", false, false, "", false},
    };
    FakeAccess access;
    UseAccess use(&access);
    const QString device = QStringLiteral("/dev/ttyUSB0");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        access.group = QString::fromLatin1(c.group);
        access.inProcess = c.inProcess;
        access.listed = c.listed;
        const platform::SerialOpenFailure f = platform::explainSerialOpenFailure(device, c.error);
        EXPECT_EQ(f.device, device);
        EXPECT_EQ(f.error, c.error);
        EXPECT_EQ(f.reason, systemText(c.error));
        EXPECT_EQ(f.text(), QStringLiteral("cannot open /dev/ttyUSB0: ") + systemText(c.error));
        EXPECT_EQ(f.group, QString::fromLatin1(c.wanted));
        EXPECT_EQ(f.user, f.group.isEmpty() ? QString() : QStringLiteral("tester"));
        EXPECT_EQ(f.groupAfterLogin, c.afterLogin);
    }

    // A reason given is kept; no device is said as such.
    EXPECT_EQ(platform::explainSerialOpenFailure(device, 0, QStringLiteral("odd")).text(),
              QStringLiteral("cannot open /dev/ttyUSB0: odd"));
    const platform::SerialOpenFailure none = platform::explainSerialOpenFailure(QString(), ENOENT);
    EXPECT_TRUE(none.group.isEmpty());
    EXPECT_EQ(none.text(), QStringLiteral("cannot open the port: no device is named for it"));
}

// The same through QSerialPort on devices that are there or not: Qt names a
// locked device and a forbidden one alike, the port tells them apart.
TEST(SerialOpenFailure, QtPortTellsMissingBusyAndForbiddenApart)
{
    QStringList told;
    platform::QtSerialPort missing;
    missing.onError = [&](const QString &text) { told << text; };
    EXPECT_FALSE(missing.open(QStringLiteral("/nonexistent/ttyUSB9"), platform::SerialSettings()));
    EXPECT_EQ(missing.openFailure().error, ENOENT);
    EXPECT_TRUE(missing.openFailure().group.isEmpty());
    EXPECT_EQ(told, QStringList{QStringLiteral("cannot open /nonexistent/ttyUSB9: ") + systemText(ENOENT)});

    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    const QString pty = QString::fromLocal8Bit(name);
    {
        platform::QtSerialPort first;
        ASSERT_TRUE(first.open(pty, platform::SerialSettings()));
        EXPECT_FALSE(first.openFailure().isSet());
        // Held by another port: busy, whatever the device's group, no hint.
        FakeAccess access;
        access.group = QStringLiteral("dialout");
        access.access = 0;
        UseAccess use(&access);
        platform::QtSerialPort second;
        told.clear();
        second.onError = [&](const QString &text) { told << text; };
        EXPECT_FALSE(second.open(pty, platform::SerialSettings()));
        EXPECT_EQ(second.openFailure().error, EBUSY);
        EXPECT_EQ(second.openFailure().reason, systemText(EBUSY));
        EXPECT_TRUE(second.openFailure().group.isEmpty());
        EXPECT_EQ(told, QStringList{QStringLiteral("cannot open %1: %2").arg(pty, systemText(EBUSY))});
        first.close();
    }
    // The port opens again once the first let it go.
    platform::QtSerialPort again;
    EXPECT_TRUE(again.open(pty, platform::SerialSettings()));
    again.close();
    close(master);
    close(slave);
}

namespace {

struct ChildOpen
{
    bool ran = false;
    int error = 0;
    QString group, user, text;
};

// Opens `device` through QtSerialPort in a child that runs as nobody, without
// supplementary groups; what it found comes back through a pipe.
ChildOpen openAsNobody(const QString &device)
{
    ChildOpen out;
    const passwd *nobody = getpwnam("nobody");
    if (!nobody)
        return out;
    const uid_t uid = nobody->pw_uid;
    const gid_t gid = nobody->pw_gid;
    int fds[2];
    if (pipe(fds) != 0)
        return out;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        QByteArray reply = "0";
        if (setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0) {
            platform::QtSerialPort port;
            QString text;
            port.onError = [&](const QString &t) { text = t; };
            port.open(device, platform::SerialSettings());
            const platform::SerialOpenFailure &f = port.openFailure();
            reply = QByteArray::number(f.error) + '\n' + f.group.toUtf8() + '\n' + f.user.toUtf8() + '\n'
                + text.toUtf8();
        }
        const ssize_t written = write(fds[1], reply.constData(), size_t(reply.size()));
        _exit(written == reply.size() ? 0 : 1);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return out;
    }
    QByteArray reply;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 60000) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        reply.append(buffer, int(n));
    }
    close(fds[0]);
    if (timer.elapsed() >= 60000)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    const QList<QByteArray> parts = reply.split('\n');
    if (parts.size() < 4)
        return out;
    out.ran = true;
    out.error = parts[0].toInt();
    out.group = QString::fromUtf8(parts[1]);
    out.user = QString::fromUtf8(parts[2]);
    out.text = QString::fromUtf8(parts[3]);
    return out;
}

} // namespace

// A real device the user may not open: only a device of the dialout group
// brings the group into it. Needs root to hand the pseudo-terminal over and to
// become nobody.
TEST(SerialOpenFailure, ADialoutDeviceAnotherUserMayNotOpenNamesTheGroup)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the device away";
    // getgrnam's answer lives until the next call: the numbers are kept.
    const group *found = getgrnam("dialout");
    const gid_t dialout = found ? found->gr_gid : gid_t(-1);
    found = getgrnam("tty");
    const gid_t tty = found ? found->gr_gid : gid_t(-1);
    if (dialout == gid_t(-1) || tty == gid_t(-1) || !getpwnam("nobody"))
        GTEST_SKIP() << "no dialout or tty group, or no user nobody";
    struct Case
    {
        const char *what;
        gid_t gid;
        mode_t mode;
        int error;
        const char *wanted;
    };
    const Case cases[] = {
        {"dialout 660", dialout, 0660, EACCES, "dialout"},
        {"tty 620", tty, 0620, EACCES, ""},
        {"dialout 666", dialout, 0666, 0, ""}, // opens
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int master = -1, slave = -1;
        char name[128] = {};
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        ASSERT_EQ(chown(name, 0, c.gid), 0);
        ASSERT_EQ(chmod(name, c.mode), 0);
        const QString device = QString::fromLocal8Bit(name);
        const ChildOpen r = openAsNobody(device);
        ASSERT_TRUE(r.ran);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.group, QString::fromLatin1(c.wanted));
        EXPECT_EQ(r.user, r.group.isEmpty() ? QString() : QStringLiteral("nobody"));
        EXPECT_EQ(r.text, c.error ? QStringLiteral("cannot open %1: %2").arg(device, systemText(c.error)) : QString());
        close(master);
        close(slave);
    }
}
