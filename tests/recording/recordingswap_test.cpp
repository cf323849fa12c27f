// Replacing a recording by renames, and settling a replacement that a kill or
// a failed rename stopped at any step.
#include "common/languagetexts.h"
#include "common/rawlogfile.h"
#include "common/testutil.h"
#include "core/translation.h"
#include "platform/filereplace.h"
#include "platform/folderentries.h"
#include "recording/format/rawlogwriter.h"
#include "recording/import/clogobj.h"
#include "recording/import/derivedchannels.h"
#include "recording/loading/recordingfolder.h"
#include "recording/output/deletefileshandler.h"
#include "recording/output/polarityinversion.h"
#include "recording/output/recordinghold.h"
#include "recording/output/recordingoutput.h"
#include "recording/output/recordingswap.h"
#include "recording/ui/interruptednotes.h"
#include "recording/ui/recordingchange.h"
#include "recordingtestutil.h"
#include "smallrecording.h"

#include <QDirIterator>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace recording;

namespace {

constexpr double kStart = 1372928700.0;

using rectest::snapshot;

// A recording of two channels; `scale` tells two recordings apart.
void writeRecording(const QString &folder, int scale, bool withView)
{
    ASSERT_NO_FATAL_FAILURE(rectest::makeTwoChannelRecording(folder, "Current", "Voltage", 30, kStart, scale, scale));
    if (withView)
        ASSERT_TRUE(testutil::writeFile(folder + "/Config.ini", "[Graphic]\r\nCurves=2\r\n"));
}

// Renames (and folders made) through a double: one rename fails, or every
// rename from one on, or the process ends at one as if killed.
class FaultyRenames : public platform::FileWriteCalls
{
public:
    FaultyRenames() { platform::setFileWriteCalls(this); }
    ~FaultyRenames() override { platform::setFileWriteCalls(nullptr); }

    int rename(const char *from, const char *to) override
    {
        const int k = count++;
        if (k == exitAt)
            ::_exit(0);
        if (k == failAt || (failRest && failAt >= 0 && k > failAt)) {
            errno = EIO;
            return -1;
        }
        return ::rename(from, to);
    }
    int mkdir(const char *path, mode_t mode) override
    {
        if (mkdirError) {
            errno = mkdirError;
            return -1;
        }
        return ::mkdir(path, mode);
    }

    int count = 0;
    int exitAt = -1;
    int failAt = -1;
    bool failRest = false;
    int mkdirError = 0;
};

// A recording folder holding an earlier recording (with a stored view and a
// file of the user's) and, aside, a complete new one.
struct Replacement
{
    QTemporaryDir top;
    QString folder, aside;
    QMap<QString, QByteArray> earlier, incoming;

    Replacement()
    {
        folder = top.filePath(QStringLiteral("rec"));
        QDir().mkpath(folder);
        writeRecording(folder, 7, true);
        testutil::writeFile(folder + "/notes.txt", "the user's own");
        earlier = snapshot(folder);
        const AsideFolder made = makeAsideFolder(folder);
        aside = made.path;
        EXPECT_FALSE(aside.isEmpty()) << made.error.toStdString();
        writeRecording(aside, 3, false);
        QTemporaryDir fresh;
        writeRecording(fresh.path(), 3, false);
        incoming = snapshot(fresh.path());
        incoming.insert(QStringLiteral("notes.txt"), "the user's own");
    }

    // The swap in a child process that ends at rename `exitAt`.
    void killedSwap(int exitAt) const
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            FaultyRenames renames;
            renames.exitAt = exitAt;
            swapInRecording(folder, aside);
            ::_exit(1);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
    }
};

// Before an import (no aside folder yet), with a folder of the user's beside
// the recording that nothing may touch: `name`, holding `file` (a path within it).
struct ReplacementBesideUserFolder : Replacement
{
    QString user;
    QMap<QString, QByteArray> userBefore;
    bool ready = false;

    ReplacementBesideUserFolder(const QString &name, const QString &file, const QByteArray &bytes)
    {
        user = top.filePath(name);
        const QString path = user + QLatin1Char('/') + file;
        ready = discardAsideFolder(aside) && QDir().mkpath(QFileInfo(path).path()) && testutil::writeFile(path, bytes);
        userBefore = snapshot(user);
    }
};

// Renames a clean swap makes.
int renamesOfASwap()
{
    Replacement r;
    FaultyRenames counting;
    EXPECT_EQ(swapInRecording(r.folder, r.aside).outcome, RecordingSwap::Replaced);
    return counting.count;
}

// The folder holds one whole recording, earlier or new, and nothing of ours beside it.
void expectWhole(const Replacement &r, bool expectNew, const char *when)
{
    SCOPED_TRACE(when);
    QMap<QString, QByteArray> now = snapshot(r.folder);
    for (auto it = now.begin(); it != now.end();) {
        if (it.key().startsWith(QLatin1Char('.')))
            it = now.erase(it);
        else
            ++it;
    }
    EXPECT_EQ(now, expectNew ? r.incoming : r.earlier) << "neither recording whole, or the other one";
}

QStringList hiddenEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::Hidden | QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
        .filter(QRegularExpression(QStringLiteral("^\\.")));
}

// The settlement's changes of the disk through a double: renames or removals
// fail with an I/O error, or the process ends before change `exitAt`.
class SettlementFaults : public platform::FileWriteCalls
{
public:
    SettlementFaults() { platform::setFileWriteCalls(this); }
    ~SettlementFaults() override { platform::setFileWriteCalls(nullptr); }

    int rename(const char *from, const char *to) override
    {
        return step(failRenames) ? -1 : FileWriteCalls::rename(from, to);
    }
    int unlink(const char *path) override { return step(failRemovals) ? -1 : FileWriteCalls::unlink(path); }
    int rmdir(const char *path) override { return step(failRemovals) ? -1 : FileWriteCalls::rmdir(path); }
    int unlinkat(int dirFd, const char *name, int flags) override
    {
        return step(failRemovals) ? -1 : FileWriteCalls::unlinkat(dirFd, name, flags);
    }

    bool failRenames = false;
    bool failRemovals = false;
    int exitAt = -1;

private:
    bool step(bool fail)
    {
        if (m_count++ == exitAt)
            ::_exit(0);
        if (fail)
            errno = EIO;
        return fail;
    }
    int m_count = 0;
};

// The text of a settlement that reached its outcome but left its hidden folder.
QString withLeftOver(const char *key, const SwapSettlement &s)
{
    return tk(key) + QLatin1Char(' ')
        + tk("Tk:Evrin-Viewer:RECORDING_SETTLED_LEFT_OVER").arg(s.error, QDir::toNativeSeparators(s.path));
}

// The CAN-trace import's raw-log copy, as that import starts it.
void writeRawLogCopy(const QString &path)
{
    RawLogWriter copy;
    copy.time(2019, 6, 2, 13, 38, 47);
    copy.breakRecord(1);
    ASSERT_TRUE(testutil::saveRawLog(copy, path));
    ASSERT_TRUE(isRawLogCopy(path));
}

} // namespace

// A kill at any rename of the swap leaves a state that the next open settles
// into one whole recording, saying which way it went, and that the next job
// leaves without a trace: back while the earlier index is still in the
// folder, forward from the moment it has gone. A complete import stopped
// before its first rename reads as the one stopped just after it: taken back,
// never "files that interrupted jobs left behind" under a hidden name.
TEST(RecordingSwap, AKillAtAnyRenameIsSettledIntoOneWholeRecording)
{
    const int total = renamesOfASwap();
    ASSERT_GE(total, 8);
    testutil::LanguageTexts english;
    ASSERT_TRUE(english.loaded());
    for (int k = 0; k <= total; ++k) {
        SCOPED_TRACE(k);
        Replacement r;
        r.killedSwap(k);
        // Rename 0 marks the new recording complete, rename 1 takes the
        // earlier index out.
        const bool forward = k >= 2;
        const RecordingCheck opened = checkRecording(r.folder);
        EXPECT_FALSE(opened.busy);
        expectWhole(r, forward, "after the next open");
        const SwapSettlement::Result expected = k <= 1       ? SwapSettlement::RolledBack
                                                : k == total ? SwapSettlement::Nothing
                                                             : SwapSettlement::RolledForward;
        EXPECT_EQ(opened.settled.replacement.result, expected);
        EXPECT_FALSE(opened.settled.replacement.leftOver);
        if (k <= 1)
            EXPECT_EQ(settledText(opened.settled), tk("Tk:Evrin-Viewer:RECORDING_SETTLED_BACK"));
        EXPECT_TRUE(opened.leftovers.isEmpty()) << opened.leftovers.names.join(' ').toStdString();
        EXPECT_TRUE(hiddenEntries(r.folder).isEmpty()) << hiddenEntries(r.folder).join(' ').toStdString();

        RecordingHold job;
        ASSERT_EQ(job.take(r.folder), RecordingHold::Held);
        expectWhole(r, forward, "after the next job");
        EXPECT_TRUE(hiddenEntries(r.folder).isEmpty()) << hiddenEntries(r.folder).join(' ').toStdString();
    }
}

// The settling itself may be killed at any of its renames: the one after it
// still ends in the same whole recording.
TEST(RecordingSwap, ASettlingThatIsKilledToo)
{
    const int total = renamesOfASwap();
    for (int k = 2; k < total; ++k) {
        for (int j = 0;; ++j) {
            SCOPED_TRACE(QStringLiteral("swap killed at %1, settling at %2").arg(k).arg(j).toStdString());
            Replacement r;
            r.killedSwap(k);
            const pid_t pid = ::fork();
            if (pid == 0) {
                FaultyRenames renames;
                renames.exitAt = j;
                settleInterruptedSwaps(r.folder);
                ::_exit(1);
            }
            int status = 0;
            ::waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFEXITED(status));
            const bool settlingEnded = WEXITSTATUS(status) == 1;
            EXPECT_NE(settleInterruptedSwaps(r.folder).result, SwapSettlement::Stuck);
            expectWhole(r, true, "settled again");
            if (settlingEnded)
                break;
        }
    }
}

// A rename that fails at any step puts everything back: the earlier recording
// byte for byte, the new one discarded. When putting back fails too, the
// next open settles it.
TEST(RecordingSwap, AFailedRenameAtAnyStepKeepsTheEarlierRecording)
{
    const int total = renamesOfASwap();
    for (int k = 0; k < total; ++k) {
        SCOPED_TRACE(k);
        {
            Replacement r;
            RecordingSwap swap;
            {
                FaultyRenames renames;
                renames.failAt = k;
                swap = swapInRecording(r.folder, r.aside);
            }
            EXPECT_EQ(swap.outcome, RecordingSwap::Kept);
            EXPECT_FALSE(swap.error.isEmpty());
            EXPECT_EQ(snapshot(r.folder), r.earlier) << "not put back, or something left aside";
        }
        {
            Replacement r;
            RecordingSwap swap;
            {
                FaultyRenames renames;
                renames.failAt = k;
                renames.failRest = true;
                swap = swapInRecording(r.folder, r.aside);
            }
            // Nothing moved yet, or nothing could be moved back.
            EXPECT_TRUE(swap.outcome == RecordingSwap::Kept || swap.outcome == RecordingSwap::Broken);
            const RecordingCheck opened = checkRecording(r.folder);
            EXPECT_NE(opened.settled.replacement.result, SwapSettlement::Stuck);
            expectWhole(r, k >= 2, "settled after a broken swap");
        }
    }
}

// The reported case: on a full disk the aside folder could not be made, the
// earlier recording was called kept, and the folder the program was started
// from was removed with everything in it.
TEST(RecordingSwap, AnImportWithoutRoomAsideIsRefusedAndRemovesNothing)
{
    ReplacementBesideUserFolder r(QStringLiteral("home"), QStringLiteral("Documents/thesis.txt"), "years of work");
    ASSERT_TRUE(r.ready);
    const QString before = QDir::currentPath();
    QDir::setCurrent(r.user);

    RawLogWriter w;
    w.time(2013, 7, 4, 9, 5, 0);
    for (int i = 0; i < 20; ++i)
        w.sample(0, i * 3, 0, std::uint32_t(i));
    const QString log = r.top.filePath(QStringLiteral("EVREC.LOG"));
    ASSERT_TRUE(testutil::saveRawLog(w, log));

    CLogObj job;
    job.setFinishPause(0);
    job.setColumnNames(rectest::columnWords());
    job.setLanguage(QStringLiteral("ENG"));
    job.setDestination(r.folder);
    job.setJob(0, log, CLogObj::RawLogJob);
    {
        FaultyRenames fullDisk;
        fullDisk.mkdirError = ENOSPC;
        job.runJob();
    }
    QDir::setCurrent(before);
    EXPECT_EQ(job.earlierRecording(), CLogObj::NoRoomAside);
    EXPECT_EQ(job.asideError(), qt_error_string(ENOSPC));
    EXPECT_EQ(job.jobResult().samplesWritten, 0);
    EXPECT_EQ(snapshot(r.user), r.userBefore);
    EXPECT_EQ(snapshot(r.folder), r.earlier);

    // With room the same import replaces the recording.
    job.setJob(0, log, CLogObj::RawLogJob);
    job.runJob();
    EXPECT_EQ(job.earlierRecording(), CLogObj::EarlierReplaced);
    EXPECT_TRUE(hiddenEntries(r.folder).isEmpty());
}

// A recording folder received as an archive may hold links named like the
// program's hidden folders: they are removed as links, and what they point
// to is never emptied.
TEST(RecordingSwap, PlantedLinksNamedLikeOurFoldersReachNothingOutside)
{
    ReplacementBesideUserFolder r(QStringLiteral("decoy"), QStringLiteral("inner/precious.txt"), "keep me");
    ASSERT_TRUE(r.ready);
    for (const char *name : {".evrin-import-Q1w2e3", ".evrin-swap-Q1w2e3"})
        ASSERT_EQ(::symlink("../decoy", QFile::encodeName(r.folder + "/" + name).constData()), 0);
    // An aside folder of ours holding a link to the same place.
    const QString stale = r.folder + QStringLiteral("/.evrin-import-abcdef");
    ASSERT_TRUE(QDir().mkpath(stale + QStringLiteral("/.earlier")));
    ASSERT_EQ(::symlink(QFile::encodeName(r.user).constData(), QFile::encodeName(stale + "/.earlier/x").constData()), 0);

    const RecordingCheck opened = checkRecording(r.folder);
    EXPECT_EQ(opened.leftovers.names.size(), 3);
    EXPECT_EQ(opened.settled.replacement.result, SwapSettlement::Nothing);
    EXPECT_FALSE(discardAsideFolder(r.folder + QStringLiteral("/.evrin-import-Q1w2e3")));

    RecordingHold hold;
    ASSERT_EQ(hold.take(r.folder), RecordingHold::Held);
    const AsideFolder aside = makeAsideFolder(r.folder);
    writeRecording(aside.path, 3, false);
    EXPECT_EQ(swapInRecording(r.folder, aside.path).outcome, RecordingSwap::Replaced);
    expectWhole(r, true, "replaced");
    EXPECT_TRUE(hiddenEntries(r.folder).isEmpty()) << hiddenEntries(r.folder).join(' ').toStdString();
    EXPECT_EQ(snapshot(r.user), r.userBefore);
}

// Leftovers of stopped jobs: named with their size when the recording is
// opened, removed by the next job, and nothing of the user's with them.
TEST(RecordingSwap, LeftoversAreNamedOnOpenAndRemovedByTheNextJob)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    writeRecording(folder, 5, true);
    const QByteArray dict = testutil::readFile(folder + "/Dict.lib");
    ASSERT_TRUE(QDir().mkpath(folder + "/.evrin-import-Xy12ab/.earlier"));
    ASSERT_TRUE(testutil::writeFile(folder + "/.evrin-import-Xy12ab/CHANNEL_0.0_0", QByteArray(3000, 'x')));
    ASSERT_TRUE(testutil::writeFile(folder + "/.evrin-new-Record.dat.Ab3dE9", QByteArray(200, 'r')));
    // A derived job killed between its dictionary and its index.
    ASSERT_TRUE(testutil::writeFile(folder + "/CHANNEL_9_W.0_0", QByteArray(500, 'p')));
    ASSERT_TRUE(testutil::writeFile(folder + "/Dict.lib",
                                    dict + "CHANNEL_9_W.0_0\t1372928700.000\t0.0\t1\r\n"));
    // An earlier version's temporaries had names like a user's backup: those stay.
    for (const char *mine : {"notes.txt", "Record.dat.bak", "CHANNEL_9.txt", ".hidden-mine", "Record.dat.Ab3dE9"})
        ASSERT_TRUE(testutil::writeFile(folder + "/" + mine, "the user's"));

    const RecordingCheck opened = checkRecording(folder);
    QStringList names = opened.leftovers.names;
    names.sort();
    EXPECT_EQ(names, QStringList({".evrin-import-Xy12ab", ".evrin-new-Record.dat.Ab3dE9", "CHANNEL_9_W.0_0"}));
    EXPECT_EQ(opened.leftovers.bytes, 3700);
    EXPECT_TRUE(QFileInfo::exists(folder + "/.evrin-new-Record.dat.Ab3dE9")) << "opening removes nothing";

    RecordingHold job;
    ASSERT_EQ(job.take(folder), RecordingHold::Held);
    EXPECT_TRUE(findLeftovers(folder).isEmpty());
    EXPECT_EQ(testutil::readFile(folder + "/Dict.lib"), dict) << "the killed job's dictionary line stayed";
    for (const char *mine : {"notes.txt", "Record.dat.bak", "CHANNEL_9.txt", ".hidden-mine", "Record.dat.Ab3dE9"})
        EXPECT_TRUE(QFileInfo::exists(folder + "/" + mine)) << mine;
}

// Every way the open's settlement of a stopped swap can end, and what the
// user reads: which recording the folder holds, a hidden folder that could
// not be removed named with the system's reason (never "nothing deleted"
// when the swap was done), and a swap that can go neither way named as such,
// kept whole and never called a leftover that a job removes.
TEST(RecordingSwap, EachStoppedOrFailedSettlementSaysWhatItDid)
{
    enum Before { NotSwapped, TakenBack, GoingForward, Completed };
    struct Case
    {
        const char *name;
        Before before;
        bool failRenames, failRemovals;
        SwapSettlement::Result result;
        bool leftOver;
        const char *key;
    };
    const Case cases[] = {
        {"complete, its swap not begun", NotSwapped, false, false, SwapSettlement::RolledBack, false,
         "Tk:Evrin-Viewer:RECORDING_SETTLED_BACK"},
        {"complete, its swap not begun, its files cannot be removed", NotSwapped, false, true,
         SwapSettlement::RolledBack, true, "Tk:Evrin-Viewer:RECORDING_SETTLED_BACK"},
        {"complete, its swap not begun, its folder cannot be marked", NotSwapped, true, false,
         SwapSettlement::RolledBack, false, "Tk:Evrin-Viewer:RECORDING_SETTLED_BACK"},
        {"taken back", TakenBack, false, false, SwapSettlement::RolledBack, false,
         "Tk:Evrin-Viewer:RECORDING_SETTLED_BACK"},
        {"taken back, the new files cannot be removed", TakenBack, false, true, SwapSettlement::RolledBack, true,
         "Tk:Evrin-Viewer:RECORDING_SETTLED_BACK"},
        {"taken back, its folder cannot be marked so", TakenBack, true, false, SwapSettlement::RolledBack, true,
         "Tk:Evrin-Viewer:RECORDING_SETTLED_BACK"},
        {"completed", GoingForward, false, false, SwapSettlement::RolledForward, false,
         "Tk:Evrin-Viewer:RECORDING_SETTLED_FORWARD"},
        {"completed, the earlier files cannot be removed", GoingForward, false, true,
         SwapSettlement::RolledForward, true, "Tk:Evrin-Viewer:RECORDING_SETTLED_FORWARD"},
        {"going forward, a rename fails", GoingForward, true, false, SwapSettlement::Stuck, false,
         "Tk:Evrin-Viewer:RECORDING_SETTLED_STUCK"},
        {"complete already, the earlier files removed now", Completed, false, false, SwapSettlement::Finished,
         false, "Tk:Evrin-Viewer:RECORDING_SETTLED_FINISHED"},
        {"complete already, the earlier files still not removable", Completed, false, true,
         SwapSettlement::Finished, true, "Tk:Evrin-Viewer:RECORDING_SETTLED_FINISHED"},
    };
    testutil::LanguageTexts english;
    ASSERT_TRUE(english.loaded());
    const QString ioError = qt_error_string(EIO);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Replacement r;
        if (c.before == Completed) {
            SettlementFaults removals;
            removals.failRemovals = true;
            const RecordingSwap swap = swapInRecording(r.folder, r.aside);
            ASSERT_EQ(swap.outcome, RecordingSwap::Replaced);
            EXPECT_TRUE(swap.error.contains(ioError)) << "the reason what stayed is named with";
        } else {
            r.killedSwap(c.before == NotSwapped ? 0 : c.before == TakenBack ? 1 : 2);
        }
        const QMap<QString, QByteArray> before = snapshot(r.folder);

        RecordingCheck opened;
        {
            SettlementFaults faults;
            faults.failRenames = c.failRenames;
            faults.failRemovals = c.failRemovals;
            opened = checkRecording(r.folder);
        }
        const SwapSettlement &s = opened.settled.replacement;
        EXPECT_EQ(s.result, c.result);
        EXPECT_EQ(s.leftOver, c.leftOver);
        EXPECT_TRUE(opened.leftovers.isEmpty()) << opened.leftovers.names.join(' ').toStdString();
        const QString text = settledText(opened.settled);

        if (c.result == SwapSettlement::Stuck) {
            EXPECT_EQ(text, tk(c.key).arg(s.error, QDir::toNativeSeparators(s.path)));
            EXPECT_TRUE(s.error.contains(ioError)) << s.error.toStdString();
            EXPECT_TRUE(s.path.startsWith(r.folder + QStringLiteral("/.evrin-swap-"))) << s.path.toStdString();
            EXPECT_EQ(snapshot(r.folder), before) << "nothing moved or deleted";
            // An import now would be mixed with either recording: refused.
            const QString log = r.top.filePath(QStringLiteral("EVREC.LOG"));
            RawLogWriter w;
            w.time(2013, 7, 4, 9, 5, 0);
            for (int i = 0; i < 20; ++i)
                w.sample(0, i * 3, 0, std::uint32_t(i));
            ASSERT_TRUE(testutil::saveRawLog(w, log));
            CLogObj job;
            rectest::prepareImport(job, log, r.folder, CLogObj::RawLogJob);
            {
                SettlementFaults faults;
                faults.failRenames = true;
                job.runJob();
            }
            EXPECT_EQ(job.earlierRecording(), CLogObj::SwapUnsettled);
            EXPECT_EQ(settledText(job.settledOnStart()), text);
            EXPECT_EQ(snapshot(r.folder), before) << "the refused import changed the folder";
            // Once renames work again the next open settles it.
            EXPECT_EQ(checkRecording(r.folder).settled.replacement.result, SwapSettlement::RolledForward);
            expectWhole(r, true, "settled later");
            EXPECT_TRUE(hiddenEntries(r.folder).isEmpty());
            continue;
        }

        const bool isNew = c.before != TakenBack && c.before != NotSwapped;
        expectWhole(r, isNew, "after the open");
        EXPECT_EQ(text, c.leftOver ? withLeftOver(c.key, s) : tk(c.key));
        if (!c.leftOver) {
            EXPECT_TRUE(hiddenEntries(r.folder).isEmpty()) << hiddenEntries(r.folder).join(' ').toStdString();
            continue;
        }
        EXPECT_TRUE(s.error.contains(ioError)) << s.error.toStdString();
        EXPECT_EQ(platform::standingAt(s.path), platform::Standing::Folder) << s.path.toStdString();
        // The next open removes what stayed, and says again which way it went.
        const RecordingCheck next = checkRecording(r.folder);
        EXPECT_EQ(next.settled.replacement.result,
                  isNew ? SwapSettlement::Finished : SwapSettlement::RolledBack);
        EXPECT_FALSE(next.settled.replacement.leftOver);
        expectWhole(r, isNew, "after the next open");
        EXPECT_TRUE(hiddenEntries(r.folder).isEmpty()) << hiddenEntries(r.folder).join(' ').toStdString();
    }
}

// A settlement ended by a crash at any change it makes leaves what the next
// open still reports, the way it went, until the settlement has ended: never
// a silent open, never the other way.
TEST(RecordingSwap, ASettlementStoppedAtAnyStepIsReportedByTheNextOpen)
{
    const int total = renamesOfASwap();
    testutil::LanguageTexts english;
    for (const int swapStoppedAt : {0, 1, 2, total - 1}) {
        const bool forward = swapStoppedAt >= 2;
        for (int j = 0;; ++j) {
            SCOPED_TRACE(QStringLiteral("swap stopped at %1, settlement at %2").arg(swapStoppedAt).arg(j).toStdString());
            Replacement r;
            r.killedSwap(swapStoppedAt);
            const pid_t pid = ::fork();
            if (pid == 0) {
                SettlementFaults stop;
                stop.exitAt = j;
                checkRecording(r.folder);
                ::_exit(1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status));
            if (WEXITSTATUS(status) == 1)
                break; // the settlement ended before change j
            const RecordingCheck next = checkRecording(r.folder);
            const SwapSettlement::Result result = next.settled.replacement.result;
            const QString text = settledText(next.settled);
            if (forward) {
                EXPECT_TRUE(result == SwapSettlement::RolledForward || result == SwapSettlement::Finished)
                    << int(result);
                EXPECT_TRUE(text == tk("Tk:Evrin-Viewer:RECORDING_SETTLED_FORWARD")
                            || text == tk("Tk:Evrin-Viewer:RECORDING_SETTLED_FINISHED"))
                    << text.toStdString();
            } else {
                EXPECT_EQ(result, SwapSettlement::RolledBack);
                EXPECT_EQ(text, tk("Tk:Evrin-Viewer:RECORDING_SETTLED_BACK"));
            }
            expectWhole(r, forward, "after the next open");
            EXPECT_TRUE(hiddenEntries(r.folder).isEmpty()) << hiddenEntries(r.folder).join(' ').toStdString();
        }
    }
}

// The CAN-trace import's raw-log copy of the earlier recording leaves with
// the rest of it, or stays with it, wherever the swap was stopped.
TEST(RecordingSwap, ARawLogCopyOfTheEarlierRecordingGoesWithIt)
{
    auto withCopy = [](Replacement &r) {
        const QString copy = r.folder + QStringLiteral("/traced.log");
        writeRawLogCopy(copy);
        r.earlier.insert(QStringLiteral("traced.log"), testutil::readFile(copy));
    };
    int total = 0;
    {
        Replacement r;
        ASSERT_NO_FATAL_FAILURE(withCopy(r));
        FaultyRenames counting;
        ASSERT_EQ(swapInRecording(r.folder, r.aside).outcome, RecordingSwap::Replaced);
        total = counting.count;
        expectWhole(r, true, "a whole swap");
    }
    for (int k = 0; k <= total; ++k) {
        SCOPED_TRACE(k);
        Replacement r;
        ASSERT_NO_FATAL_FAILURE(withCopy(r));
        r.killedSwap(k);
        const SwapSettlement::Result result = checkRecording(r.folder).settled.replacement.result;
        const bool isNew = result == SwapSettlement::RolledForward || result == SwapSettlement::Finished
                           || (result == SwapSettlement::Nothing && k == total);
        expectWhole(r, isNew, "after the next open");
    }
}

// What an import into a folder that held files says it did with them: an
// interrupted import's files are no earlier recording, and a swap that a
// failed rename stopped is named with the system's reason.
TEST(RecordingSwap, AnImportSaysWhatItReplacedOrWhyItCouldNot)
{
    enum Held { WholeRecording, NoIndex, IndexWithoutChannels };
    enum Fault { NoFault, RenameFails, FolderInTheWay };
    struct Case
    {
        const char *name;
        Held held;
        Fault fault;
        CLogObj::EarlierRecording earlier;
        bool interrupted;
        int reason; // the system's error named, 0: none
    };
    const Case cases[] = {
        {"a whole recording", WholeRecording, NoFault, CLogObj::EarlierReplaced, false, 0},
        {"an interrupted import's files", NoIndex, NoFault, CLogObj::EarlierReplaced, true, 0},
        {"an index listing no channel beside part files", IndexWithoutChannels, NoFault, CLogObj::EarlierReplaced,
         true, 0},
        {"the earlier index cannot be moved out", WholeRecording, RenameFails, CLogObj::EarlierNotRemoved, false, EIO},
        {"a folder at a new file's name", WholeRecording, FolderInTheWay, CLogObj::EarlierNotRemoved, false, EISDIR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir top;
        const QString folder = top.filePath(QStringLiteral("rec"));
        ASSERT_TRUE(QDir().mkpath(folder));
        writeRecording(folder, 7, true);
        if (c.held == NoIndex)
            ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/Record.dat")));
        if (c.held == IndexWithoutChannels)
            ASSERT_TRUE(testutil::writeFile(folder + QStringLiteral("/Record.dat"), "[Language]\r\nLang=ENG\r\n"));
        if (c.fault == FolderInTheWay)
            ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/Dict.lib"))
                        && QDir().mkpath(folder + QStringLiteral("/Dict.lib")));
        const QMap<QString, QByteArray> before = snapshot(folder);

        RawLogWriter w;
        w.time(2013, 7, 4, 9, 5, 0);
        for (int i = 0; i < 20; ++i)
            w.sample(0, i * 3, 0, std::uint32_t(i));
        const QString log = top.filePath(QStringLiteral("EVREC.LOG"));
        ASSERT_TRUE(testutil::saveRawLog(w, log));
        CLogObj job;
        rectest::prepareImport(job, log, folder, CLogObj::RawLogJob);
        {
            // The earlier index's move out of the folder fails.
            struct IndexStaysIn : platform::FileWriteCalls
            {
                QByteArray index;
                int rename(const char *from, const char *to) override
                {
                    if (!index.isEmpty() && index == from) {
                        errno = EIO;
                        return -1;
                    }
                    return FileWriteCalls::rename(from, to);
                }
            } renames;
            if (c.fault == RenameFails)
                renames.index = QFile::encodeName(folder + QStringLiteral("/Record.dat"));
            platform::setFileWriteCalls(&renames);
            job.runJob();
            platform::setFileWriteCalls(nullptr);
        }
        EXPECT_EQ(job.earlierRecording(), c.earlier);
        EXPECT_EQ(job.earlierInterrupted(), c.interrupted);
        if (c.reason == 0) {
            EXPECT_TRUE(job.swapError().isEmpty()) << job.swapError().toStdString();
            EXPECT_TRUE(testutil::readFile(folder + QStringLiteral("/Record.dat")).contains("[CHANNEL_0]"));
        } else {
            EXPECT_TRUE(job.swapError().endsWith(QStringLiteral(": ") + qt_error_string(c.reason)))
                << job.swapError().toStdString();
            const QString named = c.fault == RenameFails ? QStringLiteral("/Record.dat") : QStringLiteral("/Dict.lib");
            EXPECT_TRUE(job.swapError().startsWith(folder + named)) << job.swapError().toStdString();
            EXPECT_EQ(snapshot(folder), before) << "the earlier recording changed";
        }
        EXPECT_TRUE(hiddenEntries(folder).isEmpty()) << hiddenEntries(folder).join(' ').toStdString();
    }
}

// A replacement that could not be settled may leave half of each recording
// in the folder: every job that changes the recording refuses it before it
// asks or writes anything (the check before the question and the job
// itself), and nothing in the folder changes.
TEST(RecordingSwap, EveryJobOverASwapThatCouldNotBeSettledIsRefusedWithNothingChanged)
{
    Replacement r;
    r.killedSwap(2);
    const QMap<QString, QByteArray> before = snapshot(r.folder);
    QString stem;
    for (const QString &name : QDir(r.folder).entryList(QDir::Files)) {
        if (name.startsWith(QLatin1String("CHANNEL_"))) {
            stem = name.left(name.lastIndexOf(QLatin1Char('.')));
            break;
        }
    }
    ASSERT_FALSE(stem.isEmpty());
    const QString section = stem.section(QLatin1Char('_'), 0, 1);
    const QString number = section.mid(8);

    SettlementFaults faults;
    faults.failRenames = true;
    const struct
    {
        const char *job;
        std::function<bool()> refused;
    } jobs[] = {
        {"the check before any question",
         [&] {
             const ChangeCheck check = checkRecordingChange(r.folder);
             return check.refusal == ChangeCheck::Unsettled && check.isError();
         }},
        {"the hold a job takes",
         [&] {
             RecordingHold hold;
             return hold.take(r.folder) == RecordingHold::Held && hold.unsettled();
         }},
        {"the deletion",
         [&] {
             return deleteChannelFiles(r.folder, QDir(r.folder).entryList(QDir::Files),
                                       {{stem, section, number}}, [](int, int, int) {})
                        .error
                 == DeleteFilesHandler::UnsettledError;
         }},
        {"the polarity inversion",
         [&] {
             return polarity::invertChannel(r.folder, {stem.toLatin1().toStdString()}).result
                 == polarity::Result::Unsettled;
         }},
        {"a derived channel",
         [&] {
             DerivedChannelsWriter writer;
             return !writer.begin(RecordingFolder::ofFolder(r.folder), {{QStringLiteral("V"), QStringLiteral("d")}},
                                  true);
         }},
    };
    for (const auto &j : jobs) {
        SCOPED_TRACE(j.job);
        EXPECT_TRUE(j.refused());
        EXPECT_EQ(snapshot(r.folder), before) << "nothing moved, written or deleted";
        EXPECT_TRUE(hasInterruptedSwap(r.folder));
    }
}
