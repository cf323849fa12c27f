// The offline plot view, offscreen:
// - opening the level-of-detail benchmark recording (8 x 10,000,000 samples)
//   to the first paint of the plot, without and with a stored view;
// - a wheel step to the repaint, after the deferral (the deferred slot is
//   fired at once), zooming in level by level and out again;
// - first opens, each in a fresh process (20 runs, the worst counts);
// - the open and the wheel steps again on one channel of 100,000,000 samples
//   (written once into the cache folder, some 6 GB), where they must cost no
//   more;
// - a replot of 8 curves of 1,000,000 samples zoomed to 1 % of them;
// - switching dots on for 8 curves of 100,000 samples.
// Argument: the cache folder of the benchmark recording.
#include "benchrecording.h"

#include "app/mainwindow.h"
#include "app/mainwindow_form.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotgrid.h"
#include "plot/plotnavigation.h"
#include "plot/plotview.h"
#include "platform/heap.h"
#include "plot/updatescreenzoomwheel.h"
#include "recording/loading/partfileindex.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>
#include <qwt_symbol.h>

// Reaches the window's form, as the tests do.
struct MainWindowProbe
{
    static Ui_MainWindow *ui(MainWindow &w) { return w.ui; }
};

// Reaches the view's members, as the tests do.
struct PlotViewProbe
{
    static evplot::QwtPlot *plot(MainWindow &w) { return w.plotView()->m_plot; }
    static UpdateScreenZoomWheel *zoomTimer(MainWindow &w) { return w.plotView()->m_screenZoomTimer; }
    static QList<int> levels(MainWindow &w)
    {
        QList<int> list;
        for (int k = 0; k < w.plotView()->curves().count(); ++k)
            list.append(w.plotView()->curves().loadedLevel(k));
        return list;
    }
    static int curveCount(MainWindow &w) { return w.plotView()->curves().count(); }
    static Ui_MainWindow *ui(MainWindow &w) { return MainWindowProbe::ui(w); }
};

namespace {

using P = PlotViewProbe;

double ms(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e6;
}

const char *verdict(bool met)
{
    return met ? "met" : "NOT met";
}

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

double openToFirstPaint(MainWindow &w, const QString &record)
{
    QElapsedTimer t;
    t.start();
    w.plotView()->openRecordInPlot(record);
    P::plot(w)->canvas()->repaint();
    return ms(t);
}

void sendWheel(QWidget *widget, int delta)
{
    const QPoint pos = widget->rect().center();
    QWheelEvent event(QPointF(pos), QPointF(widget->mapToGlobal(pos)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// The longest the background parses of the pause took (they must end well
// within the pause of the deferred reload).
double g_longestPause = 0.0;

// One wheel notch; the deferred reload runs at once and the canvas repaints.
double wheelStep(MainWindow &w, int delta)
{
    sendWheel(P::plot(w)->axisWidget(20), delta);
    UpdateScreenZoomWheel *timer = P::zoomTimer(w);
    timer->stopTimer();
    // The user's pause before the deferred reload: what the wheel event
    // started in the background meanwhile has ended.
    QElapsedTimer pause;
    pause.start();
    QApplication::processEvents();
    plotnav::waitForBackgroundPrefetch();
    g_longestPause = std::max(g_longestPause, ms(pause));
    QElapsedTimer t;
    t.start();
    timer->emitSignal();
    P::plot(w)->canvas()->repaint();
    return ms(t);
}

QString levelsText(MainWindow &w)
{
    QStringList out;
    for (int l : P::levels(w))
        out << QString::number(l);
    return out.join(QLatin1Char(','));
}

evplot::QwtPlot *syntheticPlot(int curves, int samples, QVector<double> &x)
{
    auto *plot = new evplot::QwtPlot;
    plot->setCanvasBackground(Qt::white);
    plot->canvas()->setFrameStyle(QFrame::Box | QFrame::Plain);
    plot->canvas()->setLineWidth(1);
    plot->canvas()->setBorderRadius(15);
    auto *grid = new evplot::QwtPlotGrid;
    grid->enableXMin(true);
    grid->setPen(QPen(Qt::gray, 0, Qt::DotLine));
    grid->attach(plot);
    x.resize(samples);
    for (int i = 0; i < samples; ++i)
        x[i] = 1.7e9 + i * 0.1;
    unsigned seed = 1;
    for (int c = 0; c < curves; ++c) {
        QVector<double> y(samples);
        for (int i = 0; i < samples; ++i) {
            seed = seed * 1103515245u + 12345u;
            y[i] = c * 10 + 5 * std::sin(i / (2000.0 + 300 * c)) + ((seed >> 16) % 1000) / 500.0;
        }
        auto *curve = new evplot::QwtPlotCurve(QStringLiteral("Channel %1").arg(c));
        curve->setPen(QPen(QColor::fromHsv(c * 45, 255, 200), 0));
        curve->setAxes(20, c);
        curve->setSamples(x, y);
        curve->attach(plot);
        plot->enableAxis(c);
    }
    plot->resize(1400, 800);
    plot->show();
    plot->replot();
    QApplication::processEvents();
    return plot;
}

// The median and the slowest of `rounds` runs (never the fastest).
struct Spread
{
    double median = 0;
    double slowest = 0;
};
template <typename F>
Spread spreadOf(int rounds, F f)
{
    std::vector<double> each;
    for (int i = 0; i < rounds; ++i)
        each.push_back(f());
    std::sort(each.begin(), each.end());
    return {each[each.size() / 2], each.back()};
}

} // namespace

// Wheel in 30 notches, one level per few steps, then out 30; prints median and
// worst of each direction against the goal of every step.
void wheelInAndOut(MainWindow &w, const char *label)
{
    std::vector<double> in, out;
    g_longestPause = 0.0;
    const bool verbose = qEnvironmentVariableIsSet("EVRIN_BENCH_VERBOSE");
    for (int i = 0; i < 30; ++i) {
        in.push_back(wheelStep(w, -120));
        if (verbose)
            std::printf("  in %2d: %6.1f ms, levels %s\n", i, in.back(), qPrintable(levelsText(w)));
    }
    const QString finest = levelsText(w);
    for (int i = 0; i < 30; ++i) {
        out.push_back(wheelStep(w, 120));
        if (verbose)
            std::printf("  out %2d: %6.1f ms, levels %s\n", i, out.back(), qPrintable(levelsText(w)));
    }
    std::sort(in.begin(), in.end());
    std::sort(out.begin(), out.end());
    const double worst = std::max(in.back(), out.back());
    std::printf("wheel step to repaint%s, 30 in (to levels %s) and 30 out: median %.1f / %.1f ms, worst %.1f ms "
                "(goal <= 50 ms: %s); longest background parse in the pause %.1f ms\n",
                label, qPrintable(finest), in[in.size() / 2], out[out.size() / 2], worst, verdict(worst <= 50.0),
                g_longestPause);
}

void printFirstOpens(std::vector<double> fresh, const char *label)
{
    if (fresh.empty())
        return;
    std::sort(fresh.begin(), fresh.end());
    std::printf("first open to first paint in a fresh process%s, %zu runs: min %.1f / median %.1f / worst %.1f ms "
                "(goal <= 200 ms in every run: %s)\n",
                label, fresh.size(), fresh.front(), fresh[fresh.size() / 2], fresh.back(),
                verdict(fresh.back() <= 200.0));
}

// The window at the size the figures were taken at, with the offline view open.
void showOfflineView(MainWindow &w)
{
    w.resize(1600, 1000);
    w.show();
    P::ui(w)->actionOpenAnalyses->trigger();
    QApplication::processEvents();
}

// A fresh process: the window started, the recording opened once to the
// first paint; prints the time alone.
int openOnce(const QString &record, const QString &base, int curves)
{
    QTemporaryDir program;
    MainWindow w(QStringList{QStringLiteral("evrin-viewer"), base}, program.path());
    if (w.startupFailed())
        return 1;
    showOfflineView(w);
    const double t = openToFirstPaint(w, record);
    if (P::curveCount(w) != curves)
        return 1;
    std::printf("%.3f\n", t);
    return 0;
}

// First opens, each in a fresh process, as a user starting the program.
std::vector<double> firstOpensInFreshProcesses(const QString &record, const QString &base, int runs, int curves)
{
    // What the windows before started in the background ends first: a user
    // starting the program has no other process parsing beside it.
    plotnav::waitForBackgroundPrefetch();
    std::vector<double> times;
    const QString config = QFileInfo(record).absolutePath() + QStringLiteral("/Config.ini");
    for (int i = 0; i < runs; ++i) {
        QFile::remove(config); // each open is a first one
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--open-once"), record, base, QString::number(curves)});
        if (!p.waitForFinished(60000) || p.exitCode() != 0) {
            std::fprintf(stderr, "a first open failed: %s\n", p.readAllStandardError().constData());
            return {};
        }
        times.push_back(QString::fromLatin1(p.readAllStandardOutput()).trimmed().toDouble());
    }
    return times;
}

int main(int argc, char **argv)
{
    platform::setupHeapForLargeBuffers(); // as the program does
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QLoggingCategory::setFilterRules(QStringLiteral("evrin.plot.layout.debug=false"));
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (argc == 5 && std::strcmp(argv[1], "--open-once") == 0)
        return openOnce(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), std::atoi(argv[4]));
    const QString cache = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath() + "/bench-cache";

    // ---- Synthetic curves first: they need no recording.
    {
        QVector<double> x;
        std::unique_ptr<evplot::QwtPlot> plot(syntheticPlot(8, 1000000, x));
        plot->setAxisScale(20, x[400000], x[410000]);
        const Spread replot = spreadOf(20, [&] {
            QElapsedTimer t;
            t.start();
            plot->replot();
            plot->canvas()->repaint();
            return ms(t);
        });
        std::printf("replot, 8 curves x 1,000,000 samples zoomed to 1 %%: %.2f ms median, %.2f ms slowest of 20 "
                    "(goal < 16 ms median: %s)\n",
                    replot.median, replot.slowest, verdict(replot.median < 16.0));
    }
    {
        QVector<double> x;
        std::unique_ptr<evplot::QwtPlot> plot(syntheticPlot(8, 100000, x));
        const Spread dots = spreadOf(5, [&] {
            QElapsedTimer t;
            t.start();
            for (evplot::QwtPlotItem *item : plot->itemList()) {
                if (auto *curve = dynamic_cast<evplot::QwtPlotCurve *>(item)) {
                    const QColor c = curve->pen().color();
                    curve->setSymbol(new QwtSymbol(QwtSymbol::Ellipse, QBrush(c), QPen(c), QSize(5, 5)));
                }
            }
            plot->replot();
            plot->canvas()->repaint();
            const double elapsed = ms(t);
            for (evplot::QwtPlotItem *item : plot->itemList())
                if (auto *curve = dynamic_cast<evplot::QwtPlotCurve *>(item))
                    curve->setSymbol(nullptr);
            return elapsed;
        });
        std::printf("dots on, 8 curves x 100,000 samples: %.2f ms median, %.2f ms slowest of 5 (goal < 50 ms median: %s)\n",
                    dots.median, dots.slowest, verdict(dots.median < 50.0));
    }

    // ---- The view on the benchmark recording.
    const QString folder = bench::lodBenchmarkRecording(cache);
    if (folder.isEmpty())
        return 1;
    const QString record = folder + QStringLiteral("Record.dat");
    const QString config = folder + QStringLiteral("Config.ini");
    QFile::remove(config);
    QTemporaryDir base, docs, program;
    if (!prepareRuntime(base, docs)) {
        std::fprintf(stderr, "cannot prepare the program's files\n");
        return 1;
    }
    const QStringList arguments{QStringLiteral("evrin-viewer"), base.path()};

    double openNew = 0, openSaved = 0;
    {
        MainWindow w(arguments, program.path());
        if (w.startupFailed())
            return 1;
        showOfflineView(w);
        // Part files in the page cache: one open before the timed one.
        w.plotView()->openRecordInPlot(record);
        PartFileCache::clear();
        openNew = openToFirstPaint(w, record);
        std::printf("open to first paint, no stored view (8 overview levels, levels %s): %.1f ms (goal < 300 ms: %s)\n",
                    qPrintable(levelsText(w)), openNew, verdict(openNew < 300.0));
        if (P::curveCount(w) != bench::kLodChannels) {
            std::fprintf(stderr, "only %d curves\n", P::curveCount(w));
            return 1;
        }

        wheelInAndOut(w, "");

        // Zoom in once more, so that the stored view is a fine one.
        for (int i = 0; i < 20; ++i)
            wheelStep(w, -120);
    } // the window stores the view in Config.ini
    {
        MainWindow w(arguments, program.path());
        showOfflineView(w);
        PartFileCache::clear();
        openSaved = openToFirstPaint(w, record);
        std::printf("open to first paint, stored view (levels %s): %.1f ms (goal < 300 ms: %s)\n",
                    qPrintable(levelsText(w)), openSaved, verdict(openSaved < 300.0));
    }
    // A fresh process for each first open, with no stored view.
    QFile::remove(config);
    const std::vector<double> fresh = firstOpensInFreshProcesses(record, base.path(), 20, bench::kLodChannels);
    if (fresh.empty())
        return 1;
    printFirstOpens(fresh, "");
    // The recording is left as it was found.
    QFile::remove(config);

    // ---- One channel ten times as long: the same figures, as a step and an
    // open must not cost more with a longer recording.
    const QString longFolder = bench::lodRecording(cache, 1, 100000000);
    if (longFolder.isEmpty())
        return 1;
    const QString longRecord = longFolder + QStringLiteral("Record.dat");
    const QString longConfig = longFolder + QStringLiteral("Config.ini");
    QFile::remove(longConfig);
    {
        MainWindow w(arguments, program.path());
        showOfflineView(w);
        w.plotView()->openRecordInPlot(longRecord); // its part files in the page cache
        PartFileCache::clear();
        const double open = openToFirstPaint(w, longRecord);
        if (P::curveCount(w) != 1)
            return 1;
        std::printf("open to first paint, 1 channel x 100,000,000 samples (level %s): %.1f ms (goal < 300 ms: %s)\n",
                    qPrintable(levelsText(w)), open, verdict(open < 300.0));
        wheelInAndOut(w, ", 1 channel x 100,000,000 samples from the overview");
        // Deep into the recording, untimed, until level 1 shows; the timed
        // steps then cross to level 0 and back, where a cost growing with the
        // recording would show.
        for (int i = 0; i < 300 && P::levels(w).value(0) > 1; ++i)
            wheelStep(w, -120);
        wheelInAndOut(w, ", 1 channel x 100,000,000 samples from level 1");
    }
    QFile::remove(longConfig);
    const std::vector<double> longFresh = firstOpensInFreshProcesses(longRecord, base.path(), 20, 1);
    if (longFresh.empty())
        return 1;
    printFirstOpens(longFresh, ", 1 channel x 100,000,000 samples");
    QFile::remove(longConfig);
    return 0;
}
