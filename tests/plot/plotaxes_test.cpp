#include "plot/plotaxes.h"

#include "plot/curvetable.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotzoomer.h"
#include "plot/graphicconfig.h"
#include "tools_plotfixture.h"

#include <QAction>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace {

struct PlotAxesTest;

// The fixture's plot, curves and stored view, as a view would hand them over.
class Host : public PlotAxesHost
{
public:
    explicit Host(PlotAxesTest &test)
        : t(test)
    {
    }

    evplot::QwtPlot *plot() const override;
    const CurveTable &curves() const override;
    const GraphicConfig *storedView() const override;
    void storeYRange(int channel, double lower, double upper) override;
    QString channelColor(int) const override { return QStringLiteral("#00FF00"); }
    bool openHelpFile(const QString &) const override { return false; }
    QAction *enableAllYAxes() const override;
    QObject *timeAxisFilter() const override { return nullptr; }

private:
    PlotAxesTest &t;
};

// Curve 0 is read from channel 4's files, curve 1 calculated in memory; the
// stored view holds a record for channel 4 and one for channel 7.
struct PlotAxesTest : ::testing::Test
{
    toolstest::ShownPlot shown;
    CurveTable curves;
    QTemporaryDir dir;
    GraphicConfig stored{dir.path()};
    QAction enableAll;
    std::unique_ptr<PlotAxes> axes;

    PlotAxesTest()
    {
        stored.initialise(2, {4, 7}, {0, 0}, {QStringLiteral("U"), QStringLiteral("P")}, QStringLiteral("g"),
                          {QStringLiteral("#0000FF"), QStringLiteral("#FF0000")});
        stored.setChannelYRange(4, 0.0, 1.0);
        stored.setChannelYRange(7, 0.0, 1.0);
        addCurve(4, false, {2.0, 6.0, -3.0});
        addCurve(7, true, {1.0, 1.0, 1.0});
        enableAll.setCheckable(true);
        axes = std::make_unique<PlotAxes>(std::make_unique<Host>(*this));
        shown.plot->setAxisScale(evplot::kTimeAxis, 0.0, 10.0);
        shown.replot();
    }

    // The scales as the commands read them: after a replot, as on screen.
    void scale(int axis, double lower, double upper)
    {
        shown.scale(axis, lower, upper);
        shown.replot();
    }

    void addCurve(int channel, bool calculated, const QVector<double> &ys)
    {
        auto *c = new evplot::QwtPlotCurve(QStringLiteral("c%1").arg(channel));
        c->setSamples(QVector<double>{1.0, 2.0, 3.0}, ys);
        const int axis = curves.count();
        c->setAxes(evplot::kTimeAxis, axis);
        c->attach(shown.plot.get());
        CurveRecord record;
        record.curve = c;
        record.channel = channel;
        record.temporary = calculated;
        curves.append(record);
        shown.scale(axis, 0.0, 1.0);
    }
};

evplot::QwtPlot *Host::plot() const
{
    return t.shown.plot.get();
}

const CurveTable &Host::curves() const
{
    return t.curves;
}

const GraphicConfig *Host::storedView() const
{
    return &t.stored;
}

void Host::storeYRange(int channel, double lower, double upper)
{
    t.stored.setChannelYRange(channel, lower, upper);
}

QAction *Host::enableAllYAxes() const
{
    return &t.enableAll;
}

// The stored view keeps the ranges of the recording's channels only: a
// calculated curve's axis changes on screen but never another channel's record.
TEST_F(PlotAxesTest, YAxisCommandsStoreTheRangesOfFileCurvesOnly)
{
    scale(0, -2.0, 7.0);
    axes->makeYAxisSymmetric(0);
    EXPECT_DOUBLE_EQ(shown.lower(0), -7.0);
    EXPECT_DOUBLE_EQ(shown.upper(0), 7.0);
    EXPECT_DOUBLE_EQ(stored.channelYMin(0), -7.0);
    EXPECT_DOUBLE_EQ(stored.channelYMax(0), 7.0);

    scale(1, -1.0, 4.0);
    axes->makeYAxisSymmetric(1);
    EXPECT_DOUBLE_EQ(shown.upper(1), 4.0);
    EXPECT_DOUBLE_EQ(stored.channelYMax(1), 1.0);

    axes->rescaleYAxisToVisibleData(0);
    EXPECT_DOUBLE_EQ(shown.lower(0), -3.0);
    EXPECT_DOUBLE_EQ(shown.upper(0), 6.0);
    EXPECT_DOUBLE_EQ(stored.channelYMin(0), -3.0);

    // A flat curve gets 5 either side; the calculated one stays unstored.
    axes->fitYAxesToCurves();
    shown.replot();
    EXPECT_DOUBLE_EQ(shown.lower(1), -4.0);
    EXPECT_DOUBLE_EQ(shown.upper(1), 6.0);
    EXPECT_DOUBLE_EQ(stored.channelYMin(1), 0.0);
    EXPECT_DOUBLE_EQ(stored.channelYMax(1), 1.0);

    scale(0, 10.0, 20.0);
    scale(1, 30.0, 40.0);
    axes->yWasModified();
    EXPECT_DOUBLE_EQ(stored.channelYMax(0), 20.0);
    EXPECT_DOUBLE_EQ(stored.channelYMax(1), 1.0);
}

TEST_F(PlotAxesTest, NoVisibleSampleLeavesTheAxisAsItIs)
{
    scale(evplot::kTimeAxis, 5.0, 10.0);
    scale(0, -2.0, 7.0);
    axes->rescaleYAxisToVisibleData(0);
    EXPECT_DOUBLE_EQ(shown.lower(0), -2.0);
    EXPECT_DOUBLE_EQ(shown.upper(0), 7.0);
    // Out of range axes are refused, not read.
    axes->rescaleYAxisToVisibleData(2);
    axes->makeYAxisSymmetric(-1);
    EXPECT_DOUBLE_EQ(stored.channelYMax(0), 1.0);
}

// With the switch off only the checked axes show; with it on the list is kept
// and the hide button hides and shows them all.
TEST_F(PlotAxesTest, LegendChoiceSwitchAndHideButton)
{
    QPushButton *button = axes->createScaleToggleButton();
    std::unique_ptr<QPushButton> owner(button);
    QSignalSpy chosen(axes.get(), &PlotAxes::yAxisChosen);

    axes->on_actionEnableAllYAxes_toggled(false);
    EXPECT_FALSE(shown.plot->axisEnabled(0));
    EXPECT_FALSE(shown.plot->axisEnabled(1));
    EXPECT_FALSE(button->isEnabled());
    axes->enableScaleToggle();
    EXPECT_FALSE(button->isEnabled());

    axes->chooseYAxis(curves.curve(1), true);
    axes->chooseYAxis(curves.curve(1), true);
    EXPECT_TRUE(shown.plot->axisEnabled(1));
    EXPECT_FALSE(shown.plot->axisEnabled(0));
    EXPECT_EQ(axes->checkedYAxes(), QList<int>{1});
    axes->chooseYAxis(curves.curve(1), false);
    EXPECT_FALSE(shown.plot->axisEnabled(1));
    EXPECT_TRUE(axes->checkedYAxes().isEmpty());
    ASSERT_EQ(chosen.size(), 3);
    EXPECT_FALSE(chosen.last().at(0).toBool());

    axes->chooseYAxis(curves.curve(0), true);
    axes->on_actionEnableAllYAxes_toggled(true);
    EXPECT_TRUE(shown.plot->axisEnabled(1));
    EXPECT_TRUE(button->isEnabled());
    axes->chooseYAxis(curves.curve(0), false);
    EXPECT_TRUE(shown.plot->axisEnabled(0));

    button->click();
    EXPECT_EQ(button->text(), QStringLiteral(">>"));
    EXPECT_FALSE(shown.plot->axisEnabled(0));
    EXPECT_FALSE(shown.plot->axisEnabled(1));
    button->click();
    EXPECT_EQ(button->text(), QStringLiteral("<<"));
    EXPECT_TRUE(shown.plot->axisEnabled(0));
    EXPECT_TRUE(shown.plot->axisEnabled(1));
}

// The zoomer's way back reaches the view through the axes' signal;
// a rebuild of the axis tools keeps the zoomer and its history.
TEST_F(PlotAxesTest, ToolsComeAndGoWithTheZoomerKeptOverARebuild)
{
    axes->addAxisTools(0);
    axes->addAxisTools(1);
    axes->setUpAxisTools();
    axes->makeZoomer();
    ASSERT_NE(axes->zoomer(), nullptr);
    ASSERT_NE(axes->timeMagnifier(), nullptr);
    evplot::QwtPlotZoomer *zoomer = axes->zoomer();
    QSignalSpy back(axes.get(), &PlotAxes::zoomedBack);
    emit zoomer->zoomed(QRectF());
    EXPECT_EQ(back.size(), 1);

    axes->rebuildAxisTools();
    EXPECT_EQ(axes->zoomer(), zoomer);
    EXPECT_NE(axes->timeMagnifier(), nullptr);
    axes->dropAxisTools();
    EXPECT_EQ(axes->zoomer(), nullptr);
    EXPECT_EQ(axes->timeMagnifier(), nullptr);
}

} // namespace
