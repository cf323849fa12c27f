// What the store's writers leave to other windows: temporaries held while
// their writer lives, a user's files that only look like ours, and the states
// a power cut leaves when the inversion's renames reach the disk in any order.
#include "common/killedwrites.h"
#include "common/testutil.h"
#include "platform/filereplace.h"
#include "recording/output/polarityinversion.h"
#include "recording/output/recordinghold.h"
#include "recording/output/recordingswap.h"
#include "store/filestore.h"
#include "recordingtestutil.h"
#include "smallrecording.h"

#include <QDir>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace recording;

namespace {

using rectest::snapshot;

void writeRecording(const QString &folder)
{
    ASSERT_NO_FATAL_FAILURE(
        rectest::makeTwoChannelRecording(folder, "Current", "Voltage", 30, 1372928700.0, 1, 1));
}

// A writer in a child process: it makes its temporary in folder, tells the
// parent its path through a pipe, then either ends without a word (stopped)
// or waits until the parent closes the other pipe (running).
struct ChildWriter
{
    pid_t pid = -1;
    int toParent[2] = {-1, -1};
    int toChild[2] = {-1, -1};
    QString temp;

    ChildWriter(const std::function<QString()> &makeTemporary, bool stopped)
    {
        EXPECT_EQ(::pipe(toParent), 0);
        EXPECT_EQ(::pipe(toChild), 0);
        pid = ::fork();
        if (pid == 0) {
            ::close(toParent[0]);
            ::close(toChild[1]);
            const QByteArray path = makeTemporary().toUtf8() + '\n';
            if (::write(toParent[1], path.constData(), size_t(path.size())) != path.size())
                ::_exit(2);
            if (!stopped) {
                char c;
                (void)::read(toChild[0], &c, 1);
            }
            ::_exit(0); // as a kill: no destructor removes the temporary
        }
        ::close(toParent[1]);
        ::close(toChild[0]);
        QByteArray line;
        char c;
        while (::read(toParent[0], &c, 1) == 1 && c != '\n')
            line += c;
        temp = QString::fromUtf8(line);
    }
    void finish()
    {
        if (toChild[1] >= 0)
            ::close(toChild[1]);
        toChild[1] = -1;
        int status = 0;
        if (pid > 0)
            ::waitpid(pid, &status, 0);
        pid = -1;
    }
    ~ChildWriter()
    {
        finish();
        ::close(toParent[0]);
    }
};

} // namespace

// The temporaries every writer makes (the text and DIAdem exports through the
// store; the ASC and DBC pair, the pictures, the report and the stored view
// through the whole-file replacement): a stopped writer's is named by the
// next open and removed by the next job; a running writer's is neither, in
// another process, until that writer is gone.
TEST(StoreTemporaries, AStoppedWritersTemporaryIsALeftoverARunningWritersIsNot)
{
    const struct
    {
        const char *writer;
        std::function<QString(const QString &)> make;
    } writers[] = {
        {"an export through the store",
         [](const QString &folder) {
             QString temp;
             const int fd = store::createTemporary(folder + "/export.txt", &temp);
             return fd >= 0 && ::write(fd, "1\t2\n", 4) == 4 ? temp : QString();
         }},
        {"a whole-file replacement",
         [](const QString &folder) {
             // Left open: its destructor never runs in a process that is killed.
             auto *out = new platform::FileReplacement(folder + "/export.asc");
             if (!out->open() || !out->write(QByteArray(100000, 'a')))
                 return QString();
             for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
                 if (store::isTemporaryName(name))
                     return folder + "/" + name;
             }
             return QString();
         }},
    };
    for (const auto &w : writers) {
        for (const bool stopped : {true, false}) {
            SCOPED_TRACE(std::string(w.writer) + (stopped ? ", stopped" : ", running"));
            QTemporaryDir dir;
            const QString folder = dir.path();
            writeRecording(folder);
            ChildWriter child([&] { return w.make(folder); }, stopped);
            ASSERT_FALSE(child.temp.isEmpty());
            const QString name = QFileInfo(child.temp).fileName();
            ASSERT_TRUE(store::isTemporaryName(name)) << name.toStdString();
            if (stopped)
                child.finish();

            EXPECT_EQ(store::isHeldByWriter(child.temp), !stopped);
            EXPECT_EQ(checkRecording(folder).leftovers.names.contains(name), stopped) << "named on opening";
            {
                RecordingHold job;
                ASSERT_EQ(job.take(folder), RecordingHold::Held);
            }
            EXPECT_EQ(QFileInfo::exists(child.temp), !stopped) << "removed by the next job";
            if (stopped)
                continue;
            // Once its writer is gone it is a leftover like any other.
            child.finish();
            EXPECT_FALSE(store::isHeldByWriter(child.temp));
            EXPECT_TRUE(checkRecording(folder).leftovers.names.contains(name));
            RecordingHold job;
            ASSERT_EQ(job.take(folder), RecordingHold::Held);
            EXPECT_FALSE(QFileInfo::exists(child.temp));
        }
    }
}

// Names that look like the program's but are not by its one list: a user's
// files and folders stay through an open and a job, and no settlement is
// reported about a job that never ran.
TEST(StoreNames, AUsersFilesWithNamesLikeOursAreKeptAndNoSettlementIsReported)
{
    const struct
    {
        const char *name;
        bool folder;
    } mine[] = {
        {"CHANNEL_0.0_0.polarity-new", false}, // the inversion's names of earlier versions
        {"CHANNEL_0.0_0.polarity-old", false},
        {".evrin-swap-mine", true},
        {".evrin-swap-mine", false},
        {".evrin-import-mine", true},
        {".evrin-swap-Ab3dE9x", true}, // seven letters
        {".evrin-polarity-new-notes.txt", false},
        {".evrin-polarity-old-Record.dat", false},
        {".evrin-polarity.txt", false},
        {".evrin-new-notes", false},
    };
    for (const auto &m : mine) {
        SCOPED_TRACE(m.name);
        QTemporaryDir dir;
        const QString folder = dir.path();
        writeRecording(folder);
        const QString path = folder + "/" + m.name;
        ASSERT_TRUE(m.folder ? QDir().mkpath(path + "/inside") && testutil::writeFile(path + "/inside/x", "mine")
                             : testutil::writeFile(path, "mine"));
        const QMap<QString, QByteArray> before = snapshot(folder);
        EXPECT_EQ(store::ownName(QString::fromLatin1(m.name)), store::OwnName::None);

        const RecordingCheck opened = checkRecording(folder);
        EXPECT_FALSE(opened.settled.anything()) << "a job that never ran was reported";
        EXPECT_TRUE(opened.leftovers.isEmpty()) << opened.leftovers.names.join(' ').toStdString();
        RecordingHold job;
        ASSERT_EQ(job.take(folder), RecordingHold::Held);
        EXPECT_FALSE(job.unsettled());
        EXPECT_FALSE(job.settled().anything());
        job.release();
        EXPECT_EQ(snapshot(folder), before);
    }
    // The names that are ours, for contrast.
    EXPECT_EQ(store::ownName(".evrin-swap-Ab3dE9"), store::OwnName::SwapFolder);
    EXPECT_EQ(store::ownName(".evrin-swap-Ab3dE9-back"), store::OwnName::SwapFolderBack);
    EXPECT_EQ(store::ownName(".evrin-import-Ab3dE9"), store::OwnName::ImportFolder);
    EXPECT_EQ(store::ownName(".evrin-polarity-new-CHANNEL_3_V.1_0"), store::OwnName::PolarityNew);
    EXPECT_EQ(store::ownName(".evrin-polarity-old-CHANNEL_3.0_2"), store::OwnName::PolarityOld);
    EXPECT_EQ(store::ownName(".evrin-polarity"), store::OwnName::PolarityJournal);
    EXPECT_EQ(store::ownName(".evrin-new-Dict.lib.Ab3dE9"), store::OwnName::Temporary);
    // One list of a recording's names, any case for the fixed ones.
    for (const char *name : {"Record.dat", "record.dat", "DICT.LIB", "config.ini", "Record.reg", "CHANNEL_3_V.0_1"})
        EXPECT_TRUE(store::isRecordingFileName(name)) << name;
    for (const char *name : {"Record.dat.bak", "notes.ini", "CHANNEL_3.txt"})
        EXPECT_FALSE(store::isRecordingFileName(name)) << name;
}

namespace {

// A channel of four part files in a recording folder; what it holds now:
// "original", "inverted", or what is wrong.
struct FourParts
{
    QTemporaryDir dir;
    std::string folder;
    std::map<std::string, std::string> original, inverted;

    FourParts()
    {
        folder = dir.path().toStdString() + "/";
        for (const char *name : {"CHANNEL_3.0_0", "CHANNEL_3.0_1", "CHANNEL_3.0_2", "CHANNEL_3.1_0"}) {
            std::string bytes;
            for (int i = 0; i < 6; ++i)
                bytes += std::to_string(i) + "\t" + std::to_string(1330000000 + i) + "\t" + (i % 2 ? "-" : "")
                       + std::to_string(i) + "." + name[10] + "5\t" + std::to_string(i % 13) + "\r\n";
            original[name] = bytes;
            polarity::invertValueColumn(bytes.data(), bytes.size(), inverted[name]);
        }
        inverted["Record.dat"] = original["Record.dat"] = "[CHANNEL_3]\r\n";
        testutil::layOutFolder(QString::fromStdString(folder), original);
    }
    std::string state() const
    {
        const auto now = testutil::folderState(QString::fromStdString(folder));
        if (now.size() == original.size()) {
            bool o = true, i = true;
            for (const auto &f : now) {
                o = o && original.count(f.first) && original.at(f.first) == f.second;
                i = i && inverted.count(f.first) && inverted.at(f.first) == f.second;
            }
            if (o || i) {
                // Record.dat's time moves on with an inversion; its bytes do not.
                return o && !i ? "original" : i && !o ? "inverted" : "original";
            }
        }
        std::string names;
        for (const auto &f : now)
            names += " " + f.first;
        return "not whole:" + names;
    }
};

} // namespace

// The inversion's renames, and those of a settlement of a run killed half
// way, reaching the disk in any order a file system may write them between
// two folder syncs: every state a power cut leaves is settled into the old
// or the inverted channel, never half of each or a part file missing.
TEST(PolarityPowerCut, EveryStateTheRenamesCanLeaveIsSettledWhole)
{
    for (const bool settlement : {false, true}) {
        SCOPED_TRACE(settlement ? "the settlement of a run killed after three renames" : "the inversion");
        FourParts c;
        if (settlement) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                struct KillAfterThree : platform::FileWriteCalls
                {
                    int done = 0;
                    int rename(const char *from, const char *to) override
                    {
                        const int r = FileWriteCalls::rename(from, to);
                        if (++done == 3)
                            ::_exit(0);
                        return r;
                    }
                } kill;
                platform::setFileWriteCalls(&kill);
                polarity::invertChannel(QString::fromStdString(c.folder), {"CHANNEL_3"});
                ::_exit(1);
            }
            int status = 0;
            ::waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        testutil::RecordedNames recorded(QString::fromStdString(c.folder));
        platform::setFileWriteCalls(&recorded);
        if (settlement)
            polarity::settleOnOpen(QString::fromStdString(c.folder));
        else
            EXPECT_EQ(polarity::invertChannel(QString::fromStdString(c.folder), {"CHANNEL_3"}).result, polarity::Result::Inverted);
        platform::setFileWriteCalls(nullptr);
        ASSERT_TRUE(recorded.started);
        EXPECT_EQ(c.state(), settlement ? c.state() : std::string("inverted"));

        const auto states = testutil::powerCutStates(recorded.before, recorded.steps);
        EXPECT_GE(states.size(), 16u);
        int n = 0;
        for (const auto &state : states) {
            SCOPED_TRACE("state " + std::to_string(n++));
            testutil::layOutFolder(QString::fromStdString(c.folder), state);
            polarity::settleOnOpen(QString::fromStdString(c.folder));
            const std::string now = c.state();
            EXPECT_TRUE(now == "original" || now == "inverted") << now;
        }
    }
}
