/*
 * Reads the samples of recorded channels from their part files and runs a block diagram over them
 * on a worker thread. ChannelStream pulls one channel's lines within a time window, either by
 * reading the files in blocks itself or by walking parts that a PartPrefetcher has parsed ahead,
 * and LineSink decides which lines are samples of the window. PerformCalculation is set up with
 * addInputChannel, setDiagram and setNodeList (and setDestination when results go to a recording),
 * and then runs calculate() on its thread. calculate() either loads every input and evaluates the
 * nodes one by one, holding the result for takeResults or writing it afterwards, or streams the
 * diagram straight into a DerivedChannelsWriter.
 */
#include "mathtool/performcalculation.h"

#include "mathtool/blockoperations.h"
#include "mathtool/calculationstream.h"
#include "analysis/partprefetch.h"
#include "analysis/windowreader.h"
#include "recording/loading/partfileindex.h"
#include "recording/format/partline.h"
#include "store/filestore.h"

#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Error keys given to fail(); the message paired with each is built by the failing path, such as a
// part path, a damage line or a block description.
const QString kMissingKey = QStringLiteral("Tk:Evrin-Viewer:MATH_TOOL_PART_FILE_MISSING");
const QString kDamagedKey = QStringLiteral("Tk:Evrin-Viewer:MATH_TOOL_PART_FILE_DAMAGED");
const QString kStoppedKey = QStringLiteral("Tk:Evrin-Viewer:MATH_TOOL_CALCULATION_STOPPED");
const QString kOperandKey = QStringLiteral("Tk:Evrin-Viewer:MATH_TOOL_DIAGRAM_ERROR_26");
const QString kWriteFailedKey = QStringLiteral("Tk:Evrin-Viewer:EXPORT_ERROR_FUNC_MSG");
const QString kEmptyKey = QStringLiteral("Tk:Evrin-Viewer:DERIVED_EMPTY_RESULT");

// Only sets the progress scale: the maximum is the part count times this, so three parts give
// 196608, reported in quarters of 49152.
constexpr int kLinesPerPart = 65536;
// An unfinished remainder longer than this plus one byte for a CR also ends the load as Damaged,
// in ChannelStream::next().
constexpr std::size_t kMaxLine = recording::kMaxChannelLine; // longer lines are damage, not samples
// Upper bound of the read buffer; the lower bound, 2 * kMaxLine + 2, leaves room for a carried
// unfinished line plus a fresh read.
constexpr std::size_t kBlock = 1 << 20; // bytes read at a time
// read() stops its runs of plain lines at each multiple of this, so nextParsed() still makes every
// check.
constexpr std::size_t kStopCheckLines = 0x1000; // lines parsed ahead between looks at the stop flag

// Takes the lines of one channel's part files in order, unsorted, and keeps
// those from the start to the first at or after the end. Lines that are no
// sample (fewer than three numbers, "nan") are passed by, as every other
// reader of the part files does; only a line too long to be one is damage.
class LineSink
{
public:
    // `timeInFirstColumn` picks field 0 as the time; otherwise field 1 is both the time and the
    // stamp.
    LineSink(double start, double end, bool timeInFirstColumn)
        : m_start(start), m_end(end), m_first(timeInFirstColumn)
    {
    }

    // More asks for the next line, Done means this line's time reached the end (it may still be
    // kept), Damaged carries reason().
    enum class Result { More, Done, Damaged };

    // `kept`: the line is a sample of the window (time, value, stamp).
    Result line(const char *b, const char *e, bool &kept, double &time, double &value, double &stamp)
    {
        // Reset before any early return, so a caller never takes outputs left over from an earlier
        // line.
        kept = false;
        // Counted for every line, blank and refused ones too, so lineNumber() is the 1-based
        // position within the current file after newFile().
        ++m_line;
        double f[3];
        const recording::LineKind kind = recording::readChannelLine(b, e, f);
        if (kind == recording::LineKind::Blank)
            return Result::More; // an empty line (the end of a file) is no sample
        // The length is measured without a trailing CR, so CR LF files get the same limit as LF
        // files.
        if (e > b && e[-1] == '\r')
            --e;
        if (static_cast<std::size_t>(e - b) > kMaxLine)
            return damaged("line too long");
        // Refused lines are counted; complete() passes the count on as ChannelLoad::skippedLines.
        if (kind == recording::LineKind::Refused) {
            ++m_skipped;
            return Result::More;
        }
        // `f` holds the three numbers the line was read into.
        return sample(f, kept, time, value, stamp);
    }

    // The same for a line parsed ahead (`kind`: its analysis::OddLine kinds, 0
    // for a plain sample).
    Result parsed(std::uint8_t kind, const double *f, bool &kept, double &time, double &value, double &stamp)
    {
        kept = false;
        ++m_line;
        // Tested in the same order as line(): empty, then too long, then not a sample.
        if (kind & analysis::OddLine::Empty)
            return Result::More;
        if (kind & analysis::OddLine::TooLong)
            return damaged("line too long");
        if (kind & analysis::OddLine::NotSample) {
            ++m_skipped;
            return Result::More;
        }
        return sample(f, kept, time, value, stamp);
    }

    void newFile() { m_line = 0; }
    int lineNumber() const { return m_line; }
    bool timeInFirstColumn() const { return m_first; }
    const char *reason() const { return m_reason; }
    long long skipped() const { return m_skipped; }

private:
    // Lines are skipped until the first time at or after the start; from then on every sample is
    // kept, even one with an earlier time, since the files are not sorted. With start 10, end 20
    // and times 8, 12, 9, 21, 15, the 8 is skipped, 12, 9 and 21 are kept, and 21 returns Done, so
    // 15 is never read.
    Result sample(const double *f, bool &kept, double &time, double &value, double &stamp)
    {
        // The value is always field 2 and the stamp always field 1; only the time field moves.
        time = m_first ? f[0] : f[1];
        if (!m_started) {
            // Written as a negation so a NaN time counts as before the start and is skipped.
            if (!(time >= m_start))
                return Result::More;
            m_started = true;
        }
        value = f[2];
        stamp = f[1];
        kept = true;
        // The sample that reaches the end is still returned as kept; Done only keeps further lines
        // from being read.
        return time >= m_end ? Result::Done : Result::More;
    }

    // `reason` must outlive the sink; the callers pass only string literals.
    Result damaged(const char *reason)
    {
        m_reason = reason;
        return Result::Damaged;
    }

    double m_start, m_end;
    bool m_first;
    bool m_started = false;
    long long m_skipped = 0;
    int m_line = 0;
    // Empty until damaged() stores a reason.
    const char *m_reason = "";
};

} // namespace

// On cache lines of its own: it is read on a thread of its own.
struct alignas(64) ChannelStream::State
{
    // Read in list order; `part` indexes into this list.
    QStringList partFiles;
    ChannelLoadHooks hooks;
    // Filled in by stop(), complete() and taken(); ChannelStream::result() returns it.
    ChannelLoad result;
    LineSink sink;
    // Progress runs from 0 to `maximum`; each `quarter` counted lines it moves on by one quarter,
    // and `counted` holds the lines since the last step.
    int maximum = 0;
    int quarter = 0;
    int counted = 0;
    int k = 0;
    // Estimated sample count, used by callers only to reserve room.
    int expected = 0;
    // Used only when reading directly; it stays empty when the parts are parsed ahead.
    std::vector<char> buffer;
    // -1 before the first part is opened.
    int part = -1;
    std::FILE *file = nullptr;
    // The unread bytes of the buffer run from `p` up to `limit`.
    const char *p = nullptr;
    const char *limit = nullptr;
    // `atEnd`: the last read gave no bytes; `needRead`: the buffer must be refilled before the
    // next line is searched.
    bool atEnd = false;
    bool needRead = false;
    bool lastTaken = false; // the line reaching the end was handed out
    // Once set, next() returns false at once.
    bool finished = false;
    // Parts parsed ahead (hooks.parseThreads > 0).
    std::unique_ptr<analysis::PartPrefetcher> prefetch;
    // The current parsed part; `lineIndex` is its next line and `oddIndex` its next odd-line
    // entry, walked in step, so the odd entries must be in line order.
    const analysis::ParsedPart *parsed = nullptr;
    std::size_t lineIndex = 0;
    std::size_t oddIndex = 0;

    State(const QStringList &files, double start, double end, bool first, const ChannelLoadHooks &h)
        : partFiles(files), hooks(h), sink(start, end, first)
    {
    }
    // The time field no sample takes: field 1 when the time is field 2 (the
    // stamp is field 2 either way), field 2 when the stamp is not wanted.
    int skippedTime() const
    {
        if (!sink.timeInFirstColumn())
            return 0;
        // -1 when the time is first and the stamp is wanted: every field is used and none is
        // skipped.
        return hooks.stampUnused ? 1 : -1;
    }
    // Closes a part left open when the stream is dropped before its end.
    ~State()
    {
        if (file)
            std::fclose(file);
    }
    void report(int current)
    {
        if (hooks.progress)
            hooks.progress(maximum, current);
    }
    void dropPrefetch()
    {
        parsed = nullptr;
        prefetch.reset(); // the parts ahead are not needed
    }
    // Returns false so next() can hand its return value straight back; `path` stays empty for a
    // stop request.
    bool stop(ChannelLoad::Status status, const QString &path = QString())
    {
        if (file) {
            std::fclose(file);
            file = nullptr;
        }
        dropPrefetch();
        result.status = status;
        result.path = path;
        finished = true;
        return false;
    }
    // The next part's path, its opening told to the hooks; null after the last.
    const QString *openNext()
    {
        if (part + 1 >= partFiles.size())
            return nullptr;
        ++part;
        if (hooks.opened)
            hooks.opened(partFiles[part]);
        return &partFiles[part];
    }
    // After a line (`counts`: it had a line end): the progress, and the
    // damage or the end it brings. False once the reading has stopped.
    bool taken(LineSink::Result r, bool counts)
    {
        // Only lines with a line end count. With two parts the maximum is 131072 and a quarter is
        // 32768, so reports come at 32768, 65536 and so on, capped at the maximum.
        if (counts && ++counted >= quarter) {
            counted = 0;
            ++k;
            report(static_cast<int>(std::min<long long>(static_cast<long long>(k) * quarter, maximum)));
        }
        // The line number is the sink's count within the current part, whose path goes into the
        // result.
        if (r == LineSink::Result::Damaged) {
            result.line = sink.lineNumber();
            result.reason = QString::fromLatin1(sink.reason());
            return stop(ChannelLoad::Damaged, partFiles[part]);
        }
        // The sample is handed out first; the next call to next() then completes.
        if (r == LineSink::Result::Done)
            lastTaken = true;
        return true;
    }
    // Reports the maximum, so progress reaches its end even when the window ended after a few
    // lines.
    bool complete()
    {
        if (file) {
            std::fclose(file);
            file = nullptr;
        }
        dropPrefetch();
        result.skippedLines = sink.skipped();
        finished = true;
        report(maximum);
        return false;
    }
};

ChannelStream::ChannelStream(const QStringList &partFiles, double start, double end, bool timeInFirstColumn,
                             const ChannelLoadHooks &hooks)
    : m_state(new State(partFiles, start, end, timeInFirstColumn, hooks))
{
    State &st = *m_state;
    // Multiplied in 64 bits and only then capped to int.
    const long long maximum64 = static_cast<long long>(partFiles.size()) * kLinesPerPart;
    st.maximum = static_cast<int>(std::min<long long>(maximum64, std::numeric_limits<int>::max()));
    st.quarter = st.maximum / 4;
    st.report(0);
    // Room for the lines the files can hold (recording lines are some 50
    // bytes), and a buffer no larger than the largest file needs.
    long long bytes = 0, largest = 0;
    // A file QFileInfo cannot read counts as size 0 here; opening it reports it later.
    for (const QString &path : partFiles) {
        const long long size = QFileInfo(path).size();
        bytes += size;
        largest = std::max(largest, size);
    }
    // The smallest of the line count the parts can hold, the bytes over 48 plus one, and 1 << 26;
    // parts of 4800000 bytes in all give 100001.
    st.expected = static_cast<int>(std::min<long long>({maximum64, bytes / 48 + 1, 1 << 26}));
    // The buffer is one byte larger than the largest part, kept between the two bounds above.
    if (hooks.parseThreads <= 0) // parsed ahead, the parsing threads have buffers of their own
        st.buffer.resize(static_cast<std::size_t>(std::clamp<long long>(
            largest + 1, static_cast<long long>(2 * kMaxLine + 2), static_cast<long long>(kBlock))));
}

ChannelStream::~ChannelStream() = default;

int ChannelStream::expectedSamples() const
{
    return m_state->expected;
}

const ChannelLoad &ChannelStream::result() const
{
    return m_state->result;
}

bool ChannelStream::next(double &time, double &value, double &stamp)
{
    State &st = *m_state;
    // With parse threads every sample comes from the parsed parts.
    if (st.hooks.parseThreads > 0)
        return nextParsed(time, value, stamp);
    for (;;) {
        if (st.finished)
            return false;
        if (st.lastTaken)
            return st.complete(); // no part after the line that reached the end is opened
        // Opens parts one at a time, only when the previous one is used up.
        if (!st.file) {
            const QString *next = st.openNext();
            if (!next)
                return st.complete();
            const QString &path = *next;
            // Only a plain file: a pipe would block the calculation for good.
            QString why;
            st.file = store::openStream(path, store::Reach::OwnFile, &why);
            if (!st.file) {
                // A reason is kept only when the file exists; for a missing file it stays empty
                // and failLoad() shows the path instead.
                if (store::standingOf(path) != store::Standing::Missing)
                    st.result.reason = why;
                return st.stop(ChannelLoad::Missing, path);
            }
            // New file: line numbers restart and the buffer is empty, so the first pass reads.
            st.sink.newFile();
            st.p = st.limit = st.buffer.data();
            st.atEnd = false;
            st.needRead = true;
        }
        if (st.needRead) {
            // The file is used up and any remainder already handed on, so it is closed and the
            // loop moves to the next part.
            if (st.atEnd) {
                std::fclose(st.file);
                st.file = nullptr;
                continue;
            }
            // The stop flag is checked once per buffer fill, not per line.
            if (st.hooks.stop && st.hooks.stop->load(std::memory_order_relaxed))
                return st.stop(ChannelLoad::Stopped);
            // An unfinished line waits at the buffer's front.
            const std::size_t kept = static_cast<std::size_t>(st.limit - st.p);
            // Moves the carried bytes to the front so the read appends after them.
            std::memmove(st.buffer.data(), st.p, kept);
            const std::size_t got = std::fread(st.buffer.data() + kept, 1, st.buffer.size() - kept, st.file);
            // A read error ends the load as Missing with the current part's path.
            if (got == 0 && std::ferror(st.file))
                return st.stop(ChannelLoad::Missing, st.partFiles[st.part]);
            // A read of zero bytes marks the end; the remainder is then handled as a last line
            // without a line end.
            st.atEnd = got == 0;
            st.p = st.buffer.data();
            st.limit = st.buffer.data() + kept + got;
            st.needRead = false;
        }
        const char *nl = static_cast<const char *>(std::memchr(st.p, '\n', static_cast<std::size_t>(st.limit - st.p)));
        const char *b = st.p;
        const char *e;
        bool counts = false;
        // The line ends before the '\n'; a CR left before it is trimmed by the sink.
        if (nl) {
            e = nl;
            st.p = nl + 1;
            counts = true;
        } else if (st.atEnd && st.p < st.limit) {
            // The last line of a file may lack its line end.
            e = st.limit;
            st.p = st.limit;
        } else {
            // The buffer is used up; what is left must fit the next read.
            const std::size_t kept = static_cast<std::size_t>(st.limit - st.p);
            // A remainder of up to kMaxLine + 1 bytes (a full line plus its CR) may wait for its
            // '\n'; more cannot be a line. The sink has not counted it, hence the plus one.
            if (kept > kMaxLine + 1) {
                st.result.line = st.sink.lineNumber() + 1;
                st.result.reason = QStringLiteral("line too long");
                return st.stop(ChannelLoad::Damaged, st.partFiles[st.part]);
            }
            st.needRead = true;
            continue;
        }
        bool kept = false;
        const LineSink::Result r = st.sink.line(b, e, kept, time, value, stamp);
        if (!st.taken(r, counts))
            return false;
        // Lines that give no sample loop on to the next without returning.
        if (kept)
            return true;
    }
}

bool ChannelStream::nextParsed(double &time, double &value, double &stamp)
{
    State &st = *m_state;
    // The prefetcher is made on the first call, with every part in order, and never after the
    // stream has finished.
    if (!st.prefetch && !st.finished) {
        std::vector<QString> paths(st.partFiles.begin(), st.partFiles.end());
        st.prefetch.reset(
            new analysis::PartPrefetcher(std::move(paths), st.hooks.parseThreads, st.hooks.stop, st.skippedTime()));
    }
    for (;;) {
        if (st.finished)
            return false;
        if (st.lastTaken)
            return st.complete(); // no part after the line that reached the end is opened
        // At a part boundary the last part's end state is checked before the next one is taken.
        if (!st.parsed || st.lineIndex == st.parsed->lines.size()) {
            if (st.parsed) {
                switch (st.parsed->end) {
                case analysis::ParsedPart::End::Complete:
                    break;
                case analysis::ParsedPart::End::Stopped:
                    return st.stop(ChannelLoad::Stopped);
                default:
                    // Any other end of a part stops the load as Missing with that part's path.
                    return st.stop(ChannelLoad::Missing, st.partFiles[st.part]);
                }
            }
            const QString *next = st.openNext();
            if (!next)
                return st.complete();
            const QString &path = *next;
            // The prefetcher hands parts out in list order, in step with openNext().
            st.parsed = st.prefetch->next();
            st.lineIndex = st.oddIndex = 0;
            // No part, or one that could not be opened, stops as Missing with the prefetcher's
            // error as the reason.
            if (!st.parsed || st.parsed->end == analysis::ParsedPart::End::OpenFailed) {
                if (st.parsed)
                    st.result.reason = st.parsed->error;
                return st.stop(ChannelLoad::Missing, path);
            }
            st.sink.newFile();
            continue;
        }
        const std::size_t index = st.lineIndex++;
        if (index % kStopCheckLines == 0 && st.hooks.stop && st.hooks.stop->load(std::memory_order_relaxed))
            return st.stop(ChannelLoad::Stopped);
        std::uint8_t kind = 0;
        // Odd lines carry their kinds; any other line is a plain sample, kind 0.
        if (st.oddIndex < st.parsed->odd.size() && st.parsed->odd[st.oddIndex].line == index)
            kind = st.parsed->odd[st.oddIndex++].kind;
        bool kept = false;
        const LineSink::Result r = st.sink.parsed(kind, st.parsed->lines[index].f, kept, time, value, stamp);
        // Only the last line of a part that lacks its line end does not count, as in next().
        const bool counts = !(st.parsed->lastUnterminated && index + 1 == st.parsed->lines.size());
        if (!st.taken(r, counts))
            return false;
        if (kept)
            return true;
    }
}

// Fills up to `n` samples and returns how many; fewer only when the stream has ended or stopped.
std::size_t ChannelStream::read(StreamSample *out, std::size_t n)
{
    State &st = *m_state;
    std::size_t k = 0;
    while (k < n) {
        const analysis::ParsedPart *parsed = st.parsed;
        // A fast path over the current parsed part, taken only while it still has lines to give.
        if (st.hooks.parseThreads > 0 && parsed && !st.finished && !st.lastTaken) {
            // A run of plain lines, taken here: up to the next odd line, the
            // next stop check and the part's last line (which may lack its
            // line end); nextParsed() takes those.
            std::size_t end = std::min(parsed->lines.size(), st.lineIndex + (n - k));
            if (st.oddIndex < parsed->odd.size())
                end = std::min<std::size_t>(end, parsed->odd[st.oddIndex].line);
            if (parsed->lastUnterminated && parsed->lines.size() > 0)
                end = std::min(end, parsed->lines.size() - 1);
            // At a multiple of kStopCheckLines no line is taken here, so next() makes the stop
            // check: at 4096 the run is empty, at 4100 it ends at 8192 at the latest.
            end = st.lineIndex % kStopCheckLines == 0
                      ? st.lineIndex
                      : std::min(end, (st.lineIndex / kStopCheckLines + 1) * kStopCheckLines);
            const analysis::ParsedLines &lines = parsed->lines;
            while (st.lineIndex < end) {
                StreamSample &s = out[k];
                bool kept = false;
                // Kind 0 fits because odd lines are left out of the run.
                const LineSink::Result r = st.sink.parsed(0, lines[st.lineIndex++].f, kept, s.t, s.v, s.stamp);
                // Plain lines give only More or Done, never Damaged, so the reading never stops
                // here.
                st.taken(r, true);
                k += kept;
                if (st.lastTaken)
                    break;
            }
            if (k == n)
                break;
        }
        // Odd lines, part changes, stop checks and the last line come through next().
        StreamSample &s = out[k];
        if (!next(s.t, s.v, s.stamp))
            break;
        ++k;
    }
    return k;
}

// Appends to the given vectors rather than replacing their contents, reserving room for the
// expected samples on top.
ChannelLoad loadChannel(const QStringList &partFiles, double start, double end, bool timeInFirstColumn,
                        QVector<double> &times, QVector<double> &values, const ChannelLoadHooks &hooks,
                        QVector<double> *stamps)
{
    ChannelStream stream(partFiles, start, end, timeInFirstColumn, hooks);
    const int expected = stream.expectedSamples();
    times.reserve(times.size() + expected);
    values.reserve(values.size() + expected);
    if (stamps)
        stamps->reserve(stamps->size() + expected);
    double t, v, s;
    while (stream.next(t, v, s)) {
        times.append(t);
        values.append(v);
        if (stamps)
            stamps->append(s);
    }
    // Carries the status, and the skipped count when loaded.
    return stream.result();
}

PerformCalculation::PerformCalculation(bool timeInFirstColumn, QObject *parent)
    : QThread(parent), m_timeInFirstColumn(timeInFirstColumn)
{
}

// Asks the running calculation to stop, then waits for the thread, so the object is not freed
// beneath it.
PerformCalculation::~PerformCalculation()
{
    requestStop();
    wait();
}

// The samples are loaded later by calculate(); `key` is matched against the description of input
// blocks.
void PerformCalculation::addInputChannel(const QStringList &partFiles, double start, double end,
                                         const QString &unit, const QString &key)
{
    Input in;
    in.partFiles = partFiles;
    in.start = start;
    in.end = end;
    in.unit = unit;
    in.key = key;
    m_inputs.append(in);
}

void PerformCalculation::setDiagram(const DiagramSnapshot &diagram)
{
    m_diagram = diagram;
}

void PerformCalculation::setNodeList(const QVector<CalculationNode> &nodes)
{
    m_nodes = nodes;
    // Own copy: operands point into these nodes while others are written.
    m_nodes.detach();
}

// Read by the loaders and the calculation between nodes.
void PerformCalculation::requestStop()
{
    m_stopRequested = true;
}

namespace {
// Null for any index outside the node list, including the -1 kept when there is no result.
const CalculationNode *nodeAt(const QVector<CalculationNode> &nodes, int index)
{
    return index >= 0 && index < nodes.size() ? &nodes[index] : nullptr;
}
} // namespace

// Each accessor returns a copy of one vector of the result node, or an empty one when there is
// none.
#define RESULT_ACCESSOR(name, member)                                                                                  \
    QVector<double> PerformCalculation::name() const                                                                  \
    {                                                                                                                  \
        const CalculationNode *node = nodeAt(m_nodes, m_resultIndex);                                                 \
        return node ? node->member : QVector<double>();                                                              \
    }
RESULT_ACCESSOR(resultTimes, totalTimes)
RESULT_ACCESSOR(resultValues, totalValues)
RESULT_ACCESSOR(positiveTimes, positiveTimes)
RESULT_ACCESSOR(positiveValues, positiveValues)
RESULT_ACCESSOR(negativeTimes, negativeTimes)
RESULT_ACCESSOR(negativeValues, negativeValues)
#undef RESULT_ACCESSOR

QString PerformCalculation::resultUnit() const
{
    const CalculationNode *node = nodeAt(m_nodes, m_resultIndex);
    return node ? node->unit : QString();
}

// The kind is returned even when no result node exists.
PerformCalculation::Results PerformCalculation::takeResults()
{
    Results r;
    r.kind = m_resultKind;
    if (m_resultIndex < 0 || m_resultIndex >= m_nodes.size())
        return r;
    // The vectors are moved out, so a second call gives empty ones.
    CalculationNode &node = m_nodes[m_resultIndex];
    // Taken, not copied: the node is left empty.
    r.totalTimes = std::exchange(node.totalTimes, {});
    r.totalValues = std::exchange(node.totalValues, {});
    r.positiveTimes = std::exchange(node.positiveTimes, {});
    r.positiveValues = std::exchange(node.positiveValues, {});
    r.negativeTimes = std::exchange(node.negativeTimes, {});
    r.negativeValues = std::exchange(node.negativeValues, {});
    // In seconds mode the times are relative: the results carry the absolute
    // times of their source samples, as the derived channels need.
    if (m_timeInFirstColumn) {
        // The stamps replace the relative times in the results.
        r.totalTimes = std::exchange(node.totalStamps, {});
        r.positiveTimes = std::exchange(node.positiveStamps, {});
        r.negativeTimes = std::exchange(node.negativeStamps, {});
    }
    r.unit = node.unit;
    return r;
}

void PerformCalculation::run()
{
    calculate();
}

// A later call overwrites an earlier error; -1 is used for load, stop and write errors, 1 for a
// missing operand, 2 for an empty result.
void PerformCalculation::fail(int error, const QString &key, const QString &message)
{
    m_error = error;
    m_errorKey = key;
    m_errorMessage = message;
}

// Searched from the end, so the last node of a block wins.
int PerformCalculation::nodeIndexOfBlock(int block) const
{
    for (int i = m_nodes.size() - 1; i >= 0; --i) {
        if (m_nodes[i].block == block)
            return i;
    }
    return -1;
}

int PerformCalculation::resultNodeIndex() const
{
    // The node feeding the output block; the last node when the diagram does not say.
    for (int b = 0; b < m_diagram.blocks.size(); ++b) {
        if (m_diagram.blocks[b].kind != calc::Output)
            continue;
        // A link ending at the output block and starting at some other block names the feeding
        // block.
        for (int a : m_diagram.blocks[b].arrows) {
            if (a < 0 || a >= m_diagram.arrows.size())
                continue;
            const DiagramSnapshot::Link &link = m_diagram.arrows[a];
            if (link.end == b && link.start != b) {
                const int index = nodeIndexOfBlock(link.start);
                if (index >= 0)
                    return index;
            }
        }
    }
    // -1 when there are no nodes.
    return m_nodes.size() - 1;
}

// Empty for an index out of range, a constant block, an input no channel matches or a block with
// no node; a constant's number is read by the caller.
PerformCalculation::Operand PerformCalculation::operandOf(int block) const
{
    Operand op;
    if (block < 0 || block >= m_diagram.blocks.size())
        return op;
    const DiagramSnapshot::Block &b = m_diagram.blocks[block];
    if (b.kind == calc::Input) {
        // Searched from the end, so the channel added last wins on a repeated key.
        for (int i = m_inputs.size() - 1; i >= 0; --i) {
            if (m_inputs[i].key == b.description) {
                op.times = &m_inputs[i].times;
                op.values = &m_inputs[i].values;
                // Stamps are passed only in seconds mode, where they hold the absolute times.
                op.stamps = m_timeInFirstColumn ? &m_inputs[i].stamps : nullptr;
                op.unit = m_inputs[i].unit;
                return op;
            }
        }
        return op;
    }
    if (b.kind == calc::Constant)
        return op;
    const int index = nodeIndexOfBlock(block);
    if (index >= 0) {
        // The pointers point into m_nodes, made its own copy in setNodeList().
        op.times = &m_nodes[index].totalTimes;
        op.values = &m_nodes[index].totalValues;
        op.stamps = m_timeInFirstColumn ? &m_nodes[index].totalStamps : nullptr;
        op.unit = m_nodes[index].unit;
    }
    return op;
}

// Returns 1 when the node was computed and 11 after recording a missing operand, which ends the
// node loop.
int PerformCalculation::evaluateNode(int index)
{
    using namespace calc;
    CalculationNode &node = m_nodes[index];
    // An unknown block gets kind -1 and an empty description, so it reports a missing operand.
    const bool known = node.block >= 0 && node.block < m_diagram.blocks.size();
    const DiagramSnapshot::Block block = known ? m_diagram.blocks[node.block] : DiagramSnapshot::Block();
    const int kind = known ? block.kind : -1;
    const QString what = block.description.trimmed();
    auto missing = [&]() {
        fail(1, kOperandKey, what);
        return 11;
    };
    // A feeder slot the node lacks gives -1, which operandOf() turns into an empty operand.
    auto feeder = [&node](int k) { return k < node.feeders.size() ? node.feeders[k] : -1; };

    blockops::Reporter report;
    report.progress = [this](int maximum, int current) { emit updateBlockCalculationProgress(maximum, current); };
    report.label = [this](int flag) { emit updateBlockCalculationProgressLbl(flag); };

    switch (kind) {
    case AmpHour: {
        const Operand a = operandOf(feeder(0));
        if (a.isEmpty())
            return missing();
        // The trace records the kind before the work starts.
        m_stateTrace << calc::ChargeResult;
        blockops::calculateAmpHours({*a.times, *a.values, a.stamps}, unitScale(a.unit), node, report);
        // Charge, power and energy set the result kind outright; the other kinds set it only when
        // none is set yet.
        m_resultKind = calc::ChargeResult;
        return 1;
    }
    case Power:
    case Energy: {
        Operand a = operandOf(feeder(0));
        Operand b = operandOf(feeder(1));
        if (a.isEmpty() || b.isEmpty())
            return missing();
        // The current gives the time base whichever arrow brings it, as in
        // the functions dialog: the same two channels give the same series.
        if (!isCurrentUnit(a.unit) && isCurrentUnit(b.unit))
            std::swap(a, b);
        const blockops::Series current{*a.times, *a.values, a.stamps};
        const blockops::Series voltage{*b.times, *b.values, b.stamps};
        m_stateTrace << calc::resultOf(kind);
        if (kind == Power)
            blockops::calculatePower(current, voltage, unitScale(a.unit), unitScale(b.unit), node, report);
        else
            blockops::calculateEnergy(current, voltage, unitScale(a.unit), unitScale(b.unit), node, report);
        m_resultKind = calc::resultOf(kind);
        return 1;
    }
    case Mean:
    case RollingAverage:
    case EffectiveResult: {
        const int f = feeder(0);
        // Input feeders are read as channels; any other feeder is read through its node's parts.
        const bool fromInput = f >= 0 && f < m_diagram.blocks.size() && m_diagram.blocks[f].kind == calc::Input;
        const Operand a = fromInput ? operandOf(f) : Operand{};
        const int feederNode = fromInput ? -1 : nodeIndexOfBlock(f);
        if (a.isEmpty() && feederNode < 0)
            return missing();
        m_stateTrace << calc::resultOf(kind);
        auto apply = [&](const QVector<double> &t, const QVector<double> &v, const QVector<double> &stamps,
                         int mode) {
            const blockops::Series s{t, v, m_timeInFirstColumn ? &stamps : nullptr};
            if (kind == Mean)
                blockops::calculateMean(s, block.bufferSize, mode, node, report);
            else if (kind == RollingAverage)
                blockops::calculateRollingMean(s, block.bufferSize, mode, node, report);
            else
                blockops::calculateEffectiveValue(s, block.bufferSize, block.offset, block.amplifier, mode, node,
                                                  report);
        };
        // Parts are passed as mode 0 for positive, 1 for negative and 2 for total.
        if (feederNode >= 0) {
            // Each part of the feeding node that has samples, into the same part here.
            const CalculationNode &from = m_nodes[feederNode];
            node.unit = from.unit;
            if (!from.positiveTimes.isEmpty())
                apply(from.positiveTimes, from.positiveValues, from.positiveStamps, 0);
            if (!from.negativeTimes.isEmpty())
                apply(from.negativeTimes, from.negativeValues, from.negativeStamps, 1);
            if (!from.totalTimes.isEmpty())
                apply(from.totalTimes, from.totalValues, from.totalStamps, 2);
        } else {
            node.unit = a.unit;
            // The stamps pointer is null only outside seconds mode, where apply() ignores the
            // stamps.
            apply(*a.times, *a.values, a.stamps ? *a.stamps : QVector<double>(), 2);
        }
        if (m_resultKind == calc::NoResult)
            m_resultKind = calc::resultOf(kind);
        return 1;
    }
    case Sum:
    case Product:
    case Quotient: {
        // The first feeder that gives a series is the operand; the other is expected to be the
        // constant.
        Operand a = operandOf(feeder(0));
        if (a.isEmpty())
            a = operandOf(feeder(1));
        bool haveConstant = false;
        double c = 0.0;
        // A constant block's number is its offset; if both feeders are constants, the second wins.
        for (int k = 0; k < 2; ++k) {
            const int f = feeder(k);
            if (f >= 0 && f < m_diagram.blocks.size() && m_diagram.blocks[f].kind == Constant) {
                c = static_cast<double>(m_diagram.blocks[f].offset);
                haveConstant = true;
            }
        }
        // A series and a constant are both needed; two series are a missing operand.
        if (a.isEmpty() || !haveConstant)
            return missing();
        node.unit = a.unit;
        m_stateTrace << calc::resultOf(kind);
        blockops::combineInputs({*a.times, *a.values, a.stamps}, c, calc::resultOf(kind), node, report);
        if (m_resultKind == calc::NoResult)
            m_resultKind = calc::resultOf(kind);
        return 1;
    }
    default:
        return missing(); // a block without an operation
    }
}

void PerformCalculation::calculate()
{
    // Every result of an earlier run is reset first, so a rerun starts clean.
    m_error = 0;
    m_errorKey.clear();
    m_errorMessage.clear();
    m_stateTrace.clear();
    m_openedFiles.clear();
    m_resultKind = calc::NoResult;
    m_resultIndex = -1;
    m_droppedSamples = 0;
    m_skippedInputLines = 0;
    m_written = recording::DerivedChannelsResult();

    // State 0: load every input.
    m_stateTrace << 0;
    emit startBlockCalculation();
    // Set by setDestination(): a streamable plan goes straight into the recording; otherwise the
    // held result is written after a whole evaluation.
    if (m_streamed) {
        const calcstream::Plan p = plan();
        if (p.streamable)
            streamIntoRecording(p);
        else if (evaluateWhole())
            writeHeldResult();
    } else {
        // Without a destination the result stays held for takeResults() and the accessors.
        evaluateWhole();
    }
    m_stateTrace << 11;
    // Carries the error code, 0 on success.
    emit blockCalculationFinished(m_error);
}

void PerformCalculation::failLoad(const ChannelLoad &load)
{
    if (load.status == ChannelLoad::Missing)
        fail(-1, kMissingKey, load.reason.isEmpty() ? load.path : load.reason);
    else if (load.status == ChannelLoad::Damaged)
        fail(-1, kDamagedKey,
             load.path + QStringLiteral(", line ") + QString::number(load.line) + QStringLiteral(": ") + load.reason);
    else
        fail(-1, kStoppedKey, QString());
}

bool PerformCalculation::evaluateWhole()
{
    // One set of hooks serves every input; only the parse thread count is set per input.
    ChannelLoadHooks hooks;
    hooks.progress = [this](int maximum, int current) { emit updateBlockCalculationProgress(maximum, current); };
    hooks.opened = [this](const QString &path) { m_openedFiles << path; };
    hooks.stop = &m_stopRequested;
    for (Input &in : m_inputs) {
        hooks.parseThreads = analysis::PartPrefetcher::threadsFor(in.partFiles);
        // Cleared so a rerun does not append to the samples of an earlier run.
        in.times.clear();
        in.values.clear();
        in.stamps.clear();
        const ChannelLoad load = loadChannel(in.partFiles, in.start, in.end, m_timeInFirstColumn, in.times,
                                             in.values, hooks, m_timeInFirstColumn ? &in.stamps : nullptr);
        if (load.status == ChannelLoad::Loaded) {
            // Skipped lines are summed over all inputs.
            m_skippedInputLines += load.skippedLines;
            continue;
        }
        // The first input that fails ends the calculation; no node is evaluated.
        failLoad(load);
        return false;
    }
    // States 1 to 10, node by node.
    for (int i = 0; i <= m_nodes.size(); ++i) {
        m_stateTrace << 1;
        if (i == m_nodes.size())
            break;
        // The stop flag is checked only between nodes.
        if (m_stopRequested) {
            fail(-1, kStoppedKey, QString());
            break;
        }
        if (evaluateNode(i) == 11)
            break;
    }
    // State 11: hand over the node feeding the output, finite values only.
    m_resultIndex = resultNodeIndex();
    if (m_error == 0 && m_resultIndex >= 0)
        m_droppedSamples = blockops::dropNonFinite(m_nodes[m_resultIndex]);
    return m_error == 0;
}

// Switches calculate() over to writing the result into the recording.
void PerformCalculation::setDestination(const recording::DerivedTarget &target)
{
    m_streamed = true;
    m_target = target;
}

// Copies the paths, window, unit and key of each input; no samples.
QVector<calcstream::Input> PerformCalculation::streamInputs() const
{
    QVector<calcstream::Input> inputs;
    for (const Input &in : m_inputs)
        inputs.append({in.partFiles, in.start, in.end, in.unit, in.key});
    return inputs;
}

calcstream::Plan PerformCalculation::plan() const
{
    return calcstream::plan(m_diagram, m_nodes, streamInputs());
}

// Fixed units for charge, power and energy; other kinds keep the unit of their series.
QString PerformCalculation::unitOfKind(int kind, const QString &resultUnit)
{
    switch (kind) {
    case calc::ChargeResult:
        return QStringLiteral("Ah");
    case calc::PowerResult:
        return QStringLiteral("W");
    case calc::EnergyResult:
        return QStringLiteral("Wh");
    default:
        return resultUnit;
    }
}

namespace {

// The result on its way into the recording: values that are not finite are
// left out (and counted), as the hand-over of held results does; the parts
// asked for go to their channels with their absolute times.
class WriterSink : public calcstream::Sink
{
public:
    // A part whose channel is -1 is not written.
    WriterSink(recording::DerivedChannelsWriter &writer, const int (&channelOfPart)[3], std::atomic<bool> &stop)
        : m_writer(writer), m_stop(stop)
    {
        for (int k = 0; k < 3; ++k)
            m_channel[k] = channelOfPart[k];
    }
    // The relative time is ignored; the stamp is written as the sample's time.
    void add(int part, double, double stamp, double value) override
    {
        put(part, stamp, value);
        check(1);
    }
    void add(const int *parts, const StreamSample *samples, int n) override
    {
        for (int k = 0; k < n; ++k)
            put(parts[k], samples[k].stamp, samples[k].v);
        check(n);
    }
    int dropped() const { return m_dropped; }

private:
    void put(int part, double stamp, double value)
    {
        // Non-finite values are counted before the channel check, so parts without a channel add
        // to the count too.
        if (!std::isfinite(value)) {
            ++m_dropped;
            return;
        }
        const int channel = m_channel[part];
        if (channel >= 0)
            m_writer.add(channel, stamp, value);
    }
    // Now and then: a write that failed stops the readers; nothing is kept.
    void check(int added)
    {
        // The writer is polled only when the total crosses a multiple of 65536; 65530 plus 10
        // crosses and so polls.
        const long long before = m_count;
        m_count += added;
        if ((before >> 16) != (m_count >> 16) && m_writer.failed())
            m_stop.store(true);
    }

    recording::DerivedChannelsWriter &m_writer;
    std::atomic<bool> &m_stop;
    int m_channel[3];
    int m_dropped = 0;
    long long m_count = 0;
};

} // namespace

// The writer fills `channelOfPart` from the labels. On failure a busy recording is named first,
// then files that are not plain, then the writer's own error.
bool PerformCalculation::beginWriting(recording::DerivedChannelsWriter &writer, int kind, const QString &unit,
                                      int (&channelOfPart)[3])
{
    const auto labels = m_target.labels(unitOfKind(kind, unit), channelOfPart);
    if (writer.begin(RecordingFolder::ofFolder(m_target.folder), labels, m_target.named))
        return true;
    if (writer.busy())
        fail(-1, QStringLiteral("Tk:Evrin-Viewer:RECORDING_BUSY"), QString());
    else if (!writer.unplainFiles().isEmpty())
        fail(-1, QStringLiteral("Tk:Evrin-Viewer:RECORDING_NOT_PLAIN"), writer.unplainFiles().join(QLatin1Char('\n')));
    else
        fail(-1, kWriteFailedKey, writer.error());
    return false;
}

void PerformCalculation::finishWriting(recording::DerivedChannelsWriter &writer)
{
    // A commit that succeeded with no channel written still fails, with code 2.
    m_written = writer.commit();
    if (!m_written.ok)
        fail(-1, kWriteFailedKey, m_written.error);
    else if (m_written.channels.empty())
        fail(2, kEmptyKey, QString());
}

void PerformCalculation::streamIntoRecording(const calcstream::Plan &p)
{
    const QVector<calcstream::Input> inputs = streamInputs();
    recording::DerivedChannelsWriter writer;
    int channelOfPart[3] = {-1, -1, -1};
    // Nothing is read when the writer cannot begin.
    if (!beginWriting(writer, p.kind, p.unit, channelOfPart))
        return;
    if (p.resultNode >= 0 && p.resultNode < m_nodes.size()) {
        const int block = m_nodes[p.resultNode].block;
        if (block >= 0 && block < m_diagram.blocks.size())
            emit updateBlockCalculationProgressLbl(calc::resultOf(m_diagram.blocks[block].kind));
    }
    // The sink shares m_stopRequested, so a write failure stops the readers.
    WriterSink sink(writer, channelOfPart, m_stopRequested);
    calcstream::Hooks hooks;
    hooks.stop = &m_stopRequested;
    hooks.progress = [this](long long maximum, long long current) {
        const auto r = analysis::progressInts(maximum, current);
        emit updateBlockCalculationProgress(r.first, r.second);
    };
    const calcstream::Outcome outcome = calcstream::run(m_diagram, m_nodes, inputs, m_timeInFirstColumn, p, sink, hooks);
    m_droppedSamples = sink.dropped();
    m_skippedInputLines = outcome.skippedLines;
    m_resultKind = p.kind;
    // A failed write set the stop flag and may have made the inputs fail; checking the writer
    // first names the true cause.
    if (writer.failed()) {
        writer.rollback();
        fail(-1, kWriteFailedKey, writer.error());
        return;
    }
    if (outcome.status == calcstream::Outcome::InputFailed) {
        writer.rollback();
        if (m_stopRequested) {
            fail(-1, kStoppedKey, QString());
            return;
        }
        // Tell what the thread loading one input after the other would: the
        // first input that cannot be read to its end.
        for (const Input &in : m_inputs) {
            ChannelStream check(in.partFiles, in.start, in.end, m_timeInFirstColumn);
            double t, v, s;
            while (check.next(t, v, s)) {
            }
            if (check.result().status != ChannelLoad::Loaded) {
                failLoad(check.result());
                return;
            }
        }
        // Every input loads when read alone, so only the generic key is left.
        fail(-1, kMissingKey, QString());
        return;
    }
    if (outcome.status == calcstream::Outcome::Missing) {
        writer.rollback();
        // `outcome.node` names the node whose operand was missing.
        const int block = m_nodes[outcome.node].block;
        const bool known = block >= 0 && block < m_diagram.blocks.size();
        fail(1, kOperandKey, known ? m_diagram.blocks[block].description.trimmed() : QString());
        return;
    }
    finishWriting(writer);
}

void PerformCalculation::writeHeldResult()
{
    if (m_resultIndex < 0 || m_resultIndex >= m_nodes.size())
        return;
    const CalculationNode &node = m_nodes[m_resultIndex];
    recording::DerivedChannelsWriter writer;
    int channelOfPart[3] = {-1, -1, -1};
    if (!beginWriting(writer, m_resultKind, node.unit, channelOfPart))
        return;
    // Parts in the order positive, negative, total, matching the part numbers used by the sink and
    // the modes in evaluateNode().
    const QVector<double> *times[3] = {&node.positiveTimes, &node.negativeTimes, &node.totalTimes};
    const QVector<double> *stamps[3] = {&node.positiveStamps, &node.negativeStamps, &node.totalStamps};
    const QVector<double> *values[3] = {&node.positiveValues, &node.negativeValues, &node.totalValues};
    for (int part = 0; part < 3; ++part) {
        const int channel = channelOfPart[part];
        if (channel < 0)
            continue;
        // In seconds mode the stamps are written, the absolute times, as takeResults() hands out.
        const QVector<double> &t = m_timeInFirstColumn ? *stamps[part] : *times[part];
        // Only as many samples as both vectors hold are written.
        const int n = std::min(t.size(), values[part]->size());
        for (int k = 0; k < n; ++k)
            writer.add(channel, t[k], (*values[part])[k]);
    }
    finishWriting(writer);
}
