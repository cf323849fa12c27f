#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

#include "recording/format/foldernames.h"

// Finding the level-0 part files of a channel through a recording's part-file
// dictionary "Dict.lib", without reading the part files themselves.

struct DictionaryEntry
{
    recfolder::PartFileName part;
    std::string name;  // part-file name without folder
    double time2 = 0.0; // seconds since 1970 of the part's first sample
    double time1 = 0.0; // seconds from the recording's reference time
};

using DictionaryEntries = std::vector<DictionaryEntry>;

// The parsed dictionary, kept per file and parsed again only when the file
// changed. Lines whose name is not a part-file name are left out. Null when
// the file cannot be read; only a plain file is read (a link, a pipe or a
// folder is refused without blocking) and `error`, when given, then
// receives "<file>: <reason>".
std::shared_ptr<const DictionaryEntries> loadPartFileDictionary(const QString &path, QString *error = nullptr);

// A recording's dictionary as read at one moment: the file found in its
// folder and its entries, or why there are none.
struct PartFileDictionary
{
    QString file;                                     // empty: the folder holds no "lib" file
    std::shared_ptr<const DictionaryEntries> entries; // null when there is none or it could not be read
    QString error;                                    // "<file>: <reason>" when it could not be read
};

// Looks for the folder's "lib" file and reads it.
PartFileDictionary readPartFileDictionary(const QString &folder);

// Absolute path of the first plain file of the folder, in case-sensitive name
// order, whose complete suffix equals the given one; empty when there is none.
QString findFileBySuffix(const QString &folder, const QString &suffix);

// Whether the channel's level-0 parts are listed unit-named: the preferred
// form when the dictionary lists parts of the channel in it, else the other
// form when it lists those. A recording may hold both forms side by side (a
// channel added by another program), so the form is the channel's own.
bool channelFilesNamed(const DictionaryEntries &entries, int channel, const std::string &unit, bool preferNamed);

// The channel's level-0 parts that cover [start, end]: the last part starting
// at or before the start, every part starting inside the window and the first
// part starting after its end. Names are matched exactly: channel number, the
// unit of unit-named parts or no unit, level 0, in the channel's form
// (channelFilesNamed, named preferred). Times are time 1 when useTime1, else
// time 2. Paths are folder + "/" + name.
QStringList selectChannelPartFiles(const DictionaryEntries &entries, const QString &folder, int channel,
                                   const std::string &unit, bool named, double start, double end,
                                   bool useTime1);

// Every level-0 part of the channel, by part number (first to last), each
// once; names matched as selectChannelPartFiles matches them.
QStringList allChannelPartFiles(const DictionaryEntries &entries, const QString &folder, int channel,
                                const std::string &unit, bool named);

struct PartFileLookup
{
    QStringList files;
    bool noDictionary = false; // the folder holds no "lib" file
    QString error;             // "<file>: <reason>" when the dictionary could not be read
};

// The whole lookup for a recording folder (no trailing "/").
PartFileLookup lookupChannelPartFiles(const QString &folder, int channel, const std::string &unit, bool named,
                                      double start, double end, bool useTime1);
