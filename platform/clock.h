#pragma once

#include <QtGlobal>

#include <atomic>

namespace platform {

// The monotonic time that protocol time limits are measured on. Injectable so
// that a test of a 5-second limit does not wait 5 seconds.
class MonotonicClock
{
public:
    virtual ~MonotonicClock() = default;
    // Milliseconds since an arbitrary start; never goes back.
    virtual qint64 milliseconds() = 0;
    virtual void sleep(int ms) = 0;
};

// std::chrono::steady_clock and a real sleep.
class SystemClock : public MonotonicClock
{
public:
    qint64 milliseconds() override;
    void sleep(int ms) override;
};

// Real time running `factor` times faster: limits shrink, order of events stays.
class ScaledClock : public MonotonicClock
{
public:
    explicit ScaledClock(int factor);
    qint64 milliseconds() override;
    void sleep(int ms) override;

private:
    int m_factor;
    qint64 m_start;
};

// Time that only moves when asked: every reading advances it by `step` ms and a
// sleep by its length, without waiting. For fuzzing, where nothing real happens.
class SteppingClock : public MonotonicClock
{
public:
    explicit SteppingClock(qint64 step = 1) : m_step(step) {}
    qint64 milliseconds() override { return m_now += m_step; }
    void sleep(int ms) override { m_now += ms > 0 ? ms : 0; }

private:
    qint64 m_step;
    std::atomic<qint64> m_now{0};
};

// The instance in use; setMonotonicClock(nullptr) goes back to the system's.
// The caller keeps ownership of what it sets.
MonotonicClock &monotonicClock();
void setMonotonicClock(MonotonicClock *clock);

} // namespace platform
