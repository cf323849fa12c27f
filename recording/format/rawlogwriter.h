#pragma once

#include "recording/format/rawlog.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace recording {

// Writes valid raw logs record by record, as the logger does: ESC pairing is on
// at the start and follows the 'B' records written, so payload ESC bytes are
// doubled exactly while a reader expects them doubled. Used by tests, the
// benchmark and fuzz corpora.
class RawLogWriter
{
public:
    RawLogWriter() = default;

    // Date and time; year as a full year (2000-2099).
    void time(int year, int month, int day, int hour, int minute, int second);
    // 'T' with raw payload bytes (BCD as given), for impossible dates.
    void timeBytes(std::uint8_t second, std::uint8_t minute, std::uint8_t hour, std::uint8_t day,
                   std::uint8_t month, std::uint8_t year);
    void breakRecord(int mode);
    void scale(int channel, std::int32_t numerator, std::int32_t divisor, const std::string &unit);
    void name(int channel, const std::string &name, const std::string &secondName = std::string());
    void sample(int channel, std::int32_t value, int status, std::uint32_t tick); // 'k'
    void sample21(int channel, std::int32_t value, int status, std::uint32_t tick); // 'K'
    void longSample(int channel, std::int32_t value, std::uint32_t tick);      // 'l'
    void tickRate(std::int32_t factorA, std::int32_t factorB);
    void offset(int channel, std::int32_t value);
    void zeros(std::size_t count);
    void raw(const std::string &bytes);
    // Any record: ESC, letter, payload (paired when pairing is on), checksum.
    void record(char letter, const std::uint8_t *payload, int size);

    bool escapePairing() const { return m_pairing; }
    // For records that continue a log begun by another writer.
    void setEscapePairing(bool on) { m_pairing = on; }
    const std::string &bytes() const { return m_bytes; }
    std::string take();
    // Exchanges the bytes so far with `other` (a buffer kept for its room).
    void swapBytes(std::string &other) { m_bytes.swap(other); }
    void clear() { m_bytes.clear(); }
    // Appends the bytes so far to a file and forgets them; false on a write error.
    bool drainTo(std::FILE *file);

private:
    std::string m_bytes;
    bool m_pairing = true;
    // The framing room of one record, kept: clearing a fresh one for every
    // record was most of the time of writing a log.
    RawLogOutput m_record;
};

} // namespace recording
