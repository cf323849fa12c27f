#include "platform/udisks.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QFileInfo>
#include <QThread>
#include <QVariantMap>
#include <QVersionNumber>

#include <fcntl.h>

namespace platform {

namespace {

const char kService[] = "org.freedesktop.UDisks2";
const char kBlock[] = "org.freedesktop.UDisks2.Block";
const char kFilesystem[] = "org.freedesktop.UDisks2.Filesystem";
const char kManagerPath[] = "/org/freedesktop/UDisks2/Manager";
const char kManager[] = "org.freedesktop.UDisks2.Manager";

// Formatting a large card and waiting for the user's consent both take time.
constexpr int kCallTimeoutMs = 15 * 60 * 1000;

QDBusMessage call(const QString &path, const char *interface, const char *method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(kService), path, QLatin1String(interface),
                                                          QLatin1String(method));
    message.setArguments(arguments);
    // The desktop's policy agent may ask the user for consent.
    message.setInteractiveAuthorizationAllowed(true);
    return QDBusConnection::systemBus().call(message, QDBus::Block, kCallTimeoutMs);
}

QVariantMap interactive()
{
    return {{QStringLiteral("auth.no_user_interaction"), false}};
}

bool failed(const QDBusMessage &reply, QString *error)
{
    if (reply.type() != QDBusMessage::ErrorMessage)
        return false;
    if (error)
        *error = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    return true;
}

QString objectPath(const QString &device, QString *error)
{
    if (!QDBusConnection::systemBus().isConnected()) {
        if (error)
            *error = QStringLiteral("the system bus is not available (UDisks2)");
        return QString();
    }
    QVariantMap byPath{{QStringLiteral("path"), device}};
    const QDBusMessage reply = call(QLatin1String(kManagerPath), kManager, "ResolveDevice",
                                    {byPath, QVariantMap()});
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        QList<QDBusObjectPath> paths;
        reply.arguments().first().value<QDBusArgument>() >> paths;
        if (!paths.isEmpty())
            return paths.first().path();
    }
    // Older UDisks2 has no ResolveDevice: its path follows from the name.
    return DBusUDisks::fallbackObjectPath(device);
}

} // namespace

bool UDisks::formatTakesMkfsArguments(const QString &version)
{
    const QVersionNumber v = QVersionNumber::fromString(version);
    return !v.isNull() && v >= QVersionNumber(2, 10);
}

QString DBusUDisks::fallbackObjectPath(const QString &device)
{
    const QByteArray name = QFileInfo(device).fileName().toLatin1();
    QString path = QStringLiteral("/org/freedesktop/UDisks2/block_devices/");
    for (const char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
            path += QLatin1Char(c);
        else
            path += QStringLiteral("_%1").arg(uint(uchar(c)), 2, 16, QLatin1Char('0'));
    }
    return path;
}

bool DBusUDisks::unmount(const QString &device, QString *error)
{
    const QString path = objectPath(device, error);
    return !path.isEmpty() && !failed(call(path, kFilesystem, "Unmount", {interactive()}), error);
}

QString DBusUDisks::version(QString *error)
{
    if (!QDBusConnection::systemBus().isConnected()) {
        if (error)
            *error = QStringLiteral("the system bus is not available (UDisks2)");
        return QString();
    }
    QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kManagerPath),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
    message.setArguments({QLatin1String(kManager), QStringLiteral("Version")});
    const QDBusMessage reply = QDBusConnection::systemBus().call(message, QDBus::Block, 30000);
    if (failed(reply, error))
        return QString();
    const QString v = reply.arguments().value(0).value<QDBusVariant>().variant().toString();
    if (v.isEmpty() && error)
        *error = QStringLiteral("UDisks2 gives no version");
    return v;
}

int DBusUDisks::openDevice(const QString &device, QString *error)
{
    const QString path = objectPath(device, error);
    if (path.isEmpty())
        return -1;
    const QDBusMessage reply = call(path, kBlock, "OpenDevice", {QStringLiteral("rw"), interactive()});
    if (failed(reply, error))
        return -1;
    const QDBusUnixFileDescriptor fd = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
    // The message's copy closes with it: the caller gets its own.
    const int own = fd.isValid() ? ::fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
    if (own < 0 && error)
        *error = QStringLiteral("UDisks2 gave no file descriptor");
    return own;
}

bool DBusUDisks::format(const QString &device, const QString &type, const QString &label,
                        const QStringList &mkfsArguments, QString *error)
{
    const QString path = objectPath(device, error);
    if (path.isEmpty())
        return false;
    QVariantMap options = interactive();
    options.insert(QStringLiteral("label"), label);
    // Honoured by UDisks2 from 2.10; older ones ignore it and mkfs picks the
    // type itself, so the formatter does not format through them.
    if (!mkfsArguments.isEmpty())
        options.insert(QStringLiteral("mkfs-args"), mkfsArguments);
    return !failed(call(path, kBlock, "Format", {type, options}), error);
}

QString DBusUDisks::mount(const QString &device, QString *error)
{
    const QString path = objectPath(device, error);
    if (path.isEmpty())
        return QString();
    // The new file system's interface appears a moment after the format.
    QDBusMessage reply;
    for (int attempt = 0; attempt < 10; ++attempt) {
        reply = call(path, kFilesystem, "Mount", {interactive()});
        if (reply.type() != QDBusMessage::ErrorMessage
            || reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
            break;
        QThread::msleep(300);
    }
    if (failed(reply, error))
        return QString();
    return reply.arguments().value(0).toString();
}

bool RecordingUDisks::record(const QString &call, QString *error)
{
    calls.append(call);
    if (!failAt.isEmpty() && call.startsWith(failAt)) {
        if (error)
            *error = failAt;
        return false;
    }
    return true;
}

bool RecordingUDisks::unmount(const QString &device, QString *error)
{
    return record(QStringLiteral("unmount ") + device, error);
}

bool RecordingUDisks::format(const QString &device, const QString &type, const QString &label,
                             const QStringList &mkfsArguments, QString *error)
{
    if (!record(QStringLiteral("format %1 %2 %3 %4").arg(device, type, label, mkfsArguments.join(QLatin1Char(' '))),
                error))
        return false;
    if (onFormat && !onFormat(device, label, formatTakesMkfsArguments(serviceVersion) ? mkfsArguments : QStringList())) {
        if (error)
            *error = QStringLiteral("mkfs failed");
        return false;
    }
    return true;
}

QString RecordingUDisks::mount(const QString &device, QString *error)
{
    return record(QStringLiteral("mount ") + device, error) ? mountedAt : QString();
}

QString RecordingUDisks::version(QString *error)
{
    if (serviceVersion.isEmpty() && error)
        *error = QStringLiteral("no version");
    return serviceVersion;
}

int RecordingUDisks::openDevice(const QString &device, QString *error)
{
    if (!record(QStringLiteral("open ") + device, error))
        return -1;
    const int fd = onOpen ? onOpen(device) : -1;
    if (fd < 0 && error)
        *error = onOpen ? QStringLiteral("cannot open") : QStringLiteral("No such method 'OpenDevice'");
    return fd;
}

} // namespace platform
