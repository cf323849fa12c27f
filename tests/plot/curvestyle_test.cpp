/*
 * Checks the helpers that style a plotted curve and name its y axis. setCurveSymbol gives a curve
 * a symbol filled with its pen colour. applyCurveStyle sets the pen, the axis palette and the
 * scale range, and sets the curve and axis titles only when a name is passed. setCurveAxisTitle
 * cuts a title too wide for the axis font, keeps the unit whole and puts the uncut text in the
 * axis tooltip.
 */
#include "plot/curvestyle.h"

#include "plot/framework/plot.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotitem.h"

#include <QFontMetrics>

#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>
#include <gtest/gtest.h>

TEST(CurveStyle, ApplyingSetsPenAxisColourTitlesAndRange)
{
    evplot::QwtPlot plot;
    auto *curve = new evplot::QwtPlotCurve(QStringLiteral("U"));
    curve->setPen(QPen(Qt::red));
    curve->attach(&plot);
    // The curve is bound to axis 1, the same index passed to applyCurveStyle below.
    curve->setAxes(evplot::QwtPlot::xBottom, 1);
    setCurveSymbol(curve, QwtSymbol::Ellipse);
    ASSERT_NE(curve->symbol(), nullptr);
    EXPECT_EQ(curve->symbol()->style(), QwtSymbol::Ellipse);
    // The symbol's brush follows the pen set above, here red.
    EXPECT_EQ(curve->symbol()->brush().color(), QColor(Qt::red));

    const QString name = QStringLiteral("U1");
    // The name and unit make the axis title "U1 [V]", and the range -2.5 to 7.5 becomes the axis
    // scale.
    applyCurveStyle(&plot, 1, curve, QColor(QStringLiteral("#123456")), -2.5, 7.5, &name, QStringLiteral("V"));
    // Styling replaces the ellipse with no symbol, but the symbol keeps a 5 by 5 size.
    EXPECT_EQ(curve->symbol()->style(), QwtSymbol::NoSymbol);
    EXPECT_EQ(curve->symbol()->size(), QSize(5, 5));
    EXPECT_EQ(curve->pen().color(), QColor(QStringLiteral("#123456")));
    EXPECT_EQ(curve->title().text(), QStringLiteral("U1"));
    EXPECT_EQ(plot.axisTitle(1).text(), QStringLiteral("U1 [V]"));
    // The scale bounds are read only after the axis is enabled and the axes are updated.
    plot.enableAxis(1);
    plot.updateAxes();
    EXPECT_DOUBLE_EQ(plot.axisScaleDiv(1)->lowerBound(), -2.5);
    EXPECT_DOUBLE_EQ(plot.axisScaleDiv(1)->upperBound(), 7.5);
    const QPalette p = plot.axisWidget(1)->palette();
    // Every colour group is checked, so the axis keeps the curve's colour in an inactive or
    // disabled window too.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        EXPECT_EQ(p.color(g, QPalette::WindowText), QColor(QStringLiteral("#123456")));
        EXPECT_EQ(p.color(g, QPalette::Text), QColor(QStringLiteral("#123456")));
    }

    // Without a name the titles stay.
    applyCurveStyle(&plot, 1, curve, QColor(Qt::blue), 0, 1);
    EXPECT_EQ(curve->title().text(), QStringLiteral("U1"));
    EXPECT_EQ(plot.axisTitle(1).text(), QStringLiteral("U1 [V]"));
    EXPECT_EQ(curve->pen().color(), QColor(Qt::blue));
}

TEST(CurveStyle, ALongAxisTitleShowsTheNamesStartAndEndAndTheWholeUnit)
{
    evplot::QwtPlot plot;
    // The name is 6 + 288 + 4 = 298 characters, far wider than the limit.
    const QString name = QStringLiteral("Begin_") + QString(288, QLatin1Char('m')) + QStringLiteral("_End");
    const QFontMetrics metrics(plot.axisWidget(1)->title().font());
    // The limit is the legend's character count times the average character width of the axis
    // title font.
    const int limit = evplot::QwtPlotItem::legendTitleChars * metrics.averageCharWidth();

    setCurveAxisTitle(&plot, 1, name + QStringLiteral(" [kWh]"));
    const QString shown = plot.axisTitle(1).text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Begin_"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("_End [kWh]"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    // Without its last six characters " [kWh]", the shown title (start, ellipsis and end) must fit
    // the limit.
    EXPECT_LE(metrics.horizontalAdvance(shown.left(shown.size() - 6)), limit);
    // The tooltip holds the uncut title as toolTipLines lays it out.
    EXPECT_EQ(plot.axisWidget(1)->toolTip(), evplot::toolTipLines(name + QStringLiteral(" [kWh]")));

    // A short title is shown whole and takes the tooltip away; so is one
    // without a unit, and a long one without a unit is cut all the same.
    setCurveAxisTitle(&plot, 1, QStringLiteral("U1 [V]"));
    EXPECT_EQ(plot.axisTitle(1).text(), QStringLiteral("U1 [V]"));
    EXPECT_TRUE(plot.axisWidget(1)->toolTip().isEmpty());
    setCurveAxisTitle(&plot, 2, name);
    EXPECT_TRUE(plot.axisTitle(2).text().endsWith(QStringLiteral("_End")));
    EXPECT_LE(metrics.horizontalAdvance(plot.axisTitle(2).text()), limit);
    EXPECT_FALSE(plot.axisWidget(2)->toolTip().isEmpty());

    // applyCurveStyle names the axis the same way.
    auto *curve = new evplot::QwtPlotCurve(QStringLiteral("U"));
    curve->attach(&plot);
    applyCurveStyle(&plot, 3, curve, QColor(Qt::red), 0, 1, &name, QStringLiteral("V"));
    EXPECT_EQ(curve->title().text(), name);
    EXPECT_TRUE(plot.axisTitle(3).text().endsWith(QStringLiteral("_End [V]")));
}
