#pragma once

// A shown plot for the marker tests, driven by mouse events on its canvas.
#include "analysis/markers.h"
#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"
#include "plot/framework/plotcurve.h"
#include "plot/framework/plotmarker.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <memory>

// A shown plot, x axis 20 over 0..100 s, y axes 0..2 over 0..10, a canvas
// driven by events; the marker clock is ours.
class MarkerPlot : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plot = std::make_unique<evplot::QwtPlot>();
        plot->resize(800, 500);
        plot->setAxisScale(20, 0, 100);
        for (int axis = 0; axis < 3; ++axis) {
            plot->enableAxis(axis, true);
            plot->setAxisScale(axis, 0, 10);
        }
        // Moves without a button arrive only so, as in the tracking window.
        plot->canvas()->setMouseTracking(true);
        plot->show();
        plot->replot();
        QApplication::processEvents();
        markerclock::setClock([this] { return now; });
    }
    void TearDown() override { markerclock::setClock({}); }

    evplot::QwtPlotCurve *addCurve(int axis, const QVector<double> &x, const QVector<double> &y)
    {
        auto *c = new evplot::QwtPlotCurve(QStringLiteral("Curve %1").arg(axis));
        c->setAxes(20, axis);
        c->setSamples(x, y);
        c->attach(plot.get());
        return c;
    }
    QWidget *canvas() { return plot->canvas(); }
    // A canvas position just right of time x (the search then finds x).
    QPoint at(double x, int y = 100) const { return QPoint(int(plot->transform(20, x)) + 1, y); }
    void send(QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::NoButton)
    {
        QMouseEvent ev(type, pos, canvas()->mapToGlobal(pos), button,
                       type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::MouseButtons(), Qt::NoModifier);
        QApplication::sendEvent(canvas(), &ev);
    }
    void move(double x) { send(QEvent::MouseMove, at(x)); }
    void click(double x, int heldMs = 100)
    {
        move(x);
        send(QEvent::MouseButtonPress, at(x), Qt::LeftButton);
        now += heldMs;
        send(QEvent::MouseButtonRelease, at(x), Qt::LeftButton);
    }
    int markersOnPlot() const
    {
        int n = 0;
        for (evplot::QwtPlotItem *item : plot->itemList())
            n += item->rtti() == evplot::QwtPlotItem::Rtti_PlotMarker;
        return n;
    }

    std::unique_ptr<evplot::QwtPlot> plot;
    qint64 now = 1000;
};

