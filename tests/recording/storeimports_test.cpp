// What the imports and the derived job ask of the store beyond plain reads
// and new files: a table read as a stream (a pipe too), a dictionary cut
// back after an append, part files renamed to their final numbers, and the
// probe of a destination folder.
#include "common/testutil.h"
#include "platform/filereplace.h"
#include "recording/import/derivedchannels.h"
#include "recording/import/importdestination.h"
#include "store/filestore.h"
#include "recordingtestutil.h"
#include "smallrecording.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace recording;

namespace {

constexpr double kStart = 1372928700.0;

// The renames, folder syncs and creations of the program, in their order;
// creations fail with `createError` when it is set.
class FolderCalls : public platform::FileWriteCalls
{
public:
    struct Call
    {
        char kind; // 'r' rename, 's' sync of a folder, 'c' creation, 'u' removal
        QString a, b; // file names (a folder's path for 's')
    };
    FolderCalls() { platform::setFileWriteCalls(this); }
    ~FolderCalls() override { platform::setFileWriteCalls(nullptr); }

    int rename(const char *from, const char *to) override
    {
        add({'r', name(from), name(to)});
        return FileWriteCalls::rename(from, to);
    }
    int fsync(int fd) override
    {
        struct stat st;
        const bool statted = ::fstat(fd, &st) == 0;
        if (statted && S_ISDIR(st.st_mode)) {
            char path[PATH_MAX];
            const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path);
            add({'s', QFile::decodeName(QByteArray(path, n > 0 ? int(n) : 0)), QString()});
        } else if (statted && failingSync != 0 && st.st_ino == failingSync) {
            errno = EIO;
            return -1;
        }
        return FileWriteCalls::fsync(fd);
    }
    int unlink(const char *path) override
    {
        add({'u', name(path), QString()});
        return FileWriteCalls::unlink(path);
    }
    int create(const char *path, mode_t mode) override
    {
        add({'c', name(path), QString()});
        if (createError != 0) {
            errno = createError;
            return -1;
        }
        return FileWriteCalls::create(path, mode);
    }
    std::vector<Call> calls() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    int createError = 0;
    ino_t failingSync = 0; // a file whose syncs fail

private:
    static QString name(const char *path) { return QFileInfo(QFile::decodeName(path)).fileName(); }
    void add(const Call &call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(call);
    }
    mutable std::mutex m_mutex;
    std::vector<Call> m_calls;
};

// Every rename that takes a name an earlier rename freed, and every removal,
// comes after a sync of the folder that followed the earlier renames.
void expectDurableOrder(const std::vector<FolderCalls::Call> &calls)
{
    QStringList freed; // since the last folder sync
    for (const FolderCalls::Call &c : calls) {
        if (c.kind == 's')
            freed.clear();
        if (c.kind == 'u')
            EXPECT_TRUE(freed.isEmpty()) << c.a.toStdString() << " removed before the renames were on the disk";
        if (c.kind != 'r')
            continue;
        EXPECT_FALSE(freed.contains(c.b, Qt::CaseInsensitive))
            << c.b.toStdString() << " taken before the rename that freed it was on the disk";
        freed << c.a;
    }
}

} // namespace

// A table the user chose is read whole however it is reached, a pipe too
// (also one whose writer comes only after the reader opened it); a folder, a
// device or a missing file are refused at once.
TEST(StoreImports, AStreamIsAPlainFileOrAPipeReachedAlsoThroughALink)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray table("Zeit;Kanal 1\n0;1\n1;2\n");
    const QString file = dir.filePath(QStringLiteral("Tabelle ü.csv"));
    ASSERT_TRUE(testutil::writeFile(file, table));
    const QString link = dir.filePath(QStringLiteral("link.csv"));
    ASSERT_EQ(::symlink(QFile::encodeName(file).constData(), QFile::encodeName(link).constData()), 0);
    const QString folder = dir.filePath(QStringLiteral("folder.csv"));
    ASSERT_TRUE(QDir().mkdir(folder));

    struct Case
    {
        QString path;
        bool read;
    };
    const Case cases[] = {
        {file, true}, {link, true}, {folder, false}, {QStringLiteral("/dev/null"), false},
        {dir.filePath(QStringLiteral("missing.csv")), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        QByteArray bytes;
        QString error;
        EXPECT_EQ(store::readWhole(c.path, &bytes, store::Reach::UsersStream, &error), c.read);
        EXPECT_EQ(bytes, c.read ? table : QByteArray());
        EXPECT_EQ(error.isEmpty(), c.read) << error.toStdString();
        if (!c.read)
            EXPECT_TRUE(error.startsWith(c.path + QStringLiteral(": "))) << error.toStdString();
    }

    const QString pipe = dir.filePath(QStringLiteral("pipe.csv"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const int writerDelayMs : {0, 300}) {
        SCOPED_TRACE(writerDelayMs);
        std::thread writer([&] {
            // A reader that read before any writer came would see an empty table.
            std::this_thread::sleep_for(std::chrono::milliseconds(writerDelayMs));
            QFile f(pipe);
            if (f.open(QIODevice::WriteOnly))
                f.write(table);
        });
        QByteArray bytes;
        QString error;
        EXPECT_TRUE(store::readWhole(pipe, &bytes, store::Reach::UsersStream, &error)) << error.toStdString();
        // A writer still waiting for a reader (the read ended early) is let go.
        const int release = ::open(QFile::encodeName(pipe).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        writer.join();
        ::close(release);
        EXPECT_EQ(bytes, table);
    }
    // The other ways of reading never wait for a pipe's writer.
    EXPECT_LT(store::openForReading(pipe, store::Reach::UsersFile), 0);
    EXPECT_LT(store::openForReading(pipe, store::Reach::OwnFile), 0);
}

// What an append added is cut off again in the file itself, and only in a
// plain file with one name: a link, a file another name shares and a missing
// file are left as they are; a failed sync is told apart from a failed cut.
TEST(StoreImports, ACutBackReachesOnlyAPlainFileOfOneName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray before("CHANNEL_1.0_0\t1\t2\r\n");
    const QByteArray appended = before + "CHANNEL_4.0_0\t3\t4\r\n";
    const QString outside = dir.filePath(QStringLiteral("outside.lib"));

    struct Case
    {
        const char *name;
        std::function<bool(const QString &)> make;
        bool cut;
        bool failSync;
    };
    const Case cases[] = {
        {"one name", [&](const QString &p) { return testutil::writeFile(p, appended); }, true, false},
        {"sync fails", [&](const QString &p) { return testutil::writeFile(p, appended); }, true, true},
        {"second name",
         [&](const QString &p) {
             return testutil::writeFile(outside, appended)
                 && ::link(QFile::encodeName(outside).constData(), QFile::encodeName(p).constData()) == 0;
         },
         false, false},
        {"link",
         [&](const QString &p) {
             return testutil::writeFile(outside, appended)
                 && ::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(p).constData()) == 0;
         },
         false, false},
        {"missing", [](const QString &) { return true; }, false, false},
    };
    struct FailingSync : platform::FileWriteCalls
    {
        FailingSync() { platform::setFileWriteCalls(this); }
        ~FailingSync() override { platform::setFileWriteCalls(nullptr); }
        int fsync(int) override
        {
            errno = EIO;
            return -1;
        }
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(outside);
        const QString path = dir.filePath(QStringLiteral("Dict.lib"));
        QFile::remove(path);
        ASSERT_TRUE(c.make(path));
        bool synced = true;
        QString error;
        {
            std::unique_ptr<FailingSync> failing(c.failSync ? new FailingSync : nullptr);
            EXPECT_EQ(store::cutBack(path, before.size(), &synced, &error), c.cut);
        }
        EXPECT_EQ(synced, c.cut && !c.failSync);
        EXPECT_EQ(error.isEmpty(), c.cut && !c.failSync) << error.toStdString();
        if (QFileInfo::exists(outside))
            EXPECT_EQ(testutil::readFile(outside), appended) << "another name's bytes changed";
        EXPECT_EQ(testutil::readFile(path), c.cut ? before : QFileInfo::exists(path) ? appended : QByteArray());
    }
}

// Renames in one folder share one sync, but one that takes a name an earlier
// one freed waits for a sync of the folder; the names are compared as a
// card's file system does. A failed rename names its target.
TEST(StoreImports, ARenameTakesAFreedNameOnlyAfterTheFolderIsSynced)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char *name : {"CHANNEL_5_W.0_0", "CHANNEL_6_W.0_0", "CHANNEL_7_W.0_0"})
        ASSERT_TRUE(testutil::writeFile(dir.filePath(QLatin1String(name)), name));
    FolderCalls calls;
    store::FolderRenames renames(dir.path());
    ASSERT_TRUE(renames.rename(QStringLiteral("CHANNEL_5_W.0_0"), QStringLiteral("CHANNEL_4_W.0_0")));
    ASSERT_TRUE(renames.rename(QStringLiteral("CHANNEL_6_W.0_0"), QStringLiteral("channel_5_w.0_0")));
    ASSERT_TRUE(renames.rename(QStringLiteral("CHANNEL_7_W.0_0"), QStringLiteral("CHANNEL_8_W.0_0")));
    ASSERT_TRUE(renames.sync());
    ASSERT_TRUE(renames.sync()); // nothing left to sync
    QString error;
    EXPECT_FALSE(renames.rename(QStringLiteral("CHANNEL_7_W.0_0"), QStringLiteral("CHANNEL_9_W.0_0"), &error));
    EXPECT_TRUE(error.startsWith(QDir::toNativeSeparators(dir.filePath(QStringLiteral("CHANNEL_9_W.0_0")))
                                 + QStringLiteral(": ")))
        << error.toStdString();
    EXPECT_TRUE(error.endsWith(QStringLiteral(" (rename)"))) << error.toStdString();

    std::string order;
    for (const FolderCalls::Call &c : calls.calls()) {
        order += c.kind;
        if (c.kind == 's')
            EXPECT_EQ(QFileInfo(c.a).canonicalFilePath(), QFileInfo(dir.path()).canonicalFilePath());
    }
    EXPECT_EQ(order, "rsrrsr");
    expectDurableOrder(calls.calls());
    EXPECT_EQ(testutil::readFile(dir.filePath(QStringLiteral("CHANNEL_4_W.0_0"))), QByteArray("CHANNEL_5_W.0_0"));
    EXPECT_EQ(testutil::readFile(dir.filePath(QStringLiteral("channel_5_w.0_0"))), QByteArray("CHANNEL_6_W.0_0"));
}

// Channels that got no samples give up their numbers: the later channels of
// the same unit take them, each part file renamed onto a name another one
// left only once that rename is on the disk. A job that fails after the
// renames removes its files only once the renames are on the disk, and
// leaves the index and the dictionary as they were.
TEST(StoreImports, DerivedChannelsTakeTheNumbersOfSilentOnesDurably)
{
    for (const bool dictionaryFails : {false, true}) {
        SCOPED_TRACE(dictionaryFails ? "the dictionary's sync fails" : "written");
        rectest::Folder folder;
        rectest::makeSmallRecording(folder, kStart, true);
        const QByteArray index = folder.read(QStringLiteral("Record.dat"));
        const QByteArray dictionary = folder.read(QStringLiteral("Dict.lib"));
        FolderCalls calls;
        DerivedChannelsResult result;
        {
            DerivedChannelsWriter writer;
            ASSERT_TRUE(writer.begin(RecordingFolder::ofFolder(folder.path()),
                                     {{"W", "Silent"}, {"W", "First"}, {"W", "Second"}}, true));
            if (dictionaryFails) {
                // The lines of the new channels cannot be put on the disk.
                struct stat st;
                ASSERT_EQ(::stat(QFile::encodeName(folder.file(QStringLiteral("Dict.lib"))).constData(), &st), 0);
                calls.failingSync = st.st_ino;
            }
            // The first crosses a part's end: more than one file of it moves.
            for (int k = 0; k < 70000; ++k)
                writer.add(1, kStart + k * 0.001, 10 + k);
            for (int k = 0; k < 3; ++k)
                writer.add(2, kStart + k * 0.5, 20 + k);
            result = writer.commit();
        }
        int renamed = 0;
        for (const FolderCalls::Call &c : calls.calls())
            renamed += c.kind == 'r' && c.a.startsWith(QLatin1String("CHANNEL_"));
        EXPECT_EQ(renamed, 3);
        expectDurableOrder(calls.calls());
        if (dictionaryFails) {
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(folder.read(QStringLiteral("Record.dat")), index);
            EXPECT_EQ(folder.read(QStringLiteral("Dict.lib")), dictionary);
            EXPECT_TRUE(QDir(folder.path()).entryList({QStringLiteral("CHANNEL_*_W*")}, QDir::Files).isEmpty());
            continue;
        }
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        EXPECT_EQ(result.numbers, std::vector<int>({4, 5}));
        const QByteArrayList first = folder.lines(QStringLiteral("CHANNEL_4_W.0_1"));
        const QByteArrayList second = folder.lines(QStringLiteral("CHANNEL_5_W.0_0"));
        ASSERT_EQ(first.size(), 70000 - 65536);
        ASSERT_EQ(second.size(), 3);
        EXPECT_TRUE(first[0].contains("\t65546.000000\t")) << first[0].constData();
        EXPECT_TRUE(second[0].contains("\t20.000000\t")) << second[0].constData();
        for (const char *gone : {"CHANNEL_6_W.0_0", "CHANNEL_5_W.0_1"})
            EXPECT_FALSE(folder.exists(QLatin1String(gone))) << gone;
    }
}

// The destination's probe is a temporary of ours, made and removed: one that
// a kill leaves behind is taken for our leftover, never for a user's file. A
// folder that takes no file is refused in the system's words.
TEST(StoreImports, TheDestinationProbeIsATemporaryOfOurs)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const int createError : {0, EROFS}) {
        SCOPED_TRACE(createError);
        FolderCalls calls;
        calls.createError = createError;
        QString why;
        EXPECT_EQ(canWriteInto(dir.filePath(QStringLiteral("new/deeper")), &why), createError == 0);
        EXPECT_EQ(why, createError == 0 ? QString() : qt_error_string(createError));
        int probes = 0;
        for (const FolderCalls::Call &c : calls.calls()) {
            if (c.kind != 'c')
                continue;
            ++probes;
            EXPECT_TRUE(store::isTemporaryName(c.a)) << c.a.toStdString();
        }
        EXPECT_EQ(probes, 1);
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }
}
