#include "recording/output/channelwriter.h"

#include "recording/format/recordingformat.h"

#include <algorithm>
#include <cstring>

namespace recording {

namespace {
// Pairs of one cycle: 5882 blocks of the first 100001 samples.
constexpr std::size_t kPairsPerCycle = 2 * (kLevelLimit + 1) / kBlockLength + 2;
std::size_t s_reservedPairs = kPairsPerCycle;
} // namespace

void ChannelLevelWriter::setReservedPairs(std::size_t pairs)
{
    s_reservedPairs = pairs ? std::min(pairs, kPairsPerCycle) : kPairsPerCycle;
}

ChannelLevelWriter::ChannelLevelWriter(int channel, int level, QString folder, std::string suffix,
                                       OutputFile *dictLib, bool named, DictLineCollector *collector)
    : m_dictLib(dictLib)
    , m_collector(collector)
    , m_channel(channel)
    , m_level(level)
    , m_folder(std::move(folder))
    , m_suffix(std::move(suffix))
    , m_named(named)
{
    m_pairs.reserve(s_reservedPairs);
    m_pairTimes.reserve(s_reservedPairs);
    // The suffix becomes part of a file name: refuse anything that leaves the folder.
    if (m_named && !isSafeNameComponent(m_suffix)) {
        m_failed = true;
        return;
    }
    if (!openPart())
        m_failed = true;
}

ChannelLevelWriter::~ChannelLevelWriter()
{
    if (!m_closed) {
        std::vector<std::int64_t> ignored;
        close(ignored);
    }
}

void ChannelLevelWriter::setWriteBack(store::WriteBack *writeBack)
{
    m_writeBack = writeBack;
    m_file.setWriteBack(writeBack);
    if (m_child)
        m_child->setWriteBack(writeBack);
}

bool ChannelLevelWriter::openPart()
{
    m_partName = partFileName(m_channel, m_suffix, m_named, m_level, m_partIndex);
    return m_file.open(joinFolder(m_folder, m_partName), false);
}

int ChannelLevelWriter::handOver(bool splitLayout)
{
    int result = 0;
    if (m_pairsWithText && !m_pairsMixed && m_pairsSplit == splitLayout) {
        // The lines this level wrote for the pairs are the next level's
        // lines: written at once, in the order the pairs came.
        ChannelLineRun run;
        run.samples = m_pairs.data();
        run.count = std::uint32_t(m_pairs.size());
        run.times = m_pairTimes.data();
        run.text = m_pairText.data();
        run.setsOrder = false;
        result = m_child->addLines(run);
    } else {
        for (const ChannelLineSample &s : m_pairs) {
            const ChannelLineTimes &t = m_pairTimes[s.time];
            if (m_child->addSample(t.time1, t.time2, s.value, s.rangeCode, splitLayout) < 0)
                result = -1;
        }
    }
    m_pairs.clear();
    m_pairTimes.clear();
    m_pairText.clear();
    m_pairsMixed = false;
    return result;
}

void ChannelLevelWriter::keepPair(const Extreme &e)
{
    if (m_pairs.empty()) {
        m_pairsSplit = e.splitLayout;
        // Until the first hand-over no coarser level exists, and most levels
        // (every level of a small import) never make one: their pairs are
        // kept without their lines, which are formatted again if the hand-over
        // comes. Memory touched for the first time costs far more than that.
        m_pairsWithText = m_child != nullptr;
    } else if (e.splitLayout != m_pairsSplit) {
        m_pairsMixed = true;
    }
    if (m_pairsWithText) {
        if (e.place != InFileBuffer || e.emptyings == m_file.emptyings()) {
            if (m_pairText.capacity() == 0)
                m_pairText.reserve(s_reservedPairs * 64);
            m_pairText.insert(m_pairText.end(), e.line, e.line + e.lineLength);
        } else {
            const std::size_t at = m_pairText.size();
            m_pairText.resize(at + kMaxLineChars);
            const char *end = formatChannelLine(m_pairText.data() + at, e.time1, e.time2, e.value, e.rangeCode,
                                                e.splitLayout);
            m_pairText.resize(std::size_t(end - m_pairText.data()));
        }
    }
    m_pairTimes.push_back(ChannelLineTimes{e.time1, e.time2, e.splitLayout});
    m_pairs.push_back(ChannelLineSample{e.value, e.rangeCode, std::uint32_t(m_pairTimes.size() - 1), 0,
                                        std::uint32_t(m_pairText.size())});
}

// The extremes are set far less often than samples come: the sample is made
// only then.
template <class MakeSample>
[[gnu::always_inline]] inline void ChannelLevelWriter::takeExtremes(double value, MakeSample &&sample)
{
    // The first sample of a block sets both, so values beyond any start value
    // (and the sample's own times) are always the ones kept.
    if (m_blockCount == 0) {
        m_min = sample();
        m_max = m_min;
    } else if (value < m_min.value) {
        m_min = sample();
    } else if (value > m_max.value) {
        m_max = sample();
    }
    if (++m_blockCount >= kBlockLength)
        keepBlockPair();
}

void ChannelLevelWriter::keepBlockPair()
{
    if (m_max.time1 > m_min.time1) {
        keepPair(m_min);
        keepPair(m_max);
    } else {
        keepPair(m_max);
        keepPair(m_min);
    }
    m_blockCount = 0;
}

int ChannelLevelWriter::handOverNow(bool splitLayout)
{
    if (!m_child) {
        m_child.reset(new ChannelLevelWriter(m_channel, m_level + 1, m_folder, m_suffix, m_dictLib, m_named,
                                              m_collector));
        m_child->setWriteBack(m_writeBack);
        if (!m_child->isOpen()) {
            m_failed = true;
            return -1;
        }
    }
    if (handOver(splitLayout) < 0) {
        m_failed = true;
        return -1;
    }
    m_samplesSinceHandOver = 0;
    // The block under way is dropped.
    m_blockCount = 0;
    return 0;
}

int ChannelLevelWriter::writeDictLine(double time1, double time2, bool splitLayout)
{
    {
        if (m_collector) {
            std::string text;
            text.resize(kMaxLineChars + m_partName.size());
            const char *end = formatDictLine(&text[0], m_partName, time1, time2, splitLayout);
            text.resize(std::size_t(end - text.data()));
            m_collector->lines.push_back({m_collector->order, std::move(text)});
        } else {
            if (!m_dictLib || !m_dictLib->isOpen()) {
                m_failed = true;
                return -1;
            }
            char *d = m_dictLib->reserve(kMaxLineChars + m_partName.size());
            m_dictLib->commit(formatDictLine(d, m_partName, time1, time2, splitLayout));
        }
    }
    return 0;
}

int ChannelLevelWriter::nextPart()
{
    ++m_partIndex;
    m_linesInPart = 0;
    const bool closed = m_file.close();
    if (!closed || !openPart()) {
        m_failed = true;
        return -1;
    }
    return 0;
}

int ChannelLevelWriter::addSample(double time1, double time2, double value, int rangeCode, bool splitLayout,
                                  const char *timePair, std::size_t timePairLength)
{
    if (m_failed)
        return -1;
    m_splitLayout = splitLayout;

    // The line goes into the buffer first, counted only after the hand-over:
    // a failure there leaves it out, and the block's extremes know where
    // their lines are.
    char *p = m_file.reserve(kMaxLineChars);
    char *end = timePair ? formatChannelLine(p, timePair, timePairLength, value, rangeCode)
                         : formatChannelLine(p, time1, time2, value, rangeCode, splitLayout);
    takeExtremes(value, [&] {
        return Extreme{time1, time2, value, rangeCode, p, std::uint32_t(end - p), splitLayout, InFileBuffer,
                       m_file.emptyings()};
    });
    if (handOverWhenDue(splitLayout) < 0)
        return -1;
    m_file.commit(end);
    if (lineWritten(time1, time2, splitLayout) < 0)
        return -1;
    if (m_linesInPart == kLinesPerPart && nextPart() < 0)
        return -1;
    if (m_file.failed() || (!m_collector && m_dictLib->failed())) {
        m_failed = true;
        return -1;
    }
    return 0;
}

void ChannelLevelWriter::keepExtremesAside()
{
    if (m_blockCount == 0)
        return;
    Extreme *extremes[2] = {&m_min, &m_max};
    for (int i = 0; i < 2; ++i) {
        Extreme &e = *extremes[i];
        if (e.place != InRun)
            continue;
        m_aside[i].assign(e.line, e.line + e.lineLength);
        e.line = m_aside[i].data();
        e.place = Aside;
    }
}

int ChannelLevelWriter::addLines(const ChannelLineRun &run)
{
    if (m_failed)
        return -1;
    const char *text = run.text;
    const ChannelLineSample *samples = run.samples;
    std::uint32_t start = 0;     // of the sample's line
    std::uint32_t unwritten = 0; // lines from here on are not in the file yet
    int result = 0;
    // The block's extremes among these lines, by index (-1: m_min or m_max
    // stands): in a rising or falling series nearly every sample is one, and
    // its Extreme is made only once its block or the run ends.
    std::int64_t minAt = -1, maxAt = -1;
    double minValue = m_min.value, maxValue = m_max.value;
    const auto extremeAt = [&](std::int64_t k) {
        const ChannelLineSample &s = samples[k];
        const ChannelLineTimes &t = run.times[s.time];
        const std::uint32_t from = k > 0 ? samples[k - 1].lineEnd : 0;
        return Extreme{t.time1, t.time2, s.value, s.rangeCode, text + from, s.lineEnd - from, t.splitLayout, InRun, 0};
    };
    const auto settleExtremes = [&] {
        if (minAt >= 0)
            m_min = extremeAt(minAt);
        if (maxAt >= 0)
            m_max = extremeAt(maxAt);
        minAt = maxAt = -1;
    };
    std::uint32_t k = 0;
    for (; k < run.count; ++k) {
        const ChannelLineSample &s = samples[k];
        // The lines were mostly formatted on another core: fetched ahead,
        // the block extremes' lines are at hand when copied for the next
        // level, and so is the text when it is written.
        if (k + 8 < run.count)
            __builtin_prefetch(text + samples[k + 8].lineEnd);
        const double value = s.value;
        if (m_blockCount == 0) {
            minAt = maxAt = k;
            minValue = maxValue = value;
        } else if (value < minValue) {
            minAt = k;
            minValue = value;
        } else if (value > maxValue) {
            maxAt = k;
            maxValue = value;
        }
        if (++m_blockCount >= kBlockLength) {
            settleExtremes();
            keepBlockPair();
        }
        if (run.setsOrder && m_collector && (m_samplesSinceHandOver == kLevelLimit || m_linesInPart == 0))
            m_collector->order = run.firstOrder + s.index;
        // Its times are read only for a hand-over and a part's first line.
        const ChannelLineTimes &t = run.times[s.time];
        if (handOverWhenDue(t.splitLayout) < 0) {
            result = -1;
            break;
        }
        // The line is in the file with the next write.
        const std::uint32_t end = s.lineEnd;
        if (lineWritten(t.time1, t.time2, t.splitLayout) < 0) {
            start = end;
            result = -1;
            break;
        }
        start = end;
        if (m_linesInPart == kLinesPerPart) {
            m_file.writeThrough(text + unwritten, end - unwritten);
            unwritten = end;
            if (nextPart() < 0) {
                result = -1;
                break;
            }
        }
    }
    if (run.count > 0)
        m_splitLayout = run.times[samples[std::min(k, run.count - 1)].time].splitLayout;
    settleExtremes();
    if (start > unwritten)
        m_file.writeThrough(text + unwritten, start - unwritten);
    keepExtremesAside();
    if (result == 0 && (m_file.failed() || (!m_collector && m_dictLib->failed()))) {
        m_failed = true;
        result = -1;
    }
    return result;
}

bool ChannelLevelWriter::close(std::vector<std::int64_t> &levelLines)
{
    m_closed = true;
    bool ok = !m_failed;
    if (m_child && !m_pairs.empty() && handOver(m_splitLayout) < 0)
        ok = false;
    m_pairs.clear();
    m_pairTimes.clear();
    m_pairText.clear();
    if (m_file.isOpen() && !m_file.close())
        ok = false;
    levelLines.push_back(m_totalLines);
    if (m_child) {
        if (!m_child->close(levelLines))
            ok = false;
        m_child.reset();
    }
    return ok;
}

std::int64_t coarserLevelLines(std::int64_t lines)
{
    // Follows ChannelLevelWriter::addSample: the first hand-over comes with
    // sample kLevelLimit + 1, counting kLevelLimit + 1 samples in blocks; each
    // later one kLevelLimit samples on, after kLevelLimit samples.
    const std::int64_t handOvers = lines > 0 ? (lines - 1) / kLevelLimit : 0;
    if (handOvers == 0)
        return 0;
    const std::int64_t first = 2 * ((kLevelLimit + 1) / kBlockLength);
    const std::int64_t later = 2 * (kLevelLimit / kBlockLength);
    const std::int64_t rest = lines - (handOvers * kLevelLimit + 1);
    return first + (handOvers - 1) * later + 2 * (rest / kBlockLength);
}

int coarsestLevelForSamples(std::int64_t samples)
{
    int level = 0;
    for (std::int64_t lines = coarserLevelLines(samples); lines > 0; lines = coarserLevelLines(lines))
        ++level;
    return level;
}

ChannelWriter::ChannelWriter(int channel, QString folder, std::string suffix, OutputFile *dictLib, bool named,
                             DictLineCollector *collector)
    : m_root(new ChannelLevelWriter(channel, 0, std::move(folder), std::move(suffix), dictLib, named, collector))
    , m_channel(channel)
    , m_dictLib(dictLib)
{
}

ChannelWriter::~ChannelWriter()
{
    close();
}

bool ChannelWriter::close()
{
    if (m_closed)
        return m_closeOk;
    m_closed = true;
    m_levelLines.clear();
    if (m_root) {
        m_closeOk = m_root->close(m_levelLines);
        m_root.reset();
    }
    return m_closeOk;
}

} // namespace recording
