// Conversion, copy and comparison helpers for 8-bit (Windows-1252) and
// UTF-16 text. New blocks are zero-terminated MemAlloc blocks the caller
// releases with free(); null input, zero length or a failed allocation give
// null or 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ZADADU {

// The Windows-1252 byte of a UTF-16 unit, '?' when it has none.
uint8_t UnicodeToWinAnsiByte(char16_t unit) noexcept;

char* WToAnsi(const char16_t* units, uint32_t n);
char* WToLowBytes(const char16_t* units, uint32_t n);
char16_t* AnsiToW(const char* bytes, uint32_t n);

// Copies n bytes (units) and a zero into a new block; returns n, 0 on failure.
uint32_t StrDupN(const char* bytes, char** blockOut, uint32_t n);
uint32_t WStrDupN(const char16_t* units, char16_t** blockOut, uint32_t n);

// Copies a zero-terminated text into dest of destSize bytes, cut to fit and
// always terminated; returns the length copied.
uint32_t CopyText(const char* text, char* dest, size_t destSize);
// Copies n bytes and a zero (dest holds n + 1); returns n.
uint32_t MemCopyZ(const void* bytes, char* dest, uint32_t n);
// folder, '/' unless the folder ends in '/' or '\' or the name starts with
// one, then name; cut to destSize like CopyText. Returns the length.
uint32_t JoinPath(const char* folder, const char* name, char* dest, size_t destSize);

// New UTF-16 text from n bytes: big-endian UTF-16 (n / 2 units) when forced
// or when the first byte is 0, else each byte widened. Returns the unit
// count, -1 on failure.
int32_t DecodeTextBytes(bool forceUtf16, const uint8_t* bytes, char16_t** blockOut, uint32_t n);

// 8-bit text through the 256-entry UTF-16 table of a code page: 0 becomes
// '?', units below 0x80 are copied, others are searched among entries
// 128-255 from both ends at once; unmappable units give byte 0. dest holds
// n + 1 bytes. Returns n.
uint32_t UnicodeToCodePage(const char16_t* units, uint32_t n, uint8_t* dest,
                           const char16_t* table);

// The next code point of UTF-16 text at *i: surrogate pairs joined, an
// unpaired low surrogate dropped, an unpaired high surrogate dropped with
// the unit after it, a surrogate in the last position taken as it is.
// Returns false at the end; *unit is the index of the code point's first unit.
bool NextCodePoint(const char16_t* units, uint32_t n, uint32_t* i, uint32_t* cp, uint32_t* unit);

// True when every surrogate of the n units is one of a pair.
bool IsWellFormedUtf16(const char16_t* units, uint32_t n);

int32_t Utf16ToUtf32(const char16_t* units, uint32_t n, uint32_t** blockOut);
// Values above 0x10FFFF become U+FFFD; surrogate values are dropped.
int32_t Utf32ToUtf16(const uint32_t* values, uint32_t n, char16_t** blockOut);

// UTF-8 bytes of a code point (1 to 4) into buffer; returns the count.
int32_t EncodeUtf8Char(uint8_t* buffer, uint32_t c);
// Zero-terminated UTF-16 text as UTF-8 (paths reach the system this way):
// an unpaired surrogate becomes U+FFFD; "" for null.
std::string Utf16ToUtf8(const char16_t* text);

// Three-way comparisons (-1, 0, 1) by unsigned values; a proper prefix is
// smaller; -1 when either side is null.
int32_t CompareTextA(const char* a, const char* b);
int32_t CompareTextW(const char16_t* a, const char16_t* b);
int32_t WStrCmpA(const char16_t* units, const char* bytes);
// A-Z folded to a-z.
int32_t WStrICmp(const char16_t* a, const char16_t* b);

size_t WStrLen(const char16_t* text);

}  // namespace ZADADU
