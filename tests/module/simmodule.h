#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// A logger module on the master side of a pseudo-terminal: it answers the
// configuration protocol from a flat memory, and can be told to misbehave.
class SimModule
{
public:
    enum class Script {
        Normal,
        Silent,           // answers nothing
        Nak,              // answers every frame with 15
        NakOnce,          // answers the next frame with 15, then normally
        OneAck,           // a command gets one ACK only
        BadChecksum,      // signature and read answers carry a wrong checksum
        GarbageBeforeAck, // three stray bytes before every answer
        KeepsMemory,      // acknowledges writes but keeps its memory (a module that clamps)
        SilentReads,      // answers everything but memory reads
    };

    SimModule();
    ~SimModule();
    SimModule(const SimModule &) = delete;
    SimModule &operator=(const SimModule &) = delete;

    bool ok() const { return m_master >= 0; }
    // The device the serial link opens.
    QString slavePath() const { return m_slavePath; }

    void setScript(Script s);
    void setSignature(uint32_t signature, bool mostSignificantFirst = false);
    // A read answer that announces this count instead of the length asked
    // (-1: the length asked).
    void setReadCount(int count);
    // The module's clock: CMD_GET_TIME (getCode) writes these seven BCD bytes
    // (year, month, date, hours, minutes, seconds, weekday) at address;
    // CMD_SET_TIME (setCode) takes the seven bytes from there.
    void setClock(uint16_t getCode, uint16_t setCode, unsigned address, const QByteArray &bcd);
    QByteArray clockSet() const;
    // Sent in answer to the listen frame.
    void setListenStream(const QByteArray &bytes);

    uint8_t memory(unsigned address) const;
    void setMemory(unsigned address, const QByteArray &bytes);

    // Every byte the host sent, and the frames recognised in them.
    QByteArray received() const;
    QVector<QByteArray> frames() const;
    QVector<uint16_t> commands() const;
    void clearReceived();
    // Waits (real time) until at least n frames came; false after ms.
    bool waitForFrames(int n, int ms) const;
    // Sends raw bytes to the host.
    void send(const QByteArray &bytes);
    // One stray byte goes before the answer to the n-th read from now (1 the next).
    void strayByteBeforeRead(int n);
    // The n-th write from now gets a stray byte before its ACK.
    void strayByteBeforeWrite(int n);
    // Closes the master side, as an unplugged adapter would vanish.
    void unplug();
    // True once the host has read everything sent to it (the slave's input
    // queue is empty).
    bool hostTookEverything() const;
    // Bytes the module sent since it was made (clearReceived keeps the count).
    qint64 bytesSent() const { return m_bytesSent.load(); }
    // Waits (real time) until the module has read at least `hostBytes` bytes
    // since it was made, has answered every frame among what it read, and no
    // byte waits for it on the line; false after ms. A script set after it
    // governs only the frames that come after.
    bool waitUntilIdle(qint64 hostBytes, int ms) const;
    // Bytes read from the line since the module was made.
    qint64 bytesRead() const;
    // Drops what the module sent that the host has not read (a host that
    // closed the line never reads it).
    void discardUnread();

private:
    void run();
    void onByte(uint8_t b);
    void answer(const QByteArray &frame);
    void reply(QByteArray bytes, bool hasChecksum);

    int m_master = -1;
    int m_slave = -1;
    int m_stop[2] = {-1, -1};
    QString m_slavePath;
    std::thread m_thread;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_frameArrived;
    Script m_script = Script::Normal;
    uint32_t m_signature = 0x00010A06;
    bool m_signatureMsbFirst = false;
    int m_readCount = -1;
    int m_strayRead = 0;
    int m_strayWrite = 0;
    uint16_t m_getTimeCode = 0xFFFF;
    uint16_t m_setTimeCode = 0xFFFF;
    unsigned m_clockAddress = 0;
    QByteArray m_clockNow;
    QByteArray m_clockSet;
    QByteArray m_listenStream;
    std::array<uint8_t, 8192> m_memory{};
    QByteArray m_received;
    QVector<QByteArray> m_frames;
    QVector<uint16_t> m_commands;
    QByteArray m_pending;
    // Bytes read from the line, and those of them handled: a byte that ends
    // a frame counts once the frame is answered.
    qint64 m_bytesRead = 0;
    qint64 m_bytesHandled = 0;
    std::atomic<qint64> m_bytesSent{0};
};
