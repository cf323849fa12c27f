#include "platform/beeper.h"

#include <QApplication>
#include <QMetaObject>

#include <atomic>

namespace platform {

namespace {
std::atomic<Beeper *> g_beeper{nullptr};
}

void SystemBeeper::beep(int, int)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!qobject_cast<QApplication *>(app))
        return;
    // The bell belongs to the GUI thread.
    QMetaObject::invokeMethod(app, [] { QApplication::beep(); }, Qt::AutoConnection);
}

Beeper &beeper()
{
    static SystemBeeper system;
    Beeper *b = g_beeper.load();
    return b ? *b : system;
}

void setBeeper(Beeper *b)
{
    g_beeper.store(b);
}

} // namespace platform
