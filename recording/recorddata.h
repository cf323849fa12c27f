#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <string>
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
    // Translates the channel-name words of all lines from the record's
    // language into the program's, marks the record with the program's
    // language and replaces the index file atomically. False when the file
    // could not be replaced (it then keeps its old contents).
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

private:
    void parseChannelSections();

    // Filled by the data-window loaders of the plot.
    std::vector<double> m_yValues;
    std::vector<double> m_xValues;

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
