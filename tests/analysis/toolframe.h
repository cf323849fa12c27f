/*
 * Builds a shown main window holding a toolbar of plain actions, a plot view, its recording
 * opener, mouse tracking and the analysis tools, all sharing one app context whose settings come
 * from a copy of the distributed ini file in a temporary folder. The constructor does all the
 * wiring and opens the analyses panel. open() loads a recording, and settle() pumps events so
 * queued work lands before a test checks anything. PlotViewProbe reaches into the view's private
 * data to check a curve's axis and read its curve table. BoxAnswerer dismisses any message box a
 * step raises, so a test never blocks on one.
 */
#pragma once

// The offline view with the analysis tools, wired as the main window wires
// them, without the rest of the window: for the tests of the tools' markers
// across the view's changes of curves.
#include "analysisfixture.h"

#include "analysis/analysistools.h"
#include "core/appcontext.h"
#include "core/inisettings.h"
#include "core/runningworkers.h"
#include "core/sharedprogress.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"
#include "plot/openrecording.h"
#include "plot/plotaxes.h"
#include "plot/plottracking.h"
#include "plot/plotview.h"
#include "plot/plotview_p.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <memory>

// The private parts the tests set or read.
struct PlotViewProbe
{
    // Sets the checked Y axes directly on the view's axes object; checkCurve passes a single index
    // through here.
    static void setCheckedAxes(PlotView &v, const QList<int> &axes) { v.d->m_axes->setCheckedYAxes(axes); }
    static const CurveTable &table(PlotView &v) { return v.d->m_curves; }
};

// Answers every message box that comes up (its escape answer: "No" to the
// deletion's question about files, "OK" to a note) and counts them.
class BoxAnswerer : public QObject
{
public:
    BoxAnswerer()
    {
        // Polls every 10 ms instead of waiting for a signal: a modal box runs its own event loop,
        // the timer still fires inside it, and so a box opened by the code under test is found and
        // closed.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (box && box->isVisible()) {
                    // Each visible box is counted and rejected, which gives the escape answer
                    // described above.
                    ++answered;
                    box->reject();
                }
            }
        });
        m_timer.start(10);
    }
    int answered = 0;

private:
    QTimer m_timer;
};

class ToolFrame
{
public:
    ToolFrame()
    {
        // The ini file is copied into an Ini folder under the temporary base, so IniSettings reads
        // the distributed values from a throwaway copy.
        QDir().mkpath(m_base.path() + QStringLiteral("/Ini"));
        EXPECT_TRUE(testutil::writeFile(m_base.path() + QStringLiteral("/Ini/EvrinViewer.ini"),
                                        testutil::readFile(QStringLiteral(EVRIN_DIST_DIR "/Ini/EvrinViewer.ini"))));
        m_settings = std::make_unique<IniSettings>(m_base.path(), m_app.path());
        auto *central = new QWidget;
        m_layout = new QVBoxLayout(central);
        window.setCentralWidget(central);
        m_toolBar = window.addToolBar(QStringLiteral("tools"));
        // Every action is parented to the window, which deletes them; mean stays public so tests
        // can trigger it.
        for (QAction **a : {&m_showDots, &m_trackOne, &m_trackAll, &m_allYAxes, &m_xScale, &m_deleteCurves,
                            &m_graphicConfig, &m_calculate, &mean, &m_rolling}) {
            *a = new QAction(&window);
            m_toolBar->addAction(*a);
        }
        // Only the dot display, the two tracking modes and the all-axes switch hold a checked
        // state; the rest are triggered.
        for (QAction *a : {m_showDots, m_trackOne, m_trackAll, m_allYAxes})
            a->setCheckable(true);
        m_progress = new SharedProgress(&window);
        m_context.window = &window;
        m_context.settings = m_settings.get();
        m_context.workers = &m_workers;
        m_context.progress = m_progress;
        m_context.explorer = &m_explorer;
        // Any request to open a help file reports failure here.
        m_context.openHelpFile = [](const QString &) { return false; };

        // Tracking is built first because both the view and the tools take it.
        tracking = new PlotTracking(m_trackOne, m_trackAll, &window);
        PlotView::Form form;
        form.dockLayout = m_layout;
        form.toolBar = m_toolBar;
        form.predefinitionButtonBefore = m_deleteCurves;
        form.showDots = m_showDots;
        form.tracking = tracking;
        form.enableAllYAxes = m_allYAxes;
        form.changeXScale = m_xScale;
        form.deleteCurves = m_deleteCurves;
        form.graphicConfig = m_graphicConfig;
        recording = new OpenRecording(&m_workers, &window);
        view = new PlotView(m_context, form, recording, &window);
        // The tools get the same context, view, recording and tracking as the view, so their
        // markers follow the view's curve changes.
        tools = new AnalysisTools(m_context, view, recording, nullptr, tracking, m_showDots, m_calculate, mean,
                                  m_rolling, &window);
        // Connected by hand, so toggling these actions switches tracking for one curve or for all
        // curves, and triggering mean starts the mean.
        QObject::connect(m_trackOne, &QAction::toggled, tools, &AnalysisTools::on_actionMouseTracking_toggled);
        QObject::connect(m_trackAll, &QAction::toggled, tools, &AnalysisTools::on_actionMouseTrackingAll_toggled);
        QObject::connect(mean, &QAction::triggered, tools, &AnalysisTools::on_actionMean_triggered);
        window.resize(1400, 900);
        window.show();
        // Opens the analyses panel, then settles so its queued setup has run before the first test
        // step.
        view->on_actionOpenAnalyses_triggered();
        settle();
    }
    ~ToolFrame()
    {
        // Running workers are stopped and joined before any object they could touch is deleted.
        m_workers.abortAllAndWait();
        // Before the settings and folders they use go.
        delete tools;
        // The tools go before the view they were given; the view goes before the recording and
        // tracking it was built with.
        delete view;
        delete recording;
        delete tracking;
    }

    static void settle()
    {
        // Five passes, because events posted during one pass are only handled in a later pass.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
    void open(const QString &indexFile)
    {
        // Settling after the open lets the queued loading steps run before the caller inspects the
        // plot.
        view->openRecordInPlot(indexFile);
        settle();
    }
    evplot::QwtPlot *plot() const { return view->offlinePlot(); }
    // Null whenever the view has no offline plot yet, so callers can test for that.
    QWidget *canvas() const { return plot() ? plot()->canvas() : nullptr; }
    void checkCurve(int k) { PlotViewProbe::setCheckedAxes(*view, {k}); }
    QAction *oneAction() const { return m_trackOne; }
    QAction *allAction() const { return m_trackAll; }

    QMainWindow window;
    PlotTracking *tracking = nullptr;
    OpenRecording *recording = nullptr;
    PlotView *view = nullptr;
    AnalysisTools *tools = nullptr;
    QAction *mean = nullptr;

private:
    // Declared before m_settings, the folders outlive it, since members are destroyed in reverse
    // order.
    QTemporaryDir m_base, m_app;
    std::unique_ptr<IniSettings> m_settings;
    RunningWorkers m_workers;
    ExplorerState m_explorer;
    AppContext m_context;
    SharedProgress *m_progress = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QToolBar *m_toolBar = nullptr;
    QAction *m_showDots = nullptr, *m_trackOne = nullptr, *m_trackAll = nullptr, *m_allYAxes = nullptr;
    QAction *m_xScale = nullptr, *m_deleteCurves = nullptr, *m_graphicConfig = nullptr, *m_calculate = nullptr;
    QAction *m_rolling = nullptr;
};
