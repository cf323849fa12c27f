/*
 * Checks the serial side of the platform layer: which device a port number names, a port talking
 * over a pseudo-terminal both ways, the texts for a device that cannot be opened, and the
 * replaceable clocks. Lookup, explicit device and clock are set through free functions, and each
 * test sets them back.
 */
#include "platform/clock.h"
#include "platform/serialport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

TEST(SerialPortDevice, ExplicitChoiceThenSettingThenTheSystemsNthPort)
{
    const QStringList system = platform::systemSerialPorts();
    EXPECT_TRUE(std::is_sorted(system.begin(), system.end()));

    // The lookup answers only for port 2, with blanks around the device that must be trimmed; port
    // 3 gets an explicit device.
    platform::setSerialPortSettingLookup([](int n) { return n == 2 ? QStringLiteral(" /dev/ttyUSB7 ") : QString(); });
    platform::setSerialPortDevice(3, QStringLiteral("/dev/pts/99"));
    EXPECT_EQ(platform::serialPortDevice(3), QStringLiteral("/dev/pts/99"));
    EXPECT_EQ(platform::serialPortDevice(2), QStringLiteral("/dev/ttyUSB7"));
    // Without a choice or a setting, port n is entry n-1 of the sorted system list. Zero and
    // negative numbers name nothing, and value() gives an empty string past the end.
    EXPECT_EQ(platform::serialPortDevice(1), system.value(0));
    EXPECT_EQ(platform::serialPortDevice(0), QString());
    EXPECT_EQ(platform::serialPortDevice(-5), QString());
    EXPECT_EQ(platform::serialPortDevice(100000), system.value(99999));

    // With both cleared, port 2 falls back to the system's second port.
    platform::setSerialPortDevice(3, QString());
    platform::setSerialPortSettingLookup(nullptr);
    EXPECT_EQ(platform::serialPortDevice(2), system.value(1));
}

// The port on a pseudo-terminal: bytes both ways, and no failure reported for
// the modem lines a pseudo-terminal does not have.
TEST(QtSerialPort, TalksOverAPseudoTerminalWithoutComplaints)
{
    int master = -1, slave = -1;
    char name[128] = {};
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    // Raw mode keeps the slave from echoing or translating bytes, so the master sees exactly what
    // was written.
    termios t;
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);

    QStringList failures;
    QByteArray received;
    {
        platform::QtSerialPort port;
        port.onError = [&](const QString &call) { failures.append(call); };
        port.onBytes = [&](const char *b, int n) { received.append(b, n); };
        platform::SerialSettings settings;
        settings.baudRate = 115200;
        ASSERT_TRUE(port.open(QString::fromLocal8Bit(name), settings));
        EXPECT_TRUE(port.write(QByteArray::fromHex("02 31")));
        QElapsedTimer timer;
        timer.start();
        QByteArray atMaster;
        // The test runs Qt's event loop itself while polling the master, for at most a minute.
        while (atMaster.size() < 2 && timer.elapsed() < 60000) {
            QCoreApplication::processEvents();
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 5) > 0) {
                char buf[16];
                const ssize_t n = read(master, buf, sizeof buf);
                if (n > 0)
                    atMaster.append(buf, int(n));
            }
        }
        EXPECT_EQ(atMaster, QByteArray::fromHex("0231"));
        ASSERT_EQ(write(master, "\x06\x07", 2), 2);
        while (received.size() < 2 && timer.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_EQ(received, QByteArray("\x06\x07"));
        port.close();
    }
    // A pseudo-terminal has no modem lines, so any failure reported while the port was open fails
    // the test.
    EXPECT_TRUE(failures.isEmpty()) << failures.join(", ").toStdString();

    platform::QtSerialPort missing;
    missing.onError = [&](const QString &call) { failures.append(call); };
    EXPECT_FALSE(missing.open(QStringLiteral("/nonexistent/tty"), platform::SerialSettings()));
    EXPECT_FALSE(missing.open(QString(), platform::SerialSettings()));
    EXPECT_EQ(failures, QStringList({QStringLiteral("cannot open /nonexistent/tty: ")
                                         + QString::fromLocal8Bit(std::strerror(ENOENT)),
                                     QStringLiteral("cannot open the port: no device is named for it")}));
    close(master);
    close(slave);
}

TEST(MonotonicClock, ScaledAndSteppingClocks)
{
    // A minute on a clock a thousand times faster is 60 ms of real time; at
    // the real pace it would be a whole minute, beyond any loaded machine.
    platform::ScaledClock fast(1000);
    QElapsedTimer t;
    t.start();
    const qint64 start = fast.milliseconds();
    fast.sleep(60000);
    EXPECT_GE(fast.milliseconds() - start, 60000);
    EXPECT_LT(t.elapsed(), 30000);

    // Each reading advances the clock by 2: the first reading gives 2, then 2+100+2 = 104, then
    // 104+2 = 106, since a negative sleep adds nothing.
    platform::SteppingClock stepping(2);
    EXPECT_EQ(stepping.milliseconds(), 2);
    stepping.sleep(100);
    EXPECT_EQ(stepping.milliseconds(), 104);
    stepping.sleep(-5);
    EXPECT_EQ(stepping.milliseconds(), 106);

    platform::setMonotonicClock(&stepping);
    EXPECT_EQ(&platform::monotonicClock(), &stepping);
    platform::setMonotonicClock(nullptr);
    EXPECT_NE(&platform::monotonicClock(), &stepping);
}

} // namespace
