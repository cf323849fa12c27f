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
void MainWindow::on_actionExportASC_triggered()
{
    if (openHelpFile(QStringLiteral("#ExportASC")))
        return;
}

// Math tool
void MainWindow::updateMathToolInfo() {}

// Module configuration
void MainWindow::on_actionModuleConfiguration_triggered()
{
    if (openHelpFile(QStringLiteral("#ModuleConfig")))
        return;
}

// CAN: online view and trace import
void MainWindow::on_actionOpenOnlineAnalyses_triggered()
{
    if (openHelpFile(QStringLiteral("#OnlineMode")))
        return;
}
void MainWindow::on_actionOpenOnlineConfiguration_toggled(bool) {}
void MainWindow::on_actionClearPlotAreaOnLine_triggered() {}
void MainWindow::on_actionImportASCFile_triggered()
{
    if (openHelpFile(QStringLiteral("#ImportASC")))
        return;
}
void MainWindow::on_actionAddDBCFile_triggered() {}
void MainWindow::on_actionRmvDBCFile_triggered() {}
void MainWindow::on_actionAddASCFile_triggered() {}
void MainWindow::on_actionRmvASCFile_triggered() {}
void MainWindow::on_actionRmvAllASCFile_triggered() {}
void MainWindow::probeIDListHasChanged() {}
void MainWindow::updateScreenMeasurements(int) {}
void MainWindow::stopOnlineViewAtExit() {}
