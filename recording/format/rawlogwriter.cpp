/*
 * Builds raw log bytes in memory, record by record. record frames each payload into the reused
 * m_record buffer with the current ESC pairing and appends the result to m_bytes. The typed
 * writers only lay out payloads, and breakRecord switches the pairing for every later record. The
 * bytes leave through bytes(), take, swapBytes or drainTo.
 */
#include "recording/format/rawlogwriter.h"

#include <algorithm>
#include <cstring>

namespace recording {

void RawLogWriter::record(char letter, const std::uint8_t *payload, int size)
{
    // m_record is emptied first so that it holds only this record's framed bytes.
    m_record.length = 0;
    appendRawRecord(m_record, letter, payload, size, m_pairing);
    m_bytes.append(reinterpret_cast<const char *>(m_record.buffer), size_t(m_record.length));
}

void RawLogWriter::time(int year, int month, int day, int hour, int minute, int second)
{
    // Only the last two digits of the full year are kept: 2024 gives 24, stored as BCD 0x24.
    timeBytes(toBcd(second), toBcd(minute), toBcd(hour), toBcd(day), toBcd(month), toBcd(year % 100));
}

void RawLogWriter::timeBytes(std::uint8_t second, std::uint8_t minute, std::uint8_t hour, std::uint8_t day,
                             std::uint8_t month, std::uint8_t year)
{
    const std::uint8_t payload[7] = {second, minute, hour, 0, day, month, year};
    record('T', payload, 7);
}

void RawLogWriter::breakRecord(int mode)
{
    std::uint8_t payload[13] = {};
    payload[0] = std::uint8_t(mode);
    record('B', payload, 13);
    // The 'B' record itself goes out with the pairing in force before it. Afterwards, mode 0 turns
    // pairing on and any other mode turns it off.
    m_pairing = mode == 0;
}

void RawLogWriter::scale(int channel, std::int32_t numerator, std::int32_t divisor, const std::string &unit)
{
    std::uint8_t payload[14];
    payload[0] = std::uint8_t(channel);
    putInt32(payload + 1, std::uint32_t(numerator));
    putInt32(payload + 5, std::uint32_t(divisor));
    putText(payload + 9, unit, 5);
    record('S', payload, 14);
}

void RawLogWriter::name(int channel, const std::string &first, const std::string &second)
{
    std::uint8_t payload[41];
    payload[0] = std::uint8_t(channel);
    putText(payload + 1, first, 20);
    // An empty second name repeats the first in both fields.
    putText(payload + 21, second.empty() ? first : second, 20);
    record('N', payload, 41);
}

void RawLogWriter::sample(int channel, std::int32_t value, int status, std::uint32_t tick)
{
    std::uint8_t payload[9];
    putValuePayload(payload, channel, std::uint32_t(value), status, tick);
    record('k', payload, 9);
}

void RawLogWriter::sample21(int channel, std::int32_t value, int status, std::uint32_t tick)
{
    std::uint8_t payload[9];
    // Only the low 21 bits are kept. The reader sign-extends bit 20, so -1 becomes 0x1FFFFF and
    // reads back as -1.
    putValuePayload(payload, channel, std::uint32_t(value) & 0x1FFFFF, status, tick);
    record('K', payload, 9);
}

void RawLogWriter::longSample(int channel, std::int32_t value, std::uint32_t tick)
{
    std::uint8_t payload[10];
    payload[0] = std::uint8_t(channel);
    putInt32(payload + 1, std::uint32_t(value));
    payload[5] = 0;
    putInt32(payload + 6, tick);
    record('l', payload, 10);
}

void RawLogWriter::tickRate(std::int32_t factorA, std::int32_t factorB)
{
    std::uint8_t payload[8];
    putInt32(payload, std::uint32_t(factorA));
    putInt32(payload + 4, std::uint32_t(factorB));
    record('t', payload, 8);
}

void RawLogWriter::offset(int channel, std::int32_t value)
{
    std::uint8_t payload[5];
    payload[0] = std::uint8_t(channel);
    putInt32(payload + 1, std::uint32_t(value));
    record('O', payload, 5);
}

void RawLogWriter::zeros(std::size_t count)
{
    m_bytes.append(count, '\0');
}

void RawLogWriter::raw(const std::string &bytes)
{
    m_bytes += bytes;
}

std::string RawLogWriter::take()
{
    std::string out;
    // Swapping hands over the buffer and leaves m_bytes empty.
    out.swap(m_bytes);
    return out;
}

bool RawLogWriter::drainTo(std::FILE *file)
{
    const bool ok = std::fwrite(m_bytes.data(), 1, m_bytes.size(), file) == m_bytes.size();
    // The bytes are forgotten even when the write failed.
    m_bytes.clear();
    return ok;
}

} // namespace recording
