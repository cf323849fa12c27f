// All-curves tracking on 8 curves of 100,000 samples in a 1600x900 plot,
// offscreen: the cost of one mouse move over the canvas, including the one
// replot and the canvas repaint it causes, quiet and busy alternately (the
// median counts), and the number of replots per move.
// Arguments: moves per condition (100).
#include "benchpairs.h"
#include "benchplot.h"

#include "analysis/markers.h"

#include <QLoggingCategory>
#include <QMouseEvent>
#include <cstdio>
#include <cstdlib>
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QLoggingCategory::setFilterRules("evrin.plot.layout.debug=false");
    QApplication app(argc, argv);

    const int curves = 8, samples = 100000, moves = argc > 1 ? std::max(5, std::atoi(argv[1])) : 100;
    CountingPlot plot;
    QVector<double> x;
    plot.canvas()->setMouseTracking(true);
    benchplot::fillSyntheticPlot(plot, curves, samples, x, 1600, 900);
    std::vector<std::unique_ptr<MarkerAll>> markers;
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
    int i = 0;
    auto moveOnce = [&]() {
        const QPoint pos(20 + (i++ * 7) % (canvas->width() - 40), canvas->height() / 2);
        QMouseEvent ev(QEvent::MouseMove, pos, canvas->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &ev);
        canvas->repaint();
    };
    for (int k = 0; k < 5; ++k)
        moveOnce();

    plot.replots = 0;
    const auto times = benchpairs::alternateConditions(moves, [&](const benchpairs::Condition &) {
        QElapsedTimer t;
        t.start();
        moveOnce();
        return t.nsecsElapsed() / 1e6;
    });
    std::printf("all-curves tracking: %d markers on %d curves x %d samples, canvas %dx%d, %.2f replots per move\n",
                int(markers.size()), curves, samples, canvas->width(), canvas->height(),
                double(plot.replots) / (2.0 * moves));
    return benchpairs::printFigures("one mouse move to its repaint", times, 16, 24, "ms") ? 0 : 2;
}
