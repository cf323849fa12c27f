#ifndef EVPLOT_PLOT_H
#define EVPLOT_PLOT_H

// The plot widget with forty axes: ids 0-9 left y axes, 10-19 right y axes,
// 20-29 bottom x axes, 30-39 top x axes. Every axis operation ignores ids
// outside 0..39; getters then answer a neutral value.

#include "plot/framework/plotitem.h"

#include <QFrame>
#include <QPointer>
#include <QVariant>
#include <qwt_interval.h>
#include <qwt_scale_div.h>
#include <qwt_scale_map.h>
#include <qwt_text.h>

class QwtLegend;
class QwtScaleDraw;
class QwtScaleEngine;
class QwtScaleWidget;
class QwtTextLabel;

namespace evplot {

class QwtPlotCanvas;
class QwtPlotLayout;

class QwtPlot : public QFrame, public QwtPlotDict
{
    Q_OBJECT

public:
    enum Axis { yLeft = 0, yRight = 10, xBottom = 20, xTop = 30, axisCnt = 40 };
    enum LegendPosition { LeftLegend = 0, RightLegend = 1, BottomLegend = 2, TopLegend = 3, ExternalLegend = 4 };

    explicit QwtPlot(QWidget *parent = nullptr);
    ~QwtPlot() override;

    static bool axisValid(int axisId) { return unsigned(axisId) <= 39u; }
    static bool isXAxis(int axisId) { return axisId > 19; }

    // Parts
    QwtPlotCanvas *canvas();
    const QwtPlotCanvas *canvas() const;
    QwtPlotLayout *plotLayout();
    const QwtPlotLayout *plotLayout() const;
    QwtTextLabel *titleLabel();
    const QwtTextLabel *titleLabel() const;
    QwtLegend *legend();
    const QwtLegend *legend() const;

    void setTitle(const QString &title);
    QwtText title() const;
    void setCanvasBackground(const QBrush &brush);

    // ratio <= 0 lets the layout choose
    void insertLegend(QwtLegend *legend, LegendPosition pos = RightLegend, double ratio = -1.0);

    // Axes
    QwtScaleWidget *axisWidget(int axisId);
    const QwtScaleWidget *axisWidget(int axisId) const;
    QwtScaleEngine *axisScaleEngine(int axisId);
    const QwtScaleEngine *axisScaleEngine(int axisId) const;
    bool axisEnabled(int axisId) const;
    bool axisAutoScale(int axisId) const;
    const QwtScaleDiv *axisScaleDiv(int axisId) const;
    // Qwt 6.1 divisions carry no validity of their own: false until the axis
    // was divided by updateAxes or given a division, and after setAxisScale.
    bool axisScaleDivValid(int axisId) const;
    double axisStepSize(int axisId) const;
    int axisMaxMajor(int axisId) const;
    int axisMaxMinor(int axisId) const;
    QwtText axisTitle(int axisId) const;
    QwtInterval axisInterval(int axisId) const;
    const QwtScaleDraw *axisScaleDraw(int axisId) const;
    QwtScaleDraw *axisScaleDraw(int axisId);
    QFont axisFont(int axisId) const;

    void enableAxis(int axisId, bool on = true);
    void setAxisAutoScale(int axisId, bool on = true);
    void setAxisScale(int axisId, double min, double max, double stepSize = 0.0);
    void setAxisScaleDiv(int axisId, const QwtScaleDiv &scaleDiv);
    void setAxisScaleDraw(int axisId, QwtScaleDraw *scaleDraw);
    void setAxisScaleEngine(int axisId, QwtScaleEngine *scaleEngine);
    void setAxisMaxMajor(int axisId, int maxMajor);
    void setAxisMaxMinor(int axisId, int maxMinor);
    void setAxisTitle(int axisId, const QString &title);
    void setAxisFont(int axisId, const QFont &font);

    double transform(int axisId, double value) const;
    double invTransform(int axisId, int pos) const;
    virtual QwtScaleMap canvasMap(int axisId) const;

    // Refresh
    void setAutoReplot(bool on = true);
    bool autoReplot() const;
    void updateAxes();
    virtual void updateLayout();
    virtual void drawCanvas(QPainter *painter);
    virtual void drawItems(QPainter *painter, const QRectF &canvasRect, const QwtScaleMap maps[axisCnt]) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool event(QEvent *event) override;

    // The item that owns a legend entry, null when none of ours.
    QwtPlotItem *legendItemOf(const QVariant &itemInfo) const;

signals:
    void legendClicked(evplot::QwtPlotItem *plotItem);
    void legendChecked(evplot::QwtPlotItem *plotItem, bool on);

public slots:
    virtual void replot();
    void autoRefresh();

protected:
    void resizeEvent(QResizeEvent *event) override;
    virtual void updateTabOrder();

protected slots:
    virtual void legendItemClicked(const QVariant &itemInfo, int index);
    virtual void legendItemChecked(const QVariant &itemInfo, bool on, int index);

private:
    struct AxisData;
    AxisData *m_axisData[axisCnt];
    class PrivateData;
    PrivateData *d_data;
};

// The x axis of every curve the program shows: the time.
constexpr int kTimeAxis = QwtPlot::xBottom;

} // namespace evplot

#endif
