// CPDF: a font of an imported page takes the program of a system font or
// of a font file; the page's content keeps its codes, which now show the
// new program's glyphs at the imported widths.
#include <bitset>
#include <functional>
#include <string>

#include "document/pdf.h"
#include "fonts/font.h"
#include "fonts/font_errors.h"
#include "fonts/font_manager.h"
#include "fonts/imported_font.h"
#include "foundation/error_codes.h"

namespace ZADADU {

namespace {

constexpr EngineResult kNotEmbeddable = MakeError(kErrFont, 340);
// A program whose text is written in two-byte codes (OpenType with CFF
// outlines) cannot show a simple font's one-byte codes.
constexpr EngineResult kMultiByteProgram = MakeError(kErrFont, 333);
// "%s: Missing glyph or glyph index 0 used!"
constexpr EngineResult kFaceLacksGlyph = MakeError(kErrFont, 309);

// Whether font is one of the document's imported simple fonts, or a
// standard font without program (the importer takes imported Helvetica,
// Symbol and the like as such).
bool IsReplaceable(const CPDF& d, const CFont* font) {
  bool listed = false;
  for (const CFont* f : d.fonts) listed = listed || f == font;
  for (const CFont* f : d.formFonts) listed = listed || f == font;
  if (!listed) return false;
  if (font->GetImported() == nullptr) return font->IsStandardFont();
  const int32_t type = font->GetImported()->fontType;
  return type == 0 || type == 1 || type == 3;
}

}  // namespace

std::function<EngineResult(CFont&)> CPDF::FaceLoader(const FontRecord* record, int32_t style, int32_t codePage) {
  const int32_t charsetMode = fontManager->charsetMode;
  return [=](CFont& f) {
    return record->recordKind == kFontRecordTrueType || record->recordKind == kFontRecordCollection
               ? f.LoadTrueTypeFile(charsetMode, record, style, true, codePage)
               : f.LoadType1File(charsetMode, record, style, true, codePage);
  };
}

EngineResult CPDF::LoadProgramInto(CFont& font, const std::function<EngineResult(CFont&)>& load,
                                   std::string* refusedFace) {
  {
    CFont probe;
    if (const EngineResult r = load(probe); r < 0) return r;
    if (probe.IsMultiByte() && !font.IsMultiByte()) return kMultiByteProgram;
    if (probe.GetFlags() & kFontNoEmbedding) {
      if (refusedFace != nullptr) *refusedFace = probe.GetFontName();
      return kNotEmbeddable;
    }
  }
  // A face lacking a glyph the file's own program drew would show a box in
  // its place: refused, the font left as it was. It is tried on a probe
  // first, as taking a program cannot be undone.
  if (const std::bitset<256> drawn = font.CodesTheFileDraws(); drawn.any()) {
    CFont probe;
    probe.SetImported(font.GetImported());
    if (const EngineResult r = probe.TakeProgram(load); r < 0) return r;
    if ((probe.CodesWithoutGlyph() & drawn).any()) return kFaceLacksGlyph;
  }
  if (const EngineResult r = font.TakeProgram(load); r < 0) return r;
  fontManager->RegisterFont(&font, -1, 1, font.GetStyle());
  flags.fontsPrepared = false;
  return 0;
}

EngineResult CPDF::ReportedLoadProgramInto(CFont& font, const std::function<EngineResult(CFont&)>& load,
                                           const char* operation) {
  std::string refused;
  const EngineResult r = LoadProgramInto(font, load, &refused);
  if (r >= 0) return r;
  return refused.empty() ? ReportError(r, operation) : ReportError(r, operation, refused.c_str());
}

template <class Char>
EngineResult CPDF::ReplaceFontOf(CFont* font, const Char* name, int32_t style, int32_t nameMode) {
  constexpr const char* kOp = "ReplaceFont";
  if (font == nullptr) return ReportError(kNullPointer, kOp);
  if (!IsReplaceable(*this, font)) return ReportError(MakeError(kErrArgument, 140), kOp);
  if (name == nullptr || *name == 0) return ReportError(kFontNotFound, kOp);
  const int32_t codePage = font->ImportedCodePage();
  const FontRecord* record = fontManager->FindFaceRecord(name, style, nameMode == 0 ? 1 : 0);
  if (record == nullptr) return ReportError(kFontNotFound, kOp);
  return ReportedLoadProgramInto(*font, FaceLoader(record, style, codePage), kOp);
}

template <class Char>
EngineResult CPDF::ReplaceFontExOf(CFont* font, const Char* path, bool embed) {
  constexpr const char* kOp = "ReplaceFontEx";
  if (font == nullptr) return ReportError(kNullPointer, kOp);
  if (!IsReplaceable(*this, font)) return ReportError(MakeError(kErrArgument, 140), kOp);
  const int32_t codePage = font->ImportedCodePage();
  const int32_t style = font->ImportedStyle();
  return ReportedLoadProgramInto(*font, [&](CFont& f) -> EngineResult {
    CStream file;
    if (!OpenForReading(file, path)) return kCannotOpenFile;
    return f.LoadFromStream(&file, 0, style, embed, codePage);
  }, kOp);
}

EngineResult CPDF::ReplaceFontA(CFont* font, const char* name, int32_t style, int32_t nameMode) {
  return ReplaceFontOf(font, name, style, nameMode);
}
EngineResult CPDF::ReplaceFontW(CFont* font, const char16_t* name, int32_t style, int32_t nameMode) {
  return ReplaceFontOf(font, name, style, nameMode);
}
EngineResult CPDF::ReplaceFontExA(CFont* font, const char* path, bool embed) { return ReplaceFontExOf(font, path, embed); }
EngineResult CPDF::ReplaceFontExW(CFont* font, const char16_t* path, bool embed) {
  return ReplaceFontExOf(font, path, embed);
}

}  // namespace ZADADU
