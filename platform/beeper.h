#pragma once

#include <QVector>

#include <mutex>

namespace platform {

// A short tone as feedback (a refused value, a port that does not open).
class Beeper
{
public:
    virtual ~Beeper() = default;
    virtual void beep(int hertz, int milliseconds) = 0;
};

// The desktop's bell (QApplication::beep); the tone's pitch and length are
// not ours to choose there. Silent without a GUI application.
class SystemBeeper : public Beeper
{
public:
    void beep(int hertz, int milliseconds) override;
};

// Remembers every beep; for tests.
class RecordingBeeper : public Beeper
{
public:
    struct Tone
    {
        int hertz;
        int milliseconds;
        bool operator==(const Tone &o) const { return hertz == o.hertz && milliseconds == o.milliseconds; }
    };
    void beep(int hertz, int milliseconds) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tones.append({hertz, milliseconds});
    }
    QVector<Tone> tones() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_tones;
    }

private:
    mutable std::mutex m_mutex;
    QVector<Tone> m_tones;
};

// The instance in use; setBeeper(nullptr) goes back to the system's. The
// caller keeps ownership of what it sets.
Beeper &beeper();
void setBeeper(Beeper *beeper);

} // namespace platform
