#ifndef EVPLOT_PLOTPICKER_H
#define EVPLOT_PLOTPICKER_H

// Picker on the canvas of a forty-axis plot: the library's QwtPicker follows
// mouse and keys; this class reports the picked points in the coordinates of
// one x axis and one y axis.

#include <QPointF>
#include <QRectF>
#include <QVector>
#include <qwt_picker.h>

namespace evplot {

class QwtPlot;
class QwtPlotCanvas;

class QwtPlotPicker : public QwtPicker
{
    Q_OBJECT

public:
    QwtPlotPicker(int xAxis, int yAxis, QwtPlotCanvas *canvas);
    ~QwtPlotPicker() override;

    virtual void setAxis(int xAxis, int yAxis);
    int xAxis() const;
    int yAxis() const;

    QwtPlot *plot();
    const QwtPlot *plot() const;
    QwtPlotCanvas *canvas();
    const QwtPlotCanvas *canvas() const;

    // The rectangle of the two axes' current divisions; null without a plot
    // or a division.
    QRectF scaleRect() const;

    QPointF invTransform(const QPoint &pos) const;
    QRectF invTransform(const QRect &rect) const;

    QwtText trackerText(const QPoint &pos) const override;
    virtual QwtText trackerTextF(const QPointF &pos) const;

signals:
    void selected(const QPointF &pos);
    void selected(const QRectF &rect);
    void selected(const QVector<QPointF> &pa);
    void appended(const QPointF &pos);
    void moved(const QPointF &pos);

protected:
    void append(const QPoint &pos) override;
    void move(const QPoint &pos) override;
    bool end(bool ok = true) override;

private:
    int m_xAxis;
    int m_yAxis;
};

} // namespace evplot

#endif
