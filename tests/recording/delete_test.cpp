/*
 * Tests channel deletion on a recording folder. It builds the folder's Record.dat index, its
 * Dict.lib dictionary and its part files, then removes chosen channels through the free function
 * deleteChannelFiles, through DeleteFilesHandler's worker, or through the pure rewriters
 * recordDatWithout and dictLibWithout. With DeleteFilesHandler, each test queues channels with
 * addFile before start() and then waits for finishDeleting. The tests check that only the chosen
 * channels' part files, index sections, channel-list lines and dictionary lines go, including
 * where channel numbers share a prefix or units contain dots or underscores.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/testutil.h"
#include "recording/output/deletefileshandler.h"
#include "recording/format/foldernames.h"

namespace {

// One channel of a generated recording; its name stem comes from stemOf.
struct Channel
{
    int number;
    QByteArray unitInName; // empty for plain part files
    // Number of level sections written for the channel; level 0 gets two part files (_0 and _1),
    // every other level gets one.
    int levels;
};

// Builds the part-file stem, e.g. {4, "m.s"} gives "CHANNEL_4_m.s" and {1, ""} gives "CHANNEL_1";
// the section header never carries the unit.
QByteArray stemOf(const Channel &c)
{
    const QByteArray section = "CHANNEL_" + QByteArray::number(c.number);
    return c.unitInName.isEmpty() ? section : section + "_" + c.unitInName;
}

// A recording folder as the import leaves it: CR LF lines, one section per
// level, two parts at level 0, dictionary lines interleaved by channel.
void writeRecording(const QString &folder, const std::vector<Channel> &channels)
{
    QByteArray record = "[Language]\r\nLang=ENG\r\n\r\n[Channel]\r\n";
    for (const Channel &c : channels)
        record += "CH" + QByteArray::number(c.number) + "=CHANNEL_" + QByteArray::number(c.number) + "\r\n";
    record += "\r\n";
    QByteArray dict;
    for (const Channel &c : channels) {
        for (int level = 0; level < c.levels; ++level) {
            record += "[CHANNEL_" + QByteArray::number(c.number) + "]\r\nLevelNum=" + QByteArray::number(level)
                + "\r\nIndexNum=1\r\nLines=1\r\nName=n\r\nUnit=n [V]\r\n\r\n";
            const int parts = level == 0 ? 2 : 1;
            for (int part = 0; part < parts; ++part) {
                const QByteArray name = stemOf(c) + "." + QByteArray::number(level) + "_" + QByteArray::number(part);
                testutil::writeFile(folder + "/" + name, "1.0\t2.0\t3.0\t-1\r\n");
                // Each part file gets one dictionary line keyed by its full file name, so a
                // channel with 2 levels has 3 dictionary lines.
                dict += name + "\t2.000000000000\t1.00000000\r\n";
            }
        }
    }
    testutil::writeFile(folder + "/Record.dat", record);
    testutil::writeFile(folder + "/Dict.lib", dict);
    testutil::writeFile(folder + "/Config.ini", "[x]\r\n");
}

std::vector<std::string> lines(const QString &path)
{
    return recfolder::splitLines(testutil::readFile(path), false);
}

// Counts substring hits rather than whole lines, so callers include a delimiter such as "]" or "."
// to keep channel 1 from matching channel 10.
int countLinesWith(const std::vector<std::string> &all, const std::string &text)
{
    int n = 0;
    for (const std::string &l : all)
        n += l.find(text) != std::string::npos;
    return n;
}

ChannelDeletionResult runDeletion(const QString &folder, const std::vector<ChannelToDelete> &channels)
{
    // Passes the folder's files sorted by name, ignoring case; the progress callback is a no-op.
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    return deleteChannelFiles(folder, files, channels, [](int, int, int) {});
}

} // namespace

// Channel 1 shares its prefix with channels 10 to 19, so prefix matching that is too loose would
// delete those channels as well.
TEST(DeleteChannels, ChannelOneLeavesChannelsTenToNineteenWhole)
{
    QTemporaryDir dir;
    std::vector<Channel> channels = {{1, "", 2}};
    for (int n = 10; n <= 19; ++n)
        channels.push_back({n, "", 2});
    writeRecording(dir.path(), channels);
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);

    const ChannelDeletionResult result = runDeletion(dir.path(), {{"CHANNEL_1", "CHANNEL_1", "1"}});
    EXPECT_EQ(result.error, 0);
    EXPECT_TRUE(result.leftoverFiles.isEmpty());

    const QStringList after = QDir(dir.path()).entryList(QDir::Files);
    for (const QString &name : before)
        EXPECT_EQ(after.contains(name), !name.startsWith("CHANNEL_1.")) << name.toStdString();
    const auto record = lines(dir.path() + "/Record.dat");
    const auto dict = lines(dir.path() + "/Dict.lib");
    EXPECT_EQ(countLinesWith(record, "[CHANNEL_1]"), 0);
    EXPECT_EQ(countLinesWith(record, "CH1=CHANNEL_1"), 0);
    EXPECT_EQ(countLinesWith(dict, "CHANNEL_1."), 0);
    for (int n = 10; n <= 19; ++n) {
        const std::string s = std::to_string(n);
        EXPECT_EQ(countLinesWith(record, "[CHANNEL_" + s + "]"), 2) << n;
        EXPECT_EQ(countLinesWith(record, "CH" + s + "=CHANNEL_" + s), 1) << n;
        EXPECT_EQ(countLinesWith(dict, "CHANNEL_" + s + "."), 3) << n;
    }
    // Seven lines per level section went; one empty line stays between sections.
    EXPECT_EQ(record.size(), size_t(3 + 12 + 10 * 14));
    const QByteArray recordBytes = testutil::readFile(dir.path() + "/Record.dat");
    EXPECT_FALSE(recordBytes.contains("\n\n\n"));
    // The rewritten index keeps no CR, so it is written back with LF line ends only.
    EXPECT_FALSE(recordBytes.contains('\r'));
}

TEST(DeleteChannels, UnitNamedChannelsWithAllTheirLevels)
{
    QTemporaryDir dir;
    // Channels 13 and 30 contain the digit 3, and the unit "m.s" contains a dot, so the handler
    // must match whole stems.
    writeRecording(dir.path(), {{3, "V", 3}, {13, "V", 1}, {4, "m.s", 1}, {30, "V", 1}});
    DeleteFilesHandler handler(dir.path());
    handler.setFinishPause(0);
    handler.addFile("CHANNEL_3_V", "3", true);
    handler.addFile("CHANNEL_4_m.s", "4", true);
    QSignalSpy finished(&handler, &DeleteFilesHandler::finishDeleting);
    handler.start();
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);

    const QStringList left = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    // Only the level-0 parts of channels 13 and 30 survive; every level of channel 3 is gone.
    EXPECT_EQ(left, (QStringList{"CHANNEL_13_V.0_0", "CHANNEL_13_V.0_1", "CHANNEL_30_V.0_0", "CHANNEL_30_V.0_1",
                                 "Config.ini", "Dict.lib", "Record.dat"}));
    const auto record = lines(dir.path() + "/Record.dat");
    EXPECT_EQ(countLinesWith(record, "LevelNum="), 2);
    EXPECT_EQ(countLinesWith(record, "CH3="), 0);
    EXPECT_EQ(countLinesWith(record, "CH4="), 0);
    // Two parts each for channels 13 and 30 give the 4 remaining dictionary lines.
    EXPECT_EQ(lines(dir.path() + "/Dict.lib").size(), 4u);
}

TEST(DeleteChannels, FileThatCannotBeRemovedIsReportedAfterTheIndexIsSafe)
{
    QTemporaryDir dir;
    writeRecording(dir.path(), {{1, "", 1}, {2, "", 1}});
    DeleteFilesHandler handler(dir.path());
    handler.setFinishPause(0);
    handler.addFile("CHANNEL_1", "1", false);
    handler.addFile("CHANNEL_2", "2", false);
    // Listed at construction, then made unremovable (root ignores permissions).
    QFile::remove(dir.path() + "/CHANNEL_1.0_0");
    // A non-empty directory under the part file's name makes its removal fail.
    QDir().mkpath(dir.path() + "/CHANNEL_1.0_0/inside");
    QSignalSpy finished(&handler, &DeleteFilesHandler::finishDeleting);
    handler.start();
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_EQ(finished.at(0).at(0).toInt(), int(DeleteFilesHandler::RemoveError));
    EXPECT_EQ(handler.leftoverFiles(), QStringList{"CHANNEL_1.0_0"});
    // Even when a removal fails, the index has already been rewritten, so the caller is told that
    // it changed.
    EXPECT_TRUE(handler.indexChanged()) << "the window must open the shortened index";
    EXPECT_FALSE(QFile::exists(dir.path() + "/CHANNEL_2.0_0"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/CHANNEL_1.0_1"));
    EXPECT_EQ(countLinesWith(lines(dir.path() + "/Record.dat"), "CHANNEL_"), 0);
    EXPECT_TRUE(lines(dir.path() + "/Dict.lib").empty());
}

TEST(DeleteChannels, UnreadableIndexFilesChangeNothing)
{
    struct Case { const char *missing; int error; };
    // A missing Record.dat gives error 4 and a missing Dict.lib gives error 3; in both cases
    // neither index file nor any part file may change.
    for (const Case c : {Case{"Record.dat", 4}, Case{"Dict.lib", 3}}) {
        QTemporaryDir dir;
        writeRecording(dir.path(), {{1, "", 1}});
        QFile::remove(dir.path() + "/" + c.missing);
        const QByteArray record = testutil::readFile(dir.path() + "/Record.dat");
        const QByteArray dict = testutil::readFile(dir.path() + "/Dict.lib");
        const ChannelDeletionResult result = runDeletion(dir.path(), {{"CHANNEL_1", "CHANNEL_1", "1"}});
        EXPECT_EQ(result.error, c.error) << c.missing;
        EXPECT_FALSE(result.indexChanged) << c.missing;
        EXPECT_EQ(testutil::readFile(dir.path() + "/Record.dat"), record);
        EXPECT_EQ(testutil::readFile(dir.path() + "/Dict.lib"), dict);
        EXPECT_TRUE(QFile::exists(dir.path() + "/CHANNEL_1.0_0"));
    }
}

TEST(DeleteChannels, OddIndexShapesRemoveOnlyWhatExists)
{
    const std::vector<ChannelToDelete> one = {{"CHANNEL_1", "CHANNEL_1", "1"}};
    // A section that is the whole input and has no closing blank line leaves an empty result.
    EXPECT_EQ(recordDatWithout("[CHANNEL_1]\r\nLevelNum=0\r\n", one), QByteArray());
    // CH1 and the [CHANNEL_1] section at the very end go, while CH11 and its section stay; the
    // output uses LF line ends and ends with a newline.
    EXPECT_EQ(recordDatWithout("CH1=CHANNEL_1\nCH11=CHANNEL_11\n\n[CHANNEL_11]\nLevelNum=0\n\n[CHANNEL_1]\nLevelNum=0",
                               one),
              QByteArray("CH11=CHANNEL_11\n\n[CHANNEL_11]\nLevelNum=0\n"));
    // Only lines of the exact stem CHANNEL_1 go; CHANNEL_10 and the unit-named CHANNEL_1_V stay.
    EXPECT_EQ(dictLibWithout("CHANNEL_1.0_0\t1\t1\r\nCHANNEL_10.0_0\t1\t1\r\nCHANNEL_1_V.0_0\t1\t1\r\n", one),
              QByteArray("CHANNEL_10.0_0\t1\t1\nCHANNEL_1_V.0_0\t1\t1\n"));
}

TEST(DeleteChannels, WorkerSignalsAndPause)
{
    QTemporaryDir dir;
    writeRecording(dir.path(), {{0, "", 1}});
    DeleteFilesHandler handler(dir.path());
    handler.setFinishPause(300);
    QSignalSpy started(&handler, &DeleteFilesHandler::startDeleting);
    QSignalSpy progress(&handler, &DeleteFilesHandler::updateDeleteProgress);
    QSignalSpy finished(&handler, &DeleteFilesHandler::finishDeleting);
    QElapsedTimer clock;
    // DirectConnection runs the lambda on the emitting thread, and every progress signal restarts
    // the clock, so the finish handler measures the time since the last progress.
    QObject::connect(&handler, &DeleteFilesHandler::updateDeleteProgress, &handler,
                     [&clock](int, int, int) { clock.start(); }, Qt::DirectConnection);
    qint64 pause = -1;
    QObject::connect(&handler, &DeleteFilesHandler::finishDeleting, &handler,
                     [&](int) { pause = clock.elapsed(); }, Qt::DirectConnection);
    handler.start();
    ASSERT_TRUE(finished.wait(120000));
    // The spy sees the signal before the worker has run the timing slot.
    handler.wait();
    EXPECT_EQ(started.size(), 1);
    // Allows 10 ms of slack below the 300 ms finish pause.
    EXPECT_GE(pause, 290);
    std::vector<std::vector<int>> sent;
    for (const auto &args : progress)
        sent.push_back({args.at(0).toInt(), args.at(1).toInt(), args.at(2).toInt()});
    // Pins the exact sequence of progress triples the worker sends when no channels were queued.
    const std::vector<std::vector<int>> expected = {{100, 100, 0}, {50, 100, 2}, {100, 100, 0}, {75, 100, 3},
                                                    {100, 100, 3}, {25, 100, 0}, {100, 100, 0}};
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
}

TEST(DeleteChannels, UnitWithUnderscoreStillNamesItsSection)
{
    QTemporaryDir dir;
    writeRecording(dir.path(), {{4, "m_s", 2}, {5, "V", 1}});
    DeleteFilesHandler handler(dir.path());
    handler.setFinishPause(0);
    // With the unit "m_s", the section to remove is still [CHANNEL_4], not one named from a split
    // on the underscore.
    handler.addFile("CHANNEL_4_m_s", "4", true);
    QSignalSpy finished(&handler, &DeleteFilesHandler::finishDeleting);
    handler.start();
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);

    const auto record = lines(dir.path() + "/Record.dat");
    EXPECT_EQ(countLinesWith(record, "[CHANNEL_4]"), 0);
    EXPECT_EQ(countLinesWith(record, "CH4=CHANNEL_4"), 0);
    EXPECT_EQ(countLinesWith(record, "[CHANNEL_5]"), 1);
    EXPECT_EQ(countLinesWith(lines(dir.path() + "/Dict.lib"), "CHANNEL_4_"), 0);
    EXPECT_TRUE(QDir(dir.path()).entryList({"CHANNEL_4*"}, QDir::Files).isEmpty());
}

TEST(DeleteChannels, AbortCutsTheFinishPauseButNotTheSteps)
{
    QTemporaryDir dir;
    writeRecording(dir.path(), {{6, "", 1}, {7, "", 1}});
    DeleteFilesHandler handler(dir.path());
    // A 600 s pause would outlast the 120 s waits below unless requestAbort cuts it short.
    handler.setFinishPause(600000);
    handler.addFile("CHANNEL_6", "6", false);
    QSignalSpy finished(&handler, &DeleteFilesHandler::finishDeleting);
    QSignalSpy progress(&handler, &DeleteFilesHandler::updateDeleteProgress);
    handler.start();
    ASSERT_TRUE(progress.wait(120000));
    // The abort is requested only after the first progress signal, and deletion still runs to the
    // end with code 0.
    handler.requestAbort();
    ASSERT_TRUE(handler.wait(120000)) << "the pause was not cut short";
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 0);
    EXPECT_TRUE(QDir(dir.path()).entryList({"CHANNEL_6.*"}, QDir::Files).isEmpty());
    EXPECT_EQ(countLinesWith(lines(dir.path() + "/Record.dat"), "[CHANNEL_6]"), 0);
}
