#ifndef EVPLOT_PLOTMAGNIFIER_H
#define EVPLOT_PLOTMAGNIFIER_H

// Wheel (and key/mouse) magnification of any subset of the forty axes about
// their centres. The event handling is the library's QwtMagnifier.

#include <qwt_magnifier.h>

namespace evplot {

class QwtPlot;

class QwtPlotMagnifier : public QwtMagnifier
{
    Q_OBJECT

public:
    // plot: whose scales change; parent: the widget whose wheel events count.
    QwtPlotMagnifier(QwtPlot *plot, QWidget *parent);
    ~QwtPlotMagnifier() override;

    QwtPlot *plot() const;

    void setAxisEnabled(int axisId, bool on);
    bool isAxisEnabled(int axisId) const;

    void rescale(double factor) override;

private:
    class PrivateData;
    PrivateData *d_data;
};

} // namespace evplot

#endif
