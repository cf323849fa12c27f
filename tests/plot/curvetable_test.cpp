#include "plot/curvetable.h"

#include "plot/framework/plotcurve.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct CurveTableTest : ::testing::Test
{
    std::vector<std::unique_ptr<evplot::QwtPlotCurve>> owned;

    CurveRecord record(const QString &name, int channel, bool inverted = false)
    {
        owned.push_back(std::make_unique<evplot::QwtPlotCurve>(name));
        CurveRecord r;
        r.curve = owned.back().get();
        r.channel = channel;
        r.name = name;
        r.unit = QStringLiteral("V");
        r.inverted = inverted;
        return r;
    }
};

TEST_F(CurveTableTest, TakingCurvesKeepsEveryFieldWithItsCurve)
{
    CurveTable t;
    for (int k = 0; k < 5; ++k)
        t.append(record(QStringLiteral("c%1").arg(k), 10 + k, k % 2 == 1));

    const QList<evplot::QwtPlotCurve *> taken = t.take({4, 2, 0, 9});
    ASSERT_EQ(taken.size(), 3); // 9 is not there
    EXPECT_EQ(taken.at(0), owned.at(4).get());
    ASSERT_EQ(t.count(), 2);
    EXPECT_EQ(t.name(0), QStringLiteral("c1"));
    EXPECT_EQ(t.channel(0), 11);
    EXPECT_TRUE(t.isInverted(0));
    EXPECT_EQ(t.name(1), QStringLiteral("c3"));
    EXPECT_EQ(t.indexOf(owned.at(3).get()), 1);
    EXPECT_EQ(t.indexOf(owned.at(2).get()), -1);
    EXPECT_EQ(t.indexOfName(QStringLiteral("c3")), 1);
    // Out of range: the empty answers, never a crash.
    EXPECT_EQ(t.curve(2), nullptr);
    EXPECT_EQ(t.channel(-1), -1);
    EXPECT_FALSE(t.isTemporary(7));
}

// A recording reopened after derived channels were added keeps the polarity
// of each position, also past the curves shown last; one forgotten starts anew.
TEST_F(CurveTableTest, InversionsAreCarriedOverATakeAllUntilForgotten)
{
    CurveTable t;
    t.append(record(QStringLiteral("a"), 1, true));
    t.append(record(QStringLiteral("b"), 2, false));
    t.append(record(QStringLiteral("c"), 3, true));
    t.setInverted(1, true);
    EXPECT_EQ(t.takeAll().size(), 3);
    EXPECT_TRUE(t.isEmpty());
    EXPECT_TRUE(t.carriedInversion(0, false));
    EXPECT_TRUE(t.carriedInversion(1, false));
    EXPECT_TRUE(t.carriedInversion(2, false));
    EXPECT_FALSE(t.carriedInversion(3, false));

    // Fewer curves this time: the third position keeps its flag.
    t.append(record(QStringLiteral("a"), 1, false));
    EXPECT_TRUE(t.takeAll().size() == 1);
    EXPECT_FALSE(t.carriedInversion(0, true));
    EXPECT_TRUE(t.carriedInversion(2, false));
    // An empty table taken again leaves them alone.
    EXPECT_TRUE(t.takeAll().isEmpty());
    EXPECT_TRUE(t.carriedInversion(2, false));

    t.forgetCarriedInversions();
    EXPECT_FALSE(t.carriedInversion(2, false));
    EXPECT_TRUE(t.carriedInversion(2, true));
}

} // namespace
