// The offline plot view as the user waits for it, every figure quiet and busy
// (half of the CPUs kept busy by spinning processes), the runs alternating:
// - a replot of 8 curves of 1,000,000 samples zoomed to 1 % of them, and
//   switching dots on for 8 curves of 100,000 samples (median of the runs);
// - the first open of the level-of-detail benchmark recording (8 x 10,000,000
//   samples), each in a fresh process: the window started, the recording's
//   folder highlighted in the explorer, then the clock runs from the click on
//   the tool bar's offline-analysis button (the view is built, the recording
//   opened) to the end of the first paint of the plot canvas with the curves;
//   20 runs per condition, every one counts; the same with a stored view;
// - every wheel step on the time axis, zooming in level by level and out
//   again: from the wheel event to the end of the canvas paint it causes,
//   plus, after the user's pause, from the deferred reload to the end of the
//   paint that shows the new level (the pause itself is the user's: what the
//   step parses in the background meanwhile is shown beside);
// - the same first open and wheel steps on one channel of 100,000,000
//   samples (written once into the cache folder, some 6 GB), which must cost
//   no more.
// Arguments: the cache folder of the benchmark recording; "open" after it runs
// the first opens on the 8 x 10,000,000 recording alone (to compare window
// systems), "wheel" its wheel steps alone. The platform is QT_QPA_PLATFORM's;
// when unset, the X server of DISPLAY if one answers, else offscreen.
#include "benchpairs.h"
#include "benchplot.h"
#include "benchrecording.h"

#include "app/mainwindow.h"
#include "platform/displayprobe.h"
#include "platform/heap.h"
#include "plot/plotnavigation.h"
#include "plot/updatescreenzoomwheel.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeView>
#include <QWheelEvent>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <qwt_scale_widget.h>
#include <qwt_symbol.h>

#include "app/mainwindow_explorerorder.h"

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
#include <QDirModel>

namespace {

using benchplot::PaintClock;
using benchpairs::Rule;

PaintClock *g_app = nullptr;
bool g_allMet = true;

bool copyFile(const QString &from, const QString &to)
{
    QFile::remove(to);
    return QFile::copy(from, to);
}

// A program folder and a documents folder of its own, as on a fresh install.
bool prepareRuntime(const QTemporaryDir &base, const QTemporaryDir &docs)
{
    const QString dist = QStringLiteral(EVRIN_DIST_DIR);
    const QString lang = docs.path() + QStringLiteral("/Tarvik/Config/Language");
    if (!QDir().mkpath(base.path() + QStringLiteral("/Ini")) || !QDir().mkpath(lang))
        return false;
    bool ok = copyFile(dist + QStringLiteral("/Ini/EvrinViewer.ini"), base.path() + QStringLiteral("/Ini/EvrinViewer.ini"));
    for (const char *code : {"ENG", "GER", "PTB"}) {
        const QString name = QStringLiteral("/LANG_%1.txt").arg(QLatin1String(code));
        ok = ok && copyFile(dist + QStringLiteral("/Lang") + name, lang + name);
    }
    qputenv("XDG_DATA_HOME", docs.path().toLocal8Bit());
    return ok;
}

// Runs the event loop for `ms`: what start-up or a step left to do is done.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The window shown as the user has it before the open: the explorer open with
// the recording's folder highlighted. Returns the offline-analysis button of
// the tool bar, null when something is missing.
QWidget *prepareWindow(MainWindow &w, const QString &record)
{
    w.resize(1600, 1000);
    w.show();
    auto *explorer = w.findChild<QAction *>(QStringLiteral("actionOpenExplorer"));
    auto *open = w.findChild<QAction *>(QStringLiteral("actionOpenAnalyses"));
    if (!explorer || !open)
        return nullptr;
    explorer->trigger();
    auto *tree = w.findChild<QTreeView *>(QStringLiteral("explorerTree"));
    auto *order = tree ? qobject_cast<ExplorerOrder *>(tree->model()) : nullptr;
    if (!order)
        return nullptr;
    const QModelIndex folder = order->shownIndexOf(QFileInfo(record).absolutePath());
    if (!folder.isValid())
        return nullptr;
    tree->scrollTo(folder);
    tree->setCurrentIndex(folder);
    for (QToolBar *bar : w.findChildren<QToolBar *>())
        if (QWidget *button = bar->widgetForAction(open))
            return button->isVisible() && button->isEnabled() ? button : nullptr;
    return nullptr;
}

// A click on `button` as the window system delivers it: press and release posted.
void postClick(QWidget *button)
{
    const QPoint at = button->rect().center();
    const QPoint global = button->mapToGlobal(at);
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(button, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                        Qt::NoButton, Qt::NoModifier));
}

// Clicks the offline-analysis button and waits for the canvas to paint
// `curves` curves; the time from the click to the end of that paint, -1 on failure.
double clickOpenToPaint(QWidget *button, int curves)
{
    g_app->watch([curves](QWidget *w) { return benchplot::canvasWithCurves(w, curves); });
    postClick(button);
    const bool painted = g_app->waitForPaint(60000);
    g_app->stopWatching();
    return painted ? g_app->firstPaintMs() : -1;
}

// A fresh process: the window started and prepared, the open clicked once;
// prints the time alone.
int firstOpenChild(const QString &record, const QString &base, int curves)
{
    QTemporaryDir program;
    MainWindow w(QStringList{QStringLiteral("evrin-viewer"), base}, program.path());
    if (w.startupFailed())
        return 1;
    QWidget *button = prepareWindow(w, record);
    if (!button) {
        std::fprintf(stderr, "no explorer or offline-analysis button\n");
        return 1;
    }
    settle(300); // the user clicks once the window is there
    benchpairs::perfControl(true);
    const double ms = clickOpenToPaint(button, curves);
    benchpairs::perfControl(false);
    if (ms < 0)
        return 1;
    std::printf("%.3f\n", ms);
    return 0;
}

// First opens in fresh processes, quiet and busy alternately; with
// `storedView` the recording's stored view is kept, else removed before each.
void firstOpens(const QString &record, const QString &base, int runs, int curves, bool storedView, const char *what)
{
    // What earlier windows of this process started in the background ends
    // first: a user starting the program has no other parse beside it.
    plotnav::waitForBackgroundPrefetch();
    const QString config = QFileInfo(record).absolutePath() + QStringLiteral("/Config.ini");
    std::string failure;
    const auto times = benchpairs::alternateConditions(runs, [&](const benchpairs::Condition &) {
        if (!storedView)
            QFile::remove(config);
        std::string out;
        const int status = benchpairs::runSelf(
            {"--first-open", record.toStdString(), base.toStdString(), std::to_string(curves)}, &out, nullptr);
        if (status != 0) {
            failure = "exit " + std::to_string(status);
            return -1.0;
        }
        return std::atof(out.c_str());
    });
    if (!failure.empty())
        std::printf("  %s: a run failed (%s)\n", what, failure.c_str());
    g_allMet = benchpairs::printFigures(what, times, 200, 300, "ms", Rule::Every) && g_allMet;
}

// The curves' sample arrays, to tell whether a reload replaced them.
std::vector<const void *> curveData(const evplot::QwtPlot *plot)
{
    std::vector<const void *> out;
    for (const evplot::QwtPlotItem *item : plot->itemList())
        if (auto *curve = dynamic_cast<const evplot::QwtPlotCurve *>(item))
            out.push_back(curve->data());
    return out;
}

struct WheelView
{
    evplot::QwtPlot *plot = nullptr;
    UpdateScreenZoomWheel *deferral = nullptr;
};

struct StepTimes
{
    std::vector<double> total, own, reload;
    double longestPause = 0;
    int reloads = 0;
};

// One wheel notch on the time axis, timed to the paints the user waits for.
bool wheelStep(const WheelView &v, int delta, StepTimes &out)
{
    QWidget *axis = v.plot->axisWidget(20);
    QWidget *canvas = v.plot->canvas();
    const auto isCanvas = [canvas](QWidget *w) { return w == canvas; };
    const std::vector<const void *> before = curveData(v.plot);

    // The step: the axis rescaled and the canvas repainted.
    g_app->watch(isCanvas);
    const QPoint pos = axis->rect().center();
    QWheelEvent event(QPointF(pos), QPointF(axis->mapToGlobal(pos)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(axis, &event);
    const double own = g_app->waitForPaint(2000) ? g_app->firstPaintMs() : g_app->elapsedMs();
    g_app->stopWatching();

    // The user's pause: the deferral is not waited for; what the step
    // started in the background ends meanwhile.
    v.deferral->stopTimer();
    QElapsedTimer pause;
    pause.start();
    QApplication::processEvents();
    plotnav::waitForBackgroundPrefetch();
    out.longestPause = std::max(out.longestPause, pause.nsecsElapsed() / 1e6);

    // The deferred reload to the paint that shows the new samples.
    g_app->watch(isCanvas);
    v.deferral->emitSignal();
    double reload = g_app->elapsedMs();
    if (curveData(v.plot) != before) {
        ++out.reloads;
        if (!g_app->waitForPaint(5000)) {
            g_app->stopWatching();
            std::fprintf(stderr, "no paint after a reload\n");
            return false;
        }
        reload = g_app->firstPaintMs();
    }
    g_app->stopWatching();
    out.own.push_back(own);
    out.reload.push_back(reload);
    out.total.push_back(own + reload);
    return true;
}

// Rounds of 30 notches in and 30 out, quiet and busy alternately (quiet,
// busy, busy, quiet, ...); every step counts against the goal.
bool wheelRounds(const WheelView &v, int rounds, const std::string &what)
{
    StepTimes times[2];
    for (int r = 0; r < rounds; ++r) {
        const int c = (r % 4 == 0 || r % 4 == 3) ? 0 : 1;
        std::unique_ptr<benchpairs::Busy> busy;
        if (benchpairs::kConditions[c].busy)
            busy.reset(new benchpairs::Busy(std::max(1, benchpairs::cpuCount() / 2)));
        for (int i = 0; i < 60; ++i)
            if (!wheelStep(v, i < 30 ? -120 : 120, times[c]))
                return false;
    }
    for (int c = 0; c < 2; ++c) {
        const StepTimes &t = times[c];
        const char *name = benchpairs::kConditions[c].name;
        g_allMet = benchpairs::printFigure(what, name, t.total, c == 0 ? 50 : 80, "ms", Rule::Every) && g_allMet;
        std::printf("    of which the step's own paint %.1f ms median (max %.1f), the reload to its paint %.1f ms median"
                    " (max %.1f); %d of %zu steps reloaded; longest background parse in the pause %.0f ms (the pause"
                    " is %d ms)\n",
                    benchpairs::median(t.own), *std::max_element(t.own.begin(), t.own.end()),
                    benchpairs::median(t.reload), *std::max_element(t.reload.begin(), t.reload.end()), t.reloads,
                    t.total.size(), t.longestPause, UpdateScreenZoomWheel::DefaultIntervalMs);
    }
    return true;
}

// The window with the recording opened through the button; the plot and
// the deferral of its reloads.
bool openInWindow(MainWindow &w, const QString &record, int curves, WheelView &v)
{
    QWidget *button = prepareWindow(w, record);
    if (!button)
        return false;
    settle(300);
    if (clickOpenToPaint(button, curves) < 0)
        return false;
    v.plot = w.findChild<evplot::QwtPlot *>(QStringLiteral("offlinePlot"));
    v.deferral = w.findChild<UpdateScreenZoomWheel *>();
    settle(300);
    plotnav::waitForBackgroundPrefetch();
    return v.plot && v.deferral;
}

void syntheticFigures()
{
    {
        QVector<double> x;
        evplot::QwtPlot plot;
        benchplot::fillSyntheticPlot(plot, 8, 1000000, x, 1400, 800);
        plot.setAxisScale(20, x[400000], x[410000]);
        const auto times = benchpairs::alternateConditions(20, [&](const benchpairs::Condition &) {
            QElapsedTimer t;
            t.start();
            plot.replot();
            plot.canvas()->repaint();
            return t.nsecsElapsed() / 1e6;
        });
        g_allMet = benchpairs::printFigures("replot, 8 curves x 1,000,000 samples zoomed to 1 %", times, 16, 24, "ms") &&
                   g_allMet;
    }
    {
        QVector<double> x;
        evplot::QwtPlot plot;
        benchplot::fillSyntheticPlot(plot, 8, 100000, x, 1400, 800);
        const auto times = benchpairs::alternateConditions(7, [&](const benchpairs::Condition &) {
            QElapsedTimer t;
            t.start();
            for (evplot::QwtPlotItem *item : plot.itemList()) {
                if (auto *curve = dynamic_cast<evplot::QwtPlotCurve *>(item)) {
                    const QColor c = curve->pen().color();
                    curve->setSymbol(new QwtSymbol(QwtSymbol::Ellipse, QBrush(c), QPen(c), QSize(5, 5)));
                }
            }
            plot.replot();
            plot.canvas()->repaint();
            const double elapsed = t.nsecsElapsed() / 1e6;
            for (evplot::QwtPlotItem *item : plot.itemList())
                if (auto *curve = dynamic_cast<evplot::QwtPlotCurve *>(item))
                    curve->setSymbol(nullptr);
            return elapsed;
        });
        g_allMet = benchpairs::printFigures("dots on, 8 curves x 100,000 samples", times, 50, 75, "ms") && g_allMet;
    }
}

} // namespace

QT_WARNING_POP

int main(int argc, char **argv)
{
    platform::setupHeapForLargeBuffers(); // as the program does
    // The window system is part of what the user waits for: the X server of
    // DISPLAY when one answers, else offscreen (said in the first line).
    QString noX;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        const QString display = qEnvironmentVariable("DISPLAY");
        const platform::DisplayProbeResult x = display.isEmpty()
            ? platform::DisplayProbeResult{platform::DisplayProbeResult::NoServer, QStringLiteral("DISPLAY is not set")}
            : platform::systemDisplayProbe().openX11(display);
        if (x.usable()) {
            qputenv("QT_QPA_PLATFORM", "xcb");
        } else {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            noX = x.reason;
        }
    }
    QLoggingCategory::setFilterRules(QStringLiteral("evrin.plot.layout.debug=false"));
    PaintClock app(argc, argv);
    g_app = &app;
    std::setlocale(LC_NUMERIC, "C");
    if (argc == 5 && std::strcmp(argv[1], "--first-open") == 0)
        return firstOpenChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]));
    const QString cache = bench::cacheFolder(argc, argv);
    if (noX.isEmpty())
        std::printf("platform %s\n", qPrintable(QGuiApplication::platformName()));
    else
        std::printf("platform %s: no X server (%s), the figures leave out the window system's part\n",
                    qPrintable(QGuiApplication::platformName()), qPrintable(noX));

    const bool opensOnly = argc > 2 && std::strcmp(argv[2], "open") == 0;
    const bool wheelOnly = argc > 2 && std::strcmp(argv[2], "wheel") == 0;
    // ---- Synthetic curves first: they need no recording.
    if (!opensOnly && !wheelOnly)
        syntheticFigures();

    // ---- The view on the benchmark recording.
    const QString folder = bench::lodBenchmarkRecording(cache);
    if (folder.isEmpty())
        return 1;
    const QString record = folder + QStringLiteral("Record.dat");
    const QString config = folder + QStringLiteral("Config.ini");
    QTemporaryDir base, docs, program;
    if (!prepareRuntime(base, docs)) {
        std::fprintf(stderr, "cannot prepare the program's files\n");
        return 1;
    }
    const QStringList arguments{QStringLiteral("evrin-viewer"), base.path()};
    const int eight = bench::kLodChannels;

    // Part files in the page cache: one open before the timed ones.
    QFile::remove(config);
    {
        std::string out;
        if (benchpairs::runSelf({"--first-open", record.toStdString(), base.path().toStdString(), std::to_string(eight)},
                                &out, nullptr) != 0) {
            std::fprintf(stderr, "the recording does not open with %d curves\n", eight);
            return 1;
        }
    }
    if (!wheelOnly)
        firstOpens(record, base.path(), 20, eight, false,
                   "first open, click to first paint with 8 curves, fresh process");
    if (opensOnly)
        return g_allMet ? 0 : 2;
    {
        MainWindow w(arguments, program.path());
        WheelView v;
        if (w.startupFailed() || !openInWindow(w, record, eight, v))
            return 1;
        if (!wheelRounds(v, 4, "wheel step to the paint of the new level, 8 x 10,000,000"))
            return 1;
        // Zoomed in further, so that the stored view is a fine one.
        StepTimes untimed;
        for (int i = 0; i < 20 && !wheelOnly; ++i)
            wheelStep(v, -120, untimed);
    } // the window stores the view in Config.ini
    if (wheelOnly) {
        QFile::remove(config);
        return g_allMet ? 0 : 2;
    }
    firstOpens(record, base.path(), 5, eight, true, "first open with a stored view, fresh process");
    QFile::remove(config); // the recording is left as it was found

    // ---- One channel ten times as long: the same figures, as a step and an
    // open must not cost more with a longer recording.
    const QString longFolder = bench::lodRecording(cache, 1, 100000000);
    if (longFolder.isEmpty())
        return 1;
    const QString longRecord = longFolder + QStringLiteral("Record.dat");
    const QString longConfig = longFolder + QStringLiteral("Config.ini");
    QFile::remove(longConfig);
    firstOpens(longRecord, base.path(), 5, 1, false, "first open, 1 x 100,000,000, fresh process");
    {
        MainWindow w(arguments, program.path());
        WheelView v;
        if (!openInWindow(w, longRecord, 1, v))
            return 1;
        if (!wheelRounds(v, 2, "wheel step, 1 x 100,000,000 from the overview"))
            return 1;
        // Deep into the recording, untimed, until the curve holds few
        // samples a step; the timed steps then cross the finest levels.
        StepTimes untimed;
        for (int i = 0; i < 120; ++i)
            wheelStep(v, -120, untimed);
        if (!wheelRounds(v, 2, "wheel step, 1 x 100,000,000 near level 0"))
            return 1;
    }
    QFile::remove(longConfig);
    return g_allMet ? 0 : 2;
}
