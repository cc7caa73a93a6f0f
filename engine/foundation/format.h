// The engine's own small printf for PDF numbers, names and short texts.
// It never allocates and never writes past `end` except the terminating
// zero, which goes at the position where output stopped (possibly `end`
// itself, so callers provide one byte beyond `end`).
//
// Directives: %d and %ld (int32_t), %f and %.Nf (double, at most N decimals,
// default 5, no trailing zeros, no exponent), %x/%X and %.Nx/%.NX (uint32_t,
// exactly N hex digits, default 2, N = 0 writes "00"), %s (8-bit text, null
// gives "NULL"), %n (8-bit PDF name with '#' escapes, null gives "/Null"),
// %N (UTF-16 PDF name, spaces dropped, null gives "NULL"), %%. A '%' before
// any other character writes that character alone.
//
// %f of a NaN writes 0; values beyond the 32-bit range (infinities included)
// are clamped to +-2147483647, so the output is always a finite PDF number.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace ZADADU {

// Returns the number of bytes written, without the terminating zero.
int32_t FormatV(char* out, const char* end, const char* format, va_list args);
int32_t FormatText(char* out, const char* end, const char* format, ...);

// Digit writers; each writes a terminating zero and returns the number of
// characters before it. Buffers need 12 bytes (IntToDec, AbsIntToDec) or
// digits + 1 bytes (hex, at least 3).
int32_t IntToDec(char* buffer, int32_t value);
int32_t AbsIntToDec(char* buffer, int32_t value);  // |value|, INT32_MIN included
// Exactly `digits` hex digits of value mod 16^digits (0 to 9 digits; 0 writes "00").
int32_t HexToTextUpper(char* buffer, uint32_t value, int32_t digits);
int32_t HexToTextLower(char* buffer, uint32_t value, int32_t digits);
// The fraction of %f: `scaled` is 10^N plus the rounded fraction scaled by
// 10^N (between 10^N and 2*10^N - 1); writes '.' and the N digits without
// trailing zeros, or nothing when they are all zero. Buffer: 12 bytes.
int32_t WriteFractionDigits(char* buffer, uint32_t scaled);
// The whole "%.Nf" text of value (N = decimals, 0 to 9). Buffer: 24 bytes.
int32_t RealToText(char* buffer, double value, int32_t decimals);
// The ten-digit field of a cross-reference entry: value's digits end at
// entry[9], and '0' goes before them until width digits are written in
// all, so digits a longer earlier value left are overwritten. 0 writes no
// digit of its own. Returns the number of digits of value.
int32_t FormatPaddedDecimal(char* entry, uint32_t value, int32_t width) noexcept;

}  // namespace ZADADU
