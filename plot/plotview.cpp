// The offline plot view: its dock, the curve table, the reset before another
// recording and what happens when the dock closes.
#include "plot/plotview.h"

#include "core/inisettings.h"
#include "core/sharedprogress.h"
#include "core/translation.h"
#include "plot/automaticxaxisupdate.h"
#include "plot/changepolarityinfileshandler.h"
#include "plot/curvestyle.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotgrid.h"
#include "plot/framework/plotmagnifier.h"
#include "plot/framework/plotpanner.h"
#include "plot/framework/plotzoomer.h"
#include "plot/graphicconfig.h"
#include "plot/plotnavigation.h"
#include "plot/channelpredefinitions.h"
#include "plot/updatescreenzoomwheel.h"
#include "recording/output/deletefileshandler.h"
#include "recording/loading/recorddata.h"

#include <QAction>
#include <QDockWidget>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <qwt_legend.h>
#include <qwt_scale_widget.h>

PlotView::PlotView(AppContext &context, const Form &form, ImportFlow *importFlow, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_form(form)
    , m_importFlow(importFlow)
    , m_recordData(new RecordData)
    , m_zoomHistory(new QPair<QVector<double>, QVector<double>>)
    , m_graphicName(tk("Tk:Evrin-Viewer:MENU_FILE_OFFLINE"))
{
    createPredefinitionButton();
    createContextActions();
}

PlotView::~PlotView()
{
    shutDown();
}

void PlotView::readSettings()
{
    const auto number = [this](const char *key) {
        return m_context.settings->pathValue(QLatin1String(key)).toInt(nullptr, 10);
    };
    for (int k = 0; k < 10; ++k)
        m_channelColors[k] = m_context.settings->pathValue(QStringLiteral("ChannelColor_%1").arg(k));
    m_jumpLevelDecision = number("JumpLevelDecision");
    m_screenBufferDivisor = number("ScreenBufferDivisor");
}

void PlotView::shutDown()
{
    // Workers whose finish never arrived (the window closed first): their
    // threads have ended, the objects are still ours.
    delete m_deleteFilesHandler;
    delete m_changePolarityHandler;
    m_deleteFilesHandler = nullptr;
    m_changePolarityHandler = nullptr;

    if (m_graphicConfig)
        m_graphicConfig->setWithDots(m_showDots);
    dropGraphicConfig(true);

    // Part files still being parsed for the view are not left running.
    if (m_recordData) {
        plotnav::waitForBackgroundPrefetch();
        delete m_recordData;
        m_recordData = nullptr;
    }
    delete m_zoomHistory;
    m_zoomHistory = nullptr;

    // The log goes with the window right after this.
    m_context.actionLog = nullptr;

    for (QAction **a : {&m_actionPlotShowDots, &m_actionPlotMouseTracking, &m_actionPlotMouseTrackingAll,
                        &m_actionPlotDeleteCurve, &m_actionPlotOpenCalc, &m_actionPlotAddChannel,
                        &m_actionPlotReloadAllChannels, &m_actionPlotCentralizeY, &m_actionPlotMinMax,
                        &m_actionPlotXAxisConfig}) {
        delete *a;
        *a = nullptr;
    }
}

bool PlotView::openHelpFile(const QString &bookmark) const
{
    return m_context.openHelpFile && m_context.openHelpFile(bookmark);
}

void PlotView::createPredefinitionButton()
{
    m_predefinitionButton = new QToolButton(window());
    m_predefinitionButton->setPopupMode(QToolButton::MenuButtonPopup);
    m_predefinitionButton->setMenu(buildPredefinitionMenu(SLOT(predefinedAction())));
    m_predefinitionButton->setIcon(m_form.predefinitionIcon);
    connect(m_predefinitionButton, &QToolButton::clicked, this, &PlotView::on_actionGraphicConfig_triggered);
    if (m_form.toolBar)
        m_form.toolBar->insertWidget(m_form.predefinitionButtonBefore, m_predefinitionButton);
}

// The filter is still inside its eventFilter when this runs: it may only go
// once that has returned (the offline view's close lets it go later).
void PlotView::catchDockWasClosed()
{
    closeOfflineView();
}

void PlotView::on_actionOpenAnalyses_triggered()
{
    if (openHelpFile(QStringLiteral("#OfflineMode")))
        return;
    if (m_offlinePlotOpen)
        return;

    buildOfflineView();

    // A recording chosen in the explorer is shown right away; after a restart
    // that is the folder the explorer shows highlighted, not yet clicked.
    const ExplorerState &explorer = *m_context.explorer;
    QString selected = explorer.open ? explorer.selectedPath : QString();
    if (explorer.open && selected.isEmpty())
        selected = explorer.shownPath();
    if (!selected.isEmpty()) {
        const QFileInfo chosen(selected);
        const QString record = chosen.isDir() ? chosen.absoluteFilePath() + QStringLiteral("/Record.dat")
                                              : chosen.absoluteFilePath();
        if (QFileInfo(record).fileName() == QLatin1String("Record.dat") && QFileInfo(record).isFile())
            openRecordInPlot(record);
    }
}

void PlotView::buildOfflineView()
{
    resetOfflineAnalysis();
    m_plotHasCurves = false;
    m_xAxisInSeconds = false;

    // A dock closed earlier is not reused: its curves go with it, and so do
    // the tools and timers that point into its plot.
    if (m_plot) {
        clearAllCurves();
        dropAxisTools();
        m_legend = nullptr;
        m_grid = nullptr;
        m_plot->removeEventFilter(this);
        m_plotDock->hide();
        m_plotDock->deleteLater();
        m_plot = nullptr;
        m_plotDock = nullptr;
        m_scaleToggleButton = nullptr;
    }

    m_plot = new evplot::QwtPlot(window());
    m_plot->setObjectName(QStringLiteral("offlinePlot"));

    m_plotDock = new QDockWidget(m_graphicName, window());
    m_plotDock->setObjectName(QStringLiteral("offlinePlotDock"));
    m_plotDock->setAllowedAreas(Qt::BottomDockWidgetArea);
    m_plotDock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                            QDockWidget::DockWidgetFloatable);

    auto *group = new QGroupBox(QString());
    m_scaleToggleButton = new QPushButton(QStringLiteral("<<"));
    m_scaleToggleButton->setObjectName(QStringLiteral("scaleToggleButton"));
    m_scaleToggleButton->setFixedSize(22, 20);
    m_scaleToggleButton->setEnabled(false);
    connect(m_scaleToggleButton, &QPushButton::clicked, this, &PlotView::hideScaleWasClicked);
    auto *row = new QHBoxLayout;
    row->addWidget(m_scaleToggleButton, 0, Qt::AlignTop);
    row->addWidget(m_plot);
    group->setLayout(row);
    m_plotDock->setWidget(group);

    emit offlineDockCreated(m_plotDock);
    if (m_form.dockLayout)
        m_form.dockLayout->addWidget(m_plotDock);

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

    styleCanvas(m_plot);
    evplot::QwtPlotCanvas *canvas = m_plot->canvas();
    canvas->installEventFilter(this);

    m_plotDock->show();
    m_mouseTrackingOn = false;
    m_showDots = false;
    m_offlinePlotOpen = true;
}

void PlotView::resetOfflineAnalysis()
{
    if (m_plotHasCurves) {
        clearAllCurves();
        if (m_plot)
            m_plot->setAxisAutoScale(20, true);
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
        m_offlinePlotOpen = false;
        emit viewReset();
    }
    m_checkedYAxes.clear();
}

void PlotView::clearAllCurves()
{
    if (m_mouseTrackingOn) {
        m_mouseTrackingOn = false;
        m_form.mouseTracking->setChecked(false);
    }
    if (m_mouseTrackingAllOn) {
        m_mouseTrackingAllOn = false;
        m_form.mouseTrackingAll->setChecked(false);
    }
    if (m_showDots) {
        m_showDots = false;
        // the flag is already off, so the slot only takes the symbols away
        m_form.showDots->setChecked(false);
    }
    const QList<evplot::QwtPlotCurve *> curves = m_curves.takeAll();
    for (int k = 0; k < curves.size(); ++k) {
        if (curves.at(k))
            curves.at(k)->detach();
        if (m_plot)
            m_plot->enableAxis(k, false);
    }
    qDeleteAll(curves);
    if (m_plot)
        m_plot->replot();
    emit curvesCleared();
    m_checkedYAxes.clear();
}

void PlotView::closeOfflineView()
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
    emit viewActionsEnabled(false);
    if (m_graphicConfig)
        m_graphicConfig->setWithDots(m_showDots);
    dropGraphicConfig(true);
}

void PlotView::hideScaleWasClicked()
{
    if (!m_plot)
        return;
    for (int k = 0; k < m_curves.count(); ++k)
        m_plot->enableAxis(k, m_scalesHidden);
    m_scaleToggleButton->setText(m_scalesHidden ? QStringLiteral("<<") : QStringLiteral(">>"));
    m_scalesHidden = !m_scalesHidden;
    m_plot->replot();
}

QList<QWidget *> PlotView::legendPixmapSerials() const
{
    // The legend widget of each curve, in curve (creation) order.
    QList<QWidget *> widgets;
    if (!m_plot || !m_legend)
        return widgets;
    for (evplot::QwtPlotCurve *curve : m_curves.curves()) {
        QWidget *w = m_legend->legendWidget(QVariant::fromValue(static_cast<evplot::QwtPlotItem *>(curve)));
        if (w)
            widgets << w;
    }
    return widgets;
}

void PlotView::dialogProgressBarGraph()
{
    if (m_context.progress->dialog)
        m_context.progress->dialog->deleteLater();
    auto *dialog = new QDialog(window(), Qt::Dialog | Qt::WindowTitleHint | Qt::FramelessWindowHint);
    auto *grid = new QGridLayout;
    auto *group = new QGroupBox(tk("Tk:Evrin-Viewer:DLG_PROGRESS_BAR"));
    auto *column = new QVBoxLayout;
    column->addWidget(new QLabel(tk("Tk:Evrin-Viewer:DLG_PROGRESS_BAR_DAT")));
    if (m_context.progress->bar)
        column->addWidget(m_context.progress->bar);
    column->addStretch(1);
    group->setLayout(column);
    grid->addWidget(group, 0, 0);
    dialog->setLayout(grid);
    dialog->setWindowTitle(tk("Tk:Evrin-Viewer:DLG_PROGRESS_BAR_LABEL"));
    m_context.progress->dialog = dialog;
    dialog->activateWindow();
    dialog->show();
}

bool PlotView::writeGraphicConfig()
{
    if (!m_graphicConfig || m_graphicConfig->write())
        return true;
    QString text = tk("Tk:Evrin-Viewer:STORE_CONFIG_ERROR_MSG");
    if (!m_graphicConfig->errorString().isEmpty())
        text += QLatin1Char('\n') + m_graphicConfig->errorString();
    QMessageBox::critical(window(), tk("Tk:Evrin-Viewer:STORE_CONFIG_ERROR"), text, QMessageBox::Ok);
    return false;
}
