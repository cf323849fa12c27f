#pragma once

#include "platform/canid.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <condition_variable>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

// What the CAN acquisition needs of an interface library: list the channels of
// a vendor's adapters, open one at a bit rate, wait a few milliseconds for
// frames and drain them, close.
namespace platform {

// Vendor types as the acquisition numbers them; beyond the adapters, the
// simulated bus (a trace replayed) and the kernel's virtual "vcan" interfaces.
enum CanVendor {
    CanVendorVector = 1,
    CanVendorPeak = 2,
    CanVendorKvaser = 3,
    CanVendorSimulated = 4,
    CanVendorVcan = 5,
    CanVendorCount = 6
};

struct CanChannelInfo
{
    QString name;
    int serialNumber = 0;
    bool isVirtual = false;
};

struct CanMessage
{
    std::uint32_t id = 0;  // bit 31 set for a 29-bit identifier
    std::uint32_t dlc = 0; // as the adapter reports it; may exceed 8
    std::uint8_t data[8] = {};
    // When the frame was received, in seconds on the interface's own clock
    // (the simulated bus: the trace's time of the frame); negative when the
    // interface gives none and the frame's arrival is its time.
    double time = -1;
};

class CanInterface
{
public:
    enum WaitResult { WaitFrames, WaitTimeout, WaitWoken, WaitError };
    enum ReadResult { ReadFrame, ReadEmpty, ReadError };

    virtual ~CanInterface();

    // Channels of the vendor's adapters, in a fixed order. False when the
    // vendor's driver cannot be reached at all.
    virtual bool listChannels(int vendor, QVector<CanChannelInfo> &channels) = 0;
    // Opens channel `index` of the last listing at `bitrate` bit/s (0: as
    // configured) and puts it on the bus.
    virtual bool open(int index, int bitrate) = 0;
    virtual void close() = 0;
    // Waits up to `timeoutMs` for frames; WaitWoken after wake().
    virtual WaitResult wait(int timeoutMs) = 0;
    // Takes the next received frame.
    virtual ReadResult read(CanMessage &message) = 0;
    // Ends a wait at once (from any thread); the next wait returns WaitWoken.
    virtual void wake() = 0;
    // A remark on the last open (for example a bit rate that could not be set).
    virtual QString notice() const { return QString(); }
    // Whether this system can reach the vendor's adapters at all.
    virtual bool supportsVendor(int vendor) const { return vendor >= CanVendorVector && vendor < CanVendorCount; }
    // After an open: true when the bit rate asked for could not be set (the
    // interface was already up, or the process may not configure it) and the
    // bus runs as it was configured; runningBitrate() is then its rate in
    // bit/s, 0 when unknown.
    virtual bool bitrateKept() const { return false; }
    virtual int runningBitrate() const { return 0; }
};

// The back end the program uses: the simulated bus when the environment
// variable EVRIN_CAN_SIMULATION names an ASC trace, else SocketCAN.
std::shared_ptr<CanInterface> createCanInterface();

// A bus replayed from an ASC trace ("<time> <channel> <id> Rx d <dlc> <bytes>",
// "x" after the id for 29-bit ids), for tests and for trying the program
// without an adapter. Channel n of the trace reaches listed channel n-1; its
// frames carry the trace's own times.
// Scripted channels per vendor and scripted faults.
class SimulatedCanBus : public CanInterface
{
public:
    enum class Pace { Immediate, Trace, FixedRate };

    SimulatedCanBus();

    // Script: channels a vendor lists, frames and faults.
    void addChannel(int vendor, const CanChannelInfo &info);
    void setListingFails(int vendor, bool fails);
    void setOpenFailures(int count);                // the next `count` opens fail
    // Opens keep the bus at `bitsPerSecond` (0: unknown) instead of the rate asked for.
    void setBitrateKept(bool kept, int bitsPerSecond = 0);
    void setVendorSupported(int vendor, bool supported);
    // Reads the trace; returns the number of frames it holds.
    int loadTrace(const QByteArray &ascText);
    bool loadTraceFile(const QString &path);
    void setPace(Pace pace, double framesPerSecond = 0);
    // A read error is reported once before the frame of that index is delivered.
    void addReadErrorBefore(std::uint64_t frameIndex);
    // Queues a frame for channel `index` at once (beside the trace).
    void pushFrame(const CanMessage &message);

    // What happened.
    int openedIndex() const;
    int openedBitrate() const;
    int openCount() const;
    std::uint64_t delivered() const;
    std::uint64_t traceFrames() const;
    bool replayDone() const;          // every trace frame of the open channel delivered
    std::uint64_t largestBacklog() const; // frames due but not yet read, at most

    bool listChannels(int vendor, QVector<CanChannelInfo> &channels) override;
    bool open(int index, int bitrate) override;
    void close() override;
    WaitResult wait(int timeoutMs) override;
    ReadResult read(CanMessage &message) override;
    void wake() override;
    bool supportsVendor(int vendor) const override;
    bool bitrateKept() const override;
    int runningBitrate() const override;

private:
    struct Timed
    {
        double time;
        int channel;
        CanMessage message;
    };
    using Clock = std::chrono::steady_clock;

    std::size_t dueCount(Clock::time_point now); // trace frames due, not yet read
    Clock::time_point dueTime(std::size_t i) const;

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    QVector<CanChannelInfo> m_channels[CanVendorCount];
    bool m_listingFails[CanVendorCount] = {};
    bool m_unsupported[CanVendorCount] = {};
    bool m_keepBitrate = false;
    int m_keptBitrate = 0;
    int m_listedVendor = 0;
    int m_openFailures = 0;
    std::vector<Timed> m_trace;
    std::vector<std::size_t> m_mine;   // indexes of the open channel's trace frames
    std::size_t m_next = 0;            // next of m_mine to deliver
    std::size_t m_dueUpTo = 0;         // m_mine[.. m_dueUpTo) are due
    std::vector<double> m_traceOffsets; // seconds after the first frame
    std::deque<CanMessage> m_pushed;
    std::vector<std::uint64_t> m_errorsBefore;
    Pace m_pace = Pace::Immediate;
    double m_rate = 0;
    Clock::time_point m_start;
    bool m_open = false;
    bool m_woken = false;
    int m_openedIndex = -1;
    int m_openedBitrate = 0;
    int m_openCount = 0;
    std::uint64_t m_delivered = 0;
    std::uint64_t m_backlog = 0;
};

} // namespace platform
