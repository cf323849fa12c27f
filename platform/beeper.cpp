/*
 * Keeps the process-wide Beeper in g_beeper for beeper() and setBeeper(), and rings the desktop
 * bell on the application object's thread.
 */
#include "platform/beeper.h"

#include "platform/replaceable.h"

#include <QApplication>
#include <QMetaObject>

namespace platform {

namespace {
Replaceable<Beeper, SystemBeeper> g_beeper;
}

void SystemBeeper::beep(int, int)
{
    QCoreApplication *app = QCoreApplication::instance();
    // Pitch and length are ignored; without a QApplication there is no bell.
    if (!qobject_cast<QApplication *>(app))
        return;
    // The bell belongs to the GUI thread.
    QMetaObject::invokeMethod(app, [] { QApplication::beep(); }, Qt::AutoConnection);
}

Beeper &beeper()
{
    return g_beeper.get();
}

void setBeeper(Beeper *b)
{
    g_beeper.set(b);
}

} // namespace platform
