// Writers of colour spaces and functions in the writing pass: each object
// once, guarded by its written bit.
#include <cstring>

#include "document/pdf.h"
#include "foundation/error_codes.h"
#include "foundation/format.h"
#include "output/page.h"

namespace ZADADU {

// Writes colour spaces and functions as objects of the output file and turns packed colours into
// operands and operators. The written bit is set before the object is written, so a space or
// function reached by several routes appears once and later calls return 0. Negative results are
// errors and end the work at once. The formatting methods all fill the document's one textBuffer,
// so each text must be used before the next is formatted.
EngineResult CPDF::WriteColorSpace(CColorSpace* space) {
  if (space == nullptr || space->header.TestAndSetWritten()) return 0;
  return space->WriteObject(*this, *outputStream);
}

EngineResult CPDF::WriteFunction(CPDFFunction* function) {
  if (function == nullptr || function->id.TestAndSetWritten()) return 0;
  const int32_t number = function->id.Number();
  EngineResult r = BeginObject(number);
  if (r < 0) return r;
  if ((r = function->Write(*outputStream)) < 0) return r;
  // Types 0 and 4 carry their data as a stream, which has to follow the dictionary directly. A
  // stitching function instead needs its parts, written after it through this same method, so a
  // part shared by two parents is written once.
  switch (function->GetFunctionType()) {
    case 0:
    case 4:
      r = WriteEncryptedStream(function->GetStream(), number);
      return r < 0 ? r : 0;
    case 3:
      for (CPDFFunction* sub : static_cast<CStitchingFunction*>(function)->functions)
        if ((r = WriteFunction(sub)) < 0) return r;
      return 0;
    default:
      return 0;
  }
}

EngineResult CPDF::WritePageColorSpaces() {
  CPage* page = openPage;
  if (page == nullptr || !page->UsesColorSpaces()) return 0;
  const EngineResult r = page->VisitResourcesOfKind<CColorSpace>(
      kResColorSpace, [&](CColorSpace* space) { return WriteColorSpace(space); });
  // Asks the stream for its error as well, so a write that failed without stopping the visit is
  // still reported.
  return r < 0 ? r : outputStream->GetError();
}

// ---- Packed colours in fields, annotations and templates ----

namespace {

double Channel(uint32_t color, int shift) { return (color >> shift & 0xFF) / 255.0; }

}  // namespace

// kind is both input and output: black and white shrink to one gray operand and set it to 2, so
// the caller must choose the operator afterwards. Returns the length of the text.
int32_t CPDF::FormatColorComponents(uint32_t color, int32_t* kind) {
  char* end = textBuffer + sizeof textBuffer - 1;
  if (*kind == 0) {
    // Drops the unused top byte, so that 0xFF000000 still counts as black.
    color &= 0xFFFFFF;
    if (color == 0xFFFFFF || color == 0) {
      *kind = 2;
      return FormatText(textBuffer, end, color == 0 ? "0" : "1");
    }
    return FormatText(textBuffer, end, "%f %f %f", Channel(color, 0), Channel(color, 8), Channel(color, 16));
  }
  if (*kind == 1) {
    // CMYK runs the other way from RGB: no ink at all is white, "1", and full black ink is "0"
    // whatever the other inks, as in 0x804020FF.
    if (color == 0 || (color & 0xFF) == 0xFF) {
      *kind = 2;
      return FormatText(textBuffer, end, color == 0 ? "1" : "0");
    }
    return FormatText(textBuffer, end, "%f %f %f %f", Channel(color, 24), Channel(color, 16), Channel(color, 8),
                      Channel(color, 0));
  }
  return FormatText(textBuffer, end, "%f", Channel(color, 0));
}

// Keeps the given kind, so the number of components always matches it; black in RGB stays three
// zeros. An unknown kind leaves an empty text.
int32_t CPDF::FormatColorArray(uint32_t color, int32_t kind) {
  char* end = textBuffer + sizeof textBuffer - 1;
  switch (kind) {
    case 0: return FormatText(textBuffer, end, "%f %f %f", Channel(color, 0), Channel(color, 8), Channel(color, 16));
    case 1:
      return FormatText(textBuffer, end, "%f %f %f %f", Channel(color, 24), Channel(color, 16), Channel(color, 8),
                        Channel(color, 0));
    case 2: return FormatText(textBuffer, end, "%f", Channel(color, 0));
    default:
      textBuffer[0] = 0;
      return 0;
  }
}

namespace {

int32_t WriteColor(CPDF& d, CStream& stream, uint32_t color, int32_t kind, bool fill, bool newLine) {
  // Must run before the suffix is picked, as it may change kind. White 0xFFFFFF of kind 0 gives
  // "1" and kind 2, so a fill ends up as "1 g".
  const int32_t length = d.FormatColorComponents(color, &kind);
  static const char* const kSuffix[2][3][2] = {{{" K", " k"}, {" G", " g"}, {" RG", " rg"}},
                                               {{" K\n", " k\n"}, {" G\n", " g\n"}, {" RG\n", " rg\n"}}};
  const int which = kind == 1 ? 0 : kind == 2 ? 1 : 2;
  const char* suffix = kSuffix[newLine ? 1 : 0][which][fill ? 1 : 0];
  stream.Write(d.textBuffer, static_cast<uint32_t>(length));
  return stream.Write(suffix, static_cast<uint32_t>(std::strlen(suffix)));
}

}  // namespace

int32_t CPDF::WriteColorOperatorsNL(CStream& stream, uint32_t color, int32_t kind, bool fill) {
  return WriteColor(*this, stream, color, kind, fill, true);
}

int32_t CPDF::WriteColorOperators(CStream& stream, uint32_t color, int32_t kind, bool fill) {
  return WriteColor(*this, stream, color, kind, fill, false);
}

// Fails without an open page. Any result that is not negative is reduced to 0.
EngineResult CPDF::WriteStrokeFillColorNL(uint32_t color, bool fill) {
  if (openPage == nullptr) return ReportError(kNoOpenPage, "WriteStrokeFillColorNL");
  const int32_t r = WriteColorOperatorsNL(openPage->content, color, gstate.fillColor.kind, fill);
  return r < 0 ? r : 0;
}

}  // namespace ZADADU
