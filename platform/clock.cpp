/*
 * Supplies the process-wide monotonic clock: SystemClock reads steady_clock directly, ScaledClock
 * multiplies elapsed real time by its factor and divides sleeps by it, and g_clock holds whichever
 * instance setMonotonicClock installed, with SystemClock as the fallback.
 */
#include "platform/clock.h"

#include "platform/replaceable.h"

#include <chrono>
#include <thread>

namespace platform {

namespace {

qint64 steadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

Replaceable<MonotonicClock, SystemClock> g_clock;

} // namespace

qint64 SystemClock::milliseconds()
{
    return steadyMilliseconds();
}

void SystemClock::sleep(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A factor of 0 or below becomes 1, so the division in sleep never divides by zero and readings
// still move forward.
ScaledClock::ScaledClock(int factor)
    : m_factor(factor > 0 ? factor : 1)
    , m_start(steadyMilliseconds())
{
}

qint64 ScaledClock::milliseconds()
{
    return (steadyMilliseconds() - m_start) * m_factor;
}

void ScaledClock::sleep(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(qint64(ms) * 1000 / m_factor));
}

MonotonicClock &monotonicClock()
{
    return g_clock.get();
}

void setMonotonicClock(MonotonicClock *clock)
{
    g_clock.set(clock);
}

} // namespace platform
