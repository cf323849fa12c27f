#include "app/mainwindow.h"

#include "platform/displayprobe.h"
#include "platform/heap.h"
#include "platform/locale.h"
#include "platform/pathencoding.h"

#include <QApplication>

#include <cstdio>
#include <vector>

int main(int argc, char *argv[])
{
    platform::setupPathEncoding();
    // Qt aborts (exit 134, "Reinstalling the application may fix this
    // problem") when its display cannot be opened; the reason and exit 1 say
    // more to someone who started the program over ssh, after su or from a
    // service.
    const platform::DisplayChoice display =
        platform::chooseDisplay(platform::DisplaySettings::fromProcess(argc, argv), platform::systemDisplayProbe());
    if (!display.ok) {
        std::fprintf(stderr, "%s\n", display.message.toLocal8Bit().constData());
        return 1;
    }
    // Qt gets the plugin whose display was found to open; it takes the
    // option out of the arguments again.
    std::vector<char *> args(argv, argv + argc);
    QByteArray platformOption = "-platform";
    QByteArray platformName = display.platform.toLatin1();
    if (!platformName.isEmpty()) {
        args.push_back(platformOption.data());
        args.push_back(platformName.data());
    }
    args.push_back(nullptr);
    int qtArgc = int(args.size()) - 1;

    platform::setupHeapForLargeBuffers();
    QApplication app(qtArgc, args.data());
    platform::setupNumericLocale();
    // Ties the window to the installed menu entry (its icon and name).
    QGuiApplication::setDesktopFileName(QStringLiteral("example.evrin_rec.EvrinViewer"));
    return MainWindow::run(QCoreApplication::arguments(), QCoreApplication::applicationDirPath());
}
