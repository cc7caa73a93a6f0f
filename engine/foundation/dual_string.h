// DualString: text held as 8-bit (Windows-1252 or PDFDocEncoding) or as
// UTF-16. Normally one form is set; Adopt may set both. The holder owns
// both blocks (MemAlloc blocks, zero-terminated).
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/result.h"

namespace ZADADU {

class CStream;
class CStringWriter;

class DualString {
 public:
  DualString() noexcept = default;
  ~DualString() { Free(); }
  DualString(const DualString&) = delete;
  DualString& operator=(const DualString&) = delete;

  // Copy first, then free both old forms; the flag is not changed.
  // Return 0 or kOutOfMemory (the holder unchanged).
  EngineResult SetA(const char* text, uint32_t n);
  EngineResult SetW(const char16_t* text, uint32_t n);
  // Frees both forms first, then builds the UTF-16 form from Windows-1252.
  EngineResult SetAnsiAsUnicode(const char* text, uint32_t n);
  // Take heap blocks (MemAlloc/malloc) and null the caller's pointers.
  void AdoptA(char** block, uint32_t n, uint8_t pdfDoc);
  void AdoptW(char16_t** block, uint32_t n);
  void Adopt(char** ansiBlock, char16_t** wideBlock, uint32_t n, uint8_t pdfDoc);
  // Hands all fields to other (its forms freed); this holder becomes empty.
  void MoveTo(DualString& other) noexcept;
  // Hands both blocks (the caller frees them) and the length out.
  void Detach(char** ansiOut, char16_t** wideOut, uint32_t* lengthOut) noexcept;
  // Sets other's flag and copies the set form; an empty holder copies
  // nothing. CopyToChecked accepts a null other.
  EngineResult CopyTo(DualString& other) const;
  EngineResult CopyToChecked(DualString* other) const;
  void Clear() noexcept;
  void Free() noexcept;

  // Form conversions; each keeps the holder as it was when allocation fails.
  EngineResult ToAnsi();
  EngineResult ToLowBytes();
  EngineResult ToUnicode();
  void PdfDocToAnsi() noexcept;
  void AnsiToPdfDoc() noexcept;
  void StripSpaces() noexcept;

  // Three-way comparisons (-1, 0, 1); see the .cpp for the rules.
  int32_t Compare(const DualString& other) const;
  int32_t CompareChecked(const DualString* other) const;
  int32_t CompareA(const char* text) const;
  int32_t CompareW(const char16_t* text) const;
  int32_t CompareBytes(const void* bytes, uint32_t n) const;
  int32_t CompareUnits(const char16_t* units, uint32_t n) const;
  bool ContainsNoCase(const DualString& needle) const;
  bool Equals(const DualString& other) const;

  // The 8-bit form (as PDFDocEncoding) or the UTF-16 units, low byte first.
  int32_t WriteRaw(CStream& stream);
  // The key as it is, then the text as one PDF string through the writer.
  EngineResult WriteEncrypted(const char* key, uint32_t keyLength, CStream& stream,
                              CStringWriter& writer, int32_t objectNumber);

  bool IsEmpty() const noexcept { return !ansi && !wide; }

  char* ansi = nullptr;
  char16_t* wide = nullptr;
  uint32_t length = 0;
  uint8_t pdfDocEncoded = 0;
};

// Sets text (made when missing) to a caller's zero-terminated text; null
// or empty text leaves it as it is. 0 or kOutOfMemory.
EngineResult SetTextIfGiven(std::unique_ptr<DualString>& text, const char* value);
EngineResult SetTextIfGiven(std::unique_ptr<DualString>& text, const char16_t* value);

// Ascending text order for sorts; empty or missing texts come first.
bool SortsBefore(const DualString* x, const DualString* y);

}  // namespace ZADADU
