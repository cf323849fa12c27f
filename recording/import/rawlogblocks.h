#pragma once

#include "recording/format/rawlog.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Decoding a raw log in blocks that threads read and unframe at the same time.
// A block is decoded from the machine's reset state, as if the log began
// there. The state the log really has at the block start (known only once the
// blocks before it are through) differs, but the two machines run into the
// same state after a record or two: the true machine is run from the block
// start until that point, and the block's own records are taken from there.
namespace recording {

// A record of a block: samples decoded, other records kept as their bytes.
struct RawLogItem
{
    std::uint32_t end; // block offset after the byte that completed the record
    std::uint8_t letter;
    std::uint8_t status;
    std::int8_t channel;
    std::int32_t value; // other letters: offset of letter + payload in `others`
    std::uint32_t tickTime;
};

// A point right after a record where the machine waits for the next one with
// nothing to rescan.
struct RawLogSyncPoint
{
    std::uint32_t position;
    std::uint32_t item;     // records before it
    std::uint64_t failures; // checksum failures before it
    int zeros;
    std::uint8_t previous;
    bool pairing;
};

struct RawLogItems
{
    std::vector<RawLogItem> items;
    std::vector<std::uint8_t> others;

    void clear()
    {
        items.clear();
        others.clear();
    }
    void add(const std::uint8_t *record, std::uint32_t end)
    {
        RawLogItem item;
        item.end = end;
        item.letter = record[0];
        if (isRawSampleLetter(record[0])) {
            decodeRawSample(record, item.channel, item.value, item.status, item.tickTime);
        } else {
            item.status = 0;
            item.channel = 0;
            item.tickTime = 0;
            item.value = std::int32_t(others.size());
            others.insert(others.end(), record, record + rawRecordLength(record[0]));
        }
        items.push_back(item);
    }
    // Letter + payload of a record that is not a sample.
    const std::uint8_t *bytes(const RawLogItem &item) const { return others.data() + item.value; }
};

// Feeds bytes [i, n) of p into the machine, whole records at once where it
// can, switching the pairing on 'B' records as the import does. Calls
// onRecord(record, end) for every record and afterRecord(end) when the
// machine is idle after one; afterRecord returns true to stop there (Stopped).
// i ends after the last byte fed.
template <class OnRecord, class AfterRecord>
RawLogUnframer::Result feedRawLog(RawLogUnframer &m, const std::uint8_t *p, std::size_t n, std::size_t &i,
                                  OnRecord &&onRecord, AfterRecord &&afterRecord)
{
    bool emitted = false;
    std::uint32_t end = 0;
    auto record = [&](const std::uint8_t *r, int) -> bool {
        if (r[0] == 'B')
            m.setEscapePairing(r[1] == 0);
        onRecord(r, end);
        emitted = true;
        return true;
    };
    for (; i < n; ++i) {
        const std::size_t whole = m.wholeRecordAt(p + i, n - i);
        if (whole) {
            i += whole - 1;
            m.skipWholeRecord(p[i]);
            end = std::uint32_t(i + 1);
            record(p + i + 2 - whole, 0);
            if (afterRecord(end)) {
                ++i;
                return RawLogUnframer::Stopped;
            }
            continue;
        }
        end = std::uint32_t(i + 1);
        emitted = false;
        const RawLogUnframer::Result r = m.push(p[i], record);
        if (r != RawLogUnframer::Continue) {
            ++i;
            return r;
        }
        if (emitted && m.idle() && afterRecord(end)) {
            ++i;
            return RawLogUnframer::Stopped;
        }
    }
    return RawLogUnframer::Continue;
}

// One block of the log and its records as decoded on its own.
struct RawLogBlock
{
    std::uint64_t start = 0;
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t capacity = 0;
    std::size_t size = 0;
    bool readError = false;

    bool pairingGuess = true; // the pairing the decoding started with
    RawLogItems records;
    std::vector<RawLogSyncPoint> syncPoints;
    RawLogUnframer end; // the machine after the block
    bool endOfLog = false;
    std::uint32_t endPosition = 0; // after the byte that ended the log

    // Reads `capacity` bytes at `start` (fewer at the end of the file).
    void read(int fd);
    // Decodes the bytes from the reset machine with the pairing given.
    void decode(bool pairing);
    // The same up to the `syncPoints`th sync point (at most kMaxRawLogSyncPoints):
    // true with `position` after it, or false when the block (or the log)
    // ended before. `end` is then the machine at that point.
    bool decodeHead(bool pairing, std::size_t syncPoints, std::size_t &position);
    // Goes on decoding every record into `records` from `position`, where decodeHead stopped.
    void decodeRest(std::size_t position);
};

// Sync points a block keeps for the join.
constexpr std::size_t kMaxRawLogSyncPoints = 64;

// Runs the true machine over a block from its start until it is in the state
// the block's own decoding had at the same point. Records before that point
// go to `head`; the block's own records from `firstItem` on follow them.
struct RawLogJoin
{
    bool joined = false;      // false: the true machine ran the whole block (or to the log's end)
    std::size_t firstItem = 0;
    bool endOfLog = false;
    std::uint32_t endPosition = 0;
};
RawLogJoin joinRawLogBlock(RawLogUnframer &machine, const RawLogBlock &block, RawLogItems &head);

} // namespace recording
