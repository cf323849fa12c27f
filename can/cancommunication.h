#pragma once

#include "can/asclogger.h"
#include "recording/format/dbcsignal.h"
#include "platform/caninterface.h"
#include "recording/format/candecoder.h"

#include <QDateTime>
#include <QString>
#include <QThread>
#include <QVector>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

class QTimer;

// A received frame as the receive thread hands it on: bytes past the DLC are
// zero, the DLC at most 8.
struct CanFrame
{
    std::uint32_t id = 0; // bit 31 set for a 29-bit identifier
    std::uint32_t dlc = 0;
    std::uint8_t data[8] = {};
    // Seconds on the interface's clock when it was received; negative when
    // unknown (handleFrame then takes its arrival).
    double time = -1;
};

// An identifier seen on the bus while not recording.
struct CanIdEntry
{
    QString idText;    // upper-case hexadecimal, no leading zeros (bit 31 included)
    QString extraText; // data byte 3 of the first frame, upper-case hexadecimal
    int age = 0;       // frames received since the identifier was last seen
    // Every page seen: the value of the message's multiplexer (its "M"
    // signal, data byte 3 where the DBC declares none), in order of arrival.
    QVector<qint64> pages;
};

// One probed signal's samples.
struct ProbeSeries
{
    QString name;
    QString messageId; // the signal's message; empty: the first message with the name
    QVector<double> times;  // seconds since 1970
    QVector<double> values;
    int capacity = 3;
    int count = 0;
};

// The CAN acquisition thread. It runs an event loop with a 100 ms timer from
// start-up until the main window ends it; a receive thread takes the frames
// of the open channel into the ID list, or, while recording, decodes the
// probed signals and queues trace lines.
class CANCommunication : public QThread
{
    Q_OBJECT
public:
    // Entries leave the ID list after this many frames of other identifiers.
    static constexpr int kIdMaxAge = 50;
    // Capacity of a series whose first two times give no rate.
    static constexpr int kFixedCapacity = 20000;
    static constexpr int kMaxCapacity = 2000000;

    CANCommunication(const QString &outputFolder, const QString &fileName, QObject *parent = nullptr);
    ~CANCommunication() override;

    // Back end and clock; set before the first listing (tests, simulation).
    void setCanInterface(std::shared_ptr<platform::CanInterface> canInterface);
    void setClock(std::function<QDateTime()> clock);
    // The trace logger's flush period (3 s by default).
    void setTraceFlushInterval(std::chrono::milliseconds interval);

    // Channels of a vendor type (1 Vector, 2 PCAN, 3 Kvaser, 4 the simulated
    // bus, 5 vcan); bitrate in bit/s, for PCAN its BTR0BTR1 code.
    bool listDevices(int type, int bitrate);
    // Whether this system reaches the type at all (the simulated bus always).
    bool typeSupported(int type);
    // The simulated bus replays this trace ("Simulated channel 1" and 2 are
    // the trace's channels 1 and 2) at the trace's pace. False when the file
    // cannot be read or holds no frame.
    bool setSimulationTrace(const QString &path);
    // After an open: the bit rate asked for was not set and the bus runs at
    // runningBitrate() bit/s (0 when unknown).
    bool bitrateKept() const;
    int runningBitrate() const;
    int interfaceType() const { return m_type; }
    int deviceCount() const;
    QString deviceName(int index) const;
    bool openChannel(int deviceIndex, int bitrate);
    // Stops receiving, takes the channel off the bus, forgets the identifiers.
    bool closeChannel();
    int closeDriver();
    bool isReceiving() const { return m_receiver.joinable(); }
    QString notice() const;

    void setRecording(bool on);
    bool isRecording() const { return m_recording.load(); }
    std::int64_t recordingStartTime() const { return m_startTime.load(); }
    void setTraceFile(const QString &folder, const QString &fileName, const QString &sizeMB, bool enable);
    int traceMeasurementNumber() const;
    AscLogger &traceLogger() { return *m_logger; }

    int idCount() const;
    QString idText(int index) const;
    QString idExtraText(int index) const;
    QVector<qint64> idPages(int index) const;
    // Pages an identifier keeps at most.
    static constexpr int kMaxPages = 256;

    // Decoding.
    void setSignalList(const DbcSignalList &signalList, const QString &timeFactorText);
    // A probe of the signal `signalName` of message `messageId` (as a record
    // spells it); without a message, the first message that has the name.
    void addProbe(const QString &signalName, const QString &messageId = QString());
    void removeProbe(int index);
    void clearProbe(int index);
    void clearProbes();
    int probeCount() const;
    QVector<double> probeTimes(int index) const;
    QVector<double> probeValues(int index) const;
    int probeCapacity(int index) const;
    int probeFillCount(int index) const;
    // One frame while recording: decodes the probes it carries and traces it
    // once. Its time is the logger's counter in data bytes 4 to 7 where the
    // DBC has a time-stamp signal, else the frame's own time (or its arrival)
    // after the recording's start.
    void handleFrame(const CanFrame &frame);
    // Whether frame times come from the DBC's time-stamp counter.
    bool timeFromCounter() const;
    // One frame while not recording.
    void updateIdList(const CanFrame &frame);

    // Counters of the receive thread.
    std::uint64_t framesReceived() const { return m_framesReceived.load(); }
    std::uint64_t framesDecoded() const { return m_framesDecoded.load(); }
    std::uint64_t framesTraced() const { return m_framesTraced.load(); }

    // Frame text of a trace line: id, 13 blanks, "Rx   d ", DLC, 8 bytes.
    static std::string frameText(const CanFrame &frame);
    // The frame record from what an adapter delivered.
    static CanFrame frameOf(const platform::CanMessage &message);

signals:
    void probeIdListChanged();
    void updateMeasurements(int);

public slots:
    void HandleTimeTrigger();

protected:
    void run() override;

private:
    struct PlanEntry
    {
        int probe;
        candecode::SignalDecoder decoder;
    };
    void rebuildPlan();            // m_probeLock held
    bool startReceiveThread();
    void stopReceiveThread();
    void receiveLoop();
    void append(ProbeSeries &series, double time, double value);
    QDateTime now() const;
    void createLogger(std::chrono::milliseconds interval);

    QString m_outputFolder;
    QString m_fileName;
    std::shared_ptr<platform::CanInterface> m_can;      // the one in use
    std::shared_ptr<platform::CanInterface> m_hardware; // adapters, vcan
    std::shared_ptr<platform::CanInterface> m_simulated;
    mutable std::mutex m_clockLock;
    std::function<QDateTime()> m_clock;

    int m_type = 0;
    QVector<QString> m_deviceNames;
    QVector<int> m_deviceIndexes;
    int m_bitrate = 0;

    std::thread m_receiver;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_stop{false};

    mutable std::mutex m_idLock;
    QVector<CanIdEntry> m_idList;

    std::atomic<bool> m_recording{false};
    std::atomic<std::int64_t> m_startTime{0};
    // Frames timed by their own or their arrival time: the recording's start
    // on the steady clock, and the first frame's interface time and its
    // seconds after the start (receive thread only once recording).
    std::chrono::steady_clock::time_point m_startSteady;
    bool m_anchored = false;
    double m_anchorTime = 0;
    double m_anchorRelative = 0;
    double m_lastRelative = 0;
    std::atomic<bool> m_decoding{false};

    mutable std::mutex m_probeLock; // signal list, probes, plan
    DbcSignalList m_signals;
    QString m_timeFactorText;
    double m_timeFactor = 0;
    std::vector<std::unique_ptr<ProbeSeries>> m_probes;
    std::unordered_map<std::uint32_t, std::vector<PlanEntry>> m_plan;
    // Where each message with a declared multiplexer shows its page.
    std::unordered_map<std::uint32_t, candecode::SignalDecoder::Field> m_pageFields;

    std::atomic<std::uint64_t> m_framesReceived{0};
    std::atomic<std::uint64_t> m_framesDecoded{0};
    std::atomic<std::uint64_t> m_framesTraced{0};

    std::unique_ptr<AscLogger> m_logger;
};
