/*
 * Decodes and writes the logger's raw log records and reads its file in large blocks.
 * decodeRawRecord turns a letter plus unescaped payload into a RawLogRecord. The write functions
 * build payloads in the same byte layouts and pass them to appendRawRecord, which frames them into
 * a RawLogOutput buffer that writeOut flushes. InputBlockReader takes its buffer size from a
 * file-wide setting that is read once, at construction.
 */
#include "recording/format/rawlog.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace recording {

namespace {

// Little-endian, with p[0] as the lowest byte. The bits are assembled unsigned and then cast, so
// bytes FF FF FF FF give -1.
inline std::int32_t readInt32(const std::uint8_t *p)
{
    return std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
                        | std::uint32_t(p[3]) << 24);
}

// Returns the decimal value even for a bad nibble (0x5A gives 50 + 10 = 60) and only ever clears
// valid. One flag set true beforehand therefore collects the result of several calls.
inline std::uint8_t fromBcd(std::uint8_t b, bool &valid)
{
    if ((b >> 4) > 9 || (b & 0x0F) > 9)
        valid = false;
    return std::uint8_t((b >> 4) * 10 + (b & 0x0F));
}

// Writes size + 1 bytes, the last a terminator, so `to` needs one byte more than the field: name
// has 21 bytes for 20, unit 6 for 5.
void copyText(char *to, const std::uint8_t *from, int size)
{
    std::memcpy(to, from, size_t(size));
    to[size] = 0;
}

} // namespace

// Text as long as size or longer fills the whole field with no terminating zero; shorter text is
// padded with zeros.
void putText(std::uint8_t *p, const std::string &text, int size)
{
    std::memset(p, 0, size_t(size));
    std::memcpy(p, text.data(), std::min(text.size(), size_t(size)));
}

void decodeRawRecord(const std::uint8_t *record, RawLogRecord &out)
{
    // record[0] is the letter, and the payload offsets below count from the byte after it. Fields
    // that a letter does not set keep whatever out held before.
    const std::uint8_t *p = record + 1;
    out.kind = RawOther;
    switch (record[0]) {
    case 'B':
        out.breakMode = p[0];
        break;
    case 'k':
    case 'K':
    case 'l':
        out.kind = RawSample;
        decodeRawSample(record, out.channel, out.value, out.status, out.tickTime);
        break;
    case 'N':
        out.kind = RawName;
        out.channel = std::int8_t(p[0]);
        copyText(out.name, p + 1, 20);
        break;
    case 'O':
        out.kind = RawOffset;
        out.channel = std::int8_t(p[0]);
        out.value = readInt32(p + 1);
        break;
    case 'P':
        out.kind = RawProbe;
        out.channel = std::int8_t(p[0]);
        break;
    case 'S':
        out.kind = RawScale;
        out.channel = std::int8_t(p[0]);
        out.numerator = readInt32(p + 1);
        out.divisor = readInt32(p + 5);
        // A zero divisor gives 0 seconds; numerator 1 with divisor 1000 gives 0.001.
        out.seconds = out.divisor != 0 ? double(out.numerator) / double(out.divisor) : 0.0;
        copyText(out.unit, p + 9, 5);
        break;
    case 'T': {
        out.kind = RawTime;
        bool valid = true;
        out.second = fromBcd(p[0], valid);
        out.minute = fromBcd(p[1], valid);
        out.hour = fromBcd(p[2], valid);
        out.weekday = p[3];
        out.day = fromBcd(p[4], valid);
        out.month = fromBcd(p[5], valid);
        out.year = fromBcd(p[6], valid);
        // The year is two BCD digits, so it counts years since 2000; the weekday byte above is
        // copied without the BCD check.
        out.bcdValid = valid;
        break;
    }
    case 't':
        out.kind = RawTickRate;
        out.factorA = readInt32(p);
        out.factorB = readInt32(p + 4);
        break;
    default:
        break;
    }
}

namespace {
// Read only when a reader is constructed, so setBlocksPerRead leaves existing readers unchanged.
std::size_t s_blocksPerRead = InputBlockReader::kBlocksPerRead;
}

void InputBlockReader::setBlocksPerRead(std::size_t blocks)
{
    s_blocksPerRead = blocks ? blocks : kBlocksPerRead;
}

// 512 bytes times 256 blocks gives a 131072-byte buffer by default.
InputBlockReader::InputBlockReader()
    : m_readBytes(kBlockSize * s_blocksPerRead)
    , m_block(new std::uint8_t[m_readBytes])
{
}

InputBlockReader::~InputBlockReader()
{
    close();
}

bool InputBlockReader::open(std::FILE *file)
{
    // A file already held is closed first, and the counters restart, so delivered() counts bytes
    // of this file only.
    close();
    m_position = m_blockSize = 0;
    m_delivered = 0;
    m_readError = false;
    m_file = file;
    m_atEnd = m_file == nullptr;
    // stdio buffering is switched off because every read already fetches whole blocks into
    // m_block.
    if (m_file)
        std::setvbuf(m_file, nullptr, _IONBF, 0);
    return m_file != nullptr;
}

void InputBlockReader::close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

bool InputBlockReader::refill()
{
    // Unread bytes stay in place; a new read happens only after all of them are consumed.
    if (m_position < m_blockSize)
        return true;
    m_position = m_blockSize = 0;
    if (!m_file || m_atEnd) {
        m_atEnd = true;
        return false;
    }
    m_blockSize = std::fread(m_block.get(), 1, m_readBytes, m_file);
    // A short read still counts as data. Only a read of zero bytes ends the input, and ferror then
    // tells a failure from a plain end of file.
    if (m_blockSize == 0) {
        m_readError = std::ferror(m_file) != 0;
        m_atEnd = true;
        return false;
    }
    return true;
}

// Assigning a fresh object also puts escape pairing back on and the checksum failure count back at
// 0.
void RawLogUnframer::reset()
{
    *this = RawLogUnframer();
}

bool RawLogOutput::writeOut()
{
    bool ok = true;
    if (file && length > 0)
        ok = std::fwrite(buffer, 1, size_t(length), file) == size_t(length);
    // The buffer is emptied even when the write failed; without a file the bytes are dropped and
    // true is returned.
    length = 0;
    return ok;
}

void appendRawRecord(RawLogOutput &out, char letter, const std::uint8_t *payload, int size, bool pairing)
{
    // 2 * size + 3 is the worst case: ESC, letter, every payload byte doubled, and the checksum.
    // When that would not fit, the buffer is written out first, and the record is dropped if that
    // write fails.
    if (out.length + 2 * size + 3 > int(sizeof out.buffer) && !out.writeOut())
        return;
    // The low 8 bits of ESC plus the letter plus each unescaped payload byte; doubled ESC bytes
    // are not counted.
    unsigned sum = kEsc + std::uint8_t(letter);
    out.buffer[out.length++] = kEsc;
    out.buffer[out.length++] = std::uint8_t(letter);
    for (int i = 0; i < size; ++i) {
        sum += payload[i];
        out.buffer[out.length++] = payload[i];
        if (pairing && payload[i] == kEsc)
            out.buffer[out.length++] = kEsc;
    }
    out.buffer[out.length++] = std::uint8_t(sum);
}

void writeTimeRecord(RawLogOutput &out, const RawLogRecord &time)
{
    // The weekday is written as 0. Year 124 becomes (124 - 100) % 100 = 24, stored as 0x24.
    const std::uint8_t payload[7] = {toBcd(time.second), toBcd(time.minute), toBcd(time.hour), 0,
                                     toBcd(time.day),    toBcd(time.month),  toBcd((time.year - 100) % 100)};
    appendRawRecord(out, 'T', payload, 7);
}

void writeValueRecord(RawLogOutput &out, int channel, int value, int status, std::uint32_t tickTime)
{
    // Values from -8388608 to 8388607 fit 24 bits, which the reader sign-extends. 8388608 goes out
    // as an 'l' record, and the status is not written.
    if (value < -(1 << 23) || value >= (1 << 23)) {
        writeLongValueRecord(out, channel, value, tickTime);
        return;
    }
    std::uint8_t payload[9];
    putValuePayload(payload, channel, std::uint32_t(value), status, tickTime);
    appendRawRecord(out, 'k', payload, 9);
}

void writeLongValueRecord(RawLogOutput &out, int channel, std::int32_t value, std::uint32_t tickTime)
{
    std::uint8_t payload[10];
    payload[0] = std::uint8_t(channel);
    putInt32(payload + 1, std::uint32_t(value));
    // The reader skips this byte and gives 'l' samples status 255.
    payload[5] = 0;
    putInt32(payload + 6, tickTime);
    appendRawRecord(out, 'l', payload, 10);
}

void writeBreakRecord(RawLogOutput &out)
{
    std::uint8_t payload[13] = {1};
    appendRawRecord(out, 'B', payload, 13);
}

void writeScaleRecord(RawLogOutput &out, int channel, std::int32_t numerator, std::int32_t divisor,
                      const std::string &unit)
{
    std::uint8_t payload[14];
    payload[0] = std::uint8_t(channel);
    putInt32(payload + 1, std::uint32_t(numerator));
    putInt32(payload + 5, std::uint32_t(divisor));
    putText(payload + 9, unit, 5);
    appendRawRecord(out, 'S', payload, 14);
}

void writeNameRecord(RawLogOutput &out, int channel, const std::string &name)
{
    std::uint8_t payload[41];
    payload[0] = std::uint8_t(channel);
    // The reader takes only the first of the two name fields.
    putText(payload + 1, name, 20);
    putText(payload + 21, name, 20);
    appendRawRecord(out, 'N', payload, 41);
}

void scaleFraction(double factor, std::int32_t &numerator, std::int32_t &divisor)
{
    constexpr double kMax = double(std::numeric_limits<std::int32_t>::max());
    if (!std::isfinite(factor)) {
        numerator = 0;
        divisor = 1;
        return;
    }
    // Starts at eight decimals, so 0.001 gives 100000 / 100000000. For 50, 5e9 exceeds the int32
    // maximum, so the divisor drops to 10^7, giving 500000000 / 10000000.
    std::int32_t d = 100000000;
    double n = std::round(factor * d);
    while (std::fabs(n) > kMax && d > 1) {
        d /= 10;
        n = std::round(factor * d);
    }
    // Even divisor 1 overflows for factors beyond about 2.1e9; the numerator is then clamped with
    // the factor's sign. The fraction is never reduced.
    if (std::fabs(n) > kMax)
        n = factor < 0 ? -kMax : kMax;
    numerator = std::int32_t(n);
    divisor = d;
}

} // namespace recording
