#include "recording/import/rawlogspeculation.h"

#include <algorithm>

namespace recording {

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

RawLogSegment &RawLogSegments::add()
{
    if (count == list.size())
        list.emplace_back(new RawLogSegment);
    RawLogSegment &s = *list[count++];
    s.clear();
    return s;
}

void decodeRawLogBlock(RawLogBlock &block, const RawLogGuess &guess, std::size_t headSyncPoints,
                       std::uint32_t segmentSamples, RawLogSegments &segments)
{
    segments.clear();
    if (!guess.usable) {
        block.decode(guess.pairing);
        return;
    }
    std::size_t i = 0;
    if (!block.decodeHead(guess.pairing, headSyncPoints, i))
        return;

    // The rule after the head's records, which the import in order reads one
    // by one; after a date in them the block is left to it as well.
    RawLogSampleRule rule = guess.rule;
    for (const RawLogItem &item : block.records.items) {
        if (isRawSampleLetter(item.letter))
            continue;
        RawLogRecord record;
        decodeRawRecord(block.records.bytes(item), record);
        if (record.kind == RawTime) {
            block.decodeRest(i);
            return;
        }
        if (record.kind == RawScale)
            rule.applyScale(record);
        else if (record.kind == RawTickRate)
            rule.applyTickRate(record);
    }

    RawLogUnframer &m = block.end;
    // A stand-in until the first sample is taken: tick 0 and no time, so
    // that it is taken as it comes.
    RawLogTicks ticks;
    ticks.wraps = guess.wraps;
    bool fresh = true;
    double latest = 0.0; // of the samples taken in this block
    bool assuming = true;
    RawLogSegment *seg = nullptr;
    std::uint64_t lastTimes[2] = {};
    bool timesKnown = false;

    const auto open = [&](std::size_t at) {
        seg = &segments.add();
        seg->start = std::uint32_t(at);
        seg->previous = m.previousByte();
        seg->zeros = m.zeroCount();
        seg->pairing = m.escapePairing();
        seg->rule = rule;
        seg->ticks = ticks;
        seg->fresh = fresh;
        timesKnown = false;
    };
    // The samples' state from here on is the import's own.
    const auto handOver = [&] {
        seg->ticksAfter = ticks;
        seg->freshAfter = fresh;
        seg->handOver = seg->events.size();
    };
    const auto stopAssuming = [&] {
        assuming = false;
        handOver();
    };
    const auto close = [&](std::size_t at) {
        seg->end = std::uint32_t(at);
        if (assuming)
            handOver();
        seg->batch.formatTimes();
    };
    const auto addRecord = [&](const std::uint8_t *record, std::uint32_t end) {
        RawLogEvent e{};
        e.kind = RawLogEvent::Record;
        e.end = end;
        e.bytes = std::uint32_t(seg->recordBytes.size());
        seg->recordBytes.insert(seg->recordBytes.end(), record, record + rawRecordLength(record[0]));
        seg->events.push_back(e);
    };
    const auto onRecord = [&](const std::uint8_t *record, std::uint32_t end) {
        if (!assuming) {
            addRecord(record, end);
            return;
        }
        if (isRawSampleLetter(record[0])) {
            std::int8_t channel;
            std::int32_t raw;
            std::uint8_t status;
            std::uint32_t tick;
            decodeRawSample(record, channel, raw, status, tick);
            const unsigned slot = std::uint8_t(channel);
            if (slot >= unsigned(kChannelSlots))
                return;
            const double value = double(raw) * rule.scales[slot];
            const RawLogTicks before = ticks;
            double seconds;
            switch (stepRawTick(ticks, rule, tick, seconds)) {
            case RawTickStep::SteppedBack:
                ++seg->dropped;
                return;
            case RawTickStep::Jumped: {
                ++seg->dropped;
                RawLogEvent e{};
                e.kind = RawLogEvent::Jump;
                e.channel = std::int8_t(slot);
                e.end = end;
                e.seconds = seconds;
                e.lastRelativeTime = ticks.lastRelativeTime;
                seg->events.push_back(e);
                return;
            }
            case RawTickStep::Kept:
                break;
            }
            const double absolute = rule.baseTime + seconds;
            // The question comes in order; times at or before 1970 are left to it as well.
            if (!(absolute > 0) || rawTimeOverlaps(absolute, latest)) {
                ticks = before;
                stopAssuming();
                addRecord(record, end);
                return;
            }
            const double relative = rule.timeOffset + seconds;
            if (fresh) {
                seg->firstTick = tick;
                seg->firstSeconds = seconds;
                fresh = false;
            }
            if (seg->kept == 0) {
                seg->minAbsolute = seg->maxAbsolute = absolute;
            } else {
                seg->minAbsolute = std::min(seg->minAbsolute, absolute);
                seg->maxAbsolute = std::max(seg->maxAbsolute, absolute);
            }
            if (absolute > latest)
                latest = absolute;
            ++seg->kept;
            std::uint64_t bits[2];
            std::memcpy(&bits[0], &relative, sizeof relative);
            std::memcpy(&bits[1], &absolute, sizeof absolute);
            if (!timesKnown || bits[0] != lastTimes[0] || bits[1] != lastTimes[1]) {
                seg->batch.setTimes(relative, absolute);
                lastTimes[0] = bits[0];
                lastTimes[1] = bits[1];
                timesKnown = true;
            }
            seg->batch.add(int(slot), value, rawRangeCode(status));
            return;
        }
        RawLogRecord r;
        decodeRawRecord(record, r);
        if (r.kind == RawTime) {
            stopAssuming();
        } else if (r.kind == RawScale) {
            rule.applyScale(r);
        } else if (r.kind == RawTickRate) {
            rule.applyTickRate(r);
        }
        addRecord(record, end);
    };
    // A few samples may come between two points where a segment can end.
    const std::uint32_t cut = segmentSamples > 128 ? segmentSamples - 64 : std::max<std::uint32_t>(segmentSamples, 1);

    open(i);
    const RawLogUnframer::Result r = feedRawLog(m, block.bytes.get(), block.size, i, onRecord, [&](std::uint32_t at) {
        if (assuming && seg->batch.size() >= cut) {
            close(at);
            open(at);
        }
        return false;
    });
    if (r == RawLogUnframer::EndOfLog) {
        block.endOfLog = true;
        block.endPosition = std::uint32_t(i);
    }
    close(block.endOfLog ? block.endPosition : block.size);
}

} // namespace recording
