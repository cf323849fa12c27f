#include "plot/changepolarityinfileshandler.h"
#include "common/testutil.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ChangePolarityInFilesHandler, RunsTheInversionAndReportsEachFile)
{
    QTemporaryDir dir;
    testutil::writeFile(dir.filePath("CHANNEL_3.0_0"), "0.5\t1330000000.5\t-3.250000\t2\r\n");
    testutil::writeFile(dir.filePath("CHANNEL_3.1_0"), "0.5\t1330000000.5\t1.500000\t2\r\n");
    testutil::writeFile(dir.filePath("CHANNEL_30.0_0"), "0.5\t1330000000.5\t1.000000\t2\r\n");

    ChangePolarityInFilesHandler worker(dir.path(), {"CHANNEL_3"});
    QSignalSpy started(&worker, &ChangePolarityInFilesHandler::startChangingPolaritySignal);
    QSignalSpy updates(&worker, &ChangePolarityInFilesHandler::updateChangingPolaritySignal);
    QSignalSpy finished(&worker, &ChangePolarityInFilesHandler::finishChangingPolaritySignal);
    worker.start();
    ASSERT_TRUE(worker.wait(10000));
    ASSERT_TRUE(finished.count() == 1 || finished.wait(1000));
    EXPECT_EQ(started.count(), 1);
    ASSERT_EQ(updates.count(), 2);
    EXPECT_EQ(updates.at(0), (QList<QVariant>{2, 0, 1}));
    EXPECT_EQ(updates.at(1), (QList<QVariant>{2, 1, 2}));
    EXPECT_EQ(finished.at(0).at(0).toInt(), int(ChangePolarityInFilesHandler::Ok));
    EXPECT_EQ(worker.result(), int(ChangePolarityInFilesHandler::Ok));
    EXPECT_EQ(worker.selectedFiles().size(), 2);
    EXPECT_EQ(testutil::readFile(dir.filePath("CHANNEL_3.0_0")), "0.5\t1330000000.5\t3.250000\t2\r\n");
    EXPECT_EQ(testutil::readFile(dir.filePath("CHANNEL_3.1_0")), "0.5\t1330000000.5\t-1.500000\t2\r\n");
    EXPECT_EQ(testutil::readFile(dir.filePath("CHANNEL_30.0_0")), "0.5\t1330000000.5\t1.000000\t2\r\n");

    // No file of the stem: reported, not called a success.
    ChangePolarityInFilesHandler none(dir.path(), {"CHANNEL_4"});
    QSignalSpy noneFinished(&none, &ChangePolarityInFilesHandler::finishChangingPolaritySignal);
    none.start();
    ASSERT_TRUE(none.wait(10000));
    ASSERT_TRUE(noneFinished.count() == 1 || noneFinished.wait(1000));
    EXPECT_EQ(noneFinished.at(0).at(0).toInt(), int(ChangePolarityInFilesHandler::NothingSelected));
}
