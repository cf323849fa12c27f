#include "platform/serialport.h"

#include <QHash>
#include <QObject>
#include <QSerialPort>
#include <QSerialPortInfo>

#include <algorithm>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace platform {

namespace {

std::mutex g_mutex;
std::function<std::unique_ptr<SerialPort>()> g_factory;
QHash<int, QString> g_devices;
std::function<QString(int)> g_lookup;

// Unix98 pseudo-terminal slaves have the majors 136 to 143.
bool isPseudoTerminal(int fd)
{
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const unsigned m = major(st.st_rdev);
    return m >= 136 && m <= 143;
}

QSerialPort::Parity toQtParity(int code)
{
    switch (code) {
    case 1: return QSerialPort::OddParity;
    case 2: return QSerialPort::EvenParity;
    case 3: return QSerialPort::MarkParity;
    case 4: return QSerialPort::SpaceParity;
    default: return QSerialPort::NoParity;
    }
}

QSerialPort::StopBits toQtStopBits(int code)
{
    switch (code) {
    case 1: return QSerialPort::OneAndHalfStop;
    case 2: return QSerialPort::TwoStop;
    default: return QSerialPort::OneStop;
    }
}

QSerialPort::FlowControl toQtFlow(int code)
{
    switch (code) {
    case 1: return QSerialPort::HardwareControl;
    case 2: return QSerialPort::SoftwareControl;
    default: return QSerialPort::NoFlowControl;
    }
}

} // namespace

class QtSerialPortImpl
{
public:
    QSerialPort port;
    bool pty = false;
    QObject context;
};

QtSerialPort::QtSerialPort()
    : d(new QtSerialPortImpl)
{
    QObject::connect(&d->port, &QSerialPort::readyRead, &d->context, [this] {
        const QByteArray bytes = d->port.readAll();
        received(bytes.constData(), bytes.size());
    });
    QObject::connect(&d->port, &QSerialPort::errorOccurred, &d->context, [this](QSerialPort::SerialPortError e) {
        // A serial port that fails to read or write does not recover: the
        // device is gone. The first failure is told, the rest would repeat it
        // for every byte and every notification.
        switch (e) {
        case QSerialPort::WriteError:
            lost(QStringLiteral("WriteFile (in Writer)"));
            break;
        case QSerialPort::ReadError:
        case QSerialPort::ResourceError:
            d->port.clearError();
            lost(QStringLiteral("ReadFile in ReaderAndStatusProc"));
            break;
        default:
            break;
        }
    });
}

QtSerialPort::~QtSerialPort()
{
    close();
}

bool QtSerialPort::open(const QString &device, const SerialSettings &s)
{
    if (device.isEmpty()) {
        failed(QStringLiteral("CreateFile"));
        return false;
    }
    resetLost();
    d->port.setPortName(device);
    if (!d->port.open(QIODevice::ReadWrite)) {
        failed(QStringLiteral("CreateFile"));
        return false;
    }
    d->pty = isPseudoTerminal(int(d->port.handle()));
    d->port.setReadBufferSize(1024);
    const bool lineSet = d->port.setBaudRate(s.baudRate) && d->port.setDataBits(QSerialPort::DataBits(s.dataBits))
        && d->port.setParity(toQtParity(s.parity)) && d->port.setStopBits(toQtStopBits(s.stopBits))
        && d->port.setFlowControl(toQtFlow(s.flowControl));
    if (!lineSet)
        failed(QStringLiteral("SetCommState"));
    // RTS belongs to the line settings; under hardware flow control the
    // driver owns it.
    if (s.flowControl != 1 && !d->port.setRequestToSend(true) && !d->pty)
        failed(QStringLiteral("SetCommState"));
    if (!d->port.setDataTerminalReady(true) && !d->pty)
        failed(QStringLiteral("EscapeCommFunction (SETDTR)"));
    d->port.clearError();
    return true;
}

void QtSerialPort::close()
{
    if (!d->port.isOpen())
        return;
    // A device that went away takes no more settings: it is only let go.
    if (wasLost()) {
        d->port.close();
        return;
    }
    if (!d->port.setDataTerminalReady(false) && !d->pty)
        failed(QStringLiteral("EscapeCommFunction(CLRDTR)"));
    if (!d->port.clear(QSerialPort::AllDirections) && !d->pty)
        failed(QStringLiteral("PurgeComm"));
    d->port.close();
}

bool QtSerialPort::write(const QByteArray &bytes)
{
    if (!d->port.isOpen() || d->port.write(bytes) != bytes.size()) {
        lost(QStringLiteral("WriteFile (in Writer)"));
        return false;
    }
    return true;
}

quint32 QtSerialPort::modemStatus()
{
    if (!d->port.isOpen())
        return 0;
    const QSerialPort::PinoutSignals s = d->port.pinoutSignals();
    quint32 status = 0;
    if (s & QSerialPort::ClearToSendSignal) status |= 0x10;
    if (s & QSerialPort::DataSetReadySignal) status |= 0x20;
    if (s & QSerialPort::RingIndicatorSignal) status |= 0x40;
    if (s & QSerialPort::DataCarrierDetectSignal) status |= 0x80;
    return status;
}

qint64 QtSerialPort::bytesToRead()
{
    return d->port.bytesAvailable();
}

qint64 QtSerialPort::bytesToWrite()
{
    return d->port.bytesToWrite();
}

std::unique_ptr<SerialPort> createSerialPort()
{
    std::function<std::unique_ptr<SerialPort>()> factory;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        factory = g_factory;
    }
    if (factory)
        return factory();
    return std::make_unique<QtSerialPort>();
}

void setSerialPortFactory(std::function<std::unique_ptr<SerialPort>()> factory)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_factory = std::move(factory);
}

QString serialPortDevice(int portNumber)
{
    std::function<QString(int)> lookup;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const auto it = g_devices.constFind(portNumber);
        if (it != g_devices.constEnd())
            return it.value();
        lookup = g_lookup;
    }
    if (lookup) {
        const QString fromSetting = lookup(portNumber).trimmed();
        if (!fromSetting.isEmpty())
            return fromSetting;
    }
    if (portNumber < 1)
        return QString();
    const QStringList ports = systemSerialPorts();
    return portNumber <= ports.size() ? ports.at(portNumber - 1) : QString();
}

void setSerialPortDevice(int portNumber, const QString &device)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (device.isEmpty())
        g_devices.remove(portNumber);
    else
        g_devices.insert(portNumber, device);
}

void setSerialPortSettingLookup(std::function<QString(int)> lookup)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lookup = std::move(lookup);
}

QStringList systemSerialPorts()
{
    QStringList ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        ports.append(info.systemLocation());
    std::sort(ports.begin(), ports.end());
    return ports;
}

} // namespace platform
