// A recording written by our own raw-log import reaches the plot: at the
// import's finish with the view open, and by "Offline Analysis" with the
// recording chosen in the explorer.
#include "common/rawlogfile.h"
#include "import_fixture.h"
#include "plotview_fixture.h"

#include "recording/format/rawlogwriter.h"

namespace {

using P = PlotViewProbe;

// Four channels of a minute at 10 Hz: current, voltage, temperature, charge.
void writeFourChannelLog(const QString &path)
{
    recording::RawLogWriter w;
    w.time(2013, 7, 4, 9, 0, 0);
    const char *units[] = {"A", "V", "C", "Ah"};
    for (int c = 0; c < 4; ++c)
        w.scale(c, 1, 1000, units[c]);
    for (int i = 0; i < 600; ++i)
        for (int c = 0; c < 4; ++c)
            w.sample(c, (c + 1) * 1000 + (i % 50) * (c + 1), 0, std::uint32_t(i) * 3277u);
    ASSERT_TRUE(testutil::saveRawLog(w, path));
}

} // namespace

TEST_F(ImportTest, ImportedRecordingIsShownAtTheFinishAndByOfflineAnalysis)
{
    QTemporaryDir logDir, dest;
    const QString log = logDir.filePath(QStringLiteral("EVREC.LOG"));
    writeFourChannelLog(log);
    auto w = startWindow();
    w->show();
    MainWindowProbe::ui(*w)->actionOpenAnalyses->trigger();
    chooseInput(log, dest.path());
    MainWindowProbe::ui(*w)->actionImport->trigger();
    ASSERT_TRUE(waitForImportEnd(*w));

    ASSERT_EQ(P::curveCount(*w), 4);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(P::curves(*w).at(k)->yAxis(), k);
        EXPECT_EQ(P::curves(*w).at(k)->dataSize(), 600u) << k;
    }
    EXPECT_EQ(P::plot(*w)->title().text(), QFileInfo(dest.path()).fileName());
    EXPECT_EQ(P::curves(*w).at(1)->sample(0).y(), 2.0);

    // Closed, then opened again by the command with the folder chosen in the explorer.
    P::dock(*w)->close();
    QApplication::processEvents();
    MainWindowProbe::ui(*w)->actionOpenExplorer->trigger();
    ASSERT_TRUE(w->showInExplorer(dest.path()));
    QTreeView *tree = MainWindowProbe::explorerTree(*w);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(tree->currentIndex()).center());
    MainWindowProbe::ui(*w)->actionOpenAnalyses->trigger();
    ASSERT_EQ(P::curveCount(*w), 4);
    EXPECT_EQ(P::curves(*w).at(3)->dataSize(), 600u);
}
