// Scanners for PDF syntax over a byte range [start, end): skip tokens and
// groups, match keywords, decode strings. They never read at or past `end`
// and never move a position past it; only the string decoders allocate.
#pragma once

#include <cstdint>

#include "foundation/result.h"

namespace ZADADU {

class ByteBuffer;

// Bytes 0x00-0x20 and the delimiters % ( ) / < > [ ] { }.
bool IsTokenEnd(uint8_t c) noexcept;
// White space between tokens: bytes 0x00-0x20.
inline bool IsScanSpace(uint8_t c) noexcept { return c <= 0x20; }

// Each returns the position after what it skipped (see the .cpp for the
// grammar each accepts).
const uint8_t* SkipDictOrHexString(const uint8_t* p, const uint8_t* end);
const uint8_t* SkipArray(const uint8_t* p, const uint8_t* end);
const uint8_t* SkipStringToken(const uint8_t* p, const uint8_t* end);
const uint8_t* SkipGroup(const uint8_t* p, const uint8_t* end);
const uint8_t* SkipToken(const uint8_t* p, const uint8_t* end);
const uint8_t* SkipNameToken(const uint8_t* p, const uint8_t* end);
void SkipNameAndSpace(const uint8_t** cursor, const uint8_t* end);
// The position after a name's characters (an optional '/' first).
const uint8_t* SkipNameChars(const uint8_t* p, const uint8_t* end);
const uint8_t* SkipSpaces(const uint8_t* p, const uint8_t* end);

// The bytes at start equal the keyword and are followed by `end` or a
// token end. False for any null argument.
bool IsKeywordAt(const char* keyword, const uint8_t* start, const uint8_t* end);
// Probes entry 0, count-1, 1, count-2, ...; the first hit wins; -1 for none.
int32_t FindKeywordInTable(const char* const* table, int32_t count, const uint8_t* start,
                           const uint8_t* end);
// The same; on a hit the cursor moves past the keyword and the white space
// after it, otherwise past the token by SkipNameToken.
int32_t MatchKeywordAdvance(const char* const* table, int32_t count, const uint8_t** cursor,
                            const uint8_t* end);

// Decodes the string token at start into a new zero-terminated MemAlloc
// block (release with free()). '<': the hex digit characters themselves,
// line breaks and the white space after them left out, *isHex = 1. '(':
// the decoded bytes, *isHex = 0. An empty string, any other first byte or a
// failed allocation give null with *length 0; *consumed is the input used.
uint8_t* ParseStringToken(const uint8_t* start, const uint8_t* end, uint32_t* length,
                          int32_t* isHex, uint32_t* consumed);

// Up to three digit bytes ('8' and '9' included) as value * 8 + digit.
uint32_t ParseOctalEscape(const uint8_t* start, const uint8_t* end, int32_t* count);

// Decodes the hex digits among n bytes of text into dest, skipping hex
// white space (08 09 0A 0C 0D 20 A0) and stopping at any other byte; an odd
// last digit is the high half of a byte. Writes a terminating zero, so dest
// needs (n + 1) / 2 + 1 bytes. Returns the byte count, or kDecompressError
// when the first byte that is not white space is no hex digit.
EngineResult DecodeHexString(const uint8_t* text, uint8_t* dest, uint32_t n);

// Decodes the first n bytes of holder's data (n is cut to its size) into a
// new block that replaces the data (size = the byte count). The old block
// is freed when freeOld is set; otherwise the caller must already own it.
// On kDecompressError the holder's data becomes null.
EngineResult DecodeHexStringBuffer(ByteBuffer& holder, uint32_t n, bool freeOld);

}  // namespace ZADADU
