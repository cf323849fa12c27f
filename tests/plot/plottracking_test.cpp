// Mouse tracking's state as the plot view stops it and the legend menu switches it.
#include "plot/plottracking.h"

#include <QAction>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Each case gets a fresh fixture holding both window actions and the tracker built from their
// addresses. The members are declared in this order so the two actions exist before the tracker is
// built.
struct Tracking
{
    QAction one;
    QAction all;
    PlotTracking tracking{&one, &all};

    Tracking()
    {
        // All four actions start checkable and checked, so a case's expectations show only what
        // the stop call unchecked. The tracker's running state is set separately through setOneOn
        // and setAllOn.
        for (QAction *a : {&one, &all, tracking.menuOne(), tracking.menuAll()}) {
            a->setCheckable(true);
            a->setChecked(true);
        }
    }
};

} // namespace

// Stopping only touches what runs: an action checked while tracking is off
// (being switched on right now) is left alone, and nothing is announced.
TEST(PlotTracking, StopsOnlyWhatRuns)
{
    // oneOn and allOn give the running state before the stop call. The three checked fields and
    // the two signal counts are what must hold after it.
    struct Case
    {
        const char *what;
        bool oneOn, allOn;
        void (*stop)(PlotTracking &);
        bool oneChecked, allChecked, menuOneChecked;
        int stopped, switchedOff;
    };
    const Case cases[] = {
        {"both stop, one running", true, false, [](PlotTracking &t) { t.stopBoth(); }, false, true, true, 0, 0},
        {"both stop, all running", false, true, [](PlotTracking &t) { t.stopBoth(); }, true, false, true, 0, 0},
        {"one stops while off", false, true, [](PlotTracking &t) { t.stopOne(); }, true, true, true, 0, 0},
        {"one stops", true, true, [](PlotTracking &t) { t.stopOne(); }, false, true, false, 1, 0},
        {"legend switch, entry kept", true, false, [](PlotTracking &t) { t.switchOff(false); }, false, true, true, 0, 1},
        {"legend switch, entry too", true, false, [](PlotTracking &t) { t.switchOff(true); }, false, true, false, 0, 1},
        {"legend switch while off", false, true, [](PlotTracking &t) { t.switchOff(true); }, true, true, true, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture and new spies for each case, so checks and signal counts never carry over
        // from an earlier case.
        Tracking t;
        t.tracking.setOneOn(c.oneOn);
        t.tracking.setAllOn(c.allOn);
        QSignalSpy stopped(&t.tracking, &PlotTracking::oneCurveStopped);
        QSignalSpy switchedOff(&t.tracking, &PlotTracking::switchedOff);
        // For example, "one stops" starts with both running: stopOne unchecks the window's one
        // action and the menu entry, emits oneCurveStopped once, and leaves the all action
        // checked.
        c.stop(t.tracking);
        EXPECT_EQ(t.one.isChecked(), c.oneChecked);
        EXPECT_EQ(t.all.isChecked(), c.allChecked);
        EXPECT_EQ(t.tracking.menuOne()->isChecked(), c.menuOneChecked);
        EXPECT_EQ(stopped.count(), c.stopped);
        EXPECT_EQ(switchedOff.count(), c.switchedOff);
    }
}

TEST(PlotTracking, MenuEntriesSetTheWindowsActions)
{
    Tracking t;
    QAction other;
    // menuChosen returns false for any action that is not one of its two menu entries, null
    // included, and the window's actions stay as they were.
    EXPECT_FALSE(t.tracking.menuChosen(&other, true, nullptr));
    EXPECT_FALSE(t.tracking.menuChosen(nullptr, true, nullptr));
    EXPECT_TRUE(t.one.isChecked());

    // The menu entry is unchecked before it is chosen. The window's action then ends unchecked
    // too, and at 557 the same holds with the second argument false.
    t.tracking.menuOne()->setChecked(false);
    EXPECT_TRUE(t.tracking.menuChosen(t.tracking.menuOne(), true, nullptr));
    EXPECT_FALSE(t.one.isChecked());
    t.tracking.menuAll()->setChecked(false);
    EXPECT_TRUE(t.tracking.menuChosen(t.tracking.menuAll(), false, nullptr));
    EXPECT_FALSE(t.all.isChecked());
}
