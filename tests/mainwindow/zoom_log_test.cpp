// The action log's zoom lines: a band dragged on the canvas and the step
// back are zooms as the wheel's are, written when ZoomLogOn is set and only then.
#include "plotview_fixture.h"

namespace {

using P = PlotViewProbe;

class ZoomLogTest : public PlotViewTest
{
protected:
    // A band dragged over the plot, then one step back; the log of the run.
    QString zoomInAndBack(const char *zoomLogOn)
    {
        writeIni(withSetting(withSetting(shippedIni(), "LogOn", "1"), "ZoomLogOn", zoomLogOn));
        const QString record = makeRecording(QStringLiteral("rec"), {{0, 20000}});
        auto w = startWithView();
        w->plotView()->openRecordInPlot(record);
        settle();
        evplot::QwtPlotCanvas *canvas = P::plot(*w)->canvas();
        const int x1 = int(P::plot(*w)->transform(20, WrittenRecording::kBase + 50.0));
        const int x2 = int(P::plot(*w)->transform(20, WrittenRecording::kBase + 60.0));
        drag(canvas, QPoint(x1, 30), QPoint(x2, canvas->height() - 30), Qt::LeftButton);
        settle();
        EXPECT_EQ(P::historyStarts(*w).size(), 1);
        mouse(canvas, QEvent::MouseButtonPress, QPoint(60, 60), Qt::RightButton, Qt::RightButton);
        mouse(canvas, QEvent::MouseButtonRelease, QPoint(60, 60), Qt::RightButton, Qt::NoButton);
        settle();
        EXPECT_TRUE(P::historyStarts(*w).isEmpty());
        w.reset(); // the log is complete once closed
        return actionLogText();
    }
};

} // namespace

TEST_F(ZoomLogTest, ABandAndTheStepBackAreLoggedAsZooms)
{
    const QString log = zoomInAndBack("1");
    EXPECT_EQ(log.count(QStringLiteral("ZOOM_IN:      [Zoom-in to a band. StartPointScreen: ")), 1) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("ZOOM_OUT:     [Zoom-out to the former view.] \r\n")), 1) << log.toStdString();
    // Every line ends, the closing banner too.
    EXPECT_TRUE(log.endsWith(QStringLiteral("--------------------- Ending Log File ---------------------\r\n")));
}

TEST_F(ZoomLogTest, WithoutZoomLogOnNoZoomLine)
{
    const QString log = zoomInAndBack("0");
    EXPECT_FALSE(log.contains(QStringLiteral("ZOOM_"))) << log.toStdString();
    EXPECT_TRUE(log.startsWith(QStringLiteral("-------------------- Starting Log File --------------------\r\n")));
}
