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
    connect(m_dockEventFilter, &DockEventFilter::dockWasClosed, this, &MainWindow::catchDockWasClosed);
}

// The filter is still inside its eventFilter when this runs: it may only go
// once that has returned (the offline view's close lets it go later). The
// online dock's watcher is the CAN tools' (can/cantools.cpp).
void MainWindow::catchDockWasClosed()
{
    closeOfflineView();
}
