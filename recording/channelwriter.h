#pragma once

#include "recording/outputfile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace recording {

// Dictionary lines of one channel held back instead of going straight into
// "Dict.lib": each is tagged with the order number of the sample that caused
// it, so that lines of channels written on different threads can be put back
// into the order a one-thread import writes them. Each on a cache line of its
// own: every sample of its channel sets the order number.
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

// Writes one level of one channel: the part files CHANNEL_<n>[_<suffix>].<level>_<part>
// of at most 65536 lines, a dictionary line per part, and the min/max of every
// block of 17 samples, handed to the next coarser level once this level has seen
// more than 100000 samples (then every 100000).
class ChannelLevelWriter
{
public:
    ChannelLevelWriter(int channel, int level, std::string folder, std::string suffix, OutputFile *dictLib,
                       bool named, DictLineCollector *collector = nullptr);
    ~ChannelLevelWriter();
    ChannelLevelWriter(const ChannelLevelWriter &) = delete;
    ChannelLevelWriter &operator=(const ChannelLevelWriter &) = delete;

    // Room taken at the start for the pairs of a cycle: all of them (0, the
    // default), or fewer, growing as needed (fuzzing, where most writers see a
    // handful of samples).
    static void setReservedPairs(std::size_t pairs);

    bool isOpen() const { return m_file.isOpen(); }

    // 0, or -1 once anything of this level or a coarser one failed. timePair,
    // when given, is formatTimePair of the times (made once for all channels
    // of a row).
    int addSample(double time1, double time2, double value, int rangeCode, bool splitLayout,
                  const char *timePair = nullptr, std::size_t timePairLength = 0)
    {
        return add(time1, time2, value, rangeCode, splitLayout, timePair, timePairLength, nullptr, 0);
    }
    // The same with the whole line formatted already (formatChannelLine of the sample).
    int addLine(double time1, double time2, double value, int rangeCode, bool splitLayout, const char *line,
                std::size_t lineLength)
    {
        return add(time1, time2, value, rangeCode, splitLayout, nullptr, 0, line, lineLength);
    }

    // Hands the buffered pairs to the next level, closes the part file and the
    // coarser levels. Appends the line count of this level and the coarser ones.
    // False when a write failed at any level.
    bool close(std::vector<std::int64_t> &levelLines);

private:
    // A sample and where its line is: in the part file's buffer for the
    // block's extremes, in m_pairText for the pairs waiting for the next
    // level (which writes the same line again rather than formatting it).
    struct Sample
    {
        double time1;
        double time2;
        double value;
        int rangeCode;
        std::uint32_t lineAt;
        std::uint32_t lineLength; // 0: the line is not kept
        bool splitLayout;
    };

    int add(double time1, double time2, double value, int rangeCode, bool splitLayout, const char *timePair,
            std::size_t timePairLength, const char *line, std::size_t lineLength);
    bool openPart();
    int handOver(bool splitLayout);
    // Buffers a block extreme for the next level, with its line when the part
    // file's buffer still holds it.
    void keepPair(const Sample &s, bool lineInBuffer);

    OutputFile m_file;
    OutputFile *m_dictLib;
    DictLineCollector *m_collector;
    std::unique_ptr<ChannelLevelWriter> m_child;
    int m_channel;
    int m_level;
    int m_partIndex = 0;
    int m_linesInPart = 0;
    int m_samplesSinceHandOver = 0;
    std::int64_t m_totalLines = 0;
    std::string m_folder;
    std::string m_suffix;
    bool m_splitLayout = false;
    bool m_named;
    bool m_failed = false;
    bool m_closed = false;
    std::vector<Sample> m_buffered;
    std::vector<char> m_pairText;
    std::string m_partName;
    int m_blockCount = 0;
    std::uint64_t m_blockEmptyings = 0; // of the part file's buffer when the block began
    Sample m_min{};
    Sample m_max{};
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

// The level chain of one channel.
class ChannelWriter
{
public:
    // With a collector the dictionary lines go there instead of into dictLib.
    ChannelWriter(int channel, std::string folder, std::string suffix, OutputFile *dictLib, bool named,
                  DictLineCollector *collector = nullptr);
    ~ChannelWriter();

    // 0, or -1 on failure. A sample whose value or times are not finite is not
    // written; it is counted in skippedSamples().
    int addSample(double time1, double time2, double value, int rangeCode, bool splitLayout,
                  const char *timePair = nullptr, std::size_t timePairLength = 0)
    {
        if (!(value - value == 0.0) || !(time1 - time1 == 0.0) || !(time2 - time2 == 0.0)) {
            ++m_skipped;
            return 0;
        }
        if (!m_root)
            return -1;
        return m_root->addSample(time1, time2, value, rangeCode, splitLayout, timePair, timePairLength);
    }
    // The same with the line formatted already.
    int addLine(double time1, double time2, double value, int rangeCode, bool splitLayout, const char *line,
                std::size_t lineLength)
    {
        if (!(value - value == 0.0) || !(time1 - time1 == 0.0) || !(time2 - time2 == 0.0)) {
            ++m_skipped;
            return 0;
        }
        if (!m_root)
            return -1;
        return m_root->addLine(time1, time2, value, rangeCode, splitLayout, line, lineLength);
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
