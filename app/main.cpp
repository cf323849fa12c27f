#include "app/mainwindow.h"

#include "platform/locale.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    platform::setupNumericLocale();
    return MainWindow::run(QCoreApplication::arguments(), QCoreApplication::applicationDirPath());
}
