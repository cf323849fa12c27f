#pragma once

#include <string>

// Value texts of the module client to the texts of the configuration fields
// and back, without widgets. The client prints every integer type with "%d",
// so a TM_ULONG from 2^31 up arrives negative: such texts are taken modulo
// 2^32 and all comparisons run in 64 bits.
namespace paramconv {

// Longest field text that is taken; a longer one is refused.
constexpr std::size_t MAX_FIELD_TEXT = 11;

// The leading integer of a client value text (blanks, sign, digits; anything
// else ends it, nothing gives 0). For TM_ULONG a negative text is mapped to
// its unsigned value.
long long readValueText(const std::string &type, const std::string &text);

// The field text of a value: "0x%08X" for TM_ULONG, "0x%04X" for TM_UINT,
// "%d" otherwise. With clamp the value is first held to [min, max].
std::string showText(const std::string &type, const std::string &value, const std::string &minimum,
                     const std::string &maximum, bool clamp);

// The value text to store for a field text: hexadecimal for TM_ULONG and
// TM_UINT (any case of the type name, optional "0x"), signed decimal
// otherwise; with clamp held to [min, max]. False when the field text is too
// long to be a value (the caller refuses it).
bool storeText(const std::string &type, const std::string &fieldText, const std::string &minimum,
               const std::string &maximum, bool clamp, std::string *valueText);

// TM_ULONG and TM_UINT, in any case: their fields show hexadecimal.
bool isHexType(const std::string &type);

// A hexadecimal field's whole text: blanks around it, an optional "0x", then
// hexadecimal digits and nothing else ("12" is 0x12). Longer than
// MAX_FIELD_TEXT without its blanks is TooLong.
enum class HexField { Ok, Empty, NotHex, TooLong };
HexField readHexField(const std::string &fieldText, long long *value);

// v as a field of the type shows it: "0x07FF" for TM_UINT, "0x000007FF" for
// TM_ULONG; more digits where v needs them.
std::string hexText(const std::string &type, long long v);

} // namespace paramconv
