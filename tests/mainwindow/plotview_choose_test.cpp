// A recording of more than eight channels asks which to show.
#include "plotview_fixture.h"

#include <QCheckBox>

namespace {

using P = PlotViewProbe;

} // namespace

TEST_F(PlotViewTest, MoreThanEightChannelsAskWhichToShow)
{
    std::vector<WrittenRecording::Channel> channels;
    for (int c = 0; c < 9; ++c)
        channels.push_back({c, 100});
    const QString record = makeRecording(QStringLiteral("rec"), channels);
    auto w = startWithView();
    MessageBoxCloser closer;

    // Nine ticked: refused with a warning, the dialog stays; one less: shown.
    whenChooseDialogShows([&](QDialog *dialog) {
        const QList<QCheckBox *> boxes = dialog->findChildren<QCheckBox *>();
        ASSERT_EQ(boxes.size(), 9);
        for (QCheckBox *b : boxes)
            b->setChecked(true);
        auto *confirm = dialog->findChild<QPushButton *>(QStringLiteral("confirmButton"));
        confirm->click();
        EXPECT_TRUE(dialog->isVisible());
        boxes[2]->setChecked(false);
        confirm->click();
    });
    w->plotView()->openRecordInPlot(record);
    EXPECT_EQ(closer.seen.size(), 1);
    EXPECT_EQ(P::curveCount(*w), 8);
    EXPECT_EQ(P::channels(*w), (QList<int>{0, 1, 3, 4, 5, 6, 7, 8}));

    // Cancelled: an empty plot; the next open of any recording is not blocked.
    QFile::remove(QFileInfo(record).absolutePath() + QStringLiteral("/Config.ini"));
    const QString other = makeRecording(QStringLiteral("other"), channels);
    whenChooseDialogShows([](QDialog *dialog) {
        dialog->findChild<QPushButton *>(QStringLiteral("cancelButton"))->click();
    });
    w->plotView()->openRecordInPlot(other);
    EXPECT_EQ(P::curveCount(*w), 0);
    const QString small = makeRecording(QStringLiteral("small"), {{0, 100}, {1, 100}});
    w->plotView()->openRecordInPlot(small);
    EXPECT_EQ(P::curveCount(*w), 2);
}

TEST_F(PlotViewTest, WheelOnACurvesYAxisStoresItsRangeAfterThePause)
{
    const QString record = makeRecording(QStringLiteral("rec"), {{0, 300}, {1, 300}});
    auto w = startWithView();
    w->plotView()->openRecordInPlot(record);
    P::setDeferral(*w, 100);
    QWidget *yAxis = P::plot(*w)->axisWidget(1);
    const double before = P::config(*w)->channelYMax(1);
    for (int i = 0; i < 3; ++i)
        wheel(yAxis, -120);
    const double shown = axisUpper(*w, 1);
    EXPECT_NE(shown, before);
    EXPECT_DOUBLE_EQ(P::config(*w)->channelYMax(1), before) << "stored before the pause";
    ASSERT_TRUE(waitFor([&] { return P::config(*w)->channelYMax(1) == shown; }, 120000));
    // The time axis and the other curve's axis are untouched.
    EXPECT_DOUBLE_EQ(P::config(*w)->channelYMax(0), axisUpper(*w, 0));
    // A right-button release on the y axis arms the same store.
    P::plot(*w)->setAxisScale(1, -50, 50);
    P::plot(*w)->replot();
    mouse(yAxis, QEvent::MouseButtonRelease, QPoint(5, 5), Qt::RightButton, Qt::NoButton);
    ASSERT_TRUE(waitFor([&] { return P::config(*w)->channelYMax(1) == 50.0; }, 120000));
}
