/*
 * Converts, copies and compares text held as 8-bit bytes, UTF-16 units or UTF-32 values. Functions
 * that return a new block size it for the longest possible result, fill it in one pass and add the
 * terminating zero; ownership then passes to the caller. The bounded copies all run through
 * CopyBounded and the comparisons through CompareZ, so cutting and ordering rules live in one
 * place each. Unpaired surrogates are handled in two ways: NextCodePoint, which feeds
 * Utf16ToUtf32, mostly drops them, while Utf16ToUtf8 replaces each one. No state is kept between
 * calls.
 */
#include "foundation/text_convert.h"

#include <cstring>

#include "foundation/alloc.h"
#include "foundation/encoding_tables.h"

namespace ZADADU {
namespace {

// Allocates count elements plus one for the terminator. A zero count gives null just like a failed
// allocation, so callers cannot tell the two apart.
template <typename T>
T* NewBlock(uint64_t count) {
  if (count == 0 || count > UINT32_MAX) return nullptr;
  return static_cast<T*>(MemAlloc(sizeof(T) * (count + 1)));
}

template <typename T>
uint32_t DupN(const T* text, T** blockOut, uint32_t n) {
  *blockOut = nullptr;
  if (!text) return 0;
  T* out = NewBlock<T>(n);
  if (!out) return 0;
  // Copies by length, so zeros inside the text are kept.
  std::memcpy(out, text, sizeof(T) * n);
  out[n] = 0;
  *blockOut = out;
  return n;
}

int32_t Sign(int64_t d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

// Three-way comparison of two zero-terminated texts with a value mapping.
template <typename A, typename B, typename Map>
int32_t CompareZ(const A* a, const B* b, Map map) {
  if (!a || !b) return -1;
  for (;; ++a, ++b) {
    uint32_t x = map(static_cast<uint32_t>(*a));
    uint32_t y = map(static_cast<uint32_t>(*b));
    // The terminator takes part in the comparison: "ab" against "abc" ends with 0 against 'c' and
    // gives -1. The 64-bit signed difference cannot wrap as an unsigned one would.
    if (x != y) return Sign(static_cast<int64_t>(x) - static_cast<int64_t>(y));
    if (x == 0) return 0;
  }
}

uint32_t Same(uint32_t v) { return v; }

// Writes text from index at and returns the index of the terminator, which is the total length.
// With destSize 4 and at 0, "abcde" leaves "abc" and returns 3. A destSize of 0 writes nothing.
uint32_t CopyBounded(const char* text, char* dest, size_t destSize, size_t at) {
  size_t i = at;
  if (text) {
    for (; *text && i + 1 < destSize; ++text) dest[i++] = *text;
  }
  if (destSize) dest[i < destSize ? i : destSize - 1] = 0;
  return static_cast<uint32_t>(i);
}

bool IsSlash(char c) { return c == '/' || c == '\\'; }

}  // namespace

uint8_t UnicodeToWinAnsiByte(char16_t unit) noexcept {
  if (unit < 0x80) return static_cast<uint8_t>(unit);
  // Binary search over the half-open range lo to hi; it relies on the table being sorted by
  // ascending code.
  size_t lo = 0, hi = kUnicodeToWinAnsiCount;
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (UnicodeToWinAnsi[mid].code == unit) return UnicodeToWinAnsi[mid].byte;
    if (UnicodeToWinAnsi[mid].code < unit) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return '?';
}

char* WToAnsi(const char16_t* units, uint32_t n) {
  if (!units) return nullptr;
  char* out = NewBlock<char>(n);
  if (!out) return nullptr;
  for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<char>(UnicodeToWinAnsiByte(units[i]));
  out[n] = 0;
  return out;
}

char* WToLowBytes(const char16_t* units, uint32_t n) {
  if (!units) return nullptr;
  char* out = NewBlock<char>(n);
  if (!out) return nullptr;
  // Keeps only the low byte without any mapping, so U+0141 becomes 0x41.
  for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<char>(units[i] & 0xFF);
  out[n] = 0;
  return out;
}

char16_t* AnsiToW(const char* bytes, uint32_t n) {
  if (!bytes) return nullptr;
  char16_t* out = NewBlock<char16_t>(n);
  if (!out) return nullptr;
  for (uint32_t i = 0; i < n; ++i) out[i] = WinAnsiToUnicode[static_cast<uint8_t>(bytes[i])];
  out[n] = 0;
  return out;
}

uint32_t StrDupN(const char* bytes, char** blockOut, uint32_t n) {
  return DupN(bytes, blockOut, n);
}

uint32_t WStrDupN(const char16_t* units, char16_t** blockOut, uint32_t n) {
  return DupN(units, blockOut, n);
}

uint32_t CopyText(const char* text, char* dest, size_t destSize) {
  return CopyBounded(text, dest, destSize, 0);
}

uint32_t MemCopyZ(const void* bytes, char* dest, uint32_t n) {
  // With n 0 the source is not touched and dest still gets its terminator.
  if (n) std::memcpy(dest, bytes, n);
  dest[n] = 0;
  return n;
}

uint32_t JoinPath(const char* folder, const char* name, char* dest, size_t destSize) {
  if (!destSize) return 0;
  uint32_t len = CopyBounded(folder, dest, destSize, 0);
  // An empty folder counts as having no slash, so "" and "a" give "/a".
  bool slash = (len > 0 && IsSlash(dest[len - 1])) || (name && IsSlash(name[0]));
  // When the folder already fills dest, the slash is left out and the copy below adds nothing.
  if (!slash && len + 1 < destSize) {
    dest[len++] = '/';
    dest[len] = 0;
  }
  return CopyBounded(name, dest, destSize, len);
}

int32_t DecodeTextBytes(bool forceUtf16, const uint8_t* bytes, char16_t** blockOut, uint32_t n) {
  *blockOut = nullptr;
  if (!bytes || n == 0 || n > INT32_MAX) return -1;
  if (forceUtf16 || bytes[0] == 0) {
    // An odd last byte is ignored. A single zero byte gives count 0, which NewBlock would refuse,
    // so this branch allocates directly and returns an empty text instead of -1.
    uint32_t count = n / 2;
    auto* out = static_cast<char16_t*>(MemAlloc(sizeof(char16_t) * (count + 1)));
    if (!out) return -1;
    for (uint32_t i = 0; i < count; ++i) {
      out[i] = static_cast<char16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    }
    out[count] = 0;
    *blockOut = out;
    return static_cast<int32_t>(count);
  }
  char16_t* out = NewBlock<char16_t>(n);
  if (!out) return -1;
  // Widens by value, not through the Windows-1252 table: byte 0x80 becomes U+0080.
  for (uint32_t i = 0; i < n; ++i) out[i] = bytes[i];
  out[n] = 0;
  *blockOut = out;
  return static_cast<int32_t>(n);
}

uint32_t UnicodeToCodePage(const char16_t* units, uint32_t n, uint8_t* dest,
                           const char16_t* table) {
  for (uint32_t i = 0; i < n; ++i) {
    char16_t u = units[i];
    uint8_t b = 0;
    if (u == 0) {
      b = '?';
    } else if (u < 0x80) {
      b = static_cast<uint8_t>(u);
    } else {
      // The two indexes meet in the middle after 64 steps. If a unit occurs twice in the table,
      // the entry nearer to either end wins, the lower one on a tie.
      for (int lo = 128, hi = 255; lo <= hi; ++lo, --hi) {
        if (table[lo] == u) {
          b = static_cast<uint8_t>(lo);
          break;
        }
        if (table[hi] == u) {
          b = static_cast<uint8_t>(hi);
          break;
        }
      }
    }
    dest[i] = b;
  }
  dest[n] = 0;
  return n;
}

bool NextCodePoint(const char16_t* units, uint32_t n, uint32_t* i, uint32_t* cp, uint32_t* unit) {
  while (*i < n) {
    uint32_t at = (*i)++;
    uint32_t u = units[at];
    bool last = at + 1 == n;
    if (u >= 0xD800 && u <= 0xDBFF && !last) {
      uint32_t low = units[at + 1];
      ++*i;  // the next unit goes with it, paired or not
      // For D800 0041 0042 the first two units are skipped and the result is 0042 with unit index
      // 2.
      if (low < 0xDC00 || low > 0xDFFF) continue;
      *cp = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
    } else if (u >= 0xDC00 && u <= 0xDFFF && !last) {
      continue;
    } else {
      *cp = u;
    }
    *unit = at;
    return true;
  }
  return false;
}

bool IsWellFormedUtf16(const char16_t* units, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t u = units[i];
    if (u < 0xD800 || u > 0xDFFF) continue;
    // A low surrogate reached here has no high one before it, because a valid pair is stepped over
    // as a whole below.
    if (u > 0xDBFF || i + 1 == n || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
    ++i;
  }
  return true;
}

int32_t Utf16ToUtf32(const char16_t* units, uint32_t n, uint32_t** blockOut) {
  *blockOut = nullptr;
  if (!units || n > INT32_MAX) return 0;
  // Each code point uses at least one unit, so n elements suffice. If every unit is dropped, the
  // result is 0 but the caller still receives a block to free.
  uint32_t* out = NewBlock<uint32_t>(n);
  if (!out) return 0;
  uint32_t i = 0, count = 0, cp = 0, unit = 0;
  while (NextCodePoint(units, n, &i, &cp, &unit)) out[count++] = cp;
  out[count] = 0;
  *blockOut = out;
  return static_cast<int32_t>(count);
}

int32_t Utf32ToUtf16(const uint32_t* values, uint32_t n, char16_t** blockOut) {
  *blockOut = nullptr;
  if (!values || n > INT32_MAX / 2) return 0;
  // Each value needs at most two units; the limit on n above keeps the count within int32_t.
  char16_t* out = NewBlock<char16_t>(2ull * n);
  if (!out) return 0;
  uint32_t count = 0;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t v = values[i];
    if (v >= 0xD800 && v <= 0xDFFF) continue;
    if (v > 0x10FFFF) v = 0xFFFD;
    if (v > 0xFFFF) {
      // U+1F600 leaves 0xF600, which splits into 0x3D and 0x200 and gives D83D DE00.
      v -= 0x10000;
      out[count++] = static_cast<char16_t>(0xD800 + (v >> 10));
      out[count++] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      out[count++] = static_cast<char16_t>(v);
    }
  }
  out[count] = 0;
  *blockOut = out;
  return static_cast<int32_t>(count);
}

// The buffer needs room for 4 bytes and gets no terminator. Surrogate values are not filtered but
// encoded as three bytes. U+20AC gives E2 82 AC.
int32_t EncodeUtf8Char(uint8_t* buffer, uint32_t c) {
  if (c < 0x80) {
    buffer[0] = static_cast<uint8_t>(c);
    return 1;
  }
  if (c < 0x800) {
    buffer[0] = static_cast<uint8_t>(0xC0 | c >> 6);
    buffer[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    buffer[0] = static_cast<uint8_t>(0xE0 | c >> 12);
    buffer[1] = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F));
    buffer[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    return 3;
  }
  buffer[0] = static_cast<uint8_t>(0xF0 | (c >> 18 & 0x07));
  buffer[1] = static_cast<uint8_t>(0x80 | (c >> 12 & 0x3F));
  buffer[2] = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F));
  buffer[3] = static_cast<uint8_t>(0x80 | (c & 0x3F));
  return 4;
}

int32_t CompareTextA(const char* a, const char* b) {
  // The unsigned view makes bytes from 0x80 up sort after ASCII, whether or not char is signed.
  return CompareZ(reinterpret_cast<const uint8_t*>(a), reinterpret_cast<const uint8_t*>(b), Same);
}

int32_t CompareTextW(const char16_t* a, const char16_t* b) { return CompareZ(a, b, Same); }

int32_t WStrCmpA(const char16_t* units, const char* bytes) {
  // Bytes are compared by raw value: 0x80 equals U+0080, not the euro sign it stands for in
  // Windows-1252.
  return CompareZ(units, reinterpret_cast<const uint8_t*>(bytes), Same);
}

int32_t WStrICmp(const char16_t* a, const char16_t* b) {
  return CompareZ(a, b, [](uint32_t v) { return (v >= 'A' && v <= 'Z') ? v + 32 : v; });
}

size_t WStrLen(const char16_t* text) {
  size_t n = 0;
  if (text) {
    while (text[n]) ++n;
  }
  return n;
}

std::string Utf16ToUtf8(const char16_t* text) {
  std::string out;
  if (text == nullptr) return out;
  uint8_t bytes[4];
  for (const char16_t* s = text; *s != 0; ++s) {
    uint32_t cp = *s;
    // Reading s[1] stays inside the text, since the current unit is not zero and the terminator
    // fails the range test.
    if (cp >= 0xD800 && cp <= 0xDBFF && s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[1] - 0xDC00);
      ++s;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      // Dropped, the unit would make the path name another file or folder.
      cp = 0xFFFD;
    }
    // The encoder fills bytes while the arguments are evaluated, before append reads them.
    out.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(EncodeUtf8Char(bytes, cp)));
  }
  return out;
}

}  // namespace ZADADU
