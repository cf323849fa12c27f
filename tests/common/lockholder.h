#pragma once

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testutil {

// Another process holding a recording folder, as another window's job does:
// a child takes the folder's lock and keeps it until the object goes. The
// child only makes system calls (the test process has threads).
class LockHoldingProcess
{
public:
    explicit LockHoldingProcess(const QString &folder)
    {
        const QByteArray path = QFile::encodeName(folder);
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
            (void)!::write(ready[1], &ok, 1);
            char c;
            (void)!::read(release[0], &c, 1); // returns when the parent's end closes
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        char ok = 0;
        m_locked = m_pid > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 1;
        ::close(ready[0]);
        m_release = release[1];
    }
    ~LockHoldingProcess() { release(); }
    LockHoldingProcess(const LockHoldingProcess &) = delete;
    LockHoldingProcess &operator=(const LockHoldingProcess &) = delete;

    bool locked() const { return m_locked; }
    pid_t pid() const { return m_pid; }
    void release()
    {
        if (m_release >= 0)
            ::close(m_release);
        m_release = -1;
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        m_locked = false;
    }

private:
    pid_t m_pid = -1;
    int m_release = -1;
    bool m_locked = false;
};

} // namespace testutil
