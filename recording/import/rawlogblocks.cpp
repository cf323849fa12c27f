/*
 * Reads and decodes one raw-log block on its own, then joins it to the decoding of the blocks
 * before it. read fills the block with pread at its own offset, so threads can share one
 * descriptor; decode (decodeHead, then decodeRest) unframes it from a reset machine, keeping sync
 * points; joinRawLogBlock runs the true machine from the block start until it meets one of those
 * points in the same state, then hands over the block's machine and records.
 */
#include "recording/import/rawlogblocks.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace recording {

// pread may return fewer bytes than asked, so it loops: EINTR retries, another error sets
// readError keeping what was read, and 0 is end of file, leaving size below capacity.
void RawLogBlock::read(int fd)
{
    size = 0;
    readError = false;
    while (size < capacity) {
        const ssize_t n = ::pread(fd, bytes.get() + size, capacity - size, off_t(start + size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            readError = true;
            break;
        }
        if (n == 0)
            break;
        size += std::size_t(n);
    }
}

bool RawLogBlock::decodeHead(bool pairing, std::size_t headSyncPoints, std::size_t &position)
{
    // The true machine nearly always meets the block's own decoding at the
    // first or second record; a block that starts in a long run of damage
    // falls back to the true machine for all of it.
    const std::size_t limit = std::max<std::size_t>(1, std::min(headSyncPoints, kMaxRawLogSyncPoints));
    records.clear();
    syncPoints.clear();
    endOfLog = false;
    endPosition = 0;
    pairingGuess = pairing;
    end.reset();
    end.setEscapePairing(pairing);
    // The machine is `end` itself, so after a stop it holds the state at that sync point, from
    // which decodeRest continues.
    RawLogUnframer &m = end;
    std::size_t i = 0;
    const RawLogUnframer::Result r = feedRawLog(
        m, bytes.get(), size, i, [this](const std::uint8_t *record, std::uint32_t at) { records.add(record, at); },
        [this, &m, limit](std::uint32_t at) {
            // Points past the cap are not stored, yet the stop still comes once the count reaches
            // limit.
            if (syncPoints.size() < kMaxRawLogSyncPoints)
                syncPoints.push_back(RawLogSyncPoint{at, std::uint32_t(records.items.size()), m.checksumFailures(),
                                                     m.zeroCount(), m.previousByte(), m.escapePairing()});
            return syncPoints.size() >= limit;
        });
    position = i;
    if (r == RawLogUnframer::EndOfLog) {
        endOfLog = true;
        endPosition = std::uint32_t(i);
    }
    // True only when stopped at the limit; at the log's or the block's end there is nothing left
    // to decode.
    return r == RawLogUnframer::Stopped;
}

void RawLogBlock::decodeRest(std::size_t i)
{
    records.items.reserve(records.items.size() + (size - i) / 12 + 16);
    const RawLogUnframer::Result r = feedRawLog(
        end, bytes.get(), size, i, [this](const std::uint8_t *record, std::uint32_t at) { records.add(record, at); },
        [](std::uint32_t) { return false; });
    if (r == RawLogUnframer::EndOfLog) {
        endOfLog = true;
        endPosition = std::uint32_t(i);
    }
}

void RawLogBlock::decode(bool pairing)
{
    records.items.reserve(size / 12 + 16);
    std::size_t i = 0;
    // With the full count the head runs to the 64th sync point when there is one, and decodeRest
    // goes on with the same machine.
    if (decodeHead(pairing, kMaxRawLogSyncPoints, i))
        decodeRest(i);
}

RawLogJoin joinRawLogBlock(RawLogUnframer &machine, const RawLogBlock &block, RawLogItems &head)
{
    RawLogJoin join;
    head.clear();
    auto takeBlock = [&](std::uint64_t failuresBefore, std::uint64_t blockFailuresBefore) {
        // Traced: 3 failures before the met point, 10 at the block's end and 4 at the point give 3
        // + 10 - 4 = 9.
        const std::uint64_t failures = failuresBefore + block.end.checksumFailures() - blockFailuresBefore;
        machine = block.end;
        machine.setChecksumFailures(failures);
        join.joined = true;
        join.endOfLog = block.endOfLog;
        join.endPosition = block.endPosition;
    };
    // An idle true machine with no previous byte or zeros and the guessed pairing is the reset
    // state the block started from, so every record of the block is taken and head stays empty.
    if (machine.idle() && machine.previousByte() == 0 && machine.zeroCount() == 0
        && machine.escapePairing() == block.pairingGuess) {
        // The state the block was decoded from.
        takeBlock(machine.checksumFailures(), 0);
        return join;
    }
    std::size_t next = 0;
    const RawLogSyncPoint *met = nullptr;
    std::size_t i = 0;
    const RawLogUnframer::Result r = feedRawLog(
        machine, block.bytes.get(), block.size, i,
        [&head](const std::uint8_t *record, std::uint32_t at) { head.add(record, at); },
        [&](std::uint32_t at) {
            // Sync points are in position order, so the cursor only moves forward; a match needs
            // the same position, zeros, previous byte and pairing.
            while (next < block.syncPoints.size() && block.syncPoints[next].position < at)
                ++next;
            if (next == block.syncPoints.size())
                return false;
            const RawLogSyncPoint &p = block.syncPoints[next];
            if (p.position != at || p.zeros != machine.zeroCount() || p.previous != machine.previousByte()
                || p.pairing != machine.escapePairing())
                return false;
            met = &p;
            return true;
        });
    // Without a match the true machine has run the whole block into head and keeps its own state;
    // joined stays false.
    if (met) {
        join.firstItem = met->item;
        takeBlock(machine.checksumFailures(), met->failures);
    } else if (r == RawLogUnframer::EndOfLog) {
        join.endOfLog = true;
        join.endPosition = std::uint32_t(i);
    }
    return join;
}

} // namespace recording
