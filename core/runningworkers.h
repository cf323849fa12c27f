#pragma once

#include <QPointer>
#include <QThread>
#include <QVector>

#include <functional>

// The worker threads that are running now. A slot that starts a worker adds
// it here with the way to ask it to stop; the subsystem objects refuse a second
// job while one runs, and the main window, when it closes, asks every worker to
// stop and waits for it, so no running thread is ever destroyed. A deleted
// worker drops out by itself.
class RunningWorkers
{
public:
    using AbortFunction = std::function<void()>;

    // abort may be empty for a worker that cannot be interrupted: closing
    // then just waits for it to end.
    void add(QThread *worker, AbortFunction abort = AbortFunction());
    void remove(QThread *worker);

    // True while a registered thread has not finished.
    bool isBusy() const;
    int count() const;

    // Asks every running worker to stop, then waits for each to end. Queued
    // signals (progress, finish) are delivered meanwhile, the last ones
    // before this returns, so a finish slot may delete its worker while we
    // wait; the abort function must make its worker end without asking the
    // user anything more.
    void abortAllAndWait();

private:
    struct Entry
    {
        QPointer<QThread> thread;
        AbortFunction abort;
    };
    void prune();

    QVector<Entry> m_entries;
};
