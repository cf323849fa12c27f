// Two windows on one settings file: the shut-down of one that changed
// nothing (its math tool never opened, yet saving at close) keeps what the
// other window and a hand edit put into the file meanwhile.
#include "mainwindow_fixture.h"

#include "core/inisettings.h"
#include "mathtool/mathtool.h"


TEST_F(MainWindowTest, ShutDownOfAWindowKeepsAnotherWindowsChanges)
{
    auto w = start();
    ASSERT_FALSE(w->startupFailed());
    MathTool *tool = w->mathToolLauncher()->mathTool();
    ASSERT_TRUE(tool);
    ASSERT_FALSE(tool->isVisible());
    const auto before = iniEntries();
    // The one setting this window changes.
    MainWindowProbe::explorerPath(*w) = QStringLiteral("/srv/mine");

    // Another window on the same file saves its changes, one of each kind of
    // shut-down writer; then the file is edited by hand.
    struct Change { const char *key; const char *value; };
    const Change other[] = {
        {"ImportCSVPath", "/srv/csv"},     {"ImportCSVDestPath", "/srv/csvdest"}, {"ImportLogFilePath", "/srv/log"},
        {"LogFileFilter", "1"},            {"AutomaticLogCreation", "1"},         {"ExportPDFDestPath", "/srv/pdf"},
        {"ImportASCPath", "/srv/asc"},     {"OnLineExportFileName", "Trace2"},    {"OnLineFileSize", "25"},
        {"EvrinRecSelected", "2"},         {"MeanWinX", "40"},                    {"TrackAllWinY", "50"},
        {"MathToolSavePath", "/srv/math"}, {"MathToolWinW", "900"},
    };
    const Change hand[] = {{"ExportPNGDestPath", "/srv/hand"}, {"MergeLogFilePath", "/srv/merge"}};
    {
        IniSettings second(base.path(), app.path());
        ASSERT_EQ(second.iniPath(), iniPath());
        for (const Change &c : other)
            second.setValue(QLatin1String(c.key), QLatin1String(c.value));
        ASSERT_TRUE(second.save()) << second.errorString().toStdString();
    }
    QByteArray file = testutil::readFile(iniPath());
    for (const Change &c : hand)
        file = withSetting(file, c.key, c.value);
    writeIni(file);

    const auto check = [&](const char *when) {
        SCOPED_TRACE(when);
        for (const Change &c : other)
            EXPECT_EQ(iniValue(QLatin1String(c.key)), QLatin1String(c.value)) << c.key;
        for (const Change &c : hand)
            EXPECT_EQ(iniValue(QLatin1String(c.key)), QLatin1String(c.value)) << c.key;
    };
    // The close event: the math tool, never shown, stores its settings and saves.
    w->close();
    EXPECT_EQ(w->mathToolLauncher()->mathTool(), nullptr);
    check("after the math tool's save");
    // The destructor writes every shut-down setting back and saves.
    w.reset();
    check("after the window's shut-down");
    EXPECT_EQ(iniValue(QStringLiteral("ExplorerPath")), QStringLiteral("/srv/mine"));
    const auto after = iniEntries();
    ASSERT_EQ(after.size(), before.size()) << "keys were added or lost";
    for (int i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i].first, before[i].first) << "line order changed at " << i;
}
