// Imports that replace an earlier recording, the hold one job keeps on a
// recording, and what stopped jobs leave.
#include "common/dbcsignals.h"
#include "common/languagetexts.h"
#include "common/rawlogfile.h"
#include "common/testutil.h"
#include "recording/import/clogobj.h"
#include "recording/output/deletefileshandler.h"
#include "recording/import/derivedchannels.h"
#include "recording/import/importdestination.h"
#include "recording/import/importstop.h"
#include "recording/output/wholefile.h"
#include "recording/output/polarityinversion.h"
#include "recording/format/rawlogwriter.h"
#include "recording/output/recordinghold.h"
#include "recording/output/recordingoutput.h"
#include "recording/ui/interruptednotes.h"
#include "core/translation.h"
#include "platform/filereplace.h"
#include "recordingtestutil.h"
#include "smallrecording.h"

#include <QDirIterator>
#include <QMap>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

using namespace recording;

namespace {

constexpr double kStart = 1372928700.0;

using rectest::snapshot;

// An earlier recording of two channels, its view settings and a file of the user's.
void makeEarlierRecording(const QString &folder)
{
    ASSERT_NO_FATAL_FAILURE(rectest::makeTwoChannelRecording(folder, "Old", "Older", 40, kStart, 7, 1));
    ASSERT_TRUE(testutil::writeFile(folder + "/Config.ini", "[Graphic]\r\nCurves=2\r\n"));
    ASSERT_TRUE(testutil::writeFile(folder + "/notes.txt", "the user's own"));
}

enum Kind { RawLog, Csv, Trace };

struct Input
{
    Kind kind = RawLog;
    QString path;
    bool abortAtStart = false;
    bool traceCopy = false;
};

struct ImportRun
{
    CLogObj::EarlierRecording earlier = CLogObj::NoEarlierRecording;
    bool busy = false;
    std::int64_t samples = 0;
    int finishes = 0;
};

ImportRun runImport(const Input &in, const QString &folder)
{
    CLogObj job;
    const int mode = in.kind == RawLog ? CLogObj::RawLogJob : in.kind == Csv ? CLogObj::CsvJob : CLogObj::CanTraceJob;
    rectest::prepareImport(job, in.path, folder, mode);
    if (in.kind == Trace) {
        job.setAscJob({testsignals::plainSignal("123", "0", "16", "1", "V", "Sig", false)}, {in.path}, in.traceCopy);
        job.setAscStartFlag(1);
    }
    if (in.abortAtStart)
        job.requestAbort();
    QSignalSpy finished(&job, &CLogObj::finished);
    QSignalSpy finishedTable(&job, &CLogObj::finishedCSV);
    job.runJob();
    ImportRun r;
    r.earlier = job.earlierRecording();
    r.busy = job.recordingBusy();
    r.samples = job.jobResult().samplesWritten;
    r.finishes = finished.count() + finishedTable.count();
    return r;
}

QString countingLog(const QTemporaryDir &dir, int samples)
{
    RawLogWriter w;
    w.time(2013, 7, 4, 9, 5, 0);
    for (int i = 0; i < samples; ++i)
        w.sample(0, i * 3, 0, std::uint32_t(i));
    const QString path = dir.filePath(QStringLiteral("EVREC.LOG"));
    EXPECT_TRUE(testutil::saveRawLog(w, path));
    return path;
}

QString randomBytes(const QTemporaryDir &dir, int size)
{
    QByteArray noise(size, '\0');
    quint32 x = 2024;
    for (char &c : noise) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    const QString path = dir.filePath(QStringLiteral("NOISE.LOG"));
    EXPECT_TRUE(testutil::writeFile(path, noise));
    return path;
}

QString file(const QTemporaryDir &dir, const char *name, const QByteArray &text)
{
    const QString path = dir.filePath(QLatin1String(name));
    EXPECT_TRUE(testutil::writeFile(path, text));
    return path;
}

const QByteArray kTrace = "date Mon Mar 5 10:20:30 2012\n0.100000 1 123 Rx d 8 01 02 03 04 05 06 07 08\n"
                          "0.200000 1 123 Rx d 8 09 02 03 04 05 06 07 08\n";

} // namespace

// What a complete import writes over an earlier recording is, byte for byte,
// what it writes into an empty folder; the earlier recording's files go, the
// user's stay, nothing is left aside.
TEST(RecordingReplacement, ACompleteImportReplacesTheEarlierRecordingByteForByte)
{
    QTemporaryDir src;
    const Input inputs[] = {
        {RawLog, countingLog(src, 250000)},
        {Csv, file(src, "table.csv", "Time;Voltage;Current\n0;1.5;2\n1;2.5;3\n2;3.5;4\n")},
        {Trace, file(src, "run1.asc", kTrace), false, true},
    };
    for (const Input &in : inputs) {
        SCOPED_TRACE(in.path.toStdString());
        QTemporaryDir empty, earlier;
        ASSERT_EQ(runImport(in, empty.path()).earlier, CLogObj::NoEarlierRecording);
        makeEarlierRecording(earlier.path());
        // What a stopped import left aside goes too.
        ASSERT_TRUE(QDir(earlier.path()).mkpath(QStringLiteral(".evrin-import-abc123")));
        ASSERT_TRUE(testutil::writeFile(earlier.path() + "/.evrin-import-abc123/Dict.lib", "half"));

        const ImportRun r = runImport(in, earlier.path());
        EXPECT_EQ(r.earlier, CLogObj::EarlierReplaced);
        QMap<QString, QByteArray> expected = snapshot(empty.path());
        ASSERT_TRUE(expected.contains(QStringLiteral("Record.dat")));
        expected[QStringLiteral("notes.txt")] = "the user's own";
        EXPECT_EQ(snapshot(earlier.path()), expected);
    }
}

// An import that does not complete leaves the folder exactly as it was: the
// earlier recording whole, the user's file, no aside folder.
TEST(RecordingReplacement, AnImportThatDoesNotCompleteLeavesTheEarlierRecordingWhole)
{
    QTemporaryDir src;
    struct Case
    {
        const char *what;
        Input in;
    };
    const Case cases[] = {
        {"200 KB of random bytes", {RawLog, randomBytes(src, 200 * 1024)}},
        {"aborted log", {RawLog, countingLog(src, 1000), true}},
        {"missing log", {RawLog, src.filePath(QStringLiteral("gone.log"))}},
        {"table without rows", {Csv, file(src, "empty.csv", "Time;Voltage\n")}},
        {"table with a broken row", {Csv, file(src, "broken.csv", "Time;Voltage\n0;1\n1;2;3;4;5\n")}},
        {"trace without the chosen signals",
         {Trace, file(src, "other.asc", "date Mon Mar 5 10:20:30 2012\n0.1 1 456 Rx d 2 01 02\n"), false, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        makeEarlierRecording(folder.path());
        // An import is no job on the earlier recording: a part file that no
        // index lists stays as well.
        ASSERT_TRUE(testutil::writeFile(folder.filePath(QStringLiteral("CHANNEL_9.0_0")), "stray"));
        const QMap<QString, QByteArray> before = snapshot(folder.path());
        const ImportRun r = runImport(c.in, folder.path());
        EXPECT_EQ(r.finishes, 1);
        EXPECT_EQ(r.earlier, CLogObj::EarlierKept);
        EXPECT_EQ(snapshot(folder.path()), before);
    }
}

// Removing a recording's files takes the index first, so that a stop half
// way never leaves an index naming removed files.
TEST(RecordingReplacement, RemovingARecordingTakesTheIndexFirst)
{
    QTemporaryDir folder;
    makeEarlierRecording(folder.path());
    QStringList order;
    EXPECT_TRUE(removeRecordingFiles(folder.path(), [&](const QString &path) {
                    order << QFileInfo(path).fileName();
                    return QFile::remove(path);
                }).isEmpty());
    ASSERT_GE(order.size(), 4);
    EXPECT_EQ(order.first(), QStringLiteral("Record.dat"));
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("notes.txt"))));
}

TEST(InterruptedRecording, FilesOfARecordingWithoutAnIndexAreAnInterruptedImport)
{
    struct Case
    {
        QStringList files;
        bool interrupted;
        QByteArray index = "[Channel]\r\nCH0=CHANNEL_0\r\n"; // of a "Record.dat" among the files
    };
    const Case cases[] = {
        {{"Dict.lib"}, true},
        {{"CHANNEL_0.0_0", "notes.txt"}, true},
        {{"CHANNEL_3_V.1_0"}, true},
        {{"Record.dat", "Dict.lib", "CHANNEL_0.0_0"}, false},
        // An index that lists no channel beside part files was never written whole.
        {{"Record.dat", "Dict.lib", "CHANNEL_0.0_0"}, true, ""},
        {{"Record.dat", "CHANNEL_0.0_0"}, true, "[Language]\r\nLang=ENG\r\n"},
        {{"Record.dat", "Dict.lib"}, false, ""},
        {{"RECORD.REG", "CHANNEL_0.0_0"}, false},
        {{"notes.txt", "CHANNEL_0.txt", "data.dat"}, false},
        {{}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.files.join(QLatin1Char(' ')).toStdString() + " index: " + c.index.toStdString());
        QTemporaryDir folder;
        for (const QString &name : c.files)
            ASSERT_TRUE(testutil::writeFile(folder.filePath(name), name == QLatin1String("Record.dat") ? c.index : "x"));
        EXPECT_EQ(holdsInterruptedRecording(folder.path()), c.interrupted);
    }
}

namespace {

struct DerivedJob
{
    int code = -1;
    bool busy = false;
    std::vector<int> numbers;
};

DerivedJob runDerived(const QString &folder, std::size_t samples, const char *name)
{
    CLogObj job;
    job.setFinishPause(0);
    job.setJob(0, folder, CLogObj::DerivedChannelsJob);
    job.setDestination(folder);
    std::vector<double> times, values;
    for (std::size_t k = 0; k < samples; ++k) {
        times.push_back(kStart + 0.001 * double(k));
        values.push_back(double(k % 977));
    }
    job.addFunctionChannel(std::move(times), std::move(values), QStringLiteral("W"), QLatin1String(name), false);
    job.runJob();
    return {job.finishCode(), job.recordingBusy(), job.newChannelNumbers()};
}

// Every channel a job reported is in the index and the dictionary, and no
// part file is left that neither lists.
void expectListed(const QString &folder, const std::vector<int> &numbers)
{
    const QByteArray record = testutil::readFile(folder + "/Record.dat");
    const QByteArray dict = testutil::readFile(folder + "/Dict.lib");
    for (int n : numbers) {
        const QByteArray section = "CHANNEL_" + QByteArray::number(n);
        EXPECT_TRUE(record.contains("CH" + QByteArray::number(n) + "=" + section)) << n;
        EXPECT_TRUE(record.contains("[" + section + "]")) << n;
        EXPECT_TRUE(dict.contains(section + ".0_0\t")) << n;
    }
    EXPECT_TRUE(orphanPartFiles(folder).isEmpty()) << orphanPartFiles(folder).join(' ').toStdString();
}

} // namespace

// Two windows on one recording start derived-channel jobs at once: a job
// that reports success has its channel in "Record.dat"; the other one is
// refused and changes nothing.
TEST(RecordingHold, DerivedJobsStartedTogetherNeverLoseAChannel)
{
    QTemporaryDir folder;
    makeEarlierRecording(folder.path());
    constexpr int kJobs = 3;
    DerivedJob jobs[kJobs];
    std::vector<std::thread> threads;
    for (int j = 0; j < kJobs; ++j)
        threads.emplace_back([&, j] { jobs[j] = runDerived(folder.path(), 300000, "Power"); });
    for (std::thread &t : threads)
        t.join();
    std::vector<int> written;
    int refused = 0;
    for (const DerivedJob &j : jobs) {
        if (j.code == 1) {
            written.insert(written.end(), j.numbers.begin(), j.numbers.end());
        } else {
            EXPECT_TRUE(j.busy);
            ++refused;
        }
    }
    EXPECT_FALSE(written.empty());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(std::unique(written.begin(), written.end()), written.end()) << "a number given twice";
    expectListed(folder.path(), written);
}

// While one job holds the recording (here a derived-channel job between its
// start and its commit), every other job that rewrites it is refused with
// nothing changed, in this process as in another.
TEST(RecordingHold, EveryJobThatRewritesTheRecordingIsRefusedWhileAnotherHoldsIt)
{
    QTemporaryDir folder, src;
    makeEarlierRecording(folder.path());
    const QString path = folder.path();

    DerivedChannelsWriter first;
    first.setThreaded(false);
    const RecordingFolder recording = RecordingFolder::ofFolder(folder.path());
    ASSERT_TRUE(first.begin(recording, {{QStringLiteral("W"), QStringLiteral("First")}}, false));
    for (int k = 0; k < 1000; ++k)
        first.add(0, kStart + k, k);
    const QMap<QString, QByteArray> during = snapshot(folder.path());

    DerivedJob second;
    std::thread other([&] { second = runDerived(folder.path(), 10, "Second"); });
    other.join();
    EXPECT_EQ(second.code, 0);
    EXPECT_TRUE(second.busy);

    const ChannelDeletionResult deletion =
        deleteChannelFiles(folder.path(), QDir(folder.path()).entryList(QDir::Files),
                           {{QStringLiteral("CHANNEL_5"), QStringLiteral("CHANNEL_5"), QStringLiteral("5")}},
                           [](int, int, int) {});
    EXPECT_EQ(deletion.error, DeleteFilesHandler::BusyError);
    EXPECT_EQ(polarity::invertChannel(path, {"CHANNEL_5"}).result, polarity::Result::Busy);
    const ImportRun import = runImport({RawLog, countingLog(src, 10)}, folder.path());
    EXPECT_TRUE(import.busy);
    EXPECT_EQ(import.finishes, 1);
    EXPECT_EQ(import.samples, 0);

    // Another process is refused too.
    const pid_t pid = ::fork();
    if (pid == 0) {
        DerivedChannelsWriter w;
        w.setThreaded(false);
        ::_exit(w.begin(recording, {{QStringLiteral("W"), QStringLiteral("Child")}}, false) ? 0 : w.busy() ? 1 : 2);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_EQ(snapshot(folder.path()), during);

    const DerivedChannelsResult committed = first.commit();
    ASSERT_TRUE(committed.ok);
    // Once the first job is done, the second one goes through.
    second = runDerived(folder.path(), 10, "Second");
    EXPECT_EQ(second.code, 1);
    std::vector<int> all = committed.numbers;
    all.insert(all.end(), second.numbers.begin(), second.numbers.end());
    EXPECT_EQ(all, std::vector<int>({6, 7}));
    expectListed(folder.path(), all);
    EXPECT_EQ(polarity::invertChannel(path, {"CHANNEL_5"}).result, polarity::Result::Inverted);
}

namespace {

// Runs a derived-channel job in a child process that is killed before its
// commit: part files no index lists. Answers them.
QStringList killDerivedJob(const QString &folder)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Killed: no commit, no rollback, no destructor.
        DerivedChannelsWriter::setChunkSamples(64);
        DerivedChannelsWriter w;
        w.setThreaded(false);
        if (!w.begin(RecordingFolder::ofFolder(folder), {{QStringLiteral("W"), QStringLiteral("Lost")}}, true))
            ::_exit(2);
        w.open(0);
        for (int k = 0; k < 300000; ++k)
            w.add(0, kStart + 0.01 * k, k % 100);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return orphanPartFiles(folder);
}

} // namespace

// A channel deletion is such a next job too.
TEST(RecordingHold, PartFilesOfAKilledJobGoWithTheNextDeletion)
{
    QTemporaryDir folder;
    makeEarlierRecording(folder.path());
    const QStringList orphans = killDerivedJob(folder.path());
    ASSERT_FALSE(orphans.isEmpty());
    const ChannelDeletionResult deletion =
        deleteChannelFiles(folder.path(), QDir(folder.path()).entryList(QDir::Files),
                           {{QStringLiteral("CHANNEL_5"), QStringLiteral("CHANNEL_5"), QStringLiteral("5")}},
                           [](int, int, int) {});
    EXPECT_EQ(deletion.error, DeleteFilesHandler::NoError);
    for (const QString &name : orphans)
        EXPECT_FALSE(QFileInfo::exists(folder.filePath(name))) << name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("CHANNEL_0.0_0"))));
    EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("notes.txt"))));
}

// A derived-channel job killed before its commit leaves part files that no
// index lists; the next job on the recording removes them, and only them.
TEST(RecordingHold, PartFilesOfAKilledJobGoWithTheNextJob)
{
    QTemporaryDir folder;
    makeEarlierRecording(folder.path());
    ASSERT_TRUE(testutil::writeFile(folder.filePath(QStringLiteral("CHANNEL_6.txt")), "mine"));
    const QMap<QString, QByteArray> before = snapshot(folder.path());
    const QStringList orphans = killDerivedJob(folder.path());
    ASSERT_FALSE(orphans.isEmpty());
    for (const QString &name : orphans)
        EXPECT_TRUE(name.startsWith(QLatin1String("CHANNEL_6_W."))) << name.toStdString();
    EXPECT_EQ(testutil::readFile(folder.filePath(QStringLiteral("Dict.lib"))),
              before.value(QStringLiteral("Dict.lib")));

    const DerivedJob next = runDerived(folder.path(), 100, "Next");
    EXPECT_EQ(next.code, 1);
    EXPECT_EQ(next.numbers, std::vector<int>({6}));
    expectListed(folder.path(), next.numbers);
    const QMap<QString, QByteArray> after = snapshot(folder.path());
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (it.key() != QLatin1String("Record.dat") && it.key() != QLatin1String("Dict.lib"))
            EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
    }
    for (const QString &name : orphans)
        EXPECT_FALSE(after.contains(name)) << name.toStdString();
}

// An import over an earlier recording killed while it writes the new one in
// its hidden folder: the next open says that an import was stopped before it
// replaced the earlier recording, which is whole, never that jobs left files
// behind; files that other jobs left are still named so.
TEST(RecordingReplacement, AnImportKilledWhileWritingAsideIsSaidToBeOne)
{
    testutil::LanguageTexts english;
    ASSERT_TRUE(english.loaded());
    QTemporaryDir folder, input;
    makeEarlierRecording(folder.path());
    // The recording's files and the user's, without the hidden ones.
    const auto visible = [&] {
        QMap<QString, QByteArray> files = snapshot(folder.path());
        for (auto it = files.begin(); it != files.end();)
            it = it.key().startsWith(QLatin1Char('.')) ? files.erase(it) : std::next(it);
        return files;
    };
    const QMap<QString, QByteArray> before = visible();
    const QString log = countingLog(input, 20000);

    const pid_t pid = ::fork();
    if (pid == 0) {
        // Killed at the first sync of a file it wrote: no index, no swap.
        struct KillAtFileSync : platform::FileWriteCalls
        {
            int fsync(int fd) override
            {
                struct stat st;
                if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
                    ::raise(SIGKILL);
                return FileWriteCalls::fsync(fd);
            }
        } kill;
        platform::setFileWriteCalls(&kill);
        runImport({RawLog, log}, folder.path());
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    const QStringList asides =
        QDir(folder.path()).entryList({QStringLiteral(".evrin-import-*")}, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(asides.size(), 1);
    const QString aside = QDir::toNativeSeparators(folder.filePath(asides.first()));

    const auto said = [&] { return leftoversText(checkRecording(folder.path()).leftovers, folder.path()); };
    const QString alone = said();
    EXPECT_TRUE(alone.startsWith(translateText(QStringLiteral("Tk:Evrin-Viewer:RECORDING_IMPORT_STOPPED_ASIDE"))
                                     .section(QStringLiteral("%1"), 0, 0)))
        << alone.toStdString();
    EXPECT_TRUE(alone.contains(aside)) << alone.toStdString();
    const QString leftBehind =
        translateText(QStringLiteral("Tk:Evrin-Viewer:RECORDING_LEFTOVERS")).section(QStringLiteral("%1"), 0, 0);
    EXPECT_FALSE(alone.contains(leftBehind)) << alone.toStdString();
    EXPECT_EQ(visible(), before) << "the earlier recording is whole";

    // Beside a temporary another job left: each is named for what it is.
    ASSERT_TRUE(testutil::writeFile(folder.filePath(QStringLiteral(".evrin-new-Dict.lib.Ab3dE9")), "half"));
    const QString both = said();
    EXPECT_TRUE(both.startsWith(alone.left(40))) << both.toStdString();
    const QString rest = both.mid(both.indexOf(leftBehind));
    EXPECT_TRUE(both.contains(leftBehind)) << both.toStdString();
    EXPECT_TRUE(rest.contains(QStringLiteral(".evrin-new-Dict.lib.Ab3dE9"))) << both.toStdString();
    EXPECT_FALSE(rest.contains(asides.first())) << both.toStdString();

    // The next import takes the folder and removes it; the earlier recording is replaced whole.
    EXPECT_EQ(runImport({RawLog, log}, folder.path()).earlier, CLogObj::EarlierReplaced);
    EXPECT_TRUE(QDir(folder.path()).entryList({QStringLiteral(".evrin-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
}

// An import stopped as the program ends (nobody told) marks the recording it
// leaves as far as it read, with what it holds; the Abort button's stop (the
// user is told) does not. Over an earlier recording nothing is left of it and
// the earlier one is whole. Later jobs on the index keep the mark.
TEST(RecordingReplacement, AnImportStoppedAtExitMarksTheRecordingItLeaves)
{
    QTemporaryDir input;
    const QString log = countingLog(input, 400000);
    const qint64 logBytes = QFileInfo(log).size();
    struct Case
    {
        const char *name;
        bool atExit;
        bool earlier;
        bool marked;
    };
    const Case cases[] = {
        {"at exit, into an empty folder", true, false, true},
        {"by the button, into an empty folder", false, false, false},
        {"at exit, over an earlier recording", true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        if (c.earlier)
            makeEarlierRecording(folder.path());
        const QMap<QString, QByteArray> before = snapshot(folder.path());
        CLogObj job;
        rectest::prepareImport(job, log, folder.path(), CLogObj::RawLogJob);
        int reports = 0;
        // Stopped at the first report of the log read (the first says it starts).
        QObject::connect(&job, &CLogObj::update, [&] {
            if (++reports == 2)
                c.atExit ? job.requestAbortAtExit() : job.requestAbort();
        });
        job.runJob();
        ASSERT_TRUE(job.wasAborted());
        EXPECT_EQ(job.stoppedAtExit(), c.marked);
        QByteArray record;
        ASSERT_TRUE(readWholeFile(folder.filePath(QStringLiteral("Record.dat")), &record));
        const QStringList lines = QString::fromLatin1(record).split(QStringLiteral("\r\n"));
        const ImportStop stop = importStopOf(lines);
        EXPECT_EQ(stop.stopped, c.marked);
        if (c.earlier)
            EXPECT_EQ(snapshot(folder.path()), before) << "the earlier recording is whole";
        if (!c.marked)
            continue;
        EXPECT_GT(stop.samples, 0);
        EXPECT_LT(stop.samples, 400000);
        EXPECT_EQ(stop.samples, job.jobResult().samplesWritten);
        EXPECT_GT(stop.readBytes, 0);
        EXPECT_LT(stop.readBytes, logBytes);
        EXPECT_EQ(stop.inputBytes, logBytes);
        EXPECT_TRUE(job.stopNote().contains(QDir::toNativeSeparators(folder.path()))) << job.stopNote().toStdString();
        // The index is still read as before, and a derived channel keeps the mark.
        EXPECT_TRUE(record.contains("CH0=CHANNEL_0\r\n"));
        EXPECT_EQ(runDerived(folder.path(), 100, "Later").code, 1);
        QByteArray after;
        ASSERT_TRUE(readWholeFile(folder.filePath(QStringLiteral("Record.dat")), &after));
        EXPECT_TRUE(importStopOf(QString::fromLatin1(after).split(QStringLiteral("\r\n"))).stopped);
        expectListed(folder.path(), {0, 1});
    }
}
