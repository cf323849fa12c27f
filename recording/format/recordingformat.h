#pragma once

#include "recording/format/fixedformat.h"
#include "store/recordingnames.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Names, limits and line layouts of a recording folder: the index "Record.dat",
// the part-file dictionary "Dict.lib" and the channel part files.
namespace recording {

constexpr int kChannelSlots = 32;
constexpr int kLinesPerPart = 65536;
// Decimals of the times the part files and the dictionary carry: a channel
// line's first time and its second; a split second time's fraction and the
// split dictionary line's first time; the plain dictionary line's first time.
constexpr int kLineTime1Decimals = 11;
constexpr int kLineTime2Decimals = 12;
constexpr int kSplitTimeDecimals = 9;
constexpr int kDictTime1Decimals = 8;
// A level that has had more than this many samples gets a coarser level.
constexpr int kLevelLimit = 100000;
constexpr int kBlockLength = 17;

constexpr const char *kRecordFileName = "Record.dat";
constexpr const char *kDictFileName = "Dict.lib";
constexpr const char *kLineEnd = "\r\n";

// Longest text one formatted channel or dictionary line can need, beyond the
// length of the part name.
constexpr int kMaxLineChars = 1100;

// "CHANNEL_3"
std::string sectionName(int channel);

// "CHANNEL_3.1_0", or "CHANNEL_3_V.1_0" in the named form.
std::string partFileName(int channel, const std::string &suffix, bool named, int level, int part);

// Joins a folder and the name of one of the recording's files. The name is
// the recording's own text (Latin-1, as its files write it: "CHANNEL_3_°C.1_0")
// and is read as such; the folder is the system's path.
QString joinFolder(const QString &folder, const std::string &name);

// A channel's name or unit, read from the recording's files, in their bytes
// again (Latin-1). Never for a path: a path is the system's name.
std::string recordingText(const QString &text);

// The recording's own text for the name of a file found in its folder; false
// when the name holds a character its files cannot write, so that it is none
// of the recording's files.
bool recordingName(const QString &fileName, std::string *name);

using store::isSafeNameComponent;

// Names and units come from device records and other files; bytes below 0x20
// and 0x7F would break the line structure of the index, so they become blanks.
void replaceControlBytes(std::string &text);

// Number of part files of a level with `lines` lines (the last one is empty
// when lines is a multiple of the part length).
std::int64_t partCount(std::int64_t lines);

// One channel line: "%.11f\t%.12f\t%f\t%d" (plain) or "%.11f\t%.0f.%s\t%f\t%d"
// (split), with CR LF. Returns the end; needs kMaxLineChars of room.
char *formatChannelLine(char *out, double time1, double time2, double value, int rangeCode, bool split);

// The two times that begin a channel line, up to the tab before the value.
// Needs kMaxTimePairChars of room.
constexpr int kMaxTimePairChars = 700;
char *formatTimePair(char *out, double time1, double time2, bool split);

// The pieces of a channel line, inline: the writers format one per sample.
namespace lineparts {

inline char *putLineEnd(char *p)
{
    p[0] = '\r';
    p[1] = '\n';
    return p + 2;
}

// "\t%f\t%d" and the line end.
inline char *formatLineRest(char *p, double value, int rangeCode)
{
    *p++ = '\t';
    p = formatFixed(p, value, 6);
    *p++ = '\t';
    if (rangeCode == -1) {
        // Lines without a range (every derived and CSV line).
        p[0] = '-';
        p[1] = '1';
        p += 2;
    } else {
        p = formatInt(p, rangeCode);
    }
    return putLineEnd(p);
}

// A copy of a few dozen bytes without the library call: 16 at a time, the
// last 16 overlapping the ones before.
[[gnu::always_inline]] inline void copyShort(char *out, const char *from, std::size_t size)
{
    if (size < 16 || size > 64) {
        std::memcpy(out, from, size);
        return;
    }
    for (std::size_t k = 0; k + 16 < size; k += 16)
        std::memcpy(out + k, from + k, 16);
    std::memcpy(out + size - 16, from + size - 16, 16);
}

} // namespace lineparts

// A channel line from its times already formatted by formatTimePair: the
// same bytes as formatChannelLine.
inline char *formatChannelLine(char *out, const char *timePair, std::size_t timePairLength, double value,
                               int rangeCode)
{
    lineparts::copyShort(out, timePair, timePairLength);
    return lineparts::formatLineRest(out + timePairLength, value, rangeCode);
}

// formatTimePair and formatChannelLine for the lines of one series in time
// order: the same bytes, the digits a time shares with the previous line's
// copied from it (see SteppedFixed).
class ChannelLineFormatter
{
public:
    char *timePair(char *out, double time1, double time2, bool split);
    char *line(char *out, double time1, double time2, double value, int rangeCode, bool split);

private:
    SteppedFixed m_time1{kLineTime1Decimals};
    SteppedFixed m_time2{kLineTime2Decimals};
};

// One dictionary line: "%s\t%.12f\t%.8f" (plain) or "%s\t%.0f.%s\t%.9f" (split),
// with CR LF. Needs kMaxLineChars plus the name's length.
char *formatDictLine(char *out, const std::string &partName, double time1, double time2, bool split);

// The dictionary line of a channel that was announced but got no sample.
std::string emptyChannelDictLine(const std::string &section);

// Marks a section whose name the program made from its own words (raw-log and
// CSV imports): only such names are translated when the recording is opened in
// another language; names from the user or a device are never rewritten. It
// follows the "Unit=" line, so "Name=" and "Unit=" stay neighbours.
inline constexpr char kGeneratedNameLine[] = "NameSource=Program";

// The sections of one channel in "Record.dat", one per level, each followed by
// an empty line. levelLines[0] is level 0.
void appendChannelSections(std::string &out, const std::string &section, const std::string &name,
                           const std::string &unit, const std::vector<std::int64_t> &levelLines,
                           bool generatedName = false);

} // namespace recording
