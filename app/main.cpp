#include "app/mainwindow.h"

#include "platform/heap.h"
#include "platform/locale.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool isSet(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value;
}

// Qt aborts (exit 134) when it finds no display; a plain message and exit 1
// say more to someone who started the program over ssh or from a service.
bool displayAvailable(int argc, char *argv[])
{
    if (isSet("QT_QPA_PLATFORM") || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY"))
        return true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    if (!displayAvailable(argc, argv)) {
        std::fprintf(stderr, "evrin-viewer: no display: neither DISPLAY nor WAYLAND_DISPLAY is set. Start the "
                             "program in a desktop session, or set QT_QPA_PLATFORM (for example "
                             "QT_QPA_PLATFORM=offscreen for a check without a screen).\n");
        return 1;
    }
    platform::setupHeapForLargeBuffers();
    QApplication app(argc, argv);
    platform::setupNumericLocale();
    // Ties the window to the installed menu entry (its icon and name).
    QGuiApplication::setDesktopFileName(QStringLiteral("example.evrin_rec.EvrinViewer"));
    return MainWindow::run(QCoreApplication::arguments(), QCoreApplication::applicationDirPath());
}
