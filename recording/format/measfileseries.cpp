/*
 * Decodes a logger's byte stream one byte at a time through a state machine. feed counts runs of
 * zero bytes and passes each byte to handle, which acts on m_state. In the header, a type letter,
 * its fixed-length fields and an end byte define channels, names, a date or a default rate. The
 * four-byte marker starts a data section, where an identifier byte selects a channel and four
 * little-endian bytes give its value. Four 0xFF bytes then 0xFE end the section, after which only
 * 's' and 'N' records for known identifiers change channels. storeSample scales and times each
 * value and passes it to the sink.
 */
#include "recording/format/measfileseries.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace recording {

namespace {

constexpr std::uint8_t kMarker[4] = {0xAA, 0x55, 0xAA, 0x55};

// Assembled little-endian whatever the host order; memcpy reinterprets the bits, e.g. bytes 01 00
// 00 80 give -2147483647.
std::int32_t int32At(const std::uint8_t *p)
{
    const std::uint32_t u = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16)
                            | (std::uint32_t(p[3]) << 24);
    std::int32_t v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

// Same byte order as int32At, with the bits read as an IEEE float.
float floatAt(const std::uint8_t *p)
{
    const std::uint32_t u = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16)
                            | (std::uint32_t(p[3]) << 24);
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// Fixed-width text field: up to the first zero byte; control bytes would break
// the lines of the index file.
std::string textField(const std::uint8_t *p, int width)
{
    std::string s;
    for (int i = 0; i < width && p[i] != 0; ++i)
        s.push_back((p[i] < 0x20 || p[i] == 0x7F) ? ' ' : char(p[i]));
    return s;
}

// -1 for a byte that is no valid BCD number.
int fromBcd(std::uint8_t b)
{
    // For example 0x59 gives 59 and 0x5A gives -1.
    const int hi = b >> 4, lo = b & 0x0F;
    return (hi > 9 || lo > 9) ? -1 : hi * 10 + lo;
}

// Field bytes after the type letter, without the byte that ends the record.
int fieldLength(std::uint8_t type)
{
    // The lengths count the identifier byte: 'S' is 1 + numerator 4 + divisor 4 + unit 5 = 14, and
    // 's' adds a 4-byte rate. Only the first 21 bytes of 'N' are read, and 'T' skips its f[3].
    switch (type) {
    case 'S': case 'F': return 14;
    case 's': case 'f': return 18;
    case 'N': return 41;
    case 'T': return 7;
    case 't': return 4;
    default: return 0;
    }
}

} // namespace

void VmfChannelRecord::advance(double rate)
{
    // A rate change restarts from the current time, so earlier steps keep their length: 100 steps
    // at 10 give 10 s, and one step at 20 then gives 10.05 s.
    if (rate != stepRate) {
        timeOrigin = time();
        steps = 0;
        stepRate = rate;
    }
    ++steps;
}

std::size_t MeasFileSeriesDecoder::feed(const std::uint8_t *data, std::size_t size)
{
    std::size_t i = 0;
    for (; i < size && !m_stopped; ++i) {
        const std::uint8_t b = data[i];
        // m_zeroRun carries over between feed calls; the zero byte that completes the run is not
        // passed to handle.
        if (b == 0) {
            // Pre-allocated, never written card space.
            if (++m_zeroRun >= kZeroRunLimit) {
                m_stopped = true;
                return i + 1;
            }
        } else {
            m_zeroRun = 0;
        }
        handle(b);
    }
    return i;
}

void MeasFileSeriesDecoder::handle(std::uint8_t b)
{
    switch (m_state) {
    case State::Letter:
        letter(b);
        break;
    case State::Fields:
        m_fields[m_fieldCount++] = b;
        // Decided as soon as the identifier, the first field byte, has arrived.
        if (m_fieldCount == 1 && !identifierTaken()) {
            // A record for an unknown channel is not skipped as a whole: the
            // bytes after its identifier are read as type letters.
            m_state = State::Letter;
            break;
        }
        if (m_fieldCount == m_fieldsNeeded)
            fieldsDone();
        break;
    case State::EndByte:
        // The byte that ends a record is unused, unless the marker starts there.
        if (b == kMarker[0])
            startMarker();
        else
            m_state = State::Letter;
        break;
    case State::Marker:
        markerByte(b);
        break;
    case State::DataId: {
        // A byte that is neither a known identifier nor 0xFF is ignored. A channel whose
        // identifier is 0xFF is matched before the end sequence is considered.
        const int r = findRecord(b);
        if (r >= 0) {
            m_dataRecord = r;
            m_valueCount = 0;
            m_state = State::DataValue;
        } else if (b == 0xFF) {
            m_endCount = 0;
            m_state = State::DataEnd;
        }
        break;
    }
    case State::DataValue:
        m_value[m_valueCount++] = b;
        if (m_valueCount == 4) {
            storeSample();
            m_state = State::DataId;
        }
        break;
    case State::DataEnd:
        // The 0xFF that entered this state is not counted, so the end is FF FF FF FF FE. Any other
        // byte returns to DataId and is itself dropped.
        if (b == 0xFF) {
            ++m_endCount;
        } else if (b == 0xFE && m_endCount == 3) {
            m_headerSeen = true;
            m_state = State::Letter;
        } else {
            m_state = State::DataId;
        }
        break;
    }
}

void MeasFileSeriesDecoder::letter(std::uint8_t b)
{
    m_type = b;
    m_fieldCount = 0;
    // Cleared so that a target from an earlier record is never reused.
    m_target = -1;
    switch (b) {
    case 'S': case 'F': case 'f':
        // Channel definitions are taken from the first header only.
        if (m_headerSeen)
            return;
        break;
    case 's': case 'N': case 'T': case 't':
        break;
    default:
        // Other bytes are skipped one by one.
        if (b == kMarker[0])
            startMarker();
        return;
    }
    m_fieldsNeeded = fieldLength(b);
    m_state = State::Fields;
}

bool MeasFileSeriesDecoder::identifierTaken()
{
    if (m_type == 'N') {
        if (!m_headerSeen) {
            // Names the most recent definition; before any it is read and ignored.
            m_target = m_channels.empty() ? -1 : int(m_channels.size()) - 1;
            return true;
        }
        // Once the header has been seen, 'N' or 's' for an unknown identifier returns false, and
        // handle drops back to reading letters.
        m_target = findRecord(m_fields[0]);
        return m_target >= 0;
    }
    if (m_type == 's' && m_headerSeen) {
        m_target = findRecord(m_fields[0]);
        return m_target >= 0;
    }
    return true;
}

void MeasFileSeriesDecoder::fieldsDone()
{
    const std::uint8_t *f = m_fields;
    switch (m_type) {
    case 'S': case 'F': case 's': case 'f': {
        const bool reference = (m_type == 's' || m_type == 'f');
        VmfChannelRecord *r = nullptr;
        if (m_headerSeen) {
            // Only 's' reaches this branch after the header, since letter ignores 'S', 'F' and 'f'
            // then; identifierTaken has set m_target.
            r = &m_channels[size_t(m_target)];
        } else {
            m_channels.emplace_back();
            r = &m_channels.back();
            r->identifier = f[0];
            r->isReference = reference;
            r->isFloat = (m_type == 'F' || m_type == 'f');
            if (reference)
                m_timeReference = int(m_channels.size()) - 1;
            // Such channels are still decoded, but storeSample drops their samples.
            if (int(m_channels.size()) > kMaxSlots)
                ++m_report.extraChannels;
        }
        // Offsets: identifier 0, numerator 1..4, divisor 5..8; then rate 9..12 and unit 13..17 for
        // reference channels, unit 9..13 for the rest.
        r->numerator = int32At(f + 1);
        r->divisor = int32At(f + 5);
        if (reference) {
            r->rate = int32At(f + 9);
            r->unit = textField(f + 13, 5);
        } else {
            r->unit = textField(f + 9, 5);
        }
        break;
    }
    case 'N':
        if (m_target >= 0)
            m_channels[size_t(m_target)].name = textField(f + 1, 20);
        break;
    case 'T': {
        // Bytes: second, minute, hour, one skipped, day, month, year after 2000. Invalid BCD gives
        // -1, which makes QDate or QTime invalid; year is checked on its own because 2000 - 1 is a
        // valid year.
        const int second = fromBcd(f[0]), minute = fromBcd(f[1]), hour = fromBcd(f[2]);
        const int day = fromBcd(f[4]), month = fromBcd(f[5]), year = fromBcd(f[6]);
        const QDate date(2000 + year, month, day);
        const QTime time(hour, minute, second);
        if (year < 0 || !date.isValid() || !time.isValid()) {
            ++m_report.invalidDates;
            break;
        }
        m_baseTime = double(QDateTime(date, time, Qt::LocalTime).toSecsSinceEpoch());
        m_startSecond = second;
        break;
    }
    case 't':
        // Clears the reference channel, so channels without one step at this rate.
        m_timeReference = -1;
        m_defaultRate = int32At(f);
        break;
    default:
        break;
    }
    m_state = State::EndByte;
}

void MeasFileSeriesDecoder::startMarker()
{
    // The first marker byte has already matched.
    m_markerMatched = 1;
    m_state = State::Marker;
}

void MeasFileSeriesDecoder::markerByte(std::uint8_t b)
{
    if (b == kMarker[m_markerMatched]) {
        if (++m_markerMatched == 4) {
            m_state = State::DataId;
            m_dataRecord = -1;
        }
        return;
    }
    // Only the first marker byte is skipped; what followed it is read again
    // as type letters.
    std::uint8_t replay[4];
    int n = 0;
    // Replays the matched marker bytes after the first, plus b. For AA 55 AA 00 the bytes 55 AA 00
    // go back through handle, and that AA restarts marker matching.
    for (int k = 1; k < m_markerMatched; ++k)
        replay[n++] = kMarker[k];
    replay[n++] = b;
    m_state = State::Letter;
    for (int k = 0; k < n; ++k)
        handle(replay[k]);
}

int MeasFileSeriesDecoder::findRecord(std::uint8_t identifier) const
{
    for (size_t i = 0; i < m_channels.size(); ++i)
        if (m_channels[i].identifier == identifier)
            return int(i);
    return -1;
}

void MeasFileSeriesDecoder::storeSample()
{
    // m_dataRecord is valid here, since DataValue is entered only after findRecord succeeds.
    VmfChannelRecord &r = m_channels[size_t(m_dataRecord)];

    double t = 0;
    bool timed = true;
    if (r.isReference) {
        if (r.rate > 0) {
            r.advance(r.rate);
            t = r.time();
        } else {
            timed = false;
        }
    } else if (m_timeReference >= 0) {
        t = m_channels[size_t(m_timeReference)].time();
    } else {
        // With no reference, each channel steps on its own at the default rate, or at 1 per
        // second, which is flagged in the report.
        double rate = m_defaultRate;
        if (rate <= 0) {
            rate = 1;
            m_report.usedDefaultRate = true;
        }
        r.advance(rate);
        t = r.time();
    }

    const double held = r.isFloat ? double(floatAt(m_value)) : double(int32At(m_value));
    // For example held 1000, numerator 1 and divisor 100 give 10.
    const double value = r.divisor != 0 ? held * r.numerator / r.divisor : 0.0;
    if (!timed || r.divisor == 0 || !std::isfinite(value) || m_dataRecord >= kMaxSlots) {
        ++m_report.droppedSamples;
        return;
    }

    // Both times derive from the same rounded nanoseconds. t = 1.5 s with start second 30 gives
    // time1 31.5 and time2 = base time + 1; ns -1 gives whole -1.
    const std::int64_t ns = std::llround(t * 1e9);
    const std::int64_t whole = ns >= 0 ? ns / 1000000000 : -((-ns + 999999999) / 1000000000);
    const double time1 = (double(m_startSecond) * 1e9 + double(ns)) / 1e9;
    const double time2 = m_baseTime + double(whole);
    m_sink.sample(m_dataRecord, r, time1, time2, value);
}

MeasFileSeriesNames::MeasFileSeriesNames(const QString &chosenPath) : m_chosen(chosenPath)
{
    const int slash = std::max(chosenPath.lastIndexOf(QLatin1Char('/')), chosenPath.lastIndexOf(QLatin1Char('\\')));
    const int dot = chosenPath.lastIndexOf(QLatin1Char('.'));
    // The dot must come after the last '/' or '\\' and must not be the first character of the file
    // name.
    const bool hasExtension = dot >= 0 && (slash < 0 || dot > slash + 1);
    if (!hasExtension || chosenPath[dot - 1] < QLatin1Char('0') || chosenPath[dot - 1] > QLatin1Char('9')) {
        m_single = true;
        return;
    }
    // Only the single digit before the dot is removed: "/d/rec3.vmf" gives "/d/rec" and ".vmf",
    // and "rec12.vmf" gives "rec1".
    m_base = chosenPath.left(dot - 1);
    m_extension = chosenPath.mid(dot);
}

QString MeasFileSeriesNames::fileName(int index) const
{
    if (m_single)
        return index == 0 ? m_chosen : QString();
    return m_base + QString::number(index) + m_extension;
}

} // namespace recording
