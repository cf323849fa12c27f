#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include "recording/loading/levelloading.h"
#include "recording/loading/partfileindex.h"
#include "store/filestore.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// In-memory picture of the recording that is open in the plot: the lines of
// its "Record.dat" and the channel sections as parallel tables (entry i of
// each belongs to curve i). What a view shows of it (levels, range codes) is
// the view's (lod::ShownLevels). Strings are Latin-1 bytes as in the file.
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

    // Reads the index file and takes the recording's folder from its path
    // (RecordingFolder); true when it cannot be opened (lines stay empty),
    // recordFileError() then says why. Only a plain file is read.
    bool readRecordFile(const QString &path);
    // "<file>: <reason>" of the last readRecordFile that failed.
    const QString &recordFileError() const { return m_recordFileError; }
    // False when the index file is no longer the one read (another window or
    // program replaced or rewrote it): what is shown, and the stored view,
    // belong to a recording that is not there any more.
    bool indexUnchanged() const;
    // The index as it is now is the one shown: after a job of this window
    // that rewrote it, before the view is read again.
    void acceptIndexChange();
    // The index as another window or program left it, when all it did was
    // add channels: every line read is still there in order, the new lines
    // are entries of the channel list and sections after the last one.
    struct Addition
    {
        std::vector<std::string> lines;
        store::FileIdentity identity;
    };
    // Nothing when the index is the one read, cannot be read or was
    // rewritten in any other way.
    std::optional<Addition> readAddition() const;
    // The addition becomes the index read.
    void takeAddition(Addition addition);
    QString recordLanguage() const;
    // Translates the channel-name words of the names the program generated
    // (sections marked as such) from the record's language into the
    // program's, marks the record with the program's language and replaces
    // the index file atomically. Without such a name nothing is written.
    // False when the file was not replaced (it then keeps its old contents):
    // it could not be, a job holds the recording, or it is not the file read.
    bool changeRecordLanguage(const QString &programLanguage, const QString &recordLanguage);
    int parseChannels();
    // The level each channel is shown at first: its section's (the overview
    // level), channels 0..7 at 0 when the index has no section of them.
    QHash<int, int> overviewLevels() const;

    QStringList recordLines() const;
    QStringList channelNameList() const;
    QString channelName(int index) const;
    std::vector<int> channelNumbers() const { return m_channelNumbers; }
    int channelNumber(int index) const { return m_channelNumbers.at(size_t(index)); }
    int lastChannelNumber() const { return m_channelNumbers.back(); }
    int levelNum(unsigned section) const;
    std::vector<int> levelNums() const;
    bool namedChannelFiles() const { return m_namedChannelFiles; }
    // The loaders set it from the name form they found the part files under.
    void setNamedChannelFiles(bool named) { m_namedChannelFiles = named; }
    // The form the channel's own files were found under once a load read
    // them (a recording may hold both); namedChannelFiles() until then.
    bool namedFilesOf(int channel) const;
    QString missingFilesText() const { return m_missingFilesText; }
    // "<file>: <reason>" when the last load failed on a part file that is
    // there but could not be read (a link, a pipe, a folder); empty when
    // the load succeeded or its file was missing (missingFilesText()).
    const QString &partFileError() const { return m_partFileError; }
    std::string currentChannelName() const { return m_currentChannelName; }
    std::string currentChannelUnit() const { return m_currentChannelUnit; }
    std::string currentUnitText() const { return m_currentUnitText; }
    QString currentNameSuffix() const { return m_currentNameSuffix; }
    bool hasIniFile() const;

    // Section tables, read by the plot and the data-window loaders.
    const std::vector<std::string> &sectionNames() const { return m_sectionNames; }
    const std::vector<std::string> &indexNums() const { return m_indexNums; }
    const std::vector<std::string> &lineCounts() const { return m_lineCounts; }
    const std::vector<std::string> &units() const { return m_units; }
    const std::vector<std::string> &unitTexts() const { return m_unitTexts; }
    // The folder with its closing "/".
    const QString &folder() const { return m_folder; }
    const QString &recordFilePath() const { return m_recordFilePath; }

    // ---- Level-of-detail loaders. Each returns the samples it read with
    // their range codes (moved, never kept here) and the channel's level after
    // the call; the view keeps both (lod::ShownLevels). A slot is a curve
    // index 0..7; other slots, unknown channels and missing parts give Failed.
    // On any result but Loaded the caller keeps its curve and its level.
    // `invert` negates every stored value (the curve's polarity flag); x
    // values and range codes are never changed.

    // Section index of a channel number; -1 when the recording has none.
    int sectionOfChannel(int channel) const;
    // Name stem of the channel's part files: the section name, plus "_" and the
    // unit when the files carry the unit (namedChannelFiles()).
    std::string partStem(int channel) const;
    // "<folder>/<stem>." of the channel's part files, in both name forms
    // (plain, and with the unit where it can be a name); empty when unknown.
    QStringList partPathPrefixes(int channel) const;
    // The overview level of a channel (its section's level); -1 when unknown.
    int overviewLevel(int channel) const;

    // The whole overview level of the channel with x = time 2 (date and time);
    // its level is the overview level.
    // Tries the plain part names, then the named ones, and records the form in
    // namedChannelFiles(); sets the "current" channel members on success and
    // missingFilesText() on failure.
    lod::CurveLoad loadChannelLevel(int channel, int slot, bool invert = false);
    // The whole overview level with x = time 1 (seconds), under the name form
    // namedChannelFiles() already holds.
    lod::CurveLoad loadForScaleChange(int channel, int slot, bool invert = false);
    // Puts the channel back to its overview level and loads it whole.
    lod::CurveLoad reloadForGoBack(int channel, bool xInSeconds, int slot, bool invert = false);

    // A window of a curve, at the level the request's step goes to:
    // The request names the channel's level shown (request.level).
    // - Open: that level, the curve's stored level, when a
    //   recording with a graphic configuration is opened. Finds the parts under
    //   the plain stem, else the named one, and records the form.
    // - Rescale: goFiner picks the level by rescale rule from visibleCount,
    //   else keeps it.
    //   Open and Rescale begin at the last sample at or before xStart, so the
    //   curve reaches the left edge of the view they load.
    // - GoBack: the window at the request's goBackLevel; NothingLoaded when
    //   it has none.
    // - MorePoints: from the channel's level upward, the first level at which
    //   the window needs at most two part files; without mayGoCoarser the
    //   channel's level is kept.
    // - Finer / Coarser: one level step; AtLimit at level 0 / the overview level.
    lod::CurveLoad loadWindow(const lod::WindowRequest &request);
    // The level loadWindow reads for the request, from the part-file index
    // alone, so that parts read ahead are the ones then loaded. A Finer or
    // Coarser step that does not move (at its limit, or no part of the next
    // level covers the window) answers what MorePoints then reads: the wheel
    // falls back on it.
    int levelToRead(const lod::WindowRequest &request) const;

private:
    using Request = lod::WindowRequest;
    void loadForOpen(const Request &request, lod::CurveLoad &load);
    void loadForRescale(const Request &request, lod::CurveLoad &load);
    void loadForGoBack(const Request &request, lod::CurveLoad &load);
    void loadMorePoints(const Request &request, lod::CurveLoad &load);
    int morePointsLevel(const Request &request, const std::string &stem, int level) const;
    // One level finer or coarser than the channel's level.
    void loadLevelStep(const Request &request, lod::CurveLoad &load);
    void parseChannelSections();
    bool validSlot(int slot) const { return slot >= 0 && slot < kSlotCount; }
    void finishLoad(const lod::LoadOutcome &outcome, lod::CurveLoad &load);
    void setCurrentMembers(int section);
    lod::CurveLoad loadWholeOverview(int channel, int slot, TimeColumn column, bool tryBothForms, bool invert);
    void loadWindowAt(int level, const Request &request, const std::string &stem, lod::CurveLoad &load,
                      lod::WindowStart start = lod::WindowStart::FirstAtOrAfterStart);

    std::unordered_map<int, int> m_sectionByChannel;

    std::vector<std::string> m_channelNames;
    QString m_recordFilePath;
    std::vector<std::string> m_lines;
    std::vector<std::string> m_sectionNames;
    std::vector<std::string> m_units;
    std::vector<std::string> m_unitTexts;
    std::vector<std::string> m_indexNums;
    std::vector<std::string> m_lineCounts;
    QString m_folder;
    bool m_namedChannelFiles = true;
    std::vector<signed char> m_namedBySection; // -1 until a load found the files
    std::vector<std::string> m_levelNums;
    std::vector<int> m_channelNumbers;
    std::string m_currentChannelUnit;
    std::string m_currentUnitText;
    std::string m_currentChannelName;
    QString m_missingFilesText;
    QString m_partFileError;
    QString m_recordFileError;
    store::FileIdentity m_indexIdentity;
    QString m_currentNameSuffix;
};
