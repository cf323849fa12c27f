#pragma once

#include <QString>

#include <array>
#include <cstdint>

// The module configuration file the logger reads from its card: exactly 256
// bytes, a header, the module signature and the module's parameter memory.
namespace configfile {

constexpr int FILE_SIZE = 256;
constexpr int SIGNATURE_OFFSET = 4;
constexpr int IMAGE_OFFSET = 8;
constexpr int IMAGE_SIZE = FILE_SIZE - IMAGE_OFFSET;
constexpr int COMMENT_OFFSET = 170;
constexpr int COMMENT_SIZE = FILE_SIZE - COMMENT_OFFSET;
constexpr uint8_t HEADER[4] = {0x43, 0x00, 0x00, 0x00};

// The names on a card: one log file, or several block files.
inline QString singleFileName() { return QStringLiteral("EvRec.cnf"); }
inline QString blockFileName() { return QStringLiteral("EVRBLK.cnf"); }

using Image = std::array<uint8_t, FILE_SIZE>;

// The built-in configuration for a module type (1, 2, 4, 6, 7, 8, 9, 10; any
// other value gives the template of type 11).
Image configTemplate(int moduleType);
// The low byte of the template's signature: the type for 1, 2, 4, 6 to 10, else 0x0B.
int templateNumber(int moduleType);

uint32_t signatureOf(const Image &image);
bool hasHeader(const Image &image);

// Reads the first 256 bytes of the file; a shorter file leaves the rest zero.
// False with a reason when the file cannot be read.
bool readConfigFile(const QString &path, Image *image, QString *error = nullptr);
// Writes the 256 bytes; the file is replaced whole or left as it was. False
// with "<file>: <reason>" on any failure.
bool writeConfigFile(const QString &path, const Image &image, QString *error = nullptr);

} // namespace configfile
