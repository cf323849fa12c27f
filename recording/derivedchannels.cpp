/*
 * Adds derived channels to a recording folder. It reads "Dict.lib" and "Record.dat", numbers the
 * new channels above every number used in the index, the dictionary or the folder's part-file
 * names, and writes each record's samples through a ChannelWriter. "Record.dat" is rewritten only
 * once, at the end, with the new channel-list lines and the appended sections. Both texts are read
 * before anything is written, so the fail lambda in run can remove new part files and put back the
 * "Dict.lib" text it read at the start.
 */
#include "recording/derivedchannels.h"

#include "platform/latin1file.h"
#include "recording/channelwriter.h"
#include "recording/foldernames.h"
#include "recording/wholefile.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <string_view>

namespace recording {

namespace {

// Starting "smallest" value, so any positive time 2 below it is taken.
constexpr double kNoTime = 9999999999.0;

// Skips leading blanks only and ignores trailing text: " 12.5\tx" gives 12.5. A leading '+' fails,
// since from_chars does not accept it.
bool parseDouble(std::string_view s, double &v)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    return r.ec == std::errc() && r.ptr != s.data();
}

// Decimal digits at the start of s; -1 when there are none.
int leadingNumber(const QByteArray &s, int from)
{
    int v = -1;
    for (int i = from; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        // Gives up before another digit could overflow int: a tenth digit after 999999999 returns
        // -1, so such a number counts as none.
        if (v > 100000000)
            return -1;
        v = (v < 0 ? 0 : v * 10) + (s[i] - '0');
    }
    return v;
}

} // namespace

EarliestTimes findEarliestTimes(const QByteArray &dictText)
{
    EarliestTimes best;
    double smallest = kNoTime;
    for (const QByteArray &line : splitRecordLines(dictText)) {
        const int first = line.indexOf('\t');
        const int last = line.lastIndexOf('\t');
        // A line needs at least two tabs. Time 2 is the text between the first and last tab;
        // parseDouble stops at any tab inside it, so only field 2 is read.
        if (first < 0 || last <= first)
            continue;
        const std::string_view time2Text(line.constData() + first + 1, std::size_t(last - first - 1));
        const std::string_view time1Text(line.constData() + last + 1, std::size_t(line.size() - last - 1));
        double t2 = 0, t1 = 0;
        if (!parseDouble(time2Text, t2) || !parseDouble(time1Text, t1))
            continue;
        // Strict "<", so on equal times the first line keeps its time 1.
        if (t2 > 0 && t2 < smallest) {
            smallest = t2;
            best.found = true;
            best.time2 = t2;
            best.time1 = t1;
        }
    }
    return best;
}

QList<QByteArray> splitRecordLines(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    // Text ending in '\n' leaves a trailing empty piece; dropping it keeps the blank line that
    // ends the "[Channel]" list from being taken for an empty last line. Empty text gives an empty
    // list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    return lines;
}

int highestChannelNumber(const QList<QByteArray> &lines)
{
    int highest = 0;
    for (const QByteArray &line : lines) {
        int n = -1;
        if (line.startsWith("[CHANNEL_")) {
            // "[CHANNEL_" is 9 characters, so the digits start at 9. A failed parse gives -1,
            // which never lowers highest, since it starts at 0.
            n = leadingNumber(line, 9);
        } else if (line.startsWith("CH") && line.indexOf('=') > 2) {
            // For "CH12=CHANNEL_14" the key gives 12 and the value 14, so 14 counts.
            n = leadingNumber(line, 2);
            const int value = line.indexOf("=CHANNEL_");
            if (value > 0)
                n = std::max(n, leadingNumber(line, value + 9));
        }
        highest = std::max(highest, n);
    }
    return highest;
}

int highestPartFileChannel(const QByteArray &dictText, const QStringList &folderFiles)
{
    int highest = 0;
    recfolder::PartFileName part;
    for (const QByteArray &line : splitRecordLines(dictText)) {
        const int tab = line.indexOf('\t');
        // The part name is the text before the first tab, or the whole line when it has no tab.
        if (recfolder::parsePartFileName(line.left(tab < 0 ? line.size() : tab).toStdString(), &part))
            highest = std::max(highest, part.channel);
    }
    for (const QString &name : folderFiles) {
        const QByteArray bytes = name.toLatin1();
        if (recfolder::parsePartFileName(std::string(bytes.constData(), size_t(bytes.size())), &part))
            highest = std::max(highest, part.channel);
    }
    return highest;
}

bool insertChannelListLines(QList<QByteArray> &lines, const std::vector<int> &numbers)
{
    // Only the first exact, case-sensitive "[Channel]" line counts.
    const int header = lines.indexOf(QByteArray("[Channel]"));
    if (header < 0)
        return false;
    int end = -1;
    for (int i = header; i < lines.size(); ++i) {
        if (lines[i].isEmpty()) {
            end = i;
            break;
        }
    }
    // Without a blank line after the header, nothing is inserted.
    if (end < 0)
        return false;
    for (int n : numbers) {
        const QByteArray num = QByteArray::number(n);
        // "end++" keeps the numbers in the given order: for 7 and 8, "CH7=CHANNEL_7" then
        // "CH8=CHANNEL_8", then the blank line.
        lines.insert(end++, "CH" + num + "=CHANNEL_" + num);
    }
    return true;
}

std::string safeFileUnit(const std::string &unit)
{
    std::string s = unit;
    for (char &c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Bytes 0x80 and above stay as they are.
        if (u < 0x20 || u == 0x7F || c == '/' || c == '\\')
            c = '_';
    }
    // Any ".." turns every dot into '_': "m..s" becomes "m__s", while "1.5" keeps its dot.
    if (s.find("..") != std::string::npos)
        for (char &c : s)
            if (c == '.')
                c = '_';
    return s;
}

namespace {

std::string latin1(const QString &s)
{
    const QByteArray b = s.toLatin1();
    return std::string(b.constData(), std::size_t(b.size()));
}

QString filePath(const std::string &folder, const char *name)
{
    return QFile::decodeName(platform::encodeLatin1Path(joinFolder(folder, name)).c_str());
}

bool readWhole(const std::string &folder, const char *name, QByteArray &text)
{
    return readWholeFile(filePath(folder, name), &text);
}

QString folderPath(const std::string &folder)
{
    return QFile::decodeName(platform::encodeLatin1Path(folder).c_str());
}

QStringList partFilesIn(const std::string &folder)
{
    // Hidden files are listed too, so a hidden part file still takes its number.
    return QDir(folderPath(folder)).entryList({QStringLiteral("CHANNEL_*")}, QDir::Files | QDir::Hidden);
}

// Removes the part files of the given channels; false when one stays.
bool removePartFiles(const std::string &folder, const std::vector<int> &numbers)
{
    bool ok = true;
    const QDir dir(folderPath(folder));
    recfolder::PartFileName part;
    for (const QString &name : partFilesIn(folder)) {
        const QByteArray bytes = name.toLatin1();
        if (!recfolder::parsePartFileName(std::string(bytes.constData(), size_t(bytes.size())), &part))
            continue;
        if (std::find(numbers.begin(), numbers.end(), part.channel) == numbers.end())
            continue;
        // remove comes first, so every matching file is tried even after one removal has failed.
        ok = QFile::remove(dir.filePath(name)) && ok;
    }
    return ok;
}

} // namespace

DerivedChannelsResult DerivedChannelsJob::run(const std::string &folder,
                                              const std::vector<FunctionChannelRecord> &records, bool named)
{
    DerivedChannelsResult result;
    bool writing = false;
    QByteArray dictText, recordText;
    auto fail = [&](const char *what) {
        result.ok = false;
        result.error = QString::fromLatin1(what);
        m_out.closeChannelWriters();
        // writing is set just before the first writer; an earlier failure has changed nothing on
        // disk.
        if (writing) {
            // A retry would list the same parts twice: take back what was added.
            if (!removePartFiles(folder, result.numbers))
                result.error += QStringLiteral("; a new part file could not be removed");
            QByteArray now;
            // "Dict.lib" is rewritten only when it cannot be read or differs from the text read at
            // the start.
            if ((!readWhole(folder, kDictFileName, now) || now != dictText)
                && !replaceWholeFile(filePath(folder, kDictFileName), dictText))
                result.error += QStringLiteral("; Dict.lib could not be restored");
        }
        return result;
    };

    if (!readWhole(folder, kDictFileName, dictText))
        return fail("Dict.lib cannot be read");
    const EarliestTimes earliest = findEarliestTimes(dictText);
    if (!earliest.found)
        return fail("Dict.lib holds no sample time");
    if (!readWhole(folder, kRecordFileName, recordText))
        return fail("Record.dat cannot be read");
    QList<QByteArray> lines = splitRecordLines(recordText);

    // With 5 as the highest number and three records, the new numbers are 6, 7 and 8.
    const int base = std::max(highestChannelNumber(lines), highestPartFileChannel(dictText, partFilesIn(folder)));
    for (std::size_t j = 0; j < records.size(); ++j)
        result.numbers.push_back(base + int(j) + 1);
    if (!insertChannelListLines(lines, result.numbers))
        return fail("Record.dat has no channel list");
    // Checked before any part file is made, so this failure needs no rollback.
    if (!m_out.dictLib().isOpen())
        return fail("Dict.lib cannot be written");

    std::int64_t total = 0;
    for (const FunctionChannelRecord &r : records)
        total += std::int64_t(std::min(r.times.size(), r.values.size()));
    // Progress is reported about a thousand times over all samples, each value capped to int.
    const std::int64_t step = total / 1000;
    std::int64_t sinceReport = 0;
    int reports = 0;

    std::string sections;
    writing = true;
    for (std::size_t j = 0; j < records.size(); ++j) {
        const FunctionChannelRecord &r = records[j];
        const int number = result.numbers[j];
        std::string name = latin1(r.name);
        // The name goes into a section of the index, so its control bytes are replaced.
        replaceControlBytes(name);
        const std::string unit = safeFileUnit(latin1(r.unit));

        ChannelWriter writer(number, folder, unit, &m_out.dictLib(), named);
        bool failed = false;
        // Extra entries in the longer of times and values are ignored.
        const std::size_t count = std::min(r.times.size(), r.values.size());
        double time1 = 0;
        for (std::size_t k = 0; k < count; ++k) {
            if (sinceReport > step) {
                ++reports;
                if (onProgress)
                    onProgress(int(std::min<std::int64_t>(std::int64_t(reports) * step, INT32_MAX)),
                               int(std::min<std::int64_t>(total, INT32_MAX)));
                sinceReport = 0;
            }
            ++sinceReport;
            // Lined up with the recording: its earliest time 2 is its earliest time 1.
            time1 = k == 0 ? earliest.time1 + (r.times[0] - earliest.time2) : time1 + (r.times[k] - r.times[k - 1]);
            if (writer.addSample(time1, r.times[k], r.values[k], -1, false) != 0) {
                failed = true;
                break;
            }
        }
        // close runs first, so the writer is closed even when a sample failed.
        if (!writer.close() || failed)
            return fail("a part file cannot be written");
        result.skippedSamples += writer.skippedSamples();
        // Skipped samples count in count but not as written.
        result.samplesWritten += std::int64_t(count) - writer.skippedSamples();

        if (onIndexProgress)
            onIndexProgress(int(j * 100 / records.size()), 100);
        appendChannelSections(sections, sectionName(number), name, unit, writer.levelLines());
    }
    // "Dict.lib" must be closed without error before the index names the new channels.
    if (!m_out.closeChannelWriters())
        return fail("Dict.lib cannot be written");

    QByteArray text;
    for (const QByteArray &line : lines) {
        text += line;
        // Every line gets kLineEnd, so mixed LF and CR LF ends come out the same.
        text += kLineEnd;
    }
    text.append(sections.data(), int(sections.size()));

    // Written last: every earlier failure leaves "Record.dat" untouched.
    if (!replaceWholeFile(filePath(folder, kRecordFileName), text))
        return fail("Record.dat cannot be written");
    result.ok = true;
    return result;
}

} // namespace recording
