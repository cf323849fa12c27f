#include "qtthreads.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace testutil {

namespace {

// The name of a thread of this process ("comm"): Qt names the threads it
// starts, a thread started otherwise keeps the name of the program.
QByteArray threadName(const QString &task)
{
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
    return comm.open(QIODevice::ReadOnly) ? comm.readAll() : QByteArray();
}

} // namespace

void waitForQtThreadsToEnd()
{
    const QString self = QString::number(QCoreApplication::applicationPid());
    const QByteArray program = threadName(self);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000) {
        bool left = false;
        for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QByteArray name = threadName(task);
            left = left || (task != self && !name.isEmpty() && name != program);
        }
        if (!left)
            return;
        QThread::msleep(2);
    }
}

} // namespace testutil
