// The offline plot view: its dock, the curve table, the reset before another
// recording and what happens when the dock closes.
#include "app/mainwindow.h"

#include "core/eventfilters.h"
#include "app/mainwindow_form.h"
#include "core/translation.h"
#include "plot/automaticxaxisupdate.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotgrid.h"
#include "plot/framework/plotmagnifier.h"
#include "plot/framework/plotpanner.h"
#include "plot/framework/plotzoomer.h"
#include "plot/graphicconfig.h"
#include "plot/updatescreenzoomwheel.h"
#include "recording/recorddata.h"

#include <QAction>
#include <QDockWidget>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <qwt_legend.h>
#include <qwt_scale_widget.h>

// QDirModel is deprecated in Qt. The push/pop pair limits the silenced deprecation warning to this
// include.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include <QDirModel>
QT_WARNING_POP

void MainWindow::on_actionOpenAnalyses_triggered()
{
    // A true result from openHelpFile ends the action before any view is built.
    if (openHelpFile(QStringLiteral("#OfflineMode")))
        return;
    // Only one offline view at a time. closeOfflineView and resetOfflineAnalysis clear this flag.
    if (m_offlinePlotOpen)
        return;

    buildOfflineView();

    // A recording chosen in the explorer is shown right away; after a restart
    // that is the folder the explorer shows highlighted, not yet clicked.
    QString selected = m_explorerState.open ? m_explorerState.selectedPath : QString();
    // Falls back to the folder the explorer shows when no item was clicked.
    if (m_explorerState.open && selected.isEmpty())
        selected = m_explorerState.shownPath();
    if (!selected.isEmpty()) {
        const QFileInfo chosen(selected);
        // A folder resolves to its Record.dat, so "/data/run1" becomes "/data/run1/Record.dat". A
        // file is used as given, but is opened only if it is named Record.dat and exists.
        const QString record = chosen.isDir() ? chosen.absoluteFilePath() + QStringLiteral("/Record.dat")
                                              : chosen.absoluteFilePath();
        if (QFileInfo(record).fileName() == QLatin1String("Record.dat") && QFileInfo(record).isFile())
            openRecordInPlot(record);
    }
}

void MainWindow::buildOfflineView()
{
    resetOfflineAnalysis();
    // Cleared here as well, because resetOfflineAnalysis clears these only when curves were
    // present.
    m_plotHasCurves = false;
    m_xAxisInSeconds = false;
    m_curveCount = 0;

    // A dock closed earlier is not reused: its curves go with it, and so do
    // the tools and timers that point into its plot.
    if (m_plot) {
        // Runs while m_plot is still set, because clearAllCurves uses it to disable each curve's
        // axis.
        clearAllCurves();
        qDeleteAll(m_axisMagnifiers);
        qDeleteAll(m_axisPanners);
        m_axisMagnifiers.clear();
        m_axisPanners.clear();
        // The zoom tools refer to the old plot, so they are deleted before it goes and their
        // pointers are nulled.
        delete m_magnifier;
        delete m_panner;
        delete m_zoomer;
        m_magnifier = nullptr;
        m_panner = nullptr;
        m_zoomer = nullptr;
        m_curveAxisMap.clear();
        m_legend = nullptr;
        m_grid = nullptr;
        m_plot->removeEventFilter(this);
        m_plotDock->hide();
        // The layout below reparented the old plot into the dock's group box, so the deferred
        // deletion of the dock takes the plot with it.
        m_plotDock->deleteLater();
        m_plot = nullptr;
        m_plotDock = nullptr;
        m_scaleToggleButton = nullptr;
    }

    m_plot = new evplot::QwtPlot(this);
    m_plot->setObjectName(QStringLiteral("offlinePlot"));

    // The dock is titled with m_graphicName as it is at build time.
    m_plotDock = new QDockWidget(m_graphicName, this);
    m_plotDock->setObjectName(QStringLiteral("offlinePlotDock"));
    m_plotDock->setAllowedAreas(Qt::BottomDockWidgetArea);
    m_plotDock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                            QDockWidget::DockWidgetFloatable);

    auto *group = new QGroupBox(QString());
    // Stays disabled here. Pressing it toggles the curve axes through hideScaleWasClicked.
    m_scaleToggleButton = new QPushButton(QStringLiteral("<<"));
    m_scaleToggleButton->setObjectName(QStringLiteral("scaleToggleButton"));
    m_scaleToggleButton->setFixedSize(22, 20);
    m_scaleToggleButton->setEnabled(false);
    connect(m_scaleToggleButton, &QPushButton::clicked, this, &MainWindow::hideScaleWasClicked);
    auto *row = new QHBoxLayout;
    row->addWidget(m_scaleToggleButton, 0, Qt::AlignTop);
    row->addWidget(m_plot);
    group->setLayout(row);
    m_plotDock->setWidget(group);

    watchOfflineDock(m_plotDock);
    ui->verticalLayout_2->addWidget(m_plotDock);

    m_plot->setTitle(m_graphicName);
    m_legend = new QwtLegend;
    m_legend->setDefaultItemMode(QwtLegendData::Checkable);
    m_plot->insertLegend(m_legend, evplot::QwtPlot::RightLegend, -1.0);
    m_plot->setAxisTitle(20, QStringLiteral("x"));
    m_plot->setAxisTitle(0, QStringLiteral("y"));
    QPalette axisPalette = m_plot->axisWidget(0)->palette();
    axisPalette.setColor(QPalette::WindowText, Qt::black);
    axisPalette.setColor(QPalette::Text, Qt::black);
    m_plot->axisWidget(0)->setPalette(axisPalette);

    m_grid = new evplot::QwtPlotGrid;
    m_grid->setPen(QPen(Qt::gray, 0, Qt::DotLine));
    m_grid->enableX(true);
    m_grid->enableY(true);
    m_grid->enableXMin(true);
    m_grid->enableYMin(false);
    m_grid->attach(m_plot);

    evplot::QwtPlotCanvas *canvas = m_plot->canvas();
    canvas->setLineWidth(1);
    canvas->setFrameStyle(QFrame::Box | QFrame::Plain);
    canvas->setBorderRadius(15);
    QPalette canvasPalette(Qt::white);
    canvasPalette.setColor(QPalette::WindowText, QColor(133, 190, 232));
    canvas->setPalette(canvasPalette);
    // MainWindow's eventFilter receives the canvas's events.
    canvas->installEventFilter(this);

    m_plotDock->show();
    m_mouseTrackingOn = false;
    m_showDots = false;
    // Marks the view as open, so a second trigger of the action returns early.
    m_offlinePlotOpen = true;
}

void MainWindow::resetOfflineAnalysis()
{
    // Does nothing except clear m_checkedYAxes when no curves are plotted.
    if (m_plotHasCurves) {
        clearAllCurves();
        if (m_plot)
            m_plot->setAxisAutoScale(20, true);
        // The x range is set inverted, with start far above end, as the state before any
        // recording.
        m_xRangeStart = 9999999999.0;
        m_xRangeEnd = -1e9;
        m_xAxisInSeconds = false;
        m_zoomHistory->first.clear();
        m_zoomHistory->second.clear();
        m_recordData->clearSampleVectors();
        m_recordFilePath.clear();
        m_openedFileSuffixLower.clear();
        m_recordChannelCount = 0;
        m_plotHasCurves = false;
        m_curveCount = 0;
        m_offlinePlotOpen = false;
        m_trackAllDialogOpen = false;
        m_trackOneDialogOpen = false;
    }
    m_checkedYAxes.clear();
}

void MainWindow::clearAllCurves()
{
    // The tracking and dots modes are switched off together with their menu checks, so no mode
    // stays on without curves.
    if (m_mouseTrackingOn) {
        m_mouseTrackingOn = false;
        ui->actionMouseTracking->setChecked(false);
    }
    if (m_mouseTrackingAllOn) {
        m_mouseTrackingAllOn = false;
        ui->actionMouseTrackingAll->setChecked(false);
    }
    if (m_showDots) {
        m_showDots = false;
        // the flag is already off, so the slot only takes the symbols away
        ui->actionShowDots->setChecked(false);
    }
    // Curve k owns y axis k, so each axis is disabled together with its curve. Curves are detached
    // from the plot before being deleted.
    for (int k = 0; k < m_curveList.size(); ++k) {
        if (m_curveList.at(k))
            m_curveList.at(k)->detach();
        if (m_plot)
            m_plot->enableAxis(k, false);
    }
    qDeleteAll(m_curveList);
    m_curveList.clear();
    m_curveAxisMap.clear();
    m_curveCount = 0;
    // These actions need curves, so they stay disabled until curves exist again.
    for (QAction *a : {ui->actionRollingAverage, ui->actionMean, ui->actionEnableAllYAxes, ui->actionEvrinMathTool})
        a->setEnabled(false);
    if (m_plot)
        m_plot->replot();
    m_trackAllDialogOpen = false;
    m_trackOneDialogOpen = false;
    m_checkedYAxes.clear();
}

void MainWindow::closeOfflineView()
{
    m_offlinePlotOpen = false;
    // A reload still waiting for its pause would act on a view that is gone.
    if (m_screenZoomTimer) {
        m_screenZoomTimer->stopTimer();
        m_screenZoomTimer->setZoomPending(false);
        m_screenZoomTimer->setScrollPending(false);
        m_screenZoomTimer->setYPending(false);
    }
    if (m_xAxisTimer) {
        m_xAxisTimer->stopTimer();
        m_xAxisTimer->setUpdatePending(false);
    }
    // The shared actions, the predefinition button and the dock event filter are left as they are
    // while online mode is open.
    if (!onlineModeOpen()) {
        for (QAction *a : {ui->actionExportPDF, ui->actionExportPNG, ui->actionPrint, ui->actionOpenCalculate,
                           ui->actionExportExcel, ui->actionExportASC, ui->actionExportDIADem,
                           ui->actionChangeXScale, ui->actionShowDots, ui->actionMouseTracking,
                           ui->actionMouseTrackingAll, ui->actionDeleteCurves, ui->actionGraphicConfig})
            a->setEnabled(false);
        m_predefinitionButton->setEnabled(false);
        for (QAction *a : {ui->actionPrepareSD, ui->actionRefreshExplorer, ui->actionRollingAverage,
                           ui->actionMean, ui->actionEvrinMathTool, ui->actionEnableAllYAxes})
            a->setEnabled(false);
        if (m_dockEventFilter) {
            m_dockEventFilter->deleteLater();
            m_dockEventFilter = nullptr;
        }
    }
    if (m_graphicConfig) {
        m_graphicConfig->setWithDots(m_showDots);
        // A failed write shows an error, but the config object is still deleted and the pointer
        // cleared.
        if (!m_graphicConfig->write())
            QMessageBox::critical(this, tk("Tk:Evrin-Viewer:STORE_CONFIG_ERROR"),
                                  tk("Tk:Evrin-Viewer:STORE_CONFIG_ERROR_MSG"), QMessageBox::Ok);
        delete m_graphicConfig;
        m_graphicConfig = nullptr;
    }
}

void MainWindow::hideScaleWasClicked()
{
    if (!m_plot)
        return;
    // Uses the flag before toggling it. While the scales are shown (false), each axis k <
    // m_curveCount is disabled and the button reads ">>". The next click enables them again and
    // shows "<<".
    for (int k = 0; k < m_curveCount; ++k)
        m_plot->enableAxis(k, m_scalesHidden);
    m_scaleToggleButton->setText(m_scalesHidden ? QStringLiteral("<<") : QStringLiteral(">>"));
    m_scalesHidden = !m_scalesHidden;
    m_plot->replot();
}

QList<QWidget *> MainWindow::legendPixmapSerials() const
{
    // The legend widget of each curve, in curve (creation) order.
    QList<QWidget *> widgets;
    if (!m_plot || !m_legend)
        return widgets;
    for (evplot::QwtPlotCurve *curve : m_curveList) {
        QWidget *w = m_legend->legendWidget(QVariant::fromValue(static_cast<evplot::QwtPlotItem *>(curve)));
        // Curves with no legend widget are skipped, so the result can be shorter than m_curveList.
        if (w)
            widgets << w;
    }
    return widgets;
}

void MainWindow::dialogProgressBarGraph()
{
    // The old dialog is deleted later. The bar added below is reparented into the new dialog
    // before that deferred deletion runs, so the bar is not deleted with it.
    if (m_progress->dialog)
        m_progress->dialog->deleteLater();
    // A frameless window, with the title hint and the window title set further down.
    auto *dialog = new QDialog(this, Qt::Dialog | Qt::WindowTitleHint | Qt::FramelessWindowHint);
    auto *grid = new QGridLayout;
    auto *group = new QGroupBox(tk("Tk:Evrin-Viewer:DLG_PROGRESS_BAR"));
    auto *column = new QVBoxLayout;
    column->addWidget(new QLabel(tk("Tk:Evrin-Viewer:DLG_PROGRESS_BAR_DAT")));
    if (m_progress->bar)
        column->addWidget(m_progress->bar);
    column->addStretch(1);
    group->setLayout(column);
    grid->addWidget(group, 0, 0);
    dialog->setLayout(grid);
    dialog->setWindowTitle(tk("Tk:Evrin-Viewer:DLG_PROGRESS_BAR_LABEL"));
    m_progress->dialog = dialog;
    dialog->activateWindow();
    dialog->show();
}
