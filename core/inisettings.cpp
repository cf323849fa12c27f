#include "core/inisettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/runtimepaths.h"
#include "core/textlines.h"
#include "platform/documents.h"
#include "platform/pathencoding.h"
#include "platform/paths.h"
#include "store/filestore.h"

IniSettings *g_iniSettings = nullptr;

namespace {

const char kIniName[] = "\\Ini\\EvrinViewer.ini";
const char kVersionName[] = "Config\\Version.txt";

// The text between the first "=" and the next "=" (or the line's end).
QString secondPart(const QByteArray &line)
{
    const int eq = line.indexOf('=');
    if (eq < 0)
        return QString();
    const int next = line.indexOf('=', eq + 1);
    return QString::fromLatin1(line.mid(eq + 1, next < 0 ? -1 : next - eq - 1));
}

using Entries = QVector<QPair<QString, QString>>;

// Whether the bytes are UTF-8 holding at least one character past ASCII
// (strict: no overlong forms, no surrogates). Latin-1 text almost never is:
// its letters past ASCII are followed by letters, not by bytes 0x80-0xBF.
bool isUtf8BeyondAscii(const QByteArray &bytes)
{
    bool beyond = false;
    for (int i = 0; i < bytes.size();) {
        const uchar lead = uchar(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int follow = 0;
        uint code = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            follow = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            follow = 2;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            follow = 3;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (i + follow >= bytes.size())
            return false;
        for (int k = 1; k <= follow; ++k) {
            const uchar next = uchar(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        if ((follow == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF)))
            || (follow == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        beyond = true;
        i += follow + 1;
    }
    return beyond;
}

// Values are Latin-1, as the file always held them; one that Latin-1 cannot
// hold (a folder with a Polish name) is written as UTF-8 rather than with "?"
// for each such letter, and read back as UTF-8.
QString decodeValue(const QByteArray &bytes)
{
    return isUtf8BeyondAscii(bytes) ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

QByteArray encodeValue(const QString &value)
{
    const QByteArray latin1 = value.toLatin1();
    // Latin-1 bytes that would read back as UTF-8 (A-tilde and the currency
    // sign are the UTF-8 of a-umlaut) are written as UTF-8 too, so that every
    // value reads back as it was.
    if (QString::fromLatin1(latin1) == value && !isUtf8BeyondAscii(latin1))
        return latin1;
    return value.toUtf8();
}

// A value holding bytes that are no UTF-8 (a folder an archive named, carried
// as the path codec's escapes) is written as those bytes, marked as QSettings
// marks bytes, since no text form keeps them. A value that reads as the mark
// itself is written marked too, so it comes back as it was.
const QByteArray kBytesOpen = QByteArrayLiteral("@ByteArray(");
// A value that would break its line (a line break, a CR that ends it, a NUL)
// is written escaped in a mark of its own: "\\" for a backslash, "\n",
// "\r" and "\0". Older files never hold the mark, and their backslashes
// (Windows folders) stay plain text.
const QByteArray kEscapedOpen = QByteArrayLiteral("@Escaped(");

bool isMarked(const QByteArray &bytes, const QByteArray &open)
{
    return bytes.startsWith(open) && bytes.endsWith(')');
}

QByteArray escaped(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size() + 8);
    for (const char c : bytes) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\0': out += "\\0"; break;
        default: out += c; break;
        }
    }
    return out;
}

// An escape the writer never makes is kept as it stands.
QByteArray unescaped(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (int i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        const char next = i + 1 < bytes.size() ? bytes.at(i + 1) : '\0';
        if (c != '\\' || !(next == '\\' || next == 'n' || next == 'r' || next == '0')) {
            out += c;
            continue;
        }
        out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == '0' ? '\0' : '\\';
        ++i;
    }
    return out;
}

QString decodeEntryValue(const QByteArray &bytes)
{
    if (isMarked(bytes, kEscapedOpen))
        return platform::decodeSystemName(
            unescaped(bytes.mid(kEscapedOpen.size(), bytes.size() - kEscapedOpen.size() - 1)));
    if (isMarked(bytes, kBytesOpen))
        return platform::decodeSystemName(bytes.mid(kBytesOpen.size(), bytes.size() - kBytesOpen.size() - 1));
    return decodeValue(bytes);
}

QByteArray encodeEntryValue(const QString &value)
{
    const QByteArray system = platform::encodeSystemName(value);
    const bool breaksLine = value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'))
                            || value.contains(QChar(0));
    const QByteArray plain = encodeValue(value);
    if (breaksLine || isMarked(plain, kEscapedOpen))
        return kEscapedOpen + escaped(system) + ')';
    const bool noUtf8 = QString::fromUtf8(system) != value && platform::decodeSystemName(system) == value;
    if (noUtf8 || isMarked(plain, kBytesOpen))
        return kBytesOpen + system + ')';
    return plain;
}

SettingsOpenCall g_openCall = nullptr;

// The settings file open for reading; -1 with errno set when it is not.
int openSettingsFile(const QString &path)
{
    if (g_openCall)
        return g_openCall(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return store::openForReading(path, store::Reach::UsersFile);
}

// The bytes of a settings file; false, and the system's reason, when it
// cannot be read. A link is followed (a copy kept elsewhere is the user's
// choice); a folder, a pipe or a device is refused without blocking.
bool readBytes(const QString &path, QByteArray *bytes, QString *reason, bool *missing = nullptr)
{
    const int fd = openSettingsFile(path);
    if (missing)
        *missing = fd < 0 && errno == ENOENT;
    if (fd < 0) {
        // The store refuses a pipe or a device before a read could block on it.
        *reason = errno == EINVAL ? QStringLiteral("is a pipe or device, not a plain file") : qt_error_string(errno);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        *reason = qt_error_string(errno);
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        *reason = S_ISDIR(st.st_mode) ? qt_error_string(EISDIR)
                                      : QStringLiteral("is a pipe or device, not a plain file");
        ::close(fd);
        return false;
    }
    bytes->clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *reason = qt_error_string(errno);
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        bytes->append(buffer, int(n));
    }
    ::close(fd);
    return true;
}

Entries parseEntries(const QByteArray &bytes)
{
    Entries entries;
    for (const QByteArray &line : splitTextLines(bytes)) {
        const int eq = line.indexOf('=');
        if (eq < 0)
            continue;
        // The value is all the text after the first "=", so a folder name that
        // holds "=" survives a save.
        entries.append({QString::fromLatin1(line.left(eq)), decodeEntryValue(line.mid(eq + 1))});
    }
    return entries;
}

QString fileProblem(const QString &path, const QString &reason)
{
    return QDir::toNativeSeparators(path) + QLatin1String(": ") + reason;
}

// "<file>: <reason>" of a write, as the reason alone where it names that file.
QString reasonOf(const QString &error, const QString &path)
{
    const QString prefix = QDir::toNativeSeparators(path) + QLatin1String(": ");
    return error.startsWith(prefix) ? error.mid(prefix.size()) : error;
}

const QPair<QString, QString> *findEntry(const Entries &entries, const QString &key)
{
    for (const auto &entry : entries) {
        if (entry.first == key)
            return &entry;
    }
    return nullptr;
}

// Sets the first entry with this key, or adds one at the end.
void putEntry(Entries &entries, const QString &key, const QString &value)
{
    for (auto &entry : entries) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    entries.append({key, value});
}

void removeEntry(Entries &entries, const QString &key)
{
    for (int i = 0; i < entries.size(); ++i) {
        if (entries.at(i).first == key) {
            entries.remove(i);
            return;
        }
    }
}

// A number setting as every reader takes it: 0 for a text that is none.
int numberOf(const QString &text)
{
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    return ok ? number : 0;
}

QString pathOf(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("C:\\") : text;
}

} // namespace

IniSettings::IniSettings(const QString &baseFolderArgument, const QString &applicationFolder)
{
    m_commonDocumentsFolder = platform::commonDocumentsFolder();
    if (!baseFolderArgument.isEmpty()) {
        m_iniPath = platform::joinPath(baseFolderArgument, QString::fromLatin1(kIniName));
        m_baseFolder = baseFolderArgument;
        const int cut = qMax(baseFolderArgument.lastIndexOf(QLatin1Char('\\')),
                             baseFolderArgument.lastIndexOf(QLatin1Char('/')));
        const QString parent = cut < 0 ? QString() : baseFolderArgument.left(cut + 1);
        readVersionFile(platform::joinPath(parent, QString::fromLatin1(kVersionName)));
    } else {
        const RuntimePaths paths = resolveRuntimePaths(applicationFolder);
        m_iniPath = paths.settingsFile;
        m_baseFolder = paths.dataFolder;
        // Installed with the program's other read-only files.
        readVersionFile(platform::joinPath(paths.dataFolder, QString::fromLatin1(kVersionName)));
        // Without a copy of their own the user still starts with the shipped
        // settings, and is told why.
        QString error;
        if (!createUserSettings(paths, &error)) {
            m_userCopy = UserCopy::NotMade;
            m_copyProblem = reasonOf(error, m_iniPath);
            m_shippedPath = paths.shippedSettingsFile;
            readSettingsFile(paths.shippedSettingsFile);
            return;
        }
        if (paths.perUserSettings) {
            // Keys a copy from an older version (or an edited one) lacks.
            m_shippedPath = paths.shippedSettingsFile;
            QByteArray shipped;
            QString ignored;
            if (readBytes(m_shippedPath, &shipped, &ignored))
                m_defaults = parseEntries(shipped);
        }
    }
    if (!readSettingsFile(m_iniPath)) {
        m_userCopy = UserCopy::Unreadable;
        m_copyProblem = m_readProblem;
    } else if (m_entries.isEmpty() && !m_defaults.isEmpty()) {
        fillEmptyCopy();
    }
}

void IniSettings::fillEmptyCopy()
{
    // Told once: a copy filled now reads as the shipped file from here on.
    QByteArray shipped;
    QString error;
    if (!readBytes(m_shippedPath, &shipped, &error)) {
        m_userCopy = UserCopy::NotFilled;
        m_copyProblem = fileProblem(m_shippedPath, error);
        return;
    }
    // Another window starting at the same time may fill it, or save into
    // it, meanwhile: under the lock, and only while it is still empty.
    const store::FileLock lock(m_iniPath);
    if (lock.timedOut()) {
        m_userCopy = UserCopy::NotFilled;
        m_copyProblem = reasonOf(lock.busyReason(), m_iniPath);
        return;
    }
    QByteArray now;
    if (readBytes(m_iniPath, &now, &error) && !parseEntries(now).isEmpty()) {
        m_entries = parseEntries(now);
        m_saved = m_entries;
        m_lastFile = m_entries;
        return;
    }
    if (!store::replaceUsersFile(m_iniPath, shipped, &error)) {
        m_userCopy = UserCopy::NotFilled;
        m_copyProblem = reasonOf(error, m_iniPath);
        return;
    }
    m_userCopy = UserCopy::Filled;
    m_entries = parseEntries(shipped);
    m_saved = m_entries;
    m_lastFile = m_entries;
}

void IniSettings::readVersionFile(const QString &path)
{
    QByteArray bytes;
    if (!store::readWhole(path, &bytes, store::Reach::UsersFile))
        return;
    const QList<QByteArray> lines = splitTextLines(bytes);
    if (lines.size() > 0)
        m_configVersion = secondPart(lines.at(0));
    if (lines.size() > 1)
        m_descVersion = secondPart(lines.at(1));
}

bool IniSettings::readSettingsFile(const QString &path)
{
    QByteArray bytes;
    bool missing = false;
    m_fileRead = readBytes(path, &bytes, &m_readProblem, &missing);
    m_entries = parseEntries(bytes);
    m_errorString = m_fileRead ? QString() : fileProblem(path, m_readProblem);
    m_saved = m_entries;
    m_lastFile = m_entries;
    // A missing file is no unreadable one.
    return m_fileRead || missing;
}

QString IniSettings::value(const QString &key) const
{
    const QPair<QString, QString> *entry = findEntry(m_entries, key);
    if (!entry)
        entry = findEntry(m_defaults, key);
    return entry ? entry->second : QString();
}

QString IniSettings::pathValue(const QString &key) const
{
    return pathOf(value(key));
}

QString IniSettings::nativePathValue(const QString &key) const
{
    return platform::nativePath(pathValue(key));
}

QString IniSettings::readValue(const QString &key) const
{
    const QPair<QString, QString> *entry = findEntry(m_saved, key);
    if (!entry)
        entry = findEntry(m_defaults, key);
    return entry ? entry->second : QString();
}

void IniSettings::dropChange(const QString &key)
{
    m_changed.removeAll(key);
    m_tidied.removeAll(key);
    if (const QPair<QString, QString> *saved = findEntry(m_saved, key))
        putEntry(m_entries, key, saved->second);
    else
        removeEntry(m_entries, key);
}

void IniSettings::setPathValue(const QString &key, const QString &path)
{
    // Unchanged, the stored text stays as it is (and an absent key absent).
    const QString read = readValue(key);
    if (path == read || path == pathOf(read) || path == platform::nativePath(pathOf(read))) {
        dropChange(key);
        return;
    }
    if (path != value(key) && path != nativePathValue(key))
        setValue(key, path);
}

void IniSettings::setValue(const QString &key, const QString &value)
{
    // Shut-down writes every folder key back: what this window read is no
    // change, whatever another window saved meanwhile.
    if (value == readValue(key)) {
        dropChange(key);
        return;
    }
    putEntry(m_entries, key, value);
    m_tidied.removeAll(key);
    if (!m_changed.contains(key))
        m_changed.append(key);
}

void IniSettings::recordValue(const QString &key, const QString &value)
{
    putEntry(m_entries, key, value);
    m_tidied.removeAll(key);
    if (!m_changed.contains(key))
        m_changed.append(key);
}

void IniSettings::tidyValue(const QString &key, const QString &text)
{
    // A key the file lacks stays absent: its value comes from elsewhere.
    if (text == readValue(key) || !findEntry(m_saved, key)) {
        dropChange(key);
        return;
    }
    putEntry(m_entries, key, text);
    m_changed.removeAll(key);
    if (!m_tidied.contains(key))
        m_tidied.append(key);
}

void IniSettings::setNumberValue(const QString &key, int value)
{
    const QString text = QString::number(value);
    if (numberOf(readValue(key)) == value)
        tidyValue(key, text);
    else
        setValue(key, text);
}

void IniSettings::setSwitchValue(const QString &key, bool on)
{
    const QString text = on ? QStringLiteral("1") : QStringLiteral("0");
    if ((numberOf(readValue(key)) != 0) == on)
        tidyValue(key, text);
    else
        setValue(key, text);
}

bool IniSettings::save()
{
    m_lastSaveInPlace = false;
    // A file that could not be read is never replaced by what little we hold.
    if (!m_fileRead) {
        m_errorString = QStringLiteral("%1: %2; it could not be read, so it is not rewritten")
                            .arg(QDir::toNativeSeparators(m_iniPath), m_readProblem);
        return false;
    }
    // The file as it is now (another window may have saved since we read
    // it), with only our own changes applied. A file that has gone is
    // written as we last saw it; one that exists but cannot be read is not
    // replaced. Another window's save between our read and our rename would
    // be lost: both wait for the file's lock.
    const store::FileLock lock(m_iniPath);
    // A window that holds the lock and does not let go (stopped, or on a
    // stalled network home) is not waited for without end: the changes stay
    // for the next save, and the reason names the file and its lock.
    if (lock.timedOut()) {
        m_errorString = lock.busyReason();
        return false;
    }
    // A save killed between its write and its rename left its temporary.
    lock.removeLeftoverTemporaries();
    const QFileInfo info(m_iniPath);
    const bool exists = info.exists();
    Entries merged;
    Entries current;
    if (exists) {
        QByteArray bytes;
        QString error;
        if (!readBytes(m_iniPath, &bytes, &error)) {
            m_errorString = fileProblem(m_iniPath, error);
            return false;
        }
        current = parseEntries(bytes);
        merged = current;
    } else {
        merged = m_lastFile;
    }
    for (const QString &key : qAsConst(m_changed))
        putEntry(merged, key, findEntry(m_entries, key)->second);
    // Rewritten only where nobody changed the text since we read it.
    QStringList tidied;
    for (const QString &key : qAsConst(m_tidied)) {
        const QPair<QString, QString> *now = findEntry(merged, key);
        if (now && now->second == findEntry(m_saved, key)->second) {
            putEntry(merged, key, findEntry(m_entries, key)->second);
            tidied.append(key);
        }
    }
    // Already as it should be (the language in use chosen again): the file
    // keeps its bytes, line ends and all.
    const bool unchanged = exists && merged == current;
    if (!unchanged && exists && ::access(QFile::encodeName(m_iniPath).constData(), W_OK) != 0) {
        m_errorString = fileProblem(m_iniPath, qt_error_string(errno));
        return false;
    }
    QByteArray bytes;
    for (const auto &entry : qAsConst(merged)) {
        bytes += entry.first.toLatin1();
        bytes += '=';
        bytes += encodeEntryValue(entry.second);
        bytes += "\r\n";
    }
    // Reading strips a leading byte-order mark; a first key that starts with
    // those bytes itself keeps them only behind a mark of its own.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.prepend("\xEF\xBB\xBF");
    // Not saved unless on the disk: a rename whose folder sync failed may be
    // lost, and the changes stay for the next save.
    if (!unchanged) {
        const store::Change change = store::replaceUsersFile(m_iniPath, bytes, &m_errorString);
        if (!change) {
            // Still pending: a later save may yet get them onto the disk.
            m_lastSaveInPlace = change.made();
            return false;
        }
    }
    // What the window reads stays as it was: another window's values in the
    // file are not taken in, so they never look like changes of ours.
    for (const QString &key : qAsConst(m_changed) + tidied)
        putEntry(m_saved, key, findEntry(m_entries, key)->second);
    const QStringList pending = m_tidied;
    for (const QString &key : pending) {
        if (!tidied.contains(key))
            dropChange(key);
    }
    m_lastFile = merged;
    m_changed.clear();
    m_tidied.clear();
    m_errorString.clear();
    return true;
}

QString IniSettings::configFolder() const
{
    return platform::joinPath(m_commonDocumentsFolder, QStringLiteral("\\Tarvik\\Config\\"));
}

QString IniSettings::configVersion() const
{
    return m_configVersion.isEmpty() ? value(QStringLiteral("ConfigVersion")) : m_configVersion;
}

void setSettingsOpenCall(SettingsOpenCall call)
{
    g_openCall = call;
}

QString decodeSettingsText(const QByteArray &bytes)
{
    return decodeValue(bytes);
}

QByteArray encodeSettingsText(const QString &text)
{
    return encodeValue(text);
}
