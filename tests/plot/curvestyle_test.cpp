#include "plot/curvestyle.h"

#include "plot/framework/plot.h"
#include "plot/framework/plotcurve.h"

#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>
#include <gtest/gtest.h>

TEST(CurveStyle, ApplyingSetsPenAxisColourTitlesAndRange)
{
    evplot::QwtPlot plot;
    auto *curve = new evplot::QwtPlotCurve(QStringLiteral("U"));
    curve->setPen(QPen(Qt::red));
    curve->attach(&plot);
    curve->setAxes(evplot::QwtPlot::xBottom, 1);
    setCurveSymbol(curve, QwtSymbol::Ellipse);
    ASSERT_NE(curve->symbol(), nullptr);
    EXPECT_EQ(curve->symbol()->style(), QwtSymbol::Ellipse);
    EXPECT_EQ(curve->symbol()->brush().color(), QColor(Qt::red));

    const QString name = QStringLiteral("U1");
    applyCurveStyle(&plot, 1, curve, QColor(QStringLiteral("#123456")), -2.5, 7.5, &name, QStringLiteral("V"));
    EXPECT_EQ(curve->symbol()->style(), QwtSymbol::NoSymbol);
    EXPECT_EQ(curve->symbol()->size(), QSize(5, 5));
    EXPECT_EQ(curve->pen().color(), QColor(QStringLiteral("#123456")));
    EXPECT_EQ(curve->title().text(), QStringLiteral("U1"));
    EXPECT_EQ(plot.axisTitle(1).text(), QStringLiteral("U1 [V]"));
    plot.enableAxis(1);
    plot.updateAxes();
    EXPECT_DOUBLE_EQ(plot.axisScaleDiv(1)->lowerBound(), -2.5);
    EXPECT_DOUBLE_EQ(plot.axisScaleDiv(1)->upperBound(), 7.5);
    const QPalette p = plot.axisWidget(1)->palette();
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
