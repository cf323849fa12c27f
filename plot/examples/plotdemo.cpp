// Renders three curves on y axes 0, 1 and 10 with a legend on the right into
// a PNG file: plotdemo [out.png]
#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotgrid.h"
#include "store/filestore.h"

#include <QApplication>
#include <QBuffer>
#include <QPixmap>
#include <cmath>
#include <cstdio>
#include <qwt_legend.h>
#include <qwt_scale_widget.h>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The last argument is taken as the output path and earlier ones are ignored. Without
    // arguments the image goes to plotdemo.png.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[argc - 1]) : QStringLiteral("plotdemo.png");

    evplot::QwtPlot plot;
    plot.setTitle("Three channels");
    plot.setCanvasBackground(Qt::white);
    plot.canvas()->setFrameStyle(QFrame::Box | QFrame::Plain);
    plot.canvas()->setLineWidth(1);
    plot.canvas()->setBorderRadius(15);
    // Y axes 1 and 10 are switched on here because two of the curves below are drawn against them.
    plot.enableAxis(1);
    plot.enableAxis(10);
    plot.setAxisTitle(0, "Current [A]");
    plot.setAxisTitle(1, "Voltage [V]");
    plot.setAxisTitle(10, QString::fromLatin1("Temperature [\xB0""C]"));
    plot.setAxisTitle(20, "Time [s]");

    QwtLegend *legend = new QwtLegend;
    legend->setDefaultItemMode(QwtLegendData::Checkable);
    plot.insertLegend(legend, evplot::QwtPlot::RightLegend, -1.0);

    auto *grid = new evplot::QwtPlotGrid;
    grid->enableXMin(true);
    grid->setPen(QPen(QColor(200, 200, 200), 0, Qt::DotLine));
    grid->attach(&plot);

    // There are 2000 samples 0.05 s apart, so t runs from 0 to 99.95 s.
    const int n = 2000;
    QVector<double> t(n), current(n), voltage(n), temperature(n);
    for (int i = 0; i < n; ++i) {
        t[i] = i * 0.05;
        current[i] = 12.0 * std::sin(t[i] / 6.0) + 0.8 * std::sin(t[i] * 3.0);
        voltage[i] = 3.6 + 0.5 * std::exp(-t[i] / 40.0) * std::cos(t[i] / 4.0);
        temperature[i] = 22.0 + 15.0 * (1.0 - std::exp(-t[i] / 30.0));
    }
    // A gap of missing values: the line breaks there.
    for (int i = 900; i < 960; ++i)
        voltage[i] = std::nan("");

    struct CurvePlan { const char *name; int yAxis; QColor color; const QVector<double> *y; };
    const CurvePlan plans[] = {{"Current", 0, QColor(220, 30, 30), &current},
                          {"Voltage", 1, QColor(20, 90, 220), &voltage},
                          {"Temperature", 10, QColor(20, 160, 60), &temperature}};
    for (const CurvePlan &s : plans) {
        auto *curve = new evplot::QwtPlotCurve(s.name);
        curve->setStyle(evplot::QwtPlotCurve::Lines);
        curve->setPen(QPen(s.color, 0));
        curve->setLegendAttribute(evplot::QwtPlotCurve::LegendShowLine, true);
        // Every curve uses x axis 20 and the y axis from its plan. Its axis widget is then painted
        // in the curve's colour so that the scale matches the line.
        curve->setAxes(20, s.yAxis);
        curve->setSamples(t, *s.y);
        curve->attach(&plot);
        QPalette pal = plot.axisWidget(s.yAxis)->palette();
        pal.setColor(QPalette::WindowText, s.color);
        pal.setColor(QPalette::Text, s.color);
        plot.axisWidget(s.yAxis)->setPalette(pal);
    }

    plot.resize(1000, 600);
    // The plot is shown and pending events are processed so that it is laid out and painted before
    // grab copies it.
    plot.show();
    plot.replot();
    app.processEvents();

    const QPixmap image = plot.grab();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The PNG is encoded in memory and then written with replaceUsersFile. If either step fails, a
    // message goes to stderr and the program exits with 1; on success the path is printed.
    if (!image.save(&buffer, "PNG") || !store::replaceUsersFile(out, png)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%s\n", qPrintable(out));
    return 0;
}
