// The math tool on a recording in a folder named as users and archives name
// them: its workspaces saved and loaded there, its results written there.
#include "mathtool/mathtool_fixture.h"

#include "recording/smallrecording.h"
#include "common/pathnamecases.h"

#include <QSignalSpy>

#include <algorithm>

using namespace pathcases;

namespace {

const double kStart = 1372928700.0;

using PathMathTool = NamedFolderTest;

// Input (the recording's current) -> charge -> output.
void buildChain(MathTool &tool)
{
    DiagramItem *input = placeBlock(tool, calc::Input, {300, 300});
    DiagramItem *block = placeBlock(tool, calc::AmpHour, {600, 300});
    DiagramItem *output = placeBlock(tool, calc::Output, {900, 300});
    ASSERT_TRUE(input && block && output);
    linkBlocks(tool, input, block);
    linkBlocks(tool, block, output);
    input->setDescription(QStringLiteral("CH1:Current"));
}

TEST_P(PathMathTool, AWorkspaceIsSavedAndLoadedByItsName)
{
    // Each folder holds an empty workspace.
    prepare([](const QString &folder, const QString &name) {
        ASSERT_TRUE(makeFolder(folder + QLatin1Char('/') + name));
        ASSERT_TRUE(testutil::writeFile(folder + QLatin1Char('/') + name + QStringLiteral("/plant.mathViewer"),
                                        "Evrin-Viewer-MathTool\r\n\r\n"));
    });
    MathToolFolder base;
    const QString path = named() + QLatin1Char('/') + leaf() + QStringLiteral("/plant.mathViewer");
    QByteArray saved;
    {
        MathTool tool(base.settings.get(), base.path());
        buildChain(tool);
        QString error;
        ASSERT_TRUE(tool.writeWorkspace(path, &error)) << error.toStdString();
        saved = workspaceBytes(*tool.scene());
    }
    EXPECT_EQ(testutil::readFile(path), saved);
    MessageBoxCloser boxes;
    MathTool again(base.settings.get(), base.path());
    ASSERT_TRUE(again.loadWorkspace(path));
    EXPECT_EQ(itemsOfType<DiagramItem>(*again.scene()).size(), 3);
    // The same sections, whatever order the scene lists its items in.
    QList<QByteArray> before = saved.split('\n');
    QList<QByteArray> after = workspaceBytes(*again.scene()).split('\n');
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
    EXPECT_TRUE(boxes.seen.isEmpty()) << boxes.seen.join('\n').toStdString();
}

// The charge of the current, from part files in the folder named, written
// there as new channels.
TEST_P(PathMathTool, ResultsAreReadFromAndWrittenIntoTheRecordingNamed)
{
    prepare([](const QString &folder, const QString &name) {
        const QString rec = folder + QLatin1Char('/') + name;
        ASSERT_TRUE(makeFolder(rec));
        rectest::makeTwoChannelRecording(rec, "Current", "Voltage", 50, kStart, 2, 3);
    });
    MathToolFolder base;
    for (const QString &folder : {plain(), named()}) {
        const QString rec = folder + QLatin1Char('/') + leaf();
        MathTool tool(base.settings.get(), base.path());
        MathToolChannelInfo info;
        info.title = QStringLiteral("Current");
        info.unit = QStringLiteral("A");
        info.partFiles = QStringList{rec + QStringLiteral("/CHANNEL_0.0_0")};
        info.start = 10;
        info.end = 59;
        tool.addChannelInfo(info);
        buildChain(tool);
        tool.setRecordingTarget(rec, false);
        int asked = 0;
        tool.setNameRequest([&](int, const QString &, QStringList *) { return ++asked > 0; });
        QSignalSpy written(&tool, &MathTool::derivedChannelsWritten);
        MessageBoxCloser boxes;
        MathToolProbe::run(tool)->trigger();
        waitUntil([&] { return !tool.isCalculating() && !MathToolProbe::progressDialog(tool); });
        QApplication::processEvents();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(written.count(), 1) << boxes.seen.join('\n').toStdString();
    }
    const auto made = tree(named());
    EXPECT_EQ(made, tree(plain()));
    const QByteArray index = made.value(QFile::encodeName(QLatin1Char('/') + leaf()) + "/Record.dat");
    // The charge and the balance of a current that never went negative.
    EXPECT_EQ(index.count("\r\nName="), 4) << index.constData();
}

INSTANTIATE_TEST_SUITE_P(Folders, PathMathTool, allCases(), caseName);

} // namespace
