#pragma once

#include <cstdint>

namespace recording {

// Room formatFixed may need for any finite double at precision <= 17.
constexpr int kMaxFixedChars = 330;

// Writes x as printf("%.*f", precision, x) would under the "C" locale and
// returns the end. Exact (the binary value rounded half to even, as glibc does);
// the common range is done in integer arithmetic, which is several times faster
// than the library's general path. Non-finite values print as printf prints them.
char *formatFixed(char *out, double x, int precision);

// Decimal integer, as "%d" / "%lld".
char *formatInt(char *out, long long v);

} // namespace recording
