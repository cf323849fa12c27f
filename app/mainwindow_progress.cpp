// The generic progress dialog that exports and the polarity run share.
#include "app/mainwindow.h"

#include "app/translation.h"

#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {
// Keeps one progress dialog at a time. dialogProgressBarFile or showCalcProgressDialog replaces
// any earlier dialog and puts the shared m_progressBar into the new one. The update slots move the
// bar, and the label when one is set. closeProgressBar removes both the dialog and the bar, so the
// next job starts with a fresh bar. The local tk looks keys up through translateText.
QString tk(const char *key)
{
    return translateText(QLatin1String(key));
}
} // namespace

void MainWindow::dialogProgressBarFile()
{
    // The bar outlives dialogs. It is made only when none exists, and only closeProgressBar drops
    // it.
    if (!m_progressBar) {
        m_progressBar = new QProgressBar;
        m_progressBar->setMaximum(100);
    }
    // The old dialog is deleted only once control returns to the event loop. By then addWidget
    // below has moved the bar into the new dialog, so the old dialog's deletion leaves it alone.
    if (m_progressDialog)
        m_progressDialog->deleteLater();

    m_progressDialog = new QDialog(this, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint);
    auto *grid = new QGridLayout(m_progressDialog);
    auto *group = new QGroupBox(tk("Tk:Evrin-Viewer:EXPORTING"), m_progressDialog);
    grid->addWidget(group, 0, 0);
    auto *box = new QVBoxLayout(group);
    box->addWidget(new QLabel(tk("Tk:Evrin-Viewer:EXPORTING_FILE") + QStringLiteral("..."), group));
    box->addWidget(m_progressBar);
    box->addStretch(1);
    m_progressDialog->setWindowTitle(tk("Tk:Evrin-Viewer:EXPORTING_FILE"));
    m_progressDialog->activateWindow();
    m_progressDialog->show();
}

void MainWindow::showCalcProgressDialog(const QString &label, const QString &title)
{
    if (m_progressDialog)
        m_progressDialog->deleteLater();
    m_progressDialog = new QDialog(this, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint);
    auto *grid = new QGridLayout(m_progressDialog);
    auto *box = new QGroupBox(QString(), m_progressDialog);
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(new QLabel(label, box));
    layout->addWidget(m_progressBar);
    layout->addStretch();
    grid->addWidget(box, 0, 0);
    m_progressDialog->setWindowTitle(title);
    m_progressDialog->activateWindow();
    // Modal, unlike the export dialog: the window takes no input while the calculation runs.
    m_progressDialog->setModal(true);
    m_progressDialog->show();
}

void MainWindow::updateProgressBar(int maximum, int current)
{
    if (!m_progressBar)
        return; // late signal of a finished job
    // The range is set on each call, so (250, 125) shows half whatever the range was before.
    m_progressBar->setMaximum(maximum);
    m_progressBar->setValue(current);
}

void MainWindow::closeProgressBar()
{
    if (m_progressBar)
        m_progressBar->setValue(100);
    if (m_progressDialog) {
        m_progressDialog->close();
        // Closed dialogs would otherwise pile up as children of the window.
        m_progressDialog->deleteLater();
        m_progressDialog = nullptr;
    }
    // Deleted at once rather than with the dialog, so the pointer is null straight away and later
    // updateProgressBar calls return early.
    delete m_progressBar.data();
    m_progressBar = nullptr;
    m_progressLabel = nullptr;
}

void MainWindow::updateChangingPolaritySlot(int maximum, int current, int fileCount)
{
    if (m_progressBar) {
        m_progressBar->setMaximum(maximum);
        m_progressBar->setValue(current);
    }
    if (m_progressLabel) {
        // For fileCount 3 and maximum 10 the label reads the translated text followed by ": 3\10".
        m_progressLabel->setText(tk("Tk:Evrin-Viewer:CHANGING_POLARITY") + QStringLiteral(": ") + QString::number(fileCount)
                                 + QLatin1Char('\\') + QString::number(maximum));
    }
}
