// Progress of a polarity inversion in the files of the shown recording.
#include "app/mainwindow.h"

#include "app/translation.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

namespace {
QString tk(const char *key)
{
    return translateText(QLatin1String(key));
}
} // namespace

void MainWindow::startChangingPolaritySlot()
{
    if (m_progressDialog)
        m_progressDialog->deleteLater();
    m_progressDialog = new QDialog(this, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint);
    auto *grid = new QGridLayout(m_progressDialog);
    auto *group = new QGroupBox(QString(), m_progressDialog);
    grid->addWidget(group, 0, 0);
    auto *box = new QVBoxLayout(group);
    m_progressLabel = new QLabel(tk("Tk:Evrin-Viewer:CHANGING_POLARITY"), group);
    box->addWidget(m_progressLabel);
    m_progressBar = new QProgressBar(group);
    m_progressBar->setMaximum(100);
    box->addWidget(m_progressBar);
    box->addStretch(1);
    QApplication::setOverrideCursor(Qt::BusyCursor); // the finish slot restores it
    m_progressDialog->setWindowTitle(tk("Tk:Evrin-Viewer:MENU_POLARITY"));
    // The worker's update and finish signals are connected by the command
    // that starts it, before start(), so that none can be missed.
    m_progressDialog->activateWindow();
    m_progressDialog->exec();
}
