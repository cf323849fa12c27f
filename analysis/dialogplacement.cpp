#include "analysis/dialogplacement.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace {

// A window frame before the window manager has given one: a title bar and borders.
const QSize kUnknownFrame(16, 40);
// Where the window stands in that frame.
const QPoint kUnknownFrameOffset(8, 32);

qint64 overlap(const QRect &a, const QRect &b)
{
    const QRect both = a.intersected(b);
    return both.isEmpty() ? 0 : qint64(both.width()) * both.height();
}

// `r` moved the least way onto `room`; one larger than the room keeps its top left corner there.
QRect movedInto(QRect r, const QRect &room)
{
    r.moveRight(std::min(r.right(), room.right()));
    r.moveBottom(std::min(r.bottom(), room.bottom()));
    r.moveLeft(std::max(r.left(), room.left()));
    r.moveTop(std::max(r.top(), room.top()));
    return r;
}

placementroom::Room &roomFunction()
{
    static placementroom::Room room;
    return room;
}

} // namespace

void placementroom::setRoom(Room room)
{
    roomFunction() = std::move(room);
}

QRect screenRoom(const QWidget *widget)
{
    if (roomFunction())
        return roomFunction()(widget);
    QScreen *screen = widget && widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QPoint placeBeside(const QRect &canvas, const QSize &frame, const QRect &room)
{
    const int w = frame.width(), h = frame.height();
    // The sides of the canvas, then the corners of the screen.
    const QRect candidates[] = {
        QRect(canvas.right() + 1, canvas.top(), w, h),            // right, level with the top
        QRect(canvas.left() - w, canvas.top(), w, h),             // left
        QRect(canvas.right() + 1 - w, canvas.bottom() + 1, w, h), // below, level with the right edge
        QRect(canvas.right() + 1 - w, canvas.top() - h, w, h),    // above
        QRect(room.right() + 1 - w, room.top(), w, h),
        QRect(room.right() + 1 - w, room.bottom() + 1 - h, w, h),
        QRect(room.left(), room.top(), w, h),
        QRect(room.left(), room.bottom() + 1 - h, w, h),
    };
    const int sides = 4;
    for (int i = 0; i < sides; ++i) {
        if (room.contains(candidates[i]))
            return candidates[i].topLeft();
    }
    // No room beside it: on the screen, over as little of the canvas as can be.
    QRect best;
    qint64 least = -1;
    for (const QRect &candidate : candidates) {
        const QRect onScreen = movedInto(candidate, room);
        const qint64 covered = overlap(onScreen, canvas);
        if (least < 0 || covered < least) {
            least = covered;
            best = onScreen;
        }
    }
    return best.topLeft();
}

void placeBesideCanvas(QWidget *dialog, const QWidget *canvas)
{
    if (!dialog || !canvas || !canvas->isVisible())
        return;
    const QRect room = screenRoom(canvas);
    if (room.isEmpty())
        return;
    // Before its first show a dialog that nobody resized takes the size its layout asks for.
    const QSize size = dialog->isVisible() || dialog->testAttribute(Qt::WA_Resized) ? dialog->size()
                                                                                    : dialog->sizeHint();
    const QSize frame = dialog->isVisible() ? dialog->frameGeometry().size() - dialog->size() : kUnknownFrame;
    const QRect onScreen(canvas->mapToGlobal(QPoint(0, 0)), canvas->size());
    dialog->move(placeBeside(onScreen, size + frame, room));
}

QPoint dialogPlace(const QWidget *dialog)
{
    return dialog ? dialog->geometry().topLeft() : QPoint();
}

void restoreDialogPlace(QWidget *dialog, const QPoint &place)
{
    if (!dialog)
        return;
    const QSize size = dialog->testAttribute(Qt::WA_Resized) ? dialog->size() : dialog->sizeHint();
    QRect framed(place - kUnknownFrameOffset, size + kUnknownFrame);
    // The room of the screen the place is on; a place on none (a screen
    // that is gone) comes onto the dialog's own.
    QRect room;
    if (roomFunction()) {
        room = roomFunction()(dialog);
    } else {
        QScreen *screen = QGuiApplication::screenAt(place);
        room = screen ? screen->availableGeometry() : screenRoom(dialog);
    }
    if (!room.isEmpty())
        framed = movedInto(framed, room);
    // The window's own geometry, frame left out, as dialogPlace() reads it:
    // the window manager puts the window there, whatever frame it adds.
    dialog->setGeometry(QRect(framed.topLeft() + kUnknownFrameOffset, size));
}

void reserveTextWidth(QLabel *label, const QStringList &texts)
{
    if (!label)
        return;
    // Measured as the label itself asks for room (an elided name asks for
    // no more than its share).
    const QString shown = label->text();
    int widest = label->minimumWidth();
    for (const QString &text : texts) {
        label->setText(text);
        widest = std::max(widest, label->sizeHint().width());
    }
    label->setText(shown);
    label->setMinimumWidth(widest);
}
