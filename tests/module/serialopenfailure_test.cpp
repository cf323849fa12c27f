// A module port that does not open: the link keeps why, prints it in our own
// words, and the configuration dialog's message gives the system's reason and,
// only for a device of the serial users' group the user is not in, what to do.
#include "core/translation.h"
#include "module/cmcomlink.h"
#include "module/configdialog.h"
#include "moduletestsupport.h"
#include "simmodule.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

using moduletest::SIM_PORT;

// Turns an errno value into the C library's message in the local 8-bit encoding. The expectations
// compare both the stored reason and the printed lines against this text.
QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Answers the platform's device-permission queries with values the test sets. Every device reports
// EACCES, and the group, the process membership and the user listing decide which hint, if any,
// the link and the dialog produce.
class FakeAccess : public platform::SerialDeviceAccess
{
public:
    QString group = QStringLiteral("dialout");
    bool inProcess = false;
    bool listed = false;
    int accessError(const QString &) override { return EACCES; }
    QString deviceGroup(const QString &) override { return group; }
    QString userName() override { return QStringLiteral("tester"); }
    bool processHasGroup(const QString &) override { return inProcess; }
    bool userListedInGroup(const QString &, const QString &) override { return listed; }
};

// What the program prints while it lives.
std::mutex g_linesLock;
QStringList g_lines;
// Message handler installed for each test. The lock lets a line logged on another thread be
// recorded without racing takeLines.
void keepLine(QtMsgType, const QMessageLogContext &, const QString &text)
{
    std::lock_guard<std::mutex> lock(g_linesLock);
    g_lines << text;
}

class SerialOpenFailureTest : public ::testing::Test
{
protected:
    // The English language file is loaded once per process through the function-local static, and
    // every later test reuses that result.
    void SetUp() override
    {
        static const bool english = loadLanguageFile(QStringLiteral(EVRIN_DIST_DIR "/Lang/LANG_ENG.txt")) == 0;
        ASSERT_TRUE(english);
        platform::setSerialDeviceAccess(&access);
        platform::setSerialPortDevice(SIM_PORT, QStringLiteral("/dev/ttyUSB0"));
        // Each port made by the factory reads openError when it is created, so a test can change
        // openError between opens and the next Open fails or succeeds with it.
        platform::setSerialPortFactory([this] {
            auto port = std::make_unique<platform::ScriptedSerialPort>(nullptr);
            port->setOpenError(openError);
            return port;
        });
        // The previous handler is kept so TearDown can put it back.
        m_previous = qInstallMessageHandler(keepLine);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order, so no later test inherits the scripted ports, the device
        // path or the fake access.
        qInstallMessageHandler(m_previous);
        platform::setSerialPortFactory(nullptr);
        platform::setSerialPortDevice(SIM_PORT, QString());
        platform::setSerialDeviceAccess(nullptr);
    }
    // Returns and empties the captured lines, so each check sees only what was printed since the
    // previous call.
    static QStringList takeLines()
    {
        std::lock_guard<std::mutex> lock(g_linesLock);
        QStringList lines = g_lines;
        g_lines.clear();
        return lines;
    }

    FakeAccess access;
    // Starts as ENOENT. Setting it to 0 lets the next open succeed, as the loop does after each
    // failure.
    int openError = ENOENT;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

TEST_F(SerialOpenFailureTest, TheLinkKeepsAndPrintsTheReasonAndTheMessageHintsOnlyWhereItApplies)
{
    const QString hint = QStringLiteral("Your user is not in the group dialout, which may use serial devices: an "
                                        "administrator can add you (sudo adduser tester dialout), then log in again.");
    struct Case
    {
        const char *what;
        int error;
        const char *group;
        bool inProcess, listed;
        // Only the rows whose hint key is not null expect a hint in the dialog's message.
        const char *hintKey; // nullptr: no hint
        const char *printedGroupLine;
    };
    // Only EACCES rows where the process lacks the group and the group is dialout or uucp get a
    // hint. For example, the uucp row has listed true and inProcess false, so it expects the
    // LOGIN_AGAIN key and a printed line ending in "(added, but not in this session yet)". The
    // root, already-in-group and EBUSY rows expect no hint.
    const Case cases[] = {
        {"no such device", ENOENT, "dialout", false, false, nullptr, nullptr},
        {"not in dialout", EACCES, "dialout", false, false, "Tk:Evrin-Viewer:SERIAL_GROUP_HINT",
         "Serial link: the user tester is not in the group dialout, which may use serial devices"},
        {"added to uucp, not yet in this session", EACCES, "uucp", false, true,
         "Tk:Evrin-Viewer:SERIAL_GROUP_LOGIN_AGAIN",
         "Serial link: the user tester is not in the group uucp, which may use serial devices (added, but not in "
         "this session yet)"},
        {"in the group already", EACCES, "dialout", true, true, nullptr, nullptr},
        {"a root-only device", EACCES, "root", false, false, nullptr, nullptr},
        {"held by another program", EBUSY, "dialout", false, false, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        openError = c.error;
        access.group = QString::fromLatin1(c.group);
        access.inProcess = c.inProcess;
        access.listed = c.listed;
        // Drops lines left over from earlier cases.
        takeLines();
        CMComLink link;
        link.setReportFailures(false);
        // Open returns 0 when the device does not open and 1 when it does.
        EXPECT_EQ(link.Open(SIM_PORT), 0);
        EXPECT_FALSE(link.isConnected());
        const platform::SerialOpenFailure f = link.openFailure();
        EXPECT_EQ(f.error, c.error);
        EXPECT_EQ(f.reason, systemText(c.error));
        const QString opened = QStringLiteral("cannot open /dev/ttyUSB0: ") + systemText(c.error);
        EXPECT_EQ(link.lastFailure(), opened);
        // The link prints exactly one line with the reason, plus the group line only when the row
        // names one.
        QStringList expectedLines{QStringLiteral("Serial link: ") + opened};
        if (c.printedGroupLine)
            expectedLines << QString::fromLatin1(c.printedGroupLine);
        EXPECT_EQ(takeLines(), expectedLines);

        // The translated hint takes the group first and the user name second, and follows the
        // system reason after a blank line.
        const QString message = ConfigDialog::serialOpenFailureText(f, QStringLiteral("/dev/ttyUSB0"), 3);
        QString expected = QStringLiteral("The serial device /dev/ttyUSB0 of port 3 cannot be opened: %1.")
                               .arg(systemText(c.error));
        if (c.hintKey)
            expected += QStringLiteral("\n\n")
                + translateText(c.hintKey).arg(QString::fromLatin1(c.group), QStringLiteral("tester"));
        EXPECT_EQ(message, expected);
        // For an unlisted dialout user, the translated hint must equal this literal English text,
        // which checks the language file's wording itself.
        if (c.hintKey && QLatin1String(c.group) == QLatin1String("dialout") && !c.listed)
            EXPECT_TRUE(message.endsWith(hint)) << message.toStdString();

        // A later open that succeeds leaves nothing of it.
        openError = 0;
        // A successful open must clear both the structured failure and the text.
        EXPECT_EQ(link.Open(SIM_PORT), 1);
        EXPECT_FALSE(link.openFailure().isSet());
        EXPECT_TRUE(link.lastFailure().isEmpty());
        link.Close();
    }
}

// A device lost while open (the far end of the pseudo-terminal gone) is
// printed once, with the device and the system's reason.
TEST_F(SerialOpenFailureTest, ALostDeviceIsPrintedOnceInOurOwnWords)
{
    // With the scripted factory cleared, the link opens the simulated module's pseudo-terminal
    // slave.
    platform::setSerialPortFactory(nullptr);
    SimModule sim;
    ASSERT_TRUE(sim.ok());
    platform::setSerialPortDevice(SIM_PORT, sim.slavePath());
    CMComLink link;
    link.setReportFailures(false);
    ASSERT_EQ(link.Open(SIM_PORT), 1);
    takeLines();
    // Closing the master side is the loss. The loop pumps events for up to 60 s so the link can
    // notice it.
    sim.unplug();
    QElapsedTimer t;
    t.start();
    while (!link.isLost() && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(link.isLost());
    char bytes[] = "abc";
    // A write after the loss must not print a second line.
    link.WriteBuffer(bytes, 3, 0);
    const QStringList lines = takeLines();
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    const QString prefix = QStringLiteral("Serial link: cannot read from %1: ").arg(sim.slavePath());
    EXPECT_TRUE(lines[0].startsWith(prefix)) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" - the device is gone, the port is closed")))
        << lines[0].toStdString();
    // The suffix " - the device is gone, the port is closed" is 41 characters, so a longer line
    // has a non-empty reason between the prefix and the suffix.
    EXPECT_GT(lines[0].size(), prefix.size() + 41) << "the reason is there";
    EXPECT_TRUE(link.lastFailure().startsWith(QStringLiteral("cannot read from %1: ").arg(sim.slavePath())));
    link.Close();
}
