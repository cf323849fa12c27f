// The offline dock's close watcher (the online dock's is the CAN tools').
#include "app/mainwindow.h"
#include "core/sharedprogress.h"
#include "plot/plotview.h"

#include "core/eventfilters.h"

void MainWindow::watchOfflineDock(QWidget *dock)
{
    m_dockEventFilter = DockEventFilter::replace(m_dockEventFilter, dock, this);
    m_dockEventFilter->setOfflineDock(dock);
    connect(m_dockEventFilter, &DockEventFilter::dockWasClosed, m_plotView, &PlotView::catchDockWasClosed);
}
