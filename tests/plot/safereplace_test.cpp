/*
 * Checks that the two plot settings writers, GraphicConfig::write and ChannelPredefinitions::save,
 * pass testutil::expectSafeReplacement when given the file's earlier bytes. It also checks how a
 * failing folder sync after the file is already replaced or removed is reported. In that case the
 * call still returns true and the object stays stored, but diskError is filled in; the next sound
 * write clears it.
 */
#include "common/diskfaults.h"
#include "common/testutil.h"
#include "plot/channelpredefinitions.h"
#include "plot/graphicconfig.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(PlotFileReplacement, GraphicConfigWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Config.ini"));
    {
        GraphicConfig first(dir.path());
        for (int c = 0; c < 20; ++c)
            first.addChannel(c, 1000, -1, 1, QStringLiteral("Channel %1").arg(c), QStringLiteral("#00ff00"));
        ASSERT_TRUE(first.write()) << first.errorString().toStdString();
    }
    // These bytes are the content that the replacing write must either keep whole or fully
    // replace.
    const QByteArray old = testutil::readFile(path);
    GraphicConfig config(dir.path());
    config.setGraphicName(QStringLiteral("renamed"));
    // The lambda copies errorString into the helper's out parameter after every call, whatever the
    // result.
    testutil::expectSafeReplacement(path, old, 1000, [&](QString *error) {
        const bool ok = config.write();
        *error = config.errorString();
        return ok;
    });
}

TEST(PlotFileReplacement, ChannelPredefinitionsSave)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Predefinitions.ini"));
    ChannelPredefinitions sets(path);
    sets.addGroup(QStringLiteral("Engine"));
    for (int c = 0; c < 40; ++c)
        sets.addChannel(QStringLiteral("Temperature %1").arg(c), QStringLiteral("#ff0000"), -40, 150);
    // Nothing has been saved to path yet, so the old content is given as literal bytes in the
    // file's CRLF layout rather than read back.
    QByteArray old = "[Old]\r\nChanName=kept\r\nChanColor=#000000\r\nChanMin=0.000000\r\nChanMax=1.000000\r\n\r\n";
    testutil::expectSafeReplacement(path, old, 1000, [&](QString *error) {
        const bool ok = sets.save();
        *error = sets.errorString();
        return ok;
    });
}

// Past the rename (or the unlink) the stored view is changed: a disk error
// in the folder's sync after it is said as such, never as "not stored".
TEST(PlotFileReplacement, GraphicConfigMadeButNotDurable)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Config.ini"));
    GraphicConfig config(dir.path());
    config.addChannel(0, 1000, -1, 1, QStringLiteral("Channel"), QStringLiteral("#00ff00"));
    {
        // Only inside this scope is the folder sync made to fail; hit() proves the write actually
        // got that far.
        testutil::FailingCall failing(testutil::DiskCall::FolderSync, 0);
        ASSERT_TRUE(config.write()) << config.errorString().toStdString();
        ASSERT_TRUE(failing.hit());
    }
    EXPECT_FALSE(config.diskError().isEmpty());
    // The sync error does not count as unsaved: the rename already made the new file the stored
    // view.
    EXPECT_FALSE(config.changedSinceStored());
    EXPECT_FALSE(testutil::readFile(path).isEmpty());
    {
        testutil::FailingCall failing(testutil::DiskCall::FolderSync, 0);
        ASSERT_TRUE(config.remove()) << config.errorString().toStdString();
        ASSERT_TRUE(failing.hit());
    }
    EXPECT_FALSE(config.diskError().isEmpty());
    EXPECT_FALSE(QFile::exists(path));
    // A sound disk: nothing to say.
    ASSERT_TRUE(config.write());
    // With no failing call in place, the next write leaves diskError empty, so an earlier error
    // does not linger.
    EXPECT_TRUE(config.diskError().isEmpty());
}
