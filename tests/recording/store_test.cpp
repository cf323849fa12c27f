// The files of a recording through one store: nothing reaches through a link
// or changes a file that other names share, a user's backups are never taken
// for our temporaries, the raw-log copy never replaces a file of the user's,
// and an index whose write was stopped leaves an interrupted import.
#include "common/dbcsignals.h"
#include "common/testutil.h"
#include "platform/filereplace.h"
#include "recording/import/clogobj.h"
#include "recording/output/deletefileshandler.h"
#include "recording/output/polarityinversion.h"
#include "recording/output/recordinghold.h"
#include "recording/output/recordingoutput.h"
#include "recording/output/recordingswap.h"
#include "store/filestore.h"
#include "recordingtestutil.h"
#include "smallrecording.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace recording;
using rectest::snapshot;

namespace {

constexpr double kStart = 1372928700.0;
const QByteArray kTrace = "date Mon Mar 5 10:20:30 2012\n0.100000 1 123 Rx d 8 01 02 03 04 05 06 07 08\n"
                          "0.200000 1 123 Rx d 8 09 02 03 04 05 06 07 08\n";
const char kRawLogName[] = "run1d.log";

// A recording folder "rec" and, beside it, "decoy": what a planted link
// reaches, which no job may change.
struct Place
{
    QTemporaryDir top;
    QString folder = top.filePath(QStringLiteral("rec"));
    QString decoy = top.filePath(QStringLiteral("decoy"));
    QString traces = top.filePath(QStringLiteral("traces"));
    Place()
    {
        QDir().mkpath(folder);
        QDir().mkpath(decoy);
        QDir().mkpath(traces);
        testutil::writeFile(traces + QStringLiteral("/run1.asc"), kTrace);
    }
    QString trace() const { return traces + QStringLiteral("/run1.asc"); }
};

struct TraceImport
{
    int code = 99;
    std::int64_t samples = 0;
    CLogObj::EarlierRecording earlier = CLogObj::NoEarlierRecording;
    QString rawLogInTheWay;
};

// The CAN-trace import with its raw-log copy (Automatic Log Creation on).
TraceImport importTrace(const QString &folder, const QString &trace)
{
    CLogObj job;
    job.setFinishPause(0);
    job.setLanguage("ENG");
    job.setDestination(folder);
    job.setJob(0, trace, CLogObj::CanTraceJob);
    job.setAscJob({testsignals::plainSignal("123", "0", "16", "1", "V", "Sig", false)}, {trace}, true);
    job.setAscStartFlag(1);
    job.runJob();
    return {job.finishCode(), job.jobResult().samplesWritten, job.earlierRecording(), job.rawLogInTheWay()};
}

// The derived-channel job; its finish code (1: the channel was added).
int deriveChannel(const QString &folder)
{
    CLogObj job;
    job.setFinishPause(0);
    job.setJob(0, folder, CLogObj::DerivedChannelsJob);
    job.setDestination(folder);
    std::vector<double> times, values;
    for (int k = 0; k < 50; ++k) {
        times.push_back(kStart + k);
        values.push_back(k * 0.5);
    }
    job.addFunctionChannel(std::move(times), std::move(values), QStringLiteral("W"), QStringLiteral("Power"), false);
    job.runJob();
    return job.finishCode();
}

void makeRecording(const QString &folder)
{
    ASSERT_NO_FATAL_FAILURE(rectest::makeTwoChannelRecording(folder, "Current", "Voltage", 30, kStart, 2, 3));
    ASSERT_TRUE(testutil::writeFile(folder + "/Config.ini", "[Graphic]\r\nCurves=2\r\n"));
}

QStringList plainFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// What is planted at a file of ours. The links lead to a copy of the file's
// bytes in the decoy folder (or to a file of the user's there, for a file the
// job makes new), as an archive or a backup made with "cp -al" holds them.
enum class Plant { SoftLink, DanglingLink, HardLink };

const char *plantName(Plant p)
{
    return p == Plant::SoftLink ? "soft link" : p == Plant::DanglingLink ? "dangling link" : "hard link";
}

bool plant(const Place &place, const QString &name, Plant kind)
{
    const QString entry = place.folder + QLatin1Char('/') + name;
    const QString outside = place.decoy + QLatin1Char('/') + name;
    QByteArray bytes = testutil::readFile(entry);
    if (!QFileInfo::exists(entry))
        bytes = "the user's own " + name.toLatin1() + "\n";
    if (!testutil::writeFile(outside, bytes))
        return false;
    ::unlink(QFile::encodeName(entry).constData());
    const QByteArray at = QFile::encodeName(entry);
    switch (kind) {
    case Plant::SoftLink:
        return ::symlink(QFile::encodeName("../decoy/" + name).constData(), at.constData()) == 0;
    case Plant::DanglingLink:
        return ::symlink(QFile::encodeName("../decoy/gone-" + name).constData(), at.constData()) == 0;
    case Plant::HardLink:
        return ::link(QFile::encodeName(outside).constData(), at.constData()) == 0;
    }
    return false;
}

enum class Job { ImportIntoFolder, ImportOverRecording, DerivedChannel, Deletion, Inversion };

const char *jobName(Job j)
{
    switch (j) {
    case Job::ImportIntoFolder:
        return "import into a folder";
    case Job::ImportOverRecording:
        return "import over a recording";
    case Job::DerivedChannel:
        return "derived channel";
    case Job::Deletion:
        return "deletion";
    case Job::Inversion:
        return "inversion";
    }
    return "";
}

// The job's own success, as it reports it.
bool runJob(Job job, const Place &place)
{
    switch (job) {
    case Job::ImportIntoFolder:
    case Job::ImportOverRecording: {
        const TraceImport r = importTrace(place.folder, place.trace());
        return r.code >= 0 && r.samples > 0;
    }
    case Job::DerivedChannel:
        return deriveChannel(place.folder) == 1;
    case Job::Deletion:
        return deleteChannelFiles(place.folder, plainFiles(place.folder), {{"CHANNEL_5", "CHANNEL_5", "5"}},
                                  [](int, int, int) {})
                   .error
            == DeleteFilesHandler::NoError;
    case Job::Inversion:
        return polarity::invertChannel(place.folder, {"CHANNEL_0"}).result
            == polarity::Result::Inverted;
    }
    return false;
}

// The folder before the job, and the names of the files it writes there.
QStringList prepare(Job job, const Place &place)
{
    switch (job) {
    case Job::ImportIntoFolder: {
        // What the import writes, found by running it once elsewhere.
        Place probe;
        importTrace(probe.folder, probe.trace());
        return plainFiles(probe.folder) << QStringLiteral("Config.ini");
    }
    case Job::ImportOverRecording: {
        makeRecording(place.folder);
        Place probe;
        importTrace(probe.folder, probe.trace());
        QStringList names = plainFiles(place.folder) + plainFiles(probe.folder);
        names.removeDuplicates();
        return names;
    }
    case Job::DerivedChannel:
    case Job::Deletion:
    case Job::Inversion:
        makeRecording(place.folder);
        return plainFiles(place.folder);
    }
    return {};
}

} // namespace

// A link planted at any file of ours that a job writes (the raw-log copy,
// "Dict.lib", "Record.dat", "Config.ini", the part files) never leads a job
// out of the folder: what a soft or a hard link reaches keeps its bytes, and
// a dangling link creates nothing. A hard link is a plain file: no job is
// refused for it, and the other name keeps what it had.
TEST(RecordingStore, PlantedLinksAtEveryFileOfOursReachNothingOutside)
{
    for (const Job job : {Job::ImportIntoFolder, Job::ImportOverRecording, Job::DerivedChannel, Job::Deletion,
                          Job::Inversion}) {
        QStringList names;
        {
            Place scratch;
            names = prepare(job, scratch);
        }
        for (const QString &name : names) {
            for (const Plant kind : {Plant::SoftLink, Plant::DanglingLink, Plant::HardLink}) {
                SCOPED_TRACE(QStringLiteral("%1, %2 at %3")
                                 .arg(QLatin1String(jobName(job)), QLatin1String(plantName(kind)), name)
                                 .toStdString());
                Place place;
                prepare(job, place);
                ASSERT_TRUE(plant(place, name, kind));
                const QMap<QString, QByteArray> outside = snapshot(place.decoy);
                const bool ok = runJob(job, place);
                EXPECT_EQ(snapshot(place.decoy), outside);
                if (kind == Plant::HardLink)
                    EXPECT_TRUE(ok) << "a hard link stopped the job";
            }
        }
    }
}

// The case of the report: a derived job's dictionary line goes into the
// recording's "Dict.lib" only, not into the archive's file it shares.
TEST(RecordingStore, ADictionaryThatAnArchiveSharesGetsItsLineInACopyOfItsOwn)
{
    Place place;
    makeRecording(place.folder);
    const QString dict = place.folder + QStringLiteral("/Dict.lib");
    const QString archived = place.decoy + QStringLiteral("/Dict.lib");
    ASSERT_EQ(::link(QFile::encodeName(dict).constData(), QFile::encodeName(archived).constData()), 0);
    const QByteArray before = testutil::readFile(dict);

    ASSERT_EQ(deriveChannel(place.folder), 1);
    EXPECT_EQ(testutil::readFile(archived), before);
    const QByteArray after = testutil::readFile(dict);
    EXPECT_TRUE(after.startsWith(before));
    EXPECT_TRUE(after.contains("CHANNEL_6.0_0\t")) << after.toStdString();
    EXPECT_TRUE(store::standingOf(dict).plainFile() && !store::standingOf(dict).shared());
    EXPECT_TRUE(findLeftovers(place.folder).isEmpty());
}

// A user's backups beside the recording, in every name form that looks like
// a temporary (the old six-letter one included), stay through the open, an
// import over the recording, a derived job and a deletion, and are never
// named as leftovers. A temporary of ours is named and goes with the next job.
TEST(RecordingStore, AUsersBackupsAreNeverTakenForOurTemporaries)
{
    const QStringList backups = {"Record.dat.backup", "Dict.lib.backup", "Config.ini.before", "Record.dat.230101",
                                 "Dict.lib.Ab3dE9",   "Config.ini.orig12", "Record.dat.bak",  ".Record.dat.swp",
                                 ".evrin-mine",       "CHANNEL_0.0_0.old"};
    const QString ours = QStringLiteral(".evrin-new-Record.dat.Xy12ab");
    struct Step
    {
        const char *name;
        std::function<bool(const Place &)> run;
    };
    const Step steps[] = {
        {"open", [](const Place &p) { return !checkRecording(p.folder).busy; }},
        {"import", [](const Place &p) { return importTrace(p.folder, p.trace()).earlier == CLogObj::EarlierReplaced; }},
        {"derived job", [](const Place &p) { return deriveChannel(p.folder) == 1; }},
        {"deletion", [](const Place &p) { return runJob(Job::Deletion, p); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        Place place;
        makeRecording(place.folder);
        for (const QString &name : backups)
            ASSERT_TRUE(testutil::writeFile(place.folder + "/" + name, "the user's " + name.toLatin1()));
        ASSERT_TRUE(testutil::writeFile(place.folder + "/" + ours, "half an index"));

        const Leftovers found = findLeftovers(place.folder);
        EXPECT_EQ(found.names, QStringList{ours});
        EXPECT_TRUE(step.run(place));
        for (const QString &name : backups)
            EXPECT_EQ(testutil::readFile(place.folder + "/" + name), "the user's " + name.toLatin1()) << name.toStdString();
        // Opening names it and removes nothing; a job removes it.
        const bool opening = QLatin1String(step.name) == QLatin1String("open");
        EXPECT_EQ(QFileInfo::exists(place.folder + "/" + ours), opening);
        EXPECT_EQ(findLeftovers(place.folder).names, opening ? QStringList{ours} : QStringList());
    }
}

// What stands at the raw-log copy's name decides whether the copy is written:
// nothing there, or a copy of ours (of the earlier recording), and it is; a
// logger's own log of that name, a link or a hard link to a file outside, and
// it is not: that entry is kept as it was, the channels are written all the
// same, and the job names it.
TEST(RecordingStore, TheRawLogCopyNeverReplacesAFileOfTheUsers)
{
    enum class There { Nothing, OwnCopy, UsersLog, SoftLink, DanglingLink, HardLink };
    struct Case
    {
        const char *name;
        There there;
        bool overRecording;
        bool written;
    };
    const Case cases[] = {
        {"nothing, into a folder", There::Nothing, false, true},
        {"nothing, over a recording", There::Nothing, true, true},
        {"a copy of ours, over a recording", There::OwnCopy, true, true},
        {"the user's log, into a folder", There::UsersLog, false, false},
        {"the user's log, over a recording", There::UsersLog, true, false},
        {"a link, into a folder", There::SoftLink, false, false},
        {"a link, over a recording", There::SoftLink, true, false},
        {"a dangling link, into a folder", There::DanglingLink, false, false},
        {"a hard link, into a folder", There::HardLink, false, false},
        {"a hard link, over a recording", There::HardLink, true, false},
    };
    // A raw-log copy as the import writes it.
    QByteArray copy;
    {
        Place probe;
        ASSERT_EQ(importTrace(probe.folder, probe.trace()).code, 0);
        copy = testutil::readFile(probe.folder + QLatin1Char('/') + QLatin1String(kRawLogName));
        ASSERT_FALSE(copy.isEmpty());
    }
    const QByteArray usersLog = "\x1BT my logger's own log, not a copy of an import";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Place place;
        if (c.overRecording)
            makeRecording(place.folder);
        const QString at = place.folder + QLatin1Char('/') + QLatin1String(kRawLogName);
        switch (c.there) {
        case There::Nothing:
            break;
        case There::OwnCopy:
            ASSERT_TRUE(testutil::writeFile(at, copy + QByteArray(40, '\0')));
            break;
        case There::UsersLog:
            ASSERT_TRUE(testutil::writeFile(at, usersLog));
            break;
        case There::SoftLink:
            ASSERT_TRUE(plant(place, QLatin1String(kRawLogName), Plant::SoftLink));
            break;
        case There::DanglingLink:
            ASSERT_TRUE(plant(place, QLatin1String(kRawLogName), Plant::DanglingLink));
            break;
        case There::HardLink:
            ASSERT_TRUE(plant(place, QLatin1String(kRawLogName), Plant::HardLink));
            break;
        }
        const QMap<QString, QByteArray> outside = snapshot(place.decoy);
        // The entry itself: a file's bytes, or where a link leads.
        const QByteArray entryBefore = snapshot(place.folder).value(QLatin1String(kRawLogName));

        const TraceImport r = importTrace(place.folder, place.trace());
        EXPECT_EQ(r.samples, 2) << "the channels are written either way";
        EXPECT_EQ(snapshot(place.decoy), outside);
        EXPECT_EQ(r.earlier, c.overRecording ? CLogObj::EarlierReplaced : CLogObj::NoEarlierRecording);
        if (c.written) {
            EXPECT_EQ(r.code, 0);
            EXPECT_TRUE(r.rawLogInTheWay.isEmpty());
            EXPECT_EQ(testutil::readFile(at), copy);
            EXPECT_TRUE(store::standingOf(at).plainFile() && !store::standingOf(at).shared());
        } else {
            EXPECT_EQ(r.code, 1) << "a warning: the copy was not written";
            EXPECT_EQ(QDir::cleanPath(r.rawLogInTheWay), QDir::cleanPath(at));
            EXPECT_EQ(snapshot(place.folder).value(QLatin1String(kRawLogName)), entryBefore)
                << "the entry at the copy's name was changed";
        }
        for (const QString &name : plainFiles(place.folder))
            EXPECT_FALSE(store::isTemporaryName(name)) << name.toStdString();
    }
}

// A file that comes to stand at the copy's name while the copy is written is
// not replaced either: the copy is put in place only where nothing is.
TEST(RecordingStore, ANewFileGoesInOnlyWhereNothingCameToStand)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run1d.log"));
    store::NewFile file(path, store::NewFile::OnlyWhereNothingIs);
    ASSERT_TRUE(file.open());
    ASSERT_TRUE(file.write("the copy"));
    ASSERT_TRUE(testutil::writeFile(path, "the user's, made meanwhile"));
    EXPECT_FALSE(file.publish());
    EXPECT_TRUE(file.wasInTheWay());
    EXPECT_TRUE(file.errorString().contains(QStringLiteral("run1d.log")));
    EXPECT_EQ(testutil::readFile(path), "the user's, made meanwhile");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("run1d.log")});

    store::NewFile fresh(dir.filePath(QStringLiteral("other.log")), store::NewFile::OnlyWhereNothingIs);
    ASSERT_TRUE(fresh.open());
    ASSERT_TRUE(fresh.write("the copy"));
    EXPECT_TRUE(fresh.publish()) << fresh.errorString().toStdString();
    EXPECT_EQ(testutil::readFile(dir.filePath(QStringLiteral("other.log"))), "the copy");
}

namespace {

// The calls of a write of "Record.dat": the process ends (as if killed), or
// the call fails, at the first call of one kind on the new index.
class StoppedIndex : public platform::FileWriteCalls
{
public:
    enum Call { Write, Sync, Rename };
    StoppedIndex(Call at, bool kill) : m_at(at), m_kill(kill) { platform::setFileWriteCalls(this); }
    ~StoppedIndex() override { platform::setFileWriteCalls(nullptr); }

    ssize_t write(int fd, const void *data, size_t size) override
    {
        if (m_at == Write && isIndex(fd))
            return stop();
        return FileWriteCalls::write(fd, data, size);
    }
    int fsync(int fd) override
    {
        if (m_at == Sync && isIndex(fd))
            return stop();
        return FileWriteCalls::fsync(fd);
    }
    int rename(const char *from, const char *to) override
    {
        if (m_at == Rename && QFileInfo(QFile::decodeName(to)).fileName() == QLatin1String("Record.dat"))
            return stop();
        return FileWriteCalls::rename(from, to);
    }

private:
    static bool isIndex(int fd)
    {
        char link[PATH_MAX];
        const ssize_t n = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), link,
                                     sizeof link - 1);
        if (n <= 0)
            return false;
        link[n] = '\0';
        return QFileInfo(QFile::decodeName(link)).fileName().startsWith(QLatin1String(".evrin-new-Record.dat."));
    }
    int stop()
    {
        if (m_kill)
            ::_exit(0);
        errno = EIO;
        return -1;
    }
    Call m_at;
    bool m_kill;
};

// A CSV import into an empty folder.
int importTable(const QString &folder, const QString &table)
{
    CLogObj job;
    rectest::prepareImport(job, table, folder, CLogObj::CsvJob);
    job.runJob();
    return job.finishCode();
}

} // namespace

// The index goes in as a whole file: an import stopped (killed, or failing)
// after making it and before it is in place leaves no "Record.dat", so the
// folder reads as an interrupted import; the part files are the recording's,
// never leftovers, and nothing of ours but a hidden temporary is left.
TEST(RecordingStore, AStoppedWriteOfTheIndexLeavesAnInterruptedImport)
{
    struct Case
    {
        const char *name;
        StoppedIndex::Call at;
        bool kill;
    };
    const Case cases[] = {
        {"killed before the index's bytes", StoppedIndex::Write, true},
        {"killed before the index is synced", StoppedIndex::Sync, true},
        {"killed before the index is renamed in", StoppedIndex::Rename, true},
        {"the index's write fails", StoppedIndex::Write, false},
        {"the index's sync fails", StoppedIndex::Sync, false},
        {"the index's rename fails", StoppedIndex::Rename, false},
    };
    for (const Case &c : cases) {
        for (const bool trace : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(c.name, trace ? "trace" : "table").toStdString());
            Place place;
            const QString table = place.traces + QStringLiteral("/table.csv");
            ASSERT_TRUE(testutil::writeFile(table, "Time;Voltage;Current\n0;1.5;2\n1;2.5;3\n2;3.5;4\n"));
            const pid_t pid = ::fork();
            if (pid == 0) {
                StoppedIndex stop(c.at, c.kill);
                if (trace)
                    importTrace(place.folder, place.trace());
                else
                    importTable(place.folder, table);
                ::_exit(3);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), c.kill ? 0 : 3) << "the stop was not reached";

            EXPECT_FALSE(QFileInfo::exists(place.folder + QStringLiteral("/Record.dat")));
            EXPECT_TRUE(holdsInterruptedRecording(place.folder));
            const QStringList parts = QDir(place.folder).entryList({QStringLiteral("CHANNEL_*")}, QDir::Files);
            EXPECT_FALSE(parts.isEmpty());
            const RecordingCheck opened = checkRecording(place.folder);
            for (const QString &name : opened.leftovers.names)
                EXPECT_TRUE(store::isTemporaryName(name)) << name.toStdString() << " named as a leftover";
            EXPECT_EQ(opened.leftovers.names.isEmpty(), !c.kill);
            // The next job takes our temporary away and the recording's files stay.
            RecordingHold next;
            ASSERT_EQ(next.take(place.folder), RecordingHold::Held);
            EXPECT_EQ(QDir(place.folder).entryList({QStringLiteral("CHANNEL_*")}, QDir::Files), parts);
            EXPECT_TRUE(findLeftovers(place.folder).isEmpty());
        }
    }
}

// What an earlier version left after a kill between making the index and
// writing it: an empty "Record.dat" beside the complete part files. That is
// an interrupted import too; the part files and the dictionary are kept by
// every job's hold and never called leftovers.
TEST(RecordingStore, AnIndexListingNoChannelBesidePartFilesIsAnInterruptedImport)
{
    struct Case
    {
        const char *name;
        QByteArray index;
        bool withParts;
        bool interrupted;
    };
    const Case cases[] = {
        {"an empty index beside part files", "", true, true},
        {"an index cut before its channels", "[Language]\r\nLang=ENG\r\n\r\n[Channel]\r\n", true, true},
        {"an empty index alone", "", false, false},
        {"a whole index", QByteArray(), true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Place place;
        makeRecording(place.folder);
        if (!c.withParts) {
            for (const QString &name : QDir(place.folder).entryList({QStringLiteral("CHANNEL_*")}, QDir::Files))
                QFile::remove(place.folder + "/" + name);
        }
        if (!c.index.isNull())
            ASSERT_TRUE(testutil::writeFile(place.folder + "/Record.dat", c.index));
        const QMap<QString, QByteArray> before = snapshot(place.folder);

        EXPECT_EQ(holdsInterruptedRecording(place.folder), c.interrupted);
        EXPECT_TRUE(checkRecording(place.folder).leftovers.isEmpty());
        RecordingHold job;
        ASSERT_EQ(job.take(place.folder), RecordingHold::Held);
        job.release();
        EXPECT_EQ(snapshot(place.folder), before);
    }
}

namespace {

// Every start of a write-back and every sync, in order, with the file (by
// inode) and the thread; a sync of one chosen file fails with EIO.
class WriteBackLog : public platform::FileWriteCalls
{
public:
    struct Call
    {
        bool sync; // else a start of the write-back
        ino_t inode;
        long thread; // the system's id: a library's thread ids come back for later threads
    };
    WriteBackLog() { platform::setFileWriteCalls(this); }
    ~WriteBackLog() override { platform::setFileWriteCalls(nullptr); }

    int startWriteBack(int fd) override
    {
        add(false, fd);
        return FileWriteCalls::startWriteBack(fd);
    }
    int fsync(int fd) override
    {
        const ino_t inode = add(true, fd);
        if (inode != 0 && inode == failing) {
            errno = EIO;
            return -1;
        }
        return FileWriteCalls::fsync(fd);
    }
    std::vector<Call> calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    ino_t failing = 0;

private:
    ino_t add(bool sync, int fd)
    {
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
            return 0;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(Call{sync, st.st_ino, ::syscall(SYS_gettid)});
        return st.st_ino;
    }
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};

ino_t inodeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

bool isOpenFd(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

} // namespace

// The writers on the pool start each closed file's write-back and go on; the
// files are synced on threads of the store's own, and all of them by the time
// the writers are closed: every part file and the dictionary synced exactly
// once, each after its write-back began, none on a lane.
TEST(RecordingStore, ClosedFilesAreSyncedOnceAtTheCommitNotAsEachLaneClosesThem)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    WriteBackLog log;
    RecordingOutput out;
    out.setThreadCount(3);
    ASSERT_TRUE(out.setDestination(folder));
    // Several parts per channel and a coarser level: files closed all along.
    for (int i = 0; i < 150000; ++i) {
        for (int slot = 0; slot < 3; ++slot)
            ASSERT_EQ(out.addSample(slot, kStart + i * 0.01, i * 0.01, i % 97 + slot, 0), 0);
    }
    ASSERT_TRUE(out.closeChannelWriters());
    const std::vector<WriteBackLog::Call> calls = log.calls();
    ASSERT_EQ(out.writeRecordDat("ENG"), 0);

    QStringList written = QDir(folder).entryList({QStringLiteral("CHANNEL_*")}, QDir::Files);
    ASSERT_GE(written.size(), 3 * 4);
    written << QStringLiteral("Dict.lib");
    std::set<long> lanes;
    for (const WriteBackLog::Call &c : calls) {
        // The job's own thread closes the dictionary last, then waits.
        if (!c.sync && c.thread != ::syscall(SYS_gettid))
            lanes.insert(c.thread);
    }
    EXPECT_FALSE(lanes.empty());
    for (const QString &name : written) {
        SCOPED_TRACE(name.toStdString());
        const ino_t inode = inodeOf(QDir(folder).filePath(name));
        int starts = 0, syncs = 0;
        for (const WriteBackLog::Call &c : calls) {
            if (c.inode != inode)
                continue;
            EXPECT_TRUE(c.sync || syncs == 0) << "synced before its write-back began";
            (c.sync ? syncs : starts) += 1;
            if (c.sync)
                EXPECT_EQ(lanes.count(c.thread), 0u) << "synced on a lane";
        }
        EXPECT_EQ(starts, 1);
        EXPECT_EQ(syncs, 1);
    }
}

// A sync that fails at the commit fails the job as a failed write does, and
// names the file; every file is closed all the same, the next job's files start
// clean, and a job with more files than are held open waits for the oldest on
// the way, each once.
TEST(RecordingStore, TheWaitAtTheCommitReportsAFailedSyncAndHoldsFewFilesOpen)
{
    QTemporaryDir dir;
    WriteBackLog log;
    store::WriteBack writeBack;
    auto make = [&](int k) {
        const QString path = dir.filePath(QStringLiteral("CHANNEL_0.0_%1").arg(k));
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, "1.0\t2.0\r\n", 9), 9);
        return std::make_pair(fd, path);
    };
    std::vector<int> fds;
    for (int k = 0; k < 3; ++k) {
        const auto [fd, path] = make(k);
        if (k == 1)
            log.failing = inodeOf(path);
        writeBack.add(fd, path);
        fds.push_back(fd);
    }
    QString error;
    EXPECT_FALSE(writeBack.waitAll(&error));
    EXPECT_EQ(error, QDir::toNativeSeparators(dir.filePath(QStringLiteral("CHANNEL_0.0_1"))) + QStringLiteral(": ")
                         + qt_error_string(EIO) + QStringLiteral(" (fsync)"));
    for (int fd : fds)
        EXPECT_FALSE(isOpenFd(fd)) << "left open: " << fd;
    EXPECT_EQ(writeBack.held(), 0);

    log.failing = 0;
    const int many = store::WriteBack::kMostHeld * 2 + 7;
    int mostHeld = 0;
    for (int k = 3; k < 3 + many; ++k) {
        const auto [fd, path] = make(k);
        writeBack.add(fd, path);
        mostHeld = std::max(mostHeld, writeBack.held());
    }
    EXPECT_LE(mostHeld, store::WriteBack::kMostHeld);
    EXPECT_TRUE(writeBack.waitAll(&error)) << error.toStdString();
    std::map<ino_t, int> syncs;
    for (const WriteBackLog::Call &c : log.calls()) {
        if (c.sync)
            ++syncs[c.inode];
    }
    for (int k = 3; k < 3 + many; ++k)
        EXPECT_EQ(syncs[inodeOf(dir.filePath(QStringLiteral("CHANNEL_0.0_%1").arg(k)))], 1) << k;
}

// What a read reaches: a recording's own file never through a link; a file
// the user chose also through one; a pipe, a folder or a missing file never,
// and a pipe without blocking the reader.
TEST(RecordingStore, AReadReachesPlainFilesOnlyAndALinkOnlyToAUsersFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Lauf – warm.csv"));
    ASSERT_TRUE(testutil::writeFile(file, QByteArray("1;2\n")));
    const QString link = dir.filePath(QStringLiteral("link.csv"));
    ASSERT_EQ(::symlink(QFile::encodeName(file).constData(), QFile::encodeName(link).constData()), 0);
    const QString pipe = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkdir(folder));

    struct Case
    {
        QString path;
        store::Reach reach;
        bool read;
    };
    const Case cases[] = {
        {file, store::Reach::OwnFile, true},      {file, store::Reach::UsersFile, true},
        {link, store::Reach::OwnFile, false},     {link, store::Reach::UsersFile, true},
        {pipe, store::Reach::OwnFile, false},     {pipe, store::Reach::UsersFile, false},
        {folder, store::Reach::OwnFile, false},   {folder, store::Reach::UsersFile, false},
        {dir.filePath("missing"), store::Reach::UsersFile, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString() + (c.reach == store::Reach::OwnFile ? " own" : " user's"));
        QByteArray bytes;
        QString error;
        EXPECT_EQ(store::readWhole(c.path, &bytes, c.reach, &error), c.read);
        if (c.read) {
            EXPECT_EQ(bytes, QByteArray("1;2\n"));
            EXPECT_TRUE(error.isEmpty());
            const std::unique_ptr<QFile> opened = store::openFile(c.path, c.reach);
            ASSERT_TRUE(opened);
            EXPECT_EQ(opened->readAll(), QByteArray("1;2\n"));
        } else {
            EXPECT_TRUE(error.startsWith(c.path + QStringLiteral(": "))) << error.toStdString();
            EXPECT_FALSE(store::openFile(c.path, c.reach));
            EXPECT_EQ(store::openStream(c.path, c.reach), nullptr);
        }
    }
}

// A converter's folder: what is written there is read back, a link planted
// at a name is replaced as an entry (the file outside keeps its bytes), and
// nothing of it stays once it is gone.
TEST(RecordingStore, AScratchFolderKeepsToItselfAndGoesWithEverythingInIt)
{
    QTemporaryDir outside;
    const QString kept = outside.filePath(QStringLiteral("kept.odt"));
    ASSERT_TRUE(testutil::writeFile(kept, "the user's"));
    QString root;
    {
        store::ScratchFolder work;
        ASSERT_TRUE(work.isValid()) << work.errorString().toStdString();
        root = work.filePath(QString());
        const QString odt = work.filePath(QStringLiteral("report.odt"));
        ASSERT_EQ(::symlink(QFile::encodeName(kept).constData(), QFile::encodeName(odt).constData()), 0);
        QString error;
        ASSERT_TRUE(work.write(QStringLiteral("report.odt"), "report", &error)) << error.toStdString();
        EXPECT_EQ(testutil::readFile(kept), QByteArray("the user's"));
        ASSERT_TRUE(work.makeFolder(QStringLiteral("out"), &error)) << error.toStdString();
        EXPECT_FALSE(work.makeFolder(QStringLiteral("out"), &error));
        EXPECT_TRUE(error.startsWith(work.filePath(QStringLiteral("out")) + ": ")) << error.toStdString();
        ASSERT_TRUE(testutil::writeFile(work.filePath(QStringLiteral("out/report.docx")), "converted"));
        QByteArray bytes;
        ASSERT_TRUE(work.read(QStringLiteral("out/report.docx"), &bytes, &error)) << error.toStdString();
        EXPECT_EQ(bytes, QByteArray("converted"));
        ASSERT_TRUE(work.read(QStringLiteral("report.odt"), &bytes));
        EXPECT_EQ(bytes, QByteArray("report"));
        EXPECT_FALSE(work.read(QStringLiteral("out/report.doc"), &bytes, &error));
    }
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_EQ(testutil::readFile(kept), QByteArray("the user's"));
}
