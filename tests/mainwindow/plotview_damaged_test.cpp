// Recordings and stored views that cannot be used as they are: one message,
// then a view the user can go on with.
#include "plotview_fixture.h"

#include <QCheckBox>
#include <QMenu>
#include <QRandomGenerator>
#include <QToolButton>
#include <QTreeView>

namespace {

using P = PlotViewProbe;

// Returns `size` bytes of noise that are the same on every run for a given seed, since
// QRandomGenerator with a fixed seed repeats its sequence; `bounded(256)` gives 0 to 255 per byte.
// A size of 0 gives an empty array.
QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, '\0');
    for (char &c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

} // namespace

TEST_F(PlotViewTest, AFailedOpenSaysSoOnceAndLeavesAnEmptyViewToGoOnWith)
{
    // `name` names the case's folder and its trace, `record` is written as Record.dat, and `key`
    // is the translation key the single message must contain.
    struct Case { const char *name; QByteArray record; const char *key; };
    const Case cases[] = {
        // What a failed import used to leave behind.
        {"skeleton", "[Language]\r\nLang=ENG\r\n\r\n[Channel]\r\n\r\n", "Tk:Evrin-Viewer:IMPORT_CRITICAL_ERROR_1"},
        // Many lines of noise: no channel section, so no choose dialog either.
        {"noise", randomBytes(20000, 7), "Tk:Evrin-Viewer:IMPORT_CRITICAL_ERROR_1"},
    };
    // Made once, outside the loop, so that each case can show that the view left after its failure
    // still opens a good recording.
    const QString good = makeRecording(QStringLiteral("good"), {{0, 300}, {1, 300}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = recordings.path() + QLatin1Char('/') + QLatin1String(c.name);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(testutil::writeFile(folder + QStringLiteral("/Record.dat"), c.record));

        // Uses `start()` rather than `startWithView()`, so the offline view is not open yet and
        // the failed open must open it itself. A new window and a new closer per case keep the
        // message counts from one case out of the next.
        auto w = start();
        w->show();
        MessageBoxCloser closer;
        MainWindowProbe::ui(*w)->actionOpenExplorer->trigger();
        // The folder highlighted and clicked, then Offline Analysis.
        ASSERT_TRUE(w->showInExplorer(folder));
        QTreeView *tree = MainWindowProbe::explorerTree(*w);
        // Clicking the current row selects it, so Offline Analysis acts on this folder rather than
        // on whatever the explorer had before.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(tree->currentIndex()).center());
        MainWindowProbe::ui(*w)->actionOpenAnalyses->trigger();
        settle();
        // An ASSERT rather than an EXPECT, because the next line reads `seen[0]`.
        ASSERT_EQ(closer.seen.size(), 1) << closer.seen.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(closer.seen[0].contains(translateText(QLatin1String(c.key))));
        EXPECT_TRUE(P::offlineOpen(*w));
        ASSERT_NE(P::dock(*w), nullptr);
        EXPECT_TRUE(P::dock(*w)->isVisible());
        EXPECT_EQ(P::curveCount(*w), 0);
        // No modal dialog is left open, so the noise case never reached the choose dialog.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // Titled as an empty view, and the explorer's commands still work.
        EXPECT_EQ(P::plot(*w)->title().text(), translateText("Tk:Evrin-Viewer:MENU_FILE_OFFLINE"));
        EXPECT_EQ(P::dock(*w)->windowTitle(), translateText("Tk:Evrin-Viewer:MENU_FILE_OFFLINE"));
        EXPECT_TRUE(MainWindowProbe::ui(*w)->actionRefreshExplorer->isEnabled());

        // A double-click on it again: once more one message, nothing else.
        ASSERT_TRUE(w->showInExplorer(folder));
        // The point is taken once so that the click and the double-click hit the same row.
        const QPoint at = tree->visualRect(tree->currentIndex()).center();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        settle();
        // Two means the first message plus exactly one more for the second attempt.
        EXPECT_EQ(closer.seen.size(), 2) << closer.seen.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(P::offlineOpen(*w));

        // The view is usable: another recording opens into it.
        w->plotView()->openRecordInPlot(good);
        settle();
        EXPECT_EQ(P::curveCount(*w), 2);
        EXPECT_EQ(P::plot(*w)->title().text(), QStringLiteral("good"));
        // Still two: opening the good recording into the view adds no message.
        EXPECT_EQ(closer.seen.size(), 2) << closer.seen.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(PlotViewTest, OfflineAnalysisAfterARestartOpensTheFolderTheExplorerShows)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}});
    // The stored ExplorerPath is the recording's folder, so after the start the explorer shows it.
    // With no click, Offline Analysis must take its recording from where the explorer stands.
    writeIni(withSetting(shippedIni(), "ExplorerPath", QFileInfo(record).absolutePath().toLatin1().constData()));
    auto w = start();
    w->show();
    MainWindowProbe::ui(*w)->actionOpenExplorer->trigger();
    // Nothing clicked since the start.
    MainWindowProbe::ui(*w)->actionOpenAnalyses->trigger();
    settle();
    EXPECT_EQ(P::curveCount(*w), 1);
    EXPECT_EQ(P::plot(*w)->title().text(), QStringLiteral("rec"));
}

TEST_F(PlotViewTest, AnUnusableStoredViewIsNamedKeptAsideAndReplacedByANewOne)
{
    // Run once before the cases. `changeTheView` is needed because a new view is stored only after
    // a change, and closing the dock then settling lets the file be written before it is read.
    const QByteArray whole = [this] {
        // A stored view as the program writes it, for the cut case.
        const QString r = makeRecording(QStringLiteral("source"), {{0, 300}, {1, 300}, {2, 300}});
        auto w = startWithView();
        w->plotView()->openRecordInPlot(r);
        changeTheView(*w);
        P::dock(*w)->close();
        settle();
        return testutil::readFile(QFileInfo(r).absolutePath() + QStringLiteral("/Config.ini"));
    }();
    // Proves that a full view was stored. If it were not, `whole` would be empty and the "none",
    // "cut" and "other" cases would not test what they are named for.
    ASSERT_TRUE(whole.contains("[CHANNEL_2]"));

    struct Case { const char *name; QByteArray bytes; const char *reason; };
    // "none" sets the stored channel count from 3 to 0. "cut" keeps the first half, so a 2000-byte
    // file keeps 1000. `replace` changes every match, so in "other" the value 0 becomes 70, 1
    // becomes 71 and 2 becomes 72.
    const Case cases[] = {
        {"empty", QByteArray(), "Tk:Evrin-Viewer:CONFIG_DAMAGED_EMPTY"},
        {"binary", randomBytes(3000, 11), "Tk:Evrin-Viewer:CONFIG_DAMAGED_FORMAT"},
        {"none", QByteArray(whole).replace("NumberOfChannels=3", "NumberOfChannels=0"),
         "Tk:Evrin-Viewer:CONFIG_DAMAGED_NO_CHANNEL"},
        {"cut", whole.left(whole.size() / 2), "Tk:Evrin-Viewer:CONFIG_DAMAGED_INCOMPLETE"},
        {"other", QByteArray(whole).replace("ChanIndex=", "ChanIndex=7"), "Tk:Evrin-Viewer:CONFIG_DAMAGED_UNKNOWN"},
    };
    // One window serves all cases, so each damaged file is also met by a view that has already
    // shown earlier recordings.
    auto w = startWithView();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own recording folder named after it. The "cut" folder is used again
        // after the loop.
        const QString record = makeRecording(QLatin1String(c.name), {{0, 300}, {1, 300}, {2, 300}});
        const QString folder = QFileInfo(record).absolutePath();
        ASSERT_TRUE(testutil::writeFile(folder + QStringLiteral("/Config.ini"), c.bytes));
        MessageBoxCloser closer;
        w->plotView()->openRecordInPlot(record);
        settle();
        ASSERT_EQ(closer.seen.size(), 1);
        EXPECT_TRUE(closer.seen[0].contains(translateText(QLatin1String(c.reason)))) << closer.seen[0].toStdString();
        // The message names the path where the damaged file was kept aside.
        EXPECT_TRUE(closer.seen[0].contains(folder + QStringLiteral("/Config.ini.damaged")));
        // Opened as new: every channel, and the damaged bytes kept whole.
        EXPECT_EQ(P::curveCount(*w), 3);
        EXPECT_EQ(P::channels(*w), (QList<int>{0, 1, 2}));
        // The kept file must match the written bytes exactly, including the empty case.
        EXPECT_EQ(testutil::readFile(folder + QStringLiteral("/Config.ini.damaged")), c.bytes);
        // The next open finds the new view and says nothing.
        w->plotView()->openRecordInPlot(record);
        settle();
        EXPECT_EQ(closer.seen.size(), 1);
        EXPECT_EQ(P::curveCount(*w), 3);
    }

    // A second damaged file does not overwrite the first one kept.
    const QString folder = recordings.path() + QStringLiteral("/cut");
    ASSERT_TRUE(testutil::writeFile(folder + QStringLiteral("/Config.ini"), "x"));
    // Messages from this open are not counted; only the two kept files are checked.
    MessageBoxCloser closer;
    w->plotView()->openRecordInPlot(folder + QStringLiteral("/Record.dat"));
    settle();
    EXPECT_EQ(testutil::readFile(folder + QStringLiteral("/Config.ini.damaged2")), QByteArray("x"));
    EXPECT_EQ(testutil::readFile(folder + QStringLiteral("/Config.ini.damaged")), whole.left(whole.size() / 2));
}

TEST_F(PlotViewTest, ADamagedStoredViewOfMoreThanEightChannelsAsksWhichToShow)
{
    std::vector<WrittenRecording::Channel> channels;
    for (int c = 0; c < 10; ++c)
        channels.push_back({c, 100});
    const QString record = makeRecording(QStringLiteral("rec"), channels);
    // An empty stored view with ten channels: one message for the damage, then the choose dialog,
    // because a view made new would have more than eight curves.
    ASSERT_TRUE(testutil::writeFile(QFileInfo(record).absolutePath() + QStringLiteral("/Config.ini"), ""));
    auto w = startWithView();
    MessageBoxCloser closer;
    // The flag proves that the dialog was shown. Without it, a dialog that never came would pass
    // unnoticed.
    bool asked = false;
    whenChooseDialogShows([&](QDialog *dialog) {
        asked = true;
        const QList<QCheckBox *> boxes = dialog->findChildren<QCheckBox *>();
        ASSERT_EQ(boxes.size(), 10);
        boxes[1]->setChecked(true);
        boxes[9]->setChecked(true);
        dialog->findChild<QPushButton *>(QStringLiteral("confirmButton"))->click();
    });
    w->plotView()->openRecordInPlot(record);
    settle();
    EXPECT_TRUE(asked);
    EXPECT_EQ(closer.seen.size(), 1);
    // Box index follows channel order here, so ticking boxes 1 and 9 shows channels 1 and 9.
    EXPECT_EQ(P::channels(*w), (QList<int>{1, 9}));
}

// Cancelled after another recording was shown: nothing is opened, and nothing
// of the recording shown before stays to act on.
TEST_F(PlotViewTest, ACancelledChoiceLeavesTheEmptyViewWithItsCommandsOff)
{
    std::vector<WrittenRecording::Channel> channels;
    for (int c = 0; c < 10; ++c)
        channels.push_back({c, 100});
    const QString record = makeRecording(QStringLiteral("rec"), channels);
    const QString folder = QFileInfo(record).absolutePath();
    // Noise as the stored view of ten channels, so the open first reports the damage and then asks
    // which channels to show.
    ASSERT_TRUE(testutil::writeFile(folder + QStringLiteral("/Config.ini"), randomBytes(3000, 5)));
    const QString good = makeRecording(QStringLiteral("good"), {{0, 300}, {1, 300}});
    auto w = startWithView();
    MessageBoxCloser closer;
    Ui_MainWindow *ui = MainWindowProbe::ui(*w);
    // A good recording is shown first so that there are enabled commands for the cancelled choice
    // to turn off. The Excel export serves as the baseline.
    w->plotView()->openRecordInPlot(good);
    settle();
    ASSERT_EQ(P::curveCount(*w), 2);
    ASSERT_TRUE(ui->actionExportExcel->isEnabled());

    whenChooseDialogShows([](QDialog *dialog) {
        dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
    });
    w->plotView()->openRecordInPlot(record);
    settle();
    // Only the damage is reported; cancelling adds no message of its own.
    EXPECT_EQ(closer.seen.size(), 1) << "the damaged configuration only";
    EXPECT_EQ(P::curveCount(*w), 0);
    EXPECT_TRUE(P::offlineOpen(*w));
    ASSERT_NE(P::dock(*w), nullptr);
    EXPECT_TRUE(P::dock(*w)->isVisible());
    const QString empty = translateText("Tk:Evrin-Viewer:MENU_FILE_OFFLINE");
    EXPECT_EQ(P::plot(*w)->title().text(), empty);
    EXPECT_EQ(P::dock(*w)->windowTitle(), empty);
    // An empty index path shows that the recording shown before is no longer held as open.
    EXPECT_TRUE(w->openRecording()->folder().indexFile().isEmpty());
    // Each listed command must be off, and a failure names the action it was.
    for (QAction *a : {ui->actionExportExcel, ui->actionExportPDF, ui->actionExportPNG, ui->actionExportDIADem,
                       ui->actionPrint, ui->actionDeleteCurves, ui->actionChangeXScale, ui->actionGraphicConfig,
                       ui->actionMean, ui->actionRollingAverage})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    // The curve settings button is also off while no curves are shown.
    EXPECT_FALSE(w->plotView()->curveSettings()->button()->isEnabled());

    // The empty view goes on: the recording shown before opens again.
    w->plotView()->openRecordInPlot(good);
    settle();
    EXPECT_EQ(P::curveCount(*w), 2);
    EXPECT_EQ(P::plot(*w)->title().text(), QStringLiteral("good"));
    EXPECT_TRUE(ui->actionExportExcel->isEnabled());
}

TEST_F(PlotViewTest, AStoredViewOfMoreThanEightCurvesAsksWhichToShowAndKeepsTheChoice)
{
    std::vector<WrittenRecording::Channel> channels;
    for (int c = 0; c < 10; ++c)
        channels.push_back({c, 100});
    const QString record = makeRecording(QStringLiteral("rec"), channels);
    const QString folder = QFileInfo(record).absolutePath();
    // A stored view of all ten curves.
    {
        GraphicConfig config(folder);
        QList<int> numbers, levels;
        QStringList names;
        for (int c = 0; c < 10; ++c) {
            numbers << c;
            levels << 0;
            names << QStringLiteral("Ch%1").arg(c);
        }
        // The names Ch0 to Ch9 become the dialog's check box texts, which is checked later through
        // box 4.
        config.initialise(10, numbers, levels, names, QStringLiteral("rec"), {QStringLiteral("#ff0000")});
        // The x range runs from `kBase` to 0.99 past it, and each channel's y range runs from 0 to
        // 20.
        config.setXRange(WrittenRecording::kBase, WrittenRecording::kBase + 0.99);
        for (int c = 0; c < 10; ++c)
            config.setChannelYRange(c, 0.0, 20.0);
        ASSERT_TRUE(config.write());
    }
    auto w = startWithView();
    MessageBoxCloser closer;

    // Cancelled: the first eight are shown and the file keeps all ten.
    whenChooseDialogShows([](QDialog *dialog) {
        dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
    });
    w->plotView()->openRecordInPlot(record);
    settle();
    EXPECT_EQ(P::curveCount(*w), 8);
    // No message, because this stored view is well formed; only its curve count exceeds eight.
    EXPECT_TRUE(closer.seen.isEmpty());

    // Three chosen: those are shown; the next open asks nothing and shows them.
    int asked = 0;
    whenChooseDialogShows([&](QDialog *dialog) {
        ++asked;
        const QList<QCheckBox *> boxes = dialog->findChildren<QCheckBox *>();
        ASSERT_EQ(boxes.size(), 10);
        EXPECT_EQ(boxes[4]->text(), QStringLiteral("Ch4"));
        for (int i : {2, 4, 9})
            boxes[i]->setChecked(true);
        dialog->findChild<QPushButton *>(QStringLiteral("confirmButton"))->click();
    });
    w->plotView()->openRecordInPlot(record);
    settle();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(P::channels(*w), (QList<int>{2, 4, 9}));
    w->plotView()->openRecordInPlot(record);
    settle();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(P::channels(*w), (QList<int>{2, 4, 9}));
    // The others are hidden, not gone: the file still holds ten records.
    EXPECT_EQ(P::config(*w)->recordCount(), 10);
}

TEST_F(PlotViewTest, ARecordingWithoutDictionaryOpensWithoutABoxPerCurve)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}, {1, 300}, {2, 300}});
    // Without Dict.lib the recording is opened twice, and neither open may show a message.
    ASSERT_TRUE(QFile::remove(QFileInfo(record).absolutePath() + QStringLiteral("/Dict.lib")));
    auto w = startWithView();
    MessageBoxCloser closer;
    w->plotView()->openRecordInPlot(record);
    settle();
    w->plotView()->openRecordInPlot(record);
    settle();
    EXPECT_EQ(P::curveCount(*w), 3);
    EXPECT_TRUE(closer.seen.isEmpty()) << closer.seen.join(QLatin1Char('\n')).toStdString();
}

TEST_F(PlotViewTest, TheYAxisMenuIsForTheShownAxisUnderThePointerOnly)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}, {1, 300}, {2, 300}});
    auto w = startWithView();
    w->plotView()->openRecordInPlot(record);
    settle();
    ASSERT_EQ(P::curveCount(*w), 3);
    evplot::QwtPlot *plot = P::plot(*w);
    // The first axis hidden: its widget keeps the old geometry, where the
    // user sees no axis.
    const QRect hiddenAt = plot->axisWidget(0)->geometry();
    plot->enableAxis(0, false);
    plot->replot();
    settle();
    ASSERT_FALSE(plot->axisWidget(0)->isVisible());

    QStringList menus;
    // Every 10 ms this closes any popup menu and records the text of its first action. That keeps
    // a shown menu from blocking the test and identifies which curve the menu was for.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            menus << menu->actions().value(0)->text();
            menu->close();
        }
    });
    closer.start(10);
    // The signal is emitted directly at the centre of the hidden axis's old geometry. No menu may
    // come of it.
    emit plot->customContextMenuRequested(hiddenAt.center());
    settle();
    EXPECT_TRUE(menus.isEmpty()) << menus.join(QLatin1Char('|')).toStdString();

    // On a shown axis: one menu, for its curve.
    emit plot->customContextMenuRequested(plot->axisWidget(1)->geometry().center());
    settle();
    ASSERT_EQ(menus.size(), 1);
    // Axis widget 1 belongs to the curve at index 1, so the menu's first entry names that curve's
    // title.
    EXPECT_TRUE(menus[0].contains(P::curves(*w).at(1)->title().text())) << menus[0].toStdString();
}
