#ifndef TESTS_PLOT_PLOTTESTUTIL_H
#define TESTS_PLOT_PLOTTESTUTIL_H

#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

namespace plottest {

// An item that fills its whole canvas rectangle and counts its draws and changes.
class CountingItem : public evplot::QwtPlotItem
{
public:
    explicit CountingItem(double z = 0.0, QColor fill = Qt::transparent)
        : m_fill(fill)
    {
        setZ(z);
    }
    void draw(QPainter *painter, const QwtScaleMap &, const QwtScaleMap &, const QRectF &rect) const override
    {
        ++draws;
        if (m_fill.alpha() > 0)
            painter->fillRect(rect, m_fill);
    }
    void itemChanged() override
    {
        ++changes;
        evplot::QwtPlotItem::itemChanged();
    }
    mutable int draws = 0;
    int changes = 0;
    int *deleted = nullptr;
    ~CountingItem() override
    {
        if (deleted)
            ++*deleted;
    }

private:
    QColor m_fill;
};

// Shows the plot offscreen at the given size and lets the layout settle.
inline void showPlot(evplot::QwtPlot &plot, int w = 800, int h = 600)
{
    plot.resize(w, h);
    plot.show();
    plot.replot();
    QApplication::processEvents();
}

inline QImage canvasImage(evplot::QwtPlot &plot)
{
    return plot.canvas()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace plottest

#endif
