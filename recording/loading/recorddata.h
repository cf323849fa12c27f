#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include "recording/loading/levelloading.h"
#include "recording/loading/partfileindex.h"

#include <string>
#include <unordered_map>
#include <vector>

// In-memory picture of the recording that is open in the plot: the lines of
// its "Record.dat", the channel sections as parallel tables (entry i of each
// belongs to curve i), the level shown per channel and the per-curve-slot
// level histories and range codes. Strings are Latin-1 bytes as in the file.
class RecordData
{
public:
    static constexpr int kSlotCount = 8;
    // Sections with more lines than this are too fine to be shown whole.
    static constexpr int kMaxShownLines = 100000;

    RecordData();
    ~RecordData();

    RecordData(const RecordData &) = delete;
    RecordData &operator=(const RecordData &) = delete;

    // Reads the index file; true when it cannot be opened (lines stay empty).
    bool readRecordFile(const std::string &path);
    void setFolderFromPath(const std::string &path);
    QString recordLanguage() const;
    // Translates the channel-name words of the names the program generated
    // (sections marked as such) from the record's language into the
    // program's, marks the record with the program's language and replaces
    // the index file atomically. Without such a name nothing is written.
    // False when the file could not be replaced (it then keeps its old contents).
    bool changeRecordLanguage(const QString &programLanguage, const QString &recordLanguage);
    int parseChannels();
    int buildLevelHash();

    QStringList recordLines() const;
    QStringList channelNameList() const;
    QString channelName(int index) const;
    std::vector<int> channelNumbers() const { return m_channelNumbers; }
    int channelNumber(int index) const { return m_channelNumbers.at(size_t(index)); }
    int lastChannelNumber() const { return m_channelNumbers.back(); }
    int levelNum(unsigned section) const;
    std::vector<int> levelNums() const;
    int levelOfChannel(int channel) const { return m_levelByChannel.value(channel, 0); }
    void setLevelOfChannel(int channel, int level) { m_levelByChannel.insert(channel, level); }
    int loadedLevel() const { return m_loadedLevel; }
    bool namedChannelFiles() const { return m_namedChannelFiles; }
    // The loaders set it from the name form they found the part files under.
    void setNamedChannelFiles(bool named) { m_namedChannelFiles = named; }
    std::string missingFilesText() const { return m_missingFilesText; }
    std::string currentChannelName() const { return m_currentChannelName; }
    std::string currentChannelUnit() const { return m_currentChannelUnit; }
    std::string currentUnitText() const { return m_currentUnitText; }
    QString currentNameSuffix() const { return m_currentNameSuffix; }
    std::vector<int> xSamples(int slot) const { return m_levelHistory.at(size_t(slot)); }
    std::vector<int> ySamples(int slot) const { return m_rangeCodes.at(size_t(slot)); }
    void setXSamples(int slot, const std::vector<int> &levels) { m_levelHistory.at(size_t(slot)) = levels; }
    void clearSampleVectors();
    void removeSampleVectorsFrom(int slot);
    bool hasIniFile() const;

    // Section tables, read by the plot and the data-window loaders.
    const std::vector<std::string> &sectionNames() const { return m_sectionNames; }
    const std::vector<std::string> &indexNums() const { return m_indexNums; }
    const std::vector<std::string> &lineCounts() const { return m_lineCounts; }
    const std::vector<std::string> &units() const { return m_units; }
    const std::vector<std::string> &unitTexts() const { return m_unitTexts; }
    const std::string &folder() const { return m_folder; }
    const std::string &recordFilePath() const { return m_recordFilePath; }

    // ---- Level-of-detail loaders. Each empties the x and y vectors first and
    // leaves its samples in xValues(), yValues() and rangeCodes(slot). A slot is
    // a curve index 0..7; other slots, unknown channels and missing parts give
    // Failed. On Failed or NothingLoaded the caller keeps its curve, and the
    // level bookkeeping (levelOfChannel, loadedLevel, level history) is as it
    // was before the call. `invert` negates every stored value (the curve's
    // polarity flag); x values and range codes are never changed.

    // Section index of a channel number; -1 when the recording has none.
    int sectionOfChannel(int channel) const;
    // Name stem of the channel's part files: the section name, plus "_" and the
    // unit when the files carry the unit (namedChannelFiles()).
    std::string partStem(int channel) const;
    // The overview level of a channel (its section's level); -1 when unknown.
    int overviewLevel(int channel) const;

    // The whole overview level of the channel with x = time 2 (date and time).
    // Tries the plain part names, then the named ones, and records the form in
    // namedChannelFiles(); sets the "current" channel members on success and
    // missingFilesText() on failure.
    lod::LoadResult loadChannelLevel(int channel, int slot, bool invert = false);
    // The whole overview level with x = time 1 (seconds), under the name form
    // namedChannelFiles() already holds.
    lod::LoadResult loadForScaleChange(int channel, int slot, bool invert = false);
    // Puts the channel back to its overview level and loads it whole.
    lod::LoadResult reloadForGoBack(int channel, bool xInSeconds, int slot, bool invert = false);
    // In the zoom loaders below an empty `stem` means: the plain stem when the
    // index has parts under it, else the unit-named one.

    // Loads the window at levelOfChannel(channel), the curve's stored level,
    // when a recording with a graphic configuration is opened. Finds the parts
    // under the plain stem, else the named one, and records the form.
    lod::LoadResult loadForOpen(int slot, int channel, double xStart, double xEnd, const PartFileIndex &partFileIndex,
                                bool xInSeconds, bool invert = false);
    // Rubber-band zoom: goFiner picks the level by rescale rule from
    // visibleCount, else keeps it; the level before is pushed on the slot's
    // history.
    lod::LoadResult loadForRescale(double xStart, double xEnd, int slot, int channel,
                                   const PartFileIndex &partFileIndex, const std::string &stem, bool goFiner,
                                   bool xInSeconds, int visibleCount, bool invert);
    // Go-back: pops the slot's history and loads the window at that level;
    // NothingLoaded when the history is empty.
    lod::LoadResult loadForGoBack(double xStart, double xEnd, int slot, int channel,
                                  const PartFileIndex &partFileIndex, const std::string &stem, bool xInSeconds,
                                  bool invert);
    // Scroll and wheel: from the channel's level upward, the first level at
    // which the window needs at most two part files. A zoom-in keeps the
    // channel's level (mayGoCoarser false): a narrower window never needs a
    // coarser one.
    lod::LoadResult loadMorePoints(double xStart, double xEnd, int channel, const PartFileIndex &partFileIndex,
                                   const std::string &stem, bool xInSeconds, bool invert, int slot,
                                   bool mayGoCoarser = true);
    // Wheel zoom-in: one level finer; AtLimit at level 0.
    lod::LevelStepResult loadFinerLevel(double xStart, double xEnd, int channel, const PartFileIndex &partFileIndex,
                                        const std::string &stem, bool xInSeconds, bool invert, int slot);
    // Wheel zoom-out: one level coarser; AtLimit at the overview level.
    lod::LevelStepResult loadCoarserLevel(double xStart, double xEnd, int channel,
                                          const PartFileIndex &partFileIndex, const std::string &stem,
                                          bool xInSeconds, bool invert, int slot);

    // Results of the last loader call.
    const std::vector<double> &xValues() const { return m_samples.x; }
    const std::vector<double> &yValues() const { return m_samples.y; }
    // Range codes of the slot's last load; empty for an invalid slot.
    const std::vector<int> &rangeCodes(int slot) const;
    // Level history of a slot (the levels go-back returns to).
    const std::vector<int> &levelHistory(int slot) const;
    void setLevelHistory(int slot, const std::vector<int> &levels);
    // Damaged lines left out by the last load.
    int skippedLines() const { return m_skippedLines; }

private:
    // One level finer (step -1) or coarser (+1) than the channel's level.
    lod::LevelStepResult loadLevelStep(int step, double xStart, double xEnd, int channel,
                                       const PartFileIndex &partFileIndex, const std::string &stem, bool xInSeconds,
                                       bool invert, int slot);
    void parseChannelSections();
    bool validSlot(int slot) const { return slot >= 0 && slot < kSlotCount; }
    void startLoad(int slot);
    void finishLoad(int slot, const lod::LoadOutcome &outcome);
    void setCurrentMembers(int section);
    lod::LoadResult loadWholeOverview(int section, int slot, TimeColumn column, bool tryBothForms, bool invert);
    lod::LoadResult loadWindowAt(int level, double xStart, double xEnd, int slot, const PartFileIndex &index,
                                 const std::string &stem, bool xInSeconds, bool invert);

    // Filled by the loaders: x, y and the range codes of the last load (the
    // codes are copied into the slot's entry of m_rangeCodes).
    lod::Samples m_samples;
    int m_skippedLines = 0;
    std::unordered_map<int, int> m_sectionByChannel;

    std::vector<std::string> m_channelNames;
    std::string m_recordFilePath;
    std::vector<std::string> m_lines;
    std::vector<std::string> m_sectionNames;
    std::vector<std::string> m_units;
    std::vector<std::string> m_unitTexts;
    std::vector<std::string> m_indexNums;
    std::vector<std::string> m_lineCounts;
    QHash<int, int> m_levelByChannel;
    std::vector<std::vector<int>> m_levelHistory;
    std::vector<std::vector<int>> m_rangeCodes;
    int m_loadedLevel = 0;
    std::string m_folder;
    bool m_namedChannelFiles = true;
    std::vector<std::string> m_levelNums;
    std::vector<int> m_channelNumbers;
    std::string m_currentChannelUnit;
    std::string m_currentUnitText;
    std::string m_currentChannelName;
    std::string m_missingFilesText;
    QString m_currentNameSuffix;
};
