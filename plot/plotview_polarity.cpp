// Progress of a polarity inversion in the files of the shown recording.
#include "plot/plotview.h"
#include "plot/plotview_p.h"

#include "core/progressscope.h"
#include "core/sharedprogress.h"

#include "core/translation.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

void PlotView::startChangingPolaritySlot()
{
    d->m_progressRun.emplace(d->m_context.progress);
    if (d->m_context.progress->dialog)
        d->m_context.progress->dialog->deleteLater();
    d->m_context.progress->dialog = new QDialog(d->window(), Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowTitleHint);
    auto *grid = new QGridLayout(d->m_context.progress->dialog);
    auto *group = new QGroupBox(QString(), d->m_context.progress->dialog);
    grid->addWidget(group, 0, 0);
    auto *box = new QVBoxLayout(group);
    d->m_context.progress->label = new QLabel(tk("Tk:Evrin-Viewer:CHANGING_POLARITY"), group);
    box->addWidget(d->m_context.progress->label);
    box->addWidget(d->m_context.progress->bar);
    box->addStretch(1);
    QApplication::setOverrideCursor(Qt::BusyCursor); // the finish slot restores it
    d->m_context.progress->dialog->setWindowTitle(tk("Tk:Evrin-Viewer:MENU_POLARITY"));
    // The recording connects the worker's update and finish signals before
    // start(), so that none can be missed.
    d->m_context.progress->dialog->activateWindow();
    d->m_context.progress->dialog->exec();
}
