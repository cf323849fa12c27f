#include "module/cmcomlink.h"

#include "platform/clock.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QThread>

#include <chrono>
#include <cstring>

ComLinkMessages &comLinkMessages()
{
    static ComLinkMessages *messages = [] {
        qRegisterMetaType<quintptr>("quintptr");
        auto *m = new ComLinkMessages;
        if (QCoreApplication *app = QCoreApplication::instance())
            m->moveToThread(app->thread());
        return m;
    }();
    return *messages;
}

// The port lives on this thread: it is opened, read (by the port's
// notifications), written (by queued request handling) and closed here. The
// thread is started by the first Open and parked between sessions: starting
// and joining a thread for every session cost more than the session itself.
class CMComLink::IoThread : public QThread
{
public:
    explicit IoThread(CMComLink *link) : m_link(link) {}

protected:
    void run() override
    {
        while (m_link->WaitForSession()) {
            m_link->RunSession();
            m_link->EndSession();
        }
    }

private:
    CMComLink *m_link;
};

// On the I/O thread: parks until Open asks for a session (true) or the link
// is being destroyed (false).
bool CMComLink::WaitForSession()
{
    std::unique_lock<std::mutex> lock(m_sessionLock);
    m_sessionChanged.wait(lock, [this] { return m_sessionWanted || m_stopThread; });
    if (!m_sessionWanted)
        return false;
    m_sessionWanted = false;
    return true;
}

// On the I/O thread: opens the port, serves it until Close or the loss of the
// device ends the session, and closes it. Everything the session made is gone
// when it returns.
void CMComLink::RunSession()
{
    QObject context; // its posted requests are dropped with it
    QEventLoop loop;
    std::unique_ptr<platform::SerialPort> port = platform::createSerialPort();
    port->onBytes = [this](const char *bytes, int count) { OutputABuffer(bytes, count); };
    port->onError = [this](const QString &call) { ErrorReporter(call); };
    port->onLost = [this](const QString &call) { PortLost(call); };
    platform::SerialSettings settings;
    settings.baudRate = qint32(baudRate);
    settings.dataBits = byteSize;
    settings.parity = parity;
    settings.stopBits = stopBits;
    settings.flowControl = flowControl;
    const bool opened = port->open(m_device, settings);
    if (!opened) {
        const platform::SerialOpenFailure failure = port->openFailure();
        if (!failure.group.isEmpty())
            qDebug().noquote() << QStringLiteral("Serial link: the user %1 is not in the group %2, which may use serial devices%3")
                                      .arg(failure.user, failure.group,
                                           failure.groupAfterLogin ? QStringLiteral(" (added, but not in this session yet)")
                                                                   : QString());
        std::lock_guard<std::mutex> lock(m_failureLock);
        m_openFailure = failure;
    }
    // Before the context is known: a request to end the session comes through it.
    m_loop = &loop;
    if (opened) {
        std::lock_guard<std::mutex> serve(m_serveLock);
        std::lock_guard<std::mutex> list(m_listLock);
        m_port = port.get();
        m_ioContext = &context;
        UpdateModemStat();
        UpdateComStat();
        m_writerRunning = 1;
    }
    {
        std::lock_guard<std::mutex> lock(m_sessionLock);
        m_startResult = opened ? 1 : 0;
    }
    m_sessionChanged.notify_all();
    if (opened) {
        // A device lost while opening has ended the session already.
        if (!m_lost.load())
            loop.exec();
        m_writerRunning = 0;
        std::lock_guard<std::mutex> serve(m_serveLock);
        std::lock_guard<std::mutex> list(m_listLock);
        m_port = nullptr;
        m_ioContext = nullptr;
        m_requests.clear();
    }
    m_loop = nullptr;
    port->onLost = nullptr;
    port->close();
    port->onBytes = nullptr;
    port->onError = nullptr;
}

// On the I/O thread, after the session's port and context are gone.
void CMComLink::EndSession()
{
    {
        std::lock_guard<std::mutex> lock(m_sessionLock);
        m_sessionRunning = false;
    }
    m_sessionChanged.notify_all();
}

CMComLink::CMComLink()
    : m_ring(new unsigned char[RING_SIZE]())
{
}

CMComLink::~CMComLink()
{
    // Never free the ring under a running thread.
    BreakDownCommPort();
    if (m_thread) {
        {
            std::lock_guard<std::mutex> lock(m_sessionLock);
            m_stopThread = true;
        }
        m_sessionChanged.notify_all();
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
}

QString CMComLink::PortName(int port)
{
    if (port >= 1 && port <= 8)
        return QStringLiteral("COM%1:").arg(port);
    return QStringLiteral("\\\\.\\COM%1").arg(port);
}

int CMComLink::Open(int port)
{
    m_portName = PortName(port);
    BreakDownCommPort();
    m_lost = 0;
    m_lostTold = 0;
    {
        std::lock_guard<std::mutex> lock(m_failureLock);
        m_lastFailure.clear();
        m_openFailure = platform::SerialOpenFailure();
    }
    Flush();
    m_device = platform::serialPortDevice(port);
    return SetupCommPort() ? 1 : 0;
}

int CMComLink::Close()
{
    BreakDownCommPort();
    return 1;
}

void *CMComLink::SetupCommPort()
{
    if (!StartThreads())
        return nullptr;
    m_connected = m_lost.load() ? 0 : 1;
    return m_port;
}

int CMComLink::StartThreads()
{
    if (!m_thread) {
        m_thread = new IoThread(this);
        m_thread->start();
    }
    std::unique_lock<std::mutex> lock(m_sessionLock);
    m_startResult = -1;
    m_sessionRunning = true;
    m_sessionWanted = true;
    m_sessionChanged.notify_all();
    m_sessionChanged.wait(lock, [this] { return m_startResult != -1; });
    if (m_startResult != 1) {
        // Nothing of the failed session is left when Open returns.
        m_sessionChanged.wait(lock, [this] { return !m_sessionRunning; });
        return 0;
    }
    return 1;
}

bool CMComLink::sessionRunning()
{
    std::lock_guard<std::mutex> lock(m_sessionLock);
    return m_sessionRunning;
}

int CMComLink::BreakDownCommPort()
{
    // A link whose device went away is no longer connected, but its session
    // may still be ending.
    if (!m_connected.load() && !sessionRunning())
        return 0;
    m_connected = 0;
    if (WaitForThreads(CLOSE_WAIT_MS) != 0)
        ErrorReporter(QStringLiteral("Error closing port."));
    return 1;
}

// Ends the session and waits for its port to be closed; the thread stays,
// parked for the next Open.
int CMComLink::WaitForThreads(int ms)
{
    {
        std::lock_guard<std::mutex> list(m_listLock);
        // Queued, so that a session that has not yet entered its loop still
        // gets it; a session that ended first drops it with its context.
        if (m_ioContext)
            QMetaObject::invokeMethod(m_ioContext, [this] { m_loop->quit(); }, Qt::QueuedConnection);
    }
    const auto ended = [this] { return !m_sessionRunning; };
    {
        std::unique_lock<std::mutex> lock(m_sessionLock);
        if (m_sessionChanged.wait_for(lock, std::chrono::milliseconds(ms > 0 ? ms : 0), ended))
            return 0;
    }
    ErrorReporter(QStringLiteral("the port's reading and writing did not end in time"));
    // Whatever it is doing, nothing of the link is freed before it ends.
    std::unique_lock<std::mutex> lock(m_sessionLock);
    m_sessionChanged.wait(lock, ended);
    return 258; // WAIT_TIMEOUT
}

int CMComLink::WriteBuffer(char *buffer, int length, int ms)
{
    if (!m_connected.load())
        return 0;
    if (!buffer || length <= 0)
        return 1;
    if (ms == 0) {
        WriterAddNewNode(WRITE_BLOCK, length, 0, buffer);
        return 1;
    }
    platform::MonotonicClock &clock = platform::monotonicClock();
    for (int i = 0; i < length; ++i) {
        WriterAddNewNode(WRITE_CHAR, 1, buffer[i], nullptr);
        clock.sleep(ms);
    }
    return 1;
}

int CMComLink::Write(char *text)
{
    if (text)
        WriterAddNewNode(WRITE_BLOCK, int(std::strlen(text)), 0, text);
    return 0;
}

int CMComLink::WriterAddNewNode(int type, int size, char ch, const char *buffer)
{
    if (!m_writerRunning.load()) {
        ErrorReporter(QStringLiteral("nothing was sent: the port is not open"));
        return 0;
    }
    WriteRequest request;
    request.type = type;
    if (type == WRITE_CHAR)
        request.bytes = QByteArray(1, ch);
    else if (buffer && size > 0)
        request.bytes = QByteArray(buffer, size); // a copy: the caller's buffer may go away
    AddToLinkedList(std::move(request));
    return 1;
}

void CMComLink::AddToLinkedList(WriteRequest request)
{
    bool inlinePort = false;
    {
        std::lock_guard<std::mutex> lock(m_listLock);
        if (!m_ioContext) {
            ErrorReporter(QStringLiteral("nothing was sent: the port is not open"));
            return;
        }
        m_requests.push_back(std::move(request));
        inlinePort = m_port && m_port->writesInline();
        if (!inlinePort)
            QMetaObject::invokeMethod(m_ioContext, [this] { HandleWriteRequests(); }, Qt::QueuedConnection);
    }
    if (inlinePort)
        HandleWriteRequests();
}

bool CMComLink::RemoveFromLinkedList(WriteRequest *first)
{
    std::lock_guard<std::mutex> lock(m_listLock);
    if (m_requests.empty())
        return false;
    *first = std::move(m_requests.front());
    m_requests.pop_front();
    return true;
}

void CMComLink::HandleWriteRequests()
{
    std::lock_guard<std::mutex> serve(m_serveLock);
    WriteRequest request;
    while (RemoveFromLinkedList(&request)) {
        switch (request.type) {
        case WRITE_CHAR: WriterChar(request); break;
        case WRITE_BLOCK: WriterBlock(request); break;
        case WRITE_ABORT: WriterAbort(); break;
        default: ErrorReporter(QStringLiteral("Bad write request")); break;
        }
    }
}

void CMComLink::WriterGeneric(const QByteArray &bytes)
{
    if (m_port && !bytes.isEmpty() && m_port->write(bytes))
        m_bytesWritten += bytes.size();
}

void CMComLink::WriterChar(const WriteRequest &request)
{
    WriterGeneric(request.bytes.left(1));
}

void CMComLink::WriterBlock(const WriteRequest &request)
{
    WriterGeneric(request.bytes);
}

void CMComLink::WriterAbort()
{
    size_t ignored;
    {
        std::lock_guard<std::mutex> lock(m_listLock);
        ignored = m_requests.size();
        m_requests.clear();
    }
    qDebug("%d packets ignored.", int(ignored));
}

void CMComLink::OutputABuffer(const char *bytes, int count)
{
    std::lock_guard<std::mutex> lock(m_ringLock);
    for (int i = 0; i < count; ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (byteCallback) {
            byteCallback(callbackUser, b);
            continue;
        }
        // The slot at the read index holds the byte taken last; writing
        // there would make the ring look empty. So it holds 1023 bytes.
        if (m_writeIndex == m_readIndex)
            break; // full: the rest of this chunk is dropped
        if (b == lineTerminator)
            ++m_completeLines;
        m_ring[m_writeIndex] = b;
        if (++m_writeIndex == int(RING_SIZE))
            m_writeIndex = 0;
    }
    m_bytesArrived += count;
}

int CMComLink::Get(char *byte)
{
    std::lock_guard<std::mutex> lock(m_ringLock);
    int n = m_readIndex + 1;
    if (n == int(RING_SIZE))
        n = 0;
    if (n == m_writeIndex) {
        if (byte)
            *byte = 0;
        return 0;
    }
    const unsigned char b = m_ring[n];
    m_readIndex = n;
    if (b == lineTerminator && m_completeLines > 0)
        --m_completeLines;
    if (byte)
        *byte = char(b);
    return 1;
}

int CMComLink::Read(char *line)
{
    return Read(line, int(RING_SIZE));
}

int CMComLink::Read(char *line, int size)
{
    if (!line || size <= 0)
        return 0;
    std::lock_guard<std::mutex> lock(m_ringLock);
    if (m_completeLines <= 0)
        return 0;
    // Length of the line before its terminator.
    int length = 0;
    for (int i = m_readIndex + 1;; ++i, ++length) {
        if (i == int(RING_SIZE))
            i = 0;
        if (i == m_writeIndex)
            return 0; // cannot happen while a terminator is counted
        if (m_ring[i] == lineTerminator)
            break;
    }
    if (length + 1 > size)
        return 0;
    int n = m_readIndex;
    for (int k = 0; k <= length; ++k) {
        if (++n == int(RING_SIZE))
            n = 0;
        if (k < length)
            line[k] = char(m_ring[n]);
    }
    line[length] = 0;
    m_readIndex = n;
    --m_completeLines;
    return 1;
}

int CMComLink::Flush()
{
    std::lock_guard<std::mutex> lock(m_ringLock);
    m_readIndex = RING_SIZE - 1;
    m_writeIndex = 0;
    m_completeLines = 0;
    return 1;
}

int CMComLink::WriterRunning()
{
    return m_writerRunning.load();
}

int CMComLink::completeLines()
{
    std::lock_guard<std::mutex> lock(m_ringLock);
    return m_completeLines;
}

void CMComLink::UpdateComStat()
{
    if (!m_port)
        return;
    m_comStat.inQueue = m_port->bytesToRead();
    m_comStat.outQueue = m_port->bytesToWrite();
}

void CMComLink::UpdateModemStat()
{
    if (m_port)
        m_modemStatus = m_port->modemStatus();
}

void CMComLink::ErrorReporter(const QString &text)
{
    qDebug().noquote() << "Serial link:" << text.trimmed();
    {
        std::lock_guard<std::mutex> lock(m_failureLock);
        m_lastFailure = text.trimmed();
    }
    if (m_reportFailures.load())
        emit comLinkMessages().failed(text);
}

QString CMComLink::lastFailure() const
{
    std::lock_guard<std::mutex> lock(m_failureLock);
    return m_lastFailure;
}

platform::SerialOpenFailure CMComLink::openFailure() const
{
    std::lock_guard<std::mutex> lock(m_failureLock);
    return m_openFailure;
}

// On the I/O thread: the device went away. The link stops taking requests at
// once, the I/O loop ends and closes the port; one message tells the owner.
void CMComLink::PortLost(const QString &call)
{
    if (m_lostTold.exchange(1))
        return;
    m_connected = 0;
    m_writerRunning = 0;
    // The text names the device and the system's reason.
    qDebug().noquote() << "Serial link:" << call.trimmed() << "- the device is gone, the port is closed";
    {
        std::lock_guard<std::mutex> lock(m_failureLock);
        m_lastFailure = call;
    }
    // Only now: whoever sees the link lost finds its reason told and kept.
    m_lost = 1;
    if (m_loop)
        m_loop->quit();
    emit comLinkMessages().lost(quintptr(this), m_device, call);
}
