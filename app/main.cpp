#include <QApplication>
#include <QMainWindow>

#include "platform/locale.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    platform::setupNumericLocale();
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Evrin-Viewer"));
    window.showMaximized();
    return app.exec();
}
