// The math tool aimed at a recording that another job holds, or whose index
// or dictionary is a link: refused before anything is written, with the words
// the imports and the other derived-channel jobs use.
#include "mathtool_fixture.h"

#include "core/translation.h"
#include "recording/output/recordinghold.h"

#include <QFile>

#include <functional>

// A calculation into a recording held by another job, or whose Dict.lib or Record.dat is a link,
// is refused with the same message keys the other jobs use. The folder and index stay byte for
// byte as they were.
TEST(MathToolRecordingRefusals, AHeldOrLinkedRecordingIsSaidAsTheOtherJobsSayIt)
{
    MathToolFolder folder;
    MathTool tool(folder.settings.get(), folder.path());
    const QDir dir(folder.path());
    QByteArray part;
    // Twelve samples one second apart from 1.5e9, each holding 3.6 A.
    for (int i = 0; i < 12; ++i) {
        const double t = 1.5e9 + i;
        part += QByteArray::number(t, 'f', 11) + '\t' + QByteArray::number(t, 'f', 12) + "\t3.600000\t0\r\n";
    }
    ASSERT_TRUE(testutil::writeFile(dir.filePath("CHANNEL_1.0_0"), part));
    ASSERT_TRUE(testutil::writeFile(dir.filePath("Record.dat"),
                                    "[Language]\r\nLang=ENG\r\n\r\n[Channel]\r\nCH1=CHANNEL_1\r\n\r\n"));
    ASSERT_TRUE(testutil::writeFile(dir.filePath("Dict.lib"),
                                    "CHANNEL_1.0_0\t1500000000.000000000000\t1500000000.00000000\r\n"));
    MathToolChannelInfo info;
    info.title = QStringLiteral("Current");
    info.unit = QStringLiteral("A");
    info.partFiles = QStringList{dir.filePath("CHANNEL_1.0_0")};
    info.start = 1.5e9;
    info.end = 1.5e9 + 20;
    info.timeInFirstColumn = true;
    tool.addChannelInfo(info);
    DiagramItem *input = placeBlock(tool, calc::Input, {300, 300});
    DiagramItem *charge = placeBlock(tool, calc::AmpHour, {600, 300});
    DiagramItem *output = placeBlock(tool, calc::Output, {900, 300});
    linkBlocks(tool, input, charge);
    linkBlocks(tool, charge, output);
    input->setDescription(QStringLiteral("CH1:Current"));
    // The recording target and a name request that always accepts let the run go on until the
    // refusal.
    tool.setRecordingTarget(folder.path(), false);
    tool.setNameRequest([](int, const QString &, QStringList *) { return true; });

    QTemporaryDir outside;
    struct Case
    {
        const char *what;
        const char *linked; // "" : held by another job
    };
    const Case cases[] = {{"held", ""}, {"Dict.lib a link", "Dict.lib"}, {"Record.dat a link", "Record.dat"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString linked = QString::fromLatin1(c.linked);
        recording::RecordingHold hold;
        if (linked.isEmpty()) {
            // This test takes the hold itself and so stands in for the other job.
            ASSERT_EQ(hold.take(folder.path()), recording::RecordingHold::Held);
        } else {
            // The real file moves outside the folder and a symbolic link takes its place.
            ASSERT_TRUE(QFile::rename(dir.filePath(linked), outside.filePath(linked)));
            ASSERT_TRUE(QFile::link(outside.filePath(linked), dir.filePath(linked)));
        }
        // QDir::System makes the link itself appear in the listing, so a new or missing link is
        // caught too.
        const QStringList before = dir.entryList(QDir::Files | QDir::System);
        const QByteArray index = testutil::readFile(dir.filePath("Record.dat"));
        MessageBoxCloser boxes;
        MathToolProbe::run(tool)->trigger();
        // Waits until the calculation has ended, its progress dialog is gone and a message box has
        // been seen.
        waitUntil([&] { return !tool.isCalculating() && !MathToolProbe::progressDialog(tool) && !boxes.seen.isEmpty(); });
        EXPECT_EQ(boxes.seen, QStringList{linked.isEmpty() ? tk("Tk:Evrin-Viewer:RECORDING_BUSY")
                                                           : tk("Tk:Evrin-Viewer:RECORDING_NOT_PLAIN") + "\n" + linked});
        EXPECT_EQ(dir.entryList(QDir::Files | QDir::System), before);
        EXPECT_EQ(testutil::readFile(dir.filePath("Record.dat")), index);
        // Releases the hold or restores the real file, so the next case starts from a plain, free
        // recording.
        if (linked.isEmpty()) {
            hold.release();
        } else {
            ASSERT_TRUE(QFile::remove(dir.filePath(linked)));
            ASSERT_TRUE(QFile::rename(outside.filePath(linked), dir.filePath(linked)));
        }
    }
}
