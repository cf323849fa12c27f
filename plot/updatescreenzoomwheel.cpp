#include "plot/updatescreenzoomwheel.h"

#include <QPointer>
#include <QTimer>

UpdateScreenZoomWheel::UpdateScreenZoomWheel(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    // A coarse timer may fire up to 5 % early; the pause is a promise to the user.
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setSingleShot(false);
    m_timer->setInterval(DefaultIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &UpdateScreenZoomWheel::emitSignal);
}

UpdateScreenZoomWheel::~UpdateScreenZoomWheel()
{
    m_timer->stop();
}

void UpdateScreenZoomWheel::restartTimer()
{
    m_timer->start();
}

void UpdateScreenZoomWheel::stopTimer()
{
    m_timer->stop();
}

bool UpdateScreenZoomWheel::isTimerActive() const
{
    return m_timer->isActive();
}

void UpdateScreenZoomWheel::setInterval(int ms)
{
    m_timer->setInterval(ms);
}

int UpdateScreenZoomWheel::interval() const
{
    return m_timer->interval();
}

void UpdateScreenZoomWheel::emitSignal()
{
    // A reload slot may run a nested event loop (progress dialog); a tick
    // arriving meanwhile must not start the same reload a second time.
    // The marks stay set and go out at the next tick.
    if (m_emitting)
        return;
    // A slot may also replace (delete) this object, e.g. by opening a recording.
    QPointer<UpdateScreenZoomWheel> alive(this);
    m_emitting = true;
    // Each mark is cleared before its signal: a request made while the slot
    // runs (a wheel step inside its nested event loop) sets it again and is
    // served at the next tick instead of being lost.
    if (m_zoomPending) {
        m_zoomPending = false;
        emit updateScreenZoom();
        if (!alive)
            return;
    }
    if (m_scrollPending) {
        m_scrollPending = false;
        emit updateScrollUpdate();
        if (!alive)
            return;
    }
    if (m_yPending) {
        m_yPending = false;
        emit updateY();
        if (!alive)
            return;
    }
    m_emitting = false;
}
