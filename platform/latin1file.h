#pragma once

#include <QString>
#include <cstdio>
#include <string>

namespace platform {

// Names and units in our files are Latin-1 bytes ("°C" is the byte B0). A file
// name built from them goes through these helpers, so the same bytes always map
// to the same file on this machine's file system.
QString fromLatin1Name(const std::string &latin1);
std::string toLatin1Name(const QString &name);

// The byte path to hand to the C library for a path given as Latin-1 bytes.
std::string encodeLatin1Path(const std::string &latin1Path);

// fopen for a path given as Latin-1 bytes.
std::FILE *fopenLatin1(const std::string &latin1Path, const char *mode);

} // namespace platform
