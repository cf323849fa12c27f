/*
 * Opens serial devices through QSerialPort and explains failed opens in terms a user can act on,
 * such as which group grants access. Hooks that apply to the whole process, guarded by one mutex,
 * let tests replace the port factory, pin a device to a port number or supply a settings lookup.
 * serialPortDevice consults these in that order before falling back to the sorted list of system
 * ports. The queries behind the explanations can be replaced through an atomic pointer.
 * QtSerialPort passes received bytes and read or write failures from QSerialPort's signals on to
 * received and lost.
 */
#include "platform/serialport.h"

#include <QFile>
#include <QHash>
#include <QObject>
#include <QSerialPort>
#include <QSerialPortInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Guards g_factory, g_devices and g_lookup. Readers copy a function out under the lock and call it
// only after releasing the lock, so a hook may call the setters here without blocking on this
// mutex.
std::mutex g_mutex;
std::function<std::unique_ptr<SerialPort>()> g_factory;
// Device names pinned per port number by setSerialPortDevice. They take precedence over both the
// lookup and the system list.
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
    // Codes outside the listed ones fall back to no parity. Likewise, the stop-bit and flow codes
    // below fall back to one stop bit and no flow control.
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

// Groups whose members may use the serial devices: dialout on Debian and its
// kin, uucp on Arch, Fedora (older ones) and openSUSE.
bool isSerialGroup(const QString &group)
{
    return group == QLatin1String("dialout") || group == QLatin1String("uucp");
}

// Fills entry with pointers into buffer, so the caller's buffer must stay alive for as long as
// entry is read. An entry larger than 16384 bytes makes getgrnam_r fail, and the group then counts
// as not found.
bool groupByName(const QString &name, std::vector<char> &buffer, group &entry)
{
    buffer.assign(16384, 0);
    group *found = nullptr;
    const QByteArray n = name.toLocal8Bit();
    return getgrnam_r(n.constData(), &entry, buffer.data(), buffer.size(), &found) == 0 && found;
}

class SystemSerialDeviceAccess : public SerialDeviceAccess
{
public:
    // Returns 0 when the device can be opened for both reading and writing, and otherwise the
    // errno from faccessat, such as EACCES or ENOENT.
    int accessError(const QString &device) override
    {
        // As the open would: with the effective user and groups.
        return faccessat(AT_FDCWD, QFile::encodeName(device).constData(), R_OK | W_OK, AT_EACCESS) == 0 ? 0 : errno;
    }
    QString deviceGroup(const QString &device) override
    {
        struct stat st;
        if (stat(QFile::encodeName(device).constData(), &st) != 0)
            return QString();
        std::vector<char> buffer(16384);
        group entry;
        group *found = nullptr;
        // An unknown group id gives an empty name, which isSerialGroup then rejects.
        if (getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
            return QString();
        return QString::fromLocal8Bit(found->gr_name);
    }
    QString userName() override
    {
        std::vector<char> buffer(16384);
        passwd entry;
        passwd *found = nullptr;
        if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
            return QString::fromLocal8Bit(found->pw_name);
        // A user id with no passwd entry is reported as its number.
        return QString::number(geteuid());
    }
    bool processHasGroup(const QString &name) override
    {
        std::vector<char> buffer;
        group entry;
        if (!groupByName(name, buffer, entry))
            return false;
        // The effective group is checked on its own because getgroups need not include it.
        if (getegid() == entry.gr_gid)
            return true;
        // The first call only asks for the count and the second fills the list. A call that fails
        // returns -1, and max(-1, 0) leaves an empty range to search.
        const int n = getgroups(0, nullptr);
        std::vector<gid_t> groups(std::size_t(std::max(n, 0)));
        const int got = n > 0 ? getgroups(n, groups.data()) : 0;
        return std::find(groups.begin(), groups.begin() + std::max(got, 0), entry.gr_gid)
            != groups.begin() + std::max(got, 0);
    }
    bool userListedInGroup(const QString &user, const QString &name) override
    {
        std::vector<char> buffer;
        group entry;
        if (!groupByName(name, buffer, entry))
            return false;
        const QByteArray u = user.toLocal8Bit();
        // Checks the group's member list first, then the user's primary group from passwd, since
        // that group need not appear in gr_mem.
        for (char **member = entry.gr_mem; member && *member; ++member)
            if (u == *member)
                return true;
        std::vector<char> userBuffer(16384);
        passwd pw;
        passwd *found = nullptr;
        return getpwnam_r(u.constData(), &pw, userBuffer.data(), userBuffer.size(), &found) == 0 && found
            && found->pw_gid == entry.gr_gid;
    }
};

// A SerialDeviceAccess set by a test. It is atomic so it can be read and replaced without the
// mutex.
std::atomic<SerialDeviceAccess *> g_access{nullptr};

// Qt says PermissionError both for a device the user may not use and for one
// that another program holds (its lock file, or opened exclusively): the
// device's own permissions tell them apart.
SerialOpenFailure describeQtOpenFailure(const QSerialPort &port, const QString &device)
{
    switch (port.error()) {
    case QSerialPort::DeviceNotFoundError:
        return explainSerialOpenFailure(device, ENOENT, port.errorString());
    case QSerialPort::PermissionError: {
        const int denied = serialDeviceAccess().accessError(device);
        if (denied == EACCES || denied == EPERM)
            return explainSerialOpenFailure(device, denied);
        // Any other result from the access check, 0 included, means the user may use the device.
        // The refusal must then come from another holder, so it is reported as EBUSY.
        return explainSerialOpenFailure(device, EBUSY);
    }
    default:
        // Other Qt errors keep Qt's own text and carry error 0, so explainSerialOpenFailure adds
        // no group advice to them.
        return explainSerialOpenFailure(device, 0, port.errorString());
    }
}

} // namespace

QString SerialOpenFailure::text() const
{
    // For example, device "/dev/ttyS0" with reason "busy" gives "cannot open /dev/ttyS0: busy".
    if (device.isEmpty())
        return QStringLiteral("cannot open the port: %1").arg(reason);
    return QStringLiteral("cannot open %1: %2").arg(device, reason);
}

SerialDeviceAccess &serialDeviceAccess()
{
    static SystemSerialDeviceAccess system;
    SerialDeviceAccess *set = g_access.load();
    return set ? *set : system;
}

void setSerialDeviceAccess(SerialDeviceAccess *access)
{
    g_access.store(access);
}

SerialOpenFailure explainSerialOpenFailure(const QString &device, int error, const QString &reason)
{
    SerialOpenFailure f;
    f.device = device;
    f.error = error;
    f.reason = reason;
    // A reason passed in takes precedence. Otherwise the text comes from error, or, when there is
    // no device, says that none is named.
    if (f.reason.isEmpty())
        f.reason = device.isEmpty() ? QStringLiteral("no device is named for it") : qt_error_string(error);
    // Only a permission refusal on a named device gets group advice. Every other failure returns
    // here with its reason alone.
    if ((error != EACCES && error != EPERM) || device.isEmpty())
        return f;
    SerialDeviceAccess &access = serialDeviceAccess();
    const QString group = access.deviceGroup(device);
    // A member whose device lacks the group's read and write bits gains
    // nothing by joining again.
    if (!isSerialGroup(group) || access.processHasGroup(group))
        return f;
    // Reached only for a device owned by dialout or uucp when this process lacks that group.
    f.group = group;
    f.user = access.userName();
    // True when the user is listed in the group even though the running process does not have it.
    f.groupAfterLogin = !f.user.isEmpty() && access.userListedInGroup(f.user, group);
    return f;
}

// Private state of QtSerialPort. Members are destroyed in reverse order, so context, and with it
// every signal connection, goes before port and no lambda runs while the port is being torn down.
class QtSerialPortImpl
{
public:
    QSerialPort port;
    QString device;
    bool pty = false;
    QObject context;

    // "<what> <device>: <the system's reason>"
    QString failure(const char *what) const
    {
        return QStringLiteral("%1 %2: %3").arg(QLatin1String(what), device, port.errorString());
    }
};

QtSerialPort::QtSerialPort()
    : d(new QtSerialPortImpl)
{
    // Each readyRead drains everything buffered and hands it to received in a single call.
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
            lost(d->failure("cannot write to"));
            break;
        case QSerialPort::ReadError:
        // The message is built before clearError, which resets the error that errorString
        // describes.
        case QSerialPort::ResourceError: {
            const QString what = d->failure("cannot read from");
            d->port.clearError();
            lost(what);
            break;
        }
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
    // An empty device name fails as ENOENT before the port is touched, and the reason then says
    // that no device is named.
    openStarts();
    if (device.isEmpty()) {
        openFailed(explainSerialOpenFailure(device, ENOENT));
        return false;
    }
    resetLost();
    d->device = device;
    d->port.setPortName(device);
    if (!d->port.open(QIODevice::ReadWrite)) {
        // describeQtOpenFailure reads port.error(), so clearError must come after it.
        openFailed(describeQtOpenFailure(d->port, device));
        d->port.clearError();
        return false;
    }
    // From here on, failures to set RTS or DTR and failures to clear the queues are not reported
    // for pseudo-terminals.
    d->pty = isPseudoTerminal(int(d->port.handle()));
    d->port.setReadBufferSize(1024);
    // The chain stops at the first setting that is refused. A refused line setting is reported
    // through failed, but open still returns true.
    const bool lineSet = d->port.setBaudRate(s.baudRate) && d->port.setDataBits(QSerialPort::DataBits(s.dataBits))
        && d->port.setParity(toQtParity(s.parity)) && d->port.setStopBits(toQtStopBits(s.stopBits))
        && d->port.setFlowControl(toQtFlow(s.flowControl));
    if (!lineSet)
        failed(d->failure("cannot apply the line settings to"));
    // RTS belongs to the line settings; under hardware flow control the
    // driver owns it.
    if (s.flowControl != 1 && !d->port.setRequestToSend(true) && !d->pty)
        failed(d->failure("cannot raise RTS on"));
    if (!d->port.setDataTerminalReady(true) && !d->pty)
        failed(d->failure("cannot raise DTR on"));
    // Clears errors left by the setup calls, so the port starts out open with no pending error.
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
    // Drops DTR and discards both queues before closing. Each failure is reported unless the
    // device is a pseudo-terminal.
    if (!d->port.setDataTerminalReady(false) && !d->pty)
        failed(d->failure("cannot drop DTR on"));
    if (!d->port.clear(QSerialPort::AllDirections) && !d->pty)
        failed(d->failure("cannot discard the queued bytes of"));
    d->port.close();
}

bool QtSerialPort::write(const QByteArray &bytes)
{
    if (!d->port.isOpen()) {
        lost(QStringLiteral("cannot write to %1: the port is not open").arg(d->device));
        return false;
    }
    // A short count from write means Qt did not accept all the bytes. This is treated as a lost
    // port, the same as writing while the port is closed.
    if (d->port.write(bytes) != bytes.size()) {
        lost(d->failure("cannot write to"));
        return false;
    }
    return true;
}

quint32 QtSerialPort::modemStatus()
{
    if (!d->port.isOpen())
        return 0;
    // A closed port gives 0. For example, CTS and DCD both high give 0x10 | 0x80 = 0x90.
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
    // The factory is copied out under the mutex and called only after the mutex is released.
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

// Tries a pinned device first, then the lookup's trimmed answer, then entry n of the sorted system
// list, counting from 1. With ports [/dev/ttyS0, /dev/ttyUSB0], port 2 gives /dev/ttyUSB0, while
// port 0 or 3 gives an empty string.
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
    // An empty device removes the pin, so the lookup and the system list apply again.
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
    // Sorting gives each device the same number for the same set of ports, whatever order Qt lists
    // them in.
    std::sort(ports.begin(), ports.end());
    return ports;
}

} // namespace platform
