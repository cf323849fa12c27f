// Mouse tracking on a recording written by our own import: the one-curve
// dialog, the all-curves rows, report points and the report, all driven by
// mouse events on the plot's canvas.
#include "common/rawlogfile.h"
#include "import_fixture.h"
#include "plotview_fixture.h"
#include "analysis_probes.h"
#include "analysis/dialogplacement.h"

#include "analysis/markers.h"
#include "platform/wordprocessor.h"
#include "plot/framework/plotmarker.h"
#include "recording/format/rawlogwriter.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QScreen>
#include <QSignalSpy>
#include <qwt_text.h>

namespace {

using P = PlotViewProbe;
using T = TrackingProbe;

// Three channels of a minute at 10 Hz: current, voltage and a temperature
// whose unit is the Latin-1 degree sign.
void writeThreeChannelLog(const QString &path)
{
    recording::RawLogWriter w;
    w.time(2013, 7, 4, 9, 0, 0);
    const std::string units[] = {"A", "V", "\xb0" "C"};
    for (int c = 0; c < 3; ++c)
        w.scale(c, 1, 1000, units[c]);
    for (int i = 0; i < 600; ++i)
        for (int c = 0; c < 3; ++c)
            w.sample(c, (c + 1) * 1000 + (i % 50) * (c + 1), 0, std::uint32_t(i) * 3277u);
    ASSERT_TRUE(testutil::saveRawLog(w, path));
}

class TrackingTest : public ImportTest
{
protected:
    std::unique_ptr<MainWindow> openImported()
    {
        const QString log = logDir.filePath(QStringLiteral("EVREC.LOG"));
        writeThreeChannelLog(log);
        auto w = startWindow();
        w->show();
        w->resize(1400, 900);
        MainWindowProbe::ui(*w)->actionOpenAnalyses->trigger();
        chooseInput(log, dest.path());
        MainWindowProbe::ui(*w)->actionImport->trigger();
        EXPECT_TRUE(waitForImportEnd(*w));
        QApplication::processEvents();
        return w;
    }
    static QWidget *canvas(MainWindow &w) { return P::plot(w)->canvas(); }
    // Canvas position of the curve's sample i (a pixel right of it, so that
    // the search finds that sample).
    static QPoint at(MainWindow &w, int curve, int i)
    {
        const double x = P::curves(w).at(curve)->sample(i).x();
        return QPoint(int(P::plot(w)->transform(20, x)) + 1, canvas(w)->height() / 2);
    }
    static void send(MainWindow &w, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::NoButton)
    {
        QMouseEvent ev(type, pos, canvas(w)->mapToGlobal(pos), button,
                       type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::MouseButtons(),
                       Qt::NoModifier);
        QApplication::sendEvent(canvas(w), &ev);
    }
    static void clickAt(MainWindow &w, QPoint pos)
    {
        send(w, QEvent::MouseMove, pos);
        send(w, QEvent::MouseButtonPress, pos, Qt::LeftButton);
        send(w, QEvent::MouseButtonRelease, pos, Qt::LeftButton);
        QApplication::processEvents();
    }
    static void waitForLayout()
    {
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    static QStringList texts(const QVector<QLabel *> &labels)
    {
        QStringList out;
        for (QLabel *l : labels)
            out << l->text();
        return out;
    }

    QTemporaryDir logDir, dest;
    MessageBoxCloser boxes;
};

} // namespace

TEST_F(TrackingTest, OneCurveDialogFollowsMovesAndClicks)
{
    auto w = openImported();
    ASSERT_EQ(P::curveCount(*w), 3);
    QAction *action = MainWindowProbe::ui(*w)->actionMouseTracking;

    // No checked axis, or one of a curve that is gone: a box, tracking stays off.
    T::setCheckedAxes(*w, {});
    action->setChecked(true);
    EXPECT_FALSE(action->isChecked());
    T::setCheckedAxes(*w, {7});
    action->setChecked(true);
    EXPECT_FALSE(action->isChecked());
    EXPECT_EQ(T::marker(*w), nullptr);
    ASSERT_EQ(boxes.seen.size(), 2);
    EXPECT_TRUE(boxes.seen[0].contains(translateText(QStringLiteral("Tk:Evrin-Viewer:DELETE_CURVE_INFO"))));

    T::setCheckedAxes(*w, {0, 1});
    action->setChecked(true);
    ASSERT_NE(T::marker(*w), nullptr);
    ASSERT_NE(T::oneDialog(*w), nullptr);
    EXPECT_TRUE(T::oneDialog(*w)->isVisible());
    EXPECT_TRUE(T::oneDialog(*w)->windowFlags() & Qt::Tool);
    for (const QString &label : T::oneLabels(*w))
        EXPECT_EQ(label, QStringLiteral("------"));

    evplot::QwtPlotCurve *curve = P::curves(*w).at(1);
    const QPointF a = curve->sample(100), b = curve->sample(40);
    send(*w, QEvent::MouseMove, at(*w, 1, 100));
    EXPECT_EQ(T::marker(*w)->pos(), QPoint(int(P::plot(*w)->transform(20, a.x())),
                                            int(P::plot(*w)->transform(1, a.y()))) - QPoint(5, 5));
    send(*w, QEvent::MouseButtonPress, at(*w, 1, 100), Qt::LeftButton);
    send(*w, QEvent::MouseButtonRelease, at(*w, 1, 100), Qt::LeftButton);
    send(*w, QEvent::MouseMove, at(*w, 1, 40));
    send(*w, QEvent::MouseButtonPress, at(*w, 1, 40), Qt::LeftButton);
    send(*w, QEvent::MouseButtonRelease, at(*w, 1, 40), Qt::LeftButton);
    const QStringList labels = T::oneLabels(*w);
    EXPECT_EQ(labels[0], formatAbsoluteTime(b.x())); // the earlier one first
    EXPECT_EQ(labels[1], formatAbsoluteTime(a.x()));
    EXPECT_EQ(labels[2], QString::number(b.y(), 'g', 6) + QStringLiteral("V"));
    EXPECT_EQ(labels[3], QString::number(a.y(), 'g', 6) + QStringLiteral("V"));
    EXPECT_EQ(labels[4], formatDuration(a.x() - b.x()));
    EXPECT_EQ(labels[5], QString::number(a.y() - b.y(), 'g', 6) + QStringLiteral("V"));
    // A duration, not a date.
    EXPECT_TRUE(labels[4].startsWith(QStringLiteral("00:00:06.0"))) << labels[4].toStdString();

    // Closing the dialog switches tracking off and takes the lines away.
    T::oneDialog(*w)->close();
    QApplication::processEvents();
    EXPECT_FALSE(action->isChecked());
    EXPECT_EQ(T::marker(*w), nullptr);
    for (evplot::QwtPlotItem *item : P::plot(*w)->itemList())
        EXPECT_NE(item->rtti(), evplot::QwtPlotItem::Rtti_PlotMarker);
    // Moves after that reach nothing that is gone.
    send(*w, QEvent::MouseMove, at(*w, 1, 50));
}

TEST_F(TrackingTest, AllCurvesRowsReportPointsAndReport)
{
    auto w = openImported();
    ASSERT_EQ(P::curveCount(*w), 3);
    QAction *action = MainWindowProbe::ui(*w)->actionMouseTrackingAll;
    T::allWinPos(*w) = QPoint(0, 0);
    action->setChecked(true);
    ASSERT_EQ(T::markers(*w).size(), 3);
    EXPECT_TRUE(T::plotAllAction(*w)->isChecked());
    ASSERT_NE(T::allDialog(*w), nullptr);
    for (int c = 1; c <= 6; ++c)
        EXPECT_EQ(T::column(*w, c).size(), 3) << c;
    EXPECT_FALSE(T::exportButton(*w)->isEnabled());
    EXPECT_FALSE(T::clearButton(*w)->isEnabled());

    // Opening it again replaces the dialog: the old one goes.
    QPointer<QDialog> old = T::allDialog(*w);
    action->setChecked(false);
    action->setChecked(true);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    ASSERT_NE(T::allDialog(*w), nullptr);
    EXPECT_EQ(T::markers(*w).size(), 3);

    // One move fills every row.
    send(*w, QEvent::MouseMove, at(*w, 0, 200));
    for (int k = 0; k < 3; ++k) {
        const QPointF s = P::curves(*w).at(k)->sample(200);
        EXPECT_EQ(T::column(*w, 1)[k]->text(), P::curves(*w).at(k)->title().text());
        EXPECT_EQ(T::column(*w, 3)[k]->text(), formatAbsoluteTime(s.x())) << k;
        const std::vector<int> &codes = w->plotView()->curveRangeCodes(k);
        EXPECT_EQ(T::column(*w, 6)[k]->text(), codes.size() > 200 ? rangeText(codes[200]) : QStringLiteral("---"));
        EXPECT_EQ(T::column(*w, 5)[k]->text(), QString::number(P::levels(*w).at(k)));
    }
    EXPECT_EQ(T::column(*w, 4)[0]->text(), QString::asprintf("%f A", P::curves(*w).at(0)->sample(200).y()));
    EXPECT_EQ(T::column(*w, 4)[2]->text(),
              QString::asprintf("%f ", P::curves(*w).at(2)->sample(200).y()) + QString::fromLatin1("\xb0" "C"));

    // Two clicks: six points, last curve first; the plot shows 1 and 2.
    clickAt(*w, at(*w, 0, 200));
    clickAt(*w, at(*w, 0, 300));
    EXPECT_EQ(T::pointIndexes(*w), (QVector<int>{2, 1, 0, 2, 1, 0}));
    EXPECT_EQ(T::pointTimes(*w)[2], formatAbsoluteTime(P::curves(*w).at(0)->sample(200).x()));
    // The report takes the value as its row shows it.
    EXPECT_EQ(T::pointValues(*w)[5], QString::asprintf("%f A", P::curves(*w).at(0)->sample(300).y()));
    EXPECT_TRUE(T::exportButton(*w)->isEnabled());
    EXPECT_TRUE(T::clearButton(*w)->isEnabled());
    MarkerAll *first = T::markers(*w).first();
    ASSERT_EQ(first->reportMarkerCount(), 2);
    EXPECT_EQ(first->reportMarker(1)->label().text(), QStringLiteral("2"));

    // The report: an OpenDocument file, FILE_EXPORTED, the report line back.
    QTemporaryDir out;
    const QString odt = out.filePath(QStringLiteral("marks"));
    w->analysisTools()->setReportFileChooser([&](const QString &) { return odt; });
    QTest::mouseClick(T::exportButton(*w), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(QFile::exists(odt + QStringLiteral(".odt")));
    ASSERT_FALSE(boxes.seen.isEmpty());
    EXPECT_TRUE(boxes.seen.last().contains(translateText(QStringLiteral("Tk:Evrin-Viewer:FILE_EXPORTED"))));
    EXPECT_NE(first->reportLine(), nullptr);

    // ".docx" without an office suite: a clear box and no file.
    struct NoSuite : platform::WordProcessor
    {
        bool isAvailable() const override { return false; }
        bool convert(const QString &, const QString &, const QString &, QString *) override { return false; }
    } noSuite;
    platform::setWordProcessor(&noSuite);
    const QString docx = out.filePath(QStringLiteral("marks.docx"));
    w->analysisTools()->setReportFileChooser([&](const QString &) { return docx; });
    QTest::mouseClick(T::exportButton(*w), Qt::LeftButton);
    platform::setWordProcessor(nullptr);
    EXPECT_FALSE(QFile::exists(docx));
    EXPECT_TRUE(boxes.seen.last().contains(translateText(QStringLiteral("Tk:Evrin-Viewer:REPORT_WORD_NOT_AVAILABLE"))));

    // Cancelling the file dialog changes nothing. It offers the last report
    // that was written, not the one that failed.
    const int seen = boxes.seen.size();
    QString offered;
    w->analysisTools()->setReportFileChooser([&](const QString &start) {
        offered = start;
        return QString();
    });
    QTest::mouseClick(T::exportButton(*w), Qt::LeftButton);
    EXPECT_EQ(boxes.seen.size(), seen);
    EXPECT_EQ(offered, odt);
    // The program's own dialog is named after the command.
    w->analysisTools()->setReportFileChooser(nullptr);
    QString title;
    QTimer::singleShot(50, [&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<QFileDialog *>(top); d && d->isVisible()) {
                title = d->windowTitle();
                d->reject();
            }
        }
    });
    QTest::mouseClick(T::exportButton(*w), Qt::LeftButton);
    EXPECT_EQ(title, translateText(QStringLiteral("Tk:Evrin-Viewer:EXPORT_REPORT")));
    EXPECT_EQ(boxes.seen.size(), seen);

    // Clear: the points, the numbered markers and both buttons.
    QTest::mouseClick(T::clearButton(*w), Qt::LeftButton);
    EXPECT_TRUE(T::pointIndexes(*w).isEmpty());
    EXPECT_EQ(first->reportMarkerCount(), 0);
    EXPECT_FALSE(T::exportButton(*w)->isEnabled());
    EXPECT_FALSE(T::clearButton(*w)->isEnabled());

    // Off, one curve fewer, on again: one row per curve now.
    action->setChecked(false);
    EXPECT_TRUE(T::markers(*w).isEmpty());
    EXPECT_EQ(T::allDialog(*w), nullptr);
    EXPECT_TRUE(T::column(*w, 1).isEmpty());
    T::setCheckedAxes(*w, {2});
    T::deleteCurves(*w);
    ASSERT_EQ(P::curveCount(*w), 2);
    action->setChecked(true);
    EXPECT_EQ(T::markers(*w).size(), 2);
    for (int c = 1; c <= 6; ++c)
        EXPECT_EQ(T::column(*w, c).size(), 2) << c;

    // Deleting a curve while on rebuilds the rows; the dialog's close ends it.
    T::setCheckedAxes(*w, {0});
    T::deleteCurves(*w);
    ASSERT_EQ(P::curveCount(*w), 1);
    EXPECT_EQ(T::markers(*w).size(), 1);
    EXPECT_TRUE(T::markers(*w).first()->reportMode());
    clickAt(*w, at(*w, 0, 10));
    EXPECT_EQ(T::pointIndexes(*w), QVector<int>{0});
    T::allDialog(*w)->close();
    QApplication::processEvents();
    EXPECT_FALSE(action->isChecked());
    EXPECT_TRUE(T::markers(*w).isEmpty());
    send(*w, QEvent::MouseMove, at(*w, 0, 50));
}

TEST_F(TrackingTest, WindowClosedWithBothTrackingsOn)
{
    auto w = openImported();
    ASSERT_EQ(P::curveCount(*w), 3);
    T::setCheckedAxes(*w, {2});
    MainWindowProbe::ui(*w)->actionMouseTracking->setChecked(true);
    MainWindowProbe::ui(*w)->actionMouseTrackingAll->setChecked(true);
    clickAt(*w, at(*w, 2, 100));
    EXPECT_EQ(T::pointIndexes(*w).size(), 3);
    EXPECT_EQ(T::oneLabels(*w)[0], formatAbsoluteTime(P::curves(*w).at(2)->sample(100).x()));
    // Closing the view with everything on leaves nothing behind to crash on.
    P::dock(*w)->close();
    QApplication::processEvents();
    send(*w, QEvent::MouseMove, at(*w, 2, 120));
    w.reset();
}

TEST_F(TrackingTest, SwitchedOffTrackingLeavesNoLineOnThePlot)
{
    auto w = openImported();
    ASSERT_EQ(P::curveCount(*w), 3);
    auto lines = [&] {
        int n = 0;
        for (const evplot::QwtPlotItem *item : P::plot(*w)->itemList())
            n += item->rtti() == evplot::QwtPlotItem::Rtti_PlotMarker ? 1 : 0;
        for (const CursorLine *line : canvas(*w)->findChildren<CursorLine *>())
            n += line->isVisible() ? 1 : 0;
        return n;
    };
    struct Way
    {
        const char *what;
        std::function<void(bool)> turn;
    };
    Ui_MainWindow *ui = MainWindowProbe::ui(*w);
    const Way ways[] = {
        {"the toolbar action", [&](bool on) { ui->actionMouseTracking->setChecked(on); }},
        {"the plot's context action",
         [&](bool on) {
             QAction *a = PlotViewProbe::tracking(*w)->menuOne();
             a->setChecked(on);
             ui->actionMouseTracking->setChecked(a->isChecked());
         }},
    };
    for (const Way &way : ways) {
        T::setCheckedAxes(*w, {1});
        way.turn(true);
        ASSERT_NE(T::marker(*w), nullptr) << way.what;
        clickAt(*w, at(*w, 1, 100));
        clickAt(*w, at(*w, 1, 300));
        EXPECT_EQ(T::marker(*w)->fixedMarkerCount(), 2) << way.what;
        EXPECT_GE(lines(), 2) << way.what;
        way.turn(false);
        QApplication::processEvents();
        EXPECT_EQ(T::marker(*w), nullptr) << way.what;
        EXPECT_EQ(lines(), 0) << way.what;
    }

    // All curves: the report points' numbered lines go with the tool.
    ui->actionMouseTrackingAll->setChecked(true);
    clickAt(*w, at(*w, 0, 100));
    clickAt(*w, at(*w, 0, 200));
    ASSERT_EQ(T::markers(*w).first()->reportMarkerCount(), 2);
    EXPECT_GE(lines(), 2);
    ui->actionMouseTrackingAll->setChecked(false);
    QApplication::processEvents();
    EXPECT_TRUE(T::markers(*w).isEmpty());
    EXPECT_EQ(lines(), 0);
}

// With no place of their own the measurement dialogs open beside the canvas
// where the screen leaves room, not over it where the next click meant for
// the plot would land; shown at once, and on the screen.
TEST_F(TrackingTest, DialogsWithoutAPlaceOpenBesideTheCanvas)
{
    auto w = openImported();
    ASSERT_EQ(P::curveCount(*w), 3);
    // A small window with its canvas at the screen's left edge leaves room on its right.
    w->resize(520, 560);
    waitForLayout();
    w->move(w->pos() - QPoint(canvas(*w)->mapToGlobal(QPoint(0, 0)).x(), 0));
    waitForLayout();
    // The dialogs keep room for their values (all curves' is some 800 px
    // wide then): a screen of 1920 px, wider than the test platform's own.
    const QRect screen(0, 0, 1920, 1080);
    placementroom::setRoom([screen](const QWidget *) { return screen; });
    struct RoomBack
    {
        ~RoomBack() { placementroom::setRoom({}); }
    } roomBack;
    const QRect plotArea(canvas(*w)->mapToGlobal(QPoint(0, 0)), canvas(*w)->size());
    T::setCheckedAxes(*w, {0});
    MeanProbe::setPause(*w, 0);
    MainWindowProbe::ui(*w)->actionMean->setEnabled(true);

    struct Case
    {
        const char *name;
        std::function<QDialog *()> open;
    };
    const Case cases[] = {
        {"one curve",
         [&] {
             MainWindowProbe::ui(*w)->actionMouseTracking->setChecked(true);
             return T::oneDialog(*w);
         }},
        {"all curves",
         [&] {
             MainWindowProbe::ui(*w)->actionMouseTrackingAll->setChecked(true);
             return T::allDialog(*w);
         }},
        {"mean and delta",
         [&] {
             MainWindowProbe::ui(*w)->actionMean->trigger();
             return MeanProbe::dialog(*w);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDialog *dialog = c.open();
        QApplication::processEvents();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->isVisible());
        const QRect frame = dialog->frameGeometry();
        ASSERT_LE(frame.width(), screen.right() - plotArea.right()) << "no room on the right: " << plotArea.x() << "+" << plotArea.width();
        EXPECT_FALSE(frame.intersects(plotArea));
        EXPECT_TRUE(screen.contains(frame));
        dialog->close();
        QApplication::processEvents();
    }
}
