// Slots whose features are not built yet. Each group moves to the file of its
// feature when that is built; the context-help guard at the top of a slot goes
// with it.
#include "app/mainwindow.h"
#include "app/mainwindow_form.h"

#include <QAction>

// Markers and analyses
void MainWindow::on_actionMouseTracking_toggled(bool on)
{
    if (openHelpFileInsteadOfToggle(ui->actionMouseTracking, on, QStringLiteral("#MouseTrackOne")))
        return;
}
void MainWindow::on_actionMouseTrackingAll_toggled(bool on)
{
    if (openHelpFileInsteadOfToggle(ui->actionMouseTrackingAll, on, QStringLiteral("#MouseTrackAll")))
        return;
}
void MainWindow::on_actionMean_triggered()
{
    if (openHelpFile(QStringLiteral("#MeanDelta")))
        return;
}
void MainWindow::on_actionRollingAverage_triggered()
{
    if (openHelpFile(QStringLiteral("#RollingAverage")))
        return;
}
void MainWindow::on_actionOpenCalculate_triggered()
{
    if (openHelpFile(QStringLiteral("#OpenFunctions")))
        return;
}
void MainWindow::mathToolCalculationIsDone(int) {}

// Export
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
