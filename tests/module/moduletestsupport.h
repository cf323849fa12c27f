#pragma once

#include "module/tomax_client.h"
#include "platform/beeper.h"
#include "platform/clock.h"
#include "platform/serialport.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

// Reaches the client's memory transfers, which only its parameter access uses.
struct ToMaX_ClientProbe
{
    static int ReadMem(ToMaX_Client &c, unsigned address, int length) { return c.ReadMem(address, length); }
    static int WriteMem(ToMaX_Client &c, unsigned address, int length) { return c.WriteMem(address, length); }
};

namespace moduletest {

// The port number the tests give the simulated module.
constexpr int SIM_PORT = 7;

// Time that moves only with the pauses taken on it. The pauses are also waited
// for, a `factor`-th of their length, so that the module on the other end of
// the line can answer. A limit counted in pauses is reached after the same
// pauses however loaded the machine is: a stalled round does not count twenty
// times. Pauses shorter than a millisecond of real time are gathered and
// waited for together (a sleep that short takes far longer than asked).
class PauseClock : public platform::MonotonicClock
{
public:
    explicit PauseClock(int factor) : m_factor(factor > 0 ? factor : 1) {}
    qint64 milliseconds() override { return m_now.load(); }
    // Runs before each pause: a test waits there for the far end, so that
    // what it does takes no time on this clock, however loaded the machine.
    void setBeforeEachPause(std::function<void()> wait) { m_beforeEachPause = std::move(wait); }
    void sleep(int ms) override
    {
        if (ms <= 0)
            return;
        if (m_beforeEachPause)
            m_beforeEachPause();
        m_now += ms;
        const qint64 owed = m_owedMicroseconds += qint64(ms) * 1000 / m_factor;
        if (owed >= 1000) {
            m_owedMicroseconds -= owed;
            std::this_thread::sleep_for(std::chrono::microseconds(owed));
        }
    }

private:
    int m_factor;
    std::function<void()> m_beforeEachPause;
    std::atomic<qint64> m_now{0};
    std::atomic<qint64> m_owedMicroseconds{0};
};

// Puts a clock and a beeper in place for one test and takes them away again.
class Environment
{
public:
    enum class Time { Real, Pauses };
    // clockFactor > 1: the clock runs that many times faster (Time::Real) or
    // moves by the pauses only, each waited for a clockFactor-th (Time::Pauses).
    explicit Environment(int clockFactor = 1, Time time = Time::Real)
    {
        if (clockFactor > 1 && time == Time::Pauses) {
            m_clock = std::make_unique<PauseClock>(clockFactor);
            platform::setMonotonicClock(m_clock.get());
        } else if (clockFactor > 1) {
            m_clock = std::make_unique<platform::ScaledClock>(clockFactor);
            platform::setMonotonicClock(m_clock.get());
        }
        platform::setBeeper(&beeper);
    }
    ~Environment()
    {
        platform::setMonotonicClock(nullptr);
        platform::setBeeper(nullptr);
        platform::setSerialPortDevice(SIM_PORT, QString());
    }
    qint64 now() { return platform::monotonicClock().milliseconds(); }
    // Time::Pauses only.
    void setBeforeEachPause(std::function<void()> wait)
    {
        if (auto *pauses = dynamic_cast<PauseClock *>(m_clock.get()))
            pauses->setBeforeEachPause(std::move(wait));
    }
    platform::RecordingBeeper beeper;

private:
    std::unique_ptr<platform::MonotonicClock> m_clock;
};

inline QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

inline void addCommand(ToMaX_Client &c, const char *name, uint16_t code)
{
    TM_COMMAND_TYPE &cmd = c.Commands[c.CommandCount++];
    qstrncpy(cmd.name, name, sizeof cmd.name);
    cmd.value.ul = code;
    cmd.type = TM_TYPE_INT;
}

// Writes the text to path and reads it as the client's description.
inline int loadDescription(ToMaX_Client &c, const QString &path, const QByteArray &text, int articleMode = 0,
                           int logLevel = -1)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        return -1;
    f.close();
    return c.Read_Desc_File(path.toStdWString().c_str(), articleMode, logLevel);
}

} // namespace moduletest
