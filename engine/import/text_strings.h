// Text strings of imported files: UTF-16 detection and the conversions
// between PDFDocEncoding, Windows-1252 and UTF-16.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/result.h"

namespace ZADADU {

class DualString;

// A string of even length of at least 2 that starts with FE FF or FF FE is
// UTF-16: *buffer (a malloc block) is freed and cleared, *length becomes
// the unit count and the units (byte order fixed, NUL behind) are returned
// in a new block; exactly two bytes give null with length 0. Any other
// string is left alone and null returned.
char16_t* DecodeTextString(uint8_t** buffer, uint32_t* length);

// The string token at p (literal or hex) decoded into bytes, as it stands
// in the file (never decrypted). False when none stands there or it does
// not decode.
bool DecodeStringToken(const uint8_t* p, const uint8_t* end, std::vector<uint8_t>* bytes);

// In place, up to the first NUL (a byte that maps to 00 ends the text).
void PDFDocToWinAnsi(char* text) noexcept;
void WinAnsiToPDFDoc(char* text) noexcept;

// The UTF-16 unit of one PDFDocEncoding byte.
char16_t PdfDocToUnicode(uint8_t byte) noexcept;

// Takes a decoded string block (malloc) into value: UTF-16 text as it is;
// 8-bit text converted from PDFDocEncoding to Windows-1252, unless it holds
// a character Windows-1252 lacks, which keeps it whole as UTF-16.
// Returns 0 or kOutOfMemory (the block is freed either way).
EngineResult AdoptTextString(uint8_t* block, uint32_t length, DualString& value);

}  // namespace ZADADU
