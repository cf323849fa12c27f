// Replot of 8 curves of 100,000 samples each into a 1600x900 plot, offscreen:
// one replot including the canvas repaint, and a repaint alone (copied from
// the backing store), quiet and busy alternately; the median counts.
// Arguments: runs per condition (50), canvas border radius (15).
#include "benchpairs.h"
#include "benchplot.h"

#include <QLoggingCategory>
#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QLoggingCategory::setFilterRules("evrin.plot.layout.debug=false");
    QApplication app(argc, argv);

    const int curves = 8, samples = 100000, runs = argc > 1 ? std::max(5, std::atoi(argv[1])) : 50;
    evplot::QwtPlot plot;
    QVector<double> x;
    benchplot::fillSyntheticPlot(plot, curves, samples, x, 1600, 900, argc > 2 ? std::atof(argv[2]) : 15);
    for (int i = 0; i < 3; ++i) {
        plot.replot();
        plot.canvas()->repaint();
    }
    std::printf("plot replot: %d curves x %d samples, canvas %dx%d, border radius %g\n", curves, samples,
                plot.canvas()->width(), plot.canvas()->height(), plot.canvas()->borderRadius());
    const auto timed = [](const std::function<void()> &f) {
        return [f](const benchpairs::Condition &) {
            QElapsedTimer t;
            t.start();
            f();
            return t.nsecsElapsed() / 1e6;
        };
    };
    const auto replots = benchpairs::alternateConditions(runs, timed([&] {
        plot.replot();
        plot.canvas()->repaint();
    }));
    bool met = benchpairs::printFigures("replot and repaint", replots, 16, 24, "ms");
    const auto copies = benchpairs::alternateConditions(runs, timed([&] { plot.canvas()->repaint(); }));
    met = benchpairs::printFigures("repaint from the backing store", copies, 2, 3, "ms") && met;
    return met ? 0 : 2;
}
