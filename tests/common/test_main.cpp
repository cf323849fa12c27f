#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QThread>
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/locale.h"
#include "platform/pathencoding.h"

namespace {

// A window started in German makes German the default locale of the
// process; the next test starts with the C locale again, whatever ran
// before it and whatever the environment's locale is.
class DefaultLocaleReset : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo &) override { QLocale::setDefault(QLocale::c()); }
};

// The name of a thread of this process ("comm"): Qt names the threads it
// starts, a thread started otherwise keeps the name of the program.
QByteArray threadName(const QString &task)
{
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
    return comm.open(QIODevice::ReadOnly) ? comm.readAll() : QByteArray();
}

// Qt's threads end detached: the pools let theirs go when the application
// ends, and they may still be ending then. One still ending when Qt's own
// statics go at exit never gives its thread data back, and the leak check
// reports it. Waits until no thread Qt started is left (at most 30 s: one
// that stays is no reason to fail the tests that ran).
void waitForQtThreadsToEnd()
{
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QByteArray program = threadName(self);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000) {
        bool left = false;
        for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QByteArray name = threadName(task);
            left = left || (task != self && !name.isEmpty() && name != program);
        }
        if (!left)
            return;
        QThread::msleep(2);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", "UTC");
    platform::setupPathEncoding();
    ::testing::InitGoogleTest(&argc, argv);
    int rc = 0;
    {
        QApplication app(argc, argv);
        platform::setupNumericLocale();
        ::testing::UnitTest::GetInstance()->listeners().Append(new DefaultLocaleReset);
        rc = RUN_ALL_TESTS();
    }
    waitForQtThreadsToEnd();
    // ctest counts a group as skipped by this line only: gtest's own summary
    // ("0 tests passed") also stands above a run whose every test failed.
    const ::testing::UnitTest &run = *::testing::UnitTest::GetInstance();
    if (rc == 0 && run.skipped_test_count() > 0 && run.successful_test_count() == 0 && run.failed_test_count() == 0)
        std::printf("EVRIN: every test of this run was skipped\n");
    return rc;
}
