#pragma once

#include "store/filestore.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// The part-file index of a recording folder: for every part file the times of
// its first sample, kept as one table per name stem and level, sorted by time.
// Built from "Dict.lib", or from the first line of every part file when the
// folder has no usable dictionary. Names are checked before they become paths.

// Which time of a channel line the x axis shows.
enum class TimeColumn {
    Time1, // field 1: seconds from the recording's reference time (x axis in seconds)
    Time2  // field 2: seconds since 1970 (x axis in date and time)
};

struct PartFileEntry
{
    std::string name; // part-file name without folder, as in the dictionary
    int part = 0;     // part number
    double time1 = 0.0;
    double time2 = 0.0;

    double time(TimeColumn column) const { return column == TimeColumn::Time1 ? time1 : time2; }
};

class PartFileIndex
{
public:
    enum class BuildResult {
        FromDictionary, // built from "Dict.lib"
        FromPartFiles,  // no usable dictionary: built from the part files' first lines
        PartUnreadable, // a part file could not be opened; the index is incomplete
        NoFolder,       // the folder cannot be listed; the index is empty
        // "Dict.lib" is there but no plain file (a link, a pipe, a folder): it
        // is not read, the index is built from the part files' first lines.
        DictionaryRefused
    };

    // Replaces the whole index with the one of the folder. On PartUnreadable,
    // failedPath() names the file; entries read before it stay. On
    // PartUnreadable and DictionaryRefused error() says why.
    BuildResult build(const QString &folder);

    // Adds or replaces one entry (a dictionary line's name and times). Names
    // that are not part-file names are refused (false).
    bool insert(const std::string &name, double time2, double time1);

    // Empties the index.
    void clear();

    // The parts of one stem ("CHANNEL_3" or "CHANNEL_3_V", letters compared
    // without regard to case) at one level, sorted by the given time column
    // (equal times by part number); nullptr when there is none.
    const std::vector<PartFileEntry> *parts(const std::string &stem, int level, TimeColumn column) const;

    // The part files a window [xStart, xEnd] needs at a level, in reading
    // order, each once: the part in which the window starts up to the part in
    // which it ends, the first part when the window begins before it, and the
    // last part when nothing else is selected. Empty when the stem has no
    // part at that level.
    std::vector<const PartFileEntry *> selectWindow(const std::string &stem, int level, double xStart, double xEnd,
                                                    TimeColumn column) const;

    // Time of a part's first sample by part-file name; false when unknown.
    bool timeOf(const std::string &name, TimeColumn column, double *time) const;

    // Levels the stem has in the index, ascending.
    std::vector<int> levelsOf(const std::string &stem) const;

    // Names of the stem's part files the index lists but the folder no
    // longer holds, by level and part.
    std::vector<std::string> missingParts(const QString &folder, const std::string &stem) const;

    std::size_t size() const { return m_byName.size(); }
    bool isEmpty() const { return m_byName.empty(); }
    const QString &failedPath() const { return m_failedPath; }
    // "<file>: <reason>" of the file the last build could not read; empty
    // when none was refused, or it was missing.
    const QString &error() const { return m_error; }
    // Dictionary lines or part names left out as damaged during the last build.
    int rejectedLines() const { return m_rejected; }

private:
    struct Table
    {
        std::vector<PartFileEntry> byTime1;
        std::vector<PartFileEntry> byTime2;
    };
    static std::string tableKey(const std::string &stem, int level);
    void sortTables();

    std::unordered_map<std::string, PartFileEntry> m_byName;
    std::unordered_map<std::string, Table> m_tables;
    bool m_sorted = true;
    QString m_failedPath;
    QString m_error;
    int m_rejected = 0;
};

// The samples of one part file, parsed once (the cache parses only the time
// column it is asked for). Times and values are as in the file; lines that are not samples (short, empty, non-finite numbers) are left
// out and counted.
struct ParsedPart
{
    std::vector<double> time1;
    std::vector<double> time2;
    std::vector<double> value;
    std::vector<int> rangeCode; // field 4, -1 when the line has no fourth field
    bool time1Ascending = true;
    bool time2Ascending = true;
    int skippedLines = 0;

    std::size_t size() const { return value.size(); }
    const std::vector<double> &times(TimeColumn column) const { return column == TimeColumn::Time1 ? time1 : time2; }
    bool ascending(TimeColumn column) const { return column == TimeColumn::Time1 ? time1Ascending : time2Ascending; }
};

// Parses the bytes of a part file (LF or CR LF lines, TAB-separated fields).
ParsedPart parsePartBytes(const char *data, std::size_t size);
// The same with one time column only; the other stays empty.
ParsedPart parsePartBytes(const char *data, std::size_t size, TimeColumn only);

// Parsed part files kept between loads, keyed by path, size and change time,
// so that reloading a window does not parse its files again. Thread-safe.
class PartFileCache
{
public:
    // The parsed file with the given time column (the other one is empty);
    // nullptr when it cannot be opened or read. Only a plain file is read: a
    // link, a pipe or a folder is refused without blocking. `error`, when
    // given, receives "<file>: <reason>" on failure.
    static std::shared_ptr<const ParsedPart> get(const QString &path, TimeColumn column,
                                                 QString *error = nullptr);
    // The lines a window needs when the part's times ascend: from the last
    // line before xStart to the first line at or after xEnd (exactEnd: the
    // line exactly at xEnd, else to the end), found by binary search in the
    // bytes; the whole part when its times do not ascend or a line is damaged.
    static std::shared_ptr<const ParsedPart> getWindow(const QString &path, TimeColumn column,
                                                       double xStart, double xEnd, bool exactEnd,
                                                       QString *error = nullptr);
    // Whether getWindow would answer from the cache without reading the file.
    static bool holdsWindow(const QString &path, TimeColumn column, double xStart, double xEnd,
                            bool exactEnd);
    // The files whose paths start with prefix that the cache holds parses
    // of, each with the identity it had as it was read (from its open
    // descriptor; nothing is looked up on the disk here).
    struct FileRead
    {
        QString path;
        store::FileIdentity identity;
    };
    static std::vector<FileRead> filesRead(const QString &prefix);
    // Drops every entry (tests, and after files were rewritten in place).
    static void clear();
    // Upper bound of the samples kept; older entries go first.
    static void setCapacity(std::size_t samples);
    // Number of parses done since start (tests of the cache).
    static std::uint64_t parseCount();
};
