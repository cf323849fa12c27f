#include "platform/endsignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

const int kSignals[] = {SIGTERM, SIGHUP};

int g_pipe[2] = {-1, -1};
// Set by the first signal: the program is on its way out from then on.
std::atomic<int> g_pending{0};
struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];
bool g_replaced[sizeof kSignals / sizeof kSignals[0]] = {};

void onEndSignal(int signal)
{
    const int savedErrno = errno;
    // Already on its way out and asked again: the signal's own action.
    if (g_pending.exchange(1) != 0) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        errno = savedErrno;
        return;
    }
    const unsigned char byte = static_cast<unsigned char>(signal);
    ssize_t written;
    do {
        written = ::write(g_pipe[1], &byte, 1);
    } while (written < 0 && errno == EINTR);
    errno = savedErrno;
}

} // namespace

EndSignals::EndSignals(std::function<void(int signal)> onSignal)
    : m_onSignal(std::move(onSignal))
{
    // One at a time: a second object leaves the first one's in place.
    if (g_pipe[0] >= 0)
        return;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    g_pending = 0;
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { take(); });
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        struct sigaction current = {};
        if (::sigaction(kSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction handler = {};
        handler.sa_handler = onEndSignal;
        sigemptyset(&handler.sa_mask);
        // Interrupted system calls go on: the pipe is looked at from the loop.
        handler.sa_flags = SA_RESTART;
        g_replaced[i] = ::sigaction(kSignals[i], &handler, &g_previous[i]) == 0;
    }
    m_installed = true;
}

EndSignals::~EndSignals()
{
    if (!m_installed)
        return;
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        if (g_replaced[i])
            ::sigaction(kSignals[i], &g_previous[i], nullptr);
        g_replaced[i] = false;
    }
    m_notifier.reset();
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void EndSignals::take()
{
    unsigned char byte = 0;
    ssize_t got;
    do {
        got = ::read(g_pipe[0], &byte, 1);
    } while (got < 0 && errno == EINTR);
    if (got == 1 && m_onSignal)
        m_onSignal(byte);
}

} // namespace platform
