#include <QtGlobal>
#include <QLocale>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <vector>

#include "plot/plotnavigation.h"
#include "recording/loading/partfileindex.h"
#include "recording/lodtestutil.h"
#include "common/testutil.h"

namespace {

// Sets TZ for one test and puts it back.
class ZoneScope
{
public:
    explicit ZoneScope(const char *zone)
        : m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneScope()
    {
        qputenv("TZ", m_old);
        tzset();
    }

private:
    QByteArray m_old;
};

} // namespace

TEST(PlotNavigation, ZoomInPointsCountTheSamplesOfTheWindow)
{
    std::vector<double> xs;
    for (int i = 0; i < 100; ++i)
        xs.push_back(i);
    struct Case { double lo, hi; int first, last; };
    const Case cases[] = {
        {10, 20, 9, 19},     // 10 samples 10..19
        {10.5, 19.5, 10, 19},
        {-5, 20, -1, 19},    // first sample already inside
        {90, 150, 89, -1},   // no sample reaches the end
        {200, 300, -1, -1},
    };
    for (const Case &c : cases) {
        const plotnav::WindowPoints p = plotnav::zoomInPoints(xs.data(), int(xs.size()), c.lo, c.hi);
        EXPECT_EQ(p.first, c.first) << c.lo;
        EXPECT_EQ(p.last, c.last) << c.lo;
    }
    // Exactly the decision jumps, one more does not; an open end never does.
    EXPECT_TRUE(plotnav::canJumpIn({9, 19}, 10));
    EXPECT_FALSE(plotnav::canJumpIn({8, 19}, 10));
    EXPECT_FALSE(plotnav::canJumpIn({89, -1}, 1000));
    EXPECT_FALSE(plotnav::canJumpOut(6000, 6000));
    EXPECT_TRUE(plotnav::canJumpOut(6001, 6000));
}

TEST(PlotNavigation, SampleSearchAndWindowCount)
{
    const double xs[] = {0, 1, 2, 3};
    struct Case { double x; int want; };
    const Case cases[] = {{1, 1}, {1.5, 1}, {3, 2}, {-7, 0}, {10, 2}};
    for (const Case &c : cases)
        EXPECT_EQ(plotnav::findSampleIndex(xs, 4, c.x), c.want) << c.x;
    EXPECT_EQ(plotnav::findSampleIndex(xs, 0, 1.0), 0);
    EXPECT_EQ(plotnav::findSampleIndex(xs, 2, 1.0), 0);
    EXPECT_EQ(plotnav::countInWindow(xs, 4, 1, 3), 2);
    EXPECT_EQ(plotnav::countInWindow(xs, 4, 5, 9), 0);
}

TEST(PlotNavigation, MarginAndWheelDirection)
{
    EXPECT_DOUBLE_EQ(plotnav::reloadMargin(100, 4), 25);
    // A missing or damaged divisor must not ask for the whole level.
    EXPECT_DOUBLE_EQ(plotnav::reloadMargin(100, 0), 50);
    EXPECT_DOUBLE_EQ(plotnav::reloadMargin(100, -3), 50);
    // With the usual factor 0.9 a notch towards the user narrows the range.
    EXPECT_TRUE(plotnav::wheelStepNarrows(-120, 0.9));
    EXPECT_FALSE(plotnav::wheelStepNarrows(120, 0.9));
    EXPECT_TRUE(plotnav::wheelStepNarrows(120, 1.25));
    EXPECT_FALSE(plotnav::wheelStepNarrows(0, 0.9));
}

TEST(PlotNavigation, TitleTexts)
{
    EXPECT_EQ(plotnav::secondsRangeTitle("Start:", "End:", 0, 3600), QStringLiteral("Start: 0s .:. End: 3600s"));
    EXPECT_EQ(plotnav::secondsRangeTitle("S", "E", 2500000, 1.0000001), QStringLiteral("S 2500000s .:. E 1s"));
    // Never the exponent form: a start of one logger tick is written in microseconds.
    {
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_EQ(plotnav::secondsRangeTitle("Anfang:", "Ende:", 3.0517578125e-05, 600.5),
                  QStringLiteral("Anfang: 0,000031s .:. Ende: 600,5s"));
        EXPECT_EQ(plotnav::secondsRangeTitle("Anfang:", "Ende:", 0, 1234567.25),
                  QStringLiteral("Anfang: 0s .:. Ende: 1.234.567,25s"));
        QLocale::setDefault(before);
    }
    ZoneScope utc("UTC");
    EXPECT_EQ(plotnav::absoluteTimeTitle(1330956127.25, "at"), QStringLiteral("05 Mar 2012 at 14:02:07.250000"));
    // No carry into a millionth microsecond.
    EXPECT_EQ(plotnav::absoluteTimeTitle(1330956127.9999995, "at"), QStringLiteral("05 Mar 2012 at 14:02:08.000000"));
    EXPECT_EQ(plotnav::absoluteTimeTitle(-0.25, "at"), QStringLiteral("31 Dec 1969 at 23:59:59.750000"));
    {
        // Local time at t, whatever the date today: summer time in July.
        ZoneScope berlin("Europe/Berlin");
        EXPECT_EQ(plotnav::absoluteTimeTitle(1341144001.5, "at"), QStringLiteral("01 Jul 2012 at 14:00:01.500000"));
        EXPECT_EQ(plotnav::absoluteTimeTitle(1325376001.5, "at"), QStringLiteral("01 Jan 2012 at 01:00:01.500000"));
    }
    EXPECT_EQ(plotnav::dateRangeTitle("S", "E", "a", "b"), QStringLiteral("S a .:. E b"));
}

namespace {

struct Curve
{
    std::vector<double> x, y;
    std::vector<int> codes;
    bool operator==(const Curve &o) const { return x == o.x && y == o.y && codes == o.codes; }
};

// The curves a new view of the recording shows: the overview level of each
// channel, loaded as the open loads it.
std::vector<Curve> openedCurves(const lodtest::Recording &r)
{
    RecordData d;
    d.readRecordFile(r.folder + "Record.dat");
    d.parseChannels();
    std::vector<Curve> out;
    for (int s = 0; s < int(d.sectionNames().size()) && s < RecordData::kSlotCount; ++s) {
        lod::CurveLoad load = d.loadChannelLevel(d.channelNumber(s), s);
        EXPECT_EQ(load.result, lod::LoadResult::Loaded);
        out.push_back({std::move(load.samples.x), std::move(load.samples.y), std::move(load.samples.rangeCodes)});
    }
    return out;
}

} // namespace

// The overview parts parsed ahead while the view is built: the open then
// parses nothing, and shows exactly the samples it shows without.
TEST(PlotNavigation, OverviewsParsedAheadOfTheOpenGiveTheSameCurves)
{
    // Channel 0's overview is level 0 in two parts, channel 1's a reduced level.
    lodtest::Recording r(lodtest::Channels{{0, 70000}, {1, 300000}, {2, 500}});
    const RecordingFolder record = RecordingFolder::ofIndexFile(r.folder + "Record.dat");
    PartFileCache::clear();
    const std::vector<Curve> expected = openedCurves(r);
    ASSERT_EQ(expected.size(), 3u);
    ASSERT_EQ(expected[0].x.size(), 70000u);

    PartFileCache::clear();
    auto parses = PartFileCache::parseCount();
    plotnav::prefetchOverviewsInBackground(record, RecordData::kSlotCount);
    plotnav::waitForBackgroundPrefetch();
    EXPECT_EQ(PartFileCache::parseCount(), parses + 4);
    parses = PartFileCache::parseCount();
    EXPECT_TRUE(openedCurves(r) == expected);
    EXPECT_EQ(PartFileCache::parseCount(), parses);

    // The same while the parse ahead is still running: nothing twice.
    PartFileCache::clear();
    parses = PartFileCache::parseCount();
    plotnav::prefetchOverviewsInBackground(record, RecordData::kSlotCount);
    EXPECT_TRUE(openedCurves(r) == expected);
    plotnav::waitForBackgroundPrefetch();
    EXPECT_EQ(PartFileCache::parseCount(), parses + 4);

    // A stored view, or more channels than a view shows without asking:
    // what is loaded is not known, nothing is parsed ahead.
    PartFileCache::clear();
    parses = PartFileCache::parseCount();
    plotnav::prefetchOverviewsInBackground(record, 2);
    plotnav::waitForBackgroundPrefetch();
    ASSERT_TRUE(testutil::writeFile(r.path("Config.ini"), "[General]\n"));
    plotnav::prefetchOverviewsInBackground(record, RecordData::kSlotCount);
    plotnav::waitForBackgroundPrefetch();
    EXPECT_EQ(PartFileCache::parseCount(), parses);
}
