// Number parsers for PDF text, over bytes [start, end) or UTF-16 units.
// None reads at or past `end`; the cursor ends at the first element that is
// not part of the number (or at `end`) and stays at start on failure.
// A minus sign is '-' or the soft hyphen 0xAD (U+00AD in UTF-16).
#pragma once

#include <cstdint>

namespace ZADADU {

// One or more digits. Once the value exceeds 429496728 further digits are
// passed over without being added, so the value never overflows. False
// with value 0 when the first byte is not a digit.
bool ParseUInt(const uint8_t* start, const uint8_t* end, uint32_t* value, const uint8_t** cursor);
bool ParseUIntW(const char16_t* start, const char16_t* end, uint32_t* value,
                const char16_t** cursor);

// Optional sign, then one or more digits (wrapping, no overflow test).
// False when no digit follows.
bool ParseInt(const uint8_t* start, const uint8_t* end, int32_t* value, const uint8_t** cursor);
// In UTF-16 a unit counts as a digit when its low byte is '0'-'9'.
bool ParseIntW(const char16_t* start, const char16_t* end, int32_t* value,
               const char16_t** cursor);
// The value of an optional sign and digits, 0 when there are no digits.
int32_t ParseIntCursor(const uint8_t* start, const uint8_t* end, const uint8_t** cursor);
int32_t ParseIntSimple(const uint8_t* start, const uint8_t* end);

// Hexadecimal digits of either case (wrapping); the cursor at the first
// other byte.
uint32_t ParseHexUInt(const uint8_t* start, const uint8_t* end, const uint8_t** cursor);

// PDF real numbers: sign, digits, '.', fraction digits (at most ten count).
// After a fraction an exponent ('-', 'E' or 'e', an optional sign, digits)
// is consumed and ignored. False for an empty range or when neither a digit
// nor a '.' follows the sign.
bool ParseFloat(const uint8_t* start, const uint8_t* end, float* value, const uint8_t** cursor);
bool ParseDouble(const uint8_t* start, const uint8_t* end, double* value, const uint8_t** cursor);
bool ParseDoubleW(const char16_t* start, const char16_t* end, double* value,
                  const char16_t** cursor);

}  // namespace ZADADU
