#include "plot/curveremoval.h"

#include <gtest/gtest.h>

namespace {

CurveRow fileCurve(const char *name, int channel, double yMin = 0, double yMax = 1)
{
    CurveRow r;
    r.title = QString::fromLatin1(name);
    r.shownTitle = r.title;
    r.name = r.title;
    r.unit = QStringLiteral("V");
    r.channel = channel;
    r.yMin = yMin;
    r.yMax = yMax;
    return r;
}

CurveRow calculated(const char *name, int channel = -1)
{
    CurveRow r = fileCurve(name, channel);
    r.temporary = true;
    return r;
}

struct FakeConfig
{
    QStringList names;
    QVector<bool> deleted;
    bool channelDeleted(int i) const { return deleted.at(i); }
    QString channelName(int i) const { return names.at(i); }
};

} // namespace

TEST(CurveRemoval, CheckedCurvesGoHighestFirstAndTheRestMoveDown)
{
    const QVector<CurveRow> three{fileCurve("U", 0, -1, 1), fileCurve("I", 3, -2, 2), fileCurve("T", 13, -3, 3)};
    struct Case { QVector<int> checked; QVector<int> order; QVector<int> remaining; QVector<int> channels; };
    const Case cases[] = {
        {{1}, {1}, {0, 2}, {3}},
        {{0, 2}, {2, 0}, {1}, {13, 0}},
        {{2, 0, 2, 7, -1}, {2, 0}, {1}, {13, 0}},   // repeats and ids without a curve are dropped
        {{}, {}, {0, 1, 2}, {}},
    };
    for (const Case &c : cases) {
        const CurveRemovalPlan p = planCurveRemoval(three, c.checked, {});
        EXPECT_EQ(p.order, c.order);
        EXPECT_EQ(p.remaining, c.remaining);
        EXPECT_EQ(p.fileChannels, c.channels);
    }

    // The parallel lists lose the same entries.
    const CurveRemovalPlan p = planCurveRemoval(three, {0, 2}, {});
    QStringList titles{QStringLiteral("U"), QStringLiteral("I"), QStringLiteral("T")};
    QList<double> yMin{-1, -2, -3};
    removePositions(titles, p.order);
    removePositions(yMin, p.order);
    EXPECT_EQ(titles, QStringList{QStringLiteral("I")});
    EXPECT_EQ(yMin, QList<double>{-2});
    EXPECT_EQ(p.fileTitles, (QStringList{QStringLiteral("T"), QStringLiteral("U")}));
    EXPECT_EQ(p.fileUnits, (QStringList{QStringLiteral("V"), QStringLiteral("V")}));
}

TEST(CurveRemoval, CalculatedCurvesNeverSendAChannelWithoutANumber)
{
    const QVector<CurveRow> curves{fileCurve("U", 0), calculated("Mean U"), calculated("Power", 5),
                                   calculated("Other")};
    const QStringList registered{QStringLiteral("Mean U"), QStringLiteral("Power"), QStringLiteral("X")};
    const CurveRemovalPlan p = planCurveRemoval(curves, {1, 2, 3}, registered);
    // "Power" was written into the recording as channel 5: it may go with its files.
    EXPECT_EQ(p.fileChannels, QVector<int>{5});
    EXPECT_EQ(p.fileNames, QStringList{QStringLiteral("Power")});
    // Registered names of removed curves are used up, the rest stay.
    EXPECT_EQ(p.fileChannelNames, QStringList{QStringLiteral("X")});
    EXPECT_EQ(p.remaining, QVector<int>{0});

    // An unregistered calculated curve only leaves the plot: no question then.
    EXPECT_TRUE(planCurveRemoval(curves, {3}, registered).fileChannels.isEmpty());
}

TEST(CurveRemoval, DeletedNamesWalkTheRecordsThereAre)
{
    FakeConfig c{{QStringLiteral("U"), QStringLiteral("I"), QStringLiteral("T")}, {true, false, true}};
    EXPECT_EQ(deletedChannelNames(c, 3), (QStringList{QStringLiteral("U"), QStringLiteral("T")}));
    FakeConfig none{{QStringLiteral("I")}, {false}};
    EXPECT_TRUE(deletedChannelNames(none, 1).isEmpty());
}

// Removing a curve recolours none of the others: each keeps its colour as it
// moves down, and the colour set free is the next one a new curve gets.
TEST(CurveRemoval, CurvesThatStayKeepTheirColours)
{
    const QStringList table{"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9"};
    struct Case { int count; QVector<int> removed; QStringList expected; };
    const Case cases[] = {
        {4, {1}, {"c0", "c2", "c3", "c1", "c4", "c5", "c6", "c7", "c8", "c9"}},
        {4, {3, 0}, {"c1", "c2", "c0", "c3", "c4", "c5", "c6", "c7", "c8", "c9"}},
        {3, {2, 1, 0}, table},                                                  // all go: the order of old
        {3, {}, table},                                                         // nothing removed
        {3, {5}, table},                                                        // no such curve
        {8, {6}, {"c0", "c1", "c2", "c3", "c4", "c5", "c7", "c6", "c8", "c9"}},
    };
    for (const Case &c : cases) {
        const QStringList after = coloursAfterRemoval(table, c.count, c.removed);
        EXPECT_EQ(after, c.expected) << c.count << " " << after.join(' ').toStdString();
    }
    // The colours of the curves that stay, looked up where they are now.
    const QVector<int> removed{4, 1};
    const CurveRemovalPlan plan = planCurveRemoval(
        {fileCurve("a", 0), fileCurve("b", 1), fileCurve("c", 2), fileCurve("d", 3), fileCurve("e", 4), fileCurve("f", 5)},
        removed, QStringList());
    const QStringList after = coloursAfterRemoval(table, 6, plan.order);
    for (int k = 0; k < plan.remaining.size(); ++k)
        EXPECT_EQ(after.at(k), table.at(plan.remaining.at(k))) << k;
}
