// Close watchers of the plot docks, one per dock.
#include "app/mainwindow.h"

#include "core/eventfilters.h"

namespace {

DockEventFilter *replaceWatcher(MainWindow *window, DockEventFilter *old, QWidget *dock)
{
    if (old)
        old->deleteLater();
    auto *filter = new DockEventFilter(window);
    dock->installEventFilter(filter);
    return filter;
}

} // namespace

void MainWindow::watchOfflineDock(QWidget *dock)
{
    m_dockEventFilter = replaceWatcher(this, m_dockEventFilter, dock);
    m_dockEventFilter->setOfflineDock(dock);
    connect(m_dockEventFilter, &DockEventFilter::dockWasClosed, m_plotView, &PlotView::catchDockWasClosed);
}

void MainWindow::watchOnlineDock(QWidget *dock)
{
    m_onlineDockEventFilter = replaceWatcher(this, m_onlineDockEventFilter, dock);
    m_onlineDockEventFilter->setOnlineDock(dock);
    connect(m_onlineDockEventFilter, &DockEventFilter::dockOnlineWasClosed, this,
            &MainWindow::catchOnlineDockWasClosed);
}
