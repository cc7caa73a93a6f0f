// The writing pass of a document: the header, the reserved front
// cross-reference area that is filled in last, the objects, the main
// cross-reference section and both trailers. Structure lines end in CR;
// cross-reference entries are 20 bytes ending in CR LF.
#pragma once

#include <cstdint>

#include "foundation/result.h"
#include "foundation/value_array.h"

namespace ZADADU {

// "%s: Error writing file!": the output could not be written or closed.
constexpr EngineResult kErrorWritingFile = MakeError(kErrFatal, 399);
// "%s: PDF file contains less objects than expected!"
constexpr EngineResult kFewerObjects = MakeError(kErrFatal, 196);
// "%s: Operation canceled by user!"
constexpr EngineResult kCanceledByUser = MakeError(kErrWarning, 216);

// One written object: its number and the offset of "N 0 obj".
struct XrefEntry {
  int32_t number;
  int32_t offset;
};

// What one writing pass remembers between its steps.
struct FileWriterState {
  CValueArray<XrefEntry> xref{10};
  uint32_t frontXrefEnd = 0;     // first byte after "xref\r%d %d\r": the reserved area
  uint32_t frontTrailerPos = 0;  // where the front trailer goes
  uint32_t reservedEnd = 0;      // first byte after the reserved area
  int32_t frontEntries = 0;      // F + 1 once the front entries are written

  void Reset() noexcept {
    xref.FreeData();
    frontXrefEnd = frontTrailerPos = reservedEnd = 0;
    frontEntries = 0;
  }
};

// The 20-byte cross-reference entry of an object at offset (10 digits).
void FormatXrefEntry(char entry[20], uint32_t offset) noexcept;

class CPDF;
class CPage;

// Makes an object the document's open one while it is written, and gives
// the one before back afterwards.
class OpenObjectScope {
 public:
  OpenObjectScope(CPDF& document, CPage* object) noexcept;
  ~OpenObjectScope();
  OpenObjectScope(const OpenObjectScope&) = delete;
  OpenObjectScope& operator=(const OpenObjectScope&) = delete;
  void Open(CPage* object) noexcept;

 private:
  CPDF& document_;
  CPage* saved_;
};

// Everything between opening and closing the output: the header, the
// numbering pass, the objects, both sections and trailers. Throws
// CDrvException with the failing step's code.
void RunWritingPass(CPDF& document);

// The header's version digit for a PDFVersion setting (0-14).
int32_t HeaderVersionDigit(int32_t pdfVersion) noexcept;

}  // namespace ZADADU
