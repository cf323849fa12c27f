// Progress of a polarity inversion in the files of the shown recording.
#include "app/mainwindow.h"

#include "core/translation.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

void MainWindow::startChangingPolaritySlot()
{
    if (m_progress->dialog)
        m_progress->dialog->deleteLater();
    m_progress->dialog = new QDialog(this, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint);
    auto *grid = new QGridLayout(m_progress->dialog);
    auto *group = new QGroupBox(QString(), m_progress->dialog);
    grid->addWidget(group, 0, 0);
    auto *box = new QVBoxLayout(group);
    m_progress->label = new QLabel(tk("Tk:Evrin-Viewer:CHANGING_POLARITY"), group);
    box->addWidget(m_progress->label);
    m_progress->bar = new QProgressBar(group);
    m_progress->bar->setMaximum(100);
    box->addWidget(m_progress->bar);
    box->addStretch(1);
    QApplication::setOverrideCursor(Qt::BusyCursor); // the finish slot restores it
    m_progress->dialog->setWindowTitle(tk("Tk:Evrin-Viewer:MENU_POLARITY"));
    // The worker's update and finish signals are connected by the command
    // that starts it, before start(), so that none can be missed.
    m_progress->dialog->activateWindow();
    m_progress->dialog->exec();
}
