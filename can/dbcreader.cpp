#include "can/dbcreader.h"

#include "core/textlines.h"
#include "platform/paths.h"
#include "store/filestore.h"

#include <QFile>
#include <QHash>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace can {

namespace {

using Bytes = std::string_view;

bool startsWith(Bytes s, Bytes prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

// True when nothing but blanks, tabs, CR and LF remains.
bool blankLine(Bytes line)
{
    for (char c : line)
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r')
            return false;
    return true;
}

// A line without its leading blanks and tabs.
Bytes leftTrimmed(Bytes line)
{
    std::size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    return line.substr(i);
}

QString latin1(Bytes b)
{
    return QString::fromLatin1(b.data(), int(b.size()));
}

QStringList tokens(const QString &line)
{
    return line.simplified().split(' ', Qt::SkipEmptyParts);
}

// The white space QString::simplified takes out of a Latin-1 text; a table,
// since every byte of every signal line is looked up.
struct SpaceTable
{
    bool space[256];
    constexpr SpaceTable() : space()
    {
        for (int c = 0; c < 256; ++c)
            space[c] = c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0;
    }
};
constexpr SpaceTable kSpaces;

inline bool latin1Space(unsigned char c)
{
    return kSpaces.space[c];
}

// QString::simplified on the bytes: runs of white space become one blank,
// none is left at either end.
void simplifyInto(Bytes line, std::string &out)
{
    // Written in place: a blank out stands for at least one in, so the line's
    // size is room enough, and a character appended at a time cost a check each.
    out.resize(line.size());
    char *const o = &out[0];
    std::size_t n = 0;
    bool blank = false;
    for (char c : line) {
        if (latin1Space(static_cast<unsigned char>(c))) {
            blank = n > 0;
            continue;
        }
        if (blank)
            o[n++] = ' ';
        blank = false;
        o[n++] = c;
    }
    out.resize(n);
}

// A message id of a "BO_" or "SIG_VALTYPE_" line: decimal, unsigned 32 bits
// (bit 31 marks a 29-bit id); 0 when it is no such number.
std::uint32_t messageNumber(Bytes text)
{
    std::uint32_t id = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), id);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size())
        id = 0;
    return id;
}

std::uint32_t messageNumber(const QString &text)
{
    const QByteArray b = text.toLatin1();
    return messageNumber(Bytes(b.constData(), std::size_t(b.size())));
}

QString messageIdText(std::uint32_t id)
{
    return QString::number(id, 16).toUpper();
}

QString messageIdOf(const QString &text)
{
    return messageIdText(messageNumber(text));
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

// The short texts that repeat from signal to signal (start bits, lengths,
// factors, offsets, units, multiplex values), each kept once: a file of a
// million signals would otherwise hold millions of copies of "1" and "0".
class SharedTexts
{
public:
    QString text(Bytes b)
    {
        m_key.assign(b.data(), b.size());
        const auto it = m_texts.find(m_key);
        if (it != m_texts.end())
            return it->second;
        const QString t = latin1(b);
        if (m_texts.size() < kMaxTexts)
            m_texts.emplace(m_key, t);
        return t;
    }
    QString multiplexValue(Bytes token)
    {
        m_key.assign(1, '\0');
        m_key.append(token.data(), token.size());
        const auto it = m_texts.find(m_key);
        if (it != m_texts.end())
            return it->second;
        const QString t = multiplexOf(latin1(token));
        if (m_texts.size() < kMaxTexts)
            m_texts.emplace(m_key, t);
        return t;
    }

private:
    // Texts that do not repeat need not fill the table.
    static constexpr std::size_t kMaxTexts = 1 << 16;
    std::unordered_map<std::string, QString> m_texts;
    std::string m_key;
};

using LayoutPtr = QSharedDataPointer<DbcSignal::Layout>;

// The layouts of the signals, each kept once (by the bytes it was read from):
// most signals of a file share theirs with many others.
class SharedLayouts
{
public:
    // The pieces of a signal line that make its layout; a piece the line
    // lacks (has... false) leaves its field's default.
    struct Pieces
    {
        Bytes multiplex, startBit, length, factor, offset, unit;
        bool hasMultiplex = false, hasLength = false, hasFactor = false, hasOffset = false, hasUnit = false;
        bool motorola = false, isSigned = true;
    };
    LayoutPtr layout(const Pieces &p)
    {
        // Written in place: appending the twelve pieces one by one cost more
        // than the rest of the key's work.
        const std::pair<bool, Bytes> pieces[] = {{p.hasMultiplex, p.multiplex}, {true, p.startBit},
                                                 {p.hasLength, p.length},       {p.hasFactor, p.factor},
                                                 {p.hasOffset, p.offset},       {p.hasUnit, p.unit}};
        std::size_t size = 2;
        for (const auto &piece : pieces)
            size += sizeof(std::uint32_t) + piece.second.size();
        m_key.resize(size);
        char *o = &m_key[0];
        for (const auto &piece : pieces) {
            const std::uint32_t n = piece.first ? std::uint32_t(piece.second.size()) : ~std::uint32_t(0);
            std::memcpy(o, &n, sizeof n);
            o += sizeof n;
            if (!piece.second.empty())
                std::memcpy(o, piece.second.data(), piece.second.size());
            o += piece.second.size();
        }
        o[0] = char(p.motorola);
        o[1] = char(p.isSigned);
        const auto it = m_layouts.find(m_key);
        if (it != m_layouts.end())
            return it->second;
        LayoutPtr l(new DbcSignal::Layout);
        l->multiplexValue = p.hasMultiplex ? m_texts.multiplexValue(p.multiplex) : QStringLiteral("-");
        l->startBit = m_texts.text(p.startBit);
        if (p.hasLength)
            l->length = m_texts.text(p.length);
        if (p.hasFactor)
            l->factor = m_texts.text(p.factor);
        if (p.hasOffset)
            l->offset = m_texts.text(p.offset);
        if (p.hasUnit)
            l->unit = m_texts.text(p.unit);
        l->motorola = p.motorola;
        l->isSigned = p.isSigned;
        if (m_layouts.size() < kMaxLayouts)
            m_layouts.emplace(m_key, l);
        return l;
    }
    // `layout` with the value type of a "SIG_VALTYPE_" line.
    LayoutPtr withValueType(const LayoutPtr &layout, bool single, bool dbl)
    {
        if (layout->isFloat == single && layout->isDouble == dbl)
            return layout;
        auto &variant = m_valueTypes[{layout.constData(), int(single) + 2 * int(dbl)}];
        if (!variant.second) {
            // The original stays in the entry: its address is the key.
            variant.first = layout;
            variant.second = layout;
            variant.second->isFloat = single;
            variant.second->isDouble = dbl;
        }
        return variant.second;
    }

private:
    static constexpr std::size_t kMaxLayouts = 1 << 16;
    std::unordered_map<std::string, LayoutPtr> m_layouts;
    std::map<std::pair<const DbcSignal::Layout *, int>, std::pair<LayoutPtr, LayoutPtr>> m_valueTypes;
    SharedTexts m_texts;
    std::string m_key;
};

// Fills `s` from a signal line.
void readSignal(Bytes raw, DbcSignal &s, SharedLayouts &layouts, std::string &line)
{
    // Fields are those of the simplified line, as the program always read them.
    simplifyInto(raw, line);
    const Bytes l(line);
    constexpr int kKept = 5;
    Bytes t[kKept];
    int count = 0;
    for (std::size_t at = 0; at < l.size(); ++count) {
        std::size_t blank = l.find(' ', at);
        if (blank == Bytes::npos)
            blank = l.size();
        if (count < kKept)
            t[count] = l.substr(at, blank - at);
        at = blank + 1;
    }
    if (count > 1)
        s.name = latin1(t[1]);
    if (count < 7)
        return;

    SharedLayouts::Pieces p;
    Bytes position;
    if (t[2].find_first_of("mM") != Bytes::npos) {
        p.hasMultiplex = true;
        p.multiplex = t[2];
        position = t[4];
    } else {
        position = t[3];
    }
    const std::size_t bar = position.find('|');
    const std::size_t at = position.find('@');
    p.startBit = bar == Bytes::npos ? position : position.substr(0, bar);
    if (bar != Bytes::npos) {
        p.hasLength = true;
        p.length = at != Bytes::npos && at > bar ? position.substr(bar + 1, at - bar - 1) : position.substr(bar + 1);
    }
    if (at != Bytes::npos) {
        const Bytes layout = position.substr(at + 1);
        p.motorola = startsWith(layout, "0");
        p.isSigned = layout.find('+') == Bytes::npos;
    }

    const std::size_t open = l.find('(');
    if (open != Bytes::npos) {
        std::size_t end = l.find(',', open + 1);
        const std::size_t nextOpen = l.find('(', open + 1);
        if (end == Bytes::npos || (nextOpen != Bytes::npos && nextOpen < end))
            end = nextOpen;
        p.hasFactor = true;
        p.factor = end == Bytes::npos ? l.substr(open + 1) : l.substr(open + 1, end - open - 1);
        if (end != Bytes::npos && l[end] == ',') {
            const std::size_t close = l.find(')', end + 1);
            if (close != Bytes::npos) {
                p.hasOffset = true;
                p.offset = l.substr(end + 1, close - end - 1);
            }
        }
    }
    const std::size_t quote = l.find('"');
    if (quote != Bytes::npos) {
        const std::size_t second = l.find('"', quote + 1);
        p.hasUnit = true;
        p.unit = second == Bytes::npos ? l.substr(quote + 1) : l.substr(quote + 1, second - quote - 1);
    }
    s.setLayout(layouts.layout(p));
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

// The lines of a DBC text, one at a time.
class DbcParser
{
public:
    void line(Bytes raw);
    DbcSignalList finish();

private:
    void messageLine(Bytes line);
    void switchLine(Bytes line);
    void valueTypeLine(Bytes line);
    DbcSignal &record(int i) { return const_cast<DbcSignal &>(*m_records[i]); }
    DbcSignal &newRecord();
    void giveOwners(std::vector<int> &group);

    // The records are made in chunks, not one allocation each: a record of
    // its own cost a control block and a heap block's overhead beside it.
    struct Chunk
    {
        std::vector<DbcSignal> records; // never beyond its first capacity
    };
    static constexpr std::size_t kChunk = 4096;
    std::vector<std::shared_ptr<Chunk>> m_chunks;
    std::vector<int> m_chunkStart; // the index of each chunk's first record
    // The list handed out, filled as the lines come (a second list of a
    // million pointers at the end cost 16 MB). Its pointers own nothing
    // until finish() gives them their owners; its records are made here,
    // not const, and filled in until then.
    DbcSignalList m_records;
    QHash<QString, SwitchLine> m_switches; // "<id> <signal>" -> its switch and values
    // Where the signals of each message id are among the records, in file
    // order (an id may have more than one block): a value type finds its
    // signal without a search through all.
    std::unordered_map<std::uint32_t, std::vector<std::pair<int, int>>> m_messages;
    std::pair<int, int> *m_block = nullptr; // of the message being read
    bool m_inMessage = false;
    QString m_id;
    QString m_name;
    SharedLayouts m_layouts;
    std::string m_simplified;
};

DbcSignal &DbcParser::newRecord()
{
    if (m_chunks.empty() || m_chunks.back()->records.size() == m_chunks.back()->records.capacity()) {
        // Small files get small chunks.
        auto chunk = std::make_shared<Chunk>();
        chunk->records.reserve(std::clamp<std::size_t>(std::size_t(m_records.size()), 16, kChunk));
        m_chunks.push_back(std::move(chunk));
        m_chunkStart.push_back(m_records.size());
    }
    auto &records = m_chunks.back()->records;
    records.emplace_back();
    m_records.append(DbcSignalPtr(DbcSignalPtr(), &records.back()));
    return records.back();
}

void DbcParser::line(Bytes raw)
{
    // Tools indent message lines too.
    const Bytes line = leftTrimmed(raw);
    if (m_inMessage) {
        // A message ends at an empty line or where the next one starts.
        if (!blankLine(line) && !startsWith(line, "BO_ ")) {
            if (startsWith(line, "SG_")) {
                DbcSignal &s = newRecord();
                s.messageId = m_id;
                s.messageName = m_name;
                readSignal(line, s, m_layouts, m_simplified);
                m_block->second = m_records.size();
            }
            return;
        }
        m_inMessage = false;
    }
    if (startsWith(line, "BO_ "))
        messageLine(line);
    else if (startsWith(line, "SG_MUL_VAL_ "))
        switchLine(line);
    else if (line.find("SIG_VALTYPE_") != Bytes::npos)
        valueTypeLine(line);
}

void DbcParser::messageLine(Bytes line)
{
    // The fields of the simplified line, as bytes: a list of texts for every
    // message cost a quarter of the reading's time.
    simplifyInto(line, m_simplified);
    const Bytes l(m_simplified);
    Bytes pieces[3];
    int count = 0;
    for (std::size_t at = 0; at < l.size() && count < 3; ++count) {
        std::size_t blank = l.find(' ', at);
        if (blank == Bytes::npos)
            blank = l.size();
        pieces[count] = l.substr(at, blank - at);
        at = blank + 1;
    }
    if (count < 3 || pieces[0] != "BO_")
        return;
    const std::uint32_t id = messageNumber(pieces[1]);
    m_id = messageIdText(id);
    Bytes name = pieces[2];
    if (!name.empty() && name.back() == ':')
        name.remove_suffix(1);
    m_name = latin1(name);
    auto &blocks = m_messages[id];
    blocks.emplace_back(int(m_records.size()), int(m_records.size()));
    m_block = &blocks.back();
    m_inMessage = true;
}

void DbcParser::switchLine(Bytes line)
{
    // Extended multiplexing names each signal's switch and the switch's
    // values at which the signal is present.
    const QString text = latin1(line).simplified();
    const QStringList t = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (t.size() < 4)
        return;
    SwitchLine &entry = m_switches[messageIdOf(t[1]) + QLatin1Char(' ') + t[2]];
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
}

void DbcParser::valueTypeLine(Bytes line)
{
    const QStringList t = tokens(latin1(line));
    if (t.size() < 5)
        return;
    const bool single = t[4].startsWith('1'), dbl = t[4].startsWith('2');
    if (!single && !dbl)
        return;
    // The signal is named: only that one changes, not the message's first;
    // the first of that name in the file where the id has it twice.
    const auto blocks = m_messages.find(messageNumber(t[1]));
    if (blocks == m_messages.end())
        return;
    for (const auto &block : blocks->second) {
        for (int i = block.first; i < block.second; ++i) {
            DbcSignal &s = record(i);
            if (s.name == t[2]) {
                s.setLayout(m_layouts.withValueType(s.layout(), single, dbl));
                return;
            }
        }
    }
}

int groupOf(std::vector<int> &group, int c)
{
    while (group[size_t(c)] != c)
        c = group[size_t(c)] = group[size_t(group[size_t(c)])];
    return c;
}

DbcSignalList DbcParser::finish()
{
    const auto &records = m_records;
    const auto &switches = m_switches;
    // Chunks whose records page one another share one owner: a record keeps
    // its switch alive as it keeps itself, and no owner refers to itself.
    std::vector<int> group(m_chunks.size());
    for (std::size_t c = 0; c < group.size(); ++c)
        group[c] = int(c);
    const auto chunkOf = [this](int i) {
        return int(std::upper_bound(m_chunkStart.begin(), m_chunkStart.end(), i) - m_chunkStart.begin()) - 1;
    };
    const auto setSwitch = [&](int i, int mux, QSharedDataPointer<DbcSignal::Switch> sw) {
        record(i).setSwitch(std::move(sw));
        group[size_t(groupOf(group, chunkOf(i)))] = groupOf(group, chunkOf(mux));
    };
    // A multiplexed signal's page is the value of its message's multiplexer
    // ("M"), wherever the message puts it.
    QHash<QString, int> multiplexers;
    for (int i = 0; i < records.size(); ++i) {
        const DbcSignal &s = *records[i];
        if (s.multiplexValue().isEmpty() && !s.startBit().isEmpty() && !multiplexers.contains(s.messageId))
            multiplexers.insert(s.messageId, i);
    }
    QHash<QString, int> byName; // "<id> <signal>"
    if (!switches.isEmpty())
        for (int i = 0; i < records.size(); ++i)
            byName.insert(records[i]->messageId + QLatin1Char(' ') + records[i]->name, i);
    QHash<int, QSharedDataPointer<DbcSignal::Switch>> pages; // of each multiplexer, shared by its signals
    for (int i = 0; i < records.size(); ++i) {
        const DbcSignal &s = *records[i];
        if (s.multiplexValue().isEmpty() || s.multiplexValue() == QLatin1String("-"))
            continue;
        const int mux = multiplexers.value(s.messageId, -1);
        if (mux < 0)
            continue;
        auto &page = pages[mux];
        if (!page) {
            page = new DbcSignal::Switch;
            page->multiplexer = records[mux];
        }
        setSwitch(i, mux, page);
    }
    // The switches the file's lines name, each checked against the chain it
    // would close: lines that make a loop are not followed.
    for (int i = 0; i < records.size(); ++i) {
        const DbcSignal &s = *records[i];
        if (s.multiplexValue().isEmpty() || s.multiplexValue() == QLatin1String("-"))
            continue;
        const auto named = switches.constFind(s.messageId + QLatin1Char(' ') + s.name);
        if (named == switches.constEnd())
            continue;
        const int muxIndex = byName.value(s.messageId + QLatin1Char(' ') + named->switchName, -1);
        const DbcSignal *mux = muxIndex < 0 ? nullptr : records[muxIndex].get();
        if (!mux || mux == &s || mux->startBit().isEmpty())
            continue;
        bool loop = false;
        for (const DbcSignal *up = mux; up && !loop; up = up->multiplexer().get())
            loop = up == &s;
        if (loop)
            continue;
        QSharedDataPointer<DbcSignal::Switch> sw(new DbcSignal::Switch);
        sw->multiplexer = records[muxIndex];
        sw->ranges = named->ranges;
        setSwitch(i, muxIndex, std::move(sw));
    }
    giveOwners(group);
    DbcSignalList out;
    out.swap(m_records);
    return out;
}

// Every record's pointer gets its owner: its chunk, or the chunks of its
// group together. The switches keep the pointers they were given, which own
// nothing: a record's owner holds its switch too.
void DbcParser::giveOwners(std::vector<int> &group)
{
    std::vector<int> size(m_chunks.size(), 0);
    for (std::size_t c = 0; c < m_chunks.size(); ++c)
        ++size[size_t(groupOf(group, int(c)))];
    std::unordered_map<int, std::shared_ptr<std::vector<std::shared_ptr<Chunk>>>> together;
    for (std::size_t c = 0; c < m_chunks.size(); ++c) {
        const int root = groupOf(group, int(c));
        std::shared_ptr<void> owner = m_chunks[c];
        if (size[size_t(root)] > 1) {
            auto &chunks = together[root];
            if (!chunks)
                chunks = std::make_shared<std::vector<std::shared_ptr<Chunk>>>();
            chunks->push_back(m_chunks[c]);
            owner = chunks;
        }
        const int end = c + 1 < m_chunks.size() ? m_chunkStart[c + 1] : m_records.size();
        for (int i = m_chunkStart[c]; i < end; ++i)
            m_records[i] = DbcSignalPtr(owner, m_records[i].get());
    }
    m_chunks.clear();
}

} // namespace

DbcSignalList parseDbcText(const QByteArray &text)
{
    DbcParser parser;
    forEachTextLine(text, [&](const char *line, int length) { parser.line(Bytes(line, std::size_t(length))); });
    return parser.finish();
}

bool readDbcFile(const QString &path, DbcSignalList &list, const DbcReadProgress &progress)
{
    // A file the user chose: a link there is followed, a pipe refused.
    const std::unique_ptr<QFile> file
        = store::openFile(platform::nativePath(path), store::Reach::UsersFile);
    if (!file)
        return false;
    QFile &f = *file;
    const qint64 size = f.size();
    qint64 done = 0;
    // A piece at a time, each up to its last line end: the whole file beside
    // its signals was a sixth of the peak memory.
    constexpr int kPiece = 1 << 20;
    DbcParser parser;
    QByteArray buffer;
    bool atStart = true;
    for (bool end = false; !end;) {
        const int kept = buffer.size();
        buffer.resize(kept + kPiece);
        const qint64 got = f.read(buffer.data() + kept, kPiece);
        if (got < 0 || f.error() != QFileDevice::NoError)
            return false;
        buffer.resize(kept + int(got));
        end = got == 0;
        done += got;
        // The size may have changed since: never more than all, nor all before the end.
        if (progress && !end && !progress(std::min(done, std::max<qint64>(size - 1, 0)), size))
            return false;
        if (atStart && (buffer.size() >= 3 || end)) {
            atStart = false;
            if (buffer.startsWith("\xEF\xBB\xBF"))
                buffer.remove(0, 3);
        }
        const int last = atStart ? 0 : end ? buffer.size() : buffer.lastIndexOf('\n') + 1;
        if (last == 0)
            continue;
        forEachLineOf(buffer.constData(), last,
                      [&](const char *line, int length) { parser.line(Bytes(line, std::size_t(length))); });
        buffer.remove(0, last);
    }
    DbcSignalList read = parser.finish();
    if (progress && !progress(size, size))
        return false;
    list.swap(read);
    return true;
}

} // namespace can
