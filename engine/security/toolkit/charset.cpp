// Certificate name texts to Shift-JIS: from UCS-2 (big-endian) and UTF-8
// through reverse tables of JIS X 0208.
#include <cstring>
#include <mutex>

#include "security/toolkit.h"
#include "security/toolkit/jis_table.h"

namespace ZADADU {

namespace {

// Converts text to Shift-JIS one character at a time, or copies it unchanged when both charsets
// are equal. ConvertCharset checks the arguments and clears the destination; Convert then decodes
// a character, finds its JIS code in the reverse tables and has JISToShiftJIS pack it into two
// bytes. The tables are shared by all threads and filled on first use, so EnsureTables has to run
// before a lookup. Results are byte counts, or -1 with the toolkit error set.
enum Function : uint32_t { kFnConvert = 1, kFnFromUCS2 = 2, kFnFromUTF8 = 3 };

struct Range {
  uint32_t first, last;
};
constexpr Range kRanges[3] = {{0x0080, 0x0451}, {0x2000, 0x9FA0}, {0xFF00, 0xFFE5}};

// JIS codes (first byte high) by Unicode value within each range; 0 where
// JIS X 0208 has no character. Built once, read by any thread.
uint16_t gLow[0x0451 - 0x0080 + 1];
uint16_t gMiddle[0x9FA0 - 0x2000 + 1];
uint16_t gHigh[0xFFE5 - 0xFF00 + 1];
// Entry r belongs to kRanges[r], so the array sizes, this order and kRanges must change together.
uint16_t* const kTables[3] = {gLow, gMiddle, gHigh};

void BuildReverseJISTables() {
  // Position j is row j / 96 and cell j % 96, each counted from 0x21. Position 100 is row 1, cell
  // 4, and is stored as 0x2225.
  for (int32_t j = 0; j < kJISTableSize; ++j) {
    uint32_t u = kJISToUnicode[j];
    for (int r = 0; r < 3; ++r)
      if (u >= kRanges[r].first && u <= kRanges[r].last)
        // A later position wins where two share a character.
        kTables[r][u - kRanges[r].first] = uint16_t((0x21 + j / 96) << 8 | (0x21 + j % 96));
  }
}

void EnsureTables() {
  static std::once_flag once;
  std::call_once(once, BuildReverseJISTables);
}

// Shift-JIS bytes of one character into out (1 or 2); -1 when it lies
// outside every table range.
int32_t UCS2ToShiftJISChar(uint32_t c, uint8_t out[2]) {
  if (c < 0x80) {
    out[0] = uint8_t(c);
    return 1;
  }
  // Half-width katakana take one byte: 0xFF71 becomes 0xB1. This test must come before the table
  // loop, whose last range also covers these values.
  if (c >= 0xFF61 && c <= 0xFF9F) {
    out[0] = uint8_t(c - 0xFF61 + 0xA1);
    return 1;
  }
  for (int r = 0; r < 3; ++r) {
    if (c < kRanges[r].first || c > kRanges[r].last) continue;
    uint16_t jis = kTables[r][c - kRanges[r].first];
    // A gap inside a range becomes a question mark, while a value outside the ranges fails the
    // whole conversion.
    if (!jis) {
      out[0] = '?';
      return 1;
    }
    JISToShiftJIS(uint8_t(jis >> 8), uint8_t(jis), &out[0], &out[1]);
    return 2;
  }
  return -1;
}

// One UTF-8 character of at most three bytes (RFC 3629: no overlong forms,
// no surrogates); its length, or -1.
int32_t DecodeUTF8Char(const uint8_t* s, int64_t n, uint32_t* c) {
  uint8_t b = s[0];
  if (b < 0x80) {
    *c = b;
    return 1;
  }
  if (b >= 0xC2 && b <= 0xDF) {
    if (n < 2 || (s[1] & 0xC0) != 0x80) return -1;
    *c = uint32_t(b & 0x1F) << 6 | (s[1] & 0x3F);
    return 2;
  }
  if (b >= 0xE0 && b <= 0xEF) {
    if (n < 3 || (s[1] & 0xC0) != 0x80 || (s[2] & 0xC0) != 0x80) return -1;
    uint32_t v = uint32_t(b & 0x0F) << 12 | uint32_t(s[1] & 0x3F) << 6 | (s[2] & 0x3F);
    // E3 81 82 gives 0x3042 and passes. A value below 0x800 would have fitted in two bytes.
    if (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF)) return -1;
    *c = v;
    return 3;
  }
  return -1;
}

int32_t Convert(bool utf8, const uint8_t* s, int32_t n, uint8_t* d, int32_t size) {
  EnsureTables();
  int32_t written = 0;
  int64_t at = 0;
  while (at < n && written < size) {
    uint32_t c = 0;
    if (utf8) {
      int32_t len = DecodeUTF8Char(s + at, n - at, &c);
      if (len < 0) {
        ToolkitSetError(kErrBadUTF8, kModCharset, kFnFromUTF8, nullptr);
        return -1;
      }
      at += len;
    } else {
      // An odd last byte of UCS-2 is dropped without an error.
      if (n - at < 2) break;
      c = uint32_t(s[at]) << 8 | s[at + 1];
      at += 2;
    }
    uint8_t bytes[2];
    int32_t len = UCS2ToShiftJISChar(c, bytes);
    if (len < 0) {
      ToolkitSetError(kErrNotInJIS, kModCharset, utf8 ? kFnFromUTF8 : kFnFromUCS2, nullptr);
      return -1;
    }
    // A two-byte character is not split: with one byte left the loop stops, and that byte stays
    // zero.
    if (size - written < len) break;
    std::memcpy(d + written, bytes, size_t(len));
    written += len;
  }
  return written;
}

}  // namespace

// Two rows share a lead byte, the even row taking trail bytes from 0x9F up. For 0x30 0x21 the lead
// is 0x18 + 0x70 = 0x88 and the trail 0x21 + 0x7E = 0x9F. Odd rows step over 0x7F: 0x5F gives
// 0x7E, 0x60 gives 0x80.
void JISToShiftJIS(uint8_t j1, uint8_t j2, uint8_t* s1, uint8_t* s2) {
  int32_t first = (j1 + 1) / 2 + 0x70;
  // Lead bytes jump from 0x9F to 0xE0, which leaves the values between to one-byte katakana.
  if (first >= 0xA0) first += 0x40;
  *s1 = uint8_t(first);
  *s2 = uint8_t(!(j1 & 1) ? j2 + 0x7E : j2 >= 0x60 ? j2 + 0x20 : j2 + 0x1F);
}

int32_t ConvertCharset(int32_t from, int32_t to, const char* source, int32_t sourceLength,
                       char* destination, int32_t destinationSize) {
  if (from < 1 || from > 5 || to < 1 || to > 5 || sourceLength < 0 || destinationSize < 0) {
    ToolkitSetError(kErrRange, kModCharset, kFnConvert, nullptr);
    return -1;
  }
  if (!source || !destination) {
    ToolkitSetError(kErrMissing, kModCharset, kFnConvert, nullptr);
    return -1;
  }
  // The destination is cleared before the source is read, so the two must not overlap.
  std::memset(destination, 0, size_t(destinationSize));
  const auto* s = reinterpret_cast<const uint8_t*>(source);
  auto* d = reinterpret_cast<uint8_t*>(destination);
  if (from == to) {
    int32_t n = sourceLength < destinationSize ? sourceLength : destinationSize;
    std::memcpy(d, s, size_t(n));
    return n;
  }
  if (to == kCharsetShiftJIS && from == kCharsetUCS2) return Convert(false, s, sourceLength, d, destinationSize);
  if (to == kCharsetShiftJIS && from == kCharsetUTF8) return Convert(true, s, sourceLength, d, destinationSize);
  ToolkitSetError(kErrAlgorithm, kModCharset, kFnConvert, nullptr);
  return -1;
}

}  // namespace ZADADU
