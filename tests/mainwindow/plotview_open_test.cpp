// Opening recordings in the offline plot: from the explorer, the curves on
// their own axes, the stored view, bad folders.
#include "plotview_fixture.h"

#include "module/configdialog.h"
#include "plot/timescale.h"

#include <QTreeView>
#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_symbol.h>

namespace {

using P = PlotViewProbe;

} // namespace

TEST_F(PlotViewTest, DoubleClickOpensTheRecordingWithEachCurveOnItsOwnAxis)
{
    // 120000 samples: level 0 in two parts and the shown level 1.
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 120000}, {1, 120000}, {3, 500}});
    auto w = startWithView();
    MainWindowProbe::ui(*w)->actionOpenExplorer->trigger();
    doubleClickInExplorer(*w, QFileInfo(record).absolutePath());
    settle();

    ASSERT_EQ(P::curveCount(*w), 3);
    const QList<evplot::QwtPlotCurve *> curves = P::curves(*w);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(curves[k]->xAxis(), 20);
        EXPECT_EQ(curves[k]->yAxis(), k);
        EXPECT_TRUE(P::plot(*w)->axisEnabled(k));
        EXPECT_EQ(curves[k]->plot(), P::plot(*w));
    }
    EXPECT_EQ(P::channels(*w), (QList<int>{0, 1, 3}));
    EXPECT_EQ(P::levels(*w), (QList<int>{1, 1, 0}));
    // Level 1 of 120000 samples: 2 of every 17.
    EXPECT_NEAR(double(curves[0]->dataSize()), 2.0 * 120000 / 17, 20.0);
    EXPECT_EQ(curves[2]->dataSize(), 500u);
    EXPECT_EQ(curves[2]->sample(0), QPointF(WrittenRecording::kBase, 3.0));
    // Time of day on axis 20, over the whole recording.
    EXPECT_NE(dynamic_cast<const TimeScale *>(P::plot(*w)->axisScaleDraw(20)), nullptr);
    EXPECT_DOUBLE_EQ(axisLower(*w, 20), WrittenRecording::kBase);
    EXPECT_NEAR(axisUpper(*w, 20), WrittenRecording::kBase + 1199.99, 0.5);
    // y range from the data; a curve's axis in its colour.
    EXPECT_DOUBLE_EQ(axisLower(*w, 2), 3.0);
    EXPECT_DOUBLE_EQ(axisUpper(*w, 2), 7.0);
    EXPECT_EQ(P::plot(*w)->axisWidget(1)->palette().color(QPalette::WindowText), QColor("#FF0000"));
    EXPECT_EQ(P::plot(*w)->title().text(), QStringLiteral("rec"));
    // The dock title shows the range.
    EXPECT_TRUE(P::dock(*w)->windowTitle().contains(QStringLiteral(" .:. "))) << qPrintable(P::dock(*w)->windowTitle());
    EXPECT_TRUE(MainWindowProbe::ui(*w)->actionChangeXScale->isEnabled());
}

TEST_F(PlotViewTest, AViewThatShutDownOpensNothing)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 500}});
    auto w = startWithView();
    w->plotView()->shutDown();
    w->plotView()->openRecordInPlot(record);
    settle();
    EXPECT_EQ(P::curveCount(*w), 0);
    EXPECT_FALSE(w->openRecording()->isOpen());
}

TEST_F(PlotViewTest, ClosingTheDockStoresTheViewAndReopeningRestoresIt)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 120000}, {2, 120000}});
    const QString configPath = QFileInfo(record).absolutePath() + QStringLiteral("/Config.ini");
    double start = 0, end = 0;
    {
        auto w = startWithView();
        w->plotView()->openRecordInPlot(record);
        ASSERT_EQ(P::curveCount(*w), 2);
        // A rubber band over a small part: a finer level and one history entry.
        evplot::QwtPlotCanvas *canvas = P::plot(*w)->canvas();
        const int x1 = int(P::plot(*w)->transform(20, WrittenRecording::kBase + 300.0));
        const int x2 = int(P::plot(*w)->transform(20, WrittenRecording::kBase + 340.0));
        drag(canvas, QPoint(x1, 40), QPoint(x2, canvas->height() - 40), Qt::LeftButton);
        waitForAxisFollow(*w);
        EXPECT_EQ(P::levels(*w), (QList<int>{0, 0}));
        ASSERT_EQ(P::historyStarts(*w).size(), 1);
        start = axisLower(*w, 20);
        end = axisUpper(*w, 20);
        EXPECT_GT(start, WrittenRecording::kBase + 290.0);
        EXPECT_LT(end, WrittenRecording::kBase + 350.0);
        MainWindowProbe::ui(*w)->actionShowDots->setChecked(true);
        P::dock(*w)->close();
        settle();
        EXPECT_FALSE(P::offlineOpen(*w));
        EXPECT_EQ(P::config(*w), nullptr);
        EXPECT_FALSE(MainWindowProbe::ui(*w)->actionExportPDF->isEnabled());
        ASSERT_TRUE(QFile::exists(configPath));
    }
    GraphicConfig stored(QFileInfo(record).absolutePath());
    ASSERT_FALSE(stored.isNew());
    EXPECT_TRUE(stored.withDots());
    EXPECT_NEAR(stored.xMin(), start, 1e-5);
    EXPECT_NEAR(stored.xMax(), end, 1e-5);
    EXPECT_EQ(stored.channelLevel(0), 0);
    EXPECT_EQ(stored.channelLevelOut(0), QList<int>{1});
    EXPECT_EQ(stored.startValues().size(), 1);

    auto w = startWithView();
    w->plotView()->openRecordInPlot(record);
    ASSERT_EQ(P::curveCount(*w), 2);
    EXPECT_NEAR(axisLower(*w, 20), start, 1e-5);
    EXPECT_NEAR(axisUpper(*w, 20), end, 1e-5);
    EXPECT_EQ(P::levels(*w), (QList<int>{0, 0}));
    EXPECT_EQ(P::historyStarts(*w).size(), 1);
    EXPECT_TRUE(P::showDots(*w));
    // Level 0 samples of the stored window, not the whole recording.
    const evplot::QwtPlotCurve *c = P::curves(*w).at(0);
    EXPECT_LE(c->sample(0).x(), start + 0.01);
    EXPECT_GE(c->sample(int(c->dataSize()) - 1).x(), end - 0.01);
    EXPECT_LT(c->dataSize(), 70000u);

    // Going back from the restored view returns to level 1.
    mouse(P::plot(*w)->canvas(), QEvent::MouseButtonPress, QPoint(50, 50), Qt::RightButton, Qt::RightButton);
    mouse(P::plot(*w)->canvas(), QEvent::MouseButtonRelease, QPoint(50, 50), Qt::RightButton, Qt::NoButton);
    settle();
    EXPECT_EQ(P::levels(*w), (QList<int>{1, 1}));
    EXPECT_TRUE(P::historyStarts(*w).isEmpty());
}

// A zoomed view reopens with its curves as the zoom left them: from the
// sample at or before the window's start to one at or after its end, so that
// they reach both edges of the canvas. Once a band's window, once a typed one
// ending between two part files of level 0 (its parts hold 65536 samples).
TEST_F(PlotViewTest, AReopenedZoomedViewHoldsTheSamplesAroundItsWindow)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 120000}});
    const double base = WrittenRecording::kBase;
    const struct
    {
        const char *what;
        double from, to; // a band's or a typed window, from the start
        bool typed;
    } cases[] = {
        {"band", 300.0, 340.0, false},
        {"typed, ending between two parts", 600.003, 655.355, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(QFileInfo(record).absolutePath() + QStringLiteral("/Config.ini"));
        double zoomedFirst = 0.0;
        {
            auto w = startWithView();
            w->plotView()->openRecordInPlot(record);
            ASSERT_EQ(P::curveCount(*w), 1);
            if (c.typed) {
                P::reloadTyped(*w, base + c.from, base + c.to, axisLower(*w, 20), axisUpper(*w, 20));
            } else {
                evplot::QwtPlotCanvas *canvas = P::plot(*w)->canvas();
                const int x1 = int(P::plot(*w)->transform(20, base + c.from));
                const int x2 = int(P::plot(*w)->transform(20, base + c.to));
                drag(canvas, QPoint(x1, 40), QPoint(x2, canvas->height() - 40), Qt::LeftButton);
                waitForAxisFollow(*w);
            }
            ASSERT_EQ(P::levels(*w), QList<int>{0});
            const double lower = axisLower(*w, 20), upper = axisUpper(*w, 20);
            const evplot::QwtPlotCurve *zoomed = P::curves(*w).at(0);
            const int n = int(zoomed->dataSize());
            ASSERT_GT(n, 2);
            EXPECT_LE(zoomed->sample(0).x(), lower);
            EXPECT_GT(zoomed->sample(1).x(), lower);
            EXPECT_GE(zoomed->sample(n - 1).x(), upper);
            EXPECT_LT(zoomed->sample(n - 2).x(), upper);
            zoomedFirst = zoomed->sample(0).x();
            P::dock(*w)->close();
            settle();
        }
        auto w = startWithView();
        w->plotView()->openRecordInPlot(record);
        ASSERT_EQ(P::curveCount(*w), 1);
        ASSERT_EQ(P::levels(*w), QList<int>{0});
        // The stored window has six decimals.
        const double lower = axisLower(*w, 20), upper = axisUpper(*w, 20);
        const evplot::QwtPlotCurve *reopened = P::curves(*w).at(0);
        const int n = int(reopened->dataSize());
        ASSERT_GT(n, 2);
        EXPECT_EQ(reopened->sample(0).x(), zoomedFirst);
        EXPECT_LE(reopened->sample(0).x(), lower + 0.5e-6);
        EXPECT_GT(reopened->sample(1).x(), lower);
        EXPECT_GE(reopened->sample(n - 1).x(), upper);
    }
}

// A recording made in another language gets its generated names translated
// when it is opened; the stored view's curve names follow them, a name the
// user gave a curve stays.
TEST_F(PlotViewTest, StoredCurveNamesFollowTheTranslatedRecording)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}, {1, 300}});
    const QString folder = QFileInfo(record).absolutePath();
    {
        auto w = startWithView();
        w->plotView()->openRecordInPlot(record);
        ASSERT_EQ(P::curveCount(*w), 2);
        changeTheView(*w);
        P::dock(*w)->close();
        settle();
    }
    // As it was when made and stored in German: Ch0 generated, Ch1 the user's.
    QByteArray text = testutil::readFile(record);
    text.replace("Lang=ENG", "Lang=GER");
    text.replace("Name=Ch0\r\nUnit=Ch0 [V]", "Name=Spannung\r\nUnit=Spannung [V]\r\nNameSource=Program");
    text.replace("Name=Ch1\r\nUnit=Ch1 [V]", "Name=Spannung B\r\nUnit=Spannung B [V]");
    ASSERT_TRUE(testutil::writeFile(record, text));
    {
        GraphicConfig stored(folder);
        ASSERT_FALSE(stored.isNew());
        stored.setChannelName(0, QStringLiteral("Spannung"));
        stored.setChannelName(1, QStringLiteral("Spannung B"));
        ASSERT_TRUE(stored.write());
    }

    auto w = startWithView();
    w->plotView()->openRecordInPlot(record);
    ASSERT_EQ(P::curveCount(*w), 2);
    EXPECT_TRUE(testutil::readFile(record).contains("Name=Voltage\r\n"));
    EXPECT_EQ(P::curves(*w).at(0)->title().text(), QStringLiteral("Voltage"));
    EXPECT_EQ(P::curves(*w).at(1)->title().text(), QStringLiteral("Spannung B"));
    EXPECT_EQ(P::config(*w)->channelName(0), QStringLiteral("Voltage"));
    EXPECT_TRUE(P::plot(*w)->axisTitle(0).text().startsWith(QStringLiteral("Voltage")));
}

TEST_F(PlotViewTest, RecordingOfInvertedChannelIsShownNegatedWithTheUnitOfItsAxis)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}});
    // Make the channel one of reversed polarity.
    QByteArray bytes = testutil::readFile(record);
    bytes.replace("Unit=Ch0 [V]", "Unit=Ch0 [RV]");
    ASSERT_TRUE(testutil::writeFile(record, bytes));
    auto w = startWithView();
    w->plotView()->openRecordInPlot(record);
    ASSERT_EQ(P::curveCount(*w), 1);
    EXPECT_EQ(P::inverted(*w), QList<char>{1});
    EXPECT_EQ(P::titles(*w), QStringList{QStringLiteral("Ch0 [RV]")});
    EXPECT_EQ(P::plot(*w)->axisTitle(0).text(), QStringLiteral("Ch0 [V]"));
    EXPECT_DOUBLE_EQ(P::curves(*w).at(0)->sample(1).y(), -1.0);
}

TEST_F(PlotViewTest, MissingPartFileOpensTheOtherChannelsAndNamesTheFile)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}, {1, 300}, {2, 300}});
    const QString folder = QFileInfo(record).absolutePath();
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/CHANNEL_1.0_0")));
    auto w = startWithView();
    w->plotView()->openRecordInPlot(record);
    ASSERT_EQ(P::curveCount(*w), 2);
    EXPECT_EQ(P::channels(*w), (QList<int>{0, 2}));
    // The next curve takes the axis the failed one would have had.
    EXPECT_EQ(P::curves(*w).at(1)->yAxis(), 1);
    QMessageBox *box = P::notFoundBox(*w);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains(QStringLiteral("CHANNEL_1.0_0"))) << qPrintable(box->text());
    box->close();
}

TEST_F(PlotViewTest, BadRecordingsGiveAMessageAndAnEmptyView)
{
    auto w = startWithView();
    MessageBoxCloser closer;
    // A folder that is gone.
    w->plotView()->openRecordInPlot(recordings.path() + QStringLiteral("/gone/Record.dat"));
    settle();
    ASSERT_EQ(closer.seen.size(), 1);
    EXPECT_TRUE(closer.seen[0].contains(translateText("Tk:Evrin-Viewer:IMPORT_CRITICAL_ERROR_4")));
    EXPECT_TRUE(P::offlineOpen(*w));
    EXPECT_EQ(P::curveCount(*w), 0);

    // An index without channels.
    QDir().mkpath(recordings.path() + QStringLiteral("/empty"));
    const QString empty = recordings.path() + QStringLiteral("/empty/Record.dat");
    ASSERT_TRUE(testutil::writeFile(empty, "[Language]\r\nLang=ENG\r\n\r\n[Channel]\r\n\r\n"));
    w->plotView()->openRecordInPlot(empty);
    settle();
    ASSERT_EQ(closer.seen.size(), 2);
    EXPECT_TRUE(closer.seen[1].contains(translateText("Tk:Evrin-Viewer:IMPORT_CRITICAL_ERROR_1")));
    EXPECT_EQ(P::curveCount(*w), 0);

    // Files of a recording without an index: an import (or a removal) that
    // was stopped, said as such.
    const QString halfFolder = recordings.path() + QStringLiteral("/half");
    QDir().mkpath(halfFolder);
    ASSERT_TRUE(testutil::writeFile(halfFolder + QStringLiteral("/Dict.lib"), "CHANNEL_0.0_0\t1\t2\r\n"));
    ASSERT_TRUE(testutil::writeFile(halfFolder + QStringLiteral("/CHANNEL_0.0_0"), "1\t2\t3\r\n"));
    w->plotView()->openRecordInPlot(halfFolder + QStringLiteral("/Record.dat"));
    settle();
    ASSERT_EQ(closer.seen.size(), 3);
    EXPECT_TRUE(closer.seen[2].contains(translateText("Tk:Evrin-Viewer:RECORDING_INTERRUPTED")));
    EXPECT_EQ(P::curveCount(*w), 0);
    closer.seen.removeLast();

    // The same files beside an empty index (an import stopped between making
    // its index and writing it, as earlier versions left it): an interrupted
    // import too, and its part files are not named as leftovers.
    ASSERT_TRUE(testutil::writeFile(halfFolder + QStringLiteral("/Record.dat"), QByteArray()));
    w->plotView()->openRecordInPlot(halfFolder + QStringLiteral("/Record.dat"));
    settle();
    ASSERT_EQ(closer.seen.size(), 3);
    EXPECT_TRUE(closer.seen[2].contains(translateText("Tk:Evrin-Viewer:RECORDING_INTERRUPTED_INDEX")));
    EXPECT_TRUE(closer.seen[2].contains(QDir::toNativeSeparators(halfFolder)));
    EXPECT_TRUE(QFile::exists(halfFolder + QStringLiteral("/CHANNEL_0.0_0")));
    EXPECT_EQ(P::curveCount(*w), 0);
    closer.seen.removeLast();

    // A damaged dictionary and a damaged part file: what can be read opens.
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}, {1, 300}});
    const QString folder = QFileInfo(record).absolutePath();
    ASSERT_TRUE(testutil::writeFile(folder + QStringLiteral("/Dict.lib"), "garbage\r\n\t\t\r\n../x\t1\t2\r\n"));
    ASSERT_TRUE(testutil::writeFile(folder + QStringLiteral("/CHANNEL_1.0_0"), "nan\tabc\r\n\r\n1\r\n"));
    w->plotView()->openRecordInPlot(record);
    settle();
    EXPECT_EQ(P::curveCount(*w), 2);
    EXPECT_EQ(P::curves(*w).at(0)->dataSize(), 300u);
    EXPECT_EQ(P::curves(*w).at(1)->dataSize(), 0u);
}

TEST_F(PlotViewTest, ExplorerRoutesConfigurationFilesAndOldRecordings)
{
    auto w = start();
    w->show();
    MainWindowProbe::ui(*w)->actionOpenExplorer->trigger();
    MessageBoxCloser closer;

    // The module's configuration file goes to the module dialog.
    const QString cnfFolder = recordings.path() + QStringLiteral("/card");
    QDir().mkpath(cnfFolder);
    ASSERT_TRUE(testutil::writeFile(cnfFolder + QStringLiteral("/EvRec.cnf"), QByteArray(256, '\0')));
    doubleClickInExplorer(*w, cnfFolder + QStringLiteral("/EvRec.cnf"));
    settle();
    // Zero bytes are no module configuration: the dialog says so by name
    // and keeps nothing open.
    ASSERT_TRUE(waitFor([&] { return closer.seen.size() == 1; }, 120000));
    EXPECT_TRUE(closer.seen[0].contains(QDir::toNativeSeparators(cnfFolder + QStringLiteral("/EvRec.cnf"))));
    EXPECT_TRUE(MainWindowProbe::configDialog(*w)->openedFile().isEmpty());
    EXPECT_TRUE(MainWindowProbe::configDialog(*w)->dialogWindow()->isVisible());
    EXPECT_FALSE(MainWindowProbe::ui(*w)->actionModuleConfiguration->isEnabled());
    QTest::keyClick(MainWindowProbe::configDialog(*w)->dialogWindow(), Qt::Key_Escape);
    EXPECT_FALSE(MainWindowProbe::configDialog(*w)->dialogWindow()->isVisible());
    EXPECT_TRUE(MainWindowProbe::ui(*w)->actionModuleConfiguration->isEnabled());

    // The menu command opens the same window, once; Escape gives it back.
    MainWindowProbe::ui(*w)->actionModuleConfiguration->trigger();
    EXPECT_TRUE(MainWindowProbe::configDialog(*w)->dialogWindow()->isVisible());
    EXPECT_FALSE(MainWindowProbe::ui(*w)->actionModuleConfiguration->isEnabled());
    QTest::keyClick(MainWindowProbe::configDialog(*w)->dialogWindow(), Qt::Key_Escape);
    EXPECT_TRUE(MainWindowProbe::ui(*w)->actionModuleConfiguration->isEnabled());

    // A folder of old recordings (their index in any case): a note.
    const QString old = recordings.path() + QStringLiteral("/old");
    QDir().mkpath(old);
    ASSERT_TRUE(testutil::writeFile(old + QStringLiteral("/Record.REG"), "x"));
    doubleClickInExplorer(*w, old);
    settle();
    ASSERT_EQ(closer.seen.size(), 2);
    EXPECT_TRUE(closer.seen[1].contains(translateText("Tk:Evrin-Viewer:IMPORT_REG_INFO")));

    // A folder that an import left half written: a note and an empty plot.
    const QString half = recordings.path() + QStringLiteral("/half");
    QDir().mkpath(half);
    ASSERT_TRUE(testutil::writeFile(half + QStringLiteral("/Dict.lib"), "CHANNEL_0.0_0\t1\t2\r\n"));
    ASSERT_TRUE(testutil::writeFile(half + QStringLiteral("/CHANNEL_0.0_0"), "1\t2\t3\r\n"));
    doubleClickInExplorer(*w, half);
    settle();
    ASSERT_EQ(closer.seen.size(), 3);
    EXPECT_TRUE(closer.seen[2].contains(translateText("Tk:Evrin-Viewer:RECORDING_INTERRUPTED")));
    EXPECT_EQ(P::curveCount(*w), 0);
    closer.seen.removeLast();

    // A file that is no recording while the view is closed: a hint.
    P::dock(*w)->close();
    settle();
    ASSERT_FALSE(P::offlineOpen(*w));
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}});
    const QString notes = QFileInfo(record).absolutePath() + QStringLiteral("/notes.txt");
    ASSERT_TRUE(testutil::writeFile(notes, "x"));
    doubleClickInExplorer(*w, notes);
    ASSERT_TRUE(waitFor([&] { return closer.seen.size() == 3; }, 120000));
    EXPECT_TRUE(closer.seen[2].contains(translateText("Tk:Evrin-Viewer:OPEN_PLOT_INFO")));
    EXPECT_FALSE(P::offlineOpen(*w));
}

TEST_F(PlotViewTest, OfflineAnalysisTwiceGivesOneDockAndAFreshOneAfterClosing)
{
    auto w = startWithView();
    evplot::QwtPlot *first = P::plot(*w);
    MainWindowProbe::ui(*w)->actionOpenAnalyses->trigger();
    EXPECT_EQ(P::plot(*w), first);
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}});
    w->plotView()->openRecordInPlot(record);
    ASSERT_EQ(P::curveCount(*w), 1);
    P::dock(*w)->close();
    settle();
    MainWindowProbe::ui(*w)->actionOpenAnalyses->trigger();
    settle();
    EXPECT_NE(P::plot(*w), first);
    EXPECT_EQ(P::curveCount(*w), 0);
    EXPECT_TRUE(P::curves(*w).isEmpty());
    w->plotView()->openRecordInPlot(record);
    EXPECT_EQ(P::curveCount(*w), 1);
}

TEST_F(PlotViewTest, TheViewIsStoredWithTheRecordingShownNotTheFolderClickedLast)
{
    const QString shown = makeRecording(QStringLiteral("shown"), {{0, 300}});
    const QString clicked = makeRecording(QStringLiteral("clicked"), {{0, 300}});
    auto w = startWithView();
    MainWindowProbe::ui(*w)->actionOpenExplorer->trigger();
    doubleClickInExplorer(*w, QFileInfo(shown).absolutePath());
    settle();
    ASSERT_EQ(P::curveCount(*w), 1);
    // A single click elsewhere in the explorer, then the view is closed.
    ASSERT_TRUE(w->showInExplorer(QFileInfo(clicked).absolutePath()));
    QTreeView *tree = MainWindowProbe::explorerTree(*w);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(tree->currentIndex()).center());
    changeTheView(*w);
    P::dock(*w)->close();
    settle();
    EXPECT_TRUE(QFile::exists(QFileInfo(shown).absolutePath() + QStringLiteral("/Config.ini")));
    EXPECT_FALSE(QFile::exists(QFileInfo(clicked).absolutePath() + QStringLiteral("/Config.ini")));
}

// The lost part is named in one box, the only one the open leaves.
static void expectMissingPartSaidOnce(MainWindow &w)
{
    QMessageBox *box = P::missingPartsBox(w);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->text().contains(QStringLiteral("CHANNEL_0.0_1"))) << box->text().toStdString();
    EXPECT_FALSE(box->text().contains(QStringLiteral("CHANNEL_0.0_0"))) << box->text().toStdString();
    int boxes = 0;
    for (QWidget *top : QApplication::topLevelWidgets())
        boxes += top->isVisible() && qobject_cast<QMessageBox *>(top) ? 1 : 0;
    EXPECT_EQ(boxes, 1);
}

TEST_F(PlotViewTest, LostLastPartOpensTheSameCurveFirstAndWithTheStoredView)
{
    // 100000 samples: level 0 only, in two parts; the second is lost.
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 100000}, {1, 300}});
    const QString folder = QFileInfo(record).absolutePath();
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/CHANNEL_0.0_1")));
    std::vector<double> firstXs;
    {
        auto w = startWithView();
        w->plotView()->openRecordInPlot(record);
        ASSERT_EQ(P::curveCount(*w), 2);
        EXPECT_EQ(P::notFoundBox(*w), nullptr);
        expectMissingPartSaidOnce(*w);
        const evplot::QwtPlotCurve *c = P::curves(*w).at(0);
        ASSERT_EQ(c->dataSize(), 65536u); // the first part
        for (size_t i = 0; i < c->dataSize(); ++i)
            firstXs.push_back(c->sample(int(i)).x());
        // One notch out: the stored view then ends between samples.
        P::setDeferral(*w, 1);
        wheel(P::plot(*w)->axisWidget(20), 120);
        ASSERT_TRUE(waitFor([&] { return !P::zoomTimer(*w)->zoomPending(); }, 120000));
        settle();
        ASSERT_GT(axisUpper(*w, 20), firstXs.back());
    }
    ASSERT_TRUE(QFileInfo::exists(folder + QStringLiteral("/Config.ini")));
    auto w = startWithView();
    w->plotView()->openRecordInPlot(record);
    ASSERT_EQ(P::curveCount(*w), 2) << "the curve of the channel was dropped";
    EXPECT_EQ(P::notFoundBox(*w), nullptr);
    expectMissingPartSaidOnce(*w);
    EXPECT_EQ(P::channels(*w), (QList<int>{0, 1}));
    const evplot::QwtPlotCurve *c = P::curves(*w).at(0);
    ASSERT_GT(c->dataSize(), 0u);
    EXPECT_DOUBLE_EQ(c->sample(int(c->dataSize()) - 1).x(), firstXs.back());
}

TEST_F(PlotViewTest, OpenAnalysesTakesTheRecordingReachedByTheKeyboardNotTheOneClickedBefore)
{
    const QString clicked = makeRecording(QStringLiteral("alpha"), {{0, 300}});
    const QString typed = makeRecording(QStringLiteral("beta"), {{0, 300}});
    auto w = start();
    w->show();
    MainWindowProbe::ui(*w)->actionOpenExplorer->trigger();
    ASSERT_TRUE(w->showInExplorer(QFileInfo(clicked).absolutePath()));
    QTreeView *tree = MainWindowProbe::explorerTree(*w);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(tree->currentIndex()).center());
    tree->setFocus();
    QTest::keyClicks(tree, QStringLiteral("beta"));
    ASSERT_EQ(tree->currentIndex().data().toString(), QStringLiteral("beta"));

    MainWindowProbe::ui(*w)->actionOpenAnalyses->trigger();
    settle();
    EXPECT_EQ(P::curveCount(*w), 1);
    EXPECT_EQ(w->openRecording()->folder().indexFile(), QFileInfo(typed).absoluteFilePath());
}

// A folder whose name is not ASCII: the view finds the index and the parts of
// every level, and shows it anew after an import into it.
TEST_F(PlotViewTest, ARecordingInAFolderWithLatin1LettersOpensAndZooms)
{
    const QString name = QStringLiteral("Pr\u00fcfstand \u00b0C");
    // Written under a plain name (the fixture's writers take the folder as
    // bytes), then renamed as the user's file manager would.
    const QString written = QFileInfo(makeRecording(QStringLiteral("plain"), {{0, 120000}, {1, 500}})).absolutePath();
    const QString folder = QFileInfo(written).absolutePath() + QLatin1Char('/') + name;
    ASSERT_TRUE(QDir().rename(written, folder));
    const QString record = folder + QStringLiteral("/Record.dat");
    auto w = startWithView();
    w->plotView()->openRecordInPlot(record);
    settle();
    ASSERT_EQ(P::curveCount(*w), 2);
    EXPECT_EQ(P::levels(*w), (QList<int>{1, 0}));
    EXPECT_EQ(P::curves(*w).at(1)->dataSize(), 500u);
    EXPECT_EQ(w->openRecording()->name(), name);

    // A narrow window on the first curve is read from level 0 of that folder.
    const evplot::QwtPlotCurve *curve = P::curves(*w).at(0);
    const double lower = curve->sample(100).x(), upper = curve->sample(110).x();
    w->plotView()->reloadVisiblePoints(lower, upper, axisLower(*w, 20), axisUpper(*w, 20));
    EXPECT_EQ(P::levels(*w).value(0), 0);
    EXPECT_GT(P::curves(*w).at(0)->dataSize(), 80u);

    w->plotView()->recordingImported(RecordingFolder::ofIndexFile(record));
    settle();
    ASSERT_EQ(P::curveCount(*w), 2);
    EXPECT_EQ(P::levels(*w), (QList<int>{1, 0}));
}
