#include "lodtestutil.h"

#include "platform/filereplace.h"
#include "platform/folderentries.h"
#include "recording/format/partline.h"
#include "recording/loading/partfileindex.h"
#include "common/languagetexts.h"
#include "recording/output/polarityinversion.h"

#include <QDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <set>

using namespace lodtest;

namespace {

std::string invert(const std::string &text)
{
    std::string out;
    polarity::invertValueColumn(text.data(), text.size(), out);
    return out;
}

std::vector<std::string> baseNames(const std::vector<QString> &paths)
{
    std::vector<std::string> out;
    for (const QString &p : paths)
        out.push_back(p.mid(p.lastIndexOf(QLatin1Char('/')) + 1).toStdString());
    return out;
}

} // namespace

TEST(Polarity, TheSignIsToggledInTheTextAndNothingElseChanges)
{
    const struct
    {
        const char *in;
        const char *out;
    } cases[] = {
        {"0.5\t1330000000.5\t-3.250000\t2\r\n", "0.5\t1330000000.5\t3.250000\t2\r\n"},
        {"0.5\t1330000000.5\t12.345678\t2\n", "0.5\t1330000000.5\t-12.345678\t2\n"},
        {"1\t2\t1500000.000000\t-1", "1\t2\t-1500000.000000\t-1"},
        {"1\t2\t0.000000\t0\n", "1\t2\t-0.000000\t0\n"},
        {"1\t2\t-4", "1\t2\t4"},                  // three fields, no line end
        {"\n\r\n1.0\t2.0\n", "\n\r\n1.0\t2.0\n"}, // empty lines, two fields
        {"1\t2\tabc\t1\n1\t2\t\t1\n1\t2\t--3\t1\n1\t2\t1e5x\t1\n", "1\t2\tabc\t1\n1\t2\t\t1\n1\t2\t--3\t1\n1\t2\t1e5x\t1\n"},
        {"1\t2\t1e-7\t1\t extra\n", "1\t2\t-1e-7\t1\t extra\n"},
    };
    // A "+" the program never writes goes; the value stays exact.
    EXPECT_EQ(invert("1\t2\t+7\n"), "1\t2\t-7\n");
    for (const auto &c : cases) {
        EXPECT_EQ(invert(c.in), c.out) << c.in;
        EXPECT_EQ(invert(invert(c.in)), c.in) << c.in;
    }
}

TEST(Polarity, ChannelThreeIsInvertedAndChannelThirtyIsNot)
{
    Recording r(Channels{{3, 150000}, {30, 2000}, {13, 100}});
    const auto before = r.snapshot();
    const std::vector<QString> files = polarity::selectFiles(r.folder, {"CHANNEL_3"});
    EXPECT_EQ(baseNames(files), (std::vector<std::string>{"CHANNEL_3.0_0", "CHANNEL_3.0_1", "CHANNEL_3.0_2",
                                                           "CHANNEL_3.1_0"}));

    std::vector<std::vector<int>> updates;
    const polarity::Outcome first = polarity::invertChannel(
        r.folder, {"CHANNEL_3"}, [&updates](int n, int i, int k) { updates.push_back({n, i, k}); });
    ASSERT_EQ(first.result, polarity::Result::Inverted);
    EXPECT_EQ(first.fileCount, 4);
    EXPECT_EQ(updates, (std::vector<std::vector<int>>{{4, 0, 1}, {4, 1, 2}, {4, 2, 3}, {4, 3, 4}}));
    const auto after = r.snapshot();
    ASSERT_EQ(after.keys(), before.keys()); // no file left behind or lost
    for (const QString &name : before.keys()) {
        if (!name.startsWith(QLatin1String("CHANNEL_3."))) {
            EXPECT_EQ(after[name], before[name]) << name.toStdString();
            continue;
        }
        const ParsedPart a = parsePartBytes(before[name].constData(), size_t(before[name].size()));
        const ParsedPart b = parsePartBytes(after[name].constData(), size_t(after[name].size()));
        ASSERT_EQ(a.size(), b.size());
        ASSERT_GT(a.size(), 0u);
        EXPECT_EQ(a.time1, b.time1);
        EXPECT_EQ(a.time2, b.time2);
        EXPECT_EQ(a.rangeCode, b.rangeCode);
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(b.value[i], -a.value[i]) << name.toStdString() << " " << i;
    }

    ASSERT_EQ(polarity::invertChannel(r.folder, {"CHANNEL_3"}).result, polarity::Result::Inverted);
    EXPECT_EQ(r.snapshot(), before);
}

// Lines that no reader takes as a sample are left as they are and counted; a
// sample that a minus sign would make too long to be read stops the run
// before anything is changed, instead of leaving one value positive.
TEST(Polarity, LinesWithoutASampleAreCountedAndALineTooLongForASignStopsTheRun)
{
    Recording r(Channels{{3, 100}});
    const std::string part = (r.folder + "CHANNEL_3.0_0").toStdString();
    std::string bytes;
    {
        std::ifstream in(part, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const auto put = [&part](const std::string &text) {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << text;
    };
    const std::string odd = "9\t9\tabc\t1\r\n9\t9\t\t1\r\n9\t9\t 2.25\t1\r\n";
    put(bytes + odd);
    const polarity::Outcome o = polarity::invertChannel(r.folder, {"CHANNEL_3"});
    ASSERT_EQ(o.result, polarity::Result::Inverted);
    EXPECT_EQ(o.refusedLines, 2);
    const QByteArray now = r.snapshot()["CHANNEL_3.0_0"];
    EXPECT_TRUE(now.endsWith("9\t9\tabc\t1\r\n9\t9\t\t1\r\n9\t9\t -2.25\t1\r\n"));

    const std::string longest = "9\t9\t" + std::string(recording::kMaxChannelLine - 10, ' ') + "2.25\t1\r\n";
    put(bytes + longest);
    const auto before = r.snapshot();
    const polarity::Outcome refused = polarity::invertChannel(r.folder, {"CHANNEL_3"});
    EXPECT_EQ(refused.result, polarity::Result::ReadFailed);
    EXPECT_EQ(refused.failedPath.toStdString(), part);
    EXPECT_TRUE(refused.error.contains(QStringLiteral("line 101 is too long"))) << refused.error.toStdString();
    EXPECT_EQ(r.snapshot(), before);
}

TEST(Polarity, OnlyEqualStemsAreSelected)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    for (const char *name : {"CHANNEL_2_V.0_0", "CHANNEL_2_V.1_0", "CHANNEL_2.0_0", "CHANNEL_2_VA.0_0", "CHANNEL_22_V.0_0",
                             "xCHANNEL_2_V.0_0", "CHANNEL_2_V.0_0.bak", "CHANNEL_2_V", "Record.dat"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1\t2\t3\t4\n");
    }
    EXPECT_EQ(baseNames(polarity::selectFiles(folder, {"CHANNEL_2_V"})),
              (std::vector<std::string>{"CHANNEL_2_V.0_0", "CHANNEL_2_V.1_0"}));
    EXPECT_EQ(baseNames(polarity::selectFiles(folder, {"CHANNEL_2", "CHANNEL_2_V", "CHANNEL_2"})),
              (std::vector<std::string>{"CHANNEL_2.0_0", "CHANNEL_2_V.0_0", "CHANNEL_2_V.1_0"}));
    const polarity::Outcome none = polarity::invertChannel(folder, {"CHANNEL_7"});
    EXPECT_EQ(none.result, polarity::Result::NothingToDo);
    EXPECT_EQ(none.fileCount, 0);
}

// A failure in either phase leaves every file as it was and no temporary behind.
TEST(Polarity, AFailedWriteLeavesEveryFileAsItWas)
{
    Recording r(Channels{{3, 150000}});
    const auto before = r.snapshot();
    QDir dir(r.dir.path());

    // The rewrite of the third file cannot be written.
    ASSERT_TRUE(dir.mkpath(".evrin-polarity-new-CHANNEL_3.0_2/x"));
    polarity::Outcome o = polarity::invertChannel(r.folder, {"CHANNEL_3"});
    EXPECT_EQ(o.result, polarity::Result::WriteFailed);
    EXPECT_EQ(o.failedPath, r.folder + "CHANNEL_3.0_2");
    EXPECT_EQ(r.snapshot(), before);
    ASSERT_TRUE(QDir(r.path(".evrin-polarity-new-CHANNEL_3.0_2")).removeRecursively());
    EXPECT_EQ(dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), before.size());

    // The last file cannot be put in place: the ones already replaced go back.
    ASSERT_TRUE(dir.mkpath(".evrin-polarity-old-CHANNEL_3.1_0/x"));
    o = polarity::invertChannel(r.folder, {"CHANNEL_3"});
    EXPECT_EQ(o.result, polarity::Result::WriteFailed);
    EXPECT_EQ(r.snapshot(), before);
    ASSERT_TRUE(QDir(r.path(".evrin-polarity-old-CHANNEL_3.1_0")).removeRecursively());
    EXPECT_EQ(dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), before.size());

    // A selected file that cannot be read.
    const std::vector<QString> files = {r.folder + "CHANNEL_3.0_0", r.folder + "CHANNEL_3.0_9"};
    o = polarity::invertFiles(files);
    EXPECT_EQ(o.result, polarity::Result::ReadFailed);
    EXPECT_EQ(o.failedPath, files[1]);
    EXPECT_EQ(r.snapshot(), before);
}

// ---------------------------------------------------------------------------
// A run stopped part way, links and special files.

namespace {

const int kPartCount = 4;
const int kRenames = 2 * kPartCount; // each original aside, each rewrite in place
const int kKilled = 77;

// The tests name their files in the recording's text (Latin-1: "\xB0" is
// "°"); on the disk the name is the system's, as the program writes it.
QString pathOf(const std::string &latin1)
{
    return QString::fromLatin1(latin1.data(), int(latin1.size()));
}

std::string textOf(const QString &path)
{
    const QByteArray b = path.toLatin1();
    return std::string(b.constData(), size_t(b.size()));
}

std::string readBytes(const std::string &path)
{
    std::ifstream in(QFile::encodeName(pathOf(path)).toStdString(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string &path, const std::string &bytes)
{
    std::ofstream(QFile::encodeName(pathOf(path)).toStdString(), std::ios::binary | std::ios::trunc) << bytes;
}

// The inversion's side file ("new" or "old") of the part file at path.
std::string sideOf(const std::string &path, const char *kind)
{
    const size_t slash = path.rfind('/');
    return path.substr(0, slash + 1) + ".evrin-polarity-" + kind + "-" + path.substr(slash + 1);
}

// A channel (channel 3 unless told) in four part files on two levels, each
// with its own values, channel 30 (whose stem starts the same) and an index,
// in "<tmp>/rec/"; beside the folder, files a run must never touch.
struct SmallChannel
{
    QTemporaryDir dir;
    std::string stem;
    std::string outside; // "<tmp>/"
    std::string folder;  // "<tmp>/rec/"
    std::vector<std::string> parts;
    std::map<std::string, std::string> original, inverted, fixed, fixedOutside;

    explicit SmallChannel(const std::string &channelStem = "CHANNEL_3")
        : stem(channelStem)
    {
        for (const char *suffix : {".0_0", ".0_1", ".0_2", ".1_0"})
            parts.push_back(stem + suffix);
        outside = dir.path().toStdString() + "/";
        folder = outside + "rec/";
        QDir().mkpath(QString::fromStdString(folder));
        for (int k = 0; k < kPartCount; ++k) {
            std::string bytes;
            for (int i = 0; i < 5 + k; ++i)
                bytes += std::to_string(i) + "\t" + std::to_string(1330000000 + i) + "\t" + (i % 2 ? "-" : "")
                       + std::to_string(k) + "." + std::to_string(i) + "25\t" + std::to_string(i % 13) + "\r\n";
            original[parts[size_t(k)]] = bytes;
            polarity::invertValueColumn(bytes.data(), bytes.size(), inverted[parts[size_t(k)]]);
        }
        fixed["CHANNEL_30.0_0"] = "0\t1330000000\t2.5\t0\r\n";
        // Listed, or the hold would take the part files for a stopped job's.
        fixed["Record.dat"] = "[" + stem.substr(0, stem.find('_', 8)) + "]\r\n[CHANNEL_30]\r\n";
        // What a journal that named files outside the folder would reach.
        fixedOutside["victim.txt"] = "not a part file\n";
        for (const char *name : {"CHANNEL_3.0_0", ".evrin-polarity-new-CHANNEL_3.0_0", ".evrin-polarity-old-CHANNEL_3.0_0"})
            fixedOutside[name] = std::string("outside ") + name + "\n";
        for (const auto &f : original)
            writeBytes(folder + f.first, f.second);
        for (const auto &f : fixed)
            writeBytes(folder + f.first, f.second);
        for (const auto &f : fixedOutside)
            writeBytes(outside + f.first, f.second);
    }

    std::string path(const std::string &name) const { return folder + name; }

    // "original" or "inverted" when every part file is wholly one of them, no
    // side file or journal is left and nothing else changed; otherwise what
    // is wrong.
    std::string state() const
    {
        std::string wrong;
        std::set<std::string> expected;
        for (const auto &f : original)
            expected.insert(f.first);
        for (const auto &f : fixed)
            expected.insert(f.first);
        const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
        for (const QString &name : QDir(pathOf(folder)).entryList(all)) {
            if (expected.erase(textOf(name)) == 0)
                wrong += " left: " + textOf(name);
        }
        for (const std::string &name : expected)
            wrong += " missing: " + name;
        for (const auto &f : fixed) {
            if (readBytes(folder + f.first) != f.second)
                wrong += " changed: " + f.first;
        }
        for (const auto &f : fixedOutside) {
            if (readBytes(outside + f.first) != f.second)
                wrong += " changed outside: " + f.first;
        }
        std::string files;
        int originals = 0, inverteds = 0;
        for (const auto &f : original) {
            const std::string now = readBytes(folder + f.first);
            const bool o = now == f.second, i = now == inverted.at(f.first);
            originals += o;
            inverteds += i;
            files += " " + f.first + (o ? "=original" : i ? "=inverted" : "=other");
        }
        if (!wrong.empty() || (originals != kPartCount && inverteds != kPartCount))
            return "not whole:" + wrong + files;
        return originals == kPartCount ? "original" : "inverted";
    }
};

std::string other(const std::string &state)
{
    return state == "original" ? "inverted" : "original";
}

bool directionMatches(polarity::Settled what, const std::string &state)
{
    return what == polarity::Settled::RolledForward ? state == "inverted"
         : what == polarity::Settled::RolledBack    ? state == "original"
                                                    : what == polarity::Settled::CleanedUp;
}

// The direction a settlement reports matches what is on the disk.
void expectReportMatches(const polarity::Settlement &s, const std::string &state,
                         const std::string &stem = "CHANNEL_3")
{
    EXPECT_TRUE(directionMatches(s.what, state)) << int(s.what) << " " << state;
    EXPECT_EQ(s.stems, std::vector<std::string>{stem});
    testutil::LanguageTexts english;
    EXPECT_TRUE(polarity::settlementText(s).contains(pathOf(stem)));
}

// Runs body in a child process that ends without destructors. Its exit
// status, or 128 + the signal that ended it.
template <class Body>
int inChild(Body body)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Ends the process as a kill would once `stopAfter` renames are done.
class KillingRenames : public platform::FileWriteCalls
{
public:
    explicit KillingRenames(int stopAfter) : m_stopAfter(stopAfter) {}
    int rename(const char *from, const char *to) override
    {
        if (m_done == m_stopAfter)
            ::_exit(kKilled);
        const int r = FileWriteCalls::rename(from, to);
        if (++m_done == m_stopAfter)
            ::_exit(kKilled);
        return r;
    }

private:
    int m_stopAfter;
    int m_done = 0;
};

// Rename number `fail` + 1 fails with EIO; with killAfter >= 0 the process
// ends once that many renames more are done.
class FailingRenames : public platform::FileWriteCalls
{
public:
    FailingRenames(int fail, int killAfter = -1) : m_fail(fail), m_killAfter(killAfter) {}
    int rename(const char *from, const char *to) override
    {
        if (m_calls++ == m_fail) {
            errno = EIO;
            return -1;
        }
        if (m_calls > m_fail + 1 && m_after == m_killAfter)
            ::_exit(kKilled);
        const int r = FileWriteCalls::rename(from, to);
        if (m_calls > m_fail + 1 && ++m_after == m_killAfter)
            ::_exit(kKilled);
        return r;
    }

private:
    int m_fail;
    int m_killAfter;
    int m_calls = 0;
    int m_after = 0;
};

// Every rename fails.
class BrokenRenames : public platform::FileWriteCalls
{
public:
    int rename(const char *, const char *) override
    {
        errno = EIO;
        return -1;
    }
};

// The process ends at write or sync number `stopAt` + 1 (a write puts half
// its bytes down first); rename number `failRename` + 1 fails with EIO.
class KillingWritesOrSyncs : public platform::FileWriteCalls
{
public:
    KillingWritesOrSyncs(bool syncs, int stopAt, int failRename)
        : m_syncs(syncs), m_stopAt(stopAt), m_failRename(failRename)
    {
    }
    ssize_t write(int fd, const void *data, size_t size) override
    {
        if (!m_syncs && m_done++ == m_stopAt) {
            FileWriteCalls::write(fd, data, size / 2);
            ::_exit(kKilled);
        }
        return FileWriteCalls::write(fd, data, size);
    }
    int fsync(int fd) override
    {
        if (m_syncs && m_done++ == m_stopAt)
            ::_exit(kKilled);
        return FileWriteCalls::fsync(fd);
    }
    int rename(const char *from, const char *to) override
    {
        if (m_renames++ == m_failRename) {
            errno = EIO;
            return -1;
        }
        return FileWriteCalls::rename(from, to);
    }

private:
    bool m_syncs;
    int m_stopAt;
    int m_failRename;
    int m_done = 0;
    int m_renames = 0;
};

struct CallsInstalled
{
    explicit CallsInstalled(platform::FileWriteCalls *calls) { platform::setFileWriteCalls(calls); }
    ~CallsInstalled() { platform::setFileWriteCalls(nullptr); }
};

// A journal as the program writes it, for forged contents: the name lines,
// then their count and FNV-1a hash.
std::string forgedJournal(const std::vector<std::string> &names)
{
    std::string list;
    for (const std::string &name : names)
        list += name + "\r\n";
    std::uint32_t h = 2166136261u;
    for (const unsigned char c : list) {
        h ^= c;
        h *= 16777619u;
    }
    char hash[16];
    std::snprintf(hash, sizeof hash, "%08x", unsigned(h));
    return "EVRIN POLARITY 1\r\n" + list + "END " + std::to_string(names.size()) + " " + hash + "\r\n";
}

// The inversion in a child that is killed after `renames` renames.
void killInversion(const SmallChannel &c, int renames)
{
    const int status = inChild([&] {
        KillingRenames kill(renames);
        platform::setFileWriteCalls(&kill);
        polarity::invertChannel(pathOf(c.folder), {c.stem});
    });
    ASSERT_EQ(status, kKilled) << "the run made fewer than " << renames << " renames";
}

} // namespace

// Killed after every number of renames, and the settlement killed too after
// every number of its own: what is settled at last is wholly original or
// wholly inverted, and the next inversion gives the other whole state.
TEST(PolarityInterrupted, AKillAtEveryRenameIsSettledWhole)
{
    {
        // The run makes exactly this many renames.
        SmallChannel c;
        EXPECT_EQ(inChild([&] {
                      KillingRenames kill(kRenames + 1);
                      platform::setFileWriteCalls(&kill);
                      ::_exit(polarity::invertChannel(pathOf(c.folder), {"CHANNEL_3"}).result == polarity::Result::Inverted
                                  ? 0 : 1);
                  }),
                  0);
        EXPECT_EQ(c.state(), "inverted");
    }
    for (int k = 0; k <= kRenames; ++k) {
        for (int r = 0;; ++r) {
            SCOPED_TRACE("killed after " + std::to_string(k) + " renames, its settlement after " + std::to_string(r));
            SmallChannel c;
            killInversion(c, k);
            ASSERT_NE(c.state(), "original") << "nothing was renamed";
            // The settlement on opening, killed as well; one that ends tells what it did.
            const int status = inChild([&] {
                KillingRenames kill(r);
                platform::setFileWriteCalls(&kill);
                ::_exit(10 + int(polarity::settleOnOpen(pathOf(c.folder)).what));
            });
            ASSERT_TRUE(status == kKilled || (status >= 10 && status < 15)) << status;

            const polarity::Settlement s = polarity::settleOnOpen(pathOf(c.folder));
            const std::string state = c.state();
            ASSERT_TRUE(state == "original" || state == "inverted") << state;
            const polarity::Settled first = status == kKilled ? s.what : polarity::Settled(status - 10);
            if (status == kKilled) {
                expectReportMatches(s, state);
            } else {
                EXPECT_EQ(s.what, polarity::Settled::Nothing) << "the settlement that ended left something";
                EXPECT_TRUE(directionMatches(first, state)) << int(first) << " " << state;
            }
            // Once its journal is down the run is completed.
            if (r == 0) {
                EXPECT_EQ(first, polarity::Settled::RolledForward);
            }

            const polarity::Outcome again = polarity::invertChannel(pathOf(c.folder), {"CHANNEL_3"});
            EXPECT_EQ(again.result, polarity::Result::Inverted);
            EXPECT_EQ(again.settled.what, polarity::Settled::Nothing);
            EXPECT_EQ(c.state(), other(state));
            if (status != kKilled || HasFailure())
                break;
        }
    }
}

// Killed in the middle of a write (of a rewrite, of the journal, of the note
// that every rename is done) or before a sync, in a run that goes through
// and in one whose fourth rename fails: settled whole, and once the run has
// noted that its renames are done, the way it noted.
TEST(PolarityInterrupted, AKillAtEveryWriteOrSyncIsSettledWhole)
{
    for (const int failRename : {-1, 3}) {
        for (const bool syncs : {false, true}) {
            int stops = 0;
            for (int j = 0;; ++j) {
                SCOPED_TRACE(std::string(syncs ? "killed before sync " : "killed in write ") + std::to_string(j + 1)
                             + (failRename < 0 ? "" : ", a rename failing"));
                SmallChannel c;
                const int status = inChild([&] {
                    KillingWritesOrSyncs kill(syncs, j, failRename);
                    platform::setFileWriteCalls(&kill);
                    polarity::invertChannel(pathOf(c.folder), {"CHANNEL_3"});
                });
                if (status == 0)
                    break;
                ASSERT_EQ(status, kKilled);
                ++stops;
                const std::string runEnd = failRename < 0 ? "inverted" : "original";
                const std::string journal = readBytes(c.path(polarity::journalName()));
                const bool noted = journal.find("\r\nDONE INVERTED\r\n") != std::string::npos
                                || journal.find("\r\nDONE RESTORED\r\n") != std::string::npos;

                const polarity::Settlement s = polarity::settleOnOpen(pathOf(c.folder));
                const std::string state = c.state();
                ASSERT_TRUE(state == "original" || state == "inverted") << state;
                if (s.what == polarity::Settled::Nothing) {
                    // Killed once the journal was gone: the run was through.
                    EXPECT_EQ(state, runEnd);
                } else {
                    expectReportMatches(s, state);
                    EXPECT_NE(s.what, polarity::Settled::CleanedUp);
                }
                if (noted) {
                    EXPECT_EQ(state, runEnd);
                }
                // Before the journal is whole nothing is moved: the rewrites go.
                if (!syncs && j <= kPartCount) {
                    EXPECT_EQ(s.what, polarity::Settled::RolledBack);
                }
                EXPECT_EQ(polarity::invertChannel(pathOf(c.folder), {"CHANNEL_3"}).result, polarity::Result::Inverted);
                EXPECT_EQ(c.state(), other(state));
            }
            // Every rewrite, the journal and the note.
            EXPECT_GE(stops, kPartCount + 2);
        }
    }
}

// A rename that fails with EIO at any step puts every original back and
// names the file; when the putting back is killed too, the settlement still
// reaches a whole state.
TEST(PolarityInterrupted, AFailedRenameRollsBackEvenWhenThatIsKilled)
{
    for (int k = 0; k < kRenames; ++k) {
        SCOPED_TRACE("rename " + std::to_string(k + 1) + " fails");
        {
            SmallChannel c;
            // Every original goes aside first, then every rewrite in place.
            const std::string failing = c.parts[size_t(k % kPartCount)];
            FailingRenames calls(k);
            CallsInstalled installed(&calls);
            const polarity::Outcome o = polarity::invertChannel(pathOf(c.folder), {"CHANNEL_3"});
            EXPECT_EQ(o.result, polarity::Result::WriteFailed);
            EXPECT_EQ(o.failedPath, pathOf(c.path(failing)));
            EXPECT_TRUE(o.error.contains(QString::fromStdString(failing))) << o.error.toStdString();
            EXPECT_TRUE(o.error.contains(qt_error_string(EIO))) << o.error.toStdString();
            EXPECT_EQ(c.state(), "original");
        }
        for (int m = 0;; ++m) {
            SCOPED_TRACE("killed after " + std::to_string(m) + " renames of the putting back");
            SmallChannel c;
            const int status = inChild([&] {
                FailingRenames calls(k, m);
                platform::setFileWriteCalls(&calls);
                polarity::invertChannel(pathOf(c.folder), {"CHANNEL_3"});
            });
            ASSERT_TRUE(status == 0 || status == kKilled) << status;
            if (status == 0) {
                EXPECT_EQ(m, k == 0 ? 0 : k + 1) << "putting back takes as many renames as were done";
                EXPECT_EQ(c.state(), "original");
                break;
            }
            const polarity::Settlement s = polarity::settleOnOpen(pathOf(c.folder));
            const std::string state = c.state();
            ASSERT_TRUE(state == "original" || state == "inverted") << state;
            expectReportMatches(s, state);
            EXPECT_EQ(polarity::invertChannel(pathOf(c.folder), {"CHANNEL_3"}).result, polarity::Result::Inverted);
            EXPECT_EQ(c.state(), other(state));
        }
    }
}

// A settlement whose renames fail leaves the files as they were and says
// which; the channel is refused until a later settlement makes it whole.
TEST(PolarityInterrupted, ASettlementThatCannotRenameIsReportedAndFinishedLater)
{
    SmallChannel c;
    killInversion(c, 3); // one file half way, one done, two not begun
    const std::string before = c.state();
    {
        BrokenRenames broken;
        CallsInstalled installed(&broken);
        const polarity::Settlement s = polarity::settleOnOpen(pathOf(c.folder));
        EXPECT_EQ(s.what, polarity::Settled::CouldNotFinish);
        EXPECT_FALSE(s.file.isEmpty());
        EXPECT_TRUE(s.error.contains(qt_error_string(EIO))) << s.error.toStdString();
        testutil::LanguageTexts english;
        EXPECT_TRUE(polarity::settlementText(s).contains(s.error));
        EXPECT_EQ(c.state(), before);

        const polarity::Outcome refused = polarity::invertChannel(pathOf(c.folder), {"CHANNEL_3"});
        EXPECT_EQ(refused.result, polarity::Result::Unsettled);
        EXPECT_EQ(refused.settled.what, polarity::Settled::CouldNotFinish);
        EXPECT_EQ(c.state(), before);
    }
    // The first step forward fails, the way back works.
    {
        FailingRenames calls(0);
        CallsInstalled installed(&calls);
        const polarity::Settlement s = polarity::settleOnOpen(pathOf(c.folder));
        EXPECT_EQ(s.what, polarity::Settled::RolledBack);
        EXPECT_EQ(c.state(), "original");
    }
}

// Leftovers of a run that kept no journal (an older version, or a journal
// lost), laid out by hand: the side files alone show which way it goes.
TEST(PolarityInterrupted, LeftoversWithoutAJournalAreSettledWhole)
{
    enum Layout { Begun, Half, Done, Cleaned }; // F+N, N+O, F(inverted)+O, F(inverted)
    const struct
    {
        std::vector<Layout> files;
        const char *state;
        polarity::Settled what;
    } cases[] = {
        {{Begun, Begun, Begun, Begun}, "original", polarity::Settled::RolledBack},
        {{Done, Half, Begun, Begun}, "original", polarity::Settled::RolledBack},
        {{Done, Done, Done, Half}, "original", polarity::Settled::RolledBack},
        {{Done, Done, Done, Done}, "inverted", polarity::Settled::RolledForward},
        {{Cleaned, Cleaned, Done, Done}, "inverted", polarity::Settled::RolledForward},
    };
    for (const auto &t : cases) {
        SmallChannel c;
        std::string trace;
        for (int k = 0; k < kPartCount; ++k) {
            const std::string &name = c.parts[size_t(k)];
            const std::string path = c.path(name);
            const std::string &orig = c.original[name], &inv = c.inverted[name];
            trace += std::to_string(int(t.files[size_t(k)]));
            switch (t.files[size_t(k)]) {
            case Begun: writeBytes(sideOf(path, "new"), inv); break;
            case Half:
                QFile::remove(QString::fromStdString(path));
                writeBytes(sideOf(path, "new"), inv);
                writeBytes(sideOf(path, "old"), orig);
                break;
            case Done:
                writeBytes(path, inv);
                writeBytes(sideOf(path, "old"), orig);
                break;
            case Cleaned: writeBytes(path, inv); break;
            }
        }
        SCOPED_TRACE(trace);
        const polarity::Settlement s = polarity::settleOnOpen(pathOf(c.folder));
        EXPECT_EQ(s.what, t.what);
        EXPECT_EQ(c.state(), t.state);
    }
}

// A journal that is damaged, foreign or names files outside the program's
// own never has anything renamed or removed but the program's own names in
// the folder; the run it belonged to is settled from its side files.
TEST(PolarityInterrupted, ADamagedJournalTouchesOnlyTheProgramsOwnNames)
{
    const std::string header = "EVRIN POLARITY 1\r\n";
    const std::string cases[] = {
        "",
        header,
        header + "CHANNEL_3.0_0\r\nCHANNEL_3.0_1\r\n",                                  // cut short
        header + "CHANNEL_3.0_0\r\nCHANNEL_3.0_1\r\nEND 2 00000000\r\n",                // wrong hash
        std::string("\xff\xfe\0\x01garbage\r\n\r\n", 14),
        forgedJournal({"../CHANNEL_3.0_0"}),
        forgedJournal({"CHANNEL_3.0_0", "../victim.txt"}),
        forgedJournal({"CHANNEL_3.0_0/../../CHANNEL_3.0_0"}),
        forgedJournal({"Record.dat"}),
        forgedJournal({"CHANNEL_3.0_0", "CHANNEL_3.0_0"}),
        forgedJournal({"CHANNEL_30.0_0"}), // whole, but of another channel
    };
    for (const std::string &journal : cases) {
        SCOPED_TRACE(journal);
        SmallChannel c;
        killInversion(c, 3);
        writeBytes(c.path(polarity::journalName()), journal);
        // Names like the side files' that are not part-file names.
        for (const char *name : {".evrin-polarity-new-notes.txt", ".evrin-polarity-old-Record.dat",
                                 "CHANNEL_3.0_0.polarity-new", "CHANNEL_3.0_1.polarity-old"}) {
            writeBytes(c.path(name), "keep");
            c.fixed[name] = "keep";
        }

        const polarity::Settlement s = polarity::settleOnOpen(pathOf(c.folder));
        const std::string state = c.state();
        ASSERT_TRUE(state == "original" || state == "inverted") << state;
        EXPECT_NE(s.what, polarity::Settled::CouldNotFinish) << s.error.toStdString();
        EXPECT_EQ(polarity::invertChannel(pathOf(c.folder), {"CHANNEL_3"}).result, polarity::Result::Inverted);
        EXPECT_EQ(c.state(), other(state));
    }
}

// A link planted under a side file's name or the journal's is never written
// through, whether the run settles the folder first or not.
TEST(PolarityInterrupted, APlantedLinkIsNeverWrittenThrough)
{
    const std::string planted[] = {".evrin-polarity-new-CHANNEL_3.0_0", ".evrin-polarity-new-CHANNEL_3.1_0",
                                   ".evrin-polarity-old-CHANNEL_3.0_2", polarity::journalName()};
    for (const std::string &name : planted) {
        for (const bool settleFirst : {true, false}) {
            SCOPED_TRACE(name + (settleFirst ? " (invertChannel)" : " (invertFiles)"));
            SmallChannel c;
            ASSERT_EQ(::symlink((c.outside + "victim.txt").c_str(), c.path(name).c_str()), 0);
            const polarity::Outcome o =
                settleFirst ? polarity::invertChannel(pathOf(c.folder), {"CHANNEL_3"})
                            : polarity::invertFiles(polarity::selectFiles(pathOf(c.folder), {"CHANNEL_3"}));
            if (!settleFirst && name == polarity::journalName()) {
                // Not settled: what might be a run's journal is left alone.
                EXPECT_EQ(o.result, polarity::Result::WriteFailed);
                EXPECT_EQ(platform::standingAt(QString::fromStdString(c.path(name))), platform::Standing::Link);
                QFile::remove(QString::fromStdString(c.path(name)));
                EXPECT_EQ(c.state(), "original");
                continue;
            }
            EXPECT_EQ(o.result, polarity::Result::Inverted) << o.error.toStdString();
            EXPECT_EQ(c.state(), "inverted"); // victim.txt included
        }
    }
}

// A part file that is a link or a pipe is refused at once, named, and
// nothing changes; a pipe must not hold the run up.
TEST(PolarityInterrupted, ALinkOrPipeAmongThePartFilesIsRefused)
{
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "pipe" : "link");
        SmallChannel c;
        const std::string odd = c.path("CHANNEL_3.0_1");
        QFile::remove(QString::fromStdString(odd));
        if (fifo) {
            ASSERT_EQ(::mkfifo(odd.c_str(), 0600), 0);
        } else {
            writeBytes(c.outside + "victim.txt", c.original["CHANNEL_3.0_1"]);
            c.fixedOutside["victim.txt"] = c.original["CHANNEL_3.0_1"];
            ASSERT_EQ(::symlink((c.outside + "victim.txt").c_str(), odd.c_str()), 0);
        }
        auto run = std::async(std::launch::async, [&] { return polarity::invertChannel(pathOf(c.folder), {"CHANNEL_3"}); });
        if (run.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the run waits on the pipe";
            const int fd = ::open(odd.c_str(), O_WRONLY | O_NONBLOCK); // lets it go on
            if (fd >= 0)
                ::close(fd);
        }
        const polarity::Outcome o = run.get();
        EXPECT_EQ(o.result, polarity::Result::ReadFailed);
        EXPECT_EQ(o.failedPath, pathOf(odd));
        EXPECT_TRUE(o.error.contains(QLatin1String("CHANNEL_3.0_1"))) << o.error.toStdString();
        EXPECT_TRUE(o.error.contains(QLatin1String(fifo ? "pipe" : "link"))) << o.error.toStdString();
        EXPECT_EQ(platform::standingAt(QString::fromStdString(odd)),
                  fifo ? platform::Standing::Other : platform::Standing::Link);
        QFile::remove(QString::fromStdString(odd));
        writeBytes(odd, c.original["CHANNEL_3.0_1"]);
        EXPECT_EQ(c.state(), "original");
    }
}

// A unit with a Latin-1 letter: the journal holds the name's Latin-1 bytes,
// and a run stopped before, in and after its renames is settled whole.
TEST(PolarityInterrupted, ALatin1NameIsJournalledAsItsBytes)
{
    const std::string stem = "CHANNEL_5_\xb0" "C";
    for (const int k : {0, 3, kRenames}) {
        SCOPED_TRACE("killed after " + std::to_string(k) + " renames");
        SmallChannel c(stem);
        killInversion(c, k);
        const std::string journal = readBytes(c.path(polarity::journalName()));
        EXPECT_NE(journal.find("\r\n" + stem + ".0_1\r\n"), std::string::npos) << journal;
        const polarity::Settlement s = polarity::settleOnOpen(pathOf(c.folder));
        const std::string state = c.state();
        ASSERT_TRUE(state == "original" || state == "inverted") << state;
        expectReportMatches(s, state, stem);
        EXPECT_EQ(polarity::invertChannel(pathOf(c.folder), {stem}).result, polarity::Result::Inverted);
        EXPECT_EQ(c.state(), other(state));
    }
}

// A folder under the journal's name: an empty one holds nothing to settle and
// goes for good, so the inversion runs and every later one too; one holding
// something is not ours to remove: the inversion is refused and says why, and
// what it holds stays.
TEST(PolarityInterrupted, AFolderUnderTheJournalsName)
{
    struct Case
    {
        const char *name;
        const char *inside; // a file in the folder, or none
        bool inverted;
    };
    const Case cases[] = {
        {"an empty folder", nullptr, true},
        {"a folder holding a file", "mine.txt", false},
    };
    testutil::LanguageTexts english;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SmallChannel channel;
        const std::string journal = channel.path(polarity::journalName());
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(journal)));
        if (c.inside)
            writeBytes(journal + "/" + c.inside, "the user's");

        const polarity::Outcome first = polarity::invertChannel(pathOf(channel.folder), {"CHANNEL_3"});
        if (c.inverted) {
            EXPECT_EQ(first.result, polarity::Result::Inverted) << first.error.toStdString();
            EXPECT_EQ(first.settled.what, polarity::Settled::Nothing);
            EXPECT_EQ(platform::standingAt(QString::fromStdString(journal)), platform::Standing::Missing);
            EXPECT_EQ(channel.state(), "inverted");
            EXPECT_EQ(polarity::invertChannel(pathOf(channel.folder), {"CHANNEL_3"}).result, polarity::Result::Inverted);
            EXPECT_EQ(channel.state(), "original");
            continue;
        }
        EXPECT_EQ(first.result, polarity::Result::Unsettled);
        EXPECT_EQ(first.settled.what, polarity::Settled::CouldNotFinish);
        EXPECT_EQ(polarity::settlementText(first.settled),
                  tk("Tk:Evrin-Viewer:POLARITY_SETTLED_STUCK").arg(tk("Tk:Evrin-Viewer:POLARITY_A_CHANNEL"),
                                                                  first.settled.error));
        EXPECT_TRUE(first.settled.error.startsWith(QString::fromStdString(journal) + QStringLiteral(": ")))
            << first.settled.error.toStdString();
        EXPECT_EQ(readBytes(journal + "/" + c.inside), "the user's");
        for (const auto &f : channel.original)
            EXPECT_EQ(readBytes(channel.path(f.first)), f.second) << f.first;
    }
}
