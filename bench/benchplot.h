#pragma once

// What the plot benchmarks share: a plot of synthetic curves, and an
// application that notes when a watched widget has finished a paint, so that
// a figure ends where the user sees the result.
#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotgrid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPaintEvent>
#include <QTimer>

#include <cmath>
#include <functional>

namespace benchplot {

// The application; every paint goes through notify(), so a paint's end is
// seen whoever asked for it (a replot, the backing store, a resize).
class PaintClock : public QApplication
{
public:
    PaintClock(int &argc, char **argv) : QApplication(argc, argv) {}

    // From now on, the paints of widgets `accept` takes are counted and the
    // time from now to the end of the first is kept.
    void watch(std::function<bool(QWidget *)> accept)
    {
        m_accept = std::move(accept);
        m_paints = 0;
        m_firstPaintMs = -1;
        m_clock.start();
    }
    void stopWatching() { m_accept = nullptr; }

    // Runs the event loop until a watched paint has ended (at once when one
    // has), at most `timeoutMs`; false when none came.
    bool waitForPaint(int timeoutMs)
    {
        if (m_paints == 0) {
            QEventLoop loop;
            m_loop = &loop;
            QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
            loop.exec();
            m_loop = nullptr;
        }
        return m_paints > 0;
    }
    int paints() const { return m_paints; }
    // From watch() to the end of the first watched paint; -1 before it.
    double firstPaintMs() const { return m_firstPaintMs; }
    double elapsedMs() const { return m_clock.nsecsElapsed() / 1e6; }

    bool notify(QObject *receiver, QEvent *event) override
    {
        const bool paint = event->type() == QEvent::Paint;
        const bool result = QApplication::notify(receiver, event);
        if (paint && m_accept && receiver->isWidgetType() && m_accept(static_cast<QWidget *>(receiver))) {
            if (m_paints++ == 0)
                m_firstPaintMs = elapsedMs();
            if (m_loop)
                m_loop->quit();
        }
        return result;
    }

private:
    std::function<bool(QWidget *)> m_accept;
    QElapsedTimer m_clock;
    QEventLoop *m_loop = nullptr;
    int m_paints = 0;
    double m_firstPaintMs = -1;
};

// The curves of `plot` that hold samples.
inline int curvesWithSamples(const evplot::QwtPlot *plot)
{
    int n = 0;
    for (const evplot::QwtPlotItem *item : plot->itemList())
        if (auto *curve = dynamic_cast<const evplot::QwtPlotCurve *>(item); curve && curve->dataSize() > 0)
            ++n;
    return n;
}

// Whether `w` is a plot canvas whose plot shows at least `curves` curves with samples.
inline bool canvasWithCurves(QWidget *w, int curves)
{
    auto *canvas = qobject_cast<evplot::QwtPlotCanvas *>(w);
    return canvas && canvas->plot() && curvesWithSamples(canvas->plot()) >= curves;
}

// A plot as the program styles it (white canvas, framed with round corners,
// dotted grid) with `curves` curves of `samples` samples (a sine with noise,
// each curve on its own y axis), at `width` x `height`, shown and replotted.
// `x` receives the time axis.
inline void fillSyntheticPlot(evplot::QwtPlot &plot, int curves, int samples, QVector<double> &x, int width,
                              int height, double borderRadius = 15)
{
    plot.setCanvasBackground(Qt::white);
    plot.canvas()->setFrameStyle(QFrame::Box | QFrame::Plain);
    plot.canvas()->setLineWidth(1);
    plot.canvas()->setBorderRadius(borderRadius);
    auto *grid = new evplot::QwtPlotGrid;
    grid->enableXMin(true);
    grid->setPen(QPen(Qt::gray, 0, Qt::DotLine));
    grid->attach(&plot);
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
        const int axis = c < 4 ? c : 10 + c - 4;
        curve->setAxes(20, axis);
        curve->setSamples(x, y);
        curve->attach(&plot);
        plot.enableAxis(axis);
    }
    plot.resize(width, height);
    plot.show();
    plot.replot();
    QApplication::processEvents();
}

} // namespace benchplot
