#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plot/plotnavigation.h"
#include "plot/wheelzoom.h"
#include "recording/loading/partfileindex.h"
#include "recording/lodtestutil.h"

namespace {

using lodtest::time1Of;

// Two channels of 0.5 s samples: channel 0 over 500000 s, its overview at
// level 2, and channel 1 over 150000 s, its overview at level 1.
const lodtest::Recording &twoChannels()
{
    static const lodtest::Recording r(lodtest::Channels{{0, 1000000}, {1, 300000}});
    return r;
}

// A curve before the step: its channel shown at `level` over [from, to].
struct Shown
{
    int level;
    double from, to;
};

struct Case
{
    const char *name;
    bool zoomIn;
    int jumpDecision;
    double xMin, xMax;      // the window after the magnifier's step
    Shown shown[2];         // channels 0 and 1
    int expectedLevel[2];   // after the reload
    bool reloads;
};

class WheelStep
{
public:
    explicit WheelStep(const Case &c) : m_opened(twoChannels()), m_case(c)
    {
        for (int k = 0; k < 2; ++k) {
            // As the open loads them: this also settles the part-file names.
            EXPECT_TRUE(m_opened.data.loadChannelLevel(k, k).loaded());
            show(k);
        }
        m_wheel.setZoomIn(c.zoomIn);
    }

    // The curves as the plan sees them, the channels at their shown levels.
    WheelZoom::Plan plan()
    {
        std::vector<WheelZoom::Curve> curves(2);
        const double margin = plotnav::reloadMargin(m_case.xMax - m_case.xMin, 2);
        for (int k = 0; k < 2; ++k) {
            m_shown.setLevel(k, m_case.shown[k].level);
            curves[size_t(k)].fromFile = true;
            curves[size_t(k)].x = m_x[k].data();
            curves[size_t(k)].count = int(m_x[k].size());
            curves[size_t(k)].window = request(k, m_case.xMin - margin, m_case.xMax + margin);
        }
        return m_wheel.plan(curves, m_case.xMin, m_case.xMax, m_case.jumpDecision);
    }

    std::vector<plotnav::PartRequest> parts(const WheelZoom::Plan &plan) const
    {
        return plan.parts(m_opened.data);
    }

    void prefetch(const std::vector<plotnav::PartRequest> &parts) const
    {
        plotnav::prefetchParts(twoChannels().folder, m_opened.index, parts, true);
    }

    // The reload's loads; the level each curve ends at.
    std::vector<int> reload(const WheelZoom::Plan &plan)
    {
        std::vector<int> levels;
        for (int k = 0; k < 2; ++k) {
            const std::vector<lod::CurveLoad> loads = WheelZoom::reload(
                [this](lod::WindowRequest r) {
                    r.level = m_shown.level(r.channel);
                    lod::CurveLoad load = m_opened.data.loadWindow(r);
                    m_shown.took(r, load);
                    return load;
                },
                plan.curves[size_t(k)]);
            for (const lod::CurveLoad &load : loads)
                EXPECT_NE(load.result, lod::LoadResult::Failed) << m_case.name << " curve " << k;
            levels.push_back(m_shown.level(k));
        }
        return levels;
    }

private:
    lod::WindowRequest request(int k, double from, double to) const
    {
        lod::WindowRequest r;
        r.step = lod::WindowStep::MorePoints;
        r.xStart = from;
        r.xEnd = to;
        r.channel = k;
        r.slot = k;
        r.level = m_shown.level(k);
        r.partFileIndex = &m_opened.index;
        r.stem = m_opened.data.partStem(k);
        r.xInSeconds = true;
        return r;
    }

    void show(int k)
    {
        const Shown &s = m_case.shown[k];
        m_shown.setLevel(k, s.level);
        lod::WindowRequest r = request(k, s.from, s.to);
        r.mayGoCoarser = false;
        lod::CurveLoad load = m_opened.data.loadWindow(r);
        ASSERT_TRUE(load.loaded()) << m_case.name << " curve " << k;
        ASSERT_EQ(load.level, s.level) << m_case.name << " curve " << k;
        m_x[k] = std::move(load.samples.x);
    }

    lodtest::Opened m_opened;
    lod::ShownLevels m_shown;
    const Case &m_case;
    WheelZoom m_wheel;
    std::vector<double> m_x[2];
};

} // namespace

// The parts parsed during the pause are exactly the parts the reload then
// reads: after them the reload parses nothing, and without them it parses as
// many.
TEST(WheelZoom, PartsReadAheadAreThePartsTheReloadLoads)
{
    {
        lodtest::Opened o(twoChannels());
        ASSERT_EQ(o.data.overviewLevel(0), 2);
        ASSERT_EQ(o.data.overviewLevel(1), 1);
    }
    const double mid = time1Of(200000), end0 = time1Of(999999), end1 = time1Of(299999);
    const Shown whole0{1, 0.0, end0}, whole1{1, 0.0, end1};
    const Case cases[] = {
        // In, few samples in the window: one level finer.
        {"in, jump", true, 3000, mid, mid + 500.0, {whole0, whole1}, {0, 0}, true},
        // In, too many samples to jump: the level stays, even where it needs more parts.
        {"in, no jump", true, 10, mid, mid + 500.0, {whole0, whole1}, {1, 1}, true},
        {"in, finest", true, 3000, mid, mid + 500.0, {{0, mid - 1000.0, mid + 1500.0}, {0, 1000.0, 2000.0}}, {0, 0}, true},
        // Out past the samples shown: coarser; channel 1 is reloaded with it.
        {"out, jump", false, 100, mid - 5000.0, mid + 5000.0,
         {{0, mid - 1000.0, mid + 1500.0}, {0, 0.0, end1}}, {1, 1}, true},
        {"out, coarsest", false, 100, mid - 5000.0, mid + 300000.0, {{2, 0.0, end0}, {1, 1000.0, 2000.0}}, {2, 1}, true},
        // Out without a jump over a window of many level-0 parts: the first
        // level that needs at most two.
        {"out, wide window", false, 2000000000, mid, mid + 150000.0,
         {{0, mid + 1000.0, mid + 2000.0}, {0, 1000.0, 2000.0}}, {1, 1}, true},
        {"out, no jump, narrow", false, 2000000000, mid, mid + 5000.0,
         {{0, mid + 1000.0, mid + 2000.0}, {0, 1000.0, 2000.0}}, {0, 0}, true},
        // Out inside what both curves hold: nothing is read.
        {"out, inside", false, 100, mid, mid + 500.0, {whole0, whole1}, {1, 1}, false},
        {"out, inside at level 0", false, 0, mid, mid + 50.0,
         {{0, mid - 100.0, mid + 100.0}, {0, mid - 100.0, end1}}, {0, 0}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::uint64_t readAhead = 0;
        {
            WheelStep step(c);
            const WheelZoom::Plan plan = step.plan();
            EXPECT_EQ(plan.reloads(), c.reloads);
            const std::vector<plotnav::PartRequest> parts = step.parts(plan);
            PartFileCache::clear();
            const std::uint64_t before = PartFileCache::parseCount();
            step.prefetch(parts);
            readAhead = PartFileCache::parseCount() - before;
            const std::vector<int> levels = step.reload(plan);
            EXPECT_EQ(PartFileCache::parseCount() - before, readAhead) << "the reload parsed more";
            EXPECT_EQ(levels, (std::vector<int>{c.expectedLevel[0], c.expectedLevel[1]}));
            // Each reloaded curve ends at the level read ahead for it.
            size_t p = 0;
            for (int k = 0; k < 2; ++k) {
                if (!plan.curves[size_t(k)].reload)
                    continue;
                ASSERT_LT(p, parts.size());
                EXPECT_EQ(parts[p++].level, levels[size_t(k)]) << "curve " << k;
            }
            EXPECT_EQ(p, parts.size());
        }
        {
            WheelStep step(c);
            const WheelZoom::Plan plan = step.plan();
            PartFileCache::clear();
            const std::uint64_t before = PartFileCache::parseCount();
            step.reload(plan);
            EXPECT_EQ(PartFileCache::parseCount() - before, readAhead) << "read ahead what the reload does not read";
            EXPECT_EQ(readAhead > 0, c.reloads);
        }
    }
}
