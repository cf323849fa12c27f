#pragma once

#include "recording/format/dbcsignal.h"
#include "recording/format/candecoder.h"

#include <QDateTime>

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

// CAN traces in ASC text form, as the trace import reads them: the date of the
// first line and the received frames.
namespace recording {

// Month number of an abbreviation in English or German ("Mar" or "Mrz"),
// 0 when unknown.
int ascMonthNumber(std::string_view text);

// The first line of a trace, split at every single blank: field 2 the month,
// 3 the day, 4 "hh:mm:ss" with an optional fraction of a second
// ("01:38:47.552056"), then either the year, or "AM"/"PM" (also "vorm."/"nachm.")
// and the year for a 12-hour clock. The date is local time, in whole seconds;
// `fraction` (may be null) gets the fraction of the second. An invalid
// QDateTime when the line holds no valid date and time.
QDateTime parseAscDateLine(std::string_view line, double *fraction = nullptr);

struct AscFrame
{
    static constexpr int kMaxDigits = 16;
    double time = 0;              // seconds since the start of the measurement
    std::string_view identifier;  // as written, compared as text
    int digitCount = 0;           // data digits present (two per byte of the length code)
    std::uint8_t digits[kMaxDigits] = {}; // nibble values, 0xFF for a character that is no hex digit
    int rangeCode = 0;            // low half of data byte 3
    bool idValid = false;         // the identifier read as a number ("18EBFF00x" has bit 31 set)
    std::uint32_t id = 0;
    std::uint8_t data[8] = {};    // the data bytes
    unsigned availableBytes = 0;  // bit i set when byte i is present and readable
    candecode::FrameBits bits;    // of `data`, for the decoders
};

// A received frame line: split at blanks (runs count as one), at most 23
// fields, field 3 "Rx", and at least the data bytes of its length code after
// the length (a trailer "Length = ..." may follow). False for every other line.
bool parseAscFrameLine(std::string_view line, AscFrame &frame);

// Whether a frame time fits the raw log's tick count (1/32768 s through a
// 64-bit integer, with the date line's fraction added): finite and below
// 2^48 - 1 s either way. A frame line with another time is refused.
bool ascFrameTimeInRange(double seconds);

// One chosen signal, prepared for decoding many frames.
class AscSignalDecoder
{
public:
    explicit AscSignalDecoder(const DbcSignal &signal);

    // The signal's factor; 0 when the text is no number.
    double scale() const { return m_decoder.factor(); }
    // False when no frame can give the signal.
    bool usable() const { return m_decoder.usable(); }
    std::uint32_t messageId() const { return m_decoder.messageId(); }

    // The raw value of the signal in the frame; false when the frame has
    // another identifier, does not carry all the signal's bytes, holds another
    // multiplex value, or the layout cannot be decoded. A float keeps its fraction.
    bool decode(const AscFrame &frame, double &raw) const
    {
        return frame.idValid && frame.id == m_decoder.messageId()
               && m_decoder.decode(frame.bits, frame.availableBytes, raw);
    }
    // The same for a frame known to have the signal's identifier (and the
    // signal to be usable): the fields only.
    bool decodeFields(const AscFrame &frame, double &raw) const
    {
        return m_decoder.decode(frame.bits, frame.availableBytes, raw);
    }
    // raw x factor + offset.
    double value(double raw) const { return m_decoder.value(raw); }
    // The raw value a raw log holds: it has a scale but no offset, so the
    // offset goes into the raw value in units of the factor.
    double rawLogValue(double raw) const
    {
        const double f = m_decoder.factor(), o = m_decoder.offset();
        return (o == 0 || f == 0) ? raw : raw + std::round(o / f);
    }

private:
    // Live decoding uses the same decoder.
    candecode::SignalDecoder m_decoder;
};

} // namespace recording
