#pragma once

#include "recording/format/recordingformat.h"
#include "recording/output/outputfile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace recording {

// Dictionary lines of one channel held back instead of going straight into
// "Dict.lib": each is tagged with the order number of the sample that caused
// it, so that lines of channels written on different threads can be put back
// into the order a one-thread import writes them. Each on a cache line of its
// own: its channel's writer sets the order number as it goes.
struct alignas(64) DictLineCollector
{
    struct Line
    {
        std::uint64_t order;
        std::string text;
    };
    std::uint64_t order = 0; // of the sample being written
    std::vector<Line> lines;
};

// Samples of one channel whose lines were formatted elsewhere (formatChannelLine),
// the lines one after the other in `text`: sample k's line ends at
// samples[k].lineEnd, the first begins at 0. Its times are times[samples[k].time].
// Only finite samples.
struct ChannelLineSample
{
    double value;
    std::int32_t rangeCode;
    std::uint32_t time;
    std::uint32_t index;   // a dictionary line it causes has the order number firstOrder + index
    std::uint32_t lineEnd;
};
struct ChannelLineTimes
{
    double time1;
    double time2;
    bool splitLayout;
};
struct ChannelLineRun
{
    const ChannelLineSample *samples = nullptr;
    std::uint32_t count = 0;
    const ChannelLineTimes *times = nullptr;
    const char *text = nullptr;
    std::uint64_t firstOrder = 0;
    bool setsOrder = true; // false: the dictionary lines keep the collector's order as it is
};

// Writes one level of one channel: the part files CHANNEL_<n>[_<suffix>].<level>_<part>
// of at most 65536 lines, a dictionary line per part, and the min/max of every
// block of 17 samples, handed to the next coarser level once this level has seen
// more than 100000 samples (then every 100000).
// Each on cache lines of its own: the writers of neighbouring channels run on
// different threads and change their state with every sample.
class alignas(64) ChannelLevelWriter
{
public:
    ChannelLevelWriter(int channel, int level, QString folder, std::string suffix, OutputFile *dictLib,
                       bool named, DictLineCollector *collector = nullptr);
    ~ChannelLevelWriter();
    ChannelLevelWriter(const ChannelLevelWriter &) = delete;
    ChannelLevelWriter &operator=(const ChannelLevelWriter &) = delete;

    // Room taken at the start for the pairs of a cycle: all of them (0, the
    // default), or fewer, growing as needed (fuzzing, where most writers see a
    // handful of samples).
    static void setReservedPairs(std::size_t pairs);

    bool isOpen() const { return m_file.isOpen(); }
    // Where this level and the coarser ones hand their closed part files
    // (OutputFile::setWriteBack).
    void setWriteBack(store::WriteBack *writeBack);

    // 0, or -1 once anything of this level or a coarser one failed. timePair,
    // when given, is formatTimePair of the times (made once for all channels
    // of a row).
    int addSample(double time1, double time2, double value, int rangeCode, bool splitLayout,
                  const char *timePair = nullptr, std::size_t timePairLength = 0);
    // Samples with their lines (a finer level's pairs): the lines go to the
    // part files in large writes, straight from the run's text. When the run
    // says so, the collector's order is set for the dictionary lines they cause.
    int addLines(const ChannelLineRun &run);

    // Hands the buffered pairs to the next level, closes the part file and the
    // coarser levels. Appends the line count of this level and the coarser ones.
    // False when a write failed at any level.
    bool close(std::vector<std::int64_t> &levelLines);

private:
    // A block extreme and where its line is: in the part file's buffer (there
    // while the buffer has not been emptied since), in the run being added,
    // or copied aside when the run ended with the block under way.
    enum LinePlace : std::uint8_t { InFileBuffer, InRun, Aside };
    struct Extreme
    {
        double time1;
        double time2;
        double value;
        int rangeCode;
        const char *line;
        std::uint32_t lineLength;
        bool splitLayout;
        LinePlace place;
        std::uint64_t emptyings;
    };
    bool openPart();
    int handOver(bool splitLayout);
    // The block extremes with this sample; a complete block's pair is buffered.
    template <class MakeSample>
    void takeExtremes(double value, MakeSample &&sample);
    // The block's extremes to the next level, in time order; a new block begins.
    void keepBlockPair();
    // Buffers a block extreme for the next level with its line (formatted
    // again only when it is no longer there).
    void keepPair(const Extreme &e);
    // The hand-over when it is due; -1 when it failed. Asked for every
    // sample: the rare work is out of line.
    int handOverWhenDue(bool splitLayout)
    {
        return m_samplesSinceHandOver == kLevelLimit ? handOverNow(splitLayout) : 0;
    }
    int handOverNow(bool splitLayout);
    // After the line is in the file: its dictionary line, the counts. -1 when it failed.
    int lineWritten(double time1, double time2, bool splitLayout)
    {
        if (m_linesInPart == 0 && writeDictLine(time1, time2, splitLayout) < 0)
            return -1;
        ++m_linesInPart;
        ++m_samplesSinceHandOver;
        ++m_totalLines;
        return 0;
    }
    // The dictionary line of the part file begun with this line.
    int writeDictLine(double time1, double time2, bool splitLayout);
    // The next part file after a full one; -1 when it failed.
    int nextPart();
    // Extremes whose lines are in the run: copied aside before the run goes.
    void keepExtremesAside();

    OutputFile m_file;
    OutputFile *m_dictLib;
    DictLineCollector *m_collector;
    store::WriteBack *m_writeBack = nullptr;
    std::unique_ptr<ChannelLevelWriter> m_child;
    int m_channel;
    int m_level;
    int m_partIndex = 0;
    int m_linesInPart = 0;
    int m_samplesSinceHandOver = 0;
    std::int64_t m_totalLines = 0;
    QString m_folder;
    std::string m_suffix;
    bool m_splitLayout = false;
    bool m_named;
    bool m_failed = false;
    bool m_closed = false;
    // The pairs waiting for the next level, as a run: the next level writes
    // the same lines rather than formatting them again.
    std::vector<ChannelLineSample> m_pairs;
    std::vector<ChannelLineTimes> m_pairTimes;
    std::vector<char> m_pairText;
    bool m_pairsSplit = false;   // the layout of the pairs' lines
    bool m_pairsMixed = false;   // not all of one layout
    bool m_pairsWithText = false; // their lines are in m_pairText
    std::string m_partName;
    int m_blockCount = 0;
    Extreme m_min{};
    Extreme m_max{};
    std::vector<char> m_aside[2]; // the lines of m_min and m_max
};

// The lines ChannelLevelWriter hands to the next coarser level by the time it
// closes, for a level of `lines` lines: a pair for every whole block of
// kBlockLength samples, handed over at every (kLevelLimit + 1)th sample, where
// the block under way is dropped, and the rest at the close. 0 when the level
// never reaches a hand-over, so no coarser level is created.
std::int64_t coarserLevelLines(std::int64_t lines);
// The number of the coarsest level the writers create for `samples` samples
// (0: level 0 only).
int coarsestLevelForSamples(std::int64_t samples);

// The level chain of one channel (on cache lines of its own, as its levels).
class alignas(64) ChannelWriter
{
public:
    // With a collector the dictionary lines go there instead of into dictLib.
    ChannelWriter(int channel, QString folder, std::string suffix, OutputFile *dictLib, bool named,
                  DictLineCollector *collector = nullptr);
    ~ChannelWriter();

    // 0, or -1 on failure. A sample whose value or times are not finite is not
    // written; it is counted in skippedSamples().
    int addSample(double time1, double time2, double value, int rangeCode, bool splitLayout,
                  const char *timePair = nullptr, std::size_t timePairLength = 0)
    {
        if (!isWritableSample(time1, time2, value)) {
            ++m_skipped;
            return 0;
        }
        if (!m_root)
            return -1;
        return m_root->addSample(time1, time2, value, rangeCode, splitLayout, timePair, timePairLength);
    }
    // The same for a sample known to be writable (queued by a caller that
    // left out and counted the others).
    int addWritableSample(double time1, double time2, double value, int rangeCode, bool splitLayout,
                          const char *timePair, std::size_t timePairLength)
    {
        if (!m_root)
            return -1;
        return m_root->addSample(time1, time2, value, rangeCode, splitLayout, timePair, timePairLength);
    }
    // Samples whose lines were formatted elsewhere: only writable ones, the
    // others counted by whoever left them out. 0, or -1 on failure.
    int addLines(const ChannelLineRun &run)
    {
        if (!m_root)
            return -1;
        return m_root->addLines(run);
    }
    // A sample is written only with finite times and value.
    static bool isWritableSample(double time1, double time2, double value)
    {
        return value - value == 0.0 && time1 - time1 == 0.0 && time2 - time2 == 0.0;
    }

    // Where every level hands its closed part files; set before the first
    // part is closed (OutputFile::setWriteBack).
    void setWriteBack(store::WriteBack *writeBack)
    {
        if (m_root)
            m_root->setWriteBack(writeBack);
    }

    // Closes every level; false when a write failed. Afterwards levelLines()
    // holds the true line count of every level (level 0 first).
    bool close();

    int channel() const { return m_channel; }
    // False when the first part file could not be created.
    bool isOpen() const { return m_root && m_root->isOpen(); }
    const std::vector<std::int64_t> &levelLines() const { return m_levelLines; }
    std::int64_t skippedSamples() const { return m_skipped; }

private:
    std::unique_ptr<ChannelLevelWriter> m_root;
    int m_channel;
    OutputFile *m_dictLib;
    std::vector<std::int64_t> m_levelLines;
    std::int64_t m_skipped = 0;
    bool m_closed = false;
    bool m_closeOk = true;
};

} // namespace recording
