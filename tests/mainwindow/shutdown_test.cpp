/*
 * Tests what the main window does as it closes and is destroyed: which settings go back into the
 * ini file and in what form, how dialog places and the compress action are kept, how failed writes
 * of the settings or of the graphic configuration are reported, and how running worker threads are
 * stopped and waited for. Each window test writes an ini through the fixture, starts a window,
 * then reads the entries back with iniValue or iniEntries once the window is gone. close() runs
 * the closing steps (hiding tracking dialogs, stopping workers), while resetting the pointer
 * destroys the window, and the settings and graphic configuration are on disk only after that.
 * RunningWorkers is also tested on its own: add with or without an abort callback,
 * abortAllAndWait, count, isBusy and remove.
 */
#include "mainwindow_fixture.h"

#include "common/diskfaults.h"
#include "plot/graphicconfig.h"

#include <QAction>
#include <QDialog>
#include <QTemporaryDir>

#include <atomic>

namespace {

// The keys the window writes back at exit; every one except ExplorerPath must come back non-empty,
// because an empty ExplorerPath is stored as it was read.
const char *const kWrittenKeys[] = {
    "ExplorerPath", "ImportLogFilePath", "ImportLogFileDestPath", "CompressMeasFilePath", "LogFileFilter",
    "MergeLogFilePath", "MergeLogFileDestPath", "ImportCSVPath", "ImportCSVDestPath", "ImportASCPath",
    "ImportASCDestPath", "ImportDBCPath", "ExportPDFDestPath", "ExportPNGDestPath", "ExportReportDestPath",
    "ExportCSVDestPath", "ExportDIADemDestPath", "ExportASCDestPath", "EvrinRecSelected", "OnLineDBCPath",
    "OnLineExportPath", "OnLineExportFileName", "OnLineFileSize", "AutomaticLogCreation", "MeanWinX",
    "MeanWinY", "TrackSingleWinX", "TrackSingleWinY", "TrackAllWinX", "TrackAllWinY"};

// Seeds the shipped settings with empty, absent, out-of-range and non-ASCII values, then checks
// after a start and exit that no key was added or lost, that the line order is kept, and that each
// seeded key holds its expected written form.
TEST_F(MainWindowTest, SettingsAreWrittenBackAtExit)
{
    QByteArray ini = shippedIni();
    ini = withSetting(ini, "ExplorerPath", "");
    ini = withSetting(ini, "ImportLogFilePath", "/data/M\xE4rz");
    // A null value leaves the key out of the file, and it stays out after exit, as the "<absent>"
    // expectation for ImportCSVPath shows.
    ini = withSetting(ini, "ImportCSVPath", nullptr);
    // Written back as "1": any non-zero value counts as on. Likewise "abc" for LogFileFilter and
    // an empty OnLineFileSize both come back as "0".
    ini = withSetting(ini, "AutomaticLogCreation", "5");
    ini = withSetting(ini, "LogFileFilter", "abc");
    ini = withSetting(ini, "EvrinRecSelected", "3");
    ini = withSetting(ini, "OnLineFileSize", "");
    ini = withSetting(ini, "ChannelColor_3", "#123456");
    ini = withSetting(ini, "JumpLevelDecision", "");
    writeIni(ini);
    // Key and value pairs in file order, so the count and the key at each position can be compared
    // after exit.
    const auto before = iniEntries();

    auto w = start();
    ASSERT_FALSE(w->startupFailed());
    // close() first so the closing steps run, then reset() destroys the window; only after that
    // are the settings on disk.
    w->close();
    w.reset();

    const auto after = iniEntries();
    ASSERT_EQ(after.size(), before.size()) << "keys were added or lost";
    for (int i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].first, before[i].first) << "line order changed at " << i;

    struct Expect { const char *key; QString value; };
    const Expect expected[] = {
        {"ExplorerPath", QString()},                          // empty reads as "C:\" and stays as stored
        {"ImportLogFilePath", QString::fromLatin1("/data/M\xE4rz")},
        {"ImportLogFileDestPath", QStringLiteral("C:\\")},
        {"AutomaticLogCreation", QStringLiteral("1")},
        {"LogFileFilter", QStringLiteral("0")},
        {"EvrinRecSelected", QStringLiteral("3")},
        {"OnLineFileSize", QStringLiteral("0")},
        {"OnLineExportFileName", QStringLiteral("OnlineTrace")},
        {"ChannelColor_3", QStringLiteral("#123456")},        // read, never written
        {"JumpLevelDecision", QString()},
        {"ImportCSVPath", QStringLiteral("<absent>")},
    };
    for (const Expect &e : expected)
        EXPECT_EQ(iniValue(QLatin1String(e.key)), e.value) << e.key;
    // Checks the raw bytes: the path keeps its single non-ASCII byte and the line ends in CR LF,
    // so the file is read and written in Latin-1 with Windows line ends.
    EXPECT_TRUE(testutil::readFile(iniPath()).contains("ImportLogFilePath=/data/M\xE4rz\r\n"));
    for (const char *key : kWrittenKeys) {
        if (qstrcmp(key, "ExplorerPath") != 0)
            EXPECT_NE(iniValue(QLatin1String(key)), QString()) << key;
    }
}

// All three X keys get one value and all three Y keys another. With one monitor, X=-20 resets both
// to 0/0. Two monitors, an uncountable monitor count (-1) or a negative Y alone keep the values.
// Values that are not numbers ("" and "x") come back as 0/0.
TEST_F(MainWindowTest, RemotePositionsAreClampedToASingleMonitor)
{
    struct Case { int monitors; const char *x; const char *y; const char *expectX; const char *expectY; };
    const Case cases[] = {
        {1, "-20", "300", "0", "0"},
        {2, "-20", "300", "-20", "300"},
        {1, "20", "-300", "20", "-300"},
        {-1, "-20", "300", "-20", "300"}, // monitors could not be counted
        {1, "", "x", "0", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.monitors) + " monitors, " + c.x + "/" + c.y);
        QByteArray ini = shippedIni();
        for (const char *key : {"MeanWinX", "TrackAllWinX", "TrackSingleWinX"})
            ini = withSetting(ini, key, c.x);
        for (const char *key : {"MeanWinY", "TrackAllWinY", "TrackSingleWinY"})
            ini = withSetting(ini, key, c.y);
        writeIni(ini);
        // Reports c.monitors as the monitor count; it is installed before start() so the window
        // sees it when it reads the stored places.
        platform::FixedMonitorInfo count(c.monitors);
        platform::setMonitorInfo(&count);

        auto w = start();
        ASSERT_FALSE(w->startupFailed());
        w.reset(); // no close event: the positions go back as they were read

        for (const char *key : {"MeanWinX", "TrackAllWinX", "TrackSingleWinX"})
            EXPECT_EQ(iniValue(QLatin1String(key)), QLatin1String(c.expectX)) << key;
        for (const char *key : {"MeanWinY", "TrackAllWinY", "TrackSingleWinY"})
            EXPECT_EQ(iniValue(QLatin1String(key)), QLatin1String(c.expectY)) << key;
    }
}

// Registers three shown dialogs as the tracking dialogs, closes the window, and expects the single
// and all-curves dialogs hidden, the mean dialog still shown, and all three places written at
// exit.
TEST_F(MainWindowTest, ClosingRemembersShownDialogsAndClosesTheTrackingOnes)
{
    auto w = start();
    // Children of the window, as the analysis slots make them.
    auto *one = new QDialog(w.get());
    auto *all = new QDialog(w.get());
    auto *mean = new QDialog(w.get());
    one->move(11, 12);
    all->move(21, 22);
    mean->move(-31, 32);
    for (QDialog *d : {one, all, mean})
        d->show();
    MainWindowProbe::setTrackingDialogs(*w, one, all, mean);

    // A place is kept without the window manager's frame, as it is restored.
    const QPoint onePlace = one->geometry().topLeft(), allPlace = all->geometry().topLeft(),
                 meanPlace = mean->geometry().topLeft();
    w->close();
    EXPECT_FALSE(one->isVisible());
    EXPECT_FALSE(all->isVisible());
    EXPECT_TRUE(mean->isVisible()) << "the mean dialog stays open";
    // The window's dialog pointers are cleared before it is destroyed, so the places checked below
    // must have been taken during close().
    MainWindowProbe::setTrackingDialogs(*w, nullptr, nullptr, nullptr);
    w.reset();

    EXPECT_EQ(iniValue(QStringLiteral("TrackSingleWinX")), QString::number(onePlace.x()));
    EXPECT_EQ(iniValue(QStringLiteral("TrackSingleWinY")), QString::number(onePlace.y()));
    EXPECT_EQ(iniValue(QStringLiteral("TrackAllWinX")), QString::number(allPlace.x()));
    EXPECT_EQ(iniValue(QStringLiteral("TrackAllWinY")), QString::number(allPlace.y()));
    EXPECT_EQ(iniValue(QStringLiteral("MeanWinX")), QString::number(meanPlace.x()));
    EXPECT_EQ(iniValue(QStringLiteral("MeanWinY")), QString::number(meanPlace.y()));
}

// The shipped value is "0" and the action starts unchecked, so trigger() turns it on; destruction
// alone, with no close(), writes "1".
TEST_F(MainWindowTest, CompressActionStateIsWrittenBack)
{
    auto w = start();
    QAction *compress = w->findChild<QAction *>(QStringLiteral("actionCompress"));
    ASSERT_FALSE(compress->isChecked());
    compress->trigger();
    w.reset();
    EXPECT_EQ(iniValue(QStringLiteral("AutomaticLogCreation")), QStringLiteral("1"));
}

// A graphic configuration whose write() counts each call through the test's counter and always
// reports failure, without calling the base write.
class FailingConfig : public GraphicConfig
{
public:
    explicit FailingConfig(int *writes) : GraphicConfig(QStringLiteral("/nowhere")), m_writes(writes) {}
    bool write() override
    {
        ++*m_writes;
        return false;
    }

private:
    // Points at a counter owned by the test, which must outlive this object.
    int *m_writes;
};

// Expects one write attempt, one message box giving the title and the text, and the settings still
// saved despite the failed configuration write.
TEST_F(MainWindowTest, FailedGraphicConfigWriteAtExitIsReportedOnceAndShutDownGoesOn)
{
    int writes = 0;
    auto w = start();
    // A setting that differs from the shipped one, so that only a save shows it.
    ASSERT_EQ(iniValue(QStringLiteral("AutomaticLogCreation")), QStringLiteral("0"));
    w->findChild<QAction *>(QStringLiteral("actionCompress"))->trigger();
    MainWindowProbe::setGraphicConfig(*w, new FailingConfig(&writes));
    // Collects each message box shown as a "title | text" string in seen.
    MessageBoxCloser closer;
    w.reset();
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(closer.seen, QStringList{QStringLiteral("Graphic configuration | ") +
                                       QStringLiteral("The graphic configuration of the recording could not be saved.")});
    EXPECT_EQ(iniValue(QStringLiteral("AutomaticLogCreation")), QStringLiteral("1")) << "settings not saved";
}

// A disk that takes nothing more at exit: the settings and the graphic
// configuration keep their old bytes, and each failure is shown with its file.
TEST_F(MainWindowTest, AFullDiskAtExitKeepsSettingsAndConfigAndNamesBoth)
{
    auto w = start();
    ASSERT_FALSE(w->startupFailed());
    w->findChild<QAction *>(QStringLiteral("actionCompress"))->trigger();
    // Taken after the compress change, which is not saved yet, so equal bytes after exit show that
    // the settings file was not written.
    const QByteArray ini = testutil::readFile(iniPath());
    QTemporaryDir recording;
    auto *config = new GraphicConfig(recording.path());
    config->addChannel(0, 100, -1, 1, QStringLiteral("Current"), QStringLiteral("#ff0000"));
    // Writes Config.ini once for real to get known bytes; the name change that follows gives the
    // exit a reason to write again.
    ASSERT_TRUE(config->write());
    const QByteArray configBytes = testutil::readFile(recording.filePath(QStringLiteral("Config.ini")));
    config->setGraphicName(QStringLiteral("changed"));
    MainWindowProbe::setGraphicConfig(*w, config);
    MessageBoxCloser closer;
    {
        // While this object lives, writes take no bytes; it goes out of scope before the files are
        // read back.
        testutil::ShortWriteDisk full(0);
        w.reset();
    }
    // Two boxes in this order: the settings file first, then the graphic configuration.
    ASSERT_EQ(closer.seen.size(), 2) << closer.seen.join(QStringLiteral(" || ")).toStdString();
    EXPECT_TRUE(closer.seen[0].contains(QStringLiteral("EvrinViewer.ini"))) << closer.seen[0].toStdString();
    EXPECT_TRUE(closer.seen[1].contains(QStringLiteral("Config.ini"))) << closer.seen[1].toStdString();
    EXPECT_EQ(testutil::readFile(iniPath()), ini);
    EXPECT_EQ(testutil::readFile(recording.filePath(QStringLiteral("Config.ini"))), configBytes);
}

// A job that runs until it is asked to stop.
class EndlessWorker : public QThread
{
public:
    // Set from the abort callback on another thread while run() polls it every 2 ms.
    std::atomic<bool> abort{false};
    // Set only after the 30 ms finishing pause, so a test can tell whether a wait covered the
    // whole end of the run.
    std::atomic<bool> ended{false};

protected:
    void run() override
    {
        while (!abort.load())
            msleep(2);
        msleep(30); // finishing takes a moment
        ended.store(true);
    }
};

TEST_F(MainWindowTest, ClosingAbortsRunningWorkersAndWaitsForThem)
{
    auto w = start();
    EndlessWorker worker;
    EndlessWorker unregistered;
    // Registers the thread with its abort callback; isBusy() is false until the thread is started,
    // so busy means a registered thread is running.
    w->runningWorkers().add(&worker, [&worker] { worker.abort.store(true); });
    EXPECT_FALSE(w->runningWorkers().isBusy()) << "not started yet";
    worker.start();
    EXPECT_TRUE(w->runningWorkers().isBusy());

    // ended being true right after close() shows that closing waited through the worker's 30 ms
    // finishing pause, not just for the abort flag.
    w->close();
    EXPECT_TRUE(worker.ended.load()) << "the window closed before the worker ended";
    EXPECT_TRUE(worker.isFinished());
    EXPECT_FALSE(w->runningWorkers().isBusy());
    (void)unregistered;
}

// A worker deleted by its own finished slot must drop out of the registry without remove(), so
// count() becomes 0.
TEST(RunningWorkers, AWorkerDeletedWhileWaitedForDropsOut)
{
    RunningWorkers workers;
    auto *worker = new EndlessWorker;
    // The finish slot deletes its worker, as the job slots do.
    QObject::connect(worker, &QThread::finished, worker, [worker] { delete worker; }, Qt::QueuedConnection);
    workers.add(worker, [worker] { worker->abort.store(true); });
    worker->start();
    workers.abortAllAndWait();
    // Runs the queued delete if the wait has not already handled it.
    QCoreApplication::processEvents();
    EXPECT_EQ(workers.count(), 0);
    EXPECT_FALSE(workers.isBusy());
}

// Stopped, it reports its end to the window's thread and ends at once.
class ReportingWorker : public QThread
{
public:
    std::atomic<bool> abort{false};
    // Created in the test's thread, so calls queued to it from run() are handled only when that
    // thread handles events.
    QObject receiver;
    int reported = 0;

protected:
    void run() override
    {
        while (!abort.load())
            msleep(1);
        // Posted from the worker thread just before it ends; reported is already 1 after
        // abortAllAndWait, so the wait handles posted events after the thread has finished.
        QMetaObject::invokeMethod(&receiver, [this] { ++reported; }, Qt::QueuedConnection);
    }
};

// The finish a worker queued just before it ended is handled before the wait
// returns: the caller (the window closing) relies on its slot having run.
TEST(RunningWorkers, TheLastReportOfAStoppedWorkerArrivesBeforeTheWaitEnds)
{
    // Repeated five times because the post and the thread's end can happen in either order.
    for (int run = 0; run < 5; ++run) {
        RunningWorkers workers;
        ReportingWorker worker;
        workers.add(&worker, [&worker] { worker.abort.store(true); });
        worker.start();
        workers.abortAllAndWait();
        EXPECT_EQ(worker.reported, 1) << "run " << run;
        EXPECT_FALSE(workers.isBusy());
    }
}

// Without an abort callback, add only registers the thread. The flag is set before start, so the
// worker ends on its own, and abortAllAndWait still waits for it; remove() then unregisters it.
TEST(RunningWorkers, AWorkerWithoutAbortIsWaitedFor)
{
    RunningWorkers workers;
    EndlessWorker worker;
    worker.abort.store(true);
    workers.add(&worker);
    worker.start();
    workers.abortAllAndWait();
    EXPECT_TRUE(worker.ended.load());
    workers.remove(&worker);
    EXPECT_EQ(workers.count(), 0);
}

} // namespace
