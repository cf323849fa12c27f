// A logout (SIGTERM) or the end of a forwarded session (SIGHUP) ends two
// windows of the program on one settings file: each takes its normal way out
// and what it changed in the session reaches the file, also from a window
// that waits in a box.
#include "mainwindow_fixture.h"

#include <QElapsedTimer>
#include <QProcess>

#include <csignal>
#include <memory>

TEST_F(MainWindowTest, ASessionEndedBySignalKeepsTheSettingsOfEachWindow)
{
    struct Case
    {
        int signal;
        bool secondWaitsInABox;
    };
    const Case cases[] = {{SIGTERM, false}, {SIGHUP, false}, {SIGTERM, true}, {SIGHUP, true}};
    const QByteArray shipped = shippedIni();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << strsignal(c.signal) << (c.secondWaitsInABox ? ", one window in a box" : ""));
        writeIni(shipped);
        const int entries = iniEntries().size();
        // One changes a setting its close writes back and one it holds; the
        // other a setting of its own.
        const QStringList first = {base.path(), QStringLiteral("/srv/first"), QStringLiteral("MaxLineLogFile=777")};
        QStringList second = {base.path(), QStringLiteral("-"), QStringLiteral("ScrollLogOn=0")};
        if (c.secondWaitsInABox)
            second << QStringLiteral("--box");
        std::unique_ptr<QProcess> windows[2];
        int i = 0;
        for (const QStringList &arguments : {first, second}) {
            auto &w = windows[i++];
            w = std::make_unique<QProcess>();
            w->setProcessChannelMode(QProcess::SeparateChannels);
            w->start(QStringLiteral(EVRIN_SETTINGS_WINDOW), arguments);
            ASSERT_TRUE(w->waitForStarted(60000));
        }
        for (auto &w : windows) {
            QElapsedTimer t;
            t.start();
            while (!w->canReadLine() && w->state() == QProcess::Running && t.elapsed() < 120000)
                w->waitForReadyRead(1000);
            ASSERT_EQ(w->readLine(), QByteArray("ready\n")) << w->readAllStandardError().toStdString();
        }
        // Before the signals: nothing of the session is in the file yet.
        EXPECT_EQ(iniValue(QStringLiteral("MaxLineLogFile")), QStringLiteral("5000"));
        // At once, as a session's end sends them.
        for (auto &w : windows)
            ASSERT_EQ(::kill(pid_t(w->processId()), c.signal), 0);
        for (auto &w : windows) {
            const bool ended = w->waitForFinished(120000);
            if (!ended) {
                w->kill();
                w->waitForFinished();
            }
            const std::string err = w->readAllStandardError().toStdString();
            ASSERT_TRUE(ended) << err;
            EXPECT_EQ(w->exitStatus(), QProcess::NormalExit) << err;
            EXPECT_EQ(w->exitCode(), 0) << err;
        }
        EXPECT_EQ(iniValue(QStringLiteral("ExplorerPath")), QStringLiteral("/srv/first"));
        EXPECT_EQ(iniValue(QStringLiteral("MaxLineLogFile")), QStringLiteral("777"));
        EXPECT_EQ(iniValue(QStringLiteral("ScrollLogOn")), QStringLiteral("0"));
        // Nothing else moved, and no temporary was left.
        EXPECT_EQ(iniEntries().size(), entries);
        for (const QString &name : QDir(base.path() + QStringLiteral("/Ini")).entryList(QDir::Files | QDir::Hidden))
            EXPECT_FALSE(name.startsWith(QLatin1String(".evrin-new-"))) << name.toStdString();
    }
}
