#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// Bit 31 of an identifier marks a 29-bit identifier (the DBC files' and
// SocketCAN's convention alike).
constexpr std::uint32_t kCanExtendedFlag = 0x80000000u;

// The value of one hexadecimal digit; -1 for any other character.
int hexDigitValue(char c);

// An identifier as traces and DBC records write it: hexadecimal digits,
// optionally followed by "x" (a 29-bit identifier), which sets bit 31.
// Without the mark any 32-bit value is taken, so a DBC record's id that
// already carries bit 31 reads back. False, id untouched, for anything else.
bool parseCanId(std::string_view text, std::uint32_t &id);

} // namespace platform
