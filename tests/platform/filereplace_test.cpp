#include "common/diskfaults.h"
#include "common/testutil.h"
#include "platform/filereplace.h"
#include "platform/folderentries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray pattern(int size, char seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(seed + i * 7);
    return bytes;
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
}

} // namespace

// The reported case: 15,000 bytes under a limit of 4,096 came out as a file of
// 4,096 and success.
TEST(FileReplacement, FaultsLeaveTheOldFileAndNameIt)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Record.dat"));
    const QByteArray fresh = pattern(15000, 'a');
    testutil::expectSafeReplacement(path, pattern(900, 'z'), 4096,
                                    [&](QString *error) { return platform::replaceFile(path, fresh, error); });
    EXPECT_EQ(testutil::readFile(path), fresh);
}

// Small writes gathered in the writer's buffer reach the disk at commit: that
// is where a full disk must show.
TEST(FileReplacement, StreamedWritesFailAtCommitAndLeaveTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trace.asc"));
    QByteArray expected;
    for (int i = 0; i < 2000; ++i)
        expected += "line " + QByteArray::number(i) + "\r\n";
    const QByteArray big = pattern(200000, 'b');
    expected += big;
    testutil::expectSafeReplacement(path, "old trace\r\n", 5000, [&](QString *error) {
        platform::FileReplacement out(path);
        bool ok = out.open();
        for (int i = 0; ok && i < 2000; ++i)
            ok = out.write("line " + QByteArray::number(i) + "\r\n");
        ok = ok && out.write(big) && out.commit();
        *error = out.errorString();
        return ok;
    });
    EXPECT_EQ(testutil::readFile(path), expected);
}

TEST(FileReplacement, UncommittedWriterLeavesTheOldFileAndNoTemporaryFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Dict.lib"));
    ASSERT_TRUE(testutil::writeFile(path, "old"));
    {
        platform::FileReplacement out(path);
        ASSERT_TRUE(out.open());
        ASSERT_TRUE(out.write(pattern(100000, 'c')));
        EXPECT_EQ(entries(dir.path()).size(), 2) << "the temporary file lies beside the target";
        for (const QString &name : entries(dir.path()))
            EXPECT_TRUE(name == QLatin1String("Dict.lib") || platform::isTemporaryName(name)) << name.toStdString();
    }
    EXPECT_EQ(testutil::readFile(path), QByteArray("old"));
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("Dict.lib")});
}

TEST(FileReplacement, NewAndOldFilesKeepModesAndLinksStayLinks)
{
    QTemporaryDir dir;
    // A new file gets 0666 less the umask, not the temporary file's 0600.
    const mode_t mask = ::umask(022);
    const QString fresh = dir.filePath(QStringLiteral("new.ini"));
    EXPECT_TRUE(platform::replaceFile(fresh, "a=1\r\n"));
    ::umask(mask);
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    const QString kept = dir.filePath(QStringLiteral("EvrinViewer.ini"));
    ASSERT_TRUE(testutil::writeFile(kept, "old"));
    ASSERT_EQ(::chmod(QFile::encodeName(kept).constData(), 0640), 0);
    EXPECT_TRUE(platform::replaceFile(kept, "new"));
    ASSERT_EQ(::stat(QFile::encodeName(kept).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    const QString link = dir.filePath(QStringLiteral("link.ini"));
    ASSERT_TRUE(QFile::link(kept, link));
    EXPECT_TRUE(platform::replaceFile(link, "through the link"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(testutil::readFile(kept), QByteArray("through the link"));
}

// Names in recordings are Latin-1 bytes ("°C" is B0); the file written is the
// one QFile opens under the same name.
TEST(FileReplacement, Latin1NamesAndErrorsThatNameTheFile)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QString::fromLatin1("Temperatur \xb0" "C.cnf"));
    EXPECT_TRUE(platform::replaceFile(name, "x"));
    EXPECT_EQ(testutil::readFile(name), QByteArray("x"));

    QString error;
    const QString missing = dir.filePath(QStringLiteral("no folder/Config.ini"));
    EXPECT_FALSE(platform::replaceFile(missing, "x", &error));
    EXPECT_TRUE(error.startsWith(QDir::toNativeSeparators(missing))) << error.toStdString();
    EXPECT_TRUE(error.contains(qt_error_string(ENOENT))) << error.toStdString();

    EXPECT_FALSE(platform::replaceFile(dir.path(), "x", &error)) << "a folder is no file to replace";
    EXPECT_TRUE(QFileInfo(dir.path()).isDir());
}

// With the system's default for SIGXFSZ a write past a file-size limit would
// end the program; the replacement must come back with EFBIG instead.
TEST(FileReplacement, FileSizeLimitWithTheDefaultSignalIsAnError)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Predefinitions.ini"));
    const QByteArray old = pattern(300, 'o');
    ASSERT_TRUE(testutil::writeFile(path, old));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        struct rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &limit);
        QString error;
        const bool ok = platform::replaceFile(path, pattern(15000, 'n'), &error);
        ::_exit(!ok && error.contains(qt_error_string(EFBIG)) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write past the limit was not reported as EFBIG";
    EXPECT_EQ(testutil::readFile(path), old);
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("Predefinitions.ini")});
}

namespace {

// A folder that takes no new file, as a read-only medium or a colleague's
// share refuses one: every file the calls would make fails with `error`.
class RefusedFiles : public platform::FileWriteCalls
{
public:
    explicit RefusedFiles(int error) : m_error(error) { platform::setFileWriteCalls(this); }
    ~RefusedFiles() override { platform::setFileWriteCalls(nullptr); }
    int create(const char *, mode_t) override
    {
        errno = m_error;
        return -1;
    }

private:
    int m_error;
};

} // namespace

// Whether a folder takes files is tried, in the system's words when it does
// not, and the try leaves nothing behind.
TEST(FileReplacement, UnwritableReasonTriesTheFolderAndSaysWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(testutil::writeFile(dir.filePath("plain"), "x"));
    struct Case
    {
        const char *what;
        QString folder;
        int refusal; // errno of the refusing calls, 0 for the system's
        QString reason;
    };
    const Case cases[] = {
        {"writable", dir.path(), 0, QString()},
        {"missing", dir.filePath("missing"), 0, QStringLiteral("No such file or directory")},
        {"a plain file", dir.filePath("plain"), 0, QStringLiteral("Not a directory")},
        {"permission", dir.path(), EACCES, QStringLiteral("Permission denied")},
        {"read-only medium", dir.path(), EROFS, QStringLiteral("Read-only file system")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<RefusedFiles> refused;
        if (c.refusal)
            refused = std::make_unique<RefusedFiles>(c.refusal);
        EXPECT_EQ(platform::unwritableReason(c.folder), c.reason);
        // The replacement meets the same refusal at its first step.
        if (c.refusal) {
            QString error;
            EXPECT_FALSE(platform::replaceFile(dir.filePath("new.txt"), "x", &error));
            EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"plain"});
    }
}

// Our temporaries are hidden names no user picks; a user's backups of any
// form are none of them.
TEST(TemporaryNames, OnlyOurHiddenNamesAreTemporaries)
{
    struct Case
    {
        const char *name;
        bool ours;
    };
    const Case cases[] = {
        {".evrin-new-Record.dat.Ab3dE9", true},
        {".evrin-new-Dict.lib.000000", true},
        {".evrin-new-x.zzzzzz", true},
        {"Record.dat.backup", false},
        {"Dict.lib.backup", false},
        {"Config.ini.before", false},
        {"Record.dat.230101", false},
        {"Dict.lib.Ab3dE9", false},
        {".evrin-new-Record.dat", false},
        {".evrin-new-Record.dat.Ab3dE", false},
        {".evrin-new-Record.dat.Ab3d-9", false},
        {".evrin-import-Ab3dE9", false},
        {"evrin-new-Record.dat.Ab3dE9", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::isTemporaryName(QLatin1String(c.name)), c.ours) << c.name;

    QTemporaryDir dir;
    for (const int length : {8, 250}) {
        const QString target = dir.filePath(QString(length, QLatin1Char('n')));
        QString temp;
        const int fd = platform::createTemporaryBeside(target, &temp);
        ASSERT_GE(fd, 0) << length;
        platform::closeFile(fd);
        EXPECT_EQ(QFileInfo(temp).absolutePath(), QFileInfo(target).absolutePath());
        EXPECT_TRUE(platform::isTemporaryName(QFileInfo(temp).fileName())) << temp.toStdString();
    }
}

// A file that other names share is given a copy of its own: the other names
// keep its bytes, the new one goes on where the old one ended, with its mode.
TEST(SeparateFile, OtherNamesKeepTheirBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Dict.lib"));
    const QString other = dir.filePath(QStringLiteral("archive.lib"));
    const QByteArray old = pattern(150000, 'd');
    ASSERT_TRUE(testutil::writeFile(path, old));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(other).constData()), 0);
    ASSERT_EQ(platform::standingAt(path).names, 2);

    const int fd = platform::separateFile(path);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(platform::writeSyncClose(fd, "added\r\n", path));
    EXPECT_EQ(testutil::readFile(path), old + "added\r\n");
    EXPECT_EQ(testutil::readFile(other), old);
    EXPECT_EQ(platform::standingAt(path).names, 1);
    EXPECT_EQ(platform::standingAt(other).names, 1);
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(dir.path()), QStringList({QStringLiteral("archive.lib"), QStringLiteral("Dict.lib")}));

    // A link is no file to copy.
    const QString link = dir.filePath(QStringLiteral("link.lib"));
    ASSERT_TRUE(QFile::link(other, link));
    QString error;
    EXPECT_LT(platform::separateFile(link, &error), 0);
    EXPECT_TRUE(error.contains(QStringLiteral("link.lib"))) << error.toStdString();
}

// A rename that must not replace anything: refused for a file, a link and a
// dangling link at the name; done where nothing is.
TEST(RenameNoReplace, NothingAtTheNameIsReplaced)
{
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("from"));
    const QString to = dir.filePath(QStringLiteral("to"));
    for (const char *what : {"file", "link", "dangling link"}) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(testutil::writeFile(from, "new"));
        QFile::remove(to);
        if (QLatin1String(what) == QLatin1String("file"))
            ASSERT_TRUE(testutil::writeFile(to, "the user's"));
        else
            ASSERT_EQ(::symlink(QLatin1String(what) == QLatin1String("link") ? "from" : "gone",
                                QFile::encodeName(to).constData()), 0);
        errno = 0;
        EXPECT_NE(platform::fileWriteCalls().renameNoReplace(QFile::encodeName(from).constData(),
                                                            QFile::encodeName(to).constData()), 0);
        EXPECT_EQ(errno, EEXIST);
        EXPECT_EQ(testutil::readFile(from), "new");
        ::unlink(QFile::encodeName(to).constData());
    }
    EXPECT_EQ(platform::fileWriteCalls().renameNoReplace(QFile::encodeName(from).constData(),
                                                        QFile::encodeName(to).constData()), 0);
    EXPECT_EQ(testutil::readFile(to), "new");
    EXPECT_FALSE(QFileInfo::exists(from));
}
