#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <functional>

class QLabel;
class QWidget;

// Where a measurement dialog opens when no place of its own is known: beside
// the plot's canvas, so that the first click meant for the plot does not land
// on it. `frame` is the dialog with its window frame, `canvas` the canvas on
// the screen and `room` the screen's free area, all in screen coordinates.
// The first side of the canvas (right, left, below, above) where the whole
// dialog fits on the screen, level with the canvas' top or right edge; with
// no such side, the place on the screen that covers the least of the canvas.
// The frame's top left corner is returned.
QPoint placeBeside(const QRect &canvas, const QSize &frame, const QRect &room);

// Moves `dialog`, a window not shown yet or shown, beside `canvas` on the
// canvas' screen.
void placeBesideCanvas(QWidget *dialog, const QWidget *canvas);

// Where a tool's dialog stands, to open there again: the top left corner of
// the window without its frame. The frame is not known before a window is
// shown, so a place given with it (move()) puts the window below that place
// by the frame's title bar, and every reopening crept up by that much.
QPoint dialogPlace(const QWidget *dialog);

// Puts `dialog`, not shown yet, where dialogPlace() found it, at the size it
// opens with; a place that would leave part of the window with its frame
// (its title bar above all) off the screen is moved onto the screen's room.
void restoreDialogPlace(QWidget *dialog, const QPoint &place);

// Widens `label` to the widest of `texts`, the values it will show: its
// dialog is then placed by the size it has when it holds them, and does not
// grow over the canvas with the first value.
void reserveTextWidth(QLabel *label, const QStringList &texts);

// The free area of the screen `widget` is on (or of the primary screen),
// where the tools' dialogs are placed and sized; empty without a screen.
QRect screenRoom(const QWidget *widget);

// The screen's free area screenRoom answers; tests replace it (empty: the
// available area of the widget's screen).
namespace placementroom {
using Room = std::function<QRect(const QWidget *canvas)>;
void setRoom(Room room);
}
