/*
 * Exercises plot items against a plot: which axis ids an item accepts, how the plot orders items
 * by z and attach order and paints them in that order, who deletes items when a plot goes, removal
 * by type, legend entries that follow an item's legend attribute, and a series without data.
 * CountingItem from the shared helpers counts change notifications and can report its deletion
 * through a pointer.
 */
#include "plottestutil.h"

#include "plot/framework/plotcurve.h"
#include "plot/framework/plotlayout.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <qwt_legend.h>
#include <qwt_legend_label.h>

using evplot::QwtPlot;
using evplot::QwtPlotItem;
using plottest::CountingItem;

TEST(PlotItems, SetAxesStoresEachFittingIdOnItsOwn)
{
    // Each case starts from axes 33 and 7; here x ids 20..39 and y ids 0..19 are taken, any other
    // id leaves that axis as it was, and the call reports one change even when both ids are
    // refused, as for 40 and -1.
    struct Case { int x, y, wantX, wantY; };
    const Case cases[] = {
        {20, 25, 20, 7},   // y 25 is an x axis: kept
        {5, 3, 33, 3},     // x 5 is a y axis: kept
        {39, 19, 39, 19},
        {40, -1, 33, 7},
        {19, 20, 33, 7},
        {30, 10, 30, 10},
    };
    for (const Case &c : cases) {
        CountingItem item;
        EXPECT_EQ(item.xAxis(), 20);
        EXPECT_EQ(item.yAxis(), 0);
        item.setAxes(33, 7);
        const int before = item.changes;
        item.setAxes(c.x, c.y);
        EXPECT_EQ(item.xAxis(), c.wantX) << c.x << "," << c.y;
        EXPECT_EQ(item.yAxis(), c.wantY) << c.x << "," << c.y;
        EXPECT_EQ(item.changes, before + 1);
    }
}

TEST(PlotItems, ItemsAreDrawnInAscendingZWithLaterOnesOnTop)
{
    QwtPlot plot;
    auto *a = new CountingItem(20);
    auto *b = new CountingItem(10);
    auto *c = new CountingItem(20);
    a->attach(&plot);
    b->attach(&plot);
    c->attach(&plot);
    // b, with the lowest z, leads; a and c share z 20 and keep their attach order.
    EXPECT_EQ(plot.itemList(), (evplot::QwtPlotItemList{b, a, c}));

    b->setZ(20); // goes after every item of z 20
    EXPECT_EQ(plot.itemList(), (evplot::QwtPlotItemList{a, c, b}));
    // a drops to z 5 but is already first, so the order holds.
    a->setZ(5);
    EXPECT_EQ(plot.itemList(), (evplot::QwtPlotItemList{a, c, b}));

    const int changes = c->changes;
    // Setting the z and visibility an item already has sends no change and does not move it in the
    // list.
    c->setZ(20);
    c->setVisible(true);
    EXPECT_EQ(c->changes, changes);
    EXPECT_EQ(plot.itemList(), (evplot::QwtPlotItemList{a, c, b}));

    // drawing order follows the list: b's colour ends on top
    auto *red = new CountingItem(30, Qt::red);
    // Red and blue share z 30, so blue, attached later, covers the centre until red is raised to
    // 31.
    auto *blue = new CountingItem(30, Qt::blue);
    red->attach(&plot);
    blue->attach(&plot);
    plottest::showPlot(plot, 300, 200);
    const QImage image = plottest::canvasImage(plot);
    EXPECT_EQ(image.pixelColor(image.rect().center()), QColor(Qt::blue));
    red->setZ(31);
    plot.replot();
    EXPECT_EQ(plottest::canvasImage(plot).pixelColor(image.rect().center()), QColor(Qt::red));
}

TEST(PlotItems, AttachDetachAndPlotDestruction)
{
    int deleted = 0;
    auto *kept = new CountingItem;
    {
        QwtPlot plot;
        auto *a = new CountingItem;
        auto *b = new CountingItem;
        // Both point at one counter, so it counts the items the plot deletes when it is destroyed.
        a->deleted = b->deleted = &deleted;
        a->attach(&plot);
        // A second attach to the same plot adds no duplicate, so a and b make two entries.
        a->attach(&plot);
        b->attach(&plot);
        EXPECT_EQ(plot.itemList().size(), 2);
        kept->attach(&plot);
        kept->detach();
        kept->detach();
        EXPECT_EQ(kept->plot(), nullptr);
        EXPECT_EQ(plot.itemList().size(), 2);

        QwtPlot other;
        // Attaching to another plot takes b off the first; b then goes back, so a and b both die
        // with plot while other ends empty.
        b->attach(&other);
        EXPECT_EQ(plot.itemList().size(), 1);
        EXPECT_EQ(other.itemList().size(), 1);
        b->attach(&plot);
    }
    EXPECT_EQ(deleted, 2);
    delete kept;

    // with autoDelete off, the plot only detaches
    auto *survivor = new CountingItem;
    {
        QwtPlot plot;
        plot.setAutoDelete(false);
        survivor->attach(&plot);
    }
    EXPECT_EQ(survivor->plot(), nullptr);
    delete survivor;
}

TEST(PlotItems, DetachItemsByRtti)
{
    QwtPlot plot;
    auto *curve = new evplot::QwtPlotCurve("c");
    auto *item = new CountingItem;
    curve->attach(&plot);
    item->attach(&plot);
    // Only the curve matches the curve type, so the counting item stays in the list.
    plot.detachItems(QwtPlotItem::Rtti_PlotCurve, true);
    EXPECT_EQ(plot.itemList(), (evplot::QwtPlotItemList{item}));
}

TEST(PlotItems, LegendEntriesFollowTheLegendAttributeAndReportChecks)
{
    QwtPlot plot;
    auto *legend = new QwtLegend;
    legend->setDefaultItemMode(QwtLegendData::Checkable);
    plot.insertLegend(legend, QwtPlot::RightLegend, -1.0);
    EXPECT_EQ(plot.legend(), legend);
    EXPECT_EQ(legend->parent(), &plot);

    auto *curve = new evplot::QwtPlotCurve("Voltage");
    curve->setLegendAttribute(evplot::QwtPlotCurve::LegendShowLine, true);
    curve->attach(&plot);
    plottest::showPlot(plot);

    auto *label = qobject_cast<QwtLegendLabel *>(legend->legendWidget(QVariant::fromValue<QwtPlotItem *>(curve)));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->data().title().text(), QString("Voltage"));
    EXPECT_TRUE(label->isVisible());
    EXPECT_GT(plot.plotLayout()->legendRect().width(), 0);

    // The signal is emitted by hand after setChecked; the spy expects exactly one emission,
    // carrying the curve and true.
    QSignalSpy checked(&plot, &QwtPlot::legendChecked);
    label->setChecked(true);
    emit label->checked(true);
    ASSERT_EQ(checked.size(), 1);
    EXPECT_EQ(checked.at(0).at(0).value<QwtPlotItem *>(), curve);
    EXPECT_TRUE(checked.at(0).at(1).toBool());

    // the same legend again only lays out anew
    plot.insertLegend(legend, QwtPlot::RightLegend, -1.0);
    EXPECT_EQ(plot.legend(), legend);

    curve->setItemAttribute(QwtPlotItem::Legend, false);
    // The entry goes through deferred deletion, so posted deletes are flushed before the check;
    // turning the attribute back on recreates the widget at once, with no flush.
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(legend->legendWidget(QVariant::fromValue<QwtPlotItem *>(curve)), nullptr);

    curve->setItemAttribute(QwtPlotItem::Legend, true);
    EXPECT_NE(legend->legendWidget(QVariant::fromValue<QwtPlotItem *>(curve)), nullptr);
    delete curve;
    // Deleting the curve also removes its entry by deferred delete.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(legend->isEmpty());
}

TEST(PlotItems, SeriesItemWithoutSeriesNeverMovesAnAxis)
{
    evplot::QwtPlotCurve curve("c");
    // Null data gives zero samples and a bounding rect of negative size, which autoscaling
    // ignores: axis 0 still ends at 1000 after the replot.
    curve.setData(nullptr);
    EXPECT_EQ(curve.dataSize(), 0u);
    const QRectF r = curve.boundingRect();
    EXPECT_LT(r.width(), 0);
    EXPECT_LT(r.height(), 0);

    QwtPlot plot;
    curve.attach(&plot);
    plot.replot();
    EXPECT_DOUBLE_EQ(plot.axisInterval(0).maxValue(), 1000.0);
    // plot is declared later and destroyed first, deleting its attached items, so this stack curve
    // must leave it beforehand.
    curve.detach();
}
