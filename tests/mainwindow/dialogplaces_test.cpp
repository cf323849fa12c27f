// The measurement dialogs (one-curve and all-curves tracking, Mean/Delta)
// reopened stand where they stood, on the screen: here offscreen, and, run
// again by the test itself, on an X server with a window manager that puts a
// title bar above each of them (Xvfb and openbox, where installed).
#include "analysis_probes.h"
#include "plotview_fixture.h"

#include "analysis/dialogplacement.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>

namespace {

using P = PlotViewProbe;
using T = TrackingProbe;

struct ToolDialog
{
    const char *name;
    std::function<QDialog *(MainWindow &)> open;
    std::function<void(MainWindow &)> close;
    std::function<QPoint &(MainWindow &)> place;
};

const std::vector<ToolDialog> &toolDialogs()
{
    static const std::vector<ToolDialog> dialogs = {
        {"one curve",
         [](MainWindow &w) {
             T::setCheckedAxes(w, {0});
             MainWindowProbe::ui(w)->actionMouseTracking->setChecked(true);
             return T::oneDialog(w);
         },
         [](MainWindow &w) { MainWindowProbe::ui(w)->actionMouseTracking->setChecked(false); },
         [](MainWindow &w) -> QPoint & { return T::oneWinPos(w); }},
        {"all curves",
         [](MainWindow &w) {
             MainWindowProbe::ui(w)->actionMouseTrackingAll->setChecked(true);
             return T::allDialog(w);
         },
         [](MainWindow &w) { MainWindowProbe::ui(w)->actionMouseTrackingAll->setChecked(false); },
         [](MainWindow &w) -> QPoint & { return T::allWinPos(w); }},
        {"Mean/Delta",
         [](MainWindow &w) {
             MainWindowProbe::ui(w)->actionMean->setEnabled(true);
             MainWindowProbe::ui(w)->actionMean->trigger();
             return MeanProbe::dialog(w);
         },
         [](MainWindow &w) { MeanProbe::dialog(w)->close(); },
         [](MainWindow &w) -> QPoint & { return MeanProbe::savedPos(w); }},
    };
    return dialogs;
}

class DialogPlacesTest : public PlotViewTest
{
protected:
    std::unique_ptr<MainWindow> openRecording()
    {
        const QString record = importCurrentAndVoltage(
            QStringLiteral("places"), QDateTime(QDate(2013, 7, 4), QTime(9, 0), Qt::UTC), 300,
            [](long long i) { return std::uint32_t(i * recording::kTicksPerSecond / 10); },
            [](int channel, long long i) { return std::int32_t(channel == 0 ? 1000 : 10000 + (i % 5) * 1000); });
        auto w = startWithView();
        w->resize(700, 500);
        w->move(0, 0);
        w->plotView()->openRecordInPlot(record);
        settle();
        EXPECT_EQ(P::curveCount(*w), 2);
        MeanProbe::setPause(*w, 0);
        return w;
    }

    // Shown, and framed by the window manager where there is one.
    static void waitUntilPlaced(QDialog *dialog)
    {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            EXPECT_TRUE(waitFor([dialog] { return dialog->frameGeometry() != dialog->geometry(); }, 30000));
            QTest::qWait(200);
        }
        settle();
    }
};

} // namespace

TEST_F(DialogPlacesTest, ReopenedTenTimesEachDialogStandsWhereItStood)
{
    auto w = openRecording();
    QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    // Offscreen the screen is smaller than the dialogs with their values:
    // a screen of 1920 px, where each has room at the place it is put.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        room = QRect(0, 0, 1920, 1080);
        placementroom::setRoom([room](const QWidget *) { return room; });
    }
    struct RoomBack
    {
        ~RoomBack() { placementroom::setRoom({}); }
    } roomBack;
    for (const ToolDialog &tool : toolDialogs()) {
        SCOPED_TRACE(tool.name);
        QDialog *dialog = tool.open(*w);
        ASSERT_NE(dialog, nullptr);
        waitUntilPlaced(dialog);
        // Where the user put it, the whole of it on the screen.
        const QSize frame = dialog->frameGeometry().size();
        dialog->move(room.topLeft()
                     + QPoint(std::max(0, room.width() - frame.width()) / 2, std::max(0, room.height() - frame.height()) / 4));
        waitUntilPlaced(dialog);
        const QPoint first = dialog->frameGeometry().topLeft();
        tool.close(*w);
        settle();
        for (int i = 0; i < 10; ++i) {
            SCOPED_TRACE(i);
            dialog = tool.open(*w);
            ASSERT_NE(dialog, nullptr);
            waitUntilPlaced(dialog);
            EXPECT_EQ(dialog->frameGeometry().topLeft(), first);
            tool.close(*w);
            settle();
        }
    }
    w->close();
}

// A place left above or beside the screen (a drift of earlier versions, a
// screen that is gone): the dialog opens on the screen, title bar and all.
TEST_F(DialogPlacesTest, APlaceOffTheScreenOpensOnIt)
{
    auto w = openRecording();
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    for (const ToolDialog &tool : toolDialogs()) {
        for (const QPoint offset : {QPoint(300, -44), QPoint(-500, 100), QPoint(room.width() + 20, room.height() + 20)}) {
            SCOPED_TRACE(std::string(tool.name) + " at " + std::to_string(offset.x()) + "," + std::to_string(offset.y()));
            tool.place(*w) = room.topLeft() + offset;
            QDialog *dialog = tool.open(*w);
            ASSERT_NE(dialog, nullptr);
            waitUntilPlaced(dialog);
            const QRect frame = dialog->frameGeometry();
            EXPECT_TRUE(room.contains(frame.topLeft()) && room.contains(frame.topRight()))
                << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height() << " in "
                << room.width() << "x" << room.height();
            tool.close(*w);
            settle();
        }
    }
    w->close();
}

// The tests above on an X server with a window manager, which puts each
// dialog in a frame with a title bar: the test program runs them there.
TEST(DialogPlacesUnderAWindowManager, ReopenedDialogsDoNotCreep)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        GTEST_SKIP() << "runs the others";
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (xvfb.isEmpty() || openbox.isEmpty())
        GTEST_SKIP() << "Xvfb and openbox (Debian packages xvfb, openbox) are not both installed";
    QProcess server;
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1280x1024x24")});
    QByteArray out;
    while (!out.contains('\n') && server.waitForReadyRead(60000))
        out += server.readAllStandardOutput();
    bool ok = false;
    const int number = out.trimmed().toInt(&ok);
    ASSERT_TRUE(ok) << "Xvfb did not start";
    const QString display = QStringLiteral(":%1").arg(number);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QProcess manager;
    manager.setProcessEnvironment(environment);
    manager.start(openbox, {QStringLiteral("--sm-disable")});
    ASSERT_TRUE(manager.waitForStarted(60000));
    QTest::qWait(1000);

    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The xcb plugin's keymap reading (libxkbcommon) fails the sanitizer's
    // strict string check, and the X libraries keep what they allocate.
    if (environment.contains(QStringLiteral("ASAN_OPTIONS")))
        environment.insert(QStringLiteral("ASAN_OPTIONS"), environment.value(QStringLiteral("ASAN_OPTIONS"))
                                                               + QStringLiteral(":strict_string_checks=0:detect_leaks=0"));
    QProcess run;
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=DialogPlacesTest.*")});
    const bool ended = run.waitForFinished(240000);
    const QByteArray said = run.readAll();
    for (QProcess *p : {&manager, &server}) {
        p->terminate();
        if (!p->waitForFinished(5000))
            p->kill();
        p->waitForFinished();
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(run.exitCode(), 0) << said.constData();
    EXPECT_TRUE(said.contains("[  PASSED  ] 2 tests")) << said.constData();
}
