// The level-of-detail loaders of the open recording: which level and which
// name form, and the level bookkeeping per channel and curve slot. The file
// reading itself is in levelloading.cpp.
#include "recording/loading/recorddata.h"

#include "recording/format/foldernames.h"

#include <sys/stat.h>

#include "platform/latin1file.h"

using lod::LevelStepResult;
using lod::LoadResult;

namespace {

TimeColumn columnOf(bool xInSeconds)
{
    return xInSeconds ? TimeColumn::Time1 : TimeColumn::Time2;
}

bool fileExists(const std::string &latin1Path)
{
    struct stat st;
    return ::stat(platform::encodeLatin1Path(latin1Path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Part number at the end of a part-file path.
int partNumberOf(const std::string &path)
{
    const size_t us = path.rfind('_');
    return us == std::string::npos ? 0 : recfolder::cInt(path.substr(us + 1));
}

} // namespace

int RecordData::sectionOfChannel(int channel) const
{
    auto it = m_sectionByChannel.find(channel);
    return it == m_sectionByChannel.end() ? -1 : it->second;
}

std::string RecordData::partStem(int channel) const
{
    const int s = sectionOfChannel(channel);
    if (s < 0)
        return std::string();
    if (m_namedChannelFiles && recfolder::isSafeNameText(m_units[size_t(s)]))
        return m_sectionNames[size_t(s)] + '_' + m_units[size_t(s)];
    return m_sectionNames[size_t(s)];
}

int RecordData::overviewLevel(int channel) const
{
    const int s = sectionOfChannel(channel);
    return s < 0 ? -1 : levelNum(unsigned(s));
}

// The stem a zoom loader uses: the caller's, else the plain one when the index
// knows it, else the unit-named one.
static std::string stemFor(const RecordData &d, int channel, const PartFileIndex &index, const std::string &stem)
{
    if (!stem.empty())
        return stem;
    const int s = d.sectionOfChannel(channel);
    const std::string plain = d.sectionNames()[size_t(s)];
    if (!index.levelsOf(plain).empty() || !recfolder::isSafeNameText(d.units()[size_t(s)]))
        return plain;
    return plain + '_' + d.units()[size_t(s)];
}

const std::vector<int> &RecordData::rangeCodes(int slot) const
{
    static const std::vector<int> none;
    return validSlot(slot) ? m_rangeCodes[size_t(slot)] : none;
}

const std::vector<int> &RecordData::levelHistory(int slot) const
{
    static const std::vector<int> none;
    return validSlot(slot) ? m_levelHistory[size_t(slot)] : none;
}

void RecordData::setLevelHistory(int slot, const std::vector<int> &levels)
{
    if (validSlot(slot))
        m_levelHistory[size_t(slot)] = levels;
}

void RecordData::startLoad(int slot)
{
    m_samples.clear();
    m_skippedLines = 0;
}

void RecordData::finishLoad(int slot, const lod::LoadOutcome &outcome)
{
    m_skippedLines = outcome.skippedLines;
    if (outcome.result != LoadResult::Loaded) {
        // A half-read curve is never handed out.
        m_samples.clear();
        return;
    }
    m_rangeCodes[size_t(slot)] = m_samples.rangeCodes;
}

void RecordData::setCurrentMembers(int section)
{
    const size_t s = size_t(section);
    m_currentChannelUnit = m_units[s];
    m_currentUnitText = m_unitTexts[s];
    m_currentChannelName = m_channelNames[s];
    const std::string &name = m_sectionNames[s];
    m_currentNameSuffix = QString::fromLatin1(name.substr(name.rfind('_') + 1).c_str());
}

LoadResult RecordData::loadWholeOverview(int section, int slot, TimeColumn column, bool tryBothForms, bool invert)
{
    const size_t s = size_t(section);
    const int level = recfolder::cInt(m_levelNums[s]);
    const int partCount = recfolder::cInt(m_indexNums[s]);
    const std::string plain = m_sectionNames[s];
    const bool unitUsable = recfolder::isSafeNameText(m_units[s]);
    const std::string named = unitUsable ? plain + '_' + m_units[s] : std::string();
    auto path = [this, level](const std::string &stem, int part) {
        return m_folder + lod::partFileName(stem, level, part);
    };

    bool useNamed = m_namedChannelFiles && unitUsable;
    if (tryBothForms) {
        if (fileExists(path(plain, 0)))
            useNamed = false;
        else if (unitUsable && fileExists(path(named, 0)))
            useNamed = true;
        else {
            m_missingFilesText = path(plain, 0) + " ||\n" + (unitUsable ? path(named, 0) : std::string());
            m_samples.clear();
            return LoadResult::Failed;
        }
    }
    const lod::LoadOutcome outcome = lod::loadWholeLevel(m_folder, useNamed ? named : plain, level, partCount, column,
                                                         invert, m_samples);
    finishLoad(slot, outcome);
    if (outcome.result != LoadResult::Loaded) {
        if (tryBothForms) {
            const int part = partNumberOf(outcome.failedPath);
            m_missingFilesText = path(plain, part) + " ||\n" + (unitUsable ? path(named, part) : std::string());
        }
        return outcome.result;
    }
    if (tryBothForms)
        m_namedChannelFiles = useNamed;
    return LoadResult::Loaded;
}

LoadResult RecordData::loadChannelLevel(int channel, int slot, bool invert)
{
    startLoad(slot);
    const int s = sectionOfChannel(channel);
    if (!validSlot(slot) || s < 0)
        return LoadResult::Failed;
    const LoadResult result = loadWholeOverview(s, slot, TimeColumn::Time2, true, invert);
    if (result == LoadResult::Loaded)
        setCurrentMembers(s);
    return result;
}

LoadResult RecordData::loadForScaleChange(int channel, int slot, bool invert)
{
    startLoad(slot);
    const int s = sectionOfChannel(channel);
    if (!validSlot(slot) || s < 0)
        return LoadResult::Failed;
    return loadWholeOverview(s, slot, TimeColumn::Time1, false, invert);
}

LoadResult RecordData::reloadForGoBack(int channel, bool xInSeconds, int slot, bool invert)
{
    startLoad(slot);
    const int s = sectionOfChannel(channel);
    if (!validSlot(slot) || s < 0)
        return LoadResult::Failed;
    const LoadResult result = loadWholeOverview(s, slot, columnOf(xInSeconds), true, invert);
    if (result == LoadResult::Loaded) {
        const int overview = levelNum(unsigned(s));
        m_levelByChannel.insert(channel, overview);
        m_loadedLevel = overview;
    }
    return result;
}

LoadResult RecordData::loadForOpen(int slot, int channel, double xStart, double xEnd,
                                   const PartFileIndex &partFileIndex, bool xInSeconds, bool invert)
{
    startLoad(slot);
    const int s = sectionOfChannel(channel);
    if (!validSlot(slot) || s < 0)
        return LoadResult::Failed;
    const int level = levelOfChannel(channel);
    const TimeColumn column = columnOf(xInSeconds);
    const std::string plain = m_sectionNames[size_t(s)];
    std::string stem = plain;
    bool named = false;
    if (!partFileIndex.parts(plain, level, column)) {
        if (!recfolder::isSafeNameText(m_units[size_t(s)]))
            return LoadResult::Failed;
        stem = plain + '_' + m_units[size_t(s)];
        named = true;
        if (!partFileIndex.parts(stem, level, column))
            return LoadResult::Failed;
    }
    // The stored range has six decimals: its start may lie up to half a
    // microsecond after the sample the saved view began with. (Its end needs
    // no such room: without a sample exactly there the parts are read on.)
    const double rounding = 0.5e-6;
    const lod::LoadOutcome outcome = lod::loadWindow(partFileIndex, m_folder, stem, level, xStart - rounding, xEnd,
                                                     column, lod::WindowEnd::ExactlyAtEnd, invert, m_samples);
    finishLoad(slot, outcome);
    if (outcome.result != LoadResult::Loaded) {
        if (!outcome.failedPath.empty())
            m_missingFilesText = outcome.failedPath;
        return outcome.result;
    }
    m_namedChannelFiles = named;
    m_loadedLevel = level;
    setCurrentMembers(s);
    return LoadResult::Loaded;
}

LoadResult RecordData::loadWindowAt(int level, double xStart, double xEnd, int slot, const PartFileIndex &index,
                                    const std::string &stem, bool xInSeconds, bool invert)
{
    lod::LoadOutcome outcome = lod::loadWindow(index, m_folder, stem, level, xStart, xEnd, columnOf(xInSeconds),
                                               lod::WindowEnd::FirstAtOrAfterEnd, invert, m_samples);
    // A window past the data's end holds no sample: the curve keeps what it
    // shows and its level, so that zooming back out finds it.
    if (outcome.result == LoadResult::Loaded && m_samples.x.empty())
        outcome.result = LoadResult::NothingLoaded;
    finishLoad(slot, outcome);
    return outcome.result;
}

LoadResult RecordData::loadForRescale(double xStart, double xEnd, int slot, int channel,
                                      const PartFileIndex &partFileIndex, const std::string &stem, bool goFiner,
                                      bool xInSeconds, int visibleCount, bool invert)
{
    startLoad(slot);
    if (!validSlot(slot) || sectionOfChannel(channel) < 0)
        return LoadResult::Failed;
    const int level = levelOfChannel(channel);
    const int newLevel = goFiner ? lod::rescaleLevel(level, visibleCount) : level;
    const std::string usedStem = stemFor(*this, channel, partFileIndex, stem);
    const LoadResult result = loadWindowAt(newLevel, xStart, xEnd, slot, partFileIndex, usedStem, xInSeconds, invert);
    if (result != LoadResult::Loaded)
        return result;
    m_levelHistory[size_t(slot)].push_back(level);
    m_levelByChannel.insert(channel, newLevel);
    m_loadedLevel = newLevel;
    return LoadResult::Loaded;
}

LoadResult RecordData::loadForGoBack(double xStart, double xEnd, int slot, int channel,
                                     const PartFileIndex &partFileIndex, const std::string &stem, bool xInSeconds,
                                     bool invert)
{
    m_samples.clear();
    m_skippedLines = 0;
    if (!validSlot(slot) || sectionOfChannel(channel) < 0)
        return LoadResult::Failed;
    std::vector<int> &history = m_levelHistory[size_t(slot)];
    if (history.empty())
        return LoadResult::NothingLoaded;
    m_rangeCodes[size_t(slot)].clear();
    const int level = history.back();
    const std::string usedStem = stemFor(*this, channel, partFileIndex, stem);
    const LoadResult result = loadWindowAt(level, xStart, xEnd, slot, partFileIndex, usedStem, xInSeconds, invert);
    if (result != LoadResult::Loaded)
        return result;
    history.pop_back();
    m_levelByChannel.insert(channel, level);
    m_loadedLevel = level;
    return LoadResult::Loaded;
}

LoadResult RecordData::loadMorePoints(double xStart, double xEnd, int channel, const PartFileIndex &partFileIndex,
                                      const std::string &stem, bool xInSeconds, bool invert, int slot,
                                      bool mayGoCoarser)
{
    startLoad(slot);
    if (!validSlot(slot) || sectionOfChannel(channel) < 0)
        return LoadResult::Failed;
    const std::string usedStem = stemFor(*this, channel, partFileIndex, stem);
    const TimeColumn column = columnOf(xInSeconds);
    const std::vector<int> levels = partFileIndex.levelsOf(usedStem);
    if (levels.empty())
        return LoadResult::Failed;
    // From the shown level upward, the first level at which the window needs
    // one or two part files; the coarsest level present is the last resort.
    int level = levelOfChannel(channel);
    const int top = mayGoCoarser ? std::max(levels.back(), overviewLevel(channel)) : level;
    for (; level < top; ++level) {
        const size_t n = partFileIndex.selectWindow(usedStem, level, xStart, xEnd, column).size();
        if (n >= 1 && n <= 2)
            break;
    }
    const LoadResult result = loadWindowAt(level, xStart, xEnd, slot, partFileIndex, usedStem, xInSeconds, invert);
    if (result != LoadResult::Loaded)
        return result;
    m_levelByChannel.insert(channel, level);
    m_loadedLevel = level;
    return LoadResult::Loaded;
}

LevelStepResult RecordData::loadLevelStep(int step, double xStart, double xEnd, int channel,
                                          const PartFileIndex &partFileIndex, const std::string &stem,
                                          bool xInSeconds, bool invert, int slot)
{
    startLoad(slot);
    if (!validSlot(slot) || sectionOfChannel(channel) < 0)
        return LevelStepResult::Failed;
    const int level = levelOfChannel(channel);
    // Level 0 is the finest, the overview level the coarsest.
    const int limit = step < 0 ? 0 : overviewLevel(channel);
    if (step < 0 ? level <= limit : level >= limit) {
        m_loadedLevel = limit;
        return LevelStepResult::AtLimit;
    }
    const std::string usedStem = stemFor(*this, channel, partFileIndex, stem);
    if (loadWindowAt(level + step, xStart, xEnd, slot, partFileIndex, usedStem, xInSeconds, invert)
        != LoadResult::Loaded)
        return LevelStepResult::Failed;
    m_levelByChannel.insert(channel, level + step);
    m_loadedLevel = level + step;
    return LevelStepResult::Loaded;
}

LevelStepResult RecordData::loadFinerLevel(double xStart, double xEnd, int channel,
                                           const PartFileIndex &partFileIndex, const std::string &stem,
                                           bool xInSeconds, bool invert, int slot)
{
    return loadLevelStep(-1, xStart, xEnd, channel, partFileIndex, stem, xInSeconds, invert, slot);
}

LevelStepResult RecordData::loadCoarserLevel(double xStart, double xEnd, int channel,
                                             const PartFileIndex &partFileIndex, const std::string &stem,
                                             bool xInSeconds, bool invert, int slot)
{
    return loadLevelStep(+1, xStart, xEnd, channel, partFileIndex, stem, xInSeconds, invert, slot);
}
