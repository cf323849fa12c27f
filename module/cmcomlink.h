#pragma once

#include "platform/serialport.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

class QEventLoop;
class QThread;

// Where the serial link reports a failing step of its port, from whatever
// thread it ran on. The GUI connects to the signal (queued) and shows the text.
class ComLinkMessages : public QObject
{
    Q_OBJECT
signals:
    void failed(const QString &call);
    // Once per open, when the link's device went away and the link closed
    // itself. `link` tells whose link it was.
    void lost(quintptr link, const QString &device, const QString &call);
};
ComLinkMessages &comLinkMessages();

// The serial link to the logger module: one port, an I/O thread that plays
// the reader/status and writer threads (kept from the first Open to the
// link's end), a queue of write requests and a
// 1024-byte receive ring (or a byte callback instead of the ring).
class CMComLink
{
public:
    typedef void (*ByteCallback)(void *user, int byte);

    enum WriteRequestType { WRITE_CHAR = 1, WRITE_ABORT = 5, WRITE_BLOCK = 6 };
    static constexpr unsigned RING_SIZE = 1024;
    static constexpr int CLOSE_WAIT_MS = 20000;

    CMComLink();
    virtual ~CMComLink();
    // A link owns a thread and a port: it is never copied.
    CMComLink(const CMComLink &) = delete;
    CMComLink &operator=(const CMComLink &) = delete;

    // 1 when the port is set up (an open link is torn down first), else 0.
    int Open(int port);
    // Always 1; tears the link down when it is connected.
    int Close();
    // 0 on a closed link, else 1. ms == 0 queues one block, ms > 0 one request
    // per byte with a pause of ms after each; the bytes are copied either way.
    int WriteBuffer(char *buffer, int length, int ms);
    // Queues the NUL-terminated text as one block; always 0.
    int Write(char *text);
    // 1 and the oldest byte of the ring, or 0 and the byte 0.
    int Get(char *byte);
    // 1 and the next line (without its terminator, NUL-terminated) when the
    // ring holds a complete one, else 0. The buffer must hold RING_SIZE bytes.
    int Read(char *line);
    // As Read, for a buffer of `size` bytes: a longer line is refused (0).
    int Read(char *line, int size);
    // Always 1; empties the ring.
    int Flush();
    // Nonzero while the writer side of the I/O thread is up.
    int WriterRunning();

    // "COM%d:" for ports 1 to 8, "\\.\COM%d" for the others.
    static QString PortName(int port);
    QString portName() const { return m_portName; }
    bool isConnected() const { return m_connected.load() != 0; }
    // The device the last Open used (empty when the port names none).
    QString device() const { return m_device; }
    // The device went away while open; the link closed itself. Cleared by Open.
    bool isLost() const { return m_lost.load() != 0; }
    // Whether the link's failures go to comLinkMessages() (default) or are
    // only kept in lastFailure(), for an owner that reports them itself.
    void setReportFailures(bool report) { m_reportFailures = report; }
    QString lastFailure() const;
    // Why the last Open could not open its device (not set when it opened).
    platform::SerialOpenFailure openFailure() const;
    // Complete lines in the ring (terminators not yet taken).
    int completeLines();
    // Bytes the device sent since the link was made, kept or dropped; counted
    // after they are in the ring (or handed to the byte callback).
    qint64 bytesArrived() const { return m_bytesArrived.load(); }
    // Bytes handed to the port since the link was made.
    qint64 bytesWritten() const { return m_bytesWritten.load(); }

    // Line settings and the receiving side, set by the owner before Open.
    int flowControl = 0;
    unsigned char stopBits = 0;
    unsigned char parity = 0;
    unsigned char byteSize = 8;
    unsigned baudRate = 9600;
    unsigned char lineTerminator = 13;
    ByteCallback byteCallback = nullptr;
    void *callbackUser = nullptr;

private:
    struct WriteRequest
    {
        int type;
        QByteArray bytes;
    };
    class IoThread;
    friend class IoThread;

    void *SetupCommPort();
    int StartThreads();
    bool WaitForSession();
    void RunSession();
    void EndSession();
    bool sessionRunning();
    int BreakDownCommPort();
    int WaitForThreads(int ms);
    void HandleWriteRequests();
    int WriterAddNewNode(int type, int size, char ch, const char *buffer);
    void AddToLinkedList(WriteRequest request);
    bool RemoveFromLinkedList(WriteRequest *first);
    void WriterGeneric(const QByteArray &bytes);
    void WriterChar(const WriteRequest &request);
    void WriterBlock(const WriteRequest &request);
    void WriterAbort();
    void OutputABuffer(const char *bytes, int count);
    void UpdateComStat();
    void UpdateModemStat();
    void ErrorReporter(const QString &text);
    void PortLost(const QString &call);

    std::unique_ptr<unsigned char[]> m_ring;
    int m_readIndex = RING_SIZE - 1;
    int m_writeIndex = 0;
    int m_completeLines = 0;
    std::mutex m_ringLock;

    std::mutex m_listLock;
    std::deque<WriteRequest> m_requests;
    // Serves the requests once at a time when a port takes them inline.
    std::mutex m_serveLock;

    std::atomic<int> m_connected{0};
    std::atomic<int> m_lost{0};
    std::atomic<qint64> m_bytesArrived{0};
    std::atomic<qint64> m_bytesWritten{0};
    std::atomic<int> m_lostTold{0};
    std::atomic<bool> m_reportFailures{true};
    mutable std::mutex m_failureLock;
    QString m_lastFailure;
    platform::SerialOpenFailure m_openFailure;
    std::atomic<int> m_writerRunning{0};
    QString m_portName;

    struct ComStat
    {
        qint64 inQueue = 0;
        qint64 outQueue = 0;
    };
    ComStat m_comStat;
    quint32 m_modemStatus = 0;

    // Live on the I/O thread between a successful open and the tear-down.
    platform::SerialPort *m_port = nullptr;
    QObject *m_ioContext = nullptr;
    QEventLoop *m_loop = nullptr; // touched on the I/O thread only
    // Started by the first Open, parked between sessions, ended by the
    // destructor.
    IoThread *m_thread = nullptr;
    QString m_device;

    // Open hands the I/O thread a session and waits here to learn whether the
    // port opened; Close waits here for the session to end.
    std::mutex m_sessionLock;
    std::condition_variable m_sessionChanged;
    bool m_sessionWanted = false;
    bool m_sessionRunning = false; // from Open until the port is closed
    bool m_stopThread = false;
    int m_startResult = -1;
};
