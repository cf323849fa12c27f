/*
 * CANCommunication reads frames from a platform::CanInterface on its own receive thread and feeds
 * them into two paths. While not recording, each frame updates an aging list of seen identifiers
 * and their multiplexer pages under m_idLock. While recording, frames whose identifier is in the
 * plan are decoded into per-probe time series under m_probeLock, and each frame that yields a
 * sample queues one ASC line with the AscLogger. listDevices must choose a vendor and fill the
 * device list before openChannel starts the receive thread. The QThread's own loop only runs a 100
 * ms timer that reports the probe count while recording.
 */
#include "can/cancommunication.h"

#include "store/filestore.h"

#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// PCAN's BTR0BTR1 codes of the four offered rates.
int bitrateOfPcanCode(int code)
{
    // Any other code gives 0, which openChannel then passes as the bit rate.
    switch (code) {
    case 0x031C: return 125000;
    case 0x011C: return 250000;
    case 0x001C: return 500000;
    case 0x0014: return 1000000;
    default: return 0;
    }
}

const char kHex[] = "0123456789ABCDEF";

// "%.8f" without the locale.
std::string fixed8(double v)
{
    char buf[64];
    // Not locale-dependent, so the decimal point is always '.': 1.5 gives "1.50000000". A value
    // too long for 64 characters, such as 1e300, gives the zero text.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 8);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0.00000000");
}

} // namespace

CANCommunication::CANCommunication(const QString &outputFolder, const QString &fileName, QObject *parent)
    : QThread(parent)
    , m_outputFolder(outputFolder)
    , m_fileName(fileName)
    , m_clock([] { return QDateTime::currentDateTime(); })
{
    // Flushes every 3 s; stays disabled until setTraceFile enables a measurement.
    createLogger(std::chrono::milliseconds(3000));
}

CANCommunication::~CANCommunication()
{
    // Stopped first so no frame reaches handleFrame or the logger during teardown.
    stopReceiveThread();
    // A recording still running ends its trace block.
    if (m_recording.load())
        setRecording(false);
    if (m_can && m_type != 0)
        closeDriver();
    // Never destroy a running thread.
    if (isRunning()) {
        quit();
        wait();
    }
    // The logger's end writes what is still queued.
    m_logger.reset();
}

void CANCommunication::createLogger(std::chrono::milliseconds interval)
{
    // The old logger is destroyed first, which writes its queue. The new one starts disabled at
    // measurement -1, so setTraceFile must enable it again. Its clock goes through now(), so a
    // later setClock still reaches it.
    m_logger.reset();
    m_logger = std::make_unique<AscLogger>(m_outputFolder, m_fileName, [this] { return now(); }, interval);
}

void CANCommunication::setCanInterface(std::shared_ptr<platform::CanInterface> canInterface)
{
    // receiveLoop holds a reference to *m_can, so the thread stops before the interface is
    // replaced.
    stopReceiveThread();
    m_can = std::move(canInterface);
    // Also taken as the hardware interface, so a hardware listing reuses it instead of creating
    // one.
    m_hardware = m_can;
    m_type = 0;
    m_deviceNames.clear();
    m_deviceIndexes.clear();
}

void CANCommunication::setClock(std::function<QDateTime()> clock)
{
    // Locked because the logger's writer thread calls now().
    std::lock_guard<std::mutex> g(m_clockLock);
    m_clock = std::move(clock);
}

QDateTime CANCommunication::now() const
{
    std::lock_guard<std::mutex> g(m_clockLock);
    return m_clock();
}

void CANCommunication::setTraceFlushInterval(std::chrono::milliseconds interval)
{
    createLogger(interval);
}

// ---- The acquisition thread and its timer

void CANCommunication::run()
{
    // Created inside run(), so the timer belongs to this thread and its timeout runs here until
    // quit() ends exec().
    QTimer timer;
    timer.setInterval(100);
    connect(&timer, &QTimer::timeout, this, &CANCommunication::HandleTimeTrigger);
    timer.start();
    exec();
    timer.stop();
}

void CANCommunication::HandleTimeTrigger()
{
    // Skipped while a frame is being decoded.
    if (m_recording.load() && !m_decoding.load())
        emit updateMeasurements(probeCount());
}

// ---- Devices

bool CANCommunication::listDevices(int type, int bitrate)
{
    // Closing the driver also stops the receive thread.
    if (m_type != 0)
        closeDriver();
    if (type == platform::CanVendorSimulated) {
        // Needs an earlier successful setSimulationTrace.
        if (!m_simulated)
            return false;
        m_can = m_simulated;
    } else {
        if (!m_hardware)
            m_hardware = platform::createCanInterface();
        m_can = m_hardware;
    }
    m_deviceNames.clear();
    m_deviceIndexes.clear();
    m_bitrate = bitrate;

    QVector<platform::CanChannelInfo> channels;
    switch (type) {
    case platform::CanVendorVector:
        // A configuration without hardware, or with a virtual channel first, is refused.
        if (!m_can->listChannels(type, channels) || channels.isEmpty() || channels.first().isVirtual)
            return false;
        for (int i = 0; i < channels.size(); ++i) {
            if (channels[i].isVirtual)
                continue;
            m_deviceNames.append(QStringLiteral("%1 - SN: %2").arg(channels[i].name).arg(channels[i].serialNumber));
            // Maps each listed position to its index in channels, so skipped virtual channels do
            // not shift what open() receives: [A, virtual, B] lists A and B with indexes 0 and 2.
            m_deviceIndexes.append(i);
        }
        break;
    case platform::CanVendorPeak:
        if (!m_can->listChannels(type, channels) || channels.isEmpty())
            return false;
        // At most eight PEAK channels, named by their position from 1.
        for (int i = 0; i < channels.size() && i < 8; ++i) {
            m_deviceNames.append(QStringLiteral("%1 - Channel %2").arg(channels[i].name).arg(m_deviceNames.size() + 1));
            m_deviceIndexes.append(i);
        }
        break;
    case platform::CanVendorKvaser:
    case platform::CanVendorSimulated:
    case platform::CanVendorVcan:
        // Here an empty channel list still succeeds, with no devices.
        if (!m_can->listChannels(type, channels))
            return false;
        for (int i = 0; i < channels.size(); ++i) {
            if (channels[i].isVirtual)
                continue;
            m_deviceNames.append(channels[i].name);
            m_deviceIndexes.append(i);
        }
        break;
    default:
        return false;
    }
    // Set only on success; a failed listing leaves m_type 0, with m_can already switched.
    m_type = type;
    return true;
}

bool CANCommunication::typeSupported(int type)
{
    if (type == platform::CanVendorSimulated)
        return true;
    // Created on first use and kept for later calls.
    if (!m_hardware)
        m_hardware = platform::createCanInterface();
    return m_hardware->supportsVendor(type);
}

bool CANCommunication::setSimulationTrace(const QString &path)
{
    auto bus = std::make_shared<platform::SimulatedCanBus>();
    // Two non-virtual channels, numbered 1 and 2, so a simulated listing shows both.
    for (int channel = 1; channel <= 2; ++channel)
        bus->addChannel(platform::CanVendorSimulated,
                        {QStringLiteral("Simulated channel %1").arg(channel), channel, false});
    QByteArray trace;
    // A trace that loads no frames is refused, and m_simulated then keeps its old bus.
    if (!store::readWhole(path, &trace, store::Reach::UsersFile) || bus->loadTrace(trace) == 0)
        return false;
    bus->setPace(platform::SimulatedCanBus::Pace::Trace);
    // A simulated driver in use is closed before its bus is replaced, and listDevices must run
    // again.
    if (m_type == platform::CanVendorSimulated)
        closeDriver();
    m_simulated = bus;
    return true;
}

bool CANCommunication::bitrateKept() const
{
    return m_can && m_can->bitrateKept();
}

int CANCommunication::runningBitrate() const
{
    return m_can ? m_can->runningBitrate() : 0;
}

int CANCommunication::deviceCount() const
{
    return m_deviceNames.size();
}

QString CANCommunication::deviceName(int index) const
{
    return m_deviceNames.value(index);
}

QString CANCommunication::notice() const
{
    return m_can ? m_can->notice() : QString();
}

bool CANCommunication::openChannel(int deviceIndex, int bitrate)
{
    // Needs a successful listing first.
    if (m_type == 0 || !m_can || deviceIndex < 0 || deviceIndex >= m_deviceIndexes.size())
        return false;
    stopReceiveThread();
    m_bitrate = bitrate;
    // For PEAK the value is a BTR0BTR1 code, so 0x011C opens at 250000. m_bitrate keeps the
    // caller's value, which is the code.
    const int bitsPerSecond = m_type == platform::CanVendorPeak ? bitrateOfPcanCode(bitrate) : bitrate;
    // A failed open leaves the listing as it was, so the same channel can be tried again.
    if (!m_can->open(m_deviceIndexes[deviceIndex], bitsPerSecond))
        return false;
    if (!startReceiveThread()) {
        // The channel is closed again when the receive thread does not start.
        m_can->close();
        return false;
    }
    return true;
}

bool CANCommunication::closeChannel()
{
    stopReceiveThread();
    if (m_can)
        m_can->close();
    {
        std::lock_guard<std::mutex> g(m_idLock);
        // The next channel builds its identifier list from scratch.
        m_idList.clear();
    }
    m_logger->flush();
    return true;
}

int CANCommunication::closeDriver()
{
    stopReceiveThread();
    if (m_can)
        m_can->close();
    // Returns 0 in every case; with m_type 0, listDevices must run again.
    m_type = 0;
    return 0;
}

// ---- The receive thread

bool CANCommunication::startReceiveThread()
{
    // Reset before the thread exists, so the wait below sees only this thread's start.
    m_started = false;
    m_stop = false;
    m_receiver = std::thread([this] { receiveLoop(); });
    // The thread is joinable from here on; wait until it runs.
    for (int i = 0; i < 299 && !m_started.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(i == 0 ? 1 : 50));
    if (!m_started.load()) {
        stopReceiveThread();
        return false;
    }
    return true;
}

void CANCommunication::stopReceiveThread()
{
    // Returns at once when no thread runs, so repeated calls do nothing.
    if (!m_receiver.joinable())
        return;
    m_stop = true;
    // m_stop is set before the wake, so the loop sees the flag on whichever path the wait returns.
    if (m_can)
        m_can->wake();
    // Join, never leave a thread running on freed state.
    m_receiver.join();
    m_started = false;
}

CanFrame CANCommunication::frameOf(const platform::CanMessage &message)
{
    CanFrame f;
    f.id = message.id;
    // DLC 9 to 15 still means 8 bytes; nothing past the DLC is data.
    f.dlc = std::min<std::uint32_t>(message.dlc, 8);
    std::memcpy(f.data, message.data, f.dlc);
    f.time = message.time;
    return f;
}

void CANCommunication::receiveLoop()
{
    // Taken once; setCanInterface and listDevices stop this thread before replacing m_can.
    platform::CanInterface &can = *m_can;
    m_started = true;
    platform::CanMessage message;
    while (!m_stop.load()) {
        // A 5 ms wait keeps m_stop checked often.
        const auto w = can.wait(5);
        if (w == platform::CanInterface::WaitWoken)
            break;
        if (w == platform::CanInterface::WaitError) {
            // A pause after an error keeps the loop from spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (w != platform::CanInterface::WaitFrames)
            continue;
        // Drain; an error ends this round instead of taking the buffer as a frame.
        while (!m_stop.load() && can.read(message) == platform::CanInterface::ReadFrame) {
            const CanFrame frame = frameOf(message);
            // Counts every frame read, whether recording or not.
            ++m_framesReceived;
            if (m_recording.load())
                handleFrame(frame);
            else
                updateIdList(frame);
        }
    }
    m_started = false;
}

// ---- ID list

void CANCommunication::updateIdList(const CanFrame &frame)
{
    const QString id = candecode::messageIdText(frame.id);
    std::int64_t page = -1;
    {
        std::lock_guard<std::mutex> g(m_probeLock);
        const auto declared = m_pageFields.find(frame.id);
        // Used only when the identifier has no declared multiplexer field.
        candecode::SignalDecoder::Field byte3;
        if (declared == m_pageFields.end())
            candecode::SignalDecoder::multiplexerField(nullptr, byte3);
        const candecode::SignalDecoder::Field &field = declared == m_pageFields.end() ? byte3 : declared->second;
        // A page is taken only when every byte the field needs lies within the DLC, that is when
        // the needed mask has no bit outside bytesOfDlc.
        if ((field.needed & ~candecode::bytesOfDlc(int(frame.dlc))) == 0)
            page = std::int64_t(field.bits(frame.data));
    }
    bool added = false, removed = false;
    {
        std::lock_guard<std::mutex> g(m_idLock);
        CanIdEntry *seen = nullptr;
        // Every entry ages by one per frame of any identifier and the matching one is reset to 0,
        // so an entry goes after kIdMaxAge frames without its identifier.
        for (CanIdEntry &e : m_idList) {
            ++e.age;
            if (e.idText == id)
                seen = &e;
        }
        if (seen) {
            seen->age = 0;
            // A page not seen before offers its signals too.
            if (page >= 0 && !seen->pages.contains(page) && seen->pages.size() < kMaxPages) {
                seen->pages.append(page);
                added = true;
            }
        } else {
            // The extra text is byte 3 in upper-case hex, so 0x2a gives "2A".
            CanIdEntry e{id, QString::number(frame.data[3], 16).toUpper(), 0, {}};
            if (page >= 0)
                e.pages.append(page);
            m_idList.append(e);
            added = true;
        }
        // Walks backwards so that a removal does not skip the next entry.
        for (int i = m_idList.size() - 1; i >= 0; --i)
            if (m_idList[i].age >= kIdMaxAge) {
                m_idList.remove(i);
                removed = true;
            }
    }
    // Emitted after m_idLock is released, so connected slots can read the list.
    if (added)
        emit probeIdListChanged();
    if (removed)
        emit probeIdListChanged();
}

int CANCommunication::idCount() const
{
    std::lock_guard<std::mutex> g(m_idLock);
    return m_idList.size();
}

QString CANCommunication::idText(int index) const
{
    std::lock_guard<std::mutex> g(m_idLock);
    // An index out of range gives "!".
    return index >= 0 && index < m_idList.size() ? m_idList[index].idText : QStringLiteral("!");
}

QVector<qint64> CANCommunication::idPages(int index) const
{
    std::lock_guard<std::mutex> g(m_idLock);
    return index >= 0 && index < m_idList.size() ? m_idList[index].pages : QVector<qint64>();
}

QString CANCommunication::idExtraText(int index) const
{
    std::lock_guard<std::mutex> g(m_idLock);
    return index >= 0 && index < m_idList.size() ? m_idList[index].extraText : QStringLiteral("!");
}

// ---- Recording and trace

void CANCommunication::setRecording(bool on)
{
    if (on) {
        // Whole seconds since 1970 from the clock; sample times are relative seconds plus this.
        m_startTime = now().toSecsSinceEpoch();
        {
            std::lock_guard<std::mutex> g(m_probeLock);
            m_startSteady = std::chrono::steady_clock::now();
            // The next frame sets a new anchor for bus time.
            m_anchored = false;
        }
        // Queued before m_recording is set, so no frame line comes ahead of the header.
        m_logger->queueHeader(true);
        m_recording = true;
    } else {
        // The exchange shows whether a recording was on, so the block ends only once.
        const bool was = m_recording.exchange(false);
        // A frame being decoded still queues its line: the end follows it.
        while (m_decoding.load())
            std::this_thread::yield();
        if (was)
            m_logger->queueEnd();
        // Lines of the recording's last seconds go to the file now.
        m_logger->flush();
    }
}

void CANCommunication::setTraceFile(const QString &folder, const QString &fileName, const QString &sizeMB, bool enable)
{
    // Non-numeric text gives 0 and so a size limit of 0.
    if (enable)
        m_logger->startMeasurement(folder, fileName, sizeMB.toInt());
    else
        m_logger->disable();
}

int CANCommunication::traceMeasurementNumber() const
{
    return m_logger->measurementNumber();
}

// ---- Probes

void CANCommunication::rebuildPlan()
{
    // Per identifier the probes it carries; a frame of another identifier
    // costs one lookup. A probe is one signal: its message's and its name.
    m_plan.clear();
    // Each probe takes the first signal with its name, and its message id when the probe gives
    // one, whose id parses. A probe without a match gets no entry. Entries refer to probes by
    // position, so the plan is rebuilt after every change to m_probes, under m_probeLock.
    for (int p = 0; p < int(m_probes.size()); ++p) {
        const ProbeSeries &probe = *m_probes[std::size_t(p)];
        for (const DbcSignalPtr &s : m_signals) {
            if (!s || s->name != probe.name || (!probe.messageId.isEmpty() && s->messageId != probe.messageId))
                continue;
            std::uint32_t id = 0;
            if (!candecode::parseMessageId(s->messageId, id))
                continue;
            m_plan[id].push_back({p, candecode::SignalDecoder(*s)});
            break;
        }
    }
}

bool CANCommunication::timeFromCounter() const
{
    std::lock_guard<std::mutex> g(m_probeLock);
    return m_timeFactor > 0;
}

void CANCommunication::setSignalList(const DbcSignalList &signalList, const QString &timeFactorText)
{
    std::lock_guard<std::mutex> g(m_probeLock);
    m_signals = signalList;
    m_timeFactorText = timeFactorText;
    double tf = 0;
    // The whole trimmed text must parse, without the locale: "0.001" and "1e-3" give 0.001, while
    // "0,001" gives 0. Zero or less turns counter time off.
    const QByteArray b = timeFactorText.trimmed().toLatin1();
    const auto r = std::from_chars(b.constData(), b.constData() + b.size(), tf, std::chars_format::general);
    m_timeFactor = (r.ec == std::errc() && r.ptr == b.constData() + b.size() && std::isfinite(tf)) ? tf : 0;
    m_pageFields.clear();
    for (const DbcSignalPtr &s : m_signals) {
        std::uint32_t id = 0;
        // The first multiplexed signal of each identifier decides its page field.
        if (!s || !s->multiplexer() || !candecode::parseMessageId(s->messageId, id) || m_pageFields.count(id))
            continue;
        // The page is the value of the top switch, not of a sub-switch ("m8M").
        const DbcSignal *top = s->multiplexer().get();
        // The walk up the chain stops after kMaxChain steps.
        for (int depth = 0; top->multiplexer() && depth < candecode::SignalDecoder::kMaxChain; ++depth)
            top = top->multiplexer().get();
        candecode::SignalDecoder::Field field;
        if (candecode::SignalDecoder::multiplexerField(top, field))
            m_pageFields.emplace(id, field);
    }
    rebuildPlan();
}

void CANCommunication::addProbe(const QString &signalName, const QString &messageId)
{
    std::lock_guard<std::mutex> g(m_probeLock);
    auto p = std::make_unique<ProbeSeries>();
    p->name = signalName;
    p->messageId = messageId;
    m_probes.push_back(std::move(p));
    rebuildPlan();
}

void CANCommunication::removeProbe(int index)
{
    std::lock_guard<std::mutex> g(m_probeLock);
    if (index < 0 || index >= int(m_probes.size()))
        return;
    // The later probes move down one place; rebuildPlan gives the plan the new positions.
    m_probes.erase(m_probes.begin() + index);
    rebuildPlan();
}

void CANCommunication::clearProbe(int index)
{
    std::lock_guard<std::mutex> g(m_probeLock);
    if (index < 0 || index >= int(m_probes.size()))
        return;
    ProbeSeries &p = *m_probes[std::size_t(index)];
    p.times.clear();
    p.values.clear();
    // The first two samples then set the real capacity.
    p.capacity = 3;
    p.count = 0;
}

void CANCommunication::clearProbes()
{
    std::lock_guard<std::mutex> g(m_probeLock);
    m_probes.clear();
    rebuildPlan();
}

int CANCommunication::probeCount() const
{
    std::lock_guard<std::mutex> g(m_probeLock);
    return int(m_probes.size());
}

QVector<double> CANCommunication::probeTimes(int index) const
{
    std::lock_guard<std::mutex> g(m_probeLock);
    return index >= 0 && index < int(m_probes.size()) ? m_probes[std::size_t(index)]->times : QVector<double>();
}

QVector<double> CANCommunication::probeValues(int index) const
{
    std::lock_guard<std::mutex> g(m_probeLock);
    return index >= 0 && index < int(m_probes.size()) ? m_probes[std::size_t(index)]->values : QVector<double>();
}

int CANCommunication::probeCapacity(int index) const
{
    std::lock_guard<std::mutex> g(m_probeLock);
    return index >= 0 && index < int(m_probes.size()) ? m_probes[std::size_t(index)]->capacity : 0;
}

int CANCommunication::probeFillCount(int index) const
{
    std::lock_guard<std::mutex> g(m_probeLock);
    return index >= 0 && index < int(m_probes.size()) ? m_probes[std::size_t(index)]->count : 0;
}

// ---- Decoding

std::string CANCommunication::frameText(const CanFrame &frame)
{
    std::string s = candecode::traceIdText(frame.id);
    // An id, this fixed text, the DLC and the bytes: DLC 2 with 0x0A and 0xFF ends in "d 2 0A FF".
    s += "             Rx   d ";
    s += std::to_string(frame.dlc);
    // The frame's own bytes only, as the length code says.
    for (std::uint32_t i = 0; i < frame.dlc && i < 8; ++i) {
        s += ' ';
        s += kHex[frame.data[i] >> 4];
        s += kHex[frame.data[i] & 15];
    }
    return s;
}

void CANCommunication::append(ProbeSeries &p, double time, double value)
{
    if (p.count < p.capacity) {
        // Recomputed on every append while filling. With the first two samples 0.01 s apart, 10000
        // / 10 = 1000 and doubled gives 2000 samples, clamped to 2..kMaxCapacity.
        if (p.times.size() >= 2) {
            // About 20 s of samples at the rate of the first two; a fixed
            // bound when they give no rate.
            const double dt = p.times[1] - p.times[0];
            double cap = dt > 0 ? 2.0 * std::trunc(10000.0 / (dt * 1000.0)) : double(kFixedCapacity);
            if (!std::isfinite(cap))
                cap = kFixedCapacity;
            p.capacity = int(std::max(2.0, std::min(cap, double(kMaxCapacity))));
        }
        p.times.append(time);
        p.values.append(value);
        ++p.count;
    } else {
        // When full, the oldest half goes. At capacity 2000, 1000 samples are dropped and one is
        // appended, leaving 1001 with count 1000, so filling resumes from the new first two
        // samples.
        const int drop = std::min(p.capacity / 2, int(p.times.size()));
        p.times.remove(0, drop);
        p.values.remove(0, drop);
        p.times.append(time);
        p.values.append(value);
        p.count = p.times.size() - 1;
    }
}

void CANCommunication::handleFrame(const CanFrame &received)
{
    // Whatever the caller's record holds past the DLC is not the frame's.
    CanFrame frame;
    frame.id = received.id;
    frame.dlc = std::min<std::uint32_t>(received.dlc, 8);
    std::memcpy(frame.data, received.data, frame.dlc);
    // Set before the lock, so setRecording(false) waits until this frame's line is queued.
    m_decoding = true;
    bool traced = false;
    double relative = 0;
    {
        std::lock_guard<std::mutex> g(m_probeLock);
        if (m_timeFactor <= 0) {
            // No time-stamp signal: the frame's own time on the interface's
            // clock, counted from the first frame of the recording, which is
            // placed by its arrival after the start.
            const auto arrival = std::chrono::steady_clock::now();
            // Uses the interface's time when valid, else the arrival on the steady clock.
            const double busTime = received.time >= 0 && std::isfinite(received.time)
                                       ? received.time
                                       : std::chrono::duration<double>(arrival.time_since_epoch()).count();
            if (!m_anchored) {
                m_anchored = true;
                m_anchorTime = busTime;
                // For example a first frame arriving 0.25 s after the start at bus time 100.0 puts
                // a frame at 100.5 at 0.75 s.
                m_anchorRelative = std::max(0.0, std::chrono::duration<double>(arrival - m_startSteady).count());
            }
            relative = std::max(0.0, m_anchorRelative + (busTime - m_anchorTime));
        }
        const auto plan = m_plan.find(frame.id);
        if (plan != m_plan.end()) {
            const unsigned available = candecode::bytesOfDlc(int(frame.dlc));
            if (m_timeFactor > 0) {
                // Bytes 4..7 as a little-endian counter: with factor 0.001, counter 1500 gives 1.5
                // s.
                const std::uint32_t counter = std::uint32_t(frame.data[4]) | std::uint32_t(frame.data[5]) << 8
                                              | std::uint32_t(frame.data[6]) << 16
                                              | std::uint32_t(frame.data[7]) << 24;
                relative = m_timeFactor * double(counter);
            }
            const double time = relative + double(m_startTime.load());
            for (const PlanEntry &e : plan->second) {
                double raw;
                // A signal that cannot be decoded from the available bytes adds no sample.
                if (!e.decoder.decode(frame.data, available, raw))
                    continue;
                append(*m_probes[std::size_t(e.probe)], time, e.decoder.value(raw));
                traced = true;
            }
        }
    }
    // Only frames that gave at least one sample are counted and traced.
    if (traced) {
        ++m_framesDecoded;
        if (m_logger->isEnabled()) {
            // One line per frame, however many probes it carried.
            m_logger->queueFrameLine(fixed8(relative), frameText(frame));
            ++m_framesTraced;
        }
    }
    m_decoding = false;
}
