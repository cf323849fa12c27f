/*
 * Keeps an unmodified Escape from closing a job dialog; every other key goes on to QDialog.
 */
#include "core/jobdialog.h"

#include <QKeyEvent>

JobDialog::JobDialog(QWidget *parent, Qt::WindowFlags flags)
    : QDialog(parent, flags)
{
}

void JobDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
