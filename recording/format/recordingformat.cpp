/*
 * Builds the names and text lines of a recording's output files. Section and part file names
 * derive from the channel number, and Latin-1 helpers move names between QString and std::string.
 * The format functions write time pairs, channel lines and dictionary lines into caller-given
 * character buffers and return the end pointer. appendChannelSections writes one settings block
 * per level.
 */
#include "recording/format/recordingformat.h"

#include "recording/format/fixedformat.h"

#include <cstring>

namespace recording {

std::string sectionName(int channel)
{
    return "CHANNEL_" + std::to_string(channel);
}

// Channel 3, suffix "x", named, level 1, part 2 gives "CHANNEL_3_x.1_2"; unnamed, it gives
// "CHANNEL_3.1_2".
std::string partFileName(int channel, const std::string &suffix, bool named, int level, int part)
{
    std::string name = sectionName(channel);
    if (named) {
        name += '_';
        name += suffix;
    }
    name += '.';
    name += std::to_string(level);
    name += '_';
    name += std::to_string(part);
    return name;
}

std::string recordingText(const QString &text)
{
    // Unlike recordingName, this never refuses a name, but characters outside Latin-1 are not kept
    // as they are.
    const QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

bool recordingName(const QString &fileName, std::string *name)
{
    std::string text;
    text.reserve(size_t(fileName.size()));
    for (const QChar c : fileName) {
        // Any character above U+00FF fails the whole name and leaves *name untouched.
        if (c.unicode() > 0xFF)
            return false;
        text.push_back(char(c.unicode()));
    }
    *name = std::move(text);
    return true;
}

QString joinFolder(const QString &folder, const std::string &name)
{
    const QString file = QString::fromLatin1(name.data(), int(name.size()));
    // An empty folder gives the bare file name; a folder ending in either slash gets no second
    // separator.
    if (folder.isEmpty())
        return file;
    const QChar last = folder.back();
    if (last == QLatin1Char('/') || last == QLatin1Char('\\'))
        return folder + file;
    return folder + QLatin1Char('/') + file;
}

void replaceControlBytes(std::string &text)
{
    for (char &c : text) {
        // The cast to unsigned char keeps bytes 0x80 and up; only 0x00-0x1F and 0x7F become
        // spaces.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            c = ' ';
    }
}

std::int64_t partCount(std::int64_t lines)
{
    // Always one more than the count of whole parts: 0 lines give 1, and exactly kLinesPerPart
    // lines give 2.
    return lines / kLinesPerPart + 1;
}

namespace {

// "%.0f" of time2, ".", then what follows the first "." of time1 with kSplitTimeDecimals.
char *formatSplitTime(char *out, double time2, double time1)
{
    char *p = formatFixed(out, time2, 0);
    *p++ = '.';
    // time1's text goes to its own buffer so that only its fraction is copied after time2's whole
    // part.
    char digits[kMaxFixedChars + 4];
    char *end = formatFixed(digits, time1, kSplitTimeDecimals);
    const char *dot = static_cast<const char *>(std::memchr(digits, '.', size_t(end - digits)));
    const char *from = dot ? dot + 1 : digits;
    std::memcpy(p, from, size_t(end - from));
    return p + (end - from);
}

} // namespace

using lineparts::formatLineRest;
using lineparts::putLineEnd;

char *formatTimePair(char *out, double time1, double time2, bool split)
{
    char *p = formatFixed(out, time1, kLineTime1Decimals);
    *p++ = '\t';
    return split ? formatSplitTime(p, time2, time1) : formatFixed(p, time2, kLineTime2Decimals);
}

char *formatChannelLine(char *out, double time1, double time2, double value, int rangeCode, bool split)
{
    return formatLineRest(formatTimePair(out, time1, time2, split), value, rangeCode);
}

char *ChannelLineFormatter::timePair(char *out, double time1, double time2, bool split)
{
    // Split times go through the free function; only the plain pair uses this formatter's m_time1
    // and m_time2.
    if (split)
        return formatTimePair(out, time1, time2, split);
    char *p = m_time1.format(out, time1);
    *p++ = '\t';
    return m_time2.format(p, time2);
}

char *ChannelLineFormatter::line(char *out, double time1, double time2, double value, int rangeCode, bool split)
{
    return formatLineRest(timePair(out, time1, time2, split), value, rangeCode);
}

char *formatDictLine(char *out, const std::string &partName, double time1, double time2, bool split)
{
    // out must hold the part name, both times and the line end.
    std::memcpy(out, partName.data(), partName.size());
    char *p = out + partName.size();
    *p++ = '\t';
    // When split, the combined time comes before time1. Otherwise time2 comes first and time1
    // second, the reverse of formatTimePair's order.
    if (split) {
        p = formatSplitTime(p, time2, time1);
        *p++ = '\t';
        p = formatFixed(p, time1, kSplitTimeDecimals);
    } else {
        p = formatFixed(p, time2, kLineTime2Decimals);
        *p++ = '\t';
        p = formatFixed(p, time1, kDictTime1Decimals);
    }
    return putLineEnd(p);
}

std::string emptyChannelDictLine(const std::string &section)
{
    // ".0_0" is level 0, part 0, as partFileName gives it unnamed; both times are 0.
    return section + ".0_0\t0\t0" + kLineEnd;
}

void appendChannelSections(std::string &out, const std::string &section, const std::string &name,
                           const std::string &unit, const std::vector<std::int64_t> &levelLines, bool generatedName)
{
    const std::vector<std::int64_t> none{0};
    // An empty level list still produces one block, for level 0 with 0 lines.
    const std::vector<std::int64_t> &levels = levelLines.empty() ? none : levelLines;
    for (size_t level = 0; level < levels.size(); ++level) {
        const std::int64_t lines = levels[level];
        out += '[' + section + ']' + kLineEnd;
        out += "LevelNum=" + std::to_string(level) + kLineEnd;
        out += "IndexNum=" + std::to_string(partCount(lines)) + kLineEnd;
        out += "Lines=" + std::to_string(lines) + kLineEnd;
        out += "Name=" + name + kLineEnd;
        // Name "Temp" with unit "C" gives "Unit=Temp [C]".
        out += "Unit=" + name + " [" + unit + "]" + kLineEnd;
        if (generatedName)
            out += std::string(kGeneratedNameLine) + kLineEnd;
        // A blank line closes each level's block.
        out += kLineEnd;
    }
}

} // namespace recording
