// The markers of the tools (one-curve and all-curves tracking, mean and
// delta) never outlive the curves they ride on: however a tool's dialog
// ended, and whatever replaced the view's curves, a mouse over the canvas
// afterwards finds only markers on curves the view shows. Run under the
// sanitizers, a marker left on a deleted curve is a use after free.
#include "toolframe.h"

#include "analysis/markerallmean.h"
#include "analysis/markers.h"
#include "plot/curvedeletion.h"
#include "plot/framework/plotcurve.h"
#include "recording/loading/recordingfolder.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

using analysistest::ImportedRecording;

namespace {

enum class Tool { TrackOne, TrackAll, Mean };
enum class Ending { CloseButton, Escape, ToggledOff, LeftOpen };
enum class Replacement { OtherRecording, ImportIntoNewFolder, ReloadAfterOutsideChange, DeleteMarkedCurve };

const char *name(Tool t)
{
    const char *names[] = {"one-curve tracking", "all-curves tracking", "mean/delta"};
    return names[int(t)];
}
const char *name(Ending e)
{
    const char *names[] = {"close button", "Escape", "command again", "left open"};
    return names[int(e)];
}
const char *name(Replacement r)
{
    const char *names[] = {"another recording opened", "import into a new folder", "reload after a change outside",
                           "marked curve deleted"};
    return names[int(r)];
}

// Rows of a voltage and a temperature, one a second.
QByteArray table(int rows, int offset)
{
    QByteArray t = "Time;Voltage;Temperature\n";
    for (int i = 0; i < rows; ++i)
        t += QByteArray::number(i) + ";" + QByteArray::number(offset + i % 9) + ";" + QByteArray::number(20 + i % 4)
             + "\n";
    return t;
}

bool waitUntil(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 60000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Another recording in the folder's place, as another window's import
// leaves it: its files renamed in, the index last.
void replaceBehind(const QString &folder, const QString &from)
{
    for (const QString &file : QDir(folder).entryList(QDir::Files))
        ASSERT_TRUE(QFile::remove(folder + QLatin1Char('/') + file));
    QStringList names = QDir(from).entryList(QDir::Files);
    names.removeAll(QStringLiteral("Record.dat"));
    names.append(QStringLiteral("Record.dat"));
    for (const QString &file : names)
        ASSERT_TRUE(QFile::rename(from + QLatin1Char('/') + file, folder + QLatin1Char('/') + file));
}

class MarkerLifetime : public ::testing::Test
{
protected:
    void SetUp() override { markerclock::setClock([this] { return now; }); }
    void TearDown() override { markerclock::setClock({}); }

    QString indexOf(const ImportedRecording &r) const { return r.folder.path() + QStringLiteral("/Record.dat"); }

    QDialog *dialogOf(Tool tool) const
    {
        switch (tool) {
        case Tool::TrackOne:
            return frame.tools->trackOneDialog();
        case Tool::TrackAll:
            return frame.tools->trackAllDialog();
        case Tool::Mean:
            return frame.tools->meanDialog();
        }
        return nullptr;
    }

    void start(Tool tool)
    {
        switch (tool) {
        case Tool::TrackOne:
            frame.oneAction()->setChecked(true);
            break;
        case Tool::TrackAll:
            frame.allAction()->setChecked(true);
            break;
        case Tool::Mean:
            frame.mean->trigger();
            break;
        }
        ToolFrame::settle();
    }

    void end(Tool tool, Ending ending)
    {
        QDialog *dialog = dialogOf(tool);
        ASSERT_NE(dialog, nullptr);
        switch (ending) {
        case Ending::CloseButton: {
            // The way the window system's close button reaches the dialog.
            ASSERT_NE(dialog->windowHandle(), nullptr);
            QCloseEvent close;
            QApplication::sendEvent(dialog->windowHandle(), &close);
            break;
        }
        case Ending::Escape:
            QTest::keyClick(dialog, Qt::Key_Escape);
            break;
        case Ending::ToggledOff:
            if (tool == Tool::Mean)
                frame.mean->trigger(); // the dialog anew, the old markers gone
            else
                (tool == Tool::TrackOne ? frame.oneAction() : frame.allAction())->setChecked(false);
            break;
        case Ending::LeftOpen:
            break;
        }
        ToolFrame::settle();
    }

    void replace(Replacement replacement)
    {
        BoxAnswerer answerer; // the note of the change outside, the question of the files
        switch (replacement) {
        case Replacement::OtherRecording:
            frame.open(indexOf(other));
            break;
        case Replacement::ImportIntoNewFolder:
            frame.view->recordingImported(RecordingFolder::ofFolder(imported.folder.path()));
            ToolFrame::settle();
            break;
        case Replacement::ReloadAfterOutsideChange: {
            QSignalSpy replaced(frame.recording, &OpenRecording::replacedElsewhere);
            const std::size_t samples = PlotViewProbe::table(*frame.view).curve(0)->dataSize();
            replaceBehind(shown->folder.path(), outside->folder.path());
            const evplot::QwtPlot *p = frame.plot();
            const double lower = p->axisScaleDiv(evplot::kTimeAxis)->lowerBound();
            const double upper = p->axisScaleDiv(evplot::kTimeAxis)->upperBound();
            // A wheel step's reload, on the middle third.
            frame.view->reloadVisiblePoints(lower + (upper - lower) / 3, upper - (upper - lower) / 3, lower, upper);
            ASSERT_TRUE(waitUntil([&] { return replaced.count() > 0; }));
            // The view shows what is there now: half the samples.
            ASSERT_TRUE(waitUntil([&] {
                const CurveTable &curves = PlotViewProbe::table(*frame.view);
                return curves.count() == 2 && curves.curve(0)->dataSize() > 0 && curves.curve(0)->dataSize() < samples;
            }));
            ToolFrame::settle();
            break;
        }
        case Replacement::DeleteMarkedCurve:
            frame.checkCurve(0);
            frame.view->curveDeletion()->deleteCheckedCurves();
            ToolFrame::settle();
            ASSERT_EQ(PlotViewProbe::table(*frame.view).count(), 1);
            break;
        }
    }

    // Moves, clicks and wheel steps across the canvas, as a user's mouse.
    void mouseOverCanvas()
    {
        QWidget *canvas = frame.canvas();
        ASSERT_NE(canvas, nullptr);
        for (int k = 1; k < 8; ++k) {
            const QPoint pos(canvas->width() * k / 8, canvas->height() / 2);
            QMouseEvent move(QEvent::MouseMove, pos, canvas->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QApplication::sendEvent(canvas, &move);
            if (k % 3 == 0) {
                QMouseEvent press(QEvent::MouseButtonPress, pos, canvas->mapToGlobal(pos), Qt::LeftButton,
                                  Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(canvas, &press);
                now += 50;
                QMouseEvent release(QEvent::MouseButtonRelease, pos, canvas->mapToGlobal(pos), Qt::LeftButton,
                                    Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(canvas, &release);
                ToolFrame::settle(); // a second mean click may ask for a message
            }
        }
    }

    // The clicks of a started tool: the fixed lines a user leaves behind.
    void twoClicks() { mouseOverCanvas(); }

    QList<MarkerDot *> markersOnCanvas() const { return frame.canvas()->findChildren<MarkerDot *>(); }
    int lineItems() const
    {
        int n = 0;
        for (const evplot::QwtPlotItem *item : frame.plot()->itemList())
            n += item->rtti() == evplot::QwtPlotItem::Rtti_PlotMarker ? 1 : 0;
        return n;
    }
    // Every marker left rides on a curve the view shows now.
    void expectMarkersOnShownCurves(const std::string &where) const
    {
        const QList<evplot::QwtPlotCurve *> shownCurves = PlotViewProbe::table(*frame.view).curves();
        for (const MarkerDot *marker : markersOnCanvas())
            EXPECT_TRUE(marker->curve() && shownCurves.contains(marker->curve())) << where;
    }

    // The reload replaces the shown folder by the outside one: each case
    // has its own two; those of the cases before stay until the end.
    ImportedRecording *shown = nullptr;
    ImportedRecording *outside = nullptr;
    std::vector<std::unique_ptr<ImportedRecording>> kept;
    ImportedRecording other{table(500, 3)};
    ImportedRecording imported{table(400, 5)};
    ToolFrame frame;
    qint64 now = 1000;
};

} // namespace

TEST_F(MarkerLifetime, NoMarkerOutlivesItsCurveHoweverTheToolEndedAndWhateverReplacedTheCurves)
{
    BoxAnswerer answerer; // the mean's note when a click starts no interval
    for (Tool tool : {Tool::TrackOne, Tool::TrackAll, Tool::Mean}) {
        for (Ending ending : {Ending::CloseButton, Ending::Escape, Ending::ToggledOff, Ending::LeftOpen}) {
            for (Replacement replacement : {Replacement::OtherRecording, Replacement::ImportIntoNewFolder,
                                            Replacement::ReloadAfterOutsideChange, Replacement::DeleteMarkedCurve}) {
                const std::string where =
                    std::string(name(tool)) + ", " + name(ending) + ", then " + name(replacement);
                SCOPED_TRACE(where);
                kept.push_back(std::make_unique<ImportedRecording>(table(600, 1)));
                shown = kept.back().get();
                kept.push_back(std::make_unique<ImportedRecording>(table(300, 7)));
                outside = kept.back().get();
                frame.open(indexOf(*shown));
                ASSERT_EQ(PlotViewProbe::table(*frame.view).count(), 2);
                frame.checkCurve(0);

                start(tool);
                ASSERT_NE(dialogOf(tool), nullptr);
                EXPECT_TRUE(dialogOf(tool)->isVisible());
                EXPECT_FALSE(markersOnCanvas().isEmpty());
                twoClicks();
                EXPECT_EQ(lineItems(), 2);

                end(tool, ending);
                const bool ended = ending == Ending::CloseButton || ending == Ending::Escape
                                   || (ending == Ending::ToggledOff && tool != Tool::Mean);
                if (ended) {
                    // As Escape does: the tool is off, its markers and lines gone.
                    EXPECT_TRUE(markersOnCanvas().isEmpty());
                    EXPECT_EQ(lineItems(), 0);
                    EXPECT_FALSE(frame.oneAction()->isChecked());
                    EXPECT_FALSE(frame.allAction()->isChecked());
                    EXPECT_FALSE(frame.tools->meanDialogOpen());
                    EXPECT_TRUE(!dialogOf(tool) || !dialogOf(tool)->isVisible());
                } else if (ending == Ending::ToggledOff) {
                    // The mean dialog anew: the old interval's lines went with its markers.
                    EXPECT_EQ(lineItems(), 0);
                    EXPECT_EQ(markersOnCanvas().size(), 2);
                }

                replace(replacement);
                // No line of the old curves stands on the canvas.
                EXPECT_EQ(lineItems(), 0);
                expectMarkersOnShownCurves(where);
                mouseOverCanvas();
                expectMarkersOnShownCurves(where);

                if (ended) {
                    EXPECT_TRUE(markersOnCanvas().isEmpty());
                } else if (tool == Tool::Mean) {
                    // The open dialog is made anew for the curves shown now.
                    EXPECT_TRUE(frame.tools->meanDialogOpen());
                    ASSERT_NE(frame.tools->meanDialog(), nullptr);
                    EXPECT_TRUE(frame.tools->meanDialog()->isVisible());
                    EXPECT_EQ(markersOnCanvas().size(), PlotViewProbe::table(*frame.view).count());
                } else if (tool == Tool::TrackAll && replacement == Replacement::DeleteMarkedCurve) {
                    // Tracking of all curves goes on with the curve that stays.
                    EXPECT_TRUE(frame.allAction()->isChecked());
                    EXPECT_EQ(markersOnCanvas().size(), 1);
                } else {
                    // Tracking ends with the curves it tracked.
                    EXPECT_TRUE(markersOnCanvas().isEmpty());
                    EXPECT_FALSE(frame.oneAction()->isChecked());
                    EXPECT_FALSE(frame.allAction()->isChecked());
                }

                // The next case starts with every tool off.
                frame.oneAction()->setChecked(false);
                frame.allAction()->setChecked(false);
                if (QDialog *mean = frame.tools->meanDialog())
                    mean->close();
                ToolFrame::settle();
                EXPECT_TRUE(markersOnCanvas().isEmpty());
            }
        }
    }
}

// A marker whose curve the plot no longer holds moves nothing and clicks on
// nothing, whoever deleted the curve.
TEST_F(MarkerLifetime, AMarkerOnADeletedCurveLeavesTheCanvasAtTheNextMove)
{
    frame.open(indexOf(other));
    ASSERT_EQ(PlotViewProbe::table(*frame.view).count(), 2);
    auto *curve = new evplot::QwtPlotCurve(QStringLiteral("gone"));
    curve->setSamples(QVector<double>{0, 1, 2}, QVector<double>{1, 2, 3});
    curve->attach(frame.plot());
    MarkerAllMean marker(curve, true);
    marker.setCanvas(frame.canvas());
    marker.setEnabled(true);
    EXPECT_EQ(marker.curve(), curve);
    EXPECT_TRUE(marker.canReport());
    delete curve;
    EXPECT_EQ(marker.curve(), nullptr);
    EXPECT_FALSE(marker.canReport());
    mouseOverCanvas();
    EXPECT_FALSE(marker.isVisible());
    EXPECT_EQ(marker.clickCount(), 0);
    EXPECT_EQ(lineItems(), 0);
}
