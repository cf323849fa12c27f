#include "export/exportui.h"

#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>

QString DialogExportUi::chooseFolder(QWidget *parent, const QString &caption, const QString &start)
{
    return QFileDialog::getExistingDirectory(parent, caption, start,
                                             QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

QString DialogExportUi::chooseSaveFile(QWidget *parent, const QString &caption, const QString &start,
                                       const QString &filters)
{
    return QFileDialog::getSaveFileName(parent, caption, start, filters);
}

QMessageBox::StandardButton DialogExportUi::askPoints(QWidget *parent, const QString &title, const QString &text)
{
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                 QMessageBox::NoButton);
}

bool DialogExportUi::runPrintDialog(QPrinter *printer)
{
    QPrintDialog dialog(printer, nullptr);
    return dialog.exec() == QDialog::Accepted;
}

void DialogExportUi::message(QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.exec();
}
