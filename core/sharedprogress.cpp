/*
 * Owns the window's one progress dialog and its bar. dialogProgressBarFile or
 * showCalcProgressDialog builds a fresh dialog around the bar, the update slots move the bar, and
 * closeProgressBar tears both down. The bar outlives a replaced dialog because each new layout
 * takes it over.
 */
#include "core/sharedprogress.h"

#include "core/translation.h"

#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

SharedProgress::SharedProgress(QWidget *window)
    : QObject(window)
    , m_window(window)
{
}

SharedProgress::~SharedProgress()
{
    // Once it is in a layout, the bar is a child of a group box and goes with its dialog; only a
    // bar that was never shown has no parent.
    if (bar && !bar->parent())
        delete bar.data();
}

void SharedProgress::dialogProgressBarFile()
{
    if (!bar) {
        bar = new QProgressBar;
        bar->setMaximum(100);
    }
    // deleteLater, not delete: the bar is still a child of the old dialog, and adding it to the
    // new layout below moves it out before the old dialog is destroyed.
    if (dialog)
        dialog->deleteLater();

    dialog = new QDialog(m_window, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint);
    auto *grid = new QGridLayout(dialog);
    auto *group = new QGroupBox(tk("Tk:Evrin-Viewer:EXPORTING"), dialog);
    grid->addWidget(group, 0, 0);
    auto *box = new QVBoxLayout(group);
    box->addWidget(new QLabel(tk("Tk:Evrin-Viewer:EXPORTING_FILE") + QStringLiteral("..."), group));
    box->addWidget(bar);
    box->addStretch(1);
    dialog->setWindowTitle(tk("Tk:Evrin-Viewer:EXPORTING_FILE"));
    dialog->activateWindow();
    dialog->show();
}

void SharedProgress::showCalcProgressDialog(const QString &text, const QString &title)
{
    if (dialog)
        dialog->deleteLater();
    dialog = new QDialog(m_window, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint);
    auto *grid = new QGridLayout(dialog);
    auto *box = new QGroupBox(QString(), dialog);
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(new QLabel(text, box));
    layout->addWidget(bar);
    layout->addStretch();
    grid->addWidget(box, 0, 0);
    dialog->setWindowTitle(title);
    dialog->activateWindow();
    // Modal, so the window takes no input while the calculation runs.
    dialog->setModal(true);
    dialog->show();
}

void SharedProgress::updateProgressBar(int maximum, int current)
{
    if (!bar)
        return; // late signal of a finished job
    bar->setMaximum(maximum);
    bar->setValue(current);
}

void SharedProgress::closeProgressBar()
{
    if (bar)
        bar->setValue(100);
    if (dialog) {
        dialog->close();
        // Closed dialogs would otherwise pile up as children of the window.
        dialog->deleteLater();
        dialog = nullptr;
    }
    // Deleted at once rather than later with the dialog, so the next run starts with a new bar;
    // label is only let go, not deleted.
    delete bar.data();
    bar = nullptr;
    label = nullptr;
}

void SharedProgress::updateChangingPolaritySlot(int maximum, int current, int fileCount)
{
    if (bar) {
        bar->setMaximum(maximum);
        bar->setValue(current);
    }
    if (label) {
        // Shows fileCount against maximum with a backslash between them: fileCount 3 of maximum 10
        // gives the translated text, then ": 3\10".
        label->setText(tk("Tk:Evrin-Viewer:CHANGING_POLARITY") + QStringLiteral(": ") + QString::number(fileCount)
                                 + QLatin1Char('\\') + QString::number(maximum));
    }
}
