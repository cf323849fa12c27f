#pragma once

#include "recording/format/linereader.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Semicolon-separated tables: a header naming the channels, then rows of a
// time and up to eight values.
namespace recording {

enum class CsvNumber { Value, Empty, NotANumber, NonFinite };

// A field as a double: blanks around it and surrounding double quotes are
// ignored, "," is the decimal separator when the field holds no ".". Text that
// is not a number gives NotANumber (and 0).
CsvNumber parseCsvNumber(std::string_view field, double &value);

struct CsvChannel
{
    std::string name; // Latin-1
    std::string unit; // "V" or "A"
};

struct CsvRow
{
    static constexpr int kMaxChannels = 8;
    double time = 0;
    double values[kMaxChannels] = {};
    std::uint8_t present = 0;    // bit i: channel i has a value in this row
    std::uint8_t nonFinite = 0;  // bit i: channel i's field was inf or nan
};

// How the rows of a table are read once its header is known.
struct CsvRowLayout
{
    int channelCount = 0;
    bool moreColumns = false; // the header names more than eight value columns
    int headerFields = 0;     // fields of the header line
    int headerRun = 0;        // fields before the first empty one

    enum class Line { Row, Empty, BadRow };
    // One line without its line end. Empty: blank, skipped. BadRow: a field
    // count that fits neither the channels nor the header; nothing is taken.
    Line parse(std::string_view line, CsvRow &row) const;
    // A row of exactly the channels' plain decimals and its LF or CR LF, read
    // in one pass from p: the start of the next line, or null for any other
    // line (parse reads it, and gives such a row the same values).
    const char *parsePlainRow(const char *p, const char *end, CsvRow &row) const;
};

class CsvTableReader
{
public:
    static constexpr int kMaxChannels = CsvRow::kMaxChannels;

    enum class Result { Row, End, BadRow, ReadError };

    // The table open as `file` (the reader closes it); false for nullptr.
    bool open(std::FILE *file) { return m_lines.open(file); }
    void close() { m_lines.close(); }

    // Reads the header line and sets up the channels; names are the current
    // or the voltage word (Latin-1), " Ch" and the channel number. False when
    // the file holds no header line.
    bool readHeader(const std::string &currentWord, const std::string &voltageWord);
    const std::vector<CsvChannel> &channels() const { return m_channels; }
    // The header names more than eight value columns.
    bool moreColumns() const { return m_layout.moreColumns; }
    const CsvRowLayout &layout() const { return m_layout; }

    // The next row; empty lines are skipped. BadRow: a field count that fits
    // neither the channels nor the header; nothing of that row is taken.
    Result next(CsvRow &row);
    std::int64_t rowsRead() const { return m_rows; }
    std::int64_t bytesRead() const { return m_lines.bytesRead(); }
    // Lines read so far, the header and empty lines included: after a bad
    // row, its 1-based line number.
    std::int64_t linesRead() const { return m_lineCount; }

private:
    LineReader m_lines;
    std::vector<CsvChannel> m_channels;
    CsvRowLayout m_layout;
    std::int64_t m_rows = 0;
    std::int64_t m_lineCount = 0;
};

} // namespace recording
