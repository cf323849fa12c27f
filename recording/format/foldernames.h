#pragma once

#include "store/recordingnames.h"

#include <QByteArray>
#include <string>
#include <vector>

// Checks on names read from a recording's index and dictionary before they
// become file names, plus the small text helpers the readers share.
namespace recfolder {

using store::isSectionName;
using store::PartFileName;
using store::parsePartFileName;

// A unit or suffix text that may become part of a file name: not empty, no
// "/", "\", "..", and no control characters.
bool isSafeNameText(const std::string &text);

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
