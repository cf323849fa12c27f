// All-curves tracking on 8 curves of 100,000 samples in a 1600x900 plot,
// offscreen: the cost of one mouse move over the canvas, including the one
// replot and the canvas repaint it causes. Prints the mean and the fastest
// move, and the number of replots per move.
// Arguments: moves (200).
#include "analysis/markers.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotgrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
// Counts the replots a move causes.
class CountingPlot : public evplot::QwtPlot
{
public:
    int replots = 0;
    void replot() override
    {
        ++replots;
        evplot::QwtPlot::replot();
    }
};
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QLoggingCategory::setFilterRules("evrin.plot.layout.debug=false");
    QApplication app(argc, argv);

    const int curves = 8, samples = 100000, moves = argc > 1 ? std::atoi(argv[1]) : 200;
    CountingPlot plot;
    plot.setCanvasBackground(Qt::white);
    plot.canvas()->setBorderRadius(15);
    auto *grid = new evplot::QwtPlotGrid;
    grid->attach(&plot);
    QVector<double> x(samples);
    for (int i = 0; i < samples; ++i)
        x[i] = 1.7e9 + i * 0.1;
    std::vector<std::unique_ptr<MarkerAll>> markers;
    unsigned seed = 1;
    for (int c = 0; c < curves; ++c) {
        QVector<double> y(samples);
        for (int i = 0; i < samples; ++i) {
            seed = seed * 1103515245u + 12345u;
            y[i] = c * 10 + 5 * std::sin(i / (2000.0 + 300 * c)) + ((seed >> 16) % 1000) / 500.0;
        }
        auto *curve = new evplot::QwtPlotCurve(QString("Channel %1").arg(c));
        curve->setPen(QPen(QColor::fromHsv(c * 45, 255, 200), 0));
        curve->setAxes(20, c < 4 ? c : 10 + c - 4);
        curve->setSamples(x, y);
        curve->attach(&plot);
        plot.enableAxis(c < 4 ? c : 10 + c - 4);
    }
    plot.resize(1600, 900);
    plot.canvas()->setMouseTracking(true);
    plot.show();
    plot.replot();
    app.processEvents();
    int c = 0;
    for (evplot::QwtPlotItem *item : plot.itemList()) {
        auto *curve = dynamic_cast<evplot::QwtPlotCurve *>(item);
        if (!curve)
            continue;
        markers.emplace_back(new MarkerAll(curve, c == 0, QVector<int>(samples, 2)));
        markers.back()->setCurveName(QString("Channel %1 [V]").arg(c), curve->title().text(), curve->yAxis());
        markers.back()->setCanvas(plot.canvas());
        markers.back()->setEnabled(true);
        ++c;
    }

    QWidget *canvas = plot.canvas();
    auto moveTo = [&](int i) {
        const QPoint pos(20 + (i * 7) % (canvas->width() - 40), canvas->height() / 2);
        QMouseEvent ev(QEvent::MouseMove, pos, canvas->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &ev);
        canvas->repaint();
    };
    for (int i = 0; i < 5; ++i)
        moveTo(i);

    plot.replots = 0;
    QElapsedTimer timer, one;
    std::vector<double> each;
    timer.start();
    for (int i = 0; i < moves; ++i) {
        one.start();
        moveTo(i);
        each.push_back(one.nsecsElapsed() / 1e6);
    }
    const double ms = timer.nsecsElapsed() / 1e6 / moves;
    std::sort(each.begin(), each.end());
    std::printf("all-curves tracking: %d markers on %d curves x %d samples, canvas %dx%d: %.2f ms per move event, "
                "median %.2f ms, slowest %.2f ms, %.2f replots per move (goal under 16 ms)\n",
                int(markers.size()), curves, samples, canvas->width(), canvas->height(), ms, each[each.size() / 2], each.back(),
                double(plot.replots) / moves);
    return 0;
}
