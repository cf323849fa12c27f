#include "core/runningworkers.h"

#include <QCoreApplication>

void RunningWorkers::prune()
{
    for (int i = m_entries.size() - 1; i >= 0; --i) {
        if (m_entries.at(i).thread.isNull())
            m_entries.removeAt(i);
    }
}

void RunningWorkers::add(QThread *worker, AbortFunction abort)
{
    if (!worker)
        return;
    prune();
    for (Entry &e : m_entries) {
        if (e.thread == worker) {
            e.abort = std::move(abort);
            return;
        }
    }
    m_entries.append(Entry{QPointer<QThread>(worker), std::move(abort)});
}

void RunningWorkers::remove(QThread *worker)
{
    for (int i = m_entries.size() - 1; i >= 0; --i) {
        if (m_entries.at(i).thread == worker || m_entries.at(i).thread.isNull())
            m_entries.removeAt(i);
    }
}

bool RunningWorkers::isBusy() const
{
    for (const Entry &e : m_entries) {
        if (e.thread && e.thread->isRunning())
            return true;
    }
    return false;
}

int RunningWorkers::count() const
{
    int n = 0;
    for (const Entry &e : m_entries) {
        if (e.thread)
            ++n;
    }
    return n;
}

void RunningWorkers::abortAllAndWait()
{
    prune();
    const QVector<Entry> entries = m_entries;
    for (const Entry &e : entries) {
        if (e.thread && e.thread->isRunning() && e.abort)
            e.abort();
    }
    for (const Entry &e : entries) {
        while (e.thread && !e.thread->wait(20))
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // A worker's last signal (its finish) may have been queued just before
    // it ended, after the last look: its slot runs now, before the caller
    // goes on as if the worker had never finished.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    prune();
}
