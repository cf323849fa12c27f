/*
 * Chooses the CAN backend and implements SimulatedCanBus, which replays a text trace as an adapter
 * would deliver it. loadTrace keeps each valid received frame. listChannels picks a vendor, and
 * open selects one of that vendor's channels, takes the trace frames of that channel and starts
 * the clock. wait and read then hand out frames as they fall due, pushed frames first. All state
 * sits under m_lock, and pushFrame, wake and due times rouse wait through m_changed, while setters
 * make listing, opening and reading fail on demand.
 */
#include "platform/caninterface.h"

#include "platform/socketcan.h"

#include <QFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace platform {

CanInterface::~CanInterface() = default;

std::shared_ptr<CanInterface> createCanInterface()
{
    // A nonempty variable names the trace file. A file that does not open still gives a simulated
    // bus, with an empty trace.
    const QString trace = qEnvironmentVariable("EVRIN_CAN_SIMULATION");
    if (!trace.isEmpty()) {
        auto bus = std::make_shared<SimulatedCanBus>();
        for (int vendor = CanVendorVector; vendor < CanVendorCount; ++vendor) {
            // open(index) replays the trace's channel index + 1, so channel 1 is index 0.
            bus->addChannel(vendor, {QStringLiteral("Simulated channel 1"), 1, false});
            bus->addChannel(vendor, {QStringLiteral("Simulated channel 2"), 2, false});
        }
        bus->loadTraceFile(trace);
        bus->setPace(SimulatedCanBus::Pace::Trace);
        return bus;
    }
    return std::make_shared<SocketCanInterface>();
}

namespace {

bool hexNumber(std::string_view s, std::uint64_t &v)
{
    // One to eight hex digits, so the value always fits in 32 bits.
    if (s.empty() || s.size() > 8)
        return false;
    v = 0;
    for (char c : s) {
        const int d = hexDigitValue(c);
        if (d < 0)
            return false;
        v = v * 16 + std::uint64_t(d);
    }
    return true;
}

} // namespace

SimulatedCanBus::SimulatedCanBus() = default;

void SimulatedCanBus::addChannel(int vendor, const CanChannelInfo &info)
{
    std::lock_guard<std::mutex> g(m_lock);
    // Vendor numbers start at 1; any other number is ignored.
    if (vendor >= 1 && vendor < CanVendorCount)
        m_channels[vendor].append(info);
}

void SimulatedCanBus::setListingFails(int vendor, bool fails)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (vendor >= 1 && vendor < CanVendorCount)
        m_listingFails[vendor] = fails;
}

void SimulatedCanBus::setBitrateKept(bool kept, int bitsPerSecond)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_keepBitrate = kept;
    m_keptBitrate = bitsPerSecond;
}

void SimulatedCanBus::setVendorSupported(int vendor, bool supported)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (vendor >= 1 && vendor < CanVendorCount)
        m_unsupported[vendor] = !supported;
}

bool SimulatedCanBus::supportsVendor(int vendor) const
{
    std::lock_guard<std::mutex> g(m_lock);
    return vendor >= 1 && vendor < CanVendorCount && !m_unsupported[vendor];
}

bool SimulatedCanBus::bitrateKept() const
{
    std::lock_guard<std::mutex> g(m_lock);
    // True only while a channel is open and the rate is set as kept.
    return m_open && m_keepBitrate;
}

int SimulatedCanBus::runningBitrate() const
{
    std::lock_guard<std::mutex> g(m_lock);
    // A kept rate overrides the one given to open.
    return m_keepBitrate ? m_keptBitrate : m_openedBitrate;
}

void SimulatedCanBus::setOpenFailures(int count)
{
    std::lock_guard<std::mutex> g(m_lock);
    // That many later opens with a valid index fail, each one using up one count.
    m_openFailures = count;
}

int SimulatedCanBus::loadTrace(const QByteArray &ascText)
{
    std::vector<Timed> frames;
    for (const QByteArray &rawLine : ascText.split('\n')) {
        const std::string_view line(rawLine.constData(), std::size_t(rawLine.size()));
        std::string_view f[16];
        int n = 0;
        std::size_t i = 0;
        // Splits on blanks into at most 16 fields; the rest of a longer line is ignored.
        while (i < line.size() && n < 16) {
            while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
                ++i;
            const std::size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                ++i;
            if (i > start)
                f[n++] = line.substr(start, i - start);
        }
        // Fields are time, channel, id, "Rx", "d", length, then data bytes; transmitted and other
        // lines are skipped. "0.5 1 123 Rx d 2 0A FF" gives channel 1, id 0x123 and data 0A FF.
        if (n < 6 || f[3] != "Rx" || f[4] != "d")
            continue;
        Timed t;
        const auto r = std::from_chars(f[0].data(), f[0].data() + f[0].size(), t.time);
        int channel = 0, dlc = 0;
        const auto rc = std::from_chars(f[1].data(), f[1].data() + f[1].size(), channel);
        const auto rd = std::from_chars(f[5].data(), f[5].data() + f[5].size(), dlc);
        if (r.ec != std::errc() || rc.ec != std::errc() || rd.ec != std::errc() || dlc < 0 || dlc > 15)
            continue;
        // As an adapter delivers them: at most 8 digits, 11 bits unless marked 29-bit.
        const std::string_view id = f[2];
        const bool extended = !id.empty() && (id.back() == 'x' || id.back() == 'X');
        std::uint32_t idValue = 0;
        // parseCanId alone would take any 32-bit id, so an unmarked id above 0x7FF, such as "800",
        // is refused here.
        if (id.size() - (extended ? 1 : 0) > 8 || !parseCanId(id, idValue) || (!extended && idValue > 0x7FFu))
            continue;
        t.channel = channel;
        // A non-finite time stays raw in t.time for the offsets in open but is delivered as -1.
        t.message.time = std::isfinite(t.time) ? t.time : -1;
        t.message.id = idValue;
        t.message.dlc = std::uint32_t(dlc);
        // A length of 9 to 15 is kept in dlc while only 8 data bytes are read. Each byte must be
        // exactly two hex digits.
        const int bytes = std::min(dlc, 8);
        bool ok = n >= 6 + bytes;
        for (int b = 0; ok && b < bytes; ++b) {
            std::uint64_t v = 0;
            ok = f[6 + b].size() == 2 && hexNumber(f[6 + b], v);
            t.message.data[b] = std::uint8_t(v);
        }
        if (ok)
            frames.push_back(t);
    }
    std::lock_guard<std::mutex> g(m_lock);
    // Replaces the whole trace, even with nothing. A channel sees the new trace only at its next
    // open.
    m_trace = std::move(frames);
    return int(m_trace.size());
}

bool SimulatedCanBus::loadTraceFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    loadTrace(f.readAll());
    // True once the file opens, however many frames it held.
    return true;
}

void SimulatedCanBus::setPace(Pace pace, double framesPerSecond)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_pace = pace;
    m_rate = framesPerSecond;
}

void SimulatedCanBus::addReadErrorBefore(std::uint64_t frameIndex)
{
    std::lock_guard<std::mutex> g(m_lock);
    // Each entry makes one read fail when that many frames have been delivered, and is then used
    // up. The delivered count is not reset by open.
    m_errorsBefore.push_back(frameIndex);
}

void SimulatedCanBus::pushFrame(const CanMessage &message)
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_pushed.push_back(message);
    }
    // Notified after the lock is released, so the woken wait can take the lock at once.
    m_changed.notify_all();
}

int SimulatedCanBus::openedIndex() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_openedIndex;
}

int SimulatedCanBus::openedBitrate() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_openedBitrate;
}

int SimulatedCanBus::openCount() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_openCount;
}

std::uint64_t SimulatedCanBus::delivered() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_delivered;
}

std::uint64_t SimulatedCanBus::traceFrames() const
{
    std::lock_guard<std::mutex> g(m_lock);
    // Counts the frames of the opened channel, not of the whole trace.
    return m_mine.size();
}

bool SimulatedCanBus::replayDone() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_open && m_next >= m_mine.size();
}

std::uint64_t SimulatedCanBus::largestBacklog() const
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_backlog;
}

bool SimulatedCanBus::listChannels(int vendor, QVector<CanChannelInfo> &channels)
{
    std::lock_guard<std::mutex> g(m_lock);
    // Cleared first, so a failing listing leaves channels empty.
    channels.clear();
    if (vendor < 1 || vendor >= CanVendorCount || m_listingFails[vendor] || m_unsupported[vendor])
        return false;
    channels = m_channels[vendor];
    // open needs this vendor; without a successful listing every open fails.
    m_listedVendor = vendor;
    return true;
}

bool SimulatedCanBus::open(int index, int bitrate)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (m_listedVendor == 0 || index < 0 || index >= m_channels[m_listedVendor].size())
        return false;
    // Failures count only opens that passed the checks above.
    if (m_openFailures > 0) {
        --m_openFailures;
        return false;
    }
    m_open = true;
    m_woken = false;
    m_openedIndex = index;
    m_openedBitrate = bitrate;
    ++m_openCount;
    // Each open restarts its channel's replay from the first frame, while pushed frames stay until
    // close.
    m_mine.clear();
    for (std::size_t i = 0; i < m_trace.size(); ++i)
        if (m_trace[i].channel == index + 1)
            m_mine.push_back(i);
    // Offsets from the first frame; a time earlier than the one before counts as that one.
    m_traceOffsets.assign(m_mine.size(), 0.0);
    // Times 1.0, 1.5, 1.2, 2.0 give offsets 0, 0.5, 0.5, 1.0, so due times never fall. A
    // non-finite difference repeats the previous offset.
    for (std::size_t i = 1; i < m_mine.size(); ++i) {
        const double d = m_trace[m_mine[i]].time - m_trace[m_mine[0]].time;
        m_traceOffsets[i] = std::isfinite(d) ? std::max(m_traceOffsets[i - 1], d) : m_traceOffsets[i - 1];
    }
    m_next = 0;
    m_dueUpTo = 0;
    m_start = Clock::now();
    return true;
}

void SimulatedCanBus::close()
{
    std::lock_guard<std::mutex> g(m_lock);
    m_open = false;
    m_pushed.clear();
}

SimulatedCanBus::Clock::time_point SimulatedCanBus::dueTime(std::size_t i) const
{
    double offset = 0;
    switch (m_pace) {
    case Pace::Immediate:
        return m_start;
    case Pace::Trace:
        offset = m_traceOffsets[i];
        break;
    case Pace::FixedRate:
        // At 100 frames per second, frame 250 falls due at 2.5 s. A rate of 0 or less makes every
        // frame due at once.
        offset = m_rate > 0 ? double(i) / m_rate : 0;
        break;
    }
    return m_start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(std::max(0.0, offset)));
}

std::size_t SimulatedCanBus::dueCount(Clock::time_point now)
{
    // Due times never fall, so the limit only moves forward.
    if (m_pace == Pace::Immediate)
        m_dueUpTo = m_mine.size();
    // The caller holds m_lock. The result counts frames that are due but not yet read. m_next
    // never passes m_dueUpTo, because read takes a frame only when this is above 0.
    while (m_dueUpTo < m_mine.size() && dueTime(m_dueUpTo) <= now)
        ++m_dueUpTo;
    return m_dueUpTo - m_next;
}

CanInterface::WaitResult SimulatedCanBus::wait(int timeoutMs)
{
    std::unique_lock<std::mutex> g(m_lock);
    // A negative timeout counts as 0.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    for (;;) {
        // A wake is reported before the closed check, so it reaches the waiter even after close,
        // and it is used up.
        if (m_woken) {
            m_woken = false;
            return WaitWoken;
        }
        if (!m_open)
            return WaitError;
        const auto now = Clock::now();
        if (!m_pushed.empty() || dueCount(now) > 0)
            return WaitFrames;
        if (now >= deadline)
            return WaitTimeout;
        auto until = deadline;
        if (m_next < m_mine.size())
            until = std::min(until, dueTime(m_next));
        // Sleeps until the deadline or the next frame's due time. pushFrame, wake and spurious
        // wakeups all go round the loop again.
        m_changed.wait_until(g, until);
    }
}

CanInterface::ReadResult SimulatedCanBus::read(CanMessage &message)
{
    std::lock_guard<std::mutex> g(m_lock);
    if (!m_open)
        return ReadError;
    // A planned error comes before any frame, pushed or traced.
    auto error = std::find(m_errorsBefore.begin(), m_errorsBefore.end(), m_delivered);
    if (error != m_errorsBefore.end()) {
        m_errorsBefore.erase(error);
        return ReadError;
    }
    if (!m_pushed.empty()) {
        message = m_pushed.front();
        m_pushed.pop_front();
        ++m_delivered;
        return ReadFrame;
    }
    const std::size_t due = dueCount(Clock::now());
    if (due == 0)
        return ReadEmpty;
    // The backlog is the due count at this read, the frame being read included.
    m_backlog = std::max<std::uint64_t>(m_backlog, due);
    message = m_trace[m_mine[m_next++]].message;
    ++m_delivered;
    return ReadFrame;
}

void SimulatedCanBus::wake()
{
    {
        std::lock_guard<std::mutex> g(m_lock);
        // Stays set until a wait takes it, so a wake with no waiter makes the next wait return at
        // once.
        m_woken = true;
    }
    m_changed.notify_all();
}

} // namespace platform
