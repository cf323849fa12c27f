#include "recording/import/derivedchannels.h"

#include "core/textlines.h"
#include "recording/format/fixedformat.h"
#include "recording/format/partline.h"
#include "recording/output/channelwriter.h"
#include "recording/output/indexcommit.h"
#include "recording/format/foldernames.h"
#include "recording/format/latin1text.h"
#include "store/filestore.h"

#include <QDir>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

namespace recording {

namespace {

constexpr double kNoTime = 9999999999.0;

// Decimal digits at the start of s; -1 when there are none.
int leadingNumber(const QByteArray &s, int from)
{
    int v = -1;
    for (int i = from; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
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
        DictLine read;
        if (!readDictLine(line.constData(), line.constData() + line.size(), &read))
            continue;
        const double t2 = read.time2;
        const double t1 = read.time1;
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
    // Record.dat is written back from its lines: a byte-order mark of its own
    // stays on the first line (splitTextLines drops only the one put in front).
    static const QByteArray bom("\xEF\xBB\xBF");
    return splitTextLines(text.startsWith(bom) ? bom + text : text);
}

int highestChannelNumber(const QList<QByteArray> &lines)
{
    int highest = 0;
    for (const QByteArray &line : lines) {
        int n = -1;
        if (line.startsWith("[CHANNEL_")) {
            n = leadingNumber(line, 9);
        } else if (line.startsWith("CH") && line.indexOf('=') > 2) {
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
        if (recfolder::parsePartFileName(line.left(tab < 0 ? line.size() : tab).toStdString(), &part))
            highest = std::max(highest, part.channel);
    }
    for (const QString &name : folderFiles) {
        std::string text;
        if (recordingName(name, &text) && recfolder::parsePartFileName(text, &part))
            highest = std::max(highest, part.channel);
    }
    return highest;
}

bool insertChannelListLines(QList<QByteArray> &lines, const std::vector<int> &numbers)
{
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
    if (end < 0)
        return false;
    for (int n : numbers) {
        const QByteArray num = QByteArray::number(n);
        lines.insert(end++, "CH" + num + "=CHANNEL_" + num);
    }
    return true;
}

std::string safeFileUnit(const std::string &unit)
{
    std::string s = unit;
    for (char &c : s) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '/' || c == '\\')
            c = '_';
    }
    if (s.find("..") != std::string::npos)
        for (char &c : s)
            if (c == '.')
                c = '_';
    return s;
}

namespace {

// Names and units are checked in begin(): nothing here turns into "?".
std::string latin1(const QString &s)
{
    const QByteArray b = s.toLatin1();
    return std::string(b.constData(), std::size_t(b.size()));
}

QString filePath(const RecordingFolder &folder, const char *name)
{
    return QDir(folder.path()).filePath(QLatin1String(name));
}

bool readWhole(const RecordingFolder &folder, const char *name, QByteArray &text)
{
    return store::readWhole(filePath(folder, name), &text, store::Reach::OwnFile);
}

QStringList partFilesIn(const RecordingFolder &folder)
{
    return QDir(folder.path()).entryList({QStringLiteral("CHANNEL_*")}, QDir::Files | QDir::Hidden);
}

// Removes the part files of the given channels; false when one stays.
bool removePartFiles(const RecordingFolder &folder, const std::vector<int> &numbers)
{
    bool ok = true;
    const QDir dir(folder.path());
    recfolder::PartFileName part;
    for (const QString &name : partFilesIn(folder)) {
        std::string text;
        if (!recordingName(name, &text) || !recfolder::parsePartFileName(text, &part))
            continue;
        if (std::find(numbers.begin(), numbers.end(), part.channel) == numbers.end())
            continue;
        ok = store::removeEntry(dir.filePath(name)) && ok;
    }
    return ok;
}

} // namespace

namespace {

constexpr std::size_t kDefaultChunkSamples = 16384;
std::size_t s_chunkSamples = kDefaultChunkSamples;
// Chunks a channel may have on their way (8 MiB of samples): enough to ride
// out a slow write or a thread that loses its core for a while on a busy
// machine, little enough to hold next to nothing.
constexpr std::size_t kChunksAhead = 32;

} // namespace

// A chunk's samples lined up and formatted: what the channel's writer adds.
struct DerivedChannelsWriter::Run
{
    // Plain arrays, made once and reused: nothing is cleared or filled ahead.
    std::unique_ptr<ChannelLineTimes[]> times;    // of every sample of the chunk
    std::unique_ptr<ChannelLineSample[]> samples; // of the writable ones
    std::size_t room = 0;    // samples the two have room for
    std::size_t count = 0;   // of the chunk (0: nothing to write)
    std::size_t written = 0; // writable samples
    std::unique_ptr<char[]> text;
    std::size_t capacity = 0;

    ChannelLineTimes *timesFor(std::size_t n)
    {
        if (room < n) {
            times.reset(new ChannelLineTimes[n]);
            samples.reset(new ChannelLineSample[n]);
            room = n;
        }
        count = n;
        return times.get();
    }
    // The chunk's lines, lined up into timesFor().
    void format(const Chunk &chunk)
    {
        const std::size_t n = count;
        if (capacity < kMaxLineChars)
            grow(n * 64 + kMaxLineChars);
        std::size_t length = 0, w = 0;
        const double *v = chunk.values.get();
        // The times step on from line to line: their leading digits are copied.
        ChannelLineFormatter lines;
        for (std::size_t k = 0; k < n; ++k) {
            const double t1 = times[k].time1, t2 = times[k].time2;
            if (!ChannelWriter::isWritableSample(t1, t2, v[k]))
                continue;
            if (capacity - length < std::size_t(kMaxLineChars))
                grow(2 * capacity, length);
            char *end = lines.line(text.get() + length, t1, t2, v[k], -1, false);
            length = std::size_t(end - text.get());
            // Field by field: a whole sample made aside and copied cost a
            // stall on every line.
            ChannelLineSample &s = samples[w++];
            s.value = v[k];
            s.rangeCode = -1;
            s.time = std::uint32_t(k);
            s.index = std::uint32_t(k);
            s.lineEnd = std::uint32_t(length);
        }
        written = w;
    }
    void grow(std::size_t bytes, std::size_t keep = 0)
    {
        std::unique_ptr<char[]> bigger(new char[bytes]);
        if (keep)
            std::memcpy(bigger.get(), text.get(), keep);
        text = std::move(bigger);
        capacity = bytes;
    }
};

// On cache lines of its own: each lane is written on a thread of its own.
struct alignas(64) DerivedChannelsWriter::Lane
{
    DerivedChannelLabel label;
    std::string unit; // as it goes into file names
    int provisional = 0;
    int number = 0;
    std::unique_ptr<ChannelWriter> writer;
    DictLineCollector collector;
    bool failed = false;
    bool closed = false;
    std::vector<std::int64_t> levelLines;
    std::int64_t skipped = 0;

    // Lined up by one thread at a time, chunk after chunk.
    alignas(64) std::int64_t samples = 0;
    double time1 = 0.0;
    double previous = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;

    std::unique_ptr<Chunk> fill; // made at begin()
    std::thread thread;
    Run run; // the chunk being written, its buffers kept from chunk to chunk
    // Under the writer's mutex: its thread waits for its next chunk, the
    // producer for room.
    std::condition_variable ready, room;
    std::deque<std::unique_ptr<Chunk>> queue; // handed over, not written yet
    std::vector<std::unique_ptr<Chunk>> spare;
    std::uint64_t handed = 0, written = 0;    // chunks
};

std::vector<DerivedChannelLabel> DerivedTarget::labels(const QString &unit, int (&channelOfPart)[3]) const
{
    std::vector<DerivedChannelLabel> result;
    for (int &c : channelOfPart)
        c = -1;
    for (const DerivedPartChannel &c : channels) {
        if (c.part < 0 || c.part > 2 || channelOfPart[c.part] >= 0)
            continue;
        channelOfPart[c.part] = int(result.size());
        result.push_back({unit, c.name});
    }
    return result;
}

void DerivedChannelsWriter::setChunkSamples(std::size_t samples)
{
    s_chunkSamples = samples ? samples : kDefaultChunkSamples;
}

DerivedChannelsWriter::DerivedChannelsWriter() : m_chunkSamples(s_chunkSamples)
{
}

DerivedChannelsWriter::~DerivedChannelsWriter()
{
    if (m_begun && !m_done)
        rollback();
    stopLanes();
}

bool DerivedChannelsWriter::fail(const QString &what)
{
    if (m_error.isEmpty())
        m_error = what;
    return false;
}

bool DerivedChannelsWriter::begin(const RecordingFolder &folder, const std::vector<DerivedChannelLabel> &channels,
                                  bool named)
{
    m_folder = folder;
    m_named = named;
    m_chunkSamples = s_chunkSamples;
    // No folder would be the working directory.
    if (folder.isEmpty())
        return fail(QStringLiteral("Dict.lib cannot be read"));
    // The dialogs refuse such a name where it is typed; a caller that did
    // not ask must not get a "?" in the recording's index.
    for (const DerivedChannelLabel &c : channels) {
        for (const QString &text : {c.name, c.unit}) {
            const QString refusal = latin1RefusalText(text);
            if (!refusal.isEmpty())
                return fail(refusal);
        }
    }
    // Two jobs adding channels at once would take the same numbers and the
    // later index would drop the earlier job's channels.
    if (m_hold.take(folder.path()) == RecordingHold::Busy) {
        m_busy = true;
        return fail(QStringLiteral("another job is changing the recording"));
    }
    // Channels added beside half of two recordings would belong to neither.
    if (m_hold.unsettled())
        return fail(QStringLiteral("a change to the recording was interrupted and could not be settled"));
    // Nothing is written through a link that may lead out of the folder.
    m_unplain = unplainRecordingFiles(folder.path());
    if (!m_unplain.isEmpty())
        return fail(m_unplain.join(QStringLiteral(", ")) + QStringLiteral(": not a plain file of the recording"));
    if (!readWhole(folder, kDictFileName, m_dictText))
        return fail(QStringLiteral("Dict.lib cannot be read"));
    const EarliestTimes earliest = findEarliestTimes(m_dictText);
    if (!earliest.found)
        return fail(QStringLiteral("Dict.lib holds no sample time"));
    m_earliestTime1 = earliest.time1;
    m_earliestTime2 = earliest.time2;
    QByteArray recordText;
    if (!readWhole(folder, kRecordFileName, recordText))
        return fail(QStringLiteral("Record.dat cannot be read"));
    m_recordLines = splitRecordLines(recordText);
    m_base = std::max(highestChannelNumber(m_recordLines),
                      highestPartFileChannel(m_dictText, partFilesIn(folder)));
    std::vector<int> numbers;
    for (std::size_t j = 0; j < channels.size(); ++j)
        numbers.push_back(m_base + int(j) + 1);
    QList<QByteArray> probe = m_recordLines;
    if (!insertChannelListLines(probe, numbers))
        return fail(QStringLiteral("Record.dat has no channel list"));
    {
        OutputFile dict;
        if (!dict.open(joinFolder(folder.path(), kDictFileName), true) || !dict.close())
            return fail(QStringLiteral("Dict.lib cannot be written"));
    }
    for (std::size_t j = 0; j < channels.size(); ++j) {
        std::unique_ptr<Lane> lane(new Lane);
        lane->label = channels[j];
        lane->unit = safeFileUnit(latin1(channels[j].unit));
        lane->provisional = numbers[j];
        lane->fill.reset(new Chunk(m_chunkSamples));
        m_fill.push_back(lane->fill.get());
        m_lanes.push_back(std::move(lane));
    }
    m_begun = true;
    if (m_threaded) {
        for (auto &lane : m_lanes) {
            Lane *l = lane.get();
            l->thread = std::thread([this, l] { runLane(*l); });
        }
    }
    return true;
}

void DerivedChannelsWriter::setName(int channel, const QString &name)
{
    if (channel < 0 || std::size_t(channel) >= m_lanes.size())
        return;
    // Kept from the index: commit refuses the job when it is set.
    const QString refusal = latin1RefusalText(name);
    if (!refusal.isEmpty()) {
        fail(refusal);
        m_unstorableName = true;
        return;
    }
    m_lanes[std::size_t(channel)]->label.name = name;
}

void DerivedChannelsWriter::openLane(Lane &lane)
{
    if (lane.writer || lane.failed)
        return;
    lane.writer.reset(
        new ChannelWriter(lane.provisional, m_folder.path(), lane.unit, nullptr, m_named, &lane.collector));
    lane.writer->setWriteBack(&m_writeBack);
    if (!lane.writer->isOpen()) {
        lane.failed = true;
        m_failed = true;
    }
}

void DerivedChannelsWriter::open(int channel)
{
    openLane(*m_lanes[std::size_t(channel)]);
}

void DerivedChannelsWriter::lineUp(Lane &lane, const Chunk &chunk, ChannelLineTimes *times)
{
    const std::size_t n = chunk.size;
    if (n == 0)
        return;
    const double *t = chunk.times.get();
    const double *v = chunk.values.get();
    std::size_t k = 0;
    if (lane.samples == 0) {
        // Lined up with the recording: its earliest time 2 is its earliest time 1.
        lane.time1 = m_earliestTime1 + (t[0] - m_earliestTime2);
        lane.minimum = lane.maximum = v[0];
        lane.previous = t[0];
        times[0] = ChannelLineTimes{lane.time1, t[0], false};
        k = 1;
    }
    double time1 = lane.time1, previous = lane.previous, minimum = lane.minimum, maximum = lane.maximum;
    for (; k < n; ++k) {
        time1 = time1 + (t[k] - previous);
        previous = t[k];
        if (v[k] < minimum)
            minimum = v[k];
        if (v[k] > maximum)
            maximum = v[k];
        times[k] = ChannelLineTimes{time1, t[k], false};
    }
    lane.time1 = time1;
    lane.previous = previous;
    lane.minimum = minimum;
    lane.maximum = maximum;
    lane.samples += std::int64_t(n);
}

void DerivedChannelsWriter::write(Lane &lane, const Chunk &chunk)
{
    const std::size_t n = chunk.size;
    if (n == 0 || lane.failed)
        return;
    openLane(lane);
    if (lane.failed)
        return;
    m_times.resize(n);
    lineUp(lane, chunk, m_times.data());
    ChannelWriter &writer = *lane.writer;
    const double *v = chunk.values.get();
    for (std::size_t k = 0; k < n && !lane.failed; ++k) {
        if (writer.addSample(m_times[k].time1, m_times[k].time2, v[k], -1, false) != 0)
            lane.failed = true;
    }
    if (lane.failed)
        m_failed = true;
}

void DerivedChannelsWriter::writeRun(Lane &lane, const Run &run)
{
    if (run.count == 0 || lane.failed)
        return;
    openLane(lane);
    if (lane.failed)
        return;
    lane.skipped += std::int64_t(run.count - run.written);
    if (run.written == 0)
        return;
    ChannelLineRun lines;
    lines.samples = run.samples.get();
    lines.count = std::uint32_t(run.written);
    lines.times = run.times.get();
    lines.text = run.text.get();
    lines.setsOrder = false;
    if (lane.writer->addLines(lines) != 0) {
        lane.failed = true;
        m_failed = true;
    }
}

void DerivedChannelsWriter::closeLane(Lane &lane)
{
    if (lane.closed)
        return;
    lane.closed = true;
    if (!lane.writer)
        return;
    if (!lane.writer->close())
        lane.failed = true;
    lane.levelLines = lane.writer->levelLines();
    lane.skipped += lane.writer->skippedSamples();
    lane.writer.reset();
}

void DerivedChannelsWriter::runLane(Lane &lane)
{
    // Each channel's chunks are lined up, formatted and written here, in
    // order: lines formatted on another core cost more CPU in all than
    // formatting them where they are written, which matters more than a
    // faster job on a machine that has other work.
    Run &run = lane.run;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        lane.ready.wait(lock, [&] { return !lane.queue.empty() || m_closing; });
        if (lane.queue.empty())
            break;
        std::unique_ptr<Chunk> chunk = std::move(lane.queue.front());
        lane.queue.pop_front();
        lock.unlock();
        // After a failure anywhere everything is taken back: no more writing.
        if (!m_failed.load(std::memory_order_relaxed) && chunk->size > 0) {
            lineUp(lane, *chunk, run.timesFor(chunk->size));
            run.format(*chunk);
            writeRun(lane, run);
        }
        chunk->size = 0;
        lock.lock();
        lane.spare.push_back(std::move(chunk));
        ++lane.written;
        lane.room.notify_one();
    }
    lock.unlock();
    // The writer closes on this thread too: the coarser levels are written
    // at the close.
    closeLane(lane);
}

void DerivedChannelsWriter::handOver(int channel)
{
    Lane &lane = *m_lanes[std::size_t(channel)];
    core::fenceStreamed();
    if (!lane.thread.joinable()) {
        // Sample by sample, each line formatted for itself: what the threads'
        // lines are checked against.
        write(lane, *lane.fill);
        lane.fill->size = 0;
        return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    lane.room.wait(lock, [&lane] { return lane.handed - lane.written < kChunksAhead; });
    lane.queue.push_back(std::move(lane.fill));
    ++lane.handed;
    if (!lane.spare.empty()) {
        lane.fill = std::move(lane.spare.back());
        lane.spare.pop_back();
    } else {
        lane.fill.reset(new Chunk(m_chunkSamples));
    }
    m_fill[std::size_t(channel)] = lane.fill.get();
    lock.unlock();
    lane.ready.notify_one();
}

void DerivedChannelsWriter::stopLanes()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closing = true;
    }
    for (auto &lane : m_lanes)
        lane->ready.notify_all();
    for (auto &lane : m_lanes) {
        if (lane->thread.joinable())
            lane->thread.join();
    }
    for (auto &lane : m_lanes)
        closeLane(*lane);
}

bool DerivedChannelsWriter::restoreDictionary()
{
    QByteArray now;
    if (readWhole(m_folder, kDictFileName, now) && now == m_dictText)
        return true;
    // What an append added is cut off again: that needs no room on a full
    // disk, where a rewrite of the whole file would fail. Not in a file that
    // other names share: they keep their bytes.
    bool synced = false;
    if (now.size() > m_dictText.size() && now.startsWith(m_dictText)
        && store::cutBack(filePath(m_folder, kDictFileName), m_dictText.size(), &synced)) {
        // Cut but not synced: the file reads as it was; the sync is the disk's.
        return synced || (readWhole(m_folder, kDictFileName, now) && now == m_dictText);
    }
    return bool(store::replaceWhole(filePath(m_folder, kDictFileName), m_dictText));
}

void DerivedChannelsWriter::rollback()
{
    if (!m_begun || m_done)
        return;
    m_done = true;
    m_failed = true;
    stopLanes();
    std::vector<int> numbers;
    for (std::size_t j = 0; j < m_lanes.size(); ++j)
        numbers.push_back(m_base + int(j) + 1);
    // A retry would list the same parts twice: take back what was added.
    if (!removePartFiles(m_folder, numbers))
        m_error += QStringLiteral("; a new part file could not be removed");
    if (!restoreDictionary())
        m_error += QStringLiteral("; Dict.lib could not be restored");
    m_hold.release();
}

DerivedChannelsResult DerivedChannelsWriter::commit()
{
    DerivedChannelsResult result;
    // A part file may take a number another one gave up just before.
    store::FolderRenames renames(m_folder.path());
    bool committing = false;
    auto failed = [&](const char *what) {
        fail(QString::fromLatin1(what));
        if (committing && m_commit)
            m_commit->abandoned();
        // The renames on the disk before the files they named are removed.
        renames.sync();
        rollback();
        result.ok = false;
        result.error = m_error;
        for (std::size_t j = 0; j < m_lanes.size(); ++j)
            result.numbers.push_back(m_base + int(j) + 1);
        return result;
    };
    if (!m_begun)
        return failed("nothing to write");
    if (m_done)
        return failed("written already");
    if (m_unstorableName)
        return failed("a channel name cannot be stored");
    for (std::size_t j = 0; j < m_lanes.size(); ++j) {
        if (m_lanes[j]->fill->size > 0)
            handOver(int(j));
    }
    stopLanes();
    for (const auto &lane : m_lanes) {
        if (lane->failed)
            return failed("a part file cannot be written");
    }
    // Every part file's data on the disk, waited for once, before any is
    // renamed or listed.
    if (!m_writeBack.waitAll())
        return failed("a part file cannot be written");

    // The channels that got samples take the numbers in order.
    int number = m_base;
    std::vector<int> numbers;
    for (auto &lane : m_lanes) {
        if (!lane->closed || lane->levelLines.empty())
            continue;
        lane->number = ++number;
        numbers.push_back(lane->number);
    }
    if (numbers.empty()) {
        m_done = true;
        m_hold.release();
        result.ok = true;
        return result;
    }
    std::string dictLines;
    for (auto &lane : m_lanes) {
        if (lane->number == 0)
            continue;
        const std::string from = sectionName(lane->provisional);
        const std::string to = sectionName(lane->number);
        if (lane->number != lane->provisional) {
            for (std::size_t level = 0; level < lane->levelLines.size(); ++level) {
                for (std::int64_t part = 0; part < partCount(lane->levelLines[level]); ++part) {
                    const std::string a =
                        partFileName(lane->provisional, lane->unit, m_named, int(level), int(part));
                    const std::string b = partFileName(lane->number, lane->unit, m_named, int(level), int(part));
                    if (!renames.rename(QString::fromLatin1(a.data(), int(a.size())),
                                        QString::fromLatin1(b.data(), int(b.size()))))
                        return failed("a part file cannot be renamed");
                }
            }
        }
        for (const DictLineCollector::Line &line : lane->collector.lines) {
            if (lane->number != lane->provisional && line.text.compare(0, from.size(), from) == 0)
                dictLines += to + line.text.substr(from.size());
            else
                dictLines += line.text;
        }
    }
    // From the dictionary's lines on, what a window showing the recording
    // finds changed is this commit's.
    committing = true;
    if (m_commit)
        m_commit->begin();
    {
        // The lines start on a line of their own, whatever the file ended with.
        QByteArray added;
        if (!m_dictText.isEmpty() && !m_dictText.endsWith('\n'))
            added += kLineEnd;
        added.append(dictLines.data(), int(dictLines.size()));
        // Synced before the index that lists them is put in place; a
        // dictionary that other names share gets a copy of its own first.
        if (!store::appendWhole(filePath(m_folder, kDictFileName), added))
            return failed("Dict.lib cannot be written");
    }

    QList<QByteArray> lines = m_recordLines;
    if (!insertChannelListLines(lines, numbers))
        return failed("Record.dat has no channel list");
    std::string sections;
    for (auto &lane : m_lanes) {
        if (lane->number == 0)
            continue;
        std::string name = latin1(lane->label.name);
        replaceControlBytes(name);
        appendChannelSections(sections, sectionName(lane->number), name, lane->unit, lane->levelLines);
    }
    QByteArray text;
    for (const QByteArray &line : lines) {
        text += line;
        text += kLineEnd;
    }
    text.append(sections.data(), int(sections.size()));
    // The part files (synced above) under their names on the disk before
    // the index lists them.
    if (!store::syncFolder(m_folder.path()))
        return failed("the folder cannot be synced");
    // Past the rename the index lists the channels: a disk error after it
    // (the folder's sync) is said as such, and their files stay.
    const store::Change index = store::replaceWhole(filePath(m_folder, kRecordFileName), text);
    if (!index.made())
        return failed("Record.dat cannot be written");
    if (m_commit)
        m_commit->committed(filePath(m_folder, kRecordFileName));
    result.diskError = index.outcome == store::Change::MadeNotDurable ? index.error : QString();

    m_done = true;
    m_hold.release();
    result.ok = true;
    result.numbers = numbers;
    for (std::size_t j = 0; j < m_lanes.size(); ++j) {
        const Lane &lane = *m_lanes[j];
        if (lane.number == 0)
            continue;
        WrittenChannel c;
        c.requested = int(j);
        c.number = lane.number;
        c.unit = lane.label.unit;
        c.name = lane.label.name;
        c.samples = lane.samples;
        c.written = lane.levelLines.front();
        c.minimum = lane.minimum;
        c.maximum = lane.maximum;
        c.levelLines = lane.levelLines;
        result.samplesWritten += c.written;
        result.skippedSamples += lane.skipped;
        result.channels.push_back(std::move(c));
    }
    return result;
}

DerivedChannelsResult DerivedChannelsJob::run(const RecordingFolder &folder,
                                              const std::vector<FunctionChannelRecord> &records, bool named)
{
    DerivedChannelsWriter writer;
    writer.setIndexCommit(commit);
    std::vector<DerivedChannelLabel> labels;
    for (const FunctionChannelRecord &r : records)
        labels.push_back({r.unit, r.name});
    auto fail = [&](const QString &what) {
        DerivedChannelsResult result;
        result.error = what;
        result.busy = writer.busy();
        result.unplainFiles = writer.unplainFiles();
        return result;
    };
    if (!writer.begin(folder, labels, named))
        return fail(writer.error());
    if (!m_out.dictLib().isOpen())
        return fail(QStringLiteral("Dict.lib cannot be written"));

    std::int64_t total = 0;
    for (const FunctionChannelRecord &r : records)
        total += std::int64_t(std::min(r.times.size(), r.values.size()));
    const std::int64_t step = total / 1000;
    std::int64_t sinceReport = 0;
    int reports = 0;
    for (std::size_t j = 0; j < records.size() && !writer.failed(); ++j) {
        const FunctionChannelRecord &r = records[j];
        // Every record is a channel, also one without samples.
        writer.open(int(j));
        const std::size_t count = std::min(r.times.size(), r.values.size());
        for (std::size_t k = 0; k < count; ++k) {
            if (sinceReport > step) {
                ++reports;
                if (onProgress)
                    onProgress(int(std::min<std::int64_t>(std::int64_t(reports) * step, INT32_MAX)),
                               int(std::min<std::int64_t>(total, INT32_MAX)));
                sinceReport = 0;
            }
            ++sinceReport;
            writer.add(int(j), r.times[k], r.values[k]);
        }
        if (onIndexProgress)
            onIndexProgress(int(j * 100 / records.size()), 100);
    }
    if (!m_out.closeChannelWriters()) {
        writer.rollback();
        return fail(QStringLiteral("Dict.lib cannot be written"));
    }
    return writer.commit();
}

} // namespace recording
