// Where the measurement dialogs open without a place of their own: beside
// the canvas where the screen has room, else over as little of it as can be.
#include "analysis/dialogplacement.h"

#include <gtest/gtest.h>

TEST(DialogPlacement, BesideTheCanvasWhereTheScreenHasRoom)
{
    const QRect screen(0, 0, 1400, 900);
    const QSize dialog(300, 200);
    struct Case
    {
        const char *name;
        QRect canvas;
        QRect room;
        QSize frame;
        QPoint expected;
        bool beside; // clear of the canvas
    };
    const Case cases[] = {
        {"right, level with the top", QRect(100, 100, 800, 500), screen, dialog, QPoint(900, 100), true},
        {"left when the right is too narrow", QRect(400, 100, 900, 500), screen, dialog, QPoint(100, 100), true},
        {"below, level with the right edge", QRect(50, 50, 1300, 500), screen, dialog, QPoint(1050, 550), true},
        {"above", QRect(50, 400, 1300, 480), screen, dialog, QPoint(1050, 200), true},
        {"on a second screen", QRect(1500, 100, 1000, 600), QRect(1400, 0, 1920, 1080), dialog, QPoint(2500, 100),
         true},
        // A maximised window: no side has room; the screen's top left corner
        // covers the least of the canvas, whose margins are widest there.
        {"no room beside it", QRect(60, 40, 1300, 820), screen, dialog, QPoint(0, 0), false},
        {"larger than the screen", QRect(100, 100, 800, 500), screen, QSize(1600, 1000), QPoint(0, 0), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint at = placeBeside(c.canvas, c.frame, c.room);
        EXPECT_EQ(at, c.expected) << at.x() << "," << at.y();
        const QRect placed(at, c.frame);
        if (c.frame.width() <= c.room.width() && c.frame.height() <= c.room.height())
            EXPECT_TRUE(c.room.contains(placed));
        EXPECT_EQ(placed.intersects(c.canvas), !c.beside);
    }
}
