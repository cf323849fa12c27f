#pragma once

#include "can/dbcsignal.h"

#include <QDateTime>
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
// 3 the day, 4 "hh:mm:ss", 5 the year. The date is local time; an invalid
// QDateTime when the line holds no valid date and time.
QDateTime parseAscDateLine(std::string_view line);

struct AscFrame
{
    static constexpr int kMaxDigits = 16;
    double time = 0;              // seconds since the start of the measurement
    std::string_view identifier;  // as written, compared as text
    int digitCount = 0;           // data digits present (two per byte of the length code)
    std::uint8_t digits[kMaxDigits] = {}; // nibble values, 0xFF for a character that is no hex digit
    int rangeCode = 0;            // low half of data byte 3
};

// A received frame line: split at blanks (runs count as one), 14 to 23
// fields, field 3 "Rx". False for every other line.
bool parseAscFrameLine(std::string_view line, AscFrame &frame);

// One chosen signal, prepared for decoding many frames.
class AscSignalDecoder
{
public:
    explicit AscSignalDecoder(const DbcSignal &signal);

    const std::string &identifier() const { return m_identifier; }
    // The signal's factor; 0 when the text is no number.
    double scale() const { return m_scale; }

    // The raw value of the signal in the frame; false when the frame does not
    // carry all its digits or the length is not 4, 8, 16, 24 or 32. A float
    // signal keeps its fraction.
    bool decode(const AscFrame &frame, double &raw) const;

private:
    std::string m_identifier;
    double m_scale = 0;
    int m_firstDigit = 0;
    int m_length = 0;
    bool m_isFloat = false;
    bool m_usable = false;
};

} // namespace recording
