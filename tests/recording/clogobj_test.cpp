/*
 * Tests the import worker CLogObj and the Record.dat index that RecordingOutput writes. Raw logs
 * are built with RawLogWriter, saved in a temporary folder and fed to the worker's raw-log job.
 * Most tests call runJob() on the test thread, so the worker's signals reach each QSignalSpy at
 * once. One test starts the worker's own thread instead and answers its overlap question across
 * threads. The index test writes samples straight through RecordingOutput and compares the channel
 * sections with text built by section().
 */
#include "recording/import/clogobj.h"
#include "common/rawlogfile.h"
#include "recording/format/rawlogwriter.h"
#include "recording/output/recordingoutput.h"
#include "recordingtestutil.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace recording;

namespace {

const QStringList kWords = rectest::columnWords();

// The raw-log job as the import sets it up, without the pause at its end.
void setUpRawLogJob(CLogObj &worker, const QString &logPath, const QString &destination)
{
    // Job slot 0 with the raw-log kind; the language given here becomes the Lang entry that the
    // threaded test finds at the top of Record.dat.
    worker.setJob(0, logPath, CLogObj::RawLogJob);
    worker.setDestination(destination);
    worker.setColumnNames(kWords);
    worker.setLanguage("GER");
    worker.setFinishPause(0);
}

// A saved log, a destination folder, and the raw-log job from one to the other.
struct SavedLogJob
{
    // Members are destroyed in reverse order, so the worker goes before the two folders whose
    // paths it holds.
    QTemporaryDir logDir;
    rectest::Folder folder;
    CLogObj worker;

    // False when the log could not be saved.
    bool setUp(const RawLogWriter &log)
    {
        // The log gets a fixed name inside its own temporary folder; a failed save is returned
        // rather than asserted, because ASSERT_* needs a function that returns void.
        const QString logPath = logDir.filePath("EVREC.LOG");
        if (!testutil::saveRawLog(log, logPath))
            return false;
        setUpRawLogJob(worker, logPath, folder.path());
        return true;
    }
};

// A log of one channel counting up from 0, one sample per tick.
RawLogWriter countingLog(int samples)
{
    RawLogWriter w;
    w.time(2013, 7, 4, 9, 5, 0);
    for (int i = 0; i < samples; ++i)
        w.sample(0, i, 0, std::uint32_t(i));
    return w;
}

// The sections "Record.dat" gets for one channel of n samples.
QByteArray indexAfter(std::int64_t samples)
{
    // Each call has its own folder and output object, so the cases of TrueCountsOfEveryLevel share
    // no parts.
    rectest::Folder folder;
    RecordingOutput out;
    out.setDestination(folder.path());
    out.units[0] = "A";
    out.names[0] = "Current";
    out.sections[0] = "CHANNEL_0";
    // Time one is i, time two is 1e9 + i and the value cycles through 0..999; the sections
    // compared depend only on the line count.
    for (std::int64_t i = 0; i < samples; ++i)
        out.addSample(0, double(i), 1e9 + double(i), double(i % 1000), 0);
    // The writers are closed before the index is written, so the part counts it records are final.
    out.closeChannelWriters();
    out.writeRecordDat("ENG");
    const QByteArray all = folder.read("Record.dat");
    // Keeps everything from the channel section on and cuts the language section ahead of it.
    return all.mid(all.indexOf("[CHANNEL_0]"));
}

QByteArray section(int level, std::int64_t parts, std::int64_t lines)
{
    // Expected text of one level's section: CRLF line ends, a blank line closing it, and the fixed
    // name and unit that indexAfter gives channel 0.
    return QStringLiteral("[CHANNEL_0]\r\nLevelNum=%1\r\nIndexNum=%2\r\nLines=%3\r\nName=Current\r\nUnit=Current [A]\r\n\r\n")
        .arg(level)
        .arg(parts)
        .arg(lines)
        .toLatin1();
}

} // namespace

// The index carries the true line and part counts of every level.
TEST(RecordDat, TrueCountsOfEveryLevel)
{
    // A part holds at most 65535 lines: 65535 lines fit in one part, 65536 need two, and 1000000
    // need ceil(1000000 / 65535) = 16.
    EXPECT_EQ(indexAfter(5), section(0, 1, 5));
    EXPECT_EQ(indexAfter(65535), section(0, 1, 65535));
    EXPECT_EQ(indexAfter(65536), section(0, 2, 65536));
    EXPECT_EQ(indexAfter(100000), section(0, 2, 100000));
    // As these cases show, a level 1 appears once level 0 passes 100000 lines and holds roughly
    // 0.1176 of the lines below it. So 100001 gives 11764, and 1000000 gives 117640, which itself
    // passes 100000 and adds a level 2 of 13838 lines in one part.
    EXPECT_EQ(indexAfter(100001), section(0, 2, 100001) + section(1, 1, 11764));
    EXPECT_EQ(indexAfter(1000000), section(0, 16, 1000000) + section(1, 2, 117640) + section(2, 1, 13838));
}

TEST(CLogObj, RawLogJobOnItsThreadWithTheOverlapQuestion)
{
    // The second time stamp lies before the first, so the job asks how to place the overlapping
    // data.
    RawLogWriter w;
    w.time(2013, 7, 4, 9, 5, 0);
    w.scale(0, 1, 1000, "A");
    w.sample(0, 1, 0, 10 * 32768);
    w.time(2013, 7, 4, 9, 0, 0);
    w.sample(0, 2, 0, 32768);
    SavedLogJob job;
    ASSERT_TRUE(job.setUp(w));
    CLogObj &worker = job.worker;
    const rectest::Folder &folder = job.folder;
    QStringList asked;
    QObject gui;
    // BlockingQueuedConnection runs the answer on the test thread and holds the worker until it
    // returns, so the new base time is set before the job goes on. The event loop spun by
    // finished.wait below is what delivers the call; without it the worker would stay blocked.
    QObject::connect(&worker, &CLogObj::sendErrorMsg, &gui,
                     [&](const QString &latest, const QString &next) {
                         asked << latest << next;
                         // The new base is 60 s past the base that the first line counts from
                         // (time one 10, time two 1372928710), so the second sample lands at time
                         // two 1372928761.
                         worker.setBaseTime(1372928700.0 + 60);
                     },
                     Qt::BlockingQueuedConnection);
    QSignalSpy started(&worker, &CLogObj::startingImport);
    QSignalSpy finished(&worker, &CLogObj::finished);
    QSignalSpy closeAll(&worker, &CLogObj::closeAll);
    QSignalSpy saveReg(&worker, &CLogObj::saveReg);
    // start() runs the job on the worker's own thread; wait() joins that thread before the results
    // are read.
    worker.start();
    ASSERT_TRUE(finished.wait(120000));
    worker.wait();

    EXPECT_EQ(started.size(), 1);
    // Both finish flags are false: neither the writer nor the reading failed.
    EXPECT_EQ(finished.at(0).at(0).toBool(), false);
    EXPECT_EQ(finished.at(0).at(1).toBool(), false);
    EXPECT_EQ(worker.importResult(), 0);
    // The question carries the latest time so far and the time of the next sample, in unpadded
    // date-time form.
    EXPECT_EQ(asked, QStringList({"2013-7-4 9:5:10", "2013-7-4 9:0:1"}));
    EXPECT_EQ(folder.lines("CHANNEL_0.0_0"),
              QByteArrayList({"10.00000000000\t1372928710.000000000000\t0.001000\t0",
                              "-299.00000000000\t1372928761.000000000000\t0.002000\t0"}));
    EXPECT_TRUE(folder.read("Record.dat").startsWith("[Language]\r\nLang=GER\r\n"));

    // The progress signals keep a fixed count and order. closeAll comes 32 times, its first
    // argument climbing in threes to 21 and then to 25, and its last emission carries 96 and 100.
    // saveReg comes twice as often.
    ASSERT_EQ(closeAll.size(), 32);
    const int expected[] = {0, 3, 6, 9, 12, 15, 18, 21, 25};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(closeAll.at(i).at(0).toInt(), expected[i]);
    EXPECT_EQ(closeAll.at(31).at(0).toInt(), 96);
    EXPECT_EQ(closeAll.at(31).at(1).toInt(), 100);
    EXPECT_EQ(saveReg.size(), 64);
}

TEST(CLogObj, FailuresReachTheFinishSignal)
{
    struct Case
    {
        const char *what;
        bool missingLog;
        bool missingFolder;
        bool writerFailed;
        bool readError;
    };
    // A missing log is a read error only; a destination folder that does not exist is a writer
    // failure only.
    const Case cases[] = {{"unreadable log", true, false, false, true},
                          {"unwritable destination", false, true, true, false}};
    for (const Case &c : cases) {
        QTemporaryDir logDir;
        const QString logPath = logDir.filePath("EVREC.LOG");
        RawLogWriter w;
        w.time(2013, 7, 4, 9, 5, 0);
        w.sample(0, 1, 0, 1);
        if (!c.missingLog)
            ASSERT_TRUE(testutil::saveRawLog(w, logPath));
        rectest::Folder folder;
        CLogObj worker;
        setUpRawLogJob(worker, logPath, c.missingFolder ? folder.path() + "/missing" : folder.path());
        QSignalSpy finished(&worker, &CLogObj::finished);
        // runJob() runs on the test thread, so finished has already been emitted once it returns.
        worker.runJob();
        ASSERT_EQ(finished.size(), 1) << c.what;
        EXPECT_EQ(finished.at(0).at(0).toBool(), c.writerFailed) << c.what;
        EXPECT_EQ(finished.at(0).at(1).toBool(), c.readError) << c.what;
    }
}

TEST(CLogObj, AbortIsReported)
{
    SavedLogJob job;
    ASSERT_TRUE(job.setUp(countingLog(300000)));
    CLogObj &worker = job.worker;
    const rectest::Folder &folder = job.folder;
    // The first progress report after the start one (at 1 MiB) presses abort.
    int updates = 0;
    // DirectConnection runs the lambda inside runJob on the same thread, so the abort is requested
    // while the job is still reading.
    QObject::connect(&worker, &CLogObj::update, &worker,
                     [&](ulong, int, int, int) {
                         if (++updates == 2)
                             worker.requestAbort();
                     },
                     Qt::DirectConnection);
    QSignalSpy finished(&worker, &CLogObj::finished);
    worker.runJob();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(worker.wasAborted());
    // Some samples but not all are written, and the index is still produced for them.
    EXPECT_LT(worker.jobResult().samplesWritten, 300000);
    EXPECT_GT(worker.jobResult().samplesWritten, 0);
    EXPECT_TRUE(folder.exists("Record.dat"));
}

// Closing the window right after start() must not lose the abort: the job
// sees it before it has read anything.
TEST(CLogObj, AbortBeforeTheJobBeginsIsKept)
{
    SavedLogJob job;
    ASSERT_TRUE(job.setUp(countingLog(1000)));
    CLogObj &worker = job.worker;
    worker.requestAbort();
    QSignalSpy finished(&worker, &CLogObj::finished);
    worker.runJob();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_TRUE(worker.wasAborted());
    EXPECT_EQ(worker.jobResult().samplesWritten, 0);
}

TEST(CLogObj, JobsWithoutUsableInputNeverReportSuccess)
{
    rectest::Folder folder;
    {
        CLogObj worker;
        // A relative name with no such file: finishedCSV carries -1 as its second argument.
        worker.setJob(0, "x.csv", CLogObj::CsvJob);
        worker.setDestination(folder.path());
        QSignalSpy finished(&worker, &CLogObj::finishedCSV);
        worker.runJob();
        ASSERT_EQ(finished.size(), 1);
        EXPECT_EQ(finished.at(0).at(1).toInt(), -1);
    }
    {
        CLogObj worker;
        // An empty path for the derived-channels job finishes with 0 as the first argument of
        // finishedFunc.
        worker.setJob(0, "", CLogObj::DerivedChannelsJob);
        worker.setDestination(folder.path());
        QSignalSpy finished(&worker, &CLogObj::finishedFunc);
        worker.runJob();
        ASSERT_EQ(finished.size(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
    }
}
