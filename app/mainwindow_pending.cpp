// Slots whose features are not built yet. Each group moves to the file of its
// feature when that is built.
#include "app/mainwindow.h"
#include "app/mainwindow_form.h"

#include <QAction>

// Explorer
void MainWindow::on_actionOpenExplorer_triggered() {}
void MainWindow::on_actionRefreshExplorer_triggered() {}
void MainWindow::on_actionTree_triggered() {}

// Help, about, remote support
void MainWindow::on_actionHelp_triggered() {}
void MainWindow::on_actionHelpInfo_triggered() {}
void MainWindow::on_actionOnlineSupport_triggered() {}
void MainWindow::on_actionAbout_triggered() {}

// Language switch
void MainWindow::on_actionEnglish_triggered() {}
void MainWindow::on_actionGerman_triggered() {}
void MainWindow::on_actionPortuguese_triggered() {}

// Offline plot
void MainWindow::on_actionOpenAnalyses_triggered() {}
void MainWindow::on_actionShowDots_toggled(bool) {}
void MainWindow::on_actionDeleteCurves_triggered() {}
void MainWindow::on_actionEnableAllYAxes_toggled(bool) {}
void MainWindow::on_actionChangeXScale_triggered() {}
void MainWindow::openRecordInPlot(const QString &) {}

void MainWindow::on_actionCompress_triggered()
{
    m_automaticLogCreation = ui->actionCompress->isChecked();
}

// Markers and analyses
void MainWindow::on_actionMouseTracking_toggled(bool) {}
void MainWindow::on_actionMouseTrackingAll_toggled(bool) {}
void MainWindow::on_actionMean_triggered() {}
void MainWindow::on_actionRollingAverage_triggered() {}
void MainWindow::on_actionOpenCalculate_triggered() {}
void MainWindow::mathToolCalculationIsDone(int) {}

// Export
void MainWindow::on_actionPrint_triggered() {}
void MainWindow::on_actionExportPNG_triggered() {}
void MainWindow::on_actionExportPDF_triggered() {}
void MainWindow::on_actionExportExcel_triggered() {}
void MainWindow::on_actionExportDIADem_triggered() {}
void MainWindow::on_actionExportASC_triggered() {}

// Math tool
void MainWindow::on_actionEvrinMathTool_triggered() {}
void MainWindow::updateMathToolInfo() {}

// Module configuration and SD card
void MainWindow::on_actionModuleConfiguration_triggered() {}
void MainWindow::on_actionPrepareSD_triggered() {}

// CAN: online view and trace import
void MainWindow::on_actionOpenOnlineAnalyses_triggered() {}
void MainWindow::on_actionOpenOnlineConfiguration_toggled(bool) {}
void MainWindow::on_actionClearPlotAreaOnLine_triggered() {}
void MainWindow::on_actionImportASCFile_triggered() {}
void MainWindow::on_actionAddDBCFile_triggered() {}
void MainWindow::on_actionRmvDBCFile_triggered() {}
void MainWindow::on_actionAddASCFile_triggered() {}
void MainWindow::on_actionRmvASCFile_triggered() {}
void MainWindow::on_actionRmvAllASCFile_triggered() {}
void MainWindow::probeIDListHasChanged() {}
void MainWindow::updateScreenMeasurements(int) {}
void MainWindow::stopOnlineViewAtExit() {}
