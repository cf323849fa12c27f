/*
 * Tests for the raw log format. They check the exact bytes of each record writer, the fields
 * decoded from each record kind, and the unframing machine fed one byte at a time. That machine's
 * behaviour covered here is ESC pairing, a checksum byte that equals ESC, resynchronising after a
 * bad checksum, and the run of zeros that ends a log. The helpers format bytes as hex, run the
 * machine over a string, and append the additive checksum to a hand-built record.
 */
#include "recording/format/rawlog.h"
#include "recording/format/rawlogwriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace recording;

namespace {

// Gives two uppercase hex digits per byte, separated by single spaces, so expected record bytes
// can be written as readable strings.
std::string hex(const std::uint8_t *p, int n)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < n; ++i) {
        if (i)
            out += ' ';
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

std::string hex(const std::string &s)
{
    return hex(reinterpret_cast<const std::uint8_t *>(s.data()), int(s.size()));
}

// Holds the outcome of one unframe run: the records passed to the callback, the result that
// stopped the run, and how many bytes were fed.
struct Scan
{
    // Each entry is what the callback receives: the letter and the payload, without the leading
    // ESC or the checksum. The resynchronisation test compares against substr(1, 10) of a 12-byte
    // record, which shows this.
    std::vector<std::string> records; // letter + payload
    RawLogUnframer::Result end = RawLogUnframer::Continue;
    std::size_t consumed = 0;
};

// Runs the unframing machine over bytes; 'B' records switch the pairing as the
// import does.
Scan unframe(const std::string &bytes)
{
    Scan scan;
    RawLogUnframer u;
    auto onRecord = [&](const std::uint8_t *r, int n) {
        scan.records.emplace_back(reinterpret_cast<const char *>(r), size_t(n));
        // A 'B' record whose first payload byte is 0 turns pairing on. Any other value turns it
        // off, so breakRecord(1) in the tests below disables pairing.
        if (r[0] == 'B')
            u.setEscapePairing(r[1] == 0);
        return true;
    };
    for (unsigned char c : bytes) {
        // The count is taken before push, so it includes the byte that returned EndOfLog.
        ++scan.consumed;
        scan.end = u.push(c, onRecord);
        if (scan.end != RawLogUnframer::Continue)
            break;
    }
    return scan;
}

std::string withChecksum(std::string recordWithoutChecksum)
{
    // The checksum is the low byte of the sum of every byte before it, including the ESC and the
    // letter.
    unsigned sum = 0;
    for (unsigned char c : recordWithoutChecksum)
        sum += c;
    return recordWithoutChecksum + char(sum & 0xFF);
}

} // namespace

TEST(RawLogRecordWriters, BytesOfEveryRecord)
{
    RawLogOutput out;
    RawLogRecord t;
    t.year = 113;
    t.month = 7;
    t.day = 4;
    t.hour = 9;
    t.minute = 5;
    t.second = 0;
    writeTimeRecord(out, t);
    EXPECT_EQ(hex(out.buffer, out.length), "1B 54 00 05 09 00 04 07 13 9B");
    // Setting length to 0 lets the same output buffer be reused, so each expected hex string holds
    // only one record.
    out.length = 0;
    writeBreakRecord(out);
    EXPECT_EQ(hex(out.buffer, out.length), "1B 42 01 00 00 00 00 00 00 00 00 00 00 00 00 5E");
    out.length = 0;
    writeScaleRecord(out, 0, 1, 1000, "A");
    EXPECT_EQ(hex(out.buffer, out.length), "1B 53 00 01 00 00 00 E8 03 00 00 41 00 00 00 00 9B");
    out.length = 0;
    writeValueRecord(out, 0, -5, 3, 32768);
    EXPECT_EQ(hex(out.buffer, out.length), "1B 6B 00 FB FF FF 03 00 80 00 00 02");
    out.length = 0;
    writeLongValueRecord(out, 1, -123456, 65536);
    EXPECT_EQ(hex(out.buffer, out.length), "1B 6C 01 C0 1D FE FF 00 00 00 01 00 63");
    out.length = 0;
    writeNameRecord(out, 0, "Current");
    // A name record here is 44 bytes: ESC, letter and channel, then the name area, then the
    // checksum.
    ASSERT_EQ(out.length, 44);
    EXPECT_EQ(out.buffer[43], 0x2F);
    out.length = 0;
    // A name beyond 20 bytes is cut to the field.
    writeNameRecord(out, 0, "A name that is longer than twenty");
    // The name field starts at offset 3, after ESC, letter and channel, and holds 20 bytes.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(out.buffer) + 3, 20), "A name that is longe");
}

TEST(RawLogRecordWriters, ValuesBeyond24BitsBecomeLongRecords)
{
    // These are the two ends of the signed 24-bit range, -8388608 and 8388607, so they still fit a
    // 'k' record.
    for (int value : {(1 << 23) - 1, -(1 << 23)}) {
        RawLogOutput out;
        writeValueRecord(out, 2, value, 5, 7);
        EXPECT_EQ(out.buffer[1], 'k') << value;
    }
    // One past either end of that range, or any larger value, switches to an 'l' record. Decoding
    // it must still give back the full value and the tick.
    for (int value : {1 << 23, -(1 << 23) - 1, 2000000000}) {
        RawLogOutput out;
        writeValueRecord(out, 2, value, 5, 7);
        ASSERT_EQ(out.buffer[1], 'l') << value;
        RawLogRecord r;
        decodeRawRecord(out.buffer + 1, r);
        EXPECT_EQ(r.value, value);
        EXPECT_EQ(r.tickTime, 7u);
    }
}

TEST(RawLogRecordWriters, ScaleFractionKeepsLargeFactors)
{
    struct Case
    {
        double factor;
        std::int32_t numerator;
        std::int32_t divisor;
    };
    // In each case the numerator divided by the divisor gives back the factor. For example, 25.0
    // gives 250000000 / 10000000, and 0.123456789 is rounded to 12345679 / 100000000.
    const Case cases[] = {{0.001, 100000, 100000000},        {1.0, 100000000, 100000000},
                          {0.123456789, 12345679, 100000000}, {25.0, 250000000, 10000000},
                          {-30.5, -305000000, 10000000},      {1000000.0, 1000000000, 1000},
                          {0.0, 0, 100000000}};
    for (const Case &c : cases) {
        std::int32_t n = 0;
        std::int32_t d = 0;
        scaleFraction(c.factor, n, d);
        EXPECT_EQ(n, c.numerator) << c.factor;
        EXPECT_EQ(d, c.divisor) << c.factor;
    }
}

TEST(RawLogDecode, FieldsOfEachKind)
{
    RawLogWriter w;
    w.breakRecord(1); // pairing off, so the bytes below are the records as they are
    w.sample21(3, -5, 0x2C, 0x01020304);
    w.sample(4, -8388608, 0x0D, 1);
    w.tickRate(1000, 2);
    w.offset(1, -7);
    w.time(2013, 7, 4, 9, 5, 0);
    const Scan scan = unframe(w.bytes());
    // The first of the six records is the break record, so the sample is at index 1.
    ASSERT_EQ(scan.records.size(), 6u);
    RawLogRecord r;
    decodeRawRecord(reinterpret_cast<const std::uint8_t *>(scan.records[1].data()), r);
    EXPECT_EQ(r.kind, RawSample);
    EXPECT_EQ(r.channel, 3);
    EXPECT_EQ(r.value, -5);
    EXPECT_EQ(r.status, 0x2C);
    EXPECT_EQ(r.tickTime, 0x01020304u);
    decodeRawRecord(reinterpret_cast<const std::uint8_t *>(scan.records[2].data()), r);
    EXPECT_EQ(r.value, -8388608);
    decodeRawRecord(reinterpret_cast<const std::uint8_t *>(scan.records[3].data()), r);
    EXPECT_EQ(r.kind, RawTickRate);
    EXPECT_EQ(r.factorA, 1000);
    EXPECT_EQ(r.factorB, 2);
    decodeRawRecord(reinterpret_cast<const std::uint8_t *>(scan.records[4].data()), r);
    EXPECT_EQ(r.kind, RawOffset);
    EXPECT_EQ(r.value, -7);
    decodeRawRecord(reinterpret_cast<const std::uint8_t *>(scan.records[5].data()), r);
    EXPECT_EQ(r.kind, RawTime);
    // The time writer is given 2013, but the decoded year is 13.
    EXPECT_EQ(r.year, 13);
    EXPECT_EQ(r.month, 7);
    EXPECT_EQ(r.day, 4);
    EXPECT_EQ(r.hour, 9);
    EXPECT_EQ(r.minute, 5);
    EXPECT_TRUE(r.bcdValid);
}

TEST(RawLogFraming, EscapePairing)
{
    // Pairing on (the start state): a payload ESC is written and read as ESC ESC.
    RawLogWriter w;
    // The value holds three ESC bytes, the status one, and the tick three, which makes seven in
    // all.
    w.sample(0, 0x1B1B1B, 0x1B, 0x1B001B1B);
    EXPECT_EQ(w.bytes().size(), 12u + 7u); // seven payload ESC bytes doubled
    Scan scan = unframe(w.bytes());
    ASSERT_EQ(scan.records.size(), 1u);
    RawLogRecord r;
    decodeRawRecord(reinterpret_cast<const std::uint8_t *>(scan.records[0].data()), r);
    EXPECT_EQ(r.value, 0x1B1B1B);
    EXPECT_EQ(r.status, 0x1B);
    EXPECT_EQ(r.tickTime, 0x1B001B1Bu);

    // A lone ESC followed by another byte stands for both bytes.
    const std::string lone = std::string("\x1B" "k", 2) + std::string("\x00\x1B\x05\x00\x03\x01\x00\x00\x00", 9);
    // In the payload, the value bytes are 1B 05 00, stored little-endian. The lone ESC is kept
    // together with the 05 after it, so the value decodes to 0x051B.
    scan = unframe(withChecksum(lone));
    ASSERT_EQ(scan.records.size(), 1u);
    decodeRawRecord(reinterpret_cast<const std::uint8_t *>(scan.records[0].data()), r);
    EXPECT_EQ(r.value, 0x051B);
}

TEST(RawLogFraming, ChecksumByteOfEscIsTakenAsItIs)
{
    // Find a tick that gives the checksum 0x1B.
    for (std::uint32_t tick = 0; tick < 256; ++tick) {
        RawLogWriter w;
        // breakRecord(0) leaves pairing on. The tick is searched for so that the first sample's
        // checksum is 0x1B, written unpaired.
        w.breakRecord(0);
        w.sample(1, 100, 2, tick);
        if (std::uint8_t(w.bytes().back()) != 0x1B)
            continue;
        w.sample(1, 101, 2, tick + 1);
        const Scan scan = unframe(w.bytes());
        // Three records come out: the break and both samples. The ESC checksum therefore did not
        // swallow the ESC that starts the second sample.
        ASSERT_EQ(scan.records.size(), 3u);
        RawLogRecord r;
        decodeRawRecord(reinterpret_cast<const std::uint8_t *>(scan.records[2].data()), r);
        EXPECT_EQ(r.value, 101);
        return;
    }
    FAIL() << "no tick gives the checksum 0x1B";
}

TEST(RawLogFraming, ResynchronisesInsideARecordWithABadChecksum)
{
    RawLogWriter inner;
    inner.breakRecord(1);
    const std::string breakBytes = inner.take();
    inner.sample(5, 42, 1, 99);
    const std::string sample = inner.take();
    // The 12 bytes are ESC, the letter, 9 payload bytes and the checksum. Because the size is
    // exactly this, the break bytes were not carried over by take().
    ASSERT_EQ(sample.size(), 12u);

    // An 'N' record whose name holds a complete sample record, then a wrong checksum.
    std::string outer = std::string("\x1B" "N", 2) + char(0) + sample + std::string(40 - sample.size(), 'x');
    // This is a placeholder checksum. The next lines make sure it is wrong: if 0 happens to be the
    // right sum, 1 is used instead.
    outer += char(0x00);
    const std::string good = withChecksum(outer.substr(0, outer.size() - 1));
    if (good.back() == outer.back())
        outer.back() = char(0x01);
    // The break record turns pairing off, so the ESC inside the name is read as a record start
    // once the outer record fails its checksum.
    const Scan scan = unframe(breakBytes + outer);
    ASSERT_EQ(scan.records.size(), 2u);
    // Index 0 is the break record. The machine recovers the sample that was embedded in the
    // rejected name.
    EXPECT_EQ(scan.records[1], sample.substr(1, 10));
}

TEST(RawLogFraming, SOrTRightAfterAnEscTakenByARecordStartsARecord)
{
    // A record whose checksum is ESC, followed by "S..." without its own ESC.
    for (std::uint32_t tick = 0; tick < 256; ++tick) {
        RawLogWriter w;
        w.breakRecord(1);
        w.sample(1, 100, 2, tick);
        if (std::uint8_t(w.bytes().back()) != 0x1B)
            continue;
        RawLogWriter s;
        s.breakRecord(1);
        // This discards the break bytes, so s.bytes() holds only the scale record.
        s.take();
        s.scale(2, 1, 10, "V");
        w.raw(s.bytes().substr(1)); // without its ESC
        const Scan scan = unframe(w.bytes());
        // The three records are the break, the sample, and the 'S' record that started right after
        // the ESC used as a checksum.
        ASSERT_EQ(scan.records.size(), 3u);
        EXPECT_EQ(scan.records[2][0], 'S');
        return;
    }
    FAIL();
}

TEST(RawLogFraming, RunOfZerosEndsTheLog)
{
    // 4096 zeros met while searching for a record end the log, while 4095 do not.
    for (int zeros : {4095, 4096}) {
        RawLogWriter w;
        w.sample(0, 1, 0, 1);
        w.zeros(std::size_t(zeros));
        w.sample(0, 2, 0, 2);
        const Scan scan = unframe(w.bytes());
        if (zeros == 4096) {
            EXPECT_EQ(scan.end, RawLogUnframer::EndOfLog);
            EXPECT_EQ(scan.records.size(), 1u);
        } else {
            EXPECT_EQ(scan.end, RawLogUnframer::Continue);
            EXPECT_EQ(scan.records.size(), 2u);
        }
    }
    // Zeros inside records and other bytes between do not restart the count;
    // only an ESC seen while searching does.
    RawLogWriter w;
    w.zeros(4000);
    w.raw("abc");
    w.zeros(96);
    // 4000 plus 96 is 4096, so the count reaches the limit even though "abc" sits between the two
    // runs.
    EXPECT_EQ(unframe(w.bytes()).end, RawLogUnframer::EndOfLog);
}
