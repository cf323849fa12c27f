/*
 * Reads the records after a block's head ahead of the import, using a rule and tick state guessed
 * from the import's state, and cuts the samples into segments. decodeRawLogBlock decodes the head
 * in order and folds the head's scale and tick-rate records into the guessed rule. It then feeds
 * the rest of the block through the unframer into a Speculation. While assuming, Speculation puts
 * samples into each segment's batch and keeps other records and dropped jumps as events, storing
 * each record's raw bytes. A date record or an overlapping sample ends the assuming: the state at
 * that point is saved as the hand-over, and every later record is stored raw for the import to
 * read again.
 */
#include "recording/import/rawlogspeculation.h"

#include <algorithm>
#include <cstring>

namespace recording {

// Only what a segment gathers is reset; start, end, previous, zeros, pairing, rule and ticks are
// left because open sets them for each segment.
void RawLogSegment::clear()
{
    kept = dropped = 0;
    minAbsolute = maxAbsolute = 0;
    fresh = freshAfter = true;
    firstTick = 0;
    firstSeconds = 0;
    batch.clear();
    events.clear();
    recordBytes.clear();
    handOver = 0;
}

// Segments already allocated are reused while count is below the list's size, and each one is
// cleared before it is returned.
RawLogSegment &RawLogSegments::add()
{
    if (count == list.size())
        list.emplace_back(new RawLogSegment);
    RawLogSegment &s = *list[count++];
    s.clear();
    return s;
}

namespace {

// The records after a block's head on the rule and ticks assumed: samples
// into segments, other records and the jumps dropped as events, until a
// date or an overlap ends the assuming.
class Speculation
{
public:
    Speculation(RawLogUnframer &machine, const RawLogSampleRule &rule, std::uint32_t wraps, RawLogSegments &segments)
        : m_machine(machine)
        , m_rule(rule)
        , m_segments(segments)
    {
        m_ticks.wraps = wraps;
    }

    bool assuming() const { return m_assuming; }
    std::uint32_t segmentSize() const { return m_seg->batch.size(); }

    // The segment records the unframer's byte state and the rule, ticks and freshness it starts
    // from. Resetting m_timesKnown makes the first sample of each segment set its batch times.
    void open(std::size_t at)
    {
        m_seg = &m_segments.add();
        m_seg->start = std::uint32_t(at);
        m_seg->previous = m_machine.previousByte();
        m_seg->zeros = m_machine.zeroCount();
        m_seg->pairing = m_machine.escapePairing();
        m_seg->rule = m_rule;
        m_seg->ticks = m_ticks;
        m_seg->fresh = m_fresh;
        m_timesKnown = false;
    }
    // A segment closed while still assuming saves the state after its last sample as its
    // hand-over, with handOver at the end of its events.
    void close(std::size_t at)
    {
        m_seg->end = std::uint32_t(at);
        if (m_assuming)
            handOver();
        m_seg->batch.formatTimes();
    }

    // Once assuming has stopped, every record is stored raw. While assuming, a time record stops
    // it before being stored, and scale and tick-rate records change the rule for the samples that
    // follow.
    void onRecord(const std::uint8_t *record, std::uint32_t end)
    {
        if (!m_assuming) {
            addRecord(record, end);
            return;
        }
        if (isRawSampleLetter(record[0])) {
            onSample(record, end);
            return;
        }
        RawLogRecord r;
        decodeRawRecord(record, r);
        if (r.kind == RawTime) {
            stopAssuming();
        } else if (r.kind == RawScale) {
            m_rule.applyScale(r);
        } else if (r.kind == RawTickRate) {
            m_rule.applyTickRate(r);
        }
        addRecord(record, end);
    }

private:
    // The samples' state from here on is the import's own.
    void handOver()
    {
        m_seg->ticksAfter = m_ticks;
        m_seg->freshAfter = m_fresh;
        // Events before this index came from the assumed state.
        m_seg->handOver = m_seg->events.size();
    }
    void stopAssuming()
    {
        m_assuming = false;
        handOver();
    }
    void addRecord(const std::uint8_t *record, std::uint32_t end)
    {
        RawLogEvent e{};
        e.kind = RawLogEvent::Record;
        e.end = end;
        e.bytes = std::uint32_t(m_seg->recordBytes.size());
        m_seg->recordBytes.insert(m_seg->recordBytes.end(), record, record + rawRecordLength(record[0]));
        m_seg->events.push_back(e);
    }

    void onSample(const std::uint8_t *record, std::uint32_t end)
    {
        std::int8_t channel;
        std::int32_t raw;
        std::uint8_t status;
        std::uint32_t tick;
        decodeRawSample(record, channel, raw, status, tick);
        // A negative channel becomes a slot of 128 or more. Any slot at or past kChannelSlots is
        // ignored and not counted as dropped.
        const unsigned slot = std::uint8_t(channel);
        if (slot >= unsigned(kChannelSlots))
            return;
        const double value = double(raw) * m_rule.scales[slot];
        // Saved so an overlapping sample can be undone: the ticks go back, and the sample is
        // stored as a raw record for the import to ask about in order.
        const RawLogTicks before = m_ticks;
        double seconds;
        // A tick that steps back is dropped silently. A jump is also dropped but kept as an event,
        // so that it can be reported in order.
        switch (stepRawTick(m_ticks, m_rule, tick, seconds)) {
        case RawTickStep::SteppedBack:
            ++m_seg->dropped;
            return;
        case RawTickStep::Jumped: {
            ++m_seg->dropped;
            RawLogEvent e{};
            e.kind = RawLogEvent::Jump;
            e.channel = std::int8_t(slot);
            e.end = end;
            e.seconds = seconds;
            e.lastRelativeTime = m_ticks.lastRelativeTime;
            m_seg->events.push_back(e);
            return;
        }
        case RawTickStep::Kept:
            break;
        }
        const double absolute = m_rule.baseTime + seconds;
        // The question comes in order; times at or before 1970 are left to it as well.
        if (!(absolute > 0) || rawTimeOverlaps(absolute, m_latest)) {
            m_ticks = before;
            stopAssuming();
            addRecord(record, end);
            return;
        }
        if (m_fresh) {
            m_seg->firstTick = tick;
            m_seg->firstSeconds = seconds;
            m_fresh = false;
        }
        keep(m_rule.timeOffset + seconds, absolute, int(slot), value, rawRangeCode(status));
    }
    void keep(double relative, double absolute, int slot, double value, int rangeCode)
    {
        RawLogSegment &seg = *m_seg;
        if (seg.kept == 0) {
            seg.minAbsolute = seg.maxAbsolute = absolute;
        } else {
            seg.minAbsolute = std::min(seg.minAbsolute, absolute);
            seg.maxAbsolute = std::max(seg.maxAbsolute, absolute);
        }
        if (absolute > m_latest)
            m_latest = absolute;
        ++seg.kept;
        // Times are compared by their bits, so an unchanged pair adds no setTimes. Under this test
        // 0.0 and -0.0 differ, and a NaN equals itself.
        std::uint64_t bits[2];
        std::memcpy(&bits[0], &relative, sizeof relative);
        std::memcpy(&bits[1], &absolute, sizeof absolute);
        if (!m_timesKnown || bits[0] != m_lastTimes[0] || bits[1] != m_lastTimes[1]) {
            seg.batch.setTimes(relative, absolute);
            m_lastTimes[0] = bits[0];
            m_lastTimes[1] = bits[1];
            m_timesKnown = true;
        }
        seg.batch.add(slot, value, rangeCode);
    }

    RawLogUnframer &m_machine;
    RawLogSampleRule m_rule;
    RawLogSegments &m_segments;
    // A stand-in until the first sample is taken: tick 0 and no time, so
    // that it is taken as it comes.
    RawLogTicks m_ticks;
    bool m_fresh = true;
    double m_latest = 0.0; // of the samples taken in this block
    bool m_assuming = true;
    RawLogSegment *m_seg = nullptr;
    std::uint64_t m_lastTimes[2] = {};
    bool m_timesKnown = false;
};

// The rule after the head's records, which the import in order reads one by
// one; false after a date in them: the block is then left to it as well.
bool ruleAfterHead(const RawLogBlock &block, RawLogSampleRule &rule)
{
    // Sample items are skipped. A time record returns false at once, so the rule is left partly
    // applied and the caller decodes the rest of the block plainly.
    for (const RawLogItem &item : block.records.items) {
        if (isRawSampleLetter(item.letter))
            continue;
        RawLogRecord record;
        decodeRawRecord(block.records.bytes(item), record);
        if (record.kind == RawTime)
            return false;
        if (record.kind == RawScale)
            rule.applyScale(record);
        else if (record.kind == RawTickRate)
            rule.applyTickRate(record);
    }
    return true;
}

} // namespace

void decodeRawLogBlock(RawLogBlock &block, const RawLogGuess &guess, std::size_t headSyncPoints,
                       std::uint32_t segmentSamples, RawLogSegments &segments)
{
    segments.clear();
    // Without a usable guess the whole block is decoded in order and no segments are made.
    if (!guess.usable) {
        block.decode(guess.pairing);
        return;
    }
    std::size_t i = 0;
    // When the head does not decode, the function returns with no segments.
    if (!block.decodeHead(guess.pairing, headSyncPoints, i))
        return;
    RawLogSampleRule rule = guess.rule;
    if (!ruleAfterHead(block, rule)) {
        block.decodeRest(i);
        return;
    }

    RawLogUnframer &m = block.end;
    Speculation speculation(m, rule, guess.wraps, segments);
    // A few samples may come between two points where a segment can end.
    const std::uint32_t cut = segmentSamples > 128 ? segmentSamples - 64 : std::max<std::uint32_t>(segmentSamples, 1);

    speculation.open(i);
    const RawLogUnframer::Result r = feedRawLog(
        m, block.bytes.get(), block.size, i,
        [&](const std::uint8_t *record, std::uint32_t end) { speculation.onRecord(record, end); },
        [&](std::uint32_t at) {
            if (speculation.assuming() && speculation.segmentSize() >= cut) {
                speculation.close(at);
                speculation.open(at);
            }
            return false;
        });
    // At the end of the log, the last segment ends where feedRawLog stopped; otherwise it ends at
    // the block's size.
    if (r == RawLogUnframer::EndOfLog) {
        block.endOfLog = true;
        block.endPosition = std::uint32_t(i);
    }
    speculation.close(block.endOfLog ? block.endPosition : block.size);
}

} // namespace recording
