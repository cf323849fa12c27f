#pragma once

#include <QByteArray>
#include <QList>
#include <vector>

// The parts of adding derived channels to a recording that only look at its
// index and dictionary texts.
namespace recording {

struct EarliestTimes
{
    bool found = false;
    double time1 = 0;
    double time2 = 0;
};

// The dictionary line with the smallest time 2 (field 2) gives the recording's
// earliest time 2 and, from its last field, time 1. Lines of announced but
// silent channels carry time 0 and are no sample, so times <= 0 are passed by.
EarliestTimes findEarliestTimes(const QByteArray &dictText);

// "Record.dat" as lines without line ends (LF, CR LF or a mix).
QList<QByteArray> splitRecordLines(const QByteArray &text);

// The highest channel number the index mentions, in a "CH<n>=" key, a
// "CHANNEL_<n>" value or a "[CHANNEL_<n>]" header, anywhere in the file (a
// folder may hold several imports); 0 when none. New channels count on from
// it, so they never take the number of an existing one.
int highestChannelNumber(const QList<QByteArray> &lines);

// Inserts "CH<n>=CHANNEL_<n>" for every number before the first empty line at
// or after the first "[Channel]" line. False, and nothing changed, when there
// is no such place.
bool insertChannelListLines(QList<QByteArray> &lines, const std::vector<int> &numbers);

} // namespace recording
