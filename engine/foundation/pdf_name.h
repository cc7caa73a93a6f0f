// PDFName: one PDF name with a flag for where it came from, because names
// from the application, from the engine and from imported files are
// written back by different rules.
#pragma once

#include <cstdint>

#include "foundation/result.h"

namespace ZADADU {

class CStream;

class PDFName {
 public:
  static constexpr uint32_t kLengthMask = 0x3FFFFFFF;
  static constexpr uint32_t kFromFile = 0x40000000;  // raw bytes read from a PDF
  static constexpr uint32_t kToPdfDoc = 0x80000000;  // Windows-1252 written as PDFDocEncoding

  PDFName() noexcept = default;
  ~PDFName() { Free(); }
  PDFName(const PDFName&) = delete;
  PDFName& operator=(const PDFName&) = delete;

  // Stores the text with exactly one leading '/'; n = 0 empties the name.
  // Returns 0 or kOutOfMemory (the old name kept).
  EngineResult Set(const char* text, uint32_t n, bool toPdfDoc);
  // Reads a name token from [start, end) (one leading '/' skipped while
  // scanning); '#' and two hex digits give their byte. Returns the stored
  // length minus one, or kNullString for an empty token (name unchanged).
  EngineResult Parse(const uint8_t* start, const uint8_t* end, const uint8_t** cursor);
  EngineResult CopyTo(PDFName& other) const;
  void Free() noexcept;

  // '/' and the name by its kind's rule; "/Null" for the empty name.
  // Returns the bytes written or the stream's error.
  int32_t Write(CStream& stream) const;
  int32_t WriteOrNull(CStream& stream) const { return Write(stream); }
  // The key as it is, then the name.
  int32_t WriteKeyed(const char* key, CStream& stream) const;

  uint32_t Length() const noexcept { return lengthAndFlags & kLengthMask; }
  bool IsEmpty() const noexcept { return lengthAndFlags == 0; }

  uint32_t lengthAndFlags = 0;
  char* text = nullptr;
};

}  // namespace ZADADU
