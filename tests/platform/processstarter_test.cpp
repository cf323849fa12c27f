/*
 * Checks that the detached starter runs only an executable file inside the folder it was given,
 * passes on the arguments, and refuses everything else without running it. Each script writes into
 * a marker file, so whether a program ran is read back from that file.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "common/testutil.h"
#include "platform/processstarter.h"

namespace {

// A script that writes its arguments into the marker file.
void writeScript(const QString &path, const QString &marker)
{
    // The marker path is single-quoted in the script, so a blank in the temporary folder's path
    // does not split the redirection target.
    ASSERT_TRUE(testutil::writeFile(path, "#!/bin/sh\necho \"$@\" > '" + marker.toLocal8Bit() + "'\n"));
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool waitForFile(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    // The program runs detached, so the file is polled every 20 ms for up to a minute. It must
    // also be non-empty, since the shell creates the file before echo writes into it.
    while (timer.elapsed() < 60000) {
        if (QFile::exists(path) && QFile(path).size() > 0)
            return true;
        QThread::msleep(20);
    }
    return false;
}

} // namespace

TEST(ProcessStarter, StartsAProgramInsideItsFolderWithTheArguments)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QDir().mkpath(folder.path() + "/OnlineSupport");
    const QString script = folder.path() + "/OnlineSupport/client";
    const QString marker = folder.path() + "/marker";
    writeScript(script, marker);

    platform::DetachedProcessStarter starter(folder.path());
    ASSERT_TRUE(starter.startDetached(script, {"/base folder", "x"}));
    ASSERT_TRUE(waitForFile(marker));
    EXPECT_EQ(testutil::readFile(marker), QByteArray("/base folder x\n"));
}

TEST(ProcessStarter, RefusesWhatLiesOutsideOrCannotRun)
{
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(folder.isValid() && elsewhere.isValid());
    const QString marker = elsewhere.path() + "/marker";
    const QString outside = elsewhere.path() + "/client";
    writeScript(outside, marker);
    const QString plain = folder.path() + "/plain";
    ASSERT_TRUE(testutil::writeFile(plain, "#!/bin/sh\ntouch '" + marker.toLocal8Bit() + "'\n"));
    // Without the execute bit, the file exists and lies inside the folder but cannot run.
    QFile::setPermissions(plain, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::link(outside, folder.path() + "/link");
    // A folder whose name starts like the allowed one is still another folder.
    const QString sibling = folder.path() + "-other/client";
    QDir().mkpath(folder.path() + "-other");
    writeScript(sibling, marker);

    platform::DetachedProcessStarter starter(folder.path());
    // Each case fails for its own reason: outside the folder, reached through "..", a link inside
    // pointing out, a sibling with the same prefix, not executable, missing, a bare name, a system
    // program, or the folder itself.
    const QString cases[] = {
        outside,
        folder.path() + "/../" + QFileInfo(elsewhere.path()).fileName() + "/client",
        folder.path() + "/link",
        sibling,
        plain,
        folder.path() + "/missing",
        "client",
        "/bin/sh",
        folder.path(),
    };
    for (const QString &program : cases) {
        EXPECT_FALSE(starter.isAllowed(program)) << program.toStdString();
        EXPECT_FALSE(starter.startDetached(program, {})) << program.toStdString();
    }
    // A program started by mistake would need time to write, so the test waits before checking
    // that no marker appeared.
    QThread::msleep(200);
    EXPECT_FALSE(QFile::exists(marker));
    QDir(folder.path() + "-other").removeRecursively();
}
