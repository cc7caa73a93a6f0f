/*
 * Turns the raw bytes of PDF strings into text a DualString can hold. AdoptTextString is the main
 * path: it lets DecodeTextString try UTF-16 first, and treats what is left as PDFDocEncoding,
 * tested byte by byte through PdfDocToUnicode before a storage form is chosen. Blocks change hands
 * by pointer, so a cleared pointer means the bytes are already consumed.
 */
#include "import/text_strings.h"

#include <cstdlib>
#include <cstring>

#include "foundation/alloc.h"
#include "foundation/dual_string.h"
#include "foundation/encoding_tables.h"
#include "foundation/token_scanner.h"

namespace ZADADU {

char16_t* DecodeTextString(uint8_t** buffer, uint32_t* length) {
  uint8_t* bytes = *buffer;
  const uint32_t n = *length;
  if (bytes == nullptr || n < 2 || (n & 1) != 0) return nullptr;
  const bool bigEndian = bytes[0] == 0xFE && bytes[1] == 0xFF;
  if (!bigEndian && !(bytes[0] == 0xFF && bytes[1] == 0xFE)) return nullptr;
  // Only a byte order mark: clearing the buffer tells the caller this was an empty UTF-16 string,
  // not 8-bit text.
  if (n == 2) {
    std::free(bytes);
    *buffer = nullptr;
    *length = 0;
    return nullptr;
  }
  const uint32_t units = (n - 2) / 2;
  auto* wide = static_cast<char16_t*>(MemAlloc((static_cast<size_t>(units) + 1) * sizeof(char16_t)));
  if (wide == nullptr) return nullptr;
  for (uint32_t i = 0; i < units; ++i) {
    const uint8_t a = bytes[2 + 2 * i], b = bytes[3 + 2 * i];
    // FE FF 00 41 has n = 4, so one unit: a = 00, b = 41 gives 0x0041; after FF FE the same unit
    // is stored as 41 00.
    wide[i] = bigEndian ? static_cast<char16_t>(a << 8 | b) : static_cast<char16_t>(b << 8 | a);
  }
  wide[units] = 0;
  std::free(bytes);
  *buffer = nullptr;
  *length = units;
  return wide;
}

bool DecodeStringToken(const uint8_t* p, const uint8_t* end, std::vector<uint8_t>* bytes) {
  uint32_t length = 0, consumed = 0;
  int32_t isHex = 0;
  uint8_t* block = ParseStringToken(p, end, &length, &isHex, &consumed);
  if (block == nullptr) return false;
  bool ok = true;
  if (isHex) {
    std::vector<uint8_t> decoded(length / 2 + 2);
    const EngineResult n = DecodeHexString(block, decoded.data(), length);
    ok = n >= 0;
    // On a failed decode the caller's vector keeps its old contents.
    if (ok) bytes->assign(decoded.begin(), decoded.begin() + n);
  } else {
    bytes->assign(block, block + length);
  }
  std::free(block);
  return ok;
}

void PDFDocToWinAnsi(char* text) noexcept {
  for (auto* p = reinterpret_cast<uint8_t*>(text); *p != 0; ++p) {
    *p = PdfDocToWinAnsi[*p];
    // Without this the increment would step over the new terminator and go on converting bytes
    // behind it.
    if (*p == 0) break;
  }
}

void WinAnsiToPDFDoc(char* text) noexcept {
  for (auto* p = reinterpret_cast<uint8_t*>(text); *p != 0; ++p) {
    *p = WinAnsiToPdfDoc[*p];
    if (*p == 0) break;
  }
}

char16_t PdfDocToUnicode(uint8_t byte) noexcept {
  static const char16_t kLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
  static const char16_t kHigh[33] = {
      0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
      0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
      0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC};
  // Only two ranges differ from Latin-1 here: 0x85 takes kHigh[5], U+2013, while 0x41 passes
  // through unchanged.
  if (byte >= 0x18 && byte <= 0x1F) return kLow[byte - 0x18];
  if (byte >= 0x80 && byte <= 0xA0) return kHigh[byte - 0x80];
  return byte;
}

EngineResult AdoptTextString(uint8_t* block, uint32_t length, DualString& value) {
  if (char16_t* wide = DecodeTextString(&block, &length)) {
    value.AdoptW(&wide, length);
    return 0;
  }
  if (block == nullptr) {
    // An empty UTF-16 string, or no memory for a real one.
    return length == 0 ? 0 : kOutOfMemory;
  }
  // Kept as Windows-1252 only when every character reads back as itself:
  // that code page lacks some PDFDocEncoding characters (fraction slash,
  // minus, fi, fl, Lslash, the accents at 0x18-0x1F, ...).
  bool lossy = false;
  // The whole block is checked before a byte is changed, since the UTF-16 branch needs the
  // original codes.
  for (uint32_t i = 0; i < length; ++i)
    if (block[i] != 0 && WinAnsiToUnicode[PdfDocToWinAnsi[block[i]]] != PdfDocToUnicode(block[i])) lossy = true;
  if (lossy) {
    auto* wide = static_cast<char16_t*>(MemAlloc((static_cast<size_t>(length) + 1) * sizeof(char16_t)));
    if (wide == nullptr) {
      std::free(block);
      return kOutOfMemory;
    }
    for (uint32_t i = 0; i < length; ++i) wide[i] = PdfDocToUnicode(block[i]);
    wide[length] = 0;
    std::free(block);
    value.AdoptW(&wide, length);
    return 0;
  }
  // Runs by length, so embedded zeros do not end the conversion as they do in PDFDocToWinAnsi.
  for (uint32_t i = 0; i < length; ++i) block[i] = PdfDocToWinAnsi[block[i]];
  auto* text = reinterpret_cast<char*>(block);
  value.AdoptA(&text, length, 0);
  return 0;
}

}  // namespace ZADADU
