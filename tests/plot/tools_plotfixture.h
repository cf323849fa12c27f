/*
 * Shared fixture for the marker and tool tests. ShownPlot owns a QwtPlot shown at 640x480 with
 * pending events processed, so axis widgets, canvas and scale maps have real sizes before a test
 * reads them. The free functions build mouse and wheel events and deliver them to a widget at once
 * with QApplication::sendEvent.
 */
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>
#include <memory>
#include <qwt_scale_widget.h>

#include "plot/framework/plot.h"
#include "plot/framework/plotcanvas.h"

namespace toolstest {

// A shown plot with fixed scales on the given axes, laid out and replotted.
struct ShownPlot
{
    // Resetting this pointer deletes the plot and, with it, any items still attached.
    std::unique_ptr<evplot::QwtPlot> plot{new evplot::QwtPlot};

    ShownPlot()
    {
        plot->resize(640, 480);
        plot->show();
        // Processing events lets the show and layout finish before any map is read.
        QApplication::processEvents();
    }

    void scale(int axisId, double lower, double upper, bool enable = true)
    {
        plot->enableAxis(axisId, enable);
        plot->setAxisScale(axisId, lower, upper);
    }

    void replot()
    {
        plot->replot();
        // Events are processed after the replot so that layout and repaint have run when the test
        // reads back.
        QApplication::processEvents();
    }

    // Dereferences axisScaleDiv's result, so the id must be a valid axis.
    double lower(int axisId) const { return plot->axisScaleDiv(axisId)->lowerBound(); }
    double upper(int axisId) const { return plot->axisScaleDiv(axisId)->upperBound(); }
    QWidget *axis(int axisId) { return plot->axisWidget(axisId); }
    QWidget *canvas() { return plot->canvas(); }
};

inline void sendMouse(QWidget *w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // The global position is derived from pos, so both coordinates describe the same point.
    QMouseEvent ev(type, pos, w->mapToGlobal(pos), button, buttons, mods);
    QApplication::sendEvent(w, &ev);
}

// Press, move in a few steps and release with one button.
inline void drag(QWidget *w, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    sendMouse(w, QEvent::MouseButtonPress, from, button, button, mods);
    // The moves land at thirds of the way; a drag from (0,0) to (0,20) moves through (0,7), (0,13)
    // and (0,20), because QPoint division rounds.
    for (int i = 1; i <= 3; ++i) {
        const QPoint p = from + (to - from) * i / 3;
        // A move event has no button of its own but reports the held button in buttons.
        sendMouse(w, QEvent::MouseMove, p, Qt::NoButton, button, mods);
    }
    sendMouse(w, QEvent::MouseButtonRelease, to, button, Qt::NoButton, mods);
}

inline void click(QWidget *w, QPoint pos, Qt::MouseButton button, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    sendMouse(w, QEvent::MouseButtonPress, pos, button, button, mods);
    sendMouse(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton, mods);
}

inline void wheel(QWidget *w, int delta, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const QPoint pos = w->rect().center();
    // The delta goes into the vertical angle delta, where 120 is one wheel notch in Qt's units.
    QWheelEvent ev(QPointF(pos), QPointF(w->mapToGlobal(pos)), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &ev);
}

} // namespace toolstest
