#pragma once

#include "recording/recordingoutput.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <string>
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

// The highest channel number of a part-file name at the start of a
// "Dict.lib" line, or of a part file in the folder's names; 0 when none. A
// part listed there but not in the index (left by an older program or a
// failed job) must not get a second owner.
int highestPartFileChannel(const QByteArray &dictText, const QStringList &folderFiles);

// Inserts "CH<n>=CHANNEL_<n>" for every number before the first empty line at
// or after the first "[Channel]" line. False, and nothing changed, when there
// is no such place.
bool insertChannelListLines(QList<QByteArray> &lines, const std::vector<int> &numbers);

// One derived channel waiting to be written.
struct FunctionChannelRecord
{
    std::vector<double> times; // seconds since 1970
    std::vector<double> values;
    QString unit;
    QString name;
};

// A unit that becomes part of a part-file name: separators, ".." and control
// bytes are replaced, so the file stays inside the recording folder.
std::string safeFileUnit(const std::string &unit);

struct DerivedChannelsResult
{
    bool ok = false;
    std::vector<int> numbers;        // the channel number of each record
    std::int64_t samplesWritten = 0;
    std::int64_t skippedSamples = 0; // inf and nan
    QString error;                   // what failed, for the log
};

// Adds derived channels to a recording folder: new numbers after every number
// the index, the dictionary or a part file already uses, part files of every
// level through the channel writers, and "Record.dat" rewritten once,
// atomically, with the new channel list lines and sections. A failure leaves
// the folder as it was: the new part files are removed and "Dict.lib" gets
// its old text back; the index was never touched.
class DerivedChannelsJob
{
public:
    // `output` carries the folder's open "Dict.lib".
    explicit DerivedChannelsJob(RecordingOutput &output) : m_out(output) {}

    std::function<void(int current, int maximum)> onProgress;
    RecordingOutput::Progress onIndexProgress;

    // folder: the recording folder, from which "Record.dat" and "Dict.lib" are read.
    DerivedChannelsResult run(const std::string &folder, const std::vector<FunctionChannelRecord> &records,
                              bool named);

private:
    RecordingOutput &m_out;
};

} // namespace recording
