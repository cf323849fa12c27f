#pragma once

#include <functional>
#include <string>
#include <vector>

// Negating the value column of a channel's part files in a recording folder,
// all levels. The sign is toggled in the text, so every digit is kept and two
// runs give the original bytes back. All files are written beside the
// originals first and put in place together; any failure leaves every file
// as it was.
namespace polarity {

enum class Result {
    Inverted,      // every selected file was rewritten
    NothingToDo,   // no part file has one of the stems as its base name
    ReadFailed,    // a part file could not be read; nothing changed
    WriteFailed,   // a rewrite could not be written or put in place; nothing changed
    Busy           // another job was changing the recording; nothing changed
};

// Part files of the folder (Latin-1 paths, sorted by name) whose base name
// (the name up to its first ".") equals one of the stems exactly and whose
// name is a part-file name.
std::vector<std::string> selectFiles(const std::string &folder, const std::vector<std::string> &stems);

// Toggles the sign of field 3 in every line with more than two fields whose
// field 3 is a number; every other byte stays. Returns the number of lines
// changed.
long long invertValueColumn(const char *data, std::size_t size, std::string &out);

// Progress: (file count, files done so far, number of the file being worked on).
using Progress = std::function<void(int maximum, int current, int fileNumber)>;

struct Outcome
{
    Result result = Result::Inverted;
    int fileCount = 0;
    long long bytes = 0;       // bytes of the files rewritten
    std::string failedPath;    // the file that failed (Latin-1)
};

// Rewrites the given files as a group.
Outcome invertFiles(const std::vector<std::string> &files, const Progress &progress = Progress());

// Holds the folder, then selectFiles and invertFiles.
Outcome invertChannel(const std::string &folder, const std::vector<std::string> &stems,
                      const Progress &progress = Progress());

} // namespace polarity
