#pragma once

#include <atomic>

namespace platform {

// A process-wide service tests can replace: the instance set, or the
// system's (System, made on first use) while none is.
template <class Interface, class System>
class Replaceable
{
public:
    Interface &get()
    {
        static System system;
        Interface *set = m_set.load();
        return set ? *set : system;
    }
    void set(Interface *instance) { m_set.store(instance); }

private:
    std::atomic<Interface *> m_set{nullptr};
};

} // namespace platform
