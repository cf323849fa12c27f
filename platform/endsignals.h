#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace platform {

// Turns the signals that end a session into a call on the thread that made
// this object, from its event loop: SIGTERM (a logout under systemd's user
// session and several desktops) and SIGHUP (the end of a forwarded or
// terminal session). Their handler only writes the signal's number into a
// pipe; a notifier on the pipe calls `onSignal`, so the program can take its
// normal way out and store what the user changed.
//
// A second such signal while the first is still being served ends the
// program at once, as the signal would have without this. A signal ignored
// when the program started (nohup) stays ignored. One object at a time; the
// destructor puts the earlier handling back.
class EndSignals
{
public:
    explicit EndSignals(std::function<void(int signal)> onSignal);
    ~EndSignals();
    EndSignals(const EndSignals &) = delete;
    EndSignals &operator=(const EndSignals &) = delete;

    // False when the pipe could not be made: the signals end the program as before.
    bool installed() const { return m_installed; }

private:
    void take();

    std::function<void(int)> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_installed = false;
};

} // namespace platform
