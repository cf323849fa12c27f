// One tick of the live plot: 8 probes of 20,000 samples each copied out of
// the acquisition under its lock, handed to 8 curves, the time axis moved and
// one replot of a 1400 x 600 plot with its repaint. Every tick must stay
// under 100 ms (150 ms busy); quiet and busy alternately, 10 ticks each.
#include "benchpairs.h"

#include "can/cancommunication.h"
#include "can/dbcreader.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"
#include "plot/framework/plotcurve.h"
#include "plot/timescale.h"

#include <QApplication>
#include <QElapsedTimer>
#include <qwt_symbol.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QByteArray dbc = "BO_ 419 Frame: 8 Logger\n";
    for (int i = 0; i < 8; ++i)
        dbc += QByteArray(" SG_ S") + QByteArray::number(i) + " : " + QByteArray::number(i * 4) + "|4@1- (1,0) [0|0] \"V\" X\n";
    dbc += " SG_ Timestamp : 32|32@1+ (0.001,0) [0|0] \"s\" X\n\n";
    CANCommunication can(QString(), QStringLiteral("bench"));
    can.setSignalList(can::parseDbcText(dbc), QStringLiteral("0.001"));
    for (int i = 0; i < 8; ++i)
        can.addProbe(QStringLiteral("S%1").arg(i));
    can.setTraceFile(QString(), QString(), QString(), false);
    can.setRecording(true);
    // Message 419 is 0x1A3, the id set below, so every frame is decoded against the signal list
    // above.
    for (std::uint32_t k = 0; k < 20000; ++k) {
        CanFrame f;
        f.id = 0x1A3;
        f.dlc = 8;
        // Bytes 0 to 3 carry the eight 4-bit signed signals S0 to S7, at start bits i*4;
        // multiplying k by b+1 makes them change at different rates.
        for (int b = 0; b < 4; ++b)
            f.data[b] = std::uint8_t(k * (b + 1));
        // Bytes 4 to 6 hold the low 24 bits of k for the 32-bit Timestamp at bit 32, scaled by
        // 0.001, so frame k is at k ms and the 20,000 frames span 0 to 19.999 s.
        f.data[4] = std::uint8_t(k);
        f.data[5] = std::uint8_t(k >> 8);
        f.data[6] = std::uint8_t(k >> 16);
        can.handleFrame(f);
    }
    evplot::QwtPlot plot;
    plot.resize(1400, 600);
    plot.setAxisScaleDraw(20, new TimeScale);
    std::vector<evplot::QwtPlotCurve *> curves;
    for (int i = 0; i < 8; ++i) {
        plot.enableAxis(i, true);
        auto *c = new evplot::QwtPlotCurve(QStringLiteral("S%1").arg(i));
        // Axis 20 is the time axis with the TimeScale drawing; each curve gets its own y axis i,
        // enabled above.
        c->setAxes(20, i);
        c->setPen(QPen(QColor::fromHsv(i * 40, 200, 200)));
        c->setSymbol(new QwtSymbol(QwtSymbol::Ellipse, QBrush(Qt::red), QPen(Qt::red), QSize(5, 5)));
        c->attach(&plot);
        curves.push_back(c);
    }
    plot.show();
    // Lets the first show and layout finish so they do not land in the first timed tick.
    app.processEvents();
    const auto ticks = benchpairs::alternateConditions(10, [&](const benchpairs::Condition &) {
        QElapsedTimer t;
        t.start();
        double newest = 0;
        for (int i = 0; i < 8; ++i) {
            const QVector<double> times = can.probeTimes(i);
            const QVector<double> values = can.probeValues(i);
            curves[size_t(i)]->setSamples(times, values);
            newest = std::max(newest, times.last());
        }
        // A 20 s window ending at the newest sample: with newest 19.999 it runs from -0.001, so
        // all 20,000 samples stay visible.
        plot.setAxisScale(20, newest - 20.0, newest);
        plot.replot();
        // The paint itself belongs to the tick.
        plot.canvas()->repaint();
        return t.nsecsElapsed() / 1e6;
    });
    std::printf("tick with 8 curves x %d samples\n", can.probeFillCount(0));
    // With Rule::Every each tick, not the median, must stay under 100 ms quiet and 150 ms busy; a
    // miss exits with 2.
    const bool met = benchpairs::printFigures("live plot tick", ticks, 100, 150, "ms", benchpairs::Rule::Every);
    can.setRecording(false);
    return met ? 0 : 2;
}
