// The offline dock's close watcher (the online dock's is the CAN tools').
#include "app/mainwindow.h"
#include "analysis/analysistools.h"
#include "can/cantools.h"
#include "core/sharedprogress.h"
#include "export/exports.h"
#include "mathtool/mathtoollauncher.h"
#include "module/moduletools.h"
#include "plot/plotview.h"
#include "recording/ui/importflow.h"

#include "core/eventfilters.h"

void MainWindow::watchOfflineDock(QWidget *dock)
{
    m_dockEventFilter = DockEventFilter::replace(m_dockEventFilter, dock, this);
    m_dockEventFilter->setOfflineDock(dock);
    connect(m_dockEventFilter, &DockEventFilter::dockWasClosed, m_plotView, &PlotView::catchDockWasClosed);
}
