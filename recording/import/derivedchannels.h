#pragma once

#include "core/streamedstore.h"
#include "recording/loading/recordingfolder.h"
#include "recording/output/channelwriter.h"
#include "recording/output/recordinghold.h"
#include "recording/output/recordingoutput.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The parts of adding derived channels to a recording that only look at its
// index and dictionary texts.
namespace recording {

class IndexCommit;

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

// A derived channel to be written: its unit (also in its part-file names)
// and its name.
struct DerivedChannelLabel
{
    QString unit;
    QString name;
};

// One part of a calculated result written as a channel: 0 positive,
// 1 negative, 2 total.
struct DerivedPartChannel
{
    int part = 2;
    QString name;
};

// Where calculated channels go: the recording folder (whose part files carry
// their unit in their names when `named`) and the parts to write, in order.
struct DerivedTarget
{
    QString folder;
    bool named = false;
    std::vector<DerivedPartChannel> channels;
    // Told of the index the channels' commit replaces (DerivedChannelsWriter::setIndexCommit).
    std::shared_ptr<IndexCommit> commit;

    // The labels of the parts asked for, all with `unit` (a part asked for
    // twice keeps its first name); channelOfPart gets each part's place among
    // them, -1 for a part not asked for.
    std::vector<DerivedChannelLabel> labels(const QString &unit, int (&channelOfPart)[3]) const;
};

// What was written of one channel.
struct WrittenChannel
{
    int requested = -1;        // its position among the channels asked for (or records)
    int number = 0;            // its channel number in the recording
    QString unit, name;
    std::int64_t samples = 0;  // handed over
    std::int64_t written = 0;  // level-0 lines (samples with finite times and value)
    // The first smallest and first largest value handed over (0 and 0 for none).
    double minimum = 0.0;
    double maximum = 0.0;
    std::vector<std::int64_t> levelLines; // lines of each level, level 0 first
};

struct DerivedChannelsResult
{
    bool ok = false;
    std::vector<int> numbers;        // the channel number of each record
    std::int64_t samplesWritten = 0;
    std::int64_t skippedSamples = 0; // inf and nan
    QString error;                   // what failed, for the log
    bool busy = false;               // refused: another job was changing the recording
    QStringList unplainFiles;        // refused: files of the recording that are links or special files
    std::vector<WrittenChannel> channels; // in the order of their numbers
    // ok, but the disk reported this error once "Record.dat" listed the
    // channels (its folder's sync): the channels are there, perhaps not yet
    // on the disk. "<file>: <reason>".
    QString diskError;
};

// Writes derived channels into a recording folder while their samples are
// being computed: samples are handed over chunk by chunk and written by the
// channel writers (on a thread of their own when threaded), so nothing but a
// few chunks is held, whatever the length.
//
// Channels are numbered after every number the folder uses. A channel that
// gets no sample (and was not opened) is not written, and the channels after
// it take the numbers on, as if it had never been asked for. Until commit()
// the folder's index and dictionary are untouched (the dictionary lines wait
// beside the writers); a commit that fails, a rollback, or the destructor
// without a commit leaves the folder as it was.
class DerivedChannelsWriter
{
public:
    DerivedChannelsWriter();
    ~DerivedChannelsWriter();
    DerivedChannelsWriter(const DerivedChannelsWriter &) = delete;
    DerivedChannelsWriter &operator=(const DerivedChannelsWriter &) = delete;

    // A thread per channel formatting and writing its lines (the default),
    // or everything on the calling thread. Set before begin().
    void setThreaded(bool threaded) { m_threaded = threaded; }
    // Told of the index this writer's commit replaces (a window that shows
    // the recording takes the change for its own). Set before commit().
    void setIndexCommit(std::shared_ptr<IndexCommit> commit) { m_commit = std::move(commit); }
    // Samples per chunk handed to a channel's thread; small chunks let a small
    // series cross many chunk ends (tests). 0 goes back to the default.
    static void setChunkSamples(std::size_t samples);

    // Holds the recording (busy() when another job does), reads the folder's
    // "Dict.lib" and "Record.dat" and reserves a number for each channel.
    // False (error()) when derived channels cannot go there.
    bool begin(const RecordingFolder &folder, const std::vector<DerivedChannelLabel> &channels, bool named);
    // The name may be given, or changed, until the commit.
    void setName(int channel, const QString &name);
    // Makes the channel's first part file now: it is written even without a sample.
    void open(int channel);
    // time: seconds since 1970 (time 2); the writer lines it up with the
    // recording's time 1. Samples whose time or value is not finite are
    // counted, not written.
    void add(int channel, double time, double value)
    {
        // Plain arrays of the chunk's fixed size: a vector's push_back costs
        // two loads and a compare for every sample, twice. The chunk was last
        // read on its channel's thread: streamed stores do not fetch it back.
        Chunk &chunk = *m_fill[std::size_t(channel)];
        const std::size_t n = chunk.size;
        core::storeStreamed(chunk.times.get() + n, time);
        core::storeStreamed(chunk.values.get() + n, value);
        chunk.size = n + 1;
        if (n + 1 >= m_chunkSamples)
            handOver(channel);
    }
    // A write failed: the producer may stop (the commit fails anyway).
    bool failed() const { return m_failed.load(std::memory_order_relaxed); }

    // Closes the writers, numbers the channels that got samples, appends
    // their dictionary lines and rewrites "Record.dat" once. Not ok: the
    // folder is as it was. Ok without channels: nothing had a sample and
    // nothing was changed.
    DerivedChannelsResult commit();
    // Takes back everything written so far.
    void rollback();
    QString error() const { return m_error; }
    // begin() was refused: another job holds the recording.
    bool busy() const { return m_busy; }
    // begin() was refused: these files of the recording are not plain files.
    const QStringList &unplainFiles() const { return m_unplain; }

private:
    struct Chunk
    {
        explicit Chunk(std::size_t capacity) : times(new double[capacity]), values(new double[capacity]) {}
        std::unique_ptr<double[]> times, values;
        std::size_t size = 0;
    };
    struct Lane;
    struct Run;

    void openLane(Lane &lane);
    // The channel's chunk goes to be written.
    void handOver(int channel);
    // Time 1 of the chunk's samples into `times`, carrying on from the lane's
    // previous chunk, and the lane's count and extremes.
    void lineUp(Lane &lane, const Chunk &chunk, ChannelLineTimes *times);
    // Unthreaded: lines up and writes a chunk sample by sample.
    void write(Lane &lane, const Chunk &chunk);
    void writeRun(Lane &lane, const Run &run);
    void closeLane(Lane &lane);
    void runLane(Lane &lane);
    void stopLanes();
    bool fail(const QString &what);
    // "Dict.lib" as begin() read it; false when it could not be restored.
    bool restoreDictionary();

    RecordingHold m_hold; // from begin() until the writer is done
    std::shared_ptr<IndexCommit> m_commit;
    bool m_busy = false;
    bool m_unstorableName = false;
    QStringList m_unplain;
    RecordingFolder m_folder;
    bool m_named = false;
    bool m_threaded = true;
    bool m_begun = false;
    bool m_done = false;
    std::size_t m_chunkSamples;
    int m_base = 0;
    double m_earliestTime1 = 0.0;
    double m_earliestTime2 = 0.0;
    QByteArray m_dictText;
    QList<QByteArray> m_recordLines;
    // Where the lanes' part files go as they are closed; waited for at the
    // commit. Declared before the lanes, which hand files over as they go.
    store::WriteBack m_writeBack;
    std::vector<std::unique_ptr<Lane>> m_lanes;
    std::vector<Chunk *> m_fill; // the chunk each channel's samples go into
    std::atomic<bool> m_failed{false};
    std::vector<ChannelLineTimes> m_times; // of the chunk being written, unthreaded

    // Threaded: each lane's thread formats and writes its chunks in order.
    std::mutex m_mutex; // the lanes' queues and spare chunks
    bool m_closing = false;
    QString m_error;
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
    // See DerivedChannelsWriter::setIndexCommit.
    std::shared_ptr<IndexCommit> commit;

    // folder: the recording, whose "Record.dat" and "Dict.lib" are read.
    DerivedChannelsResult run(const RecordingFolder &folder, const std::vector<FunctionChannelRecord> &records,
                              bool named);

private:
    RecordingOutput &m_out;
};

} // namespace recording
