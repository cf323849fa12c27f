// The compress action: whether an import also writes the compressed log.
#include "app/mainwindow.h"
#include "app/mainwindow_form.h"

#include <QAction>

void MainWindow::on_actionCompress_triggered()
{
    // The flag is the AutomaticLogCreation setting, written back at exit.
    m_automaticLogCreation = ui->actionCompress->isChecked();
}
