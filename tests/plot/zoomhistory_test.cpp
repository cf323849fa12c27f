#include "plot/zoomhistory.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Levels = std::vector<int>;

ZoomHistory::Step step(double start, double end, const Levels &levels)
{
    ZoomHistory::Step s(start, end);
    for (size_t k = 0; k < levels.size(); ++k)
        s.setLevel(int(k), levels[k]);
    return s;
}

} // namespace

TEST(ZoomHistory, GoingBackReturnsTheStepsInReverseUntilTheWholeView)
{
    ZoomHistory h;
    EXPECT_TRUE(h.isEmpty()); // going back shows the whole recording
    h.push(step(0.0, 100.0, {4, 3}));
    h.push(step(10.0, 20.0, {3, ZoomHistory::kNoLevel}));
    h.push(step(12.0, 14.0, {2, 1}));
    ASSERT_EQ(h.size(), 3);
    EXPECT_EQ(h.starts(), (QVector<double>{0.0, 10.0, 12.0}));
    EXPECT_EQ(h.ends(), (QVector<double>{100.0, 20.0, 14.0}));
    EXPECT_EQ(h.levelsOf(0), (Levels{4, 3, 2}));
    EXPECT_EQ(h.levelsOf(1), (Levels{3, 1}));
    EXPECT_TRUE(h.levelsOf(2).empty());

    struct Back { double start, end; int level0, level1; };
    const Back backs[] = {{12.0, 14.0, 2, 1}, {10.0, 20.0, 3, ZoomHistory::kNoLevel}, {0.0, 100.0, 4, 3}};
    for (const Back &b : backs) {
        ASSERT_FALSE(h.isEmpty());
        EXPECT_EQ(h.top().xStart, b.start);
        EXPECT_EQ(h.top().xEnd, b.end);
        EXPECT_EQ(h.top().levels[0], b.level0) << b.start;
        EXPECT_EQ(h.top().levels[1], b.level1) << b.start;
        EXPECT_EQ(h.top().level(7), ZoomHistory::kNoLevel);
        EXPECT_EQ(h.top().level(8), ZoomHistory::kNoLevel); // more curves than slots
        h.pop();
    }
    EXPECT_TRUE(h.isEmpty());
    h.pop(); // nothing left: stays empty
    EXPECT_TRUE(h.isEmpty());

    // More curves than slots: the ones past the last keep no level.
    const ZoomHistory::Step beyond = step(1.0, 2.0, {0, 0, 0, 0, 0, 0, 0, 0, 9});
    h.push(beyond);
    EXPECT_EQ(h.levelsOf(8), Levels{});
    EXPECT_EQ(h.levelsOf(7), Levels{0});
    h.clear();
    EXPECT_TRUE(h.isEmpty() && h.starts().isEmpty() && h.levelsOf(0).empty());
}

TEST(ZoomHistory, SlotLevelsMoveDownWhenACurveGoes)
{
    ZoomHistory h;
    h.push(step(0.0, 1.0, {0, 1, 2, 3, 4, 5, 6, 7}));
    h.push(step(0.5, 1.0, {10, 11, 12, 13, 14, 15, 16, 17}));
    struct Case { int removed; std::vector<Levels> expected; };
    const Case cases[] = {
        {2, {{0, 10}, {1, 11}, {3, 13}, {4, 14}, {5, 15}, {6, 16}, {7, 17}, {}}},
        {7, {{0, 10}, {1, 11}, {3, 13}, {4, 14}, {5, 15}, {6, 16}, {7, 17}, {}}},
        {0, {{1, 11}, {3, 13}, {4, 14}, {5, 15}, {6, 16}, {7, 17}, {}, {}}},
        {-1, {{1, 11}, {3, 13}, {4, 14}, {5, 15}, {6, 16}, {7, 17}, {}, {}}},
        {8, {{1, 11}, {3, 13}, {4, 14}, {5, 15}, {6, 16}, {7, 17}, {}, {}}},
    };
    for (const Case &c : cases) {
        h.removeSlot(c.removed);
        for (int slot = 0; slot < ZoomHistory::kSlots; ++slot)
            EXPECT_EQ(h.levelsOf(slot), c.expected[size_t(slot)]) << c.removed << " slot " << slot;
    }
    EXPECT_EQ(h.size(), 2); // the ranges stay
}

TEST(ZoomHistory, StoredViewComesBackAsItWasWritten)
{
    struct Case {
        QVector<double> starts, ends;
        Levels stored;        // a slot's levels as the stored view keeps them
        Levels top;           // its level in each step, oldest first
        Levels written;       // what the view stores again
    };
    const int none = ZoomHistory::kNoLevel;
    const Case cases[] = {
        {{1.0, 2.0, 3.0}, {9.0, 8.0, 7.0}, {5, 4, 3}, {5, 4, 3}, {5, 4, 3}},
        // A curve added after two zooms kept levels of the later steps only.
        {{1.0, 2.0, 3.0}, {9.0, 8.0, 7.0}, {3}, {none, none, 3}, {3}},
        {{1.0, 2.0}, {9.0, 8.0}, {}, {none, none}, {}},
        // More levels than steps: going back never reaches the oldest.
        {{1.0}, {9.0}, {6, 5}, {5}, {5}},
        // A range needs both ends.
        {{1.0, 2.0}, {9.0}, {4, 3}, {3}, {3}},
        {{}, {}, {2}, {}, {}},
    };
    for (const Case &c : cases) {
        ZoomHistory h;
        h.setRanges(c.starts, c.ends);
        h.setLevelsOf(1, c.stored);
        // Ranges set again for the next curve keep the levels set.
        h.setRanges(c.starts, c.ends);
        ASSERT_EQ(h.size(), int(c.top.size())) << c.starts.size();
        EXPECT_EQ(h.starts(), c.starts.mid(0, h.size()));
        EXPECT_EQ(h.ends(), c.ends.mid(0, h.size()));
        Levels shown;
        ZoomHistory back = h;
        while (!back.isEmpty()) {
            shown.insert(shown.begin(), back.top().levels[1]);
            EXPECT_EQ(back.top().levels[0], none);
            back.pop();
        }
        EXPECT_EQ(shown, c.top) << c.starts.size();
        EXPECT_EQ(h.levelsOf(1), c.written) << c.starts.size();
    }
}
