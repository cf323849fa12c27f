// The store's moves: a rename never takes a name that another rename freed
// before that one is on the disk (a file system may write renames out of
// order), and the calls the jobs use beside whole files.
#include "common/testutil.h"
#include "platform/filereplace.h"
#include "store/filestore.h"
#include "store/storeentries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

QString pathOfFd(int fd)
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), buffer,
                                 sizeof buffer - 1);
    return n > 0 ? QFile::decodeName(QByteArray(buffer, int(n))) : QString();
}

// The renames and folder syncs in the order they were made, as
// "rename <from> <to>" and "sync <folder>" (paths below the test's folder);
// a folder sync fails while failFolderSyncs is set.
class MoveLog : public platform::FileWriteCalls
{
public:
    explicit MoveLog(const QString &top)
        : m_top(top + QLatin1Char('/'))
    {
        platform::setFileWriteCalls(this);
    }
    ~MoveLog() override { platform::setFileWriteCalls(nullptr); }

    int fsync(int fd) override
    {
        struct stat st;
        const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
        if (folder && failFolderSyncs) {
            errno = EIO;
            return -1;
        }
        if (folder)
            steps.push_back(QStringLiteral("sync ") + shown(pathOfFd(fd)));
        return FileWriteCalls::fsync(fd);
    }
    int rename(const char *from, const char *to) override
    {
        const int r = FileWriteCalls::rename(from, to);
        if (r == 0)
            steps.push_back(QStringLiteral("rename %1 %2").arg(shown(QFile::decodeName(from)), shown(QFile::decodeName(to))));
        return r;
    }
    int renameNoReplace(const char *from, const char *to) override
    {
        const int r = FileWriteCalls::renameNoReplace(from, to);
        if (r == 0)
            steps.push_back(QStringLiteral("rename %1 %2").arg(shown(QFile::decodeName(from)), shown(QFile::decodeName(to))));
        return r;
    }

    // The steps from the first that starts with `first` on.
    QStringList from(const QString &first) const
    {
        QStringList out;
        bool on = false;
        for (const QString &s : steps) {
            on = on || s.startsWith(first);
            if (on)
                out.append(s);
        }
        return out;
    }

    std::vector<QString> steps;
    bool failFolderSyncs = false;

private:
    QString shown(const QString &path) const
    {
        if (path == m_top.chopped(1))
            return QStringLiteral(".");
        // Temporaries have letters of their own.
        QString p = path.startsWith(m_top) ? path.mid(m_top.size()) : path;
        if (store::isTemporaryName(p.mid(p.lastIndexOf(QLatin1Char('/')) + 1)))
            p = p.left(p.lastIndexOf(QLatin1Char('.'))) + QStringLiteral(".tmp");
        return p;
    }
    QString m_top;
};

struct MoveCase
{
    const char *name;
    // Run in a folder holding the files "a", "b" and "c" and a folder "sub".
    std::function<bool(const QString &top)> run;
    // The steps from the second rename on: a folder sync stands between the
    // rename that freed the name and the one that takes it.
    QStringList expected;
};

QString in(const QString &top, const char *name)
{
    return top + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

TEST(StoreMoves, ANameFreedByARenameIsTakenOnlyOnceThatRenameIsOnTheDisk)
{
    const std::vector<MoveCase> cases = {
        {"a move onto the name a move freed",
         [](const QString &t) { return store::moveEntry(in(t, "a"), in(t, "x")) && store::moveEntry(in(t, "b"), in(t, "a")); },
         {"sync .", "rename b a"}},
        {"the folder synced between: nothing more to wait for",
         [](const QString &t) {
             return store::moveEntry(in(t, "a"), in(t, "x")) && store::syncFolder(t)
                 && store::moveEntry(in(t, "b"), in(t, "a"));
         },
         {"sync .", "rename b a"}},
        {"a name freed by a move into another folder: both folders synced",
         [](const QString &t) {
             return store::moveEntry(in(t, "a"), in(t, "sub/a")) && store::moveEntry(in(t, "b"), in(t, "a"));
         },
         {"sync .", "sync sub", "rename b a"}},
        {"a name nobody freed is taken at once",
         [](const QString &t) { return store::moveEntry(in(t, "a"), in(t, "x")) && store::moveEntry(in(t, "b"), in(t, "y")); },
         {"rename b y"}},
        {"a temporary put in place of a name a move freed",
         [](const QString &t) {
             QString temp;
             const int fd = store::createTemporary(in(t, "a"), &temp);
             ::close(fd);
             return fd >= 0 && store::moveEntry(in(t, "a"), in(t, "x")) && store::renameIntoPlace(temp, in(t, "a"));
         },
         {"sync .", "rename .evrin-new-a.tmp a", "sync ."}},
        {"a file replaced whole under a name a move freed",
         [](const QString &t) { return store::moveEntry(in(t, "a"), in(t, "x")) && store::replaceWhole(in(t, "a"), "new"); },
         {"sync .", "rename .evrin-new-a.tmp a", "sync ."}},
        {"a file moved aside onto a name a move freed",
         [](const QString &t) {
             return store::moveEntry(in(t, "a.old"), in(t, "x")) && !store::moveAside(in(t, "a"), QStringLiteral(".old")).isEmpty();
         },
         {"sync .", "rename a a.old", "sync ."}},
    };
    for (const MoveCase &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString top = dir.path();
        for (const char *name : {"a", "b", "c", "a.old"})
            ASSERT_TRUE(testutil::writeFile(in(top, name), name));
        ASSERT_TRUE(QDir(top).mkdir(QStringLiteral("sub")));
        MoveLog log(top);
        ASSERT_TRUE(c.run(top));
        std::vector<QString> steps = log.steps;
        // From the step after the first rename.
        ASSERT_FALSE(steps.empty());
        ASSERT_TRUE(steps.front().startsWith(QLatin1String("rename ")));
        QStringList after;
        for (size_t i = 1; i < steps.size(); ++i)
            after.append(steps[i]);
        EXPECT_EQ(after, c.expected) << after.join(QStringLiteral(" | ")).toStdString();
    }
}

// A folder that cannot be synced keeps the name free: the move that would
// take it fails, says why, and moves nothing.
TEST(StoreMoves, AFolderSyncThatFailsStopsTheMoveThatWouldTakeTheName)
{
    QTemporaryDir dir;
    const QString top = dir.path();
    for (const char *name : {"a", "b"})
        ASSERT_TRUE(testutil::writeFile(in(top, name), name));
    MoveLog log(top);
    ASSERT_TRUE(store::moveEntry(in(top, "a"), in(top, "x")));
    log.failFolderSyncs = true;
    QString error;
    EXPECT_FALSE(store::moveEntry(in(top, "b"), in(top, "a"), &error));
    EXPECT_TRUE(error.contains(qt_error_string(EIO))) << error.toStdString();
    EXPECT_EQ(testutil::readFile(in(top, "b")), QByteArray("b"));
    EXPECT_FALSE(QFile::exists(in(top, "a")));
    // Once the folder is synced the name may be taken.
    log.failFolderSyncs = false;
    EXPECT_TRUE(store::moveEntry(in(top, "b"), in(top, "a"), &error));
    EXPECT_EQ(log.from(QStringLiteral("sync")), QStringList({QStringLiteral("sync ."), QStringLiteral("rename b a")}));
}

// A journal's line goes only into a plain file of ours that is there: a
// missing one is not made, and a link is not written through.
TEST(StoreMoves, AnAppendToAJournalNeedsThePlainFileThere)
{
    QTemporaryDir dir;
    const QString top = dir.path();
    const QString journal = in(top, ".evrin-polarity");
    const QString outside = in(top, "outside");
    struct Case
    {
        const char *name;
        std::function<void()> lay;
        bool appended;
    };
    const std::vector<Case> cases = {
        {"a plain file", [&] { testutil::writeFile(journal, "head\r\n"); }, true},
        {"missing", [] {}, false},
        {"a link to a file", [&] { QFile::link(outside, journal); }, false},
        {"a folder", [&] { QDir(top).mkdir(QStringLiteral(".evrin-polarity")); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(journal);
        QDir(top).rmdir(QStringLiteral(".evrin-polarity"));
        ASSERT_TRUE(testutil::writeFile(outside, "kept\r\n"));
        c.lay();
        QString error;
        EXPECT_EQ(store::appendToExisting(journal, "DONE\r\n", &error), c.appended) << error.toStdString();
        EXPECT_EQ(testutil::readFile(outside), QByteArray("kept\r\n"));
        if (c.appended)
            EXPECT_EQ(testutil::readFile(journal), QByteArray("head\r\nDONE\r\n"));
        else
            EXPECT_FALSE(error.isEmpty());
        if (QString(c.name) == QLatin1String("missing"))
            EXPECT_FALSE(QFile::exists(journal));
    }
}
