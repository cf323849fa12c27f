/*
 * Carries out disk operations on the UDisks2 service over the system D-Bus. Each DBusUDisks method
 * first turns a device path into the service's object path with objectPath, then makes one
 * blocking call or property read. failed() turns any error reply into a false result and copies
 * the reason into the optional QString. Calls that may make the policy agent prompt the user wait
 * up to fifteen minutes. RecordingUDisks answers the same operations without a bus: it appends
 * each one to `calls` as text, refuses those starting with failAt, and keeps a `view` of the
 * device that format and probe refresh from the file served(device) gives.
 */
#include "platform/udisks.h"

#include "platform/cardformatter.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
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

// Blocks the calling thread until the reply or the timeout. mayAskUser sets the message's
// interactive flag, separately from the auth.no_user_interaction option that interactive() places
// among the arguments.
QDBusMessage call(const QString &path, const char *interface, const char *method, const QVariantList &arguments,
                  bool mayAskUser = true, int timeoutMs = kCallTimeoutMs)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(kService), path, QLatin1String(interface),
                                                          QLatin1String(method));
    message.setArguments(arguments);
    // The desktop's policy agent may ask the user for consent.
    message.setInteractiveAuthorizationAllowed(mayAskUser);
    return QDBusConnection::systemBus().call(message, QDBus::Block, timeoutMs);
}

QVariantMap interactive(bool mayAskUser = true)
{
    // The option is the negation: interactive(false) gives auth.no_user_interaction = true, asking
    // UDisks2 not to prompt.
    return {{QStringLiteral("auth.no_user_interaction"), !mayAskUser}};
}

// The reason keeps the error's name: it tells a refusal of the policy from
// other faults (UDisks::authorizationFault).
bool failed(const QDBusMessage &reply, QString *error)
{
    // A non-error reply returns false and leaves *error as it was. For errors: an empty message
    // gives the name alone, and a message already containing the name is kept as is. Otherwise the
    // name is appended, e.g. "Not authorized (org.freedesktop.UDisks2.Error.NotAuthorized)".
    if (reply.type() != QDBusMessage::ErrorMessage)
        return false;
    if (error) {
        const QString message = reply.errorMessage().trimmed();
        const QString name = reply.errorName();
        *error = message.isEmpty() ? name
                 : name.isEmpty() || message.contains(name) ? message
                                                            : QStringLiteral("%1 (%2)").arg(message, name);
    }
    return true;
}

QDBusMessage property(const QString &path, const char *method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(kService), path,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QLatin1String(method));
    message.setArguments(arguments);
    // Property reads use the standard Properties interface with a 30-second timeout and no
    // interactive flag.
    return QDBusConnection::systemBus().call(message, QDBus::Block, 30000);
}

QString objectPath(const QString &device, QString *error)
{
    // Only an unreachable bus yields an empty path with *error set. A ResolveDevice that fails or
    // finds nothing falls through to fallbackObjectPath, which always returns a non-empty path.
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
        // The first argument is an array of object paths; the first one is taken.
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
    // "2.10.1" and "2.11" give true, and "2.9.7" gives false. An empty or unparsable string gives
    // a null version and so false.
    const QVersionNumber v = QVersionNumber::fromString(version);
    return !v.isNull() && v >= QVersionNumber(2, 10);
}

AuthorizationFault UDisks::authorizationFault(const QString &reason)
{
    // Finds the error name anywhere in the reason, which failed() preserves for this. The
    // lookahead keeps a longer name sharing the prefix from matching. The CanObtain suffix maps to
    // NoPrompt, Dismissed to Dismissed, and no suffix to NotAuthorized.
    static const QRegularExpression name(
        QStringLiteral("org\\.freedesktop\\.UDisks2\\.Error\\.NotAuthorized(CanObtain|Dismissed)?(?![A-Za-z])"));
    const QRegularExpressionMatch m = name.match(reason);
    if (!m.hasMatch())
        return AuthorizationFault::None;
    if (m.captured(1) == QLatin1String("CanObtain"))
        return AuthorizationFault::NoPrompt;
    if (m.captured(1) == QLatin1String("Dismissed"))
        return AuthorizationFault::Dismissed;
    return AuthorizationFault::NotAuthorized;
}

QString DBusUDisks::fallbackObjectPath(const QString &device)
{
    // Bytes other than ASCII letters, digits and underscore become "_" plus two lowercase hex
    // digits. Example: /dev/sdb1 gives .../block_devices/sdb1, and /dev/dm-0 gives
    // .../block_devices/dm_2d0, '-' being 0x2d.
    const QByteArray name = QFile::encodeName(QFileInfo(device).fileName());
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
    // An empty path means the bus was unavailable, and *error is already set.
    return !path.isEmpty() && !failed(call(path, kFilesystem, "Unmount", {interactive()}), error);
}

QString DBusUDisks::version(QString *error)
{
    if (!QDBusConnection::systemBus().isConnected()) {
        if (error)
            *error = QStringLiteral("the system bus is not available (UDisks2)");
        return QString();
    }
    const QDBusMessage reply = property(QLatin1String(kManagerPath), "Get",
                                        {QLatin1String(kManager), QStringLiteral("Version")});
    if (failed(reply, error))
        return QString();
    // The Version property arrives wrapped in a D-Bus variant. An empty value sets *error but is
    // still returned.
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
    // Opened read-write; the descriptor comes back as a Unix file descriptor argument of the
    // reply.
    const QDBusMessage reply = call(path, kBlock, "OpenDevice", {QStringLiteral("rw"), interactive()});
    if (failed(reply, error))
        return -1;
    const QDBusUnixFileDescriptor fd = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
    // The message's copy closes with it: the caller gets its own.
    const int own = fd.isValid() ? ::fcntl(fd.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
    // An invalid descriptor in the reply, or a failed duplication, returns -1 with this error.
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

QString DBusUDisks::mount(const QString &device, const QString &fileSystemType, QString *error)
{
    const QString path = objectPath(device, error);
    if (path.isEmpty())
        return QString();
    QVariantMap options = interactive();
    if (!fileSystemType.isEmpty())
        options.insert(QStringLiteral("fstype"), fileSystemType);
    // The new file system's interface appears a moment after the format.
    QDBusMessage reply;
    // Up to 10 attempts 300 ms apart, about 3 s at most. Only an UnknownMethod error, meaning the
    // Filesystem interface is not there yet, causes a retry; success or any other error stops at
    // once.
    for (int attempt = 0; attempt < 10; ++attempt) {
        reply = call(path, kFilesystem, "Mount", {options});
        if (reply.type() != QDBusMessage::ErrorMessage
            || reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
            break;
        QThread::msleep(300);
    }
    if (failed(reply, error))
        return QString();
    // On success, the first reply argument is the mount point.
    return reply.arguments().value(0).toString();
}

bool DBusUDisks::rescan(const QString &device, QString *error)
{
    const QString path = objectPath(device, error);
    // Only a hint: closing the written device makes udev read it anyway, so
    // no password prompt is worth it.
    return !path.isEmpty() && !failed(call(path, kBlock, "Rescan", {interactive(false)}, false, 60000), error);
}

UDisksProbe DBusUDisks::probe(const QString &device, QString *error)
{
    UDisksProbe seen;
    const QString path = objectPath(device, error);
    if (path.isEmpty())
        return seen;
    // All Block properties are read in one GetAll. On failure `seen` comes back with ok unset,
    // which is how a failed probe differs from an empty device.
    const QDBusMessage block = property(path, "GetAll", {QLatin1String(kBlock)});
    if (failed(block, error))
        return seen;
    const QVariantMap properties = qdbus_cast<QVariantMap>(block.arguments().value(0));
    seen.type = properties.value(QStringLiteral("IdType")).toString();
    seen.uuid = properties.value(QStringLiteral("IdUUID")).toString();
    seen.label = properties.value(QStringLiteral("IdLabel")).toString();
    seen.version = properties.value(QStringLiteral("IdVersion")).toString();
    seen.size = properties.value(QStringLiteral("Size")).toLongLong();
    // An object without the Filesystem interface cannot answer for it.
    seen.filesystem = property(path, "Get", {QLatin1String(kFilesystem), QStringLiteral("MountPoints")}).type()
                      == QDBusMessage::ReplyMessage;
    // The MountPoints value itself is discarded; filesystem only records whether that Get got a
    // reply rather than an error.
    seen.ok = true;
    return seen;
}

bool RecordingUDisks::record(const QString &call, QString *error)
{
    // Every call is recorded, including refused ones. failAt "format" refuses all format calls,
    // while "format /dev/sdb" refuses only those on that device. The reason is failReason, or
    // failAt when failReason is empty.
    calls.append(call);
    if (!failAt.isEmpty() && call.startsWith(failAt)) {
        if (error)
            *error = failReason.isEmpty() ? failAt : failReason;
        return false;
    }
    return true;
}

void RecordingUDisks::holds(const QString &type, const QString &uuid, const QString &label)
{
    // The view becomes a device holding a file system of that type, with the Filesystem interface
    // present. formerType keeps the type for probes that find no FAT volume in the served file.
    view = {true, type, uuid, label, true};
    formerType = type;
}

UDisksProbe RecordingUDisks::probeDevice(const QString &device) const
{
    // With no readable FAT volume, the earlier type, uuid, label and interface state are reported
    // with the file's current size. With one, the result is vfat with the volume's own uuid and
    // label.
    const QString file = served(device);
    const qint64 size = QFileInfo(file).size();
    const FatVolume fat = readFatVolume(file);
    if (!fat.ok)
        return {true, formerType, view.uuid, view.label, view.filesystem, view.version, size};
    // As blkid names them; mkfs -F 16 never makes FAT12.
    const QString version = fat.fileSystem == QLatin1String("FAT32") ? fat.fileSystem : QStringLiteral("FAT16");
    return {true, QStringLiteral("vfat"), fat.uuid, fat.label, true, version, size};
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
    // onFormat gets the served file, the label, and the mkfs arguments only when serviceVersion is
    // 2.10 or later; older versions get an empty list. A false return fails the format.
    if (onFormat
        && !onFormat(served(device), label, formatTakesMkfsArguments(serviceVersion) ? mkfsArguments : QStringList())) {
        if (error)
            *error = QStringLiteral("mkfs failed");
        return false;
    }
    // Format waits until the service sees the new file system.
    view = probeDevice(device);
    return true;
}

QString RecordingUDisks::mount(const QString &device, const QString &fileSystemType, QString *error)
{
    if (!record(QStringLiteral("mount ") + device
                    + (fileSystemType.isEmpty() ? QString() : QLatin1Char(' ') + fileSystemType),
                error))
        return QString();
    // Without the Filesystem interface, the error reproduces the bus's UnknownMethod text.
    if (!view.filesystem) {
        if (error)
            *error = QStringLiteral("No such interface 'org.freedesktop.UDisks2.Filesystem' "
                                    "(org.freedesktop.DBus.Error.UnknownMethod)");
        return QString();
    }
    // Named after the view, as UDisks2 names the folder.
    const QString at = QStringLiteral("/media/user/")
                       + (!view.label.isEmpty() ? view.label
                          : !view.uuid.isEmpty() ? view.uuid
                                                 : QStringLiteral("disk"));
    // With no type asked for, the view's type is used. The mount fails when that differs from a
    // fresh probe of the served file, e.g. ext4 asked for on a vfat volume.
    const QString type = fileSystemType.isEmpty() ? view.type : fileSystemType;
    if (type != probeDevice(device).type) {
        if (error)
            *error = QStringLiteral("Error mounting %1 at %2: wrong fs type, bad option, bad superblock on %1, "
                                    "missing codepage or helper program, or other error "
                                    "(org.freedesktop.UDisks2.Error.Failed)")
                         .arg(device, at);
        return QString();
    }
    // onMount is told the device and folder only after every check has passed.
    if (onMount)
        onMount(device, at);
    return at;
}

QString RecordingUDisks::version(QString *error)
{
    // An empty serviceVersion sets *error yet is still returned.
    if (serviceVersion.isEmpty() && error)
        *error = QStringLiteral("no version");
    return serviceVersion;
}

int RecordingUDisks::openDevice(const QString &device, QString *error)
{
    if (!record(QStringLiteral("open ") + device, error))
        return -1;
    // Without onOpen, the call fails with the text of a service lacking OpenDevice; with it, a
    // negative descriptor gives "cannot open".
    const int fd = onOpen ? onOpen(served(device)) : -1;
    if (fd < 0 && error)
        *error = onOpen ? QStringLiteral("cannot open") : QStringLiteral("No such method 'OpenDevice'");
    return fd;
}

bool RecordingUDisks::rescan(const QString &device, QString *error)
{
    if (!record(QStringLiteral("rescan ") + device, error))
        return false;
    // Arms the countdown, so the probesUntilSeen-th probe after this rescan refreshes the view.
    m_untilSeen = probesUntilSeen;
    return true;
}

UDisksProbe RecordingUDisks::probe(const QString &device, QString *)
{
    // Example with probesUntilSeen 2: the first probe lowers 2 to 1 and returns the old view. The
    // second lowers it to 0, re-reads the device and sets -1, so later probes keep that view. With
    // 0, the first probe re-reads. `probes` counts every call.
    ++probes;
    if (m_untilSeen > 0)
        --m_untilSeen;
    if (m_untilSeen == 0) {
        view = probeDevice(device);
        m_untilSeen = -1;
    }
    return view;
}

} // namespace platform
