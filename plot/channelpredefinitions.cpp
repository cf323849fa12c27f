#include "plot/channelpredefinitions.h"

#include "core/inisettings.h"
#include "platform/paths.h"
#include "plot/storedtext.h"
#include "store/filestore.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <charconv>

namespace {

const char kFileName[] = "\\Ini\\Predefinitions.ini";

// "%f" without the user's locale: six decimals, "." as separator.
QByteArray formatFixed6(double v)
{
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    if (res.ec != std::errc())
        return QByteArray("0.000000");
    return QByteArray(buf, int(res.ptr - buf));
}

// A line with such bytes was damaged on the way (a cut write, a binary
// file); the format itself never holds them.
bool hasControlCharacters(const QString &line)
{
    for (const QChar c : line) {
        if (c.unicode() < 0x20 && c.unicode() != '\t')
            return true;
    }
    return false;
}

using Groups = QVector<PredefinitionGroup>;

Groups parseGroups(const QByteArray &bytes)
{
    Groups groups;
    bool first = true;
    // After a damaged group header the lines up to the next good header belong
    // to no group we know; they must not land in the group before it.
    bool skipping = false;
    for (QByteArray raw : bytes.split('\n')) {
        if (first && raw.startsWith("\xEF\xBB\xBF"))
            raw.remove(0, 3);
        first = false;
        while (raw.endsWith('\n') || raw.endsWith('\r'))
            raw.chop(1);
        if (raw.isEmpty())
            continue;
        const QString line = decodeSettingsText(raw);

        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')) && line.size() >= 2
            && !hasControlCharacters(line)) {
            PredefinitionGroup g;
            g.name = line.mid(1, line.size() - 2);
            groups.append(g);
            skipping = false;
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            skipping = true;
            continue;
        }
        if (skipping || hasControlCharacters(line))
            continue;

        const QStringList parts = line.split(QLatin1Char('='));
        // Lines without a group, without "=" or without a channel to belong to
        // have no meaning in the format and are skipped.
        if (parts.size() < 2 || groups.isEmpty())
            continue;
        const QString &key = parts.at(0);
        const QString &value = parts.at(1);
        PredefinitionGroup &g = groups.last();

        // A name or colour is the whole rest of the line, so a "=" typed into
        // a name survives; numbers keep the text up to a second "=".
        const QString text = line.mid(key.size() + 1);
        if (key == QLatin1String("ChanName")) {
            PredefinedChannel c;
            c.ChanName = text;
            g.channels.append(c);
            continue;
        }
        if (g.channels.isEmpty())
            continue;
        PredefinedChannel &c = g.channels.last();
        if (key == QLatin1String("ChanColor"))
            c.ChanColor = text;
        else if (key == QLatin1String("ChanMin"))
            c.ChanMin = value.toDouble();
        else
            c.ChanMax = value.toDouble();
    }
    return groups;
}

QByteArray toBytes(const Groups &groups)
{
    QByteArray out;
    for (const PredefinitionGroup &g : groups) {
        out += '[' + encodeSettingsText(g.name) + "]\r\n";
        for (const PredefinedChannel &c : g.channels) {
            out += "ChanName=" + encodeSettingsText(c.ChanName) + "\r\n";
            out += "ChanColor=" + encodeSettingsText(c.ChanColor) + "\r\n";
            out += "ChanMin=" + formatFixed6(c.ChanMin) + "\r\n";
            out += "ChanMax=" + formatFixed6(c.ChanMax) + "\r\n";
        }
        out += "\r\n";
    }
    return out;
}

// The groups of that name, in order (a file edited by hand may hold two).
Groups named(const Groups &groups, const QString &name)
{
    Groups out;
    for (const PredefinitionGroup &g : groups) {
        if (g.name == name)
            out.append(g);
    }
    return out;
}

// The file as it is now with this store's changes since `base`: every name
// whose groups differ between `base` and `mine` takes mine (none for a set
// deleted here) in the place of the file's first group of that name, or at
// the end; every other name stays as the file has it.
Groups mergedGroups(const Groups &current, const Groups &base, const Groups &mine)
{
    QStringList changed;
    QSet<QString> seen;
    for (const Groups *side : {&mine, &base}) {
        for (const PredefinitionGroup &g : *side) {
            if (seen.contains(g.name))
                continue;
            seen.insert(g.name);
            if (named(base, g.name) != named(mine, g.name))
                changed.append(g.name);
        }
    }
    Groups merged = current;
    for (const QString &name : qAsConst(changed)) {
        int at = -1;
        for (int i = merged.size() - 1; i >= 0; --i) {
            if (merged.at(i).name == name) {
                merged.remove(i);
                at = i;
            }
        }
        if (at < 0)
            at = merged.size();
        const Groups ours = named(mine, name);
        for (int i = 0; i < ours.size(); ++i)
            merged.insert(at + i, ours.at(i));
    }
    return merged;
}

} // namespace

ChannelPredefinitions::ChannelPredefinitions(const QString &baseFolderArgument,
                                             const QString &applicationFolder)
{
    baseFolder = baseFolderArgument.isEmpty() ? applicationFolder : baseFolderArgument;
    filePath = platform::joinPath(baseFolder, QString::fromLatin1(kFileName));
    readCurrent(&m_base);
    groups = m_base;
}

ChannelPredefinitions::ChannelPredefinitions(const QString &file)
    : filePath(file), baseFolder(QFileInfo(file).path())
{
    readCurrent(&m_base);
    groups = m_base;
}

bool ChannelPredefinitions::readCurrent(Groups *current)
{
    // A link that points nowhere is a file still to be made.
    const QFileInfo info(filePath);
    if (!info.exists()) {
        *current = m_base;
        return true;
    }
    const auto refuse = [this](const QString &reason) {
        m_errorString = QStringLiteral("%1: %2; it could not be read, so it is not rewritten")
                            .arg(QDir::toNativeSeparators(filePath), reason);
        return false;
    };
    // A pipe would block the window for good.
    if (!info.isFile())
        return refuse(info.isDir() ? QStringLiteral("is a folder") : QStringLiteral("is not a plain file"));
    QByteArray bytes;
    QString why;
    if (!store::readWhole(filePath, &bytes, store::Reach::UsersFile, &why)) {
        m_errorString = why + QStringLiteral("; it could not be read, so it is not rewritten");
        return false;
    }
    *current = parseGroups(bytes);
    return true;
}

bool ChannelPredefinitions::save()
{
    // Another window's save between our read and our rename would be lost.
    const store::FileLock lock(filePath);
    // A holder that does not let go is not waited for without end: the
    // changes stay for the next save.
    if (lock.timedOut()) {
        m_errorString = lock.busyReason();
        return false;
    }
    // A save killed between its write and its rename left its temporary.
    lock.removeLeftoverTemporaries();
    Groups current;
    if (!readCurrent(&current))
        return false;
    const QByteArray out = toBytes(mergedGroups(current, m_base, groups));
    if (!store::replaceUsersFile(filePath, out, &m_errorString))
        return false;
    // What the file holds now, as the next read will see it.
    m_base = parseGroups(out);
    groups = m_base;
    return true;
}

bool ChannelPredefinitions::reload()
{
    Groups current;
    if (!readCurrent(&current))
        return false;
    groups = mergedGroups(current, m_base, groups);
    m_base = current;
    m_errorString.clear();
    return true;
}

bool ChannelPredefinitions::hasGroup(const QString &name) const
{
    return indexOfGroup(name) >= 0;
}

int ChannelPredefinitions::indexOfGroup(const QString &name) const
{
    for (int i = 0; i < groups.size(); ++i) {
        if (groups.at(i).name == name)
            return i;
    }
    return -1;
}

QString ChannelPredefinitions::groupName(int group) const
{
    return groups.at(group).name;
}

int ChannelPredefinitions::channelCount(int group) const
{
    return groups.at(group).channels.size();
}

QString ChannelPredefinitions::channelName(int group, int channel) const
{
    return groups.at(group).channels.at(channel).ChanName;
}

QString ChannelPredefinitions::channelColor(int group, int channel) const
{
    return groups.at(group).channels.at(channel).ChanColor;
}

double ChannelPredefinitions::channelMin(int group, int channel) const
{
    return groups.at(group).channels.at(channel).ChanMin;
}

double ChannelPredefinitions::channelMax(int group, int channel) const
{
    return groups.at(group).channels.at(channel).ChanMax;
}

void ChannelPredefinitions::addGroup(const QString &name)
{
    PredefinitionGroup g;
    // Names reach the file as whole lines: no line break may forge another.
    g.name = cleanStoredName(name);
    groups.append(g);
}

void ChannelPredefinitions::addChannel(const QString &name, const QString &color, double min, double max)
{
    if (groups.isEmpty())
        return;
    PredefinedChannel c;
    c.ChanName = cleanStoredName(name);
    c.ChanColor = cleanStoredName(color);
    c.ChanMin = min;
    c.ChanMax = max;
    groups.last().channels.append(c);
}

void ChannelPredefinitions::removeGroup(int group)
{
    groups.remove(group);
}
