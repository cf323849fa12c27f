#include "plot/channelpredefinitions.h"

#include "platform/filereplace.h"
#include "platform/paths.h"
#include "plot/storedtext.h"

#include <QFile>
#include <QFileInfo>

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

} // namespace

ChannelPredefinitions::ChannelPredefinitions(const QString &baseFolderArgument,
                                             const QString &applicationFolder)
{
    baseFolder = baseFolderArgument.isEmpty() ? applicationFolder : baseFolderArgument;
    filePath = platform::joinPath(baseFolder, QString::fromLatin1(kFileName));
    read();
}

ChannelPredefinitions::ChannelPredefinitions(const QString &file)
    : filePath(file), baseFolder(QFileInfo(file).path())
{
    read();
}

ChannelPredefinitions::~ChannelPredefinitions()
{
    clear();
}

void ChannelPredefinitions::clear()
{
    for (PredefinitionGroup *g : qAsConst(groups)) {
        qDeleteAll(g->channels);
        delete g;
    }
    groups.clear();
}

void ChannelPredefinitions::read()
{
    clear();
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return;

    bool first = true;
    // After a damaged group header the lines up to the next good header belong
    // to no group we know; they must not land in the group before it.
    bool skipping = false;
    while (!file.atEnd()) {
        QByteArray raw = file.readLine();
        if (first && raw.startsWith("\xEF\xBB\xBF"))
            raw.remove(0, 3);
        first = false;
        while (raw.endsWith('\n') || raw.endsWith('\r'))
            raw.chop(1);
        if (raw.isEmpty())
            continue;
        const QString line = QString::fromLatin1(raw);

        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')) && line.size() >= 2
            && !hasControlCharacters(line)) {
            auto *g = new PredefinitionGroup;
            g->name = line.mid(1, line.size() - 2);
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
        PredefinitionGroup *g = groups.last();

        // A name or colour is the whole rest of the line, so a "=" typed into
        // a name survives; numbers keep the text up to a second "=".
        const QString text = line.mid(key.size() + 1);
        if (key == QLatin1String("ChanName")) {
            auto *c = new PredefinedChannel;
            c->ChanName = text;
            g->channels.append(c);
            continue;
        }
        if (g->channels.isEmpty())
            continue;
        PredefinedChannel *c = g->channels.last();
        if (key == QLatin1String("ChanColor"))
            c->ChanColor = text;
        else if (key == QLatin1String("ChanMin"))
            c->ChanMin = value.toDouble();
        else
            c->ChanMax = value.toDouble();
    }
}

bool ChannelPredefinitions::save()
{
    QByteArray out;
    for (const PredefinitionGroup *g : qAsConst(groups)) {
        out += '[' + g->name.toLatin1() + "]\r\n";
        for (const PredefinedChannel *c : g->channels) {
            out += "ChanName=" + c->ChanName.toLatin1() + "\r\n";
            out += "ChanColor=" + c->ChanColor.toLatin1() + "\r\n";
            out += "ChanMin=" + formatFixed6(c->ChanMin) + "\r\n";
            out += "ChanMax=" + formatFixed6(c->ChanMax) + "\r\n";
        }
        out += "\r\n";
    }

    return platform::replaceFile(filePath, out, &m_errorString);
}

bool ChannelPredefinitions::hasGroup(const QString &name) const
{
    return indexOfGroup(name) >= 0;
}

int ChannelPredefinitions::indexOfGroup(const QString &name) const
{
    for (int i = 0; i < groups.size(); ++i) {
        if (groups.at(i)->name == name)
            return i;
    }
    return -1;
}

QString ChannelPredefinitions::groupName(int group) const
{
    return groups.at(group)->name;
}

int ChannelPredefinitions::channelCount(int group) const
{
    return groups.at(group)->channels.size();
}

QString ChannelPredefinitions::channelName(int group, int channel) const
{
    return groups.at(group)->channels.at(channel)->ChanName;
}

QString ChannelPredefinitions::channelColor(int group, int channel) const
{
    return groups.at(group)->channels.at(channel)->ChanColor;
}

double ChannelPredefinitions::channelMin(int group, int channel) const
{
    return groups.at(group)->channels.at(channel)->ChanMin;
}

double ChannelPredefinitions::channelMax(int group, int channel) const
{
    return groups.at(group)->channels.at(channel)->ChanMax;
}

void ChannelPredefinitions::addGroup(const QString &name)
{
    auto *g = new PredefinitionGroup;
    // Names reach the file as whole lines: no line break may forge another.
    g->name = cleanStoredName(name);
    groups.append(g);
}

void ChannelPredefinitions::addChannel(const QString &name, const QString &color, double min, double max)
{
    if (groups.isEmpty())
        return;
    auto *c = new PredefinedChannel;
    c->ChanName = cleanStoredName(name);
    c->ChanColor = cleanStoredName(color);
    c->ChanMin = min;
    c->ChanMax = max;
    groups.last()->channels.append(c);
}

void ChannelPredefinitions::removeGroup(int group)
{
    PredefinitionGroup *g = groups.takeAt(group);
    qDeleteAll(g->channels);
    delete g;
}
