/*
 * Checks the plot layout: the debug trace of one layout pass, how scale rectangles stack around
 * the canvas and reach their widgets, the masks that keep x scales off the y scales, the legend's
 * position and ratio rules, and how the minimum size follows the enabled scales. In these tests
 * ids 0 to 2 stand left of the canvas, 10 and 11 right, 20 below and 31 above.
 */
#include "plottestutil.h"

#include "plot/framework/plotlayout.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <qwt_legend.h>
#include <qwt_scale_widget.h>

using evplot::QwtPlot;
using evplot::QwtPlotLayout;

namespace {

// Filled by collect only while it is the installed handler; cleared before the pass.
QStringList g_messages;

// Keeps only messages of the layout category and drops anything else that arrives meanwhile.
void collect(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (QString(context.category) == "evrin.plot.layout")
        g_messages << message;
}

} // namespace

TEST(PlotLayout, EachPassTracesCanvasAndScales)
{
    QwtPlot plot;
    plot.resize(600, 400);
    // The category is const; debug output is switched on for this one pass and its earlier state
    // restored, and the old handler comes back so later output is not captured.
    auto &category = const_cast<QLoggingCategory &>(evplot::lcPlotLayout());
    const bool wasEnabled = category.isDebugEnabled();
    category.setEnabled(QtDebugMsg, true);
    g_messages.clear();
    QtMessageHandler old = qInstallMessageHandler(collect);
    plot.plotLayout()->activate(&plot, plot.contentsRect());
    qInstallMessageHandler(old);
    category.setEnabled(QtDebugMsg, wasEnabled);

    // One pass yields 13 messages: the canvas rect, the scale lines of left axis 0 and bottom axis
    // 20, and a validity line for each left id 0..9, of which only 0, enabled by default, is
    // valid.
    EXPECT_EQ(g_messages.filter("--> d_data->canvasRect.setRect(").size(), 1);
    EXPECT_EQ(g_messages.filter("yLeft[0] x=").size(), 1);
    EXPECT_EQ(g_messages.filter("yBottom[20] x=").size(), 1);
    EXPECT_EQ(g_messages.filter(QRegExp("^Left \\d+ Valid$")), QStringList{"Left 0 Valid"});
    QStringList invalid;
    for (int i = 1; i <= 9; ++i)
        invalid << QString("Left %1 INValid").arg(i);
    EXPECT_EQ(g_messages.filter("INValid"), invalid);
    EXPECT_EQ(g_messages.size(), 13);
}

TEST(PlotLayout, ScalesStackOutwardFromTheCanvas)
{
    QwtPlot plot;
    for (int id : {1, 2, 10, 11, 31})
        plot.enableAxis(id);
    plot.setAxisTitle(1, "Voltage [V]");
    plottest::showPlot(plot, 900, 600);
    const QwtPlotLayout *layout = plot.plotLayout();
    const QRectF canvas = layout->canvasRect();
    auto r = [&](int id) { return layout->scaleRect(id); };

    // Left scales stack outward: 0 touches the canvas, 1 lies outside it and 2 outside 1, and
    // their widths add up exactly to the gap between contents and canvas, so nothing lies between
    // them.
    EXPECT_DOUBLE_EQ(r(0).right(), canvas.left());
    EXPECT_DOUBLE_EQ(r(1).right(), r(0).left());
    EXPECT_DOUBLE_EQ(r(2).right(), r(1).left());
    EXPECT_GT(r(1).width(), r(2).width()); // the titled one is wider
    EXPECT_DOUBLE_EQ(canvas.left() - plot.contentsRect().left(), r(0).width() + r(1).width() + r(2).width());
    EXPECT_DOUBLE_EQ(r(10).left(), canvas.right());
    EXPECT_DOUBLE_EQ(r(11).left(), r(10).right());
    EXPECT_DOUBLE_EQ(r(20).top(), canvas.bottom());
    EXPECT_DOUBLE_EQ(r(31).bottom(), canvas.top());
    // The side scales start at the canvas top and end above the bottom of scale 20.
    for (int id : {0, 1, 2, 10, 11}) {
        EXPECT_DOUBLE_EQ(r(id).top(), canvas.top()) << id;
        EXPECT_LT(r(id).bottom(), r(20).bottom()) << id;
    }
    // disabled axes stay empty
    for (int id : {3, 9, 12, 21, 30})
        EXPECT_TRUE(r(id).isEmpty()) << id;
    // the widgets take the rectangles
    EXPECT_EQ(plot.axisWidget(1)->geometry(), r(1).toRect());
    EXPECT_EQ(plot.canvas()->geometry(), canvas.toRect());
}

TEST(PlotLayout, XScaleIsMaskedWhereYScalesStand)
{
    QwtPlot plot;
    plot.enableAxis(1);
    plot.enableAxis(10);
    plot.enableAxis(30);
    plottest::showPlot(plot, 800, 600);
    // Each x scale, 20 below and 30 above, loses exactly the areas of the y-scale widgets 0, 1 and
    // 10; masks are in widget coordinates, so they are moved by the widget position before being
    // compared with sibling geometries.
    for (int xId : {20, 30}) {
        const QwtScaleWidget *x = plot.axisWidget(xId);
        const QRegion mask = x->mask();
        ASSERT_FALSE(mask.isEmpty()) << xId;
        QRegion expected(x->geometry());
        for (int yId : {0, 1, 10})
            expected -= plot.axisWidget(yId)->geometry();
        EXPECT_EQ(mask.translated(x->pos()), expected) << xId;
        for (int yId : {0, 1, 10})
            EXPECT_FALSE(mask.translated(x->pos()).intersects(plot.axisWidget(yId)->geometry())) << xId << " " << yId;
        // the shown part spans the canvas
        const QRect shown = mask.boundingRect().translated(x->pos());
        // The shown part may fall one pixel short at either end of the canvas.
        EXPECT_LE(shown.left(), plot.canvas()->geometry().left() + 1) << xId;
        EXPECT_GE(shown.right(), plot.canvas()->geometry().right() - 1) << xId;
    }
    // No widget of ids 0..19 gets a mask.
    for (int id = 0; id < 20; ++id)
        EXPECT_TRUE(plot.axisWidget(id)->mask().isEmpty()) << id;
}

TEST(PlotLayout, LegendPositionAndRatio)
{
    struct Case { int pos; double ratio; int wantPos; double wantRatio; };
    // Ratios at or below zero take a default, 0.33 for positions 2 and 3 and 0.5 for 1; a ratio
    // above one is cut to 1.0; position 4 keeps a ratio of 0; the unknown position 7 falls back to
    // position 2 with 0.33.
    const Case cases[] = {{2, 0.0, 2, 0.33}, {3, -1.0, 3, 0.33}, {0, 3.0, 0, 1.0}, {1, -1.0, 1, 0.5},
                          {1, 0.25, 1, 0.25}, {4, 0.0, 4, 0.0}, {7, 0.8, 2, 0.33}};
    for (const Case &c : cases) {
        QwtPlotLayout layout;
        layout.setLegendPosition(c.pos, c.ratio);
        EXPECT_EQ(layout.legendPosition(), c.wantPos) << c.pos;
        EXPECT_DOUBLE_EQ(layout.legendRatio(), c.wantRatio) << c.pos;
    }
}

TEST(PlotLayout, RightLegendIsCutToItsRatioAndAlignedToTheCanvas)
{
    QwtPlot plot;
    auto *legend = new QwtLegend;
    // Ratio 0.5 of a 600 wide plot caps the legend at 300 while the 200-character title asks for
    // more, so the ratio is what bounds its width.
    plot.insertLegend(legend, QwtPlot::RightLegend, 0.5);
    auto *wide = new plottest::CountingItem;
    wide->setTitle(QString(200, QChar('W')));
    wide->setItemAttribute(evplot::QwtPlotItem::Legend, true);
    wide->attach(&plot);
    plottest::showPlot(plot, 600, 400);
    const QRectF legendRect = plot.plotLayout()->legendRect();
    EXPECT_LE(legendRect.width(), 300.0);
    EXPECT_GT(legendRect.width(), 100.0);
    EXPECT_DOUBLE_EQ(legendRect.top(), plot.plotLayout()->canvasRect().top());
    EXPECT_DOUBLE_EQ(legendRect.height(), plot.plotLayout()->canvasRect().height());
    EXPECT_LE(plot.plotLayout()->canvasRect().right(), legendRect.left());
}

TEST(PlotLayout, MinimumSizeGrowsWithEnabledScales)
{
    QwtPlot plot;
    // Two scales are on by default; enabling three more adds width on the left and right and
    // height above.
    const QSize two = plot.minimumSizeHint();
    plot.enableAxis(1);
    plot.enableAxis(10);
    plot.enableAxis(30);
    const QSize more = plot.minimumSizeHint();
    EXPECT_GT(more.width(), two.width());
    EXPECT_GT(more.height(), two.height());
    EXPECT_GE(plot.sizeHint().width(), more.width());
}
