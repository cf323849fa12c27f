#pragma once

#include "recording/import/rawlogblocks.h"
#include "recording/format/rawlogsamples.h"
#include "recording/output/recordingoutput.h"

#include <cstdint>
#include <memory>
#include <vector>

// The threads that decode a raw log's blocks also turn their samples into
// channel samples, ready for the writers, on an assumption about the state in
// which the import in order reaches the block (the rule and the tick
// counter's wraps as they stood when the block was handed out). Only the
// record-by-record state (the last tick, the back steps, the latest time)
// cannot be known ahead; a segment says what it assumed of it, and the
// import in order takes the segment as it is when its own state fits, or
// reads the segment's bytes again record by record when it does not. Either
// way the folder is the one the import on one thread writes.
namespace recording {

// What a block's reading assumes about the state before it.
struct RawLogGuess
{
    bool pairing = true;
    RawLogSampleRule rule;
    std::uint32_t wraps = 0;
    // False before any date, and while overlapping data is skipped: the block
    // is then only decoded, and interpreted record by record.
    bool usable = false;

    bool sameAs(const RawLogGuess &o) const
    {
        return pairing == o.pairing && usable == o.usable && wraps == o.wraps && rule.sameAs(o.rule);
    }
};

// What happened in a segment besides its samples, in order.
struct RawLogEvent
{
    enum Kind : std::uint8_t { Record, Jump };
    Kind kind;
    std::int8_t channel;    // Jump
    std::uint32_t end;      // block offset after the record
    std::uint32_t bytes;    // Record: where its letter and payload are in the segment's recordBytes
    double seconds;         // Jump: the time dropped
    double lastRelativeTime; // Jump: the time before it
};

struct RawLogSegment
{
    // Block offsets; the machine waits for a record at `start` in this state.
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint8_t previous = 0;
    int zeros = 0;
    bool pairing = true;

    // Assumed at the start. `fresh`: no sample was taken in the block before
    // it, so the ticks are a stand-in and the segment's first sample is
    // assumed taken as it comes (its tick not below the last, no jump).
    RawLogSampleRule rule;
    RawLogTicks ticks;
    bool fresh = true;
    std::uint32_t firstTick = 0;
    double firstSeconds = 0;

    // The samples taken (up to the hand-over point) and their effect.
    std::int64_t kept = 0;
    std::int64_t dropped = 0;
    double minAbsolute = 0;
    double maxAbsolute = 0;
    RawLogTicks ticksAfter;
    bool freshAfter = true;
    RecordingOutput::SampleBatch batch;

    // Other records and dropped jumps in order. From `handOver` on, records
    // are interpreted one by one after the samples' state was taken over (a
    // date, or a sample that asks the overlap question, ends the assuming).
    std::vector<RawLogEvent> events;
    std::vector<std::uint8_t> recordBytes;
    std::size_t handOver = 0;

    void clear();
    const std::uint8_t *record(const RawLogEvent &e) const { return recordBytes.data() + e.bytes; }
};

// Segments of one block, reused from block to block.
struct RawLogSegments
{
    std::vector<std::unique_ptr<RawLogSegment>> list;
    std::size_t count = 0;

    RawLogSegment &add();
    void clear() { count = 0; }
};

// Decodes the block as RawLogBlock::decode does, keeping its first
// `headSyncPoints` sync points' records as items for the join; after them
// (when the guess is usable) the records go into segments of about
// `segmentSamples` samples each.
void decodeRawLogBlock(RawLogBlock &block, const RawLogGuess &guess, std::size_t headSyncPoints,
                       std::uint32_t segmentSamples, RawLogSegments &segments);

} // namespace recording
