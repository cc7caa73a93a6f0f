/*
 * Holds one text as 8-bit or UTF-16 and converts, compares and writes it. Setters and conversions
 * build a new block and then let Free drop the old forms, while the Adopt calls take over blocks
 * made elsewhere. Where both forms are set, most readers prefer the 8-bit one. The pdfDocEncoded
 * flag records which 8-bit encoding the bytes are in, and the two writers bring them to
 * PDFDocEncoding first, which changes the holder itself.
 */
#include "foundation/dual_string.h"

#include <cstring>
#include <new>

#include "foundation/alloc.h"
#include "foundation/encoding_tables.h"
#include "foundation/stream.h"
#include "foundation/string_writer.h"
#include "foundation/text_convert.h"

namespace ZADADU {
namespace {

// Copies n elements and a zero into a new block (an empty text too).
template <typename T>
T* CopyBlock(const T* text, uint32_t n) {
  // Widened before the + 1, so that with a 64-bit size_t the largest n does not wrap to 0.
  auto* block = static_cast<T*>(MemAlloc(sizeof(T) * (static_cast<size_t>(n) + 1)));
  if (!block) return nullptr;
  if (n) std::memcpy(block, text, sizeof(T) * n);
  block[n] = 0;
  return block;
}

// Element i of a holder's text as a number, and whether it is 8-bit.
struct TextView {
  const char* ansi;
  const char16_t* wide;
  uint32_t length;
  uint32_t At(uint32_t i) const {
    // The cast to uint8_t keeps bytes from 0x80 up positive: 0xE9 gives 233, a valid index into
    // WinAnsiToUnicode.
    return ansi ? static_cast<uint8_t>(ansi[i]) : static_cast<uint32_t>(wide[i]);
  }
};

// Folds only a to z; accented letters keep their case and so match only themselves.
uint32_t FoldUpper(uint32_t c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

template <typename T>
int32_t CompareCounted(const T* mine, uint32_t myLength, const T* theirs, uint32_t n) {
  // A missing text on either side is unequal, even to another missing one. Length then decides
  // before content, so "b" comes before "aa".
  if (!mine || !theirs) return -1;
  if (myLength != n) return myLength < n ? -1 : 1;
  for (uint32_t i = 0; i < n; ++i) {
    if (mine[i] != theirs[i]) return mine[i] < theirs[i] ? -1 : 1;
  }
  return 0;
}

// Replaces a holder's UTF-16 form with the 8-bit text `narrow` makes of it.
EngineResult Narrow(DualString& s, char* (*narrow)(const char16_t*, uint32_t)) {
  if (!s.wide) return 0;
  // An empty text gets a block of its own, so the form stays set and a null result can only mean
  // failure.
  char* block = s.length ? narrow(s.wide, s.length) : CopyBlock("", 0);
  if (!block) return kOutOfMemory;
  // Only now, as narrow reads s.wide. Free leaves length alone, so the new text must have one byte
  // per UTF-16 unit.
  s.Free();
  s.ansi = block;
  s.pdfDocEncoded = 0;
  return 0;
}

}  // namespace

EngineResult DualString::SetA(const char* text, uint32_t n) {
  // Copied before Free, so text may point into this holder's own block. A null text becomes an
  // empty one, with the form set.
  char* block = CopyBlock(text, text ? n : 0);
  if (!block) return kOutOfMemory;
  Free();
  ansi = block;
  length = text ? n : 0;
  return 0;
}

EngineResult DualString::SetW(const char16_t* text, uint32_t n) {
  char16_t* block = CopyBlock(text, text ? n : 0);
  if (!block) return kOutOfMemory;
  Free();
  wide = block;
  length = text ? n : 0;
  return 0;
}

EngineResult DualString::SetAnsiAsUnicode(const char* text, uint32_t n) {
  // Unlike SetA, this frees first: text must not point into this holder, and a failed allocation
  // leaves it empty.
  Free();
  length = 0;
  if (!text) n = 0;
  auto* block = static_cast<char16_t*>(MemAlloc(sizeof(char16_t) * (static_cast<size_t>(n) + 1)));
  if (!block) return kOutOfMemory;
  for (uint32_t i = 0; i < n; ++i) block[i] = WinAnsiToUnicode[static_cast<uint8_t>(text[i])];
  block[n] = 0;
  wide = block;
  length = n;
  return 0;
}

void DualString::AdoptA(char** block, uint32_t n, uint8_t pdfDoc) {
  Free();
  ansi = *block;
  *block = nullptr;
  length = n;
  pdfDocEncoded = pdfDoc;
}

void DualString::AdoptW(char16_t** block, uint32_t n) {
  Free();
  wide = *block;
  *block = nullptr;
  length = n;
}

void DualString::Adopt(char** ansiBlock, char16_t** wideBlock, uint32_t n, uint8_t pdfDoc) {
  Free();
  ansi = *ansiBlock;
  wide = *wideBlock;
  *ansiBlock = nullptr;
  *wideBlock = nullptr;
  length = n;
  pdfDocEncoded = pdfDoc;
}

void DualString::MoveTo(DualString& other) noexcept {
  // Moving to itself would free the text it is meant to keep.
  if (&other == this) return;
  other.Free();
  other.ansi = ansi;
  other.wide = wide;
  other.length = length;
  other.pdfDocEncoded = pdfDocEncoded;
  ansi = nullptr;
  wide = nullptr;
  length = 0;
  pdfDocEncoded = 0;
}

void DualString::Detach(char** ansiOut, char16_t** wideOut, uint32_t* lengthOut) noexcept {
  *ansiOut = ansi;
  *wideOut = wide;
  *lengthOut = length;
  ansi = nullptr;
  wide = nullptr;
  length = 0;
}

EngineResult DualString::CopyTo(DualString& other) const {
  if (&other == this || IsEmpty()) return 0;
  // SetA and SetW leave the flag alone, so it has to be carried over here.
  other.pdfDocEncoded = pdfDocEncoded;
  return ansi ? other.SetA(ansi, length) : other.SetW(wide, length);
}

EngineResult DualString::CopyToChecked(DualString* other) const {
  return other ? CopyTo(*other) : 0;
}

void DualString::Clear() noexcept {
  Free();
  length = 0;
  pdfDocEncoded = 0;
}

// Leaves length and pdfDocEncoded as they are: the conversions rely on the length surviving, and
// other callers set it themselves.
void DualString::Free() noexcept {
  MemFree(ansi);
  MemFree(wide);
  ansi = nullptr;
  wide = nullptr;
}

EngineResult DualString::ToAnsi() { return Narrow(*this, WToAnsi); }

EngineResult DualString::ToLowBytes() { return Narrow(*this, WToLowBytes); }

EngineResult DualString::ToUnicode() {
  if (!ansi) return 0;
  char16_t* block = length ? AnsiToW(ansi, length) : CopyBlock(u"", 0);
  if (!block) return kOutOfMemory;
  Free();
  wide = block;
  return 0;
}

// Does not look at the flag first: each call maps the bytes again, so call it only while they are
// in PDFDocEncoding.
void DualString::PdfDocToAnsi() noexcept {
  if (ansi) {
    for (uint32_t i = 0; i < length; ++i) {
      ansi[i] = static_cast<char>(PdfDocToWinAnsi[static_cast<uint8_t>(ansi[i])]);
    }
  }
  pdfDocEncoded = 0;
}

void DualString::AnsiToPdfDoc() noexcept {
  // The flag keeps a second write from mapping bytes that are already converted.
  if (pdfDocEncoded || !ansi) return;
  for (uint32_t i = 0; i < length; ++i) {
    ansi[i] = static_cast<char>(WinAnsiToPdfDoc[static_cast<uint8_t>(ansi[i])]);
  }
  pdfDocEncoded = 1;
}

// Compacts in place, dropping spaces and no-break spaces (0xA0). kept never passes i, so no unread
// element is overwritten: "a b c" becomes "abc" with length 3.
void DualString::StripSpaces() noexcept {
  uint32_t kept = 0;
  if (ansi) {
    for (uint32_t i = 0; i < length; ++i) {
      uint8_t c = static_cast<uint8_t>(ansi[i]);
      if (c != 0x20 && c != 0xA0) ansi[kept++] = ansi[i];
    }
    ansi[kept] = 0;
  } else if (wide) {
    for (uint32_t i = 0; i < length; ++i) {
      if (wide[i] != 0x20 && wide[i] != 0xA0) wide[kept++] = wide[i];
    }
    wide[kept] = 0;
  } else {
    return;
  }
  length = kept;
}

// The sign is that of comparing other with this holder; callers test only
// for equality.
int32_t DualString::Compare(const DualString& other) const {
  if (IsEmpty()) return other.length == length ? 0 : -1;
  if (ansi) {
    if (other.ansi || !other.wide) return CompareTextA(other.ansi, ansi);
    return WStrCmpA(other.wide, ansi);
  }
  // WStrCmpA takes the UTF-16 text first, which here is this holder's; the minus restores the sign
  // of other against this.
  if (other.ansi) return -WStrCmpA(wide, other.ansi);
  return CompareTextW(other.wide, wide);
}

int32_t DualString::CompareChecked(const DualString* other) const {
  return other ? Compare(*other) : -1;
}

// Here the sign is that of this holder against text, the reverse of Compare.
int32_t DualString::CompareA(const char* text) const {
  if (ansi) return CompareTextA(ansi, text);
  if (wide) return WStrCmpA(wide, text);
  return -1;
}

int32_t DualString::CompareW(const char16_t* text) const {
  if (wide) return CompareTextW(wide, text);
  // The arguments are swapped to suit WStrCmpA, so the sign is turned back.
  if (ansi && text) return -WStrCmpA(text, ansi);
  return -1;
}

int32_t DualString::CompareBytes(const void* bytes, uint32_t n) const {
  return CompareCounted(reinterpret_cast<const uint8_t*>(ansi), length,
                        static_cast<const uint8_t*>(bytes), n);
}

int32_t DualString::CompareUnits(const char16_t* units, uint32_t n) const {
  return CompareCounted(wide, length, units, n);
}

bool DualString::ContainsNoCase(const DualString& needle) const {
  bool haystackEmpty = IsEmpty() || length == 0;
  // An empty needle is found only in an empty text.
  if (needle.IsEmpty() || needle.length == 0) return haystackEmpty;
  if (haystackEmpty || needle.length > length) return false;
  TextView h{ansi, ansi ? nullptr : wide, length};
  TextView n{needle.ansi, needle.ansi ? nullptr : needle.wide, needle.length};
  // Mixed forms compare characters: 8-bit bytes go through the code page.
  bool bothAnsi = h.ansi && n.ansi;
  // Two 8-bit texts are compared byte by byte without the code page, so both should be in the same
  // encoding.
  auto map = [bothAnsi](const TextView& v, uint32_t i) {
    uint32_t c = v.At(i);
    if (!bothAnsi && v.ansi) c = WinAnsiToUnicode[c];
    return FoldUpper(c);
  };
  // The needle is no longer than the text, so there is at least one start. Looking for "BC" in
  // "abcd" fails at 0 and matches at 1.
  for (uint32_t start = 0; start + n.length <= h.length; ++start) {
    uint32_t i = 0;
    while (i < n.length && map(h, start + i) == map(n, i)) ++i;
    if (i == n.length) return true;
  }
  return false;
}

// Both holders must have the same forms set: an 8-bit text never equals a UTF-16 one, whatever the
// characters. The flag is not compared.
bool DualString::Equals(const DualString& other) const {
  if (length != other.length || !ansi != !other.ansi || !wide != !other.wide) return false;
  if (ansi && std::memcmp(ansi, other.ansi, length) != 0) return false;
  if (wide && std::memcmp(wide, other.wide, sizeof(char16_t) * length) != 0) return false;
  return true;
}

int32_t DualString::WriteRaw(CStream& stream) {
  if (ansi) {
    // Converts the holder's own bytes, which stay in PDFDocEncoding after the write.
    AnsiToPdfDoc();
    return stream.Write(ansi, length);
  }
  if (!wide) return 0;
  // Low byte first whatever the host, as the units lie in memory on the
  // platform the format comes from.
  uint8_t chunk[256];
  int32_t total = 0;
  for (uint32_t i = 0; i < length;) {
    uint32_t n = 0;
    // n grows by two and the chunk size is even, so a unit is never split: 300 units go out as
    // 256, 256 and 88 bytes.
    for (; i < length && n < sizeof chunk; ++i) {
      chunk[n++] = static_cast<uint8_t>(wide[i] & 0xFF);
      chunk[n++] = static_cast<uint8_t>(wide[i] >> 8);
    }
    int32_t r = stream.Write(chunk, n);
    if (r < 0) return r;
    total += r;
  }
  return total;
}

EngineResult DualString::WriteEncrypted(const char* key, uint32_t keyLength, CStream& stream,
                                        CStringWriter& writer, int32_t objectNumber) {
  if (key && keyLength) {
    int32_t r = stream.Write(key, keyLength);
    if (r < 0) return r;
  }
  // UTF-16 is written only when it is the sole form. A holder with neither form goes on below and
  // is written as a string of length 0.
  if (wide && !ansi) return writer.WriteEncryptedStringW(stream, wide, length, objectNumber);
  AnsiToPdfDoc();
  return writer.WriteEncryptedString(stream, reinterpret_cast<const uint8_t*>(ansi),
                                     ansi ? length : 0, objectNumber);
}

EngineResult SetTextIfGiven(std::unique_ptr<DualString>& text, const char* value) {
  if (value == nullptr || *value == 0) return 0;
  // An existing object is reused, so pointers to it stay valid.
  if (!text) text.reset(new (std::nothrow) DualString);
  return text ? text->SetA(value, static_cast<uint32_t>(std::strlen(value))) : kOutOfMemory;
}

EngineResult SetTextIfGiven(std::unique_ptr<DualString>& text, const char16_t* value) {
  if (value == nullptr || *value == 0) return 0;
  if (!text) text.reset(new (std::nothrow) DualString);
  return text ? text->SetW(value, static_cast<uint32_t>(WStrLen(value))) : kOutOfMemory;
}

bool SortsBefore(const DualString* x, const DualString* y) {
  // Two empty texts are each not before the other, as a sort needs of equal elements.
  if (x == nullptr || x->IsEmpty()) return y != nullptr && !y->IsEmpty();
  if (y == nullptr || y->IsEmpty()) return false;
  return y->Compare(*x) < 0;  // Compare orders its argument against this
}

}  // namespace ZADADU
