// CPDF: fonts repaired for output that must carry every font's program:
// imported TrueType fonts whose embedded program is damaged, and standard
// fonts, take the program of an installed face.
#include <cstring>
#include <string>

#include "document/pdf.h"
#include "fonts/font.h"
#include "fonts/font_errors.h"
#include "fonts/font_manager.h"
#include "fonts/imported_font.h"
#include "foundation/error_codes.h"
#include "foundation/font_style_name.h"

namespace ZADADU {

namespace {

constexpr EngineResult kDamagedFontNotFound = MakeError(kErrFatal, 339);
constexpr EngineResult kNonEmbeddedFont = MakeError(kErrFatal, 308);
constexpr EngineResult kCancelled = MakeError(kErrWarning, 216);

// Whether the embedded TrueType program of an imported font loads; a
// missing name table and lack of memory do not make it damaged.
EngineResult ProbeProgram(const FontFileImport& file, int32_t codePage) {
  CFont probe;
  if (file.data.size() > UINT32_MAX) return kErrTrueTypeRead;
  if (const EngineResult r = probe.SetProgramBytes(file.data.data(), static_cast<uint32_t>(file.data.size())); r < 0)
    return r;
  return probe.LoadTrueTypeFromBuffer(0, 0, false, codePage);
}

}  // namespace

EngineResult CPDF::CheckAndRepairFonts() {
  constexpr const char* kOp = "CheckAndRepairFonts";
  int32_t replaced = 0;
  for (ForeignList<CFont>* list : {&fonts, &formFonts}) {
    for (int32_t i = 0; i < list->GetCount(); ++i) {
      CFont& font = *(*list)[i];
      const ImportedFontRecord* r = font.GetImported();
      if (r == nullptr || r->fontType != 1 || !font.header.InUse() || r->descriptor == nullptr) continue;
      const FontFileImport* file = r->descriptor->fontFile.get();
      if (file == nullptr || file->fileKey != 1 || file->data.empty()) continue;
      const EngineResult probe = ProbeProgram(*file, font.ImportedCodePage());
      if (probe == kOutOfMemory) return ReportError(probe, kOp);
      if (probe >= 0 || probe == kErrNoName) continue;

      // Damaged: the installed face of the name, by its PostScript name or
      // as a family in the font's style (the other style when need be).
      char base[65];
      uint32_t nameStyle = 0;
      ParseFontStyleName(r->baseFont.c_str(), static_cast<uint32_t>(r->baseFont.size()), base, &nameStyle);
      const int32_t style = font.ImportedStyle() | static_cast<int32_t>(nameStyle);
      const FontRecord* face = fontManager->FindFaceRecord(base, style, 1);
      if (face == nullptr) face = fontManager->FindFaceOrAlias(base, style);
      if (face == nullptr) return ReportError(kDamagedFontNotFound, kOp, base);
      if (const EngineResult e = ReportedLoadProgramInto(font, FaceLoader(face, style, font.ImportedCodePage()), kOp);
          e < 0)
        return e;
      font.MarkUsed();
      replaced = 1;
    }
  }
  return replaced;
}

EngineResult CPDF::ReplaceStandardFont(CFont* font, const FontSupplier& supply) {
  const ImportedFontRecord* r = font != nullptr ? font->GetImported() : nullptr;
  const int32_t index = font == nullptr ? -1 : r != nullptr ? (r->standard ? r->GetStdFontIndex() : -1)
                                                            : font->GetStandardIndex();
  if (index < 0 || index > 13) return kUnknownFailure;
  static const char* const kFamilies[] = {"Courier", "Helvetica", "Times"};
  static const int32_t kStyles[] = {0, 2, 1, 3};  // regular, bold, italic, bold italic
  const bool symbolic = index > 11;
  const int32_t style = symbolic ? 0 : kStyles[index % 4];
  const int32_t codePage = symbolic ? 22 : r != nullptr ? font->ImportedCodePage() : font->GetCodePage();
  const FontRecord* face = symbolic ? fontManager->FindFaceRecord(index == 12 ? "Symbol" : "ZapfDingbats", 0, 1)
                                    : fontManager->FindFaceOrAlias(kFamilies[index / 4], style);
  if (face != nullptr) return LoadProgramInto(*font, FaceLoader(face, style, codePage));
  int32_t answer = 0;
  if (supply) {
    try {
      answer = supply(*font, style);
    } catch (const CDrvException& e) {
      return e.Code();
    }
  }
  // The supplier gave a program when the font is neither imported nor
  // standard any more.
  if (font->GetImported() == nullptr && !font->IsStandardFont()) return 0;
  return answer < 0 ? kCancelled : kNonEmbeddedFont;
}

}  // namespace ZADADU
