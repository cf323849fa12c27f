#pragma once

namespace platform {

// How many display monitors the desktop has.
class MonitorInfo
{
public:
    virtual ~MonitorInfo() = default;
    // -1 when the count cannot be had.
    virtual int count() const = 0;
};

// The screens that the window system reports.
class ScreenMonitorInfo : public MonitorInfo
{
public:
    int count() const override;
};

// A fixed answer, for tests (the offscreen platform always has one screen).
class FixedMonitorInfo : public MonitorInfo
{
public:
    explicit FixedMonitorInfo(int count) : m_count(count) {}
    int count() const override { return m_count; }

private:
    int m_count;
};

// The instance in use; setMonitorInfo(nullptr) goes back to the screens. The
// caller keeps ownership of what it sets.
MonitorInfo &monitorInfo();
void setMonitorInfo(MonitorInfo *info);

} // namespace platform

// The number of monitors, -1 when it cannot be counted.
int countMonitors();
