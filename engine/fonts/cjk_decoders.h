// Decoders of the legacy CJK code pages 40-56 to UTF-16.
#pragma once

#include <cstdint>

#include "foundation/result.h"

namespace ZADADU {

// Each decoder converts the whole text into a new MemAlloc block stored at
// *out (the caller frees it) and returns the number of units before a
// terminating 0. Null text or length 0: 0, nothing allocated. No memory:
// *out null and kOutOfMemory. Malformed sequences are skipped; a character
// cut off by the end of the text ends the decoding.
using CJKDecoder = int32_t (*)(const uint8_t* bytes, uint32_t length, char16_t** out);

// The decoder of a code page, or null when it has none.
CJKDecoder DecoderForCodePage(int32_t codePage) noexcept;

// Appends a code point: one unit below U+10000 (surrogate values dropped),
// a surrogate pair up to U+10FFFF, U+FFFD beyond.
void AppendUTF16(uint32_t codePoint, char16_t*& cursor) noexcept;

}  // namespace ZADADU
