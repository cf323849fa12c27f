#include "app/mainwindow.h"

#include "platform/heap.h"
#include "platform/locale.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    platform::setupHeapForLargeBuffers();
    QApplication app(argc, argv);
    platform::setupNumericLocale();
    // Ties the window to the installed menu entry (its icon and name).
    QGuiApplication::setDesktopFileName(QStringLiteral("example.evrin_rec.EvrinViewer"));
    return MainWindow::run(QCoreApplication::arguments(), QCoreApplication::applicationDirPath());
}
