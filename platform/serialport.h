#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

// Line settings in the codes the serial link keeps: parity and stop bits as
// the Windows device-control block numbers them (parity 0 none, 1 odd, 2 even,
// 3 mark, 4 space; stop bits 0 one, 1 one and a half, 2 two), flow control 0
// none, 1 hardware, 2 XON/XOFF.
struct SerialSettings
{
    qint32 baudRate = 9600;
    int dataBits = 8;
    int parity = 0;
    int stopBits = 0;
    int flowControl = 0;
};

// Why a serial device did not open: the system's reason and, when the device
// belongs to a group for serial devices (dialout, uucp) that the user lacks,
// that group and the user's name.
struct SerialOpenFailure
{
    QString device;
    int error = 0;   // the errno of the open (ENOENT, EACCES, EBUSY, ...); 0 when not known
    QString reason;  // the system's words for it
    QString group;   // empty unless joining this group would let the user open the device
    QString user;    // the user's login name, with group
    // The group database lists the user in `group`, but this session began
    // before: logging in again is all that is missing.
    bool groupAfterLogin = false;

    bool isSet() const { return !device.isEmpty() || error != 0 || !reason.isEmpty(); }
    // "cannot open /dev/ttyUSB0: Permission denied"
    QString text() const;
};

// What explaining a failed open asks of the system; tests replace it.
class SerialDeviceAccess
{
public:
    virtual ~SerialDeviceAccess() = default;
    // The errno of reading and writing the device as this process, 0 when allowed.
    virtual int accessError(const QString &device) = 0;
    // The name of the group owning the device; empty when it cannot be told.
    virtual QString deviceGroup(const QString &device) = 0;
    // The login name of the process's effective user.
    virtual QString userName() = 0;
    // The process carries the group (as its own or a supplementary group).
    virtual bool processHasGroup(const QString &group) = 0;
    // The group database puts the user in the group.
    virtual bool userListedInGroup(const QString &user, const QString &group) = 0;
};
SerialDeviceAccess &serialDeviceAccess();
// nullptr goes back to the system's.
void setSerialDeviceAccess(SerialDeviceAccess *access);

// The failure of opening `device` with errno `error`; `reason` is the
// system's text, strerror(error) when empty.
SerialOpenFailure explainSerialOpenFailure(const QString &device, int error, const QString &reason = QString());

// One serial port as the serial link drives it. Every call after construction
// is made on the link's I/O thread, which runs a Qt event loop while the port
// is open. Incoming bytes and failures are handed out through the two
// callbacks, on that thread, as short texts in our own words ("cannot open
// /dev/ttyUSB0: Permission denied").
class SerialPort
{
public:
    virtual ~SerialPort() = default;

    // False when the device cannot be opened (reported, and kept in
    // openFailure()); a setting that cannot be applied is reported and the
    // port stays open.
    virtual bool open(const QString &device, const SerialSettings &settings) = 0;
    // Drops DTR, discards both queues and closes; nothing when not open.
    virtual void close() = 0;
    // Queues the bytes for sending; false (and reported) when refused.
    virtual bool write(const QByteArray &bytes) = 0;
    // True for ports that send and answer at once on the caller's thread, so
    // that the link may hand them its requests directly (test doubles).
    virtual bool writesInline() const { return false; }
    // Modem status bits (CTS 0x10, DSR 0x20, RING 0x40, RLSD 0x80) and the
    // bytes waiting in each direction.
    virtual quint32 modemStatus() { return 0; }
    virtual qint64 bytesToRead() { return 0; }
    virtual qint64 bytesToWrite() { return 0; }

    // Why the last open failed; not set after one that succeeded.
    const SerialOpenFailure &openFailure() const { return m_openFailure; }

    std::function<void(const char *bytes, int count)> onBytes;
    std::function<void(const QString &what)> onError;
    // The device went away (unplugged, its driver gone, the far end of a
    // pseudo-terminal closed): every later read or write would fail too. Told
    // once per open; the owner closes the port.
    std::function<void(const QString &what)> onLost;

protected:
    void openStarts() { m_openFailure = SerialOpenFailure(); }
    void openFailed(const SerialOpenFailure &failure)
    {
        m_openFailure = failure;
        failed(failure.text());
    }
    void received(const char *bytes, int count)
    {
        if (onBytes && count > 0)
            onBytes(bytes, count);
    }
    void failed(const QString &call)
    {
        if (onError)
            onError(call);
    }
    void lost(const QString &call)
    {
        if (m_lostTold)
            return;
        m_lostTold = true;
        if (onLost)
            onLost(call);
        else
            failed(call);
    }
    void resetLost() { m_lostTold = false; }
    bool wasLost() const { return m_lostTold; }

private:
    bool m_lostTold = false;
    SerialOpenFailure m_openFailure;
};

class QtSerialPortImpl;

// QSerialPort (termios underneath). DTR and RTS are raised on open and DTR
// dropped on close; on a pseudo-terminal these have no meaning and fail, which
// is not reported.
class QtSerialPort : public SerialPort
{
public:
    QtSerialPort();
    ~QtSerialPort() override;
    bool open(const QString &device, const SerialSettings &settings) override;
    void close() override;
    bool write(const QByteArray &bytes) override;
    quint32 modemStatus() override;
    qint64 bytesToRead() override;
    qint64 bytesToWrite() override;

private:
    std::unique_ptr<QtSerialPortImpl> d;
};

// A port whose far end is a function: every byte written is handed to the
// responder at once, and what it returns arrives as received bytes. For tests
// and fuzzing without a device.
class ScriptedSerialPort : public SerialPort
{
public:
    using Responder = std::function<QByteArray(unsigned char byte)>;
    explicit ScriptedSerialPort(Responder responder, bool opens = true)
        : m_responder(std::move(responder)), m_openError(opens ? 0 : ENOENT) {}
    // An open that fails as the system's would with errno `error` (0: it opens).
    void setOpenError(int error) { m_openError = error; }
    bool open(const QString &device, const SerialSettings &settings) override
    {
        m_settings = settings;
        m_device = device;
        openStarts();
        if (m_openError != 0)
            openFailed(explainSerialOpenFailure(device, m_openError));
        return m_openError == 0;
    }
    void close() override {}
    bool write(const QByteArray &bytes) override
    {
        for (char c : bytes) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_written.append(c);
            }
            if (m_responder)
                deliver(m_responder(static_cast<unsigned char>(c)));
        }
        return true;
    }
    bool writesInline() const override { return true; }
    // Hands bytes to the link as if they had arrived.
    void deliver(const QByteArray &bytes) { received(bytes.constData(), bytes.size()); }
    // As if the device had been pulled out.
    void pullOut() { lost(QStringLiteral("cannot read from %1: Input/output error").arg(m_device)); }
    QByteArray written() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_written;
    }
    SerialSettings settings() const { return m_settings; }

private:
    Responder m_responder;
    int m_openError;
    QString m_device;
    SerialSettings m_settings;
    mutable std::mutex m_mutex;
    QByteArray m_written;
};

// A new port of the kind in use: QtSerialPort unless a factory was set.
std::unique_ptr<SerialPort> createSerialPort();
// nullptr goes back to QtSerialPort.
void setSerialPortFactory(std::function<std::unique_ptr<SerialPort>()> factory);

// The device behind the program's port number n: an explicit choice for n
// (setSerialPortDevice), else the setting for n (the lookup installed by the
// program), else the n-th serial port the system lists, in sorted order
// (n = 1 is the first). Empty when there is none.
QString serialPortDevice(int portNumber);
// An explicit device for n; an empty device removes the choice.
void setSerialPortDevice(int portNumber, const QString &device);
// Where the program keeps a device per port number; nullptr for none.
void setSerialPortSettingLookup(std::function<QString(int portNumber)> lookup);
// The serial ports the system lists, as device paths, sorted.
QStringList systemSerialPorts();

} // namespace platform
