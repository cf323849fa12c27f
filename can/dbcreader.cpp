#include "can/dbcreader.h"

#include "platform/paths.h"

#include <QFile>
#include <QHash>
#include <QStringList>

#include <charconv>
#include <memory>
#include <string_view>

namespace can {

namespace {

// Lines without their ends; a file that ends in a line end gives no empty last line.
QList<QByteArray> splitLines(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    return lines;
}

// True when nothing but blanks, tabs, CR and LF remains.
bool blankLine(const QByteArray &line)
{
    for (char c : line)
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r')
            return false;
    return true;
}

QStringList tokens(const QString &line)
{
    return line.simplified().split(' ', Qt::SkipEmptyParts);
}

// A message id of a "BO_" or "SIG_VALTYPE_" line: decimal, unsigned 32 bits
// (bit 31 marks a 29-bit id); "0" when it is no such number.
QString messageIdOf(const QString &text)
{
    const QByteArray b = text.toLatin1();
    std::uint32_t id = 0;
    const auto r = std::from_chars(b.constData(), b.constData() + b.size(), id);
    if (r.ec != std::errc() || r.ptr != b.constData() + b.size())
        id = 0;
    return QString::number(id, 16).toUpper();
}

QString multiplexOf(const QString &token)
{
    QString v = token.toLower().remove('m');
    if (v == QLatin1String("10"))
        return QStringLiteral("A");
    if (v == QLatin1String("11"))
        return QStringLiteral("B");
    return v;
}

std::shared_ptr<DbcSignal> signalOf(const QByteArray &raw, const QString &messageId)
{
    auto s = std::make_shared<DbcSignal>();
    s->messageId = messageId;
    const QString line = QString::fromLatin1(raw).simplified();
    const QStringList t = line.split(' ', Qt::SkipEmptyParts);
    s->name = t.value(1);
    if (t.size() < 7)
        return s;

    QString position;
    if (t[2].toLower().contains('m')) {
        s->multiplexValue = multiplexOf(t[2]);
        position = t[4];
    } else {
        s->multiplexValue = QStringLiteral("-");
        position = t[3];
    }
    const int bar = position.indexOf('|');
    const int at = position.indexOf('@');
    s->startBit = bar < 0 ? position : position.left(bar);
    if (bar >= 0)
        s->length = at > bar ? position.mid(bar + 1, at - bar - 1) : position.mid(bar + 1);
    if (at >= 0) {
        const QString layout = position.mid(at + 1);
        s->motorola = layout.startsWith('0');
        s->isSigned = !layout.contains('+');
    }

    const int open = line.indexOf('(');
    if (open >= 0) {
        int end = line.indexOf(',', open + 1);
        const int nextOpen = line.indexOf('(', open + 1);
        if (end < 0 || (nextOpen >= 0 && nextOpen < end))
            end = nextOpen;
        s->factor = end < 0 ? line.mid(open + 1) : line.mid(open + 1, end - open - 1);
        if (end >= 0 && line.at(end) == ',') {
            const int close = line.indexOf(')', end + 1);
            if (close >= 0)
                s->offset = line.mid(end + 1, close - end - 1);
        }
    }
    const int quote = line.indexOf('"');
    if (quote >= 0) {
        const int second = line.indexOf('"', quote + 1);
        s->unit = second < 0 ? line.mid(quote + 1) : line.mid(quote + 1, second - quote - 1);
    }
    s->isFloat = false;
    return s;
}

// What a "SG_MUL_VAL_" line says of one signal: its switch and the switch's
// values at which it is present.
struct SwitchLine
{
    QString switchName;
    QVector<QPair<quint64, quint64>> ranges;
};

// "8-8, 16-16, 24-24;" (the text after the switch's name); pieces that are no
// range are skipped.
QVector<QPair<quint64, quint64>> rangesOf(QString text)
{
    QVector<QPair<quint64, quint64>> ranges;
    const int end = text.indexOf(QLatin1Char(';'));
    if (end >= 0)
        text.truncate(end);
    for (QString piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        piece.remove(QLatin1Char(' '));
        piece.remove(QLatin1Char('\t'));
        const int dash = piece.indexOf(QLatin1Char('-'));
        bool okFirst = false, okLast = false;
        const quint64 first = (dash < 0 ? piece : piece.left(dash)).toULongLong(&okFirst, 10);
        const quint64 last = dash < 0 ? first : piece.mid(dash + 1).toULongLong(&okLast, 10);
        if (okFirst && (dash < 0 || okLast) && first <= last)
            ranges.append({first, last});
    }
    return ranges;
}

// A line without its leading blanks and tabs.
QByteArray leftTrimmed(const QByteArray &line)
{
    int i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    return line.mid(i);
}

} // namespace

DbcSignalList parseDbcText(const QByteArray &text)
{
    QVector<std::shared_ptr<DbcSignal>> records;
    QHash<QString, SwitchLine> switches; // "<id> <signal>" -> its switch and values
    const QList<QByteArray> lines = splitLines(text);
    int i = 0;
    const int n = lines.size();
    while (i < n) {
        // Tools indent message lines too.
        const QByteArray line = leftTrimmed(lines[i++]);
        if (line.startsWith("BO_ ")) {
            const QStringList pieces = tokens(QString::fromLatin1(line));
            if (pieces.size() < 3 || pieces[0] != QLatin1String("BO_"))
                continue;
            const QString id = messageIdOf(pieces[1]);
            QString name = pieces[2];
            if (name.endsWith(QLatin1Char(':')))
                name.chop(1);
            while (i < n) {
                const QByteArray member = leftTrimmed(lines[i]);
                // A message ends at an empty line or where the next one starts.
                if (blankLine(member) || member.startsWith("BO_ "))
                    break;
                ++i;
                if (member.startsWith("SG_")) {
                    auto s = signalOf(member, id);
                    s->messageName = name;
                    records.append(s);
                }
            }
        } else if (line.startsWith("SG_MUL_VAL_ ")) {
            // Extended multiplexing names each signal's switch and the
            // switch's values at which the signal is present.
            const QString text = QString::fromLatin1(line).simplified();
            const QStringList t = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (t.size() < 4)
                continue;
            SwitchLine &entry = switches[messageIdOf(t[1]) + QLatin1Char(' ') + t[2]];
            // A second line for the same switch adds its values.
            if (entry.switchName != t[3]) {
                entry.switchName = t[3];
                entry.ranges.clear();
            }
            int at = 0;
            for (int k = 0; k < 4; ++k)
                at = text.indexOf(QLatin1Char(' '), at) + 1;
            if (t.size() > 4 && at > 0)
                entry.ranges += rangesOf(text.mid(at));
        } else if (line.contains("SIG_VALTYPE_")) {
            const QStringList t = tokens(QString::fromLatin1(line));
            if (t.size() < 5)
                continue;
            const bool single = t[4].startsWith('1'), dbl = t[4].startsWith('2');
            if (!single && !dbl)
                continue;
            // The signal is named: only that one changes, not the message's first.
            const QString id = messageIdOf(t[1]);
            for (const auto &s : records) {
                if (s->messageId == id && s->name == t[2]) {
                    s->isFloat = single;
                    s->isDouble = dbl;
                    break;
                }
            }
        }
    }
    // A multiplexed signal's page is the value of its message's multiplexer
    // ("M"), wherever the message puts it.
    QHash<QString, std::shared_ptr<const DbcSignal>> multiplexers;
    for (const auto &s : records)
        if (s->multiplexValue.isEmpty() && !s->startBit.isEmpty() && !multiplexers.contains(s->messageId))
            multiplexers.insert(s->messageId, s);
    QHash<QString, std::shared_ptr<const DbcSignal>> byName; // "<id> <signal>"
    if (!switches.isEmpty())
        for (const auto &s : records)
            byName.insert(s->messageId + QLatin1Char(' ') + s->name, s);
    for (const auto &s : records)
        if (!s->multiplexValue.isEmpty() && s->multiplexValue != QLatin1String("-"))
            s->multiplexer = multiplexers.value(s->messageId);
    // The switches the file's lines name, each checked against the chain it
    // would close: lines that make a loop are not followed.
    for (const auto &s : records) {
        if (s->multiplexValue.isEmpty() || s->multiplexValue == QLatin1String("-"))
            continue;
        const auto named = switches.constFind(s->messageId + QLatin1Char(' ') + s->name);
        if (named == switches.constEnd())
            continue;
        const auto mux = byName.value(s->messageId + QLatin1Char(' ') + named->switchName);
        if (!mux || mux == s || mux->startBit.isEmpty())
            continue;
        bool loop = false;
        for (const DbcSignal *up = mux.get(); up && !loop; up = up->multiplexer.get())
            loop = up == s.get();
        if (loop)
            continue;
        s->multiplexer = mux;
        s->multiplexRanges = named->ranges;
    }
    DbcSignalList out;
    out.reserve(records.size());
    for (auto &r : records)
        out.append(r);
    return out;
}

bool readDbcFile(const QString &path, DbcSignalList &list)
{
    QFile f(platform::nativePath(path));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return false;
    list = parseDbcText(text);
    return true;
}

} // namespace can
