// Slots whose features are not built yet. Each group moves to the file of its
// feature when that is built; the context-help guard at the top of a slot goes
// with it.
#include "app/mainwindow.h"
#include "app/mainwindow_form.h"

#include <QAction>

// Export
void MainWindow::on_actionPrint_triggered() {}
void MainWindow::on_actionExportPNG_triggered()
{
    if (openHelpFile(QStringLiteral("#ExportPNG")))
        return;
}
void MainWindow::on_actionExportPDF_triggered()
{
    if (openHelpFile(QStringLiteral("#ExportPDF")))
        return;
}
void MainWindow::on_actionExportExcel_triggered()
{
    if (openHelpFile(QStringLiteral("#ExportCSV")))
        return;
}
void MainWindow::on_actionExportDIADem_triggered()
{
    if (openHelpFile(QStringLiteral("#ExportDIADEM")))
        return;
}

// Math tool
void MainWindow::updateMathToolInfo() {}

