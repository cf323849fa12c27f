#include "recording/derivedchannels.h"

#include <charconv>
#include <string_view>

namespace recording {

namespace {

constexpr double kNoTime = 9999999999.0;

bool parseDouble(std::string_view s, double &v)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    return r.ec == std::errc() && r.ptr != s.data();
}

// Decimal digits at the start of s; -1 when there are none.
int leadingNumber(const QByteArray &s, int from)
{
    int v = -1;
    for (int i = from; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        if (v > 100000000)
            return -1;
        v = (v < 0 ? 0 : v * 10) + (s[i] - '0');
    }
    return v;
}

} // namespace

EarliestTimes findEarliestTimes(const QByteArray &dictText)
{
    EarliestTimes best;
    double smallest = kNoTime;
    for (const QByteArray &line : splitRecordLines(dictText)) {
        const int first = line.indexOf('\t');
        const int last = line.lastIndexOf('\t');
        if (first < 0 || last <= first)
            continue;
        const std::string_view time2Text(line.constData() + first + 1, std::size_t(last - first - 1));
        const std::string_view time1Text(line.constData() + last + 1, std::size_t(line.size() - last - 1));
        double t2 = 0, t1 = 0;
        if (!parseDouble(time2Text, t2) || !parseDouble(time1Text, t1))
            continue;
        if (t2 > 0 && t2 < smallest) {
            smallest = t2;
            best.found = true;
            best.time2 = t2;
            best.time1 = t1;
        }
    }
    return best;
}

QList<QByteArray> splitRecordLines(const QByteArray &text)
{
    QList<QByteArray> lines = text.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    return lines;
}

int highestChannelNumber(const QList<QByteArray> &lines)
{
    int highest = 0;
    for (const QByteArray &line : lines) {
        int n = -1;
        if (line.startsWith("[CHANNEL_")) {
            n = leadingNumber(line, 9);
        } else if (line.startsWith("CH") && line.indexOf('=') > 2) {
            n = leadingNumber(line, 2);
            const int value = line.indexOf("=CHANNEL_");
            if (value > 0)
                n = std::max(n, leadingNumber(line, value + 9));
        }
        highest = std::max(highest, n);
    }
    return highest;
}

bool insertChannelListLines(QList<QByteArray> &lines, const std::vector<int> &numbers)
{
    const int header = lines.indexOf(QByteArray("[Channel]"));
    if (header < 0)
        return false;
    int end = -1;
    for (int i = header; i < lines.size(); ++i) {
        if (lines[i].isEmpty()) {
            end = i;
            break;
        }
    }
    if (end < 0)
        return false;
    for (int n : numbers) {
        const QByteArray num = QByteArray::number(n);
        lines.insert(end++, "CH" + num + "=CHANNEL_" + num);
    }
    return true;
}

} // namespace recording
