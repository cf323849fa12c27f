#pragma once

#include <QByteArray>
#include <string>
#include <vector>

// Checks on names read from a recording's index and dictionary before they
// become file names, plus the small text helpers the readers share.
namespace recfolder {

// "CHANNEL_" followed by decimal digits and nothing else.
bool isSectionName(const std::string &name);

// A unit or suffix text that may become part of a file name: not empty, no
// "/", "\", "..", and no control characters.
bool isSafeNameText(const std::string &text);

// A part-file name "CHANNEL_<n>[_<unit>].<level>_<part>", split into its parts.
struct PartFileName
{
    std::string stem;    // everything before the last "."
    int channel = 0;
    bool named = false;  // carries "_<unit>" after the channel number
    std::string unit;
    int level = 0;
    int part = 0;
};
bool parsePartFileName(const std::string &name, PartFileName *out);

// Integer conversion as the C library's atoi does it (leading blanks, sign,
// digits; 0 when there are none), clamped to the int range.
int cInt(const std::string &text);
// Decimal conversion as the C library's atof does it under the "C" locale.
double cDouble(const char *begin, const char *end);
// Removes every "\n", "\t" and "\r".
std::string stripControls(const std::string &text);

// Splits file bytes into lines. The line ends ("\n" or "\r\n") stay on the
// lines when keepEnds is set and are removed otherwise; a last line without
// an end is kept, an empty tail after the last end is not a line.
std::vector<std::string> splitLines(const QByteArray &bytes, bool keepEnds);

} // namespace recfolder
