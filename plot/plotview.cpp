// The offline plot view: its dock, the curve table, the reset before another
// recording and what happens when the dock closes.
#include "plot/plotview.h"
#include "plot/plotview_p.h"

#include "core/inisettings.h"
#include "core/sharedprogress.h"
#include "core/translation.h"
#include "plot/automaticxaxisupdate.h"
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
#include "plot/plottracking.h"
#include "plot/addchannel.h"
#include "plot/curvesettings.h"
#include "plot/plotview_sides.h"
#include "plot/updatescreenzoomwheel.h"
#include "plot/xaxissettings.h"
#include "recording/loading/recorddata.h"

#include <QAction>
#include <QDir>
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

PlotViewPrivate::PlotViewPrivate(PlotView *view, AppContext &context, const PlotView::Form &form,
                                 OpenRecording &recording)
    : q(view)
    , m_context(context)
    , m_form(form)
    , m_open(recording)
    , m_graphicName(tk("Tk:Evrin-Viewer:MENU_FILE_OFFLINE"))
{
    m_axes = std::make_unique<PlotAxes>(plotAxesSide(*this));
    QObject::connect(m_axes.get(), &PlotAxes::bandSelected, view, &PlotView::autoRescale);
    QObject::connect(m_axes.get(), &PlotAxes::zoomedBack, view, &PlotView::goBack);
    // One-curve tracking needs a checked curve: it ends when the choice moves or empties.
    QObject::connect(m_axes.get(), &PlotAxes::yAxisChosen, view, [this](bool on) {
        if (on)
            m_form.tracking->switchOff(false);
        else if (m_axes->checkedYAxes().isEmpty())
            m_form.tracking->switchOff(true);
    });

    m_contextMenu = std::make_unique<PlotContextMenu>(plotContextMenuSide(*this), *m_axes, context);
}

PlotViewPrivate::~PlotViewPrivate() = default;

PlotView::PlotView(AppContext &context, const Form &form, OpenRecording *recording, QObject *parent)
    : QObject(parent)
    , d(new PlotViewPrivate(this, context, form, *recording))
{
    d->m_curveSettings = std::make_unique<CurveSettings>(
        curveSettingsSide(*d), form.toolBar, form.predefinitionButtonBefore, form.predefinitionIcon, nullptr);
    d->m_addChannel = std::make_unique<AddChannel>(addChannelSide(*d));
    d->m_xAxisSettings = std::make_unique<XAxisSettings>(xAxisSettingsSide(*d));
    connect(this, &PlotView::recordingStateChanged, this, [this](RecordingState state) {
        if (state != RecordingState::CurvesCleared)
            d->m_curveSettings->button()->setEnabled(state == RecordingState::Shown);
    });
    connect(recording, &OpenRecording::replacedElsewhere, this, [this] {
        // The recording there now is shown instead, with a word why. An
        // open under way leaves the recording it noticed this for anyway.
        if (d->m_shutDown || !d->m_open.isOpen() || d->m_switching)
            return;
        // The window was closed (Exit): it ends, nothing is shown again.
        QWidget *window = d->window();
        if (window && window->testAttribute(Qt::WA_WState_ExplicitShowHide) && window->isHidden())
            return;
        QMessageBox::warning(d->window(), tk("Tk:Evrin-Viewer:WARNING_TITLE"),
                             tk("Tk:Evrin-Viewer:RECORDING_CHANGED_ELSEWHERE") + QLatin1Char('\n')
                                 + QDir::toNativeSeparators(d->m_open.folder().path()),
                             QMessageBox::Ok);
        openRecordInPlot(d->m_open.folder().indexFile());
    });
    // Said where the tool that asked for a channel's files is: once per opening.
    connect(recording, &OpenRecording::dictionaryUnusable, this, [this](const QString &problem) {
        QMessageBox::critical(d->window(), tk("Tk:Evrin-Viewer:ERROR_TITLE"), problem, QMessageBox::Ok);
    });
    connect(recording, &OpenRecording::channelsAdded, this, [this](const RecordingFolder &added) {
        // The curves shown keep their polarity through the reopening.
        d->m_keepsShownPolarity = true;
        d->reopenAfterOwnJob(added.indexFile());
    });
    enableWithRecording(this, {form.changeXScale, form.showDots, form.deleteCurves, form.graphicConfig},
                        {form.enableAllYAxes});
    // The graphic settings also open before any recording was shown.
    if (form.graphicConfig)
        form.graphicConfig->setEnabled(true);
}

PlotView::~PlotView()
{
    shutDown();
}

void PlotView::readSettings()
{
    const auto number = [this](const char *key) {
        return d->m_context.settings->pathValue(QLatin1String(key)).toInt(nullptr, 10);
    };
    for (int k = 0; k < 10; ++k)
        d->m_channelColors[k] = d->m_context.settings->pathValue(QStringLiteral("ChannelColor_%1").arg(k));
    d->m_jumpLevelDecision = number("JumpLevelDecision");
    d->m_screenBufferDivisor = number("ScreenBufferDivisor");
}

void PlotView::shutDown()
{
    d->m_open.setStoredDots(d->m_showDots);
    d->dropGraphicConfig(true);

    // Part files still being parsed for the view are not left running.
    if (!d->m_shutDown) {
        plotnav::waitForBackgroundPrefetch();
        d->m_shutDown = true;
    }

    // The log goes with the window right after this.
    d->m_context.actionLog = nullptr;

    d->m_contextMenu->deleteActions();
}

bool PlotViewPrivate::openHelpFile(const QString &bookmark) const
{
    return m_context.openHelpFile && m_context.openHelpFile(bookmark);
}

void PlotView::enableWithRecording(QObject *owner, const QList<QAction *> &needRecording,
                                   const QList<QAction *> &needCurves)
{
    for (QAction *a : needRecording + needCurves) {
        if (a)
            a->setEnabled(false);
    }
    connect(this, &PlotView::recordingStateChanged, owner, [needRecording, needCurves](RecordingState state) {
        const bool shown = state == RecordingState::Shown;
        if (state != RecordingState::CurvesCleared) {
            for (QAction *a : needRecording) {
                if (a)
                    a->setEnabled(shown);
            }
        }
        for (QAction *a : needCurves) {
            if (a)
                a->setEnabled(shown);
        }
    });
}

void PlotView::keepCommandsWhile(std::function<bool()> onlineViewOpen)
{
    d->m_onlineViewOpen = std::move(onlineViewOpen);
}

// The filter is still inside its eventFilter when this runs: it may only go
// once that has returned (the offline view's close lets it go later).
void PlotView::catchDockWasClosed()
{
    d->closeOfflineView();
}

void PlotView::on_actionOpenAnalyses_triggered()
{
    if (d->openHelpFile(QStringLiteral("#OfflineMode")))
        return;
    if (d->m_offlinePlotOpen)
        return;

    // A recording chosen in the explorer is shown right away: the row the
    // explorer shows selected, however it got there (click, keyboard, the
    // folder highlighted at start-up), else the last one clicked.
    const ExplorerState &explorer = *d->m_context.explorer;
    QString selected = explorer.open ? explorer.shownPath() : QString();
    if (explorer.open && selected.isEmpty())
        selected = explorer.selectedPath;
    d->openOfflineView(selected);
}

void PlotViewPrivate::buildOfflineView()
{
    resetOfflineAnalysis();
    m_plotHasCurves = false;
    m_xAxisInSeconds = false;

    // A dock closed earlier is not reused: its curves go with it, and so do
    // the tools and timers that point into its plot.
    if (m_plot) {
        clearAllCurves();
        m_axes->dropAxisTools();
        m_legend = nullptr;
        m_grid = nullptr;
        m_plot->removeEventFilter(q);
        m_plotDock->hide();
        m_plotDock->deleteLater();
        m_plot = nullptr;
        m_plotDock = nullptr;
    }

    m_plot = new evplot::QwtPlot(window());
    m_plot->setObjectName(QStringLiteral("offlinePlot"));

    m_plotDock = new QDockWidget(m_graphicName, window());
    m_plotDock->setObjectName(QStringLiteral("offlinePlotDock"));
    m_plotDock->setAllowedAreas(Qt::BottomDockWidgetArea);
    m_plotDock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                            QDockWidget::DockWidgetFloatable);

    auto *group = new QGroupBox(QString());
    auto *row = new QHBoxLayout;
    row->addWidget(m_axes->createScaleToggleButton(), 0, Qt::AlignTop);
    row->addWidget(m_plot);
    group->setLayout(row);
    m_plotDock->setWidget(group);

    emit q->offlineDockCreated(m_plotDock);
    if (m_form.dockLayout)
        m_form.dockLayout->addWidget(m_plotDock);

    m_plot->setTitle(m_graphicName);
    m_legend = new QwtLegend;
    m_legend->setDefaultItemMode(QwtLegendData::Checkable);
    m_plot->insertLegend(m_legend, evplot::QwtPlot::RightLegend, -1.0);
    m_plot->setAxisTitle(evplot::kTimeAxis, QStringLiteral("x"));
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
    canvas->installEventFilter(q);

    m_plotDock->show();
    m_form.tracking->setOneOn(false);
    m_showDots = false;
    m_offlinePlotOpen = true;
}

void PlotViewPrivate::resetOfflineAnalysis()
{
    if (m_plotHasCurves) {
        clearAllCurves();
        if (m_plot)
            m_plot->setAxisAutoScale(evplot::kTimeAxis, true);
        m_xRangeStart = 9999999999.0;
        m_xRangeEnd = -1e9;
        m_xAxisInSeconds = false;
        m_zoomHistory.clear();
        m_shown.clearSlots();
        m_open.close();
        m_plotHasCurves = false;
        m_offlinePlotOpen = false;
        emit q->viewReset();
    }
    m_axes->setCheckedYAxes({});
}

void PlotViewPrivate::clearAllCurves()
{
    // The markers go with the curves they ride on.
    m_trackAllAgain = m_trackAllAgain || (m_ownJobReopen && m_form.tracking->allOn());
    const int tracked = m_form.tracking->oneCurve();
    if (m_ownJobReopen && m_trackOneChannelAgain < 0 && tracked >= 0 && tracked < m_curves.count()
        && !m_curves.at(tracked).temporary)
        m_trackOneChannelAgain = m_curves.at(tracked).channel;
    m_form.tracking->stopBoth();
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
    emit q->recordingStateChanged(PlotView::RecordingState::CurvesCleared);
    emit q->curvesCleared();
    m_axes->setCheckedYAxes({});
}

void PlotViewPrivate::closeOfflineView()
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
    if (!m_onlineViewOpen || !m_onlineViewOpen())
        emit q->recordingStateChanged(PlotView::RecordingState::Closed);
    m_open.setStoredDots(m_showDots);
    dropGraphicConfig(true);
}

QList<QWidget *> PlotView::legendPixmapSerials() const
{
    // The legend widget of each curve, in curve (creation) order.
    QList<QWidget *> widgets;
    if (!d->m_plot || !d->m_legend)
        return widgets;
    for (evplot::QwtPlotCurve *curve : d->m_curves.curves()) {
        QWidget *w = d->m_legend->legendWidget(QVariant::fromValue(static_cast<evplot::QwtPlotItem *>(curve)));
        if (w)
            widgets << w;
    }
    return widgets;
}

void PlotView::dialogProgressBarGraph()
{
    if (d->m_context.progress->dialog)
        d->m_context.progress->dialog->deleteLater();
    auto *dialog = new QDialog(d->window(), Qt::Dialog | Qt::WindowTitleHint | Qt::FramelessWindowHint);
    auto *grid = new QGridLayout;
    auto *group = new QGroupBox(tk("Tk:Evrin-Viewer:DLG_PROGRESS_BAR"));
    auto *column = new QVBoxLayout;
    column->addWidget(new QLabel(tk("Tk:Evrin-Viewer:DLG_PROGRESS_BAR_DAT")));
    if (d->m_context.progress->bar)
        column->addWidget(d->m_context.progress->bar);
    column->addStretch(1);
    group->setLayout(column);
    grid->addWidget(group, 0, 0);
    dialog->setLayout(grid);
    dialog->setWindowTitle(tk("Tk:Evrin-Viewer:DLG_PROGRESS_BAR_LABEL"));
    d->m_context.progress->dialog = dialog;
    dialog->activateWindow();
    dialog->show();
}

bool PlotView::writeGraphicConfig()
{
    QString error;
    if (!d->m_open.storedView())
        return true;
    if (d->m_open.storeView(&error)) {
        if (!error.isEmpty())
            QMessageBox::warning(d->window(), tk("Tk:Evrin-Viewer:STORE_CONFIG_ERROR"),
                                 tk("Tk:Evrin-Viewer:STORE_CONFIG_DISK_ERROR").arg(error), QMessageBox::Ok);
        return true;
    }
    // What the user did not change is opened the same way next time: a
    // recording on a read-only medium is not reported at every close.
    if (!d->m_open.storedViewChangedSinceShown())
        return false;
    QString text = tk("Tk:Evrin-Viewer:STORE_CONFIG_ERROR_MSG");
    if (!error.isEmpty())
        text += QLatin1Char('\n') + error;
    QMessageBox::critical(d->window(), tk("Tk:Evrin-Viewer:STORE_CONFIG_ERROR"), text, QMessageBox::Ok);
    return false;
}

QWidget *PlotViewPrivate::window() const
{
    return m_context.window;
}

evplot::QwtPlot *PlotView::offlinePlot() const
{
    return d->m_plot;
}

QDockWidget *PlotView::plotDock() const
{
    return d->m_plotDock;
}

int PlotView::curveCount() const
{
    return d->m_curves.count();
}

const CurveTable *PlotView::readCurves()
{
    return d->m_switching || !d->m_open.unchanged() ? nullptr : &d->m_curves;
}

const PlotAxes &PlotView::axes() const
{
    return *d->m_axes;
}

bool PlotView::xAxisInSeconds() const
{
    return d->m_xAxisInSeconds;
}

bool PlotView::offlinePlotOpen() const
{
    return d->m_offlinePlotOpen;
}

CurveSettings *PlotView::curveSettings() const
{
    return d->m_curveSettings.get();
}

const QString &PlotView::graphicName() const
{
    return d->m_graphicName;
}

QString PlotView::channelColor(int i) const
{
    return i >= 0 && i < 10 ? d->m_channelColors[i] : QString();
}
