#include "app/mainwindow.h"
#include "app/mainwindow_form.h"
#include "module/configdialog.h"

#include <QAction>

void MainWindow::on_actionModuleConfiguration_triggered()
{
    if (openHelpFile(QStringLiteral("#ModuleConfig")))
        return;
    // The dialog can be open only once: the action comes back when it closes.
    connect(m_configDialog, &QDialog::rejected, this, &MainWindow::configDialogClosed, Qt::UniqueConnection);
    m_configDialog->showDialog();
    ui->actionModuleConfiguration->setEnabled(false);
}

void MainWindow::configDialogClosed()
{
    ui->actionModuleConfiguration->setEnabled(true);
}
