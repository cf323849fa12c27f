/*
 * Checks the worker thread that inverts the sign of the sample field in every file of a given stem
 * inside a folder. Each run is started, waited for, and then read through its signals and its
 * accessors: result, selected files, refused lines, settled text and failure text. The second test
 * leaves the folder as an interrupted run would, with hidden old and new copies beside the files,
 * and then swaps a file for a link pointing elsewhere.
 */
#include "plot/changepolarityinfileshandler.h"
#include "common/languagetexts.h"
#include "common/testutil.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ChangePolarityInFilesHandler, RunsTheInversionAndReportsEachFile)
{
    QTemporaryDir dir;
    // The sample is the third tab-separated field: -3.250000 becomes 3.250000, with the other
    // fields and the CR LF ending kept.
    testutil::writeFile(dir.filePath("CHANNEL_3.0_0"), "0.5\t1330000000.5\t-3.250000\t2\r\n");
    // Lines that hold no sample stay as they are and are counted; a value
    // with blanks around it is a sample like any other.
    testutil::writeFile(dir.filePath("CHANNEL_3.1_0"), "0.5\t1330000000.5\t1.500000\t2\r\n"
                                                       "0.6\t1330000000.6\tabc\t2\r\n"
                                                       "0.7\t1330000000.7\t 2.25 \t2\r\n"
                                                       "0.8\t1330000000.8\t1.5x\t2\r\n\r\n");
    // CHANNEL_30 begins with CHANNEL_3 but is another stem, so its file must stay untouched.
    testutil::writeFile(dir.filePath("CHANNEL_30.0_0"), "0.5\t1330000000.5\t1.000000\t2\r\n");

    ChangePolarityInFilesHandler worker(dir.path(), {"CHANNEL_3"});
    QSignalSpy started(&worker, &ChangePolarityInFilesHandler::startChangingPolaritySignal);
    QSignalSpy updates(&worker, &ChangePolarityInFilesHandler::updateChangingPolaritySignal);
    QSignalSpy finished(&worker, &ChangePolarityInFilesHandler::finishChangingPolaritySignal);
    worker.start();
    // wait() blocks until the thread ends, but the finished signal may still be queued for this
    // thread, hence the second wait on the spy.
    ASSERT_TRUE(worker.wait(120000));
    ASSERT_TRUE(finished.count() == 1 || finished.wait(60000));
    EXPECT_EQ(started.count(), 1);
    ASSERT_EQ(updates.count(), 2);
    // There is one update per selected file; the first value stays 2, the number of selected
    // files.
    EXPECT_EQ(updates.at(0), (QList<QVariant>{2, 0, 1}));
    EXPECT_EQ(updates.at(1), (QList<QVariant>{2, 1, 2}));
    EXPECT_EQ(finished.at(0).at(0).toInt(), int(ChangePolarityInFilesHandler::Ok));
    EXPECT_EQ(worker.result(), int(ChangePolarityInFilesHandler::Ok));
    EXPECT_EQ(worker.selectedFiles().size(), 2);
    EXPECT_EQ(testutil::readFile(dir.filePath("CHANNEL_3.0_0")), "0.5\t1330000000.5\t3.250000\t2\r\n");
    EXPECT_EQ(testutil::readFile(dir.filePath("CHANNEL_3.1_0")), "0.5\t1330000000.5\t-1.500000\t2\r\n"
                                                                  "0.6\t1330000000.6\tabc\t2\r\n"
                                                                  "0.7\t1330000000.7\t -2.25 \t2\r\n"
                                                                  "0.8\t1330000000.8\t1.5x\t2\r\n\r\n");
    // The two refused lines are "abc" and "1.5x". The empty line at the end is not counted, and "
    // 2.25 " keeps its blanks around the inverted value.
    EXPECT_EQ(worker.refusedLines(), 2);
    EXPECT_EQ(testutil::readFile(dir.filePath("CHANNEL_30.0_0")), "0.5\t1330000000.5\t1.000000\t2\r\n");

    // No file of the stem: reported, not called a success.
    ChangePolarityInFilesHandler none(dir.path(), {"CHANNEL_4"});
    QSignalSpy noneFinished(&none, &ChangePolarityInFilesHandler::finishChangingPolaritySignal);
    none.start();
    ASSERT_TRUE(none.wait(120000));
    ASSERT_TRUE(noneFinished.count() == 1 || noneFinished.wait(60000));
    EXPECT_EQ(noneFinished.at(0).at(0).toInt(), int(ChangePolarityInFilesHandler::NothingSelected));
}

// An inversion that was stopped half way (one file inverted with its original
// kept aside, one not yet) is undone before the run, and the worker says so;
// a part file that is a link makes the run fail with the file and the reason.
TEST(ChangePolarityInFilesHandler, SettlesAnInterruptedRunFirstAndNamesARefusedFile)
{
    QTemporaryDir dir;
    const QByteArray a = "0.5\t1330000000.5\t-3.250000\t2\r\n", aInverted = "0.5\t1330000000.5\t3.250000\t2\r\n";
    const QByteArray b = "0.5\t1330000000.5\t1.500000\t2\r\n", bInverted = "0.5\t1330000000.5\t-1.500000\t2\r\n";
    // CHANNEL_3.0_0 is already inverted, with its original in the old copy. CHANNEL_3.1_0 still
    // holds its original, and the inverted version sits only in the new copy.
    testutil::writeFile(dir.filePath("CHANNEL_3.0_0"), aInverted);
    testutil::writeFile(dir.filePath(".evrin-polarity-old-CHANNEL_3.0_0"), a);
    testutil::writeFile(dir.filePath("CHANNEL_3.1_0"), b);
    testutil::writeFile(dir.filePath(".evrin-polarity-new-CHANNEL_3.1_0"), bInverted);

    testutil::LanguageTexts english;
    ChangePolarityInFilesHandler worker(dir.path(), {"CHANNEL_3"});
    QSignalSpy finished(&worker, &ChangePolarityInFilesHandler::finishChangingPolaritySignal);
    worker.start();
    ASSERT_TRUE(worker.wait(120000));
    ASSERT_TRUE(finished.count() == 1 || finished.wait(60000));
    EXPECT_EQ(worker.result(), int(ChangePolarityInFilesHandler::Ok));
    EXPECT_TRUE(worker.settledText().contains(QLatin1String("CHANNEL_3"))) << worker.settledText().toStdString();
    EXPECT_TRUE(worker.settledText().contains(QLatin1String("undone"))) << worker.settledText().toStdString();
    // Undone, then inverted as asked: both files inverted, nothing beside them.
    EXPECT_EQ(testutil::readFile(dir.filePath("CHANNEL_3.0_0")), aInverted);
    EXPECT_EQ(testutil::readFile(dir.filePath("CHANNEL_3.1_0")), bInverted);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"CHANNEL_3.0_0", "CHANNEL_3.1_0"}));

    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath("victim");
    testutil::writeFile(victim, b);
    QFile::remove(dir.filePath("CHANNEL_3.1_0"));
    // The link points at a file outside the folder; it must be refused rather than followed, so
    // the victim keeps its content.
    ASSERT_TRUE(QFile::link(victim, dir.filePath("CHANNEL_3.1_0")));
    ChangePolarityInFilesHandler refused(dir.path(), {"CHANNEL_3"});
    QSignalSpy refusedFinished(&refused, &ChangePolarityInFilesHandler::finishChangingPolaritySignal);
    refused.start();
    ASSERT_TRUE(refused.wait(120000));
    ASSERT_TRUE(refusedFinished.count() == 1 || refusedFinished.wait(60000));
    EXPECT_EQ(refused.result(), int(ChangePolarityInFilesHandler::Failed));
    EXPECT_EQ(refused.failedFile(), dir.filePath("CHANNEL_3.1_0"));
    EXPECT_TRUE(refused.failureText().contains(QLatin1String("CHANNEL_3.1_0"))) << refused.failureText().toStdString();
    EXPECT_TRUE(refused.failureText().contains(QLatin1String("link"))) << refused.failureText().toStdString();
    // Nothing was left to settle this time. CHANNEL_3.0_0 still holds what the first run left, so
    // the refused run did not invert the stem's other file either.
    EXPECT_TRUE(refused.settledText().isEmpty());
    EXPECT_EQ(testutil::readFile(dir.filePath("CHANNEL_3.0_0")), aInverted);
    EXPECT_EQ(testutil::readFile(victim), b);
}
