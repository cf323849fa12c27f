// The installed program started unattended (EVRIN_VIEWER_QUIT_AFTER_START=1)
// by a user whose config folder is read-only: what it cannot store is printed
// with the file and the reason, and the program ends instead of waiting in a
// box.
#include "common/testutil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Root writes into read-only folders: the program then runs as this user.
const uid_t kOtherUser = 65534;

// An installation of the built program: bin/ and share/evrin-viewer/.
QString installProgram(const QString &prefix)
{
    const QDir runtime(QStringLiteral(EVRIN_RUNTIME_DIR));
    const QString data = prefix + QStringLiteral("/share/evrin-viewer");
    if (!QDir().mkpath(prefix + QStringLiteral("/bin"))
        || !QFile::copy(runtime.filePath(QStringLiteral("evrin-viewer")), prefix + QStringLiteral("/bin/evrin-viewer")))
        return QString();
    for (const QString &sub : {QStringLiteral("Ini"), QStringLiteral("Lang"), QStringLiteral("Config")}) {
        QDir().mkpath(data + QLatin1Char('/') + sub);
        for (const QString &name : QDir(runtime.filePath(sub)).entryList(QDir::Files))
            QFile::copy(runtime.filePath(sub + QLatin1Char('/') + name), data + QLatin1Char('/') + sub + QLatin1Char('/') + name);
    }
    return prefix + QStringLiteral("/bin/evrin-viewer");
}

// Gives a folder tree to the other user, so that only the modes decide.
void giveTree(const QString &path)
{
    if (::lchown(QFile::encodeName(path).constData(), kOtherUser, kOtherUser) != 0)
        ADD_FAILURE() << "chown " << path.toStdString();
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
        for (const QString &name : QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            giveTree(path + QLatin1Char('/') + name);
}

} // namespace

TEST(SettingsCopy, UnattendedARunWithAReadOnlyConfigFolderPrintsWhyAndEnds)
{
    const bool root = ::geteuid() == 0;
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (root && setpriv.isEmpty())
        GTEST_SKIP() << "running as root without setpriv (util-linux): no user for whom a folder is read-only";
    ASSERT_TRUE(QFileInfo(QStringLiteral(EVRIN_RUNTIME_DIR "/evrin-viewer")).isExecutable());

    struct Case
    {
        const char *name;
        const char *copy;   // nullptr: none yet
        const char *said;   // besides the file and the reason
    };
    const Case cases[] = {
        // "5" is on and is written back as "1" at exit: a save is due and fails.
        {"a copy whose save at exit fails", "Language=ENG\nAutomaticLogCreation=5\n",
         "The settings could not be saved; the file kept its earlier contents:\n"},
        {"no copy yet", nullptr, "could not be made from the shipped settings: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        const QString program = installProgram(dir.path() + QStringLiteral("/prefix"));
        ASSERT_FALSE(program.isEmpty());
        const QString home = dir.path() + QStringLiteral("/home");
        const QString config = home + QStringLiteral("/.config/Tarvik");
        const QString copy = config + QStringLiteral("/EvrinViewer.ini");
        ASSERT_TRUE(QDir().mkpath(config));
        if (c.copy)
            ASSERT_TRUE(testutil::writeFile(copy, c.copy));
        if (root)
            giveTree(home);
        ASSERT_EQ(::chmod(QFile::encodeName(config).constData(), 0555), 0);

        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                                 "XDG_RUNTIME_DIR", "XAUTHORITY"})
            e.remove(QLatin1String(name));
        e.insert(QStringLiteral("HOME"), home);
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        e.insert(QStringLiteral("EVRIN_VIEWER_QUIT_AFTER_START"), QStringLiteral("1"));
        e.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        // The sanitizers' suppression files lie in the checkout, which the
        // other user may not enter: the child reads copies beside its home.
        for (const char *name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
            QString options = e.value(QLatin1String(name));
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("suppressions=([^:]+)")).match(options);
            if (!root || !m.hasMatch())
                continue;
            const QString readable = dir.path() + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".supp");
            ASSERT_TRUE(QFile::copy(m.captured(1), readable)) << m.captured(1).toStdString();
            ::chmod(QFile::encodeName(readable).constData(), 0644);
            e.insert(QLatin1String(name), options.replace(m.capturedStart(1), m.capturedLength(1), readable));
        }
        QProcess p;
        p.setProcessEnvironment(e);
        p.setWorkingDirectory(dir.path());
        QElapsedTimer clock;
        clock.start();
        if (root)
            p.start(setpriv, {QStringLiteral("--reuid=%1").arg(kOtherUser), QStringLiteral("--regid=%1").arg(kOtherUser),
                              QStringLiteral("--clear-groups"), program});
        else
            p.start(program, QStringList());
        // A box would wait for ever; a start and an end take about a second.
        const bool ended = p.waitForFinished(120000);
        if (!ended) {
            p.kill();
            p.waitForFinished();
        }
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        ::chmod(QFile::encodeName(config).constData(), 0755);
        ASSERT_TRUE(ended) << "still running after " << clock.elapsed() << " ms\n" << err.toStdString();
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String(c.said))) << err.toStdString();
        EXPECT_TRUE(err.contains(copy)) << err.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String("Permission denied"))) << err.toStdString();
        if (c.copy)
            EXPECT_EQ(testutil::readFile(copy), QByteArray(c.copy));
        else
            EXPECT_FALSE(QFileInfo::exists(copy));
        EXPECT_EQ(QDir(config).entryList(QDir::Files | QDir::Hidden).size(), c.copy ? 1 : 0) << "a temporary file was left";
    }
}
