/*
 * Collapses bursts of requests into one update. A single-shot precise timer, restarted by each
 * request, calls emitSignal, which emits updateXAxis only while a request is still pending.
 */
#include "plot/automaticxaxisupdate.h"

#include <QTimer>

AutomaticXAxisUpdate::AutomaticXAxisUpdate(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setSingleShot(true);
    m_timer->setInterval(DefaultIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &AutomaticXAxisUpdate::emitSignal);
}

AutomaticXAxisUpdate::~AutomaticXAxisUpdate()
{
    // Stops the countdown before the object goes, so no timeout is delivered afterwards.
    m_timer->stop();
}

void AutomaticXAxisUpdate::restartTimer()
{
    m_timer->start();
}

void AutomaticXAxisUpdate::stopTimer()
{
    m_timer->stop();
}

bool AutomaticXAxisUpdate::isTimerActive() const
{
    return m_timer->isActive();
}

void AutomaticXAxisUpdate::emitSignal()
{
    if (!m_updatePending)
        return;
    // Cleared first: the slot may ask for the next update itself.
    m_updatePending = false;
    emit updateXAxis();
}
