#pragma once

#include <QString>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

// The logger's raw log: ESC-framed records with a checksum, read in 512-byte
// blocks. Framing, decoding and the record writers live here; what a record
// means for a recording is in RawLogImport.
namespace recording {

constexpr std::uint8_t kEsc = 0x1B;
// This many zero bytes in a row (outside records) mark the unwritten rest of a card.
constexpr int kEndZeros = 4096;
constexpr std::uint32_t kTicksPerSecond = 32768;

enum RawRecordKind {
    RawOther = 0, // 'B' and letters without a meaning
    RawTime = 1,
    RawScale = 2,
    RawName = 3,
    RawOffset = 4,
    RawSample = 5,
    RawProbe = 6,
    RawTickRate = 7
};

struct RawLogRecord
{
    int kind = RawOther;
    std::int8_t channel = 0;
    // Years since 2000 after decoding; years since 1900 as input of writeTimeRecord.
    std::uint8_t year = 0;
    std::uint8_t month = 0;
    std::uint8_t day = 0;
    std::uint8_t weekday = 0;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    bool bcdValid = true; // every BCD digit of a time record was 0-9
    std::int32_t value = 0;
    std::uint8_t status = 0;
    std::uint32_t tickTime = 0;
    std::int32_t numerator = 0;
    std::int32_t divisor = 0;
    char unit[6] = {};
    char name[21] = {};
    std::int32_t factorA = 0;
    std::int32_t factorB = 0;
    std::uint8_t breakMode = 0;
    // Filled by the CAN-trace import for its sample store.
    QString label;
    int rangeCode = -1;
    double seconds = 0.0; // also the scale of a set-up record
};

// Length n of a record type (the letter plus its payload); 0 for other letters.
inline int rawRecordLength(std::uint8_t letter)
{
    switch (letter) {
    case 'B': return 14;
    case 'K': return 10;
    case 'k': return 10;
    case 'l': return 11;
    case 'N': return 42;
    case 'O': return 6;
    case 'P': return 15;
    case 'S': return 15;
    case 'T': return 8;
    case 't': return 9;
    default: return 0;
    }
}

// Decodes letter + payload (n bytes, as framed) into a record.
void decodeRawRecord(const std::uint8_t *record, RawLogRecord &out);

inline bool isRawSampleLetter(std::uint8_t letter)
{
    return letter == 'k' || letter == 'K' || letter == 'l';
}

// The fields of a 'k', 'K' or 'l' record (letter + payload as framed).
inline void decodeRawSample(const std::uint8_t *record, std::int8_t &channel, std::int32_t &value,
                            std::uint8_t &status, std::uint32_t &tickTime)
{
    const std::uint8_t *p = record + 1;
    channel = std::int8_t(p[0]);
    if (record[0] == 'l') {
        value = std::int32_t(std::uint32_t(p[1]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]) << 16
                             | std::uint32_t(p[4]) << 24);
        status = 255;
        tickTime = std::uint32_t(p[6]) | std::uint32_t(p[7]) << 8 | std::uint32_t(p[8]) << 16
                   | std::uint32_t(p[9]) << 24;
        return;
    }
    const std::uint32_t raw = std::uint32_t(p[1]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]) << 16;
    if (record[0] == 'k')
        value = std::int32_t(raw << 8) >> 8;
    else
        value = std::int32_t((raw & 0x1FFFFF) << 11) >> 11;
    status = p[4];
    tickTime = std::uint32_t(p[5]) | std::uint32_t(p[6]) << 8 | std::uint32_t(p[7]) << 16
               | std::uint32_t(p[8]) << 24;
}

// Reads a file in blocks of 512 bytes (many at a time), counting the bytes
// delivered in mebibytes.
class InputBlockReader
{
public:
    static constexpr std::size_t kBlockSize = 512;
    // 128 KiB: a larger buffer's pages, touched for the first time, cost
    // more than the reads it saves.
    static constexpr std::size_t kBlocksPerRead = 256;

    InputBlockReader();
    ~InputBlockReader();

    // Blocks read at once by readers made afterwards; fewer make a small input
    // cross read ends (fuzzing). 0 goes back to kBlocksPerRead.
    static void setBlocksPerRead(std::size_t blocks);

    // Reads `file` (opened by the caller), which the reader closes; false
    // for nullptr (a file that could not be opened), atEnd() then true as well.
    bool open(std::FILE *file);
    void close();

    bool atEnd() const { return m_atEnd; }
    bool readError() const { return m_readError; }

    // The next byte; 0 with atEnd() set when nothing is left.
    std::uint8_t readByte()
    {
        if (m_position == m_blockSize && !refill())
            return 0;
        ++m_delivered;
        return m_block[m_position++];
    }

    // True when bytes are left, reading the next blocks when the current ones are used up.
    bool refill();

    // Bulk access to the bytes read but not yet delivered.
    const std::uint8_t *current() const { return m_block.get() + m_position; }
    std::size_t available() const { return m_blockSize - m_position; }
    void consume(std::size_t n)
    {
        m_position += n;
        m_delivered += n;
    }

    std::uint64_t delivered() const { return m_delivered; }
    int mebibytes() const { return int(m_delivered >> 20); }
    int bytesInMiB() const { return int(m_delivered & 0xFFFFF); }

private:
    std::size_t m_readBytes; // per read
    std::FILE *m_file = nullptr;
    std::unique_ptr<std::uint8_t[]> m_block;
    std::size_t m_position = 0;
    std::size_t m_blockSize = 0;
    std::uint64_t m_delivered = 0;
    bool m_atEnd = true;
    bool m_readError = false;
};

// The unframing machine: finds records, undoes ESC pairing, checks the checksum
// and rescans the bytes of a record whose checksum is wrong.
class RawLogUnframer
{
public:
    enum Result { Continue = 0, EndOfLog = 1, Stopped = 2 };

    void reset();
    bool escapePairing() const { return m_escapePairing; }
    void setEscapePairing(bool on) { m_escapePairing = on; }
    std::uint64_t checksumFailures() const { return m_checksumFailures; }
    void setChecksumFailures(std::uint64_t n) { m_checksumFailures = n; }

    // Waiting for a record with nothing to rescan: what the machine does next
    // then depends only on the bytes, the last byte, the zero count and the pairing.
    bool idle() const { return m_state == Search && m_refeedSize == 0; }
    std::uint8_t previousByte() const { return m_previous; }
    int zeroCount() const { return m_zeros; }
    // Idle again in the state those three describe (the checksum failures start at 0).
    void resumeIdle(std::uint8_t previous, int zeros, bool pairing)
    {
        reset();
        m_previous = previous;
        m_zeros = zeros;
        m_escapePairing = pairing;
    }

    // Feeds one byte from the input. onRecord(const uint8_t *record, int n) gets
    // letter + payload of every record with a good checksum and returns false to
    // stop the scan.
    template <class OnRecord>
    Result push(std::uint8_t byte, OnRecord &onRecord)
    {
        Result r = step(byte, onRecord);
        while (r == Continue && m_refeedSize > 0) {
            const std::uint8_t again = m_buffer[m_refeedPosition];
            if (++m_refeedPosition > m_refeedSize)
                m_refeedPosition = m_refeedSize = 0;
            r = step(again, onRecord);
        }
        return r;
    }

    // Length of the whole record (ESC, letter, payload, checksum) at p, when the
    // machine waits for a record, p[0] is ESC and the record lies within the
    // n bytes, carries no ESC byte after its letter and has a good checksum: the
    // caller may then hand it on at once (letter + payload at p + 1) and call
    // skipWholeRecord. 0 otherwise: feed the bytes one by one.
    std::size_t wholeRecordAt(const std::uint8_t *p, std::size_t n) const
    {
        if (m_state != Search || m_refeedSize != 0 || n < 3 || p[0] != kEsc)
            return 0;
        const int length = rawRecordLength(p[1]);
        if (length == 0 || std::size_t(length) + 2 > n)
            return 0;
        unsigned sum = kEsc + p[1];
        for (int k = 2; k <= length; ++k) {
            if (p[k] == kEsc)
                return 0;
            sum += p[k];
        }
        if (p[length + 1] == kEsc || std::uint8_t(sum) != p[length + 1])
            return 0;
        return std::size_t(length) + 2;
    }
    // The state after feeding the record wholeRecordAt found, ending in `last`.
    void skipWholeRecord(std::uint8_t last)
    {
        m_zeros = 0;
        m_previous = last;
    }

private:
    enum State { Search, AfterEsc, Collecting };

    template <class OnRecord>
    Result step(std::uint8_t byte, OnRecord &onRecord)
    {
        Result result = Continue;
        switch (m_state) {
        case Search:
            if (byte == 0) {
                if (++m_zeros >= kEndZeros)
                    result = EndOfLog;
            } else if (byte == kEsc) {
                m_zeros = 0;
                m_state = AfterEsc;
            } else if ((byte == 'S' || byte == 'T') && m_previous == kEsc) {
                startRecord(byte);
            }
            break;
        case AfterEsc:
            if (rawRecordLength(byte) > 0)
                startRecord(byte);
            else if (byte != kEsc)
                m_state = Search;
            break;
        case Collecting:
            if (m_escapePairing && m_remaining > 1) {
                if (byte == kEsc) {
                    if (m_heldEsc) {
                        m_heldEsc = false;
                        store(kEsc);
                    } else {
                        m_heldEsc = true;
                    }
                } else {
                    if (m_heldEsc) {
                        m_heldEsc = false;
                        store(kEsc);
                    }
                    store(byte);
                }
            } else {
                store(byte);
            }
            if (m_remaining == 0) {
                m_state = Search;
                if (checksumMatches()) {
                    if (!onRecord(static_cast<const std::uint8_t *>(m_buffer), m_length))
                        result = Stopped;
                } else {
                    ++m_checksumFailures;
                    m_refeedPosition = 1;
                    m_refeedSize = m_length;
                }
            }
            break;
        }
        m_previous = byte;
        return result;
    }

    void startRecord(std::uint8_t letter)
    {
        m_buffer[0] = letter;
        m_stored = 0;
        m_length = rawRecordLength(letter);
        m_remaining = m_length;
        m_heldEsc = false;
        m_state = Collecting;
    }
    void store(std::uint8_t byte)
    {
        m_buffer[++m_stored] = byte;
        --m_remaining;
    }
    bool checksumMatches() const
    {
        unsigned sum = kEsc;
        for (int i = 0; i < m_length; ++i)
            sum += m_buffer[i];
        return std::uint8_t(sum) == m_buffer[m_length];
    }

    State m_state = Search;
    bool m_escapePairing = true;
    bool m_heldEsc = false;
    std::uint8_t m_previous = 0;
    int m_zeros = 0;
    int m_length = 0;
    int m_remaining = 0;
    int m_stored = 0;
    int m_refeedPosition = 0;
    int m_refeedSize = 0;
    std::uint64_t m_checksumFailures = 0;
    std::uint8_t m_buffer[64] = {};
};

// Output of the record writers: records are collected in a small buffer that
// the caller writes out after every record.
struct RawLogOutput
{
    std::FILE *file = nullptr;
    std::uint8_t buffer[1024] = {};
    int length = 0;

    // Sends the buffer to the file (when one is open) and empties it; false when
    // the write failed.
    bool writeOut();
};

// Payload bytes of the record writers.
inline std::uint8_t toBcd(int x)
{
    return std::uint8_t((x / 10) * 16 + x % 10);
}

inline void putInt32(std::uint8_t *p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}

// The 9 payload bytes of a 'k' or 'K' record: channel, the low 24 bits of
// the value field, status, tick.
inline void putValuePayload(std::uint8_t *p, int channel, std::uint32_t field, int status, std::uint32_t tick)
{
    p[0] = std::uint8_t(channel);
    p[1] = std::uint8_t(field);
    p[2] = std::uint8_t(field >> 8);
    p[3] = std::uint8_t(field >> 16);
    p[4] = std::uint8_t(status);
    putInt32(p + 5, tick);
}

// The text cut to `size` bytes, the rest zeros.
void putText(std::uint8_t *p, const std::string &text, int size);

// One framed record: ESC, letter, payload (ESC bytes doubled when `pairing`),
// checksum over the unescaped bytes.
void appendRawRecord(RawLogOutput &out, char letter, const std::uint8_t *payload, int size, bool pairing = false);

// 'T' from year (years since 1900), month, day, hour, minute, second.
void writeTimeRecord(RawLogOutput &out, const RawLogRecord &time);
// 'k'; a value that does not fit 24 bits goes out as an 'l' record instead (its
// range code is then 0), so that it is never cut.
void writeValueRecord(RawLogOutput &out, int channel, int value, int status, std::uint32_t tickTime);
// 'l'
void writeLongValueRecord(RawLogOutput &out, int channel, std::int32_t value, std::uint32_t tickTime);
// 'B' with mode 1: ESC pairing off for what follows.
void writeBreakRecord(RawLogOutput &out);
// 'S' with the unit in 5 bytes.
void writeScaleRecord(RawLogOutput &out, int channel, std::int32_t numerator, std::int32_t divisor,
                      const std::string &unit);
// 'N' with the name in both name fields (20 bytes each).
void writeNameRecord(RawLogOutput &out, int channel, const std::string &name);

// A scale factor as numerator / divisor: factor x 10^8 over 10^8, with the
// divisor made ten times smaller until the rounded numerator fits 32 bits.
void scaleFraction(double factor, std::int32_t &numerator, std::int32_t &divisor);

} // namespace recording
