/*
 * Turns events into signals. DockEventFilter emits one of two signals when a close event reaches
 * whichever dock was set as offline or online. EventFilter emits when the mouse moves over its
 * group box. Neither filter consumes the event.
 */
#include "core/eventfilters.h"

#include <QEvent>

DockEventFilter::DockEventFilter(QObject *parent)
    : QObject(parent)
{
}

DockEventFilter *DockEventFilter::replace(DockEventFilter *previous, QObject *dock, QObject *parent)
{
    if (previous)
        previous->deleteLater();
    auto *filter = new DockEventFilter(parent);
    dock->installEventFilter(filter);
    return filter;
}

bool DockEventFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Close) {
        // The null check keeps a null watched from matching a dock pointer that QPointer has
        // already cleared.
        if (watched && watched == m_offlineDock)
            emit dockWasClosed();
        else if (watched && watched == m_onlineDock)
            emit dockOnlineWasClosed();
    }
    // The base class returns false here, so the close event still reaches the dock.
    return QObject::eventFilter(watched, event);
}

EventFilter::EventFilter(QObject *parent)
    : QObject(parent)
{
}

bool EventFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseMove && watched && watched == m_groupBox)
        emit mouseOverGroupBox();
    return QObject::eventFilter(watched, event);
}
