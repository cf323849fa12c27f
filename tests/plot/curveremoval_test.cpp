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
