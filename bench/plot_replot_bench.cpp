// Replot of 8 curves of 100,000 samples each into a 1600x900 plot, offscreen.
// Prints the mean and the fastest time of one replot including the canvas
// repaint (the fastest is the steadier figure on a busy machine).
// Arguments: rounds (50), canvas border radius (15).
#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotgrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QLoggingCategory::setFilterRules("evrin.plot.layout.debug=false");
    QApplication app(argc, argv);

    const int curves = 8, samples = 100000, rounds = argc > 1 ? std::atoi(argv[1]) : 50;
    evplot::QwtPlot plot;
    plot.setCanvasBackground(Qt::white);
    plot.canvas()->setFrameStyle(QFrame::Box | QFrame::Plain);
    plot.canvas()->setLineWidth(1);
    plot.canvas()->setBorderRadius(argc > 2 ? std::atof(argv[2]) : 15);
    auto *grid = new evplot::QwtPlotGrid;
    grid->enableXMin(true);
    grid->setPen(QPen(Qt::gray, 0, Qt::DotLine));
    grid->attach(&plot);

    QVector<double> x(samples);
    for (int i = 0; i < samples; ++i)
        x[i] = 1.7e9 + i * 0.1;
    unsigned seed = 1;
    for (int c = 0; c < curves; ++c) {
        QVector<double> y(samples);
        for (int i = 0; i < samples; ++i) {
            seed = seed * 1103515245u + 12345u;
            y[i] = c * 10 + 5 * std::sin(i / (2000.0 + 300 * c)) + ((seed >> 16) % 1000) / 500.0;
        }
        auto *curve = new evplot::QwtPlotCurve(QString("Channel %1").arg(c));
        curve->setPen(QPen(QColor::fromHsv(c * 45, 255, 200), 0));
        curve->setAxes(20, c);
        curve->setSamples(x, y);
        curve->attach(&plot);
        plot.enableAxis(c < 4 ? c : 10 + c - 4);
    }
    plot.resize(1600, 900);
    plot.show();
    plot.replot();
    app.processEvents();

    auto replotOnce = [&]() {
        plot.replot();
        plot.canvas()->repaint();
    };
    for (int i = 0; i < 3; ++i)
        replotOnce();

    QElapsedTimer timer, one;
    std::vector<double> each;
    timer.start();
    for (int i = 0; i < rounds; ++i) {
        one.start();
        replotOnce();
        each.push_back(one.nsecsElapsed() / 1e6);
    }
    const double ms = timer.nsecsElapsed() / 1e6 / rounds;
    std::sort(each.begin(), each.end());

    // repaint without replot: the backing store is copied
    timer.restart();
    for (int i = 0; i < rounds; ++i)
        plot.canvas()->repaint();
    const double copyMs = timer.nsecsElapsed() / 1e6 / rounds;

    std::printf("plot replot: %d curves x %d samples, canvas %dx%d, border radius %g: %.2f ms per replot, median "
                "%.2f ms, slowest %.2f ms (repaint from backing store %.2f ms)\n",
                curves, samples, plot.canvas()->width(), plot.canvas()->height(), plot.canvas()->borderRadius(), ms,
                each[each.size() / 2], each.back(), copyMs);
    return 0;
}
