/*
 * Turns a recording folder's "Config.ini" into a GraphicGlobalConfig with one GraphicChannelConfig
 * per channel section, and turns it back into the bytes that write() stores. The constructor
 * splits the file into m_lines, read() fills m_global from them through findValue(), and
 * findDamage() then judges from the same lines whether they can give a view. The edit methods
 * change only m_global; the lines are kept as they were read and only the readers use them.
 * m_storedBytes and m_openedBytes hold earlier toBytes() results, so the change checks compare the
 * output of a single serializer and do not depend on how the file was laid out.
 */
#include "plot/graphicconfig.h"
#include "store/filestore.h"

#include "platform/drives.h"
#include "recording/loading/levelloading.h"

#include <QDir>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

namespace {

const char kFileName[] = "Config.ini";

void appendInt(QByteArray &out, long long value)
{
    // 32 bytes hold any long long: at most 19 digits plus a sign.
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, int(r.ptr - buffer));
}

// "%f": six decimals, "." as decimal point, whatever the locale.
void appendFixed(QByteArray &out, double value)
{
    if (!std::isfinite(value))
        value = 0.0;
    // Fixed notation of the largest finite double takes 309 integer digits, plus sign, point and
    // six decimals, so 400 bytes always suffice; for example 1.5 becomes "1.500000" and a NaN
    // becomes "0.000000".
    char buffer[400];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    out.append(buffer, int(r.ptr - buffer));
}

// Texts go into one line of 8-bit text: outside Latin-1 becomes "?", and a
// line end would start a new key, so it becomes a blank.
QByteArray textBytes(const QString &text)
{
    QByteArray bytes = text.toLatin1();
    for (char &c : bytes) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return bytes;
}

// The key already ends in "=", so a call with "yMin=" and 2.0 gives the line "yMin=2.000000"
// followed by CR LF.
void appendLine(QByteArray &out, const char *key, const QByteArray &value)
{
    out.append(key);
    out.append(value);
    out.append("\r\n");
}

QByteArray intText(long long value)
{
    QByteArray b;
    appendInt(b, value);
    return b;
}

QByteArray fixedText(double value)
{
    QByteArray b;
    appendFixed(b, value);
    return b;
}

QByteArray trimmedValue(const QByteArray &value)
{
    return value.trimmed();
}

bool toInt(const QByteArray &raw, int *out)
{
    const QByteArray v = trimmedValue(raw);
    const char *b = v.constData();
    const char *e = b + v.size();
    // std::from_chars takes no leading "+", so one is skipped here; "+12" then reads as 12.
    if (b < e && *b == '+')
        ++b;
    int value = 0;
    const auto r = std::from_chars(b, e, value);
    // The whole trimmed text must convert: "12abc" fails, and so does a value outside int, which
    // from_chars reports as result_out_of_range.
    if (r.ec != std::errc() || r.ptr != e)
        return false;
    *out = value;
    return true;
}

bool toDouble(const QByteArray &raw, double *out)
{
    const QByteArray v = trimmedValue(raw);
    const char *b = v.constData();
    const char *e = b + v.size();
    if (b < e && *b == '+')
        ++b;
    double value = 0.0;
    const auto r = std::from_chars(b, e, value, std::chars_format::general);
    // Besides trailing text, a value that parses as infinity or NaN is refused, so only finite
    // numbers reach the configuration.
    if (r.ec != std::errc() || r.ptr != e || !std::isfinite(value))
        return false;
    *out = value;
    return true;
}

// A ";"-separated list; an unreadable entry reads as 0, empty ones are skipped.
template <typename T>
QList<T> splitList(const QByteArray &v, bool (*convert)(const QByteArray &, T *))
{
    QList<T> list;
    // The trailing ";" that toBytes() writes after each entry leaves an empty last part, which is
    // skipped: "1.5;x;2;" reads as 1.5, 0 and 2.
    for (const QByteArray &part : v.split(';')) {
        if (part.isEmpty())
            continue;
        T value = 0;
        list << (convert(part, &value) ? value : T(0));
    }
    return list;
}

} // namespace

GraphicConfig::GraphicConfig(const QString &folder)
    : m_configFilePath(folder + QLatin1Char('/') + QLatin1String(kFileName))
    , m_folder(folder)
{
    // The exact name only: on this file system "config.ini" is another file.
    // Never read through a link: a file of the recording is a plain file.
    QByteArray bytes;
    if (!store::readWhole(m_configFilePath, &bytes, store::Reach::OwnFile))
        return;
    // Any file that could be read counts as stored and not new, even if it is empty or damaged.
    m_isNew = false;
    // A UTF-8 byte order mark is dropped so that it does not become part of the first line.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Splits on LF and drops a CR before it, so CR LF and LF files give the same lines; after a
    // final line end the loop stops without adding an empty line.
    int start = 0;
    while (start < bytes.size()) {
        int end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QByteArray line = bytes.mid(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        m_lines.push_back(line);
        start = end + 1;
    }
    read();
    // A file of only white space is Empty even though it holds lines.
    m_damage = bytes.trimmed().isEmpty() ? Damage::Empty : findDamage();
    // The stored bytes are the normalised output, not the raw file, so changedSinceStored() stays
    // false for a file that differs only in layout or number formatting.
    m_storedBytes = toBytes();
    m_stored = true;
}

GraphicConfig::Damage GraphicConfig::findDamage() const
{
    auto hasLine = [this](const char *text) {
        return std::any_of(m_lines.begin(), m_lines.end(), [text](const QByteArray &l) { return l == text; });
    };
    auto hasKeyIn = [this](const char *key, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            if (m_lines[i].startsWith(key))
                return true;
        return false;
    };
    // The global marker and the count key must both appear, on any line, or the file is not a
    // graphic configuration at all.
    if (!hasLine("[GLOBAL_CONFIG]") || !hasKeyIn("NumberOfChannels=", 0, m_lines.size()))
        return Damage::NotAConfiguration;
    if (m_global.NumberOfChannels <= 0)
        return Damage::NoChannel;
    if (recordCount() < m_global.NumberOfChannels)
        return Damage::Incomplete;
    // Every record's own section holds the keys the view is built from
    // (one pass: a file of many sections is read as fast as a small one).
    const char *const keys[] = {"ChanIndex=", "ChanLevel=", "yMin=", "yMax="};
    std::map<int, int> found; // section number -> bits of the keys seen in it
    // current is -1 when the lines belong to no section that counts, so their keys are ignored.
    int current = -1;
    for (const QByteArray &line : m_lines) {
        if (line.startsWith('[')) {
            // Every bracket line ends the section before it, so keys that come after the global
            // section or after a rejected header are never credited to a channel.
            current = -1;
            if (line.startsWith("[CHANNEL_") && line.endsWith(']')) {
                bool ok = false;
                // The text between "[CHANNEL_" (9 bytes) and "]" is the number. A section number
                // seen a second time is not counted again, and the keys under it are ignored.
                const int n = line.mid(9, line.size() - 10).toInt(&ok);
                if (ok && n >= 0 && n < m_global.NumberOfChannels && !found.count(n)) {
                    current = n;
                    found[n] = 0;
                }
            }
            continue;
        }
        if (current < 0)
            continue;
        // Each key sets its own bit; bit values 1, 2, 4 and 8 add up to 0xF when all four are
        // present.
        for (int k = 0; k < 4; ++k)
            if (line.startsWith(keys[k]))
                found[current] |= 1 << k;
    }
    // Distinct sections 0 .. NumberOfChannels-1 are counted, so there must be exactly one for each
    // channel.
    if (int(found.size()) < m_global.NumberOfChannels)
        return Damage::Incomplete;
    for (const auto &f : found)
        if (f.second != 0xF)
            return Damage::Incomplete;
    return Damage::None;
}

GraphicConfig::~GraphicConfig() = default;

void GraphicConfig::startNew()
{
    m_isNew = true;
    m_stored = false;
    m_damage = Damage::None;
    m_global = GraphicGlobalConfig();
    m_lines.clear();
    m_keyLines.clear();
    m_addedChannelCount = 0;
}

void GraphicConfig::setRecordDeleted(int position, bool deleted)
{
    // A position outside 0 .. recordCount()-1 is ignored.
    if (position >= 0 && position < recordCount())
        m_global.channels[size_t(position)]->Deleted = deleted;
}

bool GraphicConfig::findValue(const QString &key, int startLine, QByteArray *value) const
{
    // The index is built once and cached in the mutable member; startNew() clears it along with
    // the lines it points into.
    if (m_keyLines.empty() && !m_lines.empty()) {
        // Lines of each key in file order, so that a lookup from a start line
        // is a binary search even in a huge file.
        for (size_t i = 0; i < m_lines.size(); ++i) {
            // The key is the text before the first "=", not trimmed, so " yMin=1" is indexed under
            // " yMin". Lines without "=" (such as section headers) are left out.
            const int eq = m_lines[i].indexOf('=');
            if (eq >= 0)
                m_keyLines[m_lines[i].left(eq).toStdString()].push_back(int(i));
        }
    }
    auto it = m_keyLines.find(key.toLatin1().toStdString());
    if (it == m_keyLines.end())
        return false;
    const std::vector<int> &lines = it->second;
    auto at = std::lower_bound(lines.begin(), lines.end(), std::max(0, startLine));
    if (at == lines.end())
        return false;
    const QByteArray &line = m_lines[size_t(*at)];
    *value = line.mid(line.indexOf('=') + 1);
    return true;
}

int GraphicConfig::readInt(const QString &key, int startLine) const
{
    QByteArray v;
    int value = 0;
    // A missing key and a value that does not convert both give 0, and callers cannot tell the two
    // apart.
    return findValue(key, startLine, &v) && toInt(v, &value) ? value : 0;
}

double GraphicConfig::readDouble(const QString &key, int startLine) const
{
    QByteArray v;
    double value = 0.0;
    return findValue(key, startLine, &v) && toDouble(v, &value) ? value : 0.0;
}

QString GraphicConfig::readString(const QString &key, int startLine) const
{
    QByteArray v;
    return findValue(key, startLine, &v) ? QString::fromLatin1(v) : QString();
}

QList<int> GraphicConfig::readIntList(const QString &key, int startLine) const
{
    QByteArray v;
    return findValue(key, startLine, &v) ? splitList<int>(v, toInt) : QList<int>();
}

QList<double> GraphicConfig::readDoubleList(const QString &key, int startLine) const
{
    QByteArray v;
    return findValue(key, startLine, &v) ? splitList<double>(v, toDouble) : QList<double>();
}

int GraphicConfig::lineIndexOf(const QString &text) const
{
    const QByteArray t = text.toLatin1();
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i] == t)
            return int(i);
    }
    return -1;
}

void GraphicConfig::read()
{
    GraphicGlobalConfig &g = m_global;
    g.GraphicName = readString(QStringLiteral("GraphicName"), 0);
    // A negative count is stored as 0, so later comparisons with recordCount() never see a
    // negative value.
    g.NumberOfChannels = std::max(0, readInt(QStringLiteral("NumberOfChannels"), 0));
    g.ScaleIsSec = readInt(QStringLiteral("ScaleIsSec"), 0) != 0;
    g.WithDots = readInt(QStringLiteral("WithDots"), 0) != 0;
    g.xMin = readDouble(QStringLiteral("xMin"), 0);
    g.xMax = readDouble(QStringLiteral("xMax"), 0);
    g.startEndStruct.Start = readDoubleList(QStringLiteral("startEndStruct_Start"), 0);
    g.startEndStruct.End = readDoubleList(QStringLiteral("startEndStruct_End"), 0);
    g.channels.clear();

    // The channel sections present, by number (first line of each); walking
    // these instead of 0..NumberOfChannels keeps a huge count from hanging.
    std::map<int, int> sections;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const QByteArray &line = m_lines[i];
        // At least 11 bytes means at least one digit between "[CHANNEL_" and "]".
        if (!line.startsWith("[CHANNEL_") || !line.endsWith(']') || line.size() < 11)
            continue;
        const QByteArray digits = line.mid(9, line.size() - 10);
        int number = -1;
        const auto r = std::from_chars(digits.constData(), digits.constData() + digits.size(), number);
        // The digits must read back to the same text, so "[CHANNEL_01]", "[CHANNEL_+1]" and an
        // overflowing number are all rejected.
        if (r.ec != std::errc() || r.ptr != digits.constData() + digits.size() || number < 0
            || QByteArray::number(number) != digits)
            continue;
        // emplace keeps the first header of a number; a repeated section is never read.
        sections.emplace(number, int(i));
    }
    for (const auto &section : sections) {
        // The map is sorted by number, so the first number at or above the count ends the walk.
        if (section.first >= g.NumberOfChannels)
            break;
        // Records are pushed in section order and gaps are skipped: sections 0 and 2 with a count
        // of 3 give two records, at positions 0 and 1.
        const int s = section.second;
        auto record = std::make_unique<GraphicChannelConfig>();
        record->Polarity = readInt(QStringLiteral("Polarity"), s) != 0;
        record->Deleted = readInt(QStringLiteral("Deleted"), s) != 0;
        record->ChanIndex = readInt(QStringLiteral("ChanIndex"), s);
        record->ChanLevel = readInt(QStringLiteral("ChanLevel"), s);
        record->ChannelName = readString(QStringLiteral("ChannelName"), s);
        record->ChannelColor = readString(QStringLiteral("ChannelColor"), s);
        record->yMin = readDouble(QStringLiteral("yMin"), s);
        record->yMax = readDouble(QStringLiteral("yMax"), s);
        record->levelOutStruct = readIntList(QStringLiteral("levelOutStruct"), s);
        g.channels.push_back(std::move(record));
    }
}

QByteArray GraphicConfig::toBytes() const
{
    const GraphicGlobalConfig &g = m_global;
    QByteArray out;
    // The output is fixed in form: the global section, then a blank line after it and after each
    // channel section.
    out.append("[GLOBAL_CONFIG]\r\n");
    appendLine(out, "GraphicName=", textBytes(g.GraphicName));
    appendLine(out, "NumberOfChannels=", intText(g.NumberOfChannels));
    appendLine(out, "ScaleIsSec=", intText(g.ScaleIsSec ? 1 : 0));
    appendLine(out, "WithDots=", intText(g.WithDots ? 1 : 0));
    appendLine(out, "xMin=", fixedText(g.xMin));
    appendLine(out, "xMax=", fixedText(g.xMax));
    // List entries each end in ";", including the last, and an empty list gives only the key.
    out.append("startEndStruct_Start=");
    for (double v : g.startEndStruct.Start) {
        appendFixed(out, v);
        out.append(';');
    }
    out.append("\r\nstartEndStruct_End=");
    for (double v : g.startEndStruct.End) {
        appendFixed(out, v);
        out.append(';');
    }
    out.append("\r\n\r\n");
    int k = 0;
    for (const auto &c : g.channels) {
        out.append("[CHANNEL_");
        // Sections are numbered by position from 0, so a file read with gaps in its section
        // numbers is written back with numbers 0, 1, 2 and so on.
        appendInt(out, k++);
        out.append("]\r\n");
        appendLine(out, "ChannelColor=", textBytes(c->ChannelColor));
        appendLine(out, "ChanIndex=", intText(c->ChanIndex));
        appendLine(out, "ChanLevel=", intText(c->ChanLevel));
        appendLine(out, "Polarity=", intText(c->Polarity ? 1 : 0));
        appendLine(out, "Deleted=", intText(c->Deleted ? 1 : 0));
        appendLine(out, "ChannelName=", textBytes(c->ChannelName));
        appendLine(out, "yMin=", fixedText(c->yMin));
        appendLine(out, "yMax=", fixedText(c->yMax));
        out.append("levelOutStruct=");
        for (int v : c->levelOutStruct) {
            appendInt(out, v);
            out.append(';');
        }
        out.append("\r\n\r\n");
    }
    return out;
}

bool GraphicConfig::write()
{
    const QByteArray bytes = toBytes();
    // The stored view of a recording is never written through a link.
    const store::Change written = store::replaceWhole(m_configFilePath, bytes, &m_errorString);
    // On failure the stored state and m_diskError keep their earlier values; only m_errorString is
    // written by the call.
    if (!written.made())
        return false;
    m_diskError = written.error;
    // The bytes just written become the comparison base for changedSinceStored().
    m_storedBytes = bytes;
    m_stored = true;
    return true;
}

bool GraphicConfig::remove()
{
    const store::Change removed = store::removeOwn(m_configFilePath, &m_errorString);
    if (!removed.made())
        return false;
    m_diskError = removed.error;
    // With nothing stored, changedSinceStored() is true from now on, so the next close writes the
    // file again.
    m_stored = false;
    return true;
}

bool GraphicConfig::matchesFolder(const QString &path) const
{
    auto canonical = [](const QString &p) {
        QString c = QDir::cleanPath(platform::normalizedDrivePath(p));
        // Trailing separators are cut but a lone "/" is kept, so the root still compares equal to
        // itself.
        while (c.size() > 1 && c.endsWith(QLatin1Char('/')))
            c.chop(1);
        return c;
    };
    return canonical(path) == canonical(m_folder);
}

void GraphicConfig::setXRange(double xMin, double xMax)
{
    m_global.xMin = xMin;
    m_global.xMax = xMax;
}

void GraphicConfig::setStartEnd(const QList<double> &start, const QList<double> &end)
{
    m_global.startEndStruct.Start = start;
    m_global.startEndStruct.End = end;
}

const GraphicChannelConfig *GraphicConfig::record(int position) const
{
    if (position < 0 || position >= recordCount())
        return nullptr;
    return m_global.channels[size_t(position)].get();
}

QString GraphicConfig::channelName(int position) const
{
    const auto *r = record(position);
    return r ? r->ChannelName : QString();
}

QString GraphicConfig::channelColor(int position) const
{
    const auto *r = record(position);
    return r ? r->ChannelColor : QString();
}

int GraphicConfig::channelIndex(int position) const
{
    const auto *r = record(position);
    return r ? r->ChanIndex : -1;
}

int GraphicConfig::channelLevel(int position) const
{
    const auto *r = record(position);
    return r ? r->ChanLevel : 0;
}

bool GraphicConfig::channelPolarity(int position) const
{
    const auto *r = record(position);
    return r && r->Polarity;
}

double GraphicConfig::channelYMin(int position) const
{
    const auto *r = record(position);
    return r ? r->yMin : 0.0;
}

double GraphicConfig::channelYMax(int position) const
{
    const auto *r = record(position);
    return r ? r->yMax : 0.0;
}

bool GraphicConfig::channelDeleted(int position) const
{
    const auto *r = record(position);
    return r && r->Deleted;
}

QList<int> GraphicConfig::channelLevelOut(int position) const
{
    const auto *r = record(position);
    return r ? r->levelOutStruct : QList<int>();
}

void GraphicConfig::setChannelName(int channel, const QString &name)
{
    for (auto &c : m_global.channels) {
        // Every record with the channel number changes, and none changes when no record has it.
        if (c->ChanIndex == channel)
            c->ChannelName = name;
    }
}

void GraphicConfig::setChannelColor(int channel, const QString &color)
{
    for (auto &c : m_global.channels) {
        if (c->ChanIndex == channel)
            c->ChannelColor = color;
    }
}

void GraphicConfig::setChannelYRange(int channel, double yMin, double yMax)
{
    for (auto &c : m_global.channels) {
        if (c->ChanIndex == channel) {
            c->yMin = yMin;
            c->yMax = yMax;
        }
    }
}

void GraphicConfig::setChannelLevel(int channel, int level)
{
    for (auto &c : m_global.channels) {
        if (c->ChanIndex == channel)
            c->ChanLevel = level;
    }
}

void GraphicConfig::setChannelLevelOut(int channel, const QList<int> &levels)
{
    for (auto &c : m_global.channels) {
        if (c->ChanIndex == channel)
            c->levelOutStruct = levels;
    }
}

bool GraphicConfig::allChannelsDeleted() const
{
    return std::all_of(m_global.channels.begin(), m_global.channels.end(),
                       [](const auto &c) { return c->Deleted; });
}

void GraphicConfig::clearDeletedFlags()
{
    for (auto &c : m_global.channels)
        c->Deleted = false;
}

void GraphicConfig::deleteChannel(int channel, bool erase)
{
    auto &list = m_global.channels;
    // Walks from the end, so only the last record with the number is marked or erased, and the
    // loop stops there.
    for (size_t i = list.size(); i-- > 0;) {
        if (list[i]->ChanIndex != channel)
            continue;
        if (erase) {
            list.erase(list.begin() + long(i));
            // The stored count follows an erase but never drops below 0.
            m_global.NumberOfChannels = std::max(0, m_global.NumberOfChannels - 1);
        } else {
            list[i]->Deleted = true;
        }
        return;
    }
}

void GraphicConfig::restoreChannel(const QString &name)
{
    m_global.startEndStruct.Start.clear();
    m_global.startEndStruct.End.clear();
    for (auto &c : m_global.channels) {
        // Every record's level history is cleared, not only that of the channels that are
        // restored.
        c->levelOutStruct.clear();
        if (c->ChannelName == name)
            c->Deleted = false;
    }
}

void GraphicConfig::restoreChannel(int channel, int level, const QString &name, const QString &color)
{
    m_global.startEndStruct.Start.clear();
    m_global.startEndStruct.End.clear();
    bool found = false;
    for (auto &c : m_global.channels) {
        c->levelOutStruct.clear();
        if (c->ChanIndex == channel) {
            c->Deleted = false;
            found = true;
        }
    }
    if (found)
        return;
    auto record = std::make_unique<GraphicChannelConfig>();
    record->ChannelName = name;
    record->ChannelColor = color;
    record->ChanIndex = channel;
    record->ChanLevel = level;
    m_global.channels.push_back(std::move(record));
    // The count grows by one but never ends below the number of records: with a count of 3 and 2
    // records before the push, there are 3 records after it and the count becomes 4.
    m_global.NumberOfChannels = std::max(m_global.NumberOfChannels + 1, recordCount());
}

void GraphicConfig::initialise(int count, const QList<int> &channels, const QList<int> &levels,
                               const QStringList &names, const QString &graphicName, const QStringList &colors)
{
    GraphicGlobalConfig &g = m_global;
    g.NumberOfChannels = std::max(0, count);
    g.ScaleIsSec = false;
    g.WithDots = false;
    g.xMin = g.xMax = 0.0;
    g.startEndStruct = GraphicStartEnd();
    g.GraphicName = graphicName;
    g.channels.clear();
    for (int i = 0; i < g.NumberOfChannels; ++i) {
        auto record = std::make_unique<GraphicChannelConfig>();
        record->ChannelName = names.value(i);
        // Colours cycle by position: five records and two colours give colour 0, 1, 0, 1, 0; with
        // no colours each record gets an empty string. A name or channel number missing from its
        // list gives an empty string or 0.
        record->ChannelColor = colors.isEmpty() ? QString() : colors.at(i % colors.size());
        record->ChanIndex = channels.value(i);
        record->ChanLevel = levels.value(i);
        g.channels.push_back(std::move(record));
    }
}

void GraphicConfig::addChannel(int channel, long long samples, double yMin, double yMax, const QString &name,
                               const QString &color)
{
    auto record = std::make_unique<GraphicChannelConfig>();
    record->ChannelName = name;
    record->ChannelColor = color;
    record->ChanIndex = channel;
    record->yMin = yMin;
    record->yMax = yMax;
    // The level the channel writers actually create for that many samples.
    record->ChanLevel = lod::overviewLevelForSamples(samples);
    m_global.channels.push_back(std::move(record));
    // Both counters grow, so commitAddedChannels(false) can take exactly these records off the end
    // again.
    ++m_global.NumberOfChannels;
    ++m_addedChannelCount;
}

void GraphicConfig::renumberAddedChannels(const std::vector<int> &numbers)
{
    const int added = std::min(m_addedChannelCount, recordCount());
    // The provisional records are taken to be the last ones. With 5 records of which 2 were added,
    // positions 3 and 4 get numbers[0] and numbers[1]; any further numbers are ignored, and if
    // fewer are given the remaining records keep their channel numbers.
    const int first = int(m_global.channels.size()) - added;
    for (int i = 0; i < added && size_t(i) < numbers.size(); ++i)
        m_global.channels[size_t(first + i)]->ChanIndex = numbers[size_t(i)];
}

void GraphicConfig::commitAddedChannels(bool keep)
{
    if (keep) {
        for (auto &c : m_global.channels)
            c->levelOutStruct.clear();
    } else {
        // Pops as many records from the end as were added, but no more than there are, and lowers
        // the stored count once for each record popped.
        const int drop = std::min(m_addedChannelCount, recordCount());
        for (int i = 0; i < drop; ++i) {
            m_global.channels.pop_back();
            m_global.NumberOfChannels = std::max(0, m_global.NumberOfChannels - 1);
        }
    }
    m_addedChannelCount = 0;
}
