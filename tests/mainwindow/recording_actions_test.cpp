// Which commands are enabled as the offline view shows, clears and closes a
// recording, with the explorer and the online view open or not.
#include "plotview_fixture.h"

#include "can/cantools.h"

#include <QToolButton>

namespace {

using P = PlotViewProbe;

// One user action; a case replays its steps in order on a fresh window.
enum Step { OpenView, OpenExplorer, ShowRecording, ShowOther, CloseDock, OpenOnline };

// The enabled state expected of each of four groups of commands once a case's steps have run.
struct Expected
{
    bool recording;     // the commands that need a shown recording
    bool graphicConfig; // the graphic settings
    bool curves;        // the commands that need curves as well
    bool explorer;      // the explorer's commands
};

struct Case
{
    const char *name;
    std::vector<Step> steps;
    Expected expected;
};

} // namespace

// Each case starts a new window, so no enabled state carries over from the case before.
TEST_F(PlotViewTest, CommandsFollowTheShownRecordingTheExplorerAndTheOnlineView)
{
    // Two different recordings, so that ShowOther replaces one shown recording with another.
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}, {1, 300}});
    const QString other = makeRecording(QStringLiteral("other"), {{2, 300}});
    const Case cases[] = {
        {"started", {}, {false, true, false, false}},
        {"an empty view", {OpenView}, {false, true, false, false}},
        {"a recording shown", {OpenView, ShowRecording}, {true, true, true, false}},
        {"another recording shown", {OpenView, ShowRecording, ShowOther}, {true, true, true, false}},
        {"its dock closed", {OpenView, ShowRecording, CloseDock}, {false, false, false, false}},
        {"its dock closed, explorer open", {OpenExplorer, OpenView, ShowRecording, CloseDock},
         {false, false, false, true}},
        {"empty view after a close", {OpenView, ShowRecording, CloseDock, OpenView}, {false, false, false, false}},
        {"online view open", {OpenView, ShowRecording, OpenOnline}, {true, true, true, false}},
        {"its dock closed, online view open", {OpenView, ShowRecording, OpenOnline, CloseDock},
         {true, true, true, false}},
        {"empty view after a close, online view open", {OpenView, ShowRecording, OpenOnline, CloseDock, OpenView},
         {true, true, false, false}},
    };
    // Closing the dock disables every group, the graphic settings included, unless the online view
    // is open; with the online view open, an empty view after the close keeps the recording
    // commands but not the curve ones.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto w = start();
        w->show();
        w->resize(1400, 900);
        Ui_MainWindow *ui = MainWindowProbe::ui(*w);
        for (Step step : c.steps) {
            switch (step) {
            case OpenView: ui->actionOpenAnalyses->trigger(); break;
            case OpenExplorer: ui->actionOpenExplorer->trigger(); break;
            case ShowRecording: w->plotView()->openRecordInPlot(record); break;
            case ShowOther: w->plotView()->openRecordInPlot(other); break;
            case CloseDock: P::dock(*w)->close(); break;
            // The case fails here if the online view did not open, since the later expectations
            // would otherwise judge a different state.
            case OpenOnline:
                ui->actionOpenOnlineAnalyses->trigger();
                settle();
                ASSERT_TRUE(w->canTools()->onlineModeOpen());
                break;
            }
            // Settling after each step lets the window's queued updates land before the next step
            // or the checks.
            settle();
        }
        // These commands, and the predefinition button, follow the expected recording state.
        const QList<QAction *> recording = {
            ui->actionExportPDF, ui->actionExportPNG, ui->actionPrint, ui->actionOpenCalculate,
            ui->actionExportExcel, ui->actionExportASC, ui->actionExportDIADem, ui->actionChangeXScale,
            ui->actionShowDots, ui->actionMouseTracking, ui->actionMouseTrackingAll, ui->actionDeleteCurves};
        // The curve commands, which need curves as well as a shown recording.
        const QList<QAction *> curves = {ui->actionRollingAverage, ui->actionMean, ui->actionEnableAllYAxes,
                                         ui->actionEvrinMathTool};
        for (QAction *a : recording)
            EXPECT_EQ(a->isEnabled(), c.expected.recording) << a->objectName().toStdString();
        EXPECT_EQ(MainWindowProbe::predefinitionButton(*w)->isEnabled(), c.expected.recording);
        EXPECT_EQ(ui->actionGraphicConfig->isEnabled(), c.expected.graphicConfig);
        for (QAction *a : curves)
            EXPECT_EQ(a->isEnabled(), c.expected.curves) << a->objectName().toStdString();
        // The explorer's commands are enabled in only one case: the one that opened the explorer
        // and then closed the view's dock.
        for (QAction *a : {ui->actionPrepareSD, ui->actionRefreshExplorer})
            EXPECT_EQ(a->isEnabled(), c.expected.explorer) << a->objectName().toStdString();
    }
}
