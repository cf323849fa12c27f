// A log cut into blocks, each decoded on its own and joined to the ones before
// it, must give the records of the byte machine run over the whole log.
#include "recording/import/rawlogblocks.h"
#include "recording/format/rawlogwriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

using namespace recording;

namespace {

// A record as read: where it ended in the log, and the sample's fields or the
// letter and payload of any other record. Compared as a whole; described only
// when it differs (hundreds of thousands are compared).
struct Record
{
    std::uint64_t end = 0;
    RawLogItem item{};
    std::array<std::uint8_t, 64> bytes{};

    bool operator==(const Record &other) const
    {
        return end == other.end && item.letter == other.item.letter && item.status == other.item.status
               && item.channel == other.item.channel && item.tickTime == other.item.tickTime
               && (isRawSampleLetter(item.letter) ? item.value == other.item.value : bytes == other.bytes);
    }
};

struct Decoded
{
    std::vector<Record> records;
    std::uint64_t failures = 0;
    std::uint64_t end = 0; // where the log ended
};

Record record(std::uint64_t end, const RawLogItems &items, const RawLogItem &item)
{
    Record r;
    r.end = end;
    r.item = item;
    if (!isRawSampleLetter(item.letter))
        std::memcpy(r.bytes.data(), items.bytes(item), std::size_t(rawRecordLength(item.letter)));
    return r;
}

// Offset after the record, then letter + fields or payload.
std::string describe(const Record &r)
{
    std::string text = std::to_string(r.end) + ":" + char(r.item.letter);
    if (isRawSampleLetter(r.item.letter))
        text += std::to_string(r.item.channel) + "," + std::to_string(r.item.value) + ","
                + std::to_string(r.item.status) + "," + std::to_string(r.item.tickTime);
    else
        text += std::string(reinterpret_cast<const char *>(r.bytes.data()), std::size_t(rawRecordLength(r.item.letter)));
    return text;
}

Decoded byteMachine(const std::string &log)
{
    Decoded d;
    RawLogUnframer m;
    RawLogItems items;
    std::size_t i = 0;
    const auto *p = reinterpret_cast<const std::uint8_t *>(log.data());
    const RawLogUnframer::Result r =
        feedRawLog(m, p, log.size(), i, [&](const std::uint8_t *rec, std::uint32_t end) { items.add(rec, end); },
                   [](std::uint32_t) { return false; });
    for (const RawLogItem &item : items.items)
        d.records.push_back(record(item.end, items, item));
    d.failures = m.checksumFailures();
    d.end = r == RawLogUnframer::EndOfLog ? i : log.size();
    return d;
}

// Blocks decoded with the pairing the log has at their start, or with the
// other one every `wrongGuess` blocks.
// Blocks decoded with the pairing the log has at their start, or with the
// other one every `wrongGuess` blocks. One block is used again and again, as
// the import's ring does.
Decoded inBlocks(const std::string &log, std::size_t blockSize, int wrongGuess)
{
    Decoded d;
    RawLogUnframer machine;
    RawLogItems head;
    RawLogBlock block;
    block.capacity = blockSize;
    block.bytes.reset(new std::uint8_t[blockSize]);
    d.end = log.size();
    for (std::size_t start = 0, k = 0; start < log.size(); start += blockSize, ++k) {
        block.start = start;
        block.size = std::min(blockSize, log.size() - start);
        if (block.size < block.capacity) {
            // The last block: no room after it, so that a read past its end shows.
            block.capacity = block.size;
            block.bytes.reset(new std::uint8_t[block.size]);
        }
        std::memcpy(block.bytes.get(), log.data() + start, block.size);
        const bool wrong = wrongGuess > 0 && k % std::size_t(wrongGuess) == 0;
        block.decode(machine.escapePairing() != wrong);
        const RawLogJoin join = joinRawLogBlock(machine, block, head);
        for (const RawLogItem &item : head.items)
            d.records.push_back(record(start + item.end, head, item));
        if (join.joined) {
            for (std::size_t n = join.firstItem; n < block.records.items.size(); ++n)
                d.records.push_back(record(start + block.records.items[n].end, block.records, block.records.items[n]));
        }
        if (join.endOfLog) {
            d.end = start + join.endPosition;
            break;
        }
    }
    d.failures = machine.checksumFailures();
    return d;
}

// A record written as is, with its checksum: no ESC pairing, no leading ESC
// when `withEsc` is false.
std::string rawRecord(char letter, const std::vector<std::uint8_t> &payload, bool withEsc = true)
{
    std::string out;
    unsigned sum = kEsc + std::uint8_t(letter);
    if (withEsc)
        out += char(kEsc);
    out += letter;
    for (std::uint8_t b : payload) {
        sum += b;
        out += char(b);
    }
    out += char(std::uint8_t(sum));
    return out;
}

// Pieces where the state of the machine between records matters.
std::string edgeCases()
{
    std::string log;
    // A record whose checksum is ESC, straight followed by an 'S' record
    // without its ESC: the machine takes that as the start of a record.
    std::vector<std::uint8_t> k = {2, 10, 20, 30, 0, 1, 2, 3, 0};
    unsigned sum = kEsc + 'k';
    for (std::uint8_t b : k)
        sum += b;
    k[8] = std::uint8_t(kEsc - sum); // checksum ESC
    const std::string sRecord = rawRecord('S', {1, 1, 0, 0, 0, 100, 0, 0, 0, 'V', ' ', ' ', ' ', ' '}, false);
    for (int n = 0; n < 3; ++n)
        log += rawRecord('k', k) + sRecord;
    // Doubled ESC bytes in payloads, read once with pairing on, once off.
    RawLogWriter w;
    for (int mode : {0, 1, 0}) {
        w.breakRecord(mode);
        for (int n = 0; n < 6; ++n)
            w.sample(1, 0x1B1B1B, 0x1B, 0x1B1B1B1Bu + std::uint32_t(n));
    }
    log += w.take();
    // Zero runs: short ones, and stray bytes among zeros that do not reset the count.
    log += std::string(300, '\0') + "abc" + std::string(300, '\0');
    log += rawRecord('k', {3, 1, 2, 3, 4, 5, 6, 7, 8});
    // Bad checksums, records cut short, ESC ESC between records.
    log += rawRecord('k', {4, 1, 2, 3, 4, 5, 6, 7, 8}).substr(0, 7) + "\x1B\x1B";
    std::string bad = rawRecord('S', {4, 1, 0, 0, 0, 10, 0, 0, 0, 'A', 0, 0, 0, 0});
    bad.back() = char(bad.back() + 1);
    log += bad + rawRecord('k', {5, 1, 2, 3, 4, 5, 6, 7, 8});
    return log;
}

std::string sampleLog(std::uint32_t seed)
{
    RawLogWriter w;
    w.time(2013, 7, 4, 9, 5, 0);
    std::uint32_t state = seed;
    for (int row = 0; row < 1500; ++row) {
        state = state * 1664525u + 1013904223u;
        if (row % 97 == 5)
            w.breakRecord(int(state >> 31));
        if (row % 211 == 7)
            w.name(int(state % 4), "Na\x1B\x1Bme");
        w.sample(int(state % 4), std::int32_t(state >> 8) | 0x1B, int(state >> 28), state | 0x1B00u);
        if (row % 31 == 3)
            w.longSample(2, std::int32_t(state), state >> 4);
    }
    return w.take();
}

std::string damaged(std::string bytes, std::uint32_t seed, int count)
{
    std::uint32_t state = seed;
    for (int n = 0; n < count; ++n) {
        state = state * 1664525u + 1013904223u;
        const std::size_t at = (state >> 8) % bytes.size();
        switch (n % 4) {
        case 0: bytes[at] = char(state >> 24); break;
        case 1: bytes[at] = char(kEsc); break;
        case 2: bytes.erase(at, 1 + (state >> 4) % 7); break;
        default: bytes.insert(at, 1 + (state >> 3) % 30, '\0'); break;
        }
    }
    return bytes;
}

void expectSame(const Decoded &whole, const Decoded &blocks, const std::string &what)
{
    EXPECT_EQ(whole.failures, blocks.failures) << what;
    EXPECT_EQ(whole.end, blocks.end) << what;
    ASSERT_EQ(whole.records.size(), blocks.records.size()) << what;
    for (std::size_t n = 0; n < whole.records.size(); ++n)
        ASSERT_TRUE(whole.records[n] == blocks.records[n])
            << what << " record " << n << ": " << describe(whole.records[n]) << " vs " << describe(blocks.records[n]);
}

} // namespace

TEST(RawLogBlocks, JoinedBlocksGiveTheWholeLogsRecords)
{
    const std::string clean = sampleLog(1);
    const std::string logs[] = {
        edgeCases(),
        edgeCases() + clean,
        damaged(clean, 2, 60),
        damaged(sampleLog(3) + edgeCases() + sampleLog(4), 5, 400),
        // Ended by zeros somewhere in the middle.
        clean.substr(0, 5000) + std::string(5000, '\0') + clean,
    };
    int logIndex = 0;
    for (const std::string &log : logs) {
        const Decoded whole = byteMachine(log);
        ASSERT_GT(whole.records.size(), 20u);
        for (std::size_t blockSize = 1; blockSize <= 64; ++blockSize) {
            for (int wrongGuess : {0, 3}) {
                expectSame(whole, inBlocks(log, blockSize, wrongGuess),
                           "log " + std::to_string(logIndex) + " blocks of " + std::to_string(blockSize)
                               + (wrongGuess ? " some with the wrong pairing" : ""));
                if (HasFatalFailure())
                    return;
            }
        }
        for (std::size_t blockSize : {100, 999, 4096, 65536})
            expectSame(whole, inBlocks(log, blockSize, 0), "log " + std::to_string(logIndex) + " large blocks");
        ++logIndex;
    }
}

// The join itself: a block decoded with the right pairing is met within a
// record or two; one that starts in the middle of nothing is run through.
TEST(RawLogBlocks, JoinMeetsTheBlockSoon)
{
    const std::string log = sampleLog(7);
    RawLogUnframer machine;
    RawLogItems head;
    const std::size_t blockSize = 4000;
    int joined = 0;
    for (std::size_t start = 0; start < log.size(); start += blockSize) {
        RawLogBlock block;
        block.start = start;
        block.size = std::min(blockSize, log.size() - start);
        block.capacity = block.size;
        block.bytes.reset(new std::uint8_t[block.size]);
        std::memcpy(block.bytes.get(), log.data() + start, block.size);
        block.decode(machine.escapePairing());
        const RawLogJoin join = joinRawLogBlock(machine, block, head);
        if (join.joined) {
            ++joined;
            EXPECT_LE(head.items.size(), 3u) << start;
        }
    }
    EXPECT_GE(joined, int(log.size() / blockSize) - 1);
}
