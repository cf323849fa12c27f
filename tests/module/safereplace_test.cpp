#include "common/diskfaults.h"
#include "common/testutil.h"
#include "module/configfile.h"
#include "module/preparesdcard.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>

// The 256-byte configuration of a card: a full card used to keep a cut file.
TEST(CardFileReplacement, ConfigFileWrite)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("EvRec.cnf"));
    const configfile::Image image = configfile::configTemplate(1);
    testutil::expectSafeReplacement(path, QByteArray(256, '\x11'), 100, [&](QString *error) {
        return configfile::writeConfigFile(path, image, error);
    });
    EXPECT_EQ(testutil::readFile(path), QByteArray(reinterpret_cast<const char *>(image.data()), 256));
}

// The log files copied onto the card, in steps larger and smaller than the
// writer's own buffer.
TEST(CardFileReplacement, CardLogFileCopy)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("image/LOG.bin"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("image"))));
    QByteArray bytes(300000, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 31 + 7);
    ASSERT_TRUE(testutil::writeFile(source, bytes));
    const QString target = dir.filePath(QStringLiteral("LOG_0001.bin"));
    for (qint64 step : {qint64(100000), qint64(4096)}) {
        SCOPED_TRACE(step);
        std::atomic<bool> abort{false};
        int steps = 0;
        testutil::expectSafeReplacement(target, "old log", 150000, [&](QString *error) {
            return sdcard::copyInSteps(source, target, step, abort, [&] { ++steps; }, error)
                   == sdcard::Result::Done;
        });
        EXPECT_EQ(testutil::readFile(target), bytes);
        EXPECT_GT(steps, 0);
    }
}
