#pragma once

#include <string>

// The names a recording gives its files, as far as the file layer must know
// them to tell a recording's files from a user's: the channel sections and
// the part files "CHANNEL_<n>[_<unit>].<level>_<part>".
namespace store {

// "CHANNEL_" followed by one to nine decimal digits and nothing else.
bool isSectionName(const std::string &name);

// A text that is about to become part of a file name: no "/", "\", ".." and
// no control bytes.
bool isSafeNameComponent(const std::string &text);

// A part-file name split into its parts.
struct PartFileName
{
    std::string stem;    // everything before the last "."
    int channel = 0;
    bool named = false;  // carries "_<unit>" after the channel number
    std::string unit;
    int level = 0;
    int part = 0;
};
bool parsePartFileName(const std::string &name, PartFileName *out);

} // namespace store
