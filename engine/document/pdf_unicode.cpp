// Conversion of 8-bit text of a code page to UTF-16 and between UTF-16 and
// UTF-32. Results stay owned by the document: UTF-16 results take the next
// place of a ring of four buffers, UTF-32 results the one utf32Buffer.
#include <cstdint>
#include <cstring>

#include "document/pdf.h"
#include "fonts/bidi.h"
#include "fonts/cjk_decoders.h"
#include "fonts/code_page_data.h"
#include "foundation/alloc.h"
#include "foundation/encoding_tables.h"
#include "foundation/text_convert.h"

namespace ZADADU {

namespace {

// Converts text into buffers the document keeps, so callers get bare pointers they must not free.
// ConvToUnicode sends a CJK code page to its decoder and the others through SingleByteTable and
// MapByte, one unit per byte. It shares the ring with both UTF-32 to UTF-16 methods: a result
// lasts until the fourth later call that takes a place, or until FreeUniBuf. A UTF-32 result lasts
// only until the next UTF-16 to UTF-32 call. The two directions use separate storage, so the
// result of one can be the input of the other.
constexpr int32_t kWinAnsi = 2;
constexpr int32_t kSymbol = 22;
constexpr int32_t kHebrewDos = 32;
constexpr int32_t kMacRoman = 62;  // the last code page of text; 63 is for fonts only
constexpr int32_t kFirstCJK = 40;
constexpr int32_t kLastCJK = 56;

// The byte's UTF-16 value in a single-byte code page; false when the code
// page is not one of them.
bool SingleByteTable(int32_t codePage, const char16_t** table, const uint16_t** generated) {
  *table = nullptr;
  *generated = nullptr;
  if (codePage == kWinAnsi) {
    *table = WinAnsiToUnicode;
    return true;
  }
  // Both tables stay null here, which MapByte takes as the sign to add 0xF000 to the byte: 0x41
  // becomes 0xF041.
  if (codePage == kSymbol) return true;
  if (codePage < 0 || codePage > kMacRoman) return false;
  // The range check above keeps this index in bounds; a negative row marks a code page without a
  // single-byte table.
  const int8_t row = code_page_data::kRow[codePage];
  if (row < 0) return false;
  *generated = code_page_data::kBaseTables[row];
  return true;
}

char16_t MapByte(uint8_t byte, const char16_t* table, const uint16_t* generated) {
  // Control bytes keep their value whatever the table says, so a line feed stays 10 in symbol text
  // too.
  if (byte < 32) return byte;
  if (table != nullptr) return table[byte];
  if (generated != nullptr) return static_cast<char16_t>(generated[byte]);
  return static_cast<char16_t>(0xF000 + byte);  // symbol
}

size_t Utf32Length(const uint32_t* text) {
  size_t n = 0;
  while (text[n] != 0) ++n;
  return n;
}

}  // namespace

uint8_t*& CPDF::NextRingPlace() noexcept {
  // From -1, the state FreeUniBuf leaves, this gives 0, and from 3 it wraps to 0.
  convRingIndex = (convRingIndex + 1) & 3;
  uint8_t*& place = convRing[convRingIndex];
  MemFree(place);
  // Emptied at once, so a conversion that fails later leaves null here and not a freed pointer.
  place = nullptr;
  return place;
}

char16_t* CPDF::ConvToUnicode(const char* text, int32_t codePage) {
  if (text == nullptr || text[0] == 0) return nullptr;
  uint8_t*& place = NextRingPlace();
  const size_t n = std::strlen(text);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text);

  if (codePage >= kFirstCJK && codePage <= kLastCJK) {
    const CJKDecoder decode = DecoderForCodePage(codePage);
    if (decode == nullptr || n > UINT32_MAX) return nullptr;
    char16_t* out = nullptr;
    if (decode(bytes, static_cast<uint32_t>(n), &out) < 0 || out == nullptr) return nullptr;
    place = reinterpret_cast<uint8_t*>(out);
    return out;
  }
  const char16_t* table;
  const uint16_t* generated;
  if (!SingleByteTable(codePage, &table, &generated)) return nullptr;
  auto* out = static_cast<char16_t*>(MemAlloc((n + 1) * sizeof(char16_t)));
  if (out == nullptr) return nullptr;
  for (size_t i = 0; i < n; ++i) out[i] = MapByte(bytes[i], table, generated);
  out[n] = 0;
  // Stored before the reordering, so the ring owns the buffer even when that step fails and null
  // is returned.
  place = reinterpret_cast<uint8_t*>(out);
  // Hebrew DOS text is stored in visual order: read right to left.
  if (codePage == kHebrewDos && n <= INT32_MAX - 1 && BidiReorder(out, static_cast<int32_t>(n), 1) < 0) return nullptr;
  return out;
}

uint32_t* CPDF::UTF16ToUTF32(const char16_t* text) {
  // The old result goes first, so even a call with null text ends its life.
  MemFree(utf32Buffer);
  utf32Buffer = nullptr;
  if (text == nullptr) return nullptr;
  const size_t n = WStrLen(text);
  if (n > INT32_MAX) return nullptr;
  uint32_t* out = nullptr;
  Utf16ToUtf32(text, static_cast<uint32_t>(n), &out);
  utf32Buffer = reinterpret_cast<uint8_t*>(out);
  return out;
}

uint32_t* CPDF::UTF16ToUTF32Ex(const char16_t* text, uint32_t* length) {
  MemFree(utf32Buffer);
  utf32Buffer = nullptr;
  if (length == nullptr) return nullptr;
  uint32_t* out = nullptr;
  // The caller's count is used, with no search for a terminating zero.
  const int32_t count = text != nullptr ? Utf16ToUtf32(text, *length, &out) : 0;
  utf32Buffer = reinterpret_cast<uint8_t*>(out);
  *length = out != nullptr ? static_cast<uint32_t>(count) : 0;
  return out;
}

char16_t* CPDF::UTF32ToUTF16(const uint32_t* text) {
  if (text == nullptr) return nullptr;
  uint8_t*& place = NextRingPlace();
  const size_t n = Utf32Length(text);
  if (n > INT32_MAX) return nullptr;
  char16_t* out = nullptr;
  Utf32ToUtf16(text, static_cast<uint32_t>(n), &out);
  place = reinterpret_cast<uint8_t*>(out);
  return out;
}

char16_t* CPDF::UTF32ToUTF16Ex(const uint32_t* text, uint32_t* length) {
  // These cases return before a ring place is taken, so no older result is freed.
  if (text == nullptr || length == nullptr || *length == 0) return nullptr;
  uint8_t*& place = NextRingPlace();
  char16_t* out = nullptr;
  const int32_t count = Utf32ToUtf16(text, *length, &out);
  place = reinterpret_cast<uint8_t*>(out);
  *length = out != nullptr ? static_cast<uint32_t>(count) : 0;
  return out;
}

EngineResult CPDF::FreeUniBuf() noexcept {
  MemFree(utf32Buffer);
  utf32Buffer = nullptr;
  for (uint8_t*& buffer : convRing) {
    MemFree(buffer);
    buffer = nullptr;
  }
  convRingIndex = -1;
  return 0;
}

}  // namespace ZADADU
