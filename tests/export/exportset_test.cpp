// The text and DIAdem exports put their files in place all or none: killed
// before any call that changes the disk, or cut off by a power cut between
// two folder syncs, the folder then holds the earlier files or the new ones,
// whole, once the next job or export has looked at it; and an export of very
// many files is not taken apart by another window meanwhile.
#include "export/channelexport.h"

#include "common/killedwrites.h"
#include "common/testutil.h"
#include "recording/output/recordinghold.h"
#include "store/exportset.h"
#include "store/filestore.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace channelexport;
using store::ExportSet;
using testutil::FolderState;

namespace {

// A curve held in memory: its samples are written as they are.
Curve heldCurve(int index, const QString &title, int samples, double valueBase)
{
    Curve c;
    c.index = index;
    c.title = title;
    c.temporary = true;
    for (int i = 0; i < samples; ++i) {
        c.x.push_back(1768478400.0 + i);
        c.y.push_back(valueBase + i * 0.5);
    }
    return c;
}

// Shown points of two curves into folder: text files of two lines each
// (U_0..U_1, W_0..W_1), or DIAdem's header and data file of each.
Job smallJob(const QString &folder, double valueBase)
{
    Job job;
    job.destFolder = folder;
    job.source = Source::ShownPoints;
    job.xInSeconds = false;
    job.linesPerFile = 2;
    job.shownLower = 0;
    job.shownUpper = 1e12;
    job.zone = QTimeZone("Europe/Berlin");
    job.now = QDateTime(QDate(2026, 12, 12), QTime(23, 45, 6));
    job.curves.push_back(heldCurve(0, QStringLiteral("U"), 4, valueBase));
    job.curves.push_back(heldCurve(1, QStringLiteral("W"), 3, valueBase + 100));
    return job;
}

Result run(const Job &job, bool diadem)
{
    Progress progress;
    return diadem ? exportDiadem(job, progress) : exportText(job, progress);
}

// The folder of a recording: the next job there takes it with a hold, the
// next open checks it; a plain folder is settled by the next export into it.
void makeRecording(const QString &folder)
{
    testutil::writeFile(folder + "/Record.dat", "[CHANNEL_1]\r\nCH1=1\r\n");
    testutil::writeFile(folder + "/Dict.lib", "CHANNEL_1.0_0\t0\t1\r\n");
    testutil::writeFile(folder + "/CHANNEL_1.0_0", "0\t1768478400\t1.5\t0\r\n");
}

void nextJob(const QString &folder, bool recordingFolder)
{
    if (recordingFolder) {
        const recording::RecordingCheck opened = recording::checkRecording(folder);
        EXPECT_TRUE(opened.leftovers.names.isEmpty()) << opened.leftovers.names.join(' ').toStdString();
        recording::RecordingHold hold;
        EXPECT_EQ(hold.take(folder), recording::RecordingHold::Held);
    } else {
        ExportSet::settleFolder(folder);
    }
}

const char *stateName(const FolderState &now, const FolderState &earlier, const FolderState &fresh)
{
    return now == earlier ? "earlier" : now == fresh ? "new" : nullptr;
}

} // namespace

// Killed before each of its calls that change the disk, into a recording's
// folder and a plain one, with and without earlier files at the names: the
// next job leaves the earlier set or the new one, whole, and the user's
// other files as they were.
TEST(ExportSetKilled, BeforeEveryCallTheNextJobLeavesOneWholeSet)
{
    for (const bool diadem : {false, true}) {
        for (const bool recordingFolder : {false, true}) {
            for (const bool earlier : {false, true}) {
                SCOPED_TRACE(std::string(diadem ? "DIAdem" : "text") + (recordingFolder ? ", recording" : ", plain")
                             + (earlier ? ", earlier files" : ", no earlier files"));
                QTemporaryDir dir;
                const QString folder = dir.path();
                if (recordingFolder)
                    makeRecording(folder);
                testutil::writeFile(folder + "/notes.txt", "the user's");
                if (earlier) {
                    ASSERT_EQ(run(smallJob(folder, 7), diadem).status, Result::Status::Done);
                    // A file of an earlier, longer export: not one of the new set.
                    testutil::writeFile(folder + (diadem ? "/V_Ch2.dat" : "/U_2.txt"), "an earlier export's");
                }
                const Job job = smallJob(folder, 1);
                const FolderState before = testutil::folderState(folder);
                int calls = 0;
                {
                    testutil::KillAtCall count;
                    platform::setFileWriteCalls(&count);
                    ASSERT_EQ(run(job, diadem).status, Result::Status::Done);
                    platform::setFileWriteCalls(nullptr);
                    calls = count.count();
                }
                const FolderState after = testutil::folderState(folder);
                ASSERT_NE(after, before);
                std::map<std::string, int> ends;
                for (int at = 1; at <= calls; ++at) {
                    SCOPED_TRACE("killed before call " + std::to_string(at) + " of " + std::to_string(calls));
                    testutil::layOutFolder(folder, before);
                    const bool killed = testutil::runKilledAt(at, [&] { run(job, diadem); });
                    nextJob(folder, recordingFolder);
                    const FolderState now = testutil::folderState(folder);
                    const char *name = stateName(now, before, after);
                    EXPECT_TRUE(name) << testutil::describeState(now);
                    ++ends[name ? name : "mixed"];
                    EXPECT_TRUE(killed);
                }
                // Both ends are reached: the earlier set up to the journal, the new one after it.
                EXPECT_GT(ends["earlier"], 0);
                EXPECT_GT(ends["new"], 0);
            }
        }
    }
}

// The renames of an export, and of one that fails half way and takes its
// files back, reaching the disk in any order between two folder syncs:
// every state a power cut leaves is settled into the earlier or the new set.
TEST(ExportSetPowerCut, EveryStateTheRenamesCanLeaveIsSettledWhole)
{
    struct SecondRenameOfANewFileFails : testutil::RecordedNames
    {
        using RecordedNames::RecordedNames;
        int newFiles = 0;
        int rename(const char *from, const char *to) override
        {
            if (QByteArray(from).contains(".evrin-export-") && !QByteArray(from).endsWith("-old")
                && ++newFiles == 2) {
                errno = EIO;
                return -1;
            }
            return RecordedNames::rename(from, to);
        }
    };
    for (const bool fails : {false, true}) {
        for (const bool diadem : {false, true}) {
            SCOPED_TRACE(std::string(diadem ? "DIAdem" : "text") + (fails ? ", a rename fails" : ""));
            QTemporaryDir dir;
            const QString folder = dir.path();
            testutil::writeFile(folder + "/notes.txt", "the user's");
            ASSERT_EQ(run(smallJob(folder, 7), diadem).status, Result::Status::Done);
            const FolderState earlier = testutil::folderState(folder);
            ASSERT_EQ(run(smallJob(folder, 1), diadem).status, Result::Status::Done);
            const FolderState fresh = testutil::folderState(folder);
            testutil::layOutFolder(folder, earlier);

            SecondRenameOfANewFileFails recorded(folder);
            recorded.newFiles = fails ? 0 : -1000;
            platform::setFileWriteCalls(&recorded);
            const Result r = run(smallJob(folder, 1), diadem);
            platform::setFileWriteCalls(nullptr);
            if (fails) {
                EXPECT_EQ(r.status, Result::Status::WriteFailed);
                EXPECT_FALSE(r.unsettled);
                EXPECT_TRUE(r.error.contains(qt_error_string(EIO))) << r.error.toStdString();
                EXPECT_EQ(testutil::folderState(folder), earlier);
            } else {
                ASSERT_EQ(r.status, Result::Status::Done);
                EXPECT_EQ(testutil::folderState(folder), fresh);
            }
            ASSERT_TRUE(recorded.started);
            testutil::expectEveryPowerCutSettles(folder, recorded, ExportSet::settleFolder, earlier, fresh, 16u);
        }
    }
}

namespace {

// Another window, in a process of its own: opens the recording in folder and
// runs a job on it whenever asked (a byte on `ask`), answering on `answer`
// with 1 when neither took a file of the export for a leftover.
pid_t otherWindow(const QString &folder, int ask, int answer)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    for (;;) {
        char c = 0;
        if (::read(ask, &c, 1) != 1 || c == 'q')
            ::_exit(0);
        const recording::RecordingCheck opened = recording::checkRecording(folder);
        bool ok = !opened.busy;
        for (const QString &name : opened.leftovers.names)
            ok = ok && !name.startsWith(QLatin1String(".evrin-export-"));
        recording::RecordingHold hold;
        ok = ok && hold.take(folder) == recording::RecordingHold::Held;
        hold.release();
        int held = 0;
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            held += ExportSet::isMemberName(name) ? 1 : 0;
        const char reply = ok ? char('0' + std::min(held, 9)) : 'x';
        if (::write(answer, &reply, 1) != 1)
            ::_exit(2);
    }
}

// Asks the other window for an open and a job every 100 new files, while
// the export writes them.
class AskWhileWriting : public platform::FileWriteCalls
{
public:
    AskWhileWriting(int ask, int answer) : m_ask(ask), m_answer(answer) {}
    std::vector<char> replies;
    int create(const char *path, mode_t mode) override
    {
        const int fd = FileWriteCalls::create(path, mode);
        if (++m_created % 100 == 0) {
            char c = 'j';
            if (::write(m_ask, &c, 1) == 1 && ::read(m_answer, &c, 1) == 1)
                replies.push_back(c);
        }
        return fd;
    }

private:
    int m_ask, m_answer;
    int m_created = 0;
};

} // namespace

// A thousand files, many more than a process may hold open at once, written
// into a recording's folder while another window opens it and runs jobs on
// it: none of them is named left behind or removed, and the export is done.
TEST(ExportSetBeside, AThousandFilesBesideAnotherWindowsOpenAndJobAreNotTaken)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    makeRecording(folder);
    Job job = smallJob(folder, 1);
    job.curves = {heldCurve(0, QStringLiteral("U"), 1000, 3)};
    job.linesPerFile = 1;

    int ask[2], answer[2];
    ASSERT_EQ(::pipe(ask), 0);
    ASSERT_EQ(::pipe(answer), 0);
    const pid_t other = otherWindow(folder, ask[0], answer[1]);
    AskWhileWriting asking(ask[1], answer[0]);
    platform::setFileWriteCalls(&asking);
    const Result r = run(job, false);
    platform::setFileWriteCalls(nullptr);
    const char quit = 'q';
    ASSERT_EQ(::write(ask[1], &quit, 1), 1);
    int status = 0;
    ::waitpid(other, &status, 0);
    for (int fd : {ask[0], ask[1], answer[0], answer[1]})
        ::close(fd);

    ASSERT_EQ(r.status, Result::Status::Done) << r.path.toStdString() << " " << r.error.toStdString();
    EXPECT_EQ(r.files.size(), 1000);
    ASSERT_GE(asking.replies.size(), 9u);
    for (const char reply : asking.replies)
        EXPECT_EQ(reply, '9') << "the other window took an export's file, or saw too few";
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(names.size(), 1000 + 3) << names.filter(".evrin").join(' ').toStdString();
    for (int i : {0, 499, 999}) {
        const QByteArray line = testutil::readFile(folder + QStringLiteral("/U_%1.txt").arg(i));
        EXPECT_TRUE(line.endsWith(QByteArray::number(3 + i * 0.5, 'f', 6).replace('.', ',') + "\r\n"))
            << line.constData();
    }
}

// A set file that names files outside the program's own, or is cut short,
// never has anything but the program's own names in the folder renamed or
// removed.
TEST(ExportSetSettlement, ADamagedOrForeignJournalTouchesOnlyTheProgramsOwnNames)
{
    const QByteArray head = "EVRIN EXPORT SET 1\n";
    const QByteArray cases[] = {
        "",
        head,
        head + "%2Ftmp notes.txt 0 0 0 0 3 0\n",            // cut short
        head + "relative notes.txt 0 0 0 0 3 0\nEND 1\n", // a folder that is no absolute path
        head + "FOLDER ..%2Fnotes.txt 0 0 0 0 3 0\nEND 1\n",
        head + "FOLDER Record.dat 0 0 0 0 3 0\nEND 1\n",
        head + "FOLDER notes.txt 0 1 0 0 3 0\nEND 2\n",
        QByteArray("\xff\xfe\0\x01garbage\n\n", 12),
    };
    for (QByteArray journal : cases) {
        QTemporaryDir dir;
        const QString folder = dir.path();
        journal.replace("FOLDER", QFile::encodeName(folder).toPercentEncoding());
        SCOPED_TRACE(journal.toStdString());
        testutil::writeFile(folder + "/notes.txt", "the user's");
        testutil::writeFile(folder + "/Record.dat", "the index");
        testutil::writeFile(folder + "/.evrin-export-Ab3dE9", journal);
        testutil::writeFile(folder + "/.evrin-export-Ab3dE9-0", "new");
        ExportSet::settleFolder(folder);
        const FolderState now = testutil::folderState(folder);
        EXPECT_EQ(now, (FolderState{{"Record.dat", "the index"}, {"notes.txt", "the user's"}}))
            << testutil::describeState(now);
    }
}

// Not a check of its own: the exports for ../shared/tools/sync-order, into
// EVRIN_EXPORT_FOLDER; run once before, so that the traced run replaces files
// another process wrote:
//   EVRIN_EXPORT_FOLDER=/tmp/x sync-order --under /tmp/x test_export
//       --gtest_also_run_disabled_tests --gtest_filter='*SyncOrderRun*'
TEST(ExportSetTool, DISABLED_SyncOrderRun)
{
    const QString folder = qEnvironmentVariable("EVRIN_EXPORT_FOLDER");
    ASSERT_FALSE(folder.isEmpty());
    const double base = QDir(folder).isEmpty() ? 7.0 : 1.0;
    for (const bool diadem : {false, true})
        EXPECT_EQ(run(smallJob(folder, base), diadem).status, Result::Status::Done);
}
