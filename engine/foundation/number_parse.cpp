/*
 * Turns PDF number text into integers and doubles through templates shared by the byte and UTF-16
 * entry points. Each decimal parser first sets the cursor to start and the value to zero, and
 * moves the cursor only once a number is accepted, so a failed parse leaves both defined.
 * ParseUIntT and ParseRealT read digits through ReadDigits, which stops adding before overflow,
 * while ParseIntT accumulates on its own and wraps.
 */
#include "foundation/number_parse.h"

namespace ZADADU {
namespace {

// Past this value one more digit could overflow 32 bits, so later digits
// are passed over.
constexpr uint32_t kDigitGuard = 429496728u;

template <typename Ch>
bool IsMinus(Ch c) {
  return c == Ch('-') || c == Ch(0xAD);
}

// Digit value of c, or -1. With lowByte only the low byte of a unit counts.
template <typename Ch, bool lowByte>
int DigitOf(Ch c) {
  uint32_t v = static_cast<uint32_t>(c);
  // The unit U+0135 has the low byte 0x35 and so counts as the digit 5 here.
  if (lowByte) v &= 0xFF;
  return (v >= '0' && v <= '9') ? static_cast<int>(v - '0') : -1;
}

// An optional '+' or minus sign at p (p < end); returns the position after it.
template <typename Ch>
const Ch* SkipSign(const Ch* p, bool* negative) {
  *negative = IsMinus(*p);
  return (*negative || *p == Ch('+')) ? p + 1 : p;
}

template <typename Ch>
void SetCursor(const Ch** cursor, const Ch* p) {
  if (cursor) *cursor = p;
}

// Reads digits at p under the guard; returns the position after them and
// counts the digits that were added.
template <typename Ch, bool lowByte>
const Ch* ReadDigits(const Ch* p, const Ch* end, uint32_t* value, int* added) {
  uint32_t v = 0;
  int n = 0;
  for (; p < end; ++p) {
    int d = DigitOf<Ch, lowByte>(*p);
    if (d < 0) break;
    // 429496728 * 10 + 9 is 4294967289, which still fits 32 bits. From 429496729 on nothing more
    // is added.
    if (v <= kDigitGuard) {
      v = v * 10 + static_cast<uint32_t>(d);
      ++n;
    }
  }
  *value = v;
  *added = n;
  // Digits passed over still move p, so the cursor lands after the whole number, while added
  // counts only those that are in value.
  return p;
}

template <typename Ch, bool lowByte>
bool ParseUIntT(const Ch* start, const Ch* end, uint32_t* value, const Ch** cursor) {
  SetCursor(cursor, start);
  *value = 0;
  if (!start || start >= end || DigitOf<Ch, lowByte>(*start) < 0) return false;
  int added = 0;
  SetCursor(cursor, ReadDigits<Ch, lowByte>(start, end, value, &added));
  return true;
}

// Optional sign and digits with plain wrapping accumulation.
template <typename Ch, bool lowByte>
bool ParseIntT(const Ch* start, const Ch* end, int32_t* value, const Ch** cursor) {
  SetCursor(cursor, start);
  *value = 0;
  if (!start || start >= end) return false;
  bool negative = false;
  const Ch* p = SkipSign(start, &negative);
  if (p >= end || DigitOf<Ch, lowByte>(*p) < 0) return false;
  uint32_t v = 0;
  for (; p < end; ++p) {
    int d = DigitOf<Ch, lowByte>(*p);
    if (d < 0) break;
    v = v * 10u + static_cast<uint32_t>(d);
  }
  // Negating in unsigned arithmetic is defined for each value, so "-2147483648" gives INT32_MIN
  // without signed overflow.
  if (negative) v = 0u - v;
  *value = static_cast<int32_t>(v);
  SetCursor(cursor, p);
  return true;
}

template <typename Ch>
bool ParseRealT(const Ch* start, const Ch* end, double* value, const Ch** cursor) {
  *value = 0;
  SetCursor(cursor, start);
  if (!start || start >= end) return false;
  bool negative = false;
  const Ch* p = SkipSign(start, &negative);
  uint32_t whole = 0;
  int added = 0;
  // A leading '.' is accepted with whole left at 0, so ".5" gives 0.5 and a lone "." succeeds with
  // 0.
  if (p >= end || *p != Ch('.')) {
    if (p >= end || DigitOf<Ch, false>(*p) < 0) return false;
    p = ReadDigits<Ch, false>(p, end, &whole, &added);
  }
  double result = static_cast<double>(whole);
  if (p < end && *p == Ch('.')) {
    uint32_t fraction = 0;
    p = ReadDigits<Ch, false>(p + 1, end, &fraction, &added);
    // The divisor follows the digits that were added, leading zeros included: ".05" gives fraction
    // 5 with two digits added, so 5 / 100.
    double divisor = 1.0;
    for (int i = 0; i < added; ++i) divisor *= 10.0;
    result += static_cast<double>(fraction) / divisor;
    // An exponent after a fraction is consumed but ignored.
    if (p < end && (*p == Ch('-') || *p == Ch('E') || *p == Ch('e'))) {
      // "1.5E-3" gives 1.5 with the cursor after the 3, while "1E3" gives 1 with the cursor at the
      // E, because only a '.' leads into this branch.
      ++p;
      if (p < end && (*p == Ch('+') || IsMinus(*p))) ++p;
      while (p < end && DigitOf<Ch, false>(*p) >= 0) ++p;
    }
  }
  *value = negative ? -result : result;
  SetCursor(cursor, p);
  return true;
}

}  // namespace

bool ParseUInt(const uint8_t* start, const uint8_t* end, uint32_t* value, const uint8_t** cursor) {
  return ParseUIntT<uint8_t, false>(start, end, value, cursor);
}

bool ParseUIntW(const char16_t* start, const char16_t* end, uint32_t* value,
                const char16_t** cursor) {
  return ParseUIntT<char16_t, false>(start, end, value, cursor);
}

bool ParseInt(const uint8_t* start, const uint8_t* end, int32_t* value, const uint8_t** cursor) {
  return ParseIntT<uint8_t, false>(start, end, value, cursor);
}

bool ParseIntW(const char16_t* start, const char16_t* end, int32_t* value,
               const char16_t** cursor) {
  // The low-byte rule covers digits only; signs are still compared as full units.
  return ParseIntT<char16_t, true>(start, end, value, cursor);
}

int32_t ParseIntCursor(const uint8_t* start, const uint8_t* end, const uint8_t** cursor) {
  int32_t value = 0;
  // The success flag is dropped, so missing digits and a written 0 both return 0; only a cursor
  // still at start tells them apart.
  ParseIntT<uint8_t, false>(start, end, &value, cursor);
  return value;
}

int32_t ParseIntSimple(const uint8_t* start, const uint8_t* end) {
  return ParseIntCursor(start, end, nullptr);
}

uint32_t ParseHexUInt(const uint8_t* start, const uint8_t* end, const uint8_t** cursor) {
  uint32_t v = 0;
  const uint8_t* p = start;
  // A null start skips the loop, giving 0 and a null cursor.
  for (; p && p < end; ++p) {
    uint8_t c = *p;
    uint32_t d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10u;
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10u;
    } else {
      break;
    }
    // With more than eight digits the earliest are shifted out at the top, and the low 32 bits
    // remain.
    v = (v << 4) | d;
  }
  if (cursor) *cursor = p;
  return v;
}

bool ParseFloat(const uint8_t* start, const uint8_t* end, float* value, const uint8_t** cursor) {
  double d = 0;
  bool ok = ParseRealT<uint8_t>(start, end, &d, cursor);
  *value = static_cast<float>(d);
  return ok;
}

bool ParseDouble(const uint8_t* start, const uint8_t* end, double* value, const uint8_t** cursor) {
  return ParseRealT<uint8_t>(start, end, value, cursor);
}

bool ParseDoubleW(const char16_t* start, const char16_t* end, double* value,
                  const char16_t** cursor) {
  return ParseRealT<char16_t>(start, end, value, cursor);
}

}  // namespace ZADADU
