#include "recording/import/rawlogimport.h"

#include "recording/import/rawlogblocks.h"
#include "recording/import/rawlogspeculation.h"
#include "store/filestore.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace recording {

namespace {

constexpr std::size_t kSlice = 64 * 1024;
const char *const kDatePattern = "yyyy-M-d H:m:s";

// Latin-1 "°C"
const char kDegreeCelsius[] = "\xB0" "C";

std::string textField(const char *p)
{
    return std::string(p);
}

QString localText(double secondsSinceEpoch)
{
    return QDateTime::fromSecsSinceEpoch(qint64(secondsSinceEpoch)).toString(QLatin1String(kDatePattern));
}

} // namespace

inline bool RawLogImport::interpretSample(unsigned channel, std::int32_t rawValue, std::uint8_t status,
                                          std::uint32_t tick)
{
    if (m_skipOverlaps || channel >= unsigned(kChannelSlots))
        return false;
    // Samples before any date: count from a fixed default base, keeping the
    // channel set-up that came before them.
    if (m_baseTimes.empty())
        installDefaultBase();

    const double value = double(rawValue) * m_rule.scales[channel];
    double seconds;
    switch (stepRawTick(m_ticks, m_rule, tick, seconds)) {
    case RawTickStep::SteppedBack:
        ++m_dropped;
        return false;
    case RawTickStep::Jumped:
        ++m_dropped;
        reportJump(channel, seconds, m_ticks.lastRelativeTime);
        return false;
    case RawTickStep::Kept:
        break;
    }
    double absolute = m_rule.baseTime + seconds;
    const double relative = m_rule.timeOffset + seconds;
    if (rawTimeOverlaps(absolute, m_latestTime)) {
        absolute = askOverlap(seconds, absolute);
        if (m_skipOverlaps)
            return false;
    }
    if (absolute > m_latestTime)
        m_latestTime = absolute;

    ++m_written;
    return m_out.addSample(int(channel), relative, absolute, value, rawRangeCode(status)) < 0;
}

RawLogImport::RawLogImport(RecordingOutput &output)
    : m_out(output)
{
}

void RawLogImport::setColumnWords(const QStringList &words)
{
    for (int i = 0; i < ColumnWordCount; ++i)
        m_words[i] = i < words.size() ? words.at(i) : QString();
}

RawLogImportResult RawLogImport::run(const QString &path)
{
    RawLogImportResult result;
    m_chargeNameCount = 0;
    m_rule = RawLogSampleRule();
    m_ticks = RawLogTicks();
    m_baseTimes.clear();
    baseTimesChanged();
    m_latestTime = 0.0;
    m_skipOverlaps = false;
    m_dropped = m_rejected = m_written = 0;
    m_out.names.fill(std::string());
    m_out.units.fill(std::string());
    inputMiB = 0;

    if (!m_out.dictLib().isOpen()) {
        // The destination cannot be written: nothing to do but say so.
        result.writerFailed = true;
        result.resultCode = 1;
        return result;
    }

    const qint64 size = QFileInfo(path).size();
    // The output's threads for this log only: the output may take a larger one next.
    const int threads = m_out.threadCount();
    if (threads > 1 && std::uint64_t(std::max<qint64>(size, 0)) < m_threadsFromBytes)
        m_out.setThreadCount(1);
    struct RestoreThreads
    {
        RecordingOutput &out;
        int threads;
        ~RestoreThreads() { out.setThreadCount(threads); }
    } restoreThreads{m_out, threads};
    std::FILE *file = store::openStream(path, store::Reach::UsersStream);
    if (!file) {
        result.readError = true;
        m_out.closeChannelWriters(onCloseProgress);
        return result;
    }
    fileMB = std::uint64_t(size) / 1024 / 1000;
    if (m_out.threadCount() > 1) {
        scanBlocks(file, std::uint64_t(size), result);
        std::fclose(file);
    } else {
        InputBlockReader reader;
        reader.open(file);
        scan(reader, result);
        reader.close();
    }

    if (!m_out.closeChannelWriters(onCloseProgress))
        result.writerFailed = true;
    result.resultCode = m_out.writeRecordDat(m_language, onIndexProgress);
    result.skippedSamples = m_out.skippedSamples();
    result.samplesWritten -= result.skippedSamples;
    return result;
}

// The MiB of input read in the last whole second, and the time since the last report.
struct RawLogImport::ProgressClock
{
    ProgressClock() { rateTimer.start(); reportTimer.start(); }
    QElapsedTimer rateTimer;
    QElapsedTimer reportTimer;
    int rateBase = 0;
    int rate = 0;
    int reportedMiB = 0;
};

void RawLogImport::progressTo(ProgressClock &clock, std::uint64_t offset)
{
    const int mib = int(offset >> 20);
    inputMiB.store(mib, std::memory_order_relaxed);
    m_inputBytesInMiB = int(offset & 0xFFFFF);
    if (clock.rateTimer.elapsed() >= 1000) {
        clock.rate = mib - clock.rateBase;
        clock.rateBase = mib;
        clock.rateTimer.restart();
    }
    if (mib != clock.reportedMiB) {
        clock.reportedMiB = mib;
        if (onProgress)
            onProgress(fileMB.load(), int(clock.reportTimer.restart()), clock.rate);
    }
}

bool RawLogImport::scan(InputBlockReader &reader, RawLogImportResult &result)
{
    m_unframer.reset();
    m_unframer.setEscapePairing(true);
    ProgressClock clock;

    RawLogRecord record;
    bool writerFailed = false;
    std::uint64_t sliceStart = 0;
    std::size_t i = 0;
    auto onRecord = [&](const std::uint8_t *bytes, int) -> bool {
        decodeRawRecord(bytes, record);
        if (bytes[0] == 'B')
            m_unframer.setEscapePairing(record.breakMode == 0);
        const std::uint64_t offset = sliceStart + i + 1;
        inputMiB.store(int(offset >> 20), std::memory_order_relaxed);
        m_inputBytesInMiB = int(offset & 0xFFFFF);
        if (interpretRecord(record)) {
            writerFailed = true;
            return false;
        }
        return !aborted();
    };

    RawLogUnframer::Result r = RawLogUnframer::Continue;
    while (r == RawLogUnframer::Continue && !aborted()) {
        if (!reader.refill()) {
            result.readError = reader.readError();
            break;
        }
        const std::uint8_t *p = reader.current();
        const std::size_t n = std::min(reader.available(), kSlice);
        sliceStart = reader.delivered();
        for (i = 0; i < n; ++i) {
            if (m_wholeRecordPath) {
                const std::size_t whole = m_unframer.wholeRecordAt(p + i, n - i);
                if (whole) {
                    // i at the checksum byte, as the machine would have it.
                    i += whole - 1;
                    m_unframer.skipWholeRecord(p[i]);
                    if (!onRecord(p + i + 2 - whole, int(whole) - 2)) {
                        r = RawLogUnframer::Stopped;
                        ++i;
                        break;
                    }
                    continue;
                }
            }
            r = m_unframer.push(p[i], onRecord);
            if (r != RawLogUnframer::Continue) {
                ++i;
                break;
            }
        }
        reader.consume(i);
        progressTo(clock, reader.delivered());
    }
    result.aborted = aborted();
    result.writerFailed = result.writerFailed || writerFailed;
    result.samplesWritten = m_written;
    result.droppedSamples = m_dropped;
    result.rejectedRecords = m_rejected;
    result.checksumFailures = m_unframer.checksumFailures();
    result.bytesRead = reader.delivered();
    return !writerFailed;
}

RawLogGuess RawLogImport::guess(bool pairing) const
{
    RawLogGuess g;
    g.pairing = pairing;
    g.rule = m_rule;
    g.wraps = m_ticks.wraps;
    g.usable = !m_baseTimes.empty() && !m_skipOverlaps;
    return g;
}

bool RawLogImport::segmentFits(const RawLogSegment &seg) const
{
    if (m_skipOverlaps || m_baseTimes.empty() || !seg.rule.sameAs(m_rule))
        return false;
    if (seg.fresh) {
        // Its first sample must be taken here as it was there: no step back,
        // no wrap, no jump.
        if (seg.ticks.wraps != m_ticks.wraps)
            return false;
        if (seg.kept > 0
            && (seg.firstTick < m_ticks.lastTick
                || (seg.firstSeconds - m_ticks.lastRelativeTime > kMaxJumpSeconds && m_ticks.lastRelativeTime > 0)))
            return false;
    } else if (!seg.ticks.sameAs(m_ticks)) {
        return false;
    }
    // No sample of it may lie a whole second before the latest time so far:
    // the overlap question comes in order.
    return seg.kept == 0
           || (seg.minAbsolute > 0 && (m_latestTime == 0.0 || std::trunc(m_latestTime) <= std::trunc(seg.minAbsolute)));
}

// Blocks k + 1 .. k + window are read, decoded and their samples made ready
// on the output's threads while block k is joined to the ones before it and
// taken over on the calling thread.
struct RawLogImport::BlockScan
{
    struct Slot
    {
        RawLogBlock block;
        RawLogGuess guess;
        RawLogSegments segments;
        std::uint64_t generation = 0; // of the task handed out last
        bool started = false;
        bool done = true;
        bool read = false;
    };

    BlockScan(RawLogImport &job, int fd, std::uint64_t size)
        : job(job)
        , fd(fd)
        , window(std::uint64_t(std::max(2, std::min(job.m_out.threadCount() + 2, 16))))
        , segmentSamples(RecordingOutput::chunkSamples()) // a segment is a chunk of the output
        , headSyncPoints(job.m_headSyncPoints)
    {
        // A smaller log is cut finer: every thread still gets blocks, and what
        // is in flight (the blocks, their samples, the output's chunks) stays
        // a small part of it: all of it is memory touched for the first time.
        constexpr std::size_t kMinBlockSize = std::size_t(64) << 10;
        const std::size_t blockSize =
            std::min(job.m_decodeBlockSize, std::max<std::size_t>(kMinBlockSize, std::size_t(size / (4 * window))));
        for (std::uint64_t k = 0; k < window; ++k) {
            ring.emplace_back(new Slot);
            ring.back()->block.bytes.reset(new std::uint8_t[blockSize]);
            ring.back()->block.capacity = blockSize;
        }
        machine.setEscapePairing(true);
        handedOut = job.guess(machine.escapePairing());
    }

    // --- The threads' side.

    void decode(Slot *slot)
    {
        if (cancel.load(std::memory_order_relaxed))
            return;
        if (!slot->read) {
            slot->block.read(fd);
            slot->read = true;
        }
        decodeRawLogBlock(slot->block, slot->guess, headSyncPoints, segmentSamples, slot->segments);
    }
    // Under the lock. The task does nothing when the block was handed out
    // again since, or taken by the thread in order.
    void start(Slot *slot)
    {
        slot->done = false;
        slot->started = false;
        const std::uint64_t generation = ++slot->generation;
        ++outstanding;
        auto task = [this, slot, generation] {
            bool mine;
            {
                std::lock_guard<std::mutex> lock(mutex);
                mine = slot->generation == generation && !slot->started;
                slot->started = slot->started || mine;
            }
            if (mine)
                decode(slot);
            std::lock_guard<std::mutex> lock(mutex);
            if (mine)
                slot->done = true;
            --outstanding;
            doneCv.notify_all();
        };
        // Without threads the block is decoded when it is waited for.
        if (!job.m_out.runTask(task))
            --outstanding;
    }
    void submitNext()
    {
        Slot *slot = ring[submitted % window].get();
        slot->block.start = submitted * slot->block.capacity;
        slot->read = false;
        slot->guess = handedOut;
        ++submitted;
        std::unique_lock<std::mutex> lock(mutex);
        start(slot);
    }
    // Under the lock: decodes the slot here when no thread has started it.
    bool decodeHere(Slot &slot, std::unique_lock<std::mutex> &lock)
    {
        if (slot.done || slot.started)
            return false;
        slot.started = true;
        lock.unlock();
        decode(&slot);
        lock.lock();
        slot.done = true;
        doneCv.notify_all();
        return true;
    }
    // A block no thread has started yet is decoded here: no waiting for a
    // thread to wake up. While a thread that may not run for a while (the
    // machine is busy) has it, the blocks after it no thread has started are
    // decoded here instead of waiting idle.
    void waitFor(std::uint64_t k)
    {
        Slot &slot = *ring[k % window];
        std::unique_lock<std::mutex> lock(mutex);
        if (decodeHere(slot, lock))
            return;
        std::uint64_t next = k + 1;
        while (!slot.done) {
            while (next < submitted && !decodeHere(*ring[next % window], lock))
                ++next;
            if (next >= submitted)
                doneCv.wait(lock, [&] { return slot.done; });
        }
    }
    // Blocks k .. submitted - 1 that assumed other than what is known now
    // are read again (those still under way are checked when they come).
    void redoStale(std::uint64_t k)
    {
        handedOut = job.guess(machine.escapePairing());
        std::lock_guard<std::mutex> lock(mutex);
        for (std::uint64_t j = k; j < submitted; ++j) {
            Slot *other = ring[j % window].get();
            if (other->done && !other->guess.sameAs(handedOut)) {
                other->guess = handedOut;
                start(other);
            }
        }
    }
    // The tasks still queued do nothing; waits for them.
    void finish()
    {
        cancel = true;
        std::unique_lock<std::mutex> lock(mutex);
        doneCv.wait(lock, [&] { return outstanding == 0; });
    }

    // --- The side in order.

    void progressAt(std::uint64_t offset)
    {
        job.inputMiB.store(int(offset >> 20), std::memory_order_relaxed);
        job.m_inputBytesInMiB = int(offset & 0xFFFFF);
    }
    // After a record; true when the job stops there.
    bool stopsAfter(bool failed, std::uint64_t offset)
    {
        if (!failed && !job.aborted())
            return false;
        writerFailed = failed;
        stopped = true;
        consumed = offset;
        return true;
    }
    void interpretItems(const RawLogBlock &block, const RawLogItems &items, std::size_t from)
    {
        for (std::size_t n = from; n < items.items.size(); ++n) {
            const RawLogItem &item = items.items[n];
            const std::uint64_t offset = block.start + item.end;
            progressAt(offset);
            bool failed;
            if (isRawSampleLetter(item.letter)) {
                record.kind = RawSample;
                record.channel = item.channel;
                record.value = item.value;
                record.status = item.status;
                record.tickTime = item.tickTime;
                failed = job.interpretSample(record);
            } else {
                decodeRawRecord(items.bytes(item), record);
                failed = job.interpretRecord(record);
            }
            if (stopsAfter(failed, offset))
                return;
        }
    }
    // A segment whose assumptions do not hold: its bytes once more, record by record.
    void replay(const RawLogBlock &block, const RawLogSegment &seg)
    {
        RawLogUnframer m;
        m.resumeIdle(seg.previous, seg.zeros, seg.pairing);
        std::size_t i = seg.start;
        feedRawLog(
            m, block.bytes.get(), seg.end, i,
            [&](const std::uint8_t *bytes, std::uint32_t end) {
                if (stopped)
                    return;
                const std::uint64_t offset = block.start + end;
                progressAt(offset);
                decodeRawRecord(bytes, record);
                stopsAfter(job.interpretRecord(record), offset);
            },
            [&](std::uint32_t) { return stopped; });
    }
    // A segment that fits: its samples go to the writers as they are, its
    // other records and reports follow in order.
    void take(const RawLogBlock &block, RawLogSegment &seg)
    {
        if ((seg.batch.size() > 0 || seg.batch.skipped() > 0) && job.m_out.addBatch(seg.batch) != 0) {
            writerFailed = stopped = true;
            consumed = block.start + seg.start;
            return;
        }
        job.m_written += seg.kept;
        job.m_dropped += seg.dropped;
        for (std::size_t n = 0; n <= seg.events.size(); ++n) {
            if (n == seg.handOver && !seg.freshAfter) {
                job.m_ticks = seg.ticksAfter;
                if (seg.kept > 0 && seg.maxAbsolute > job.m_latestTime)
                    job.m_latestTime = seg.maxAbsolute;
            }
            if (n == seg.events.size())
                break;
            const RawLogEvent &e = seg.events[n];
            const std::uint64_t offset = block.start + e.end;
            progressAt(offset);
            if (e.kind == RawLogEvent::Jump) {
                job.reportJump(unsigned(e.channel), e.seconds, e.lastRelativeTime);
                continue;
            }
            decodeRawRecord(seg.record(e), record);
            if (stopsAfter(job.interpretRecord(record), offset))
                return;
        }
        progressAt(block.start + seg.end);
        stopsAfter(false, block.start + seg.end);
    }
    // Block k joined to the ones before it and interpreted: its head in
    // order, then each segment taken or read again. The join says where the
    // log ended.
    RawLogJoin interpretBlock(Slot &slot, RawLogImportResult &result)
    {
        RawLogBlock &block = slot.block;
        const RawLogJoin join = joinRawLogBlock(machine, block, head);
        interpretItems(block, head, 0);
        if (stopped || !join.joined)
            return join;
        interpretItems(block, block.records, join.firstItem);
        for (std::size_t s = 0; s < slot.segments.count && !stopped; ++s) {
            RawLogSegment &seg = *slot.segments.list[s];
            if (job.segmentFits(seg)) {
                take(block, seg);
                ++result.segmentsTaken;
            } else {
                replay(block, seg);
                ++result.segmentsReadAgain;
            }
        }
        return join;
    }

    RawLogImport &job;
    const int fd;
    const std::uint64_t window;
    const std::uint32_t segmentSamples;
    const std::size_t headSyncPoints;
    std::vector<std::unique_ptr<Slot>> ring;
    std::mutex mutex;
    std::condition_variable doneCv;
    int outstanding = 0;
    std::atomic<bool> cancel{false};

    RawLogUnframer machine;
    // What the blocks handed out last assume.
    RawLogGuess handedOut;
    std::uint64_t submitted = 0;

    RawLogItems head;
    RawLogRecord record;
    bool writerFailed = false;
    bool stopped = false;
    std::uint64_t consumed = 0;
};

bool RawLogImport::scanBlocks(std::FILE *file, std::uint64_t size, RawLogImportResult &result)
{
    BlockScan scan(*this, fileno(file), size);
    // The first block alone: its set-up records tell the blocks after it what
    // to assume (a 'B' record near the start of a log switches the pairing
    // for good).
    scan.submitNext();
    ProgressClock clock;

    for (std::uint64_t k = 0; !aborted(); ++k) {
        BlockScan::Slot &slot = *scan.ring[k % scan.window];
        scan.waitFor(k);
        if (!slot.guess.sameAs(guess(scan.machine.escapePairing()))) {
            // A 'B' record changed the pairing, or a date, scale, tick rate or
            // wrap the rule: this block and those after it made with the old
            // assumption are read again.
            scan.redoStale(k);
            scan.waitFor(k);
        }
        const RawLogJoin join = scan.interpretBlock(slot, result);
        if (scan.stopped)
            break;
        const RawLogBlock &block = slot.block;
        scan.consumed = block.start + (join.endOfLog ? join.endPosition : block.size);
        progressTo(clock, scan.consumed);
        if (join.endOfLog)
            break;
        if (block.size < block.capacity) {
            result.readError = block.readError;
            break;
        }
        // What this block changed holds for the blocks handed out before.
        if (!scan.handedOut.sameAs(guess(scan.machine.escapePairing())))
            scan.redoStale(k + 1);
        while (scan.submitted < k + 1 + scan.window)
            scan.submitNext();
    }
    scan.finish();
    result.aborted = aborted();
    result.writerFailed = result.writerFailed || scan.writerFailed;
    result.samplesWritten = m_written;
    result.droppedSamples = m_dropped;
    result.rejectedRecords = m_rejected;
    result.checksumFailures = scan.machine.checksumFailures();
    result.bytesRead = scan.consumed;
    return !scan.writerFailed;
}

bool RawLogImport::interpretRecord(const RawLogRecord &r)
{
    switch (r.kind) {
    case RawTime:
        interpretTime(r);
        return false;
    case RawScale:
        interpretScale(r);
        return false;
    case RawName: {
        if (m_skipOverlaps || r.channel < 0 || r.channel >= kChannelSlots)
            return false;
        std::string name = textField(r.name);
        replaceControlBytes(name);
        m_out.names[size_t(r.channel)] = name;
        m_out.generatedNames[size_t(r.channel)] = false; // the logger's own name for it
        return false;
    }
    case RawSample:
        return interpretSample(r);
    case RawTickRate:
        if (m_skipOverlaps)
            return false;
        if (!m_rule.applyTickRate(r)) {
            // A rate of 0 or below would give infinite times: keep the one we have.
            ++m_rejected;
            if (m_importLogOn && onReport)
                onReport(QStringLiteral("cmd;t: invalid tick rate %1 x %2\n").arg(r.factorA).arg(r.factorB));
        }
        return false;
    default:
        return false;
    }
}

void RawLogImport::interpretTime(const RawLogRecord &r)
{
    const int month = (r.month < 1 || r.month > 12) ? 1 : r.month;
    const int day = (r.day < 1 || r.day > 31) ? 1 : r.day;
    const QDate date(2000 + r.year, month, day);
    const QTime time(r.hour, r.minute, r.second);
    if (!r.bcdValid || !date.isValid() || !time.isValid()) {
        // A corrupted date would give a meaningless base for everything after it.
        ++m_rejected;
        if (m_importLogOn && onReport)
            onReport(QStringLiteral("cmd;T: invalid date %1-%2-%3 %4:%5:%6\n")
                         .arg(2000 + r.year).arg(r.month).arg(r.day).arg(r.hour).arg(r.minute).arg(r.second));
        return;
    }
    m_skipOverlaps = false;
    m_dateText = QStringLiteral("%1-%2-%3 %4:%5:%6")
                     .arg(2000 + r.year).arg(month).arg(day).arg(r.hour).arg(r.minute).arg(r.second);
    m_rule.baseTime = double(QDateTime(date, time, Qt::LocalTime).toSecsSinceEpoch());
    m_baseTimes.push_back(m_rule.baseTime);
    baseTimesChanged();
    m_ticks = RawLogTicks();
    m_rule.tickDivisorMode = false;
}

void RawLogImport::interpretScale(const RawLogRecord &r)
{
    if (m_skipOverlaps || r.channel < 0 || r.channel >= kChannelSlots)
        return;
    const size_t ch = size_t(r.channel);
    if (r.divisor == 0) {
        ++m_rejected;
        if (m_importLogOn && onReport)
            onReport(QStringLiteral("cmd;S: divisor 0 - Channel: %1\n").arg(int(r.channel)));
    }
    m_rule.applyScale(r);

    std::string unit = textField(r.unit);
    if (!unit.empty() && unit[0] == ' ') {
        if (ch == 1)
            unit = "V";
        else if (ch == 2)
            unit = "Cels";
        else if (ch >= 3 && ch <= 5)
            unit = "Ah";
        else
            unit = "A";
    }
    replaceControlBytes(unit);
    m_out.units[ch] = unit;
    m_out.sections[ch] = sectionName(int(ch));

    QString word;
    if (unit == "A") {
        word = m_words[WordCurrent];
    } else if (unit == "V") {
        word = m_words[WordVoltage];
    } else if (unit == "Cels" || unit == kDegreeCelsius) {
        word = m_words[WordTemperature];
    } else if (unit == "Ah") {
        static const ColumnWord kCharge[] = {WordCharge, WordDischarge, WordTotal};
        word = m_words[kCharge[m_chargeNameCount]];
        m_chargeNameCount = (m_chargeNameCount + 1) % 3;
    } else {
        word = QStringLiteral("?");
    }
    const QByteArray bytes = word.toLatin1();
    m_out.names[ch] = std::string(bytes.constData(), size_t(bytes.size()));
    m_out.generatedNames[ch] = true;
}

void RawLogImport::installDefaultBase()
{
    const QDate date(1970, 11, 11);
    const QTime time(11, 11, 11);
    m_dateText = QStringLiteral("1970-11-11 11:11:11");
    m_rule.baseTime = double(QDateTime(date, time, Qt::LocalTime).toSecsSinceEpoch());
    m_baseTimes.push_back(m_rule.baseTime);
    baseTimesChanged();
    m_ticks.wraps = 0;
}

bool RawLogImport::interpretSample(const RawLogRecord &r)
{
    return interpretSample(std::uint8_t(r.channel), r.value, r.status, r.tickTime);
}

void RawLogImport::reportJump(unsigned channel, double seconds, double lastRelativeTime)
{
    if (m_importLogOn && onReport) {
        onReport(QStringLiteral("cmd;T: ") + m_dateText + QStringLiteral(" - Channel: ") + QString::number(channel)
                 + QStringLiteral(" - OldMeasTS: ") + QString::number(lastRelativeTime)
                 + QStringLiteral(" - ActualTS: ") + QString::number(seconds) + QStringLiteral(" - MB: ")
                 + QString::number(inputMiB.load()) + QStringLiteral(" - Bytes: ")
                 + QString::number(m_inputBytesInMiB) + QStringLiteral("\n"));
    }
}

double RawLogImport::askOverlap(double seconds, double absolute)
{
    const double baseBefore = m_rule.baseTime;
    if (onOverlap)
        onOverlap(localText(m_latestTime), localText(absolute));
    // A new base chosen in the answer holds for this sample as well.
    if (m_rule.baseTime != baseBefore)
        absolute = m_rule.baseTime + seconds;
    if (m_skipOverlaps) {
        if (!m_baseTimes.empty())
            m_baseTimes.pop_back();
        baseTimesChanged();
        m_rule.tickDivisorMode = false;
        ++m_dropped;
    }
    return absolute;
}

} // namespace recording
