// The font step of the conformance check: every font the document writes
// must carry its program. Imported simple fonts have theirs made
// consistent with the font (TrueType programs become the document's own,
// Type 1 and CFF programs list their glyphs) or take an installed face of
// their name; fonts of the engine switch embedding on; standard fonts take
// the program of an installed face.
#include <string>

#include "document/caller_exception.h"
#include "document/imported_objects.h"
#include "document/pdf.h"
#include "document/raw_object_edit.h"
#include "fonts/font.h"
#include "fonts/font_manager.h"
#include "fonts/imported_font.h"
#include "foundation/error_codes.h"

namespace ZADADU {

namespace {

constexpr EngineResult kNotEmbedded = MakeError(kErrFatal, 308);
constexpr EngineResult kOpenTypeFont = MakeError(kErrFatal, 333);

constexpr int32_t kKeepStandardFonts = 0x10000000;

// "ABCDEF+Name" names the subset of Name.
std::string WithoutSubsetTag(const std::string& name) { return name.substr(SubsetTagLength(name)); }

// The family part of a PostScript name such as "Arial,Bold" or "Arial-BoldMT".
std::string FamilyOf(const std::string& name) { return name.substr(0, name.find_first_of(",-")); }

// The style the font callback is told: 1 bold, 2 italic, 3 both, 0 regular.
int32_t CallbackStyle(uint32_t descriptorFlags) {
  return ((descriptorFlags & kDescForceBold) ? 1 : 0) | ((descriptorFlags & kDescItalic) ? 2 : 0);
}

// The engine's style (1 italic, 2 bold) as the font callback is told it.
int32_t CallbackStyleOf(int32_t style) { return ((style & 2) ? 1 : 0) | ((style & 1) ? 2 : 0); }

// The glyph names of a Type 1 or CFF program become the /CharSet of the
// font's stored descriptor, replacing one it had; a descriptor without one
// gets it when the font is a subset.
EngineResult SetCharSet(const ImportedFontRecord& record, const std::string& names) {
  const auto* stored = dynamic_cast<const ImportedFont*>(&record);
  RawObject* descriptor =
      stored != nullptr && stored->dict != nullptr ? FindRawReference(*stored->dict, "/FontDescriptor") : nullptr;
  if (descriptor == nullptr) return 0;
  const bool subset = SubsetTagLength(record.baseFont) != 0 || SubsetTagLength(record.descriptor->fontName) != 0;
  if (!subset && !HasRawKey(*descriptor, "/CharSet")) return 0;
  return SetRawKeyString(*descriptor, "/CharSet", reinterpret_cast<const uint8_t*>(names.data()),
                         static_cast<uint32_t>(names.size()));
}

// A simple font's embedded program made consistent with the font: a
// TrueType program becomes the font's own (its cmap first reduced to the
// one subtable the encoding needs, unless differences name the glyphs); a
// Type 1 or CFF program is read and its glyphs listed in /CharSet.
EngineResult RepairSimpleProgram(CFont* font, const ImportedFontRecord& record, const FontFileImport& file) {
  if (file.subtype == 2) return kOpenTypeFont;
  if (record.fontType == 1 && file.fileKey == 1) {
    if (record.encoding != nullptr && record.encoding->HasDifferences()) return font->LoadImportedProgram();
    if (const EngineResult r = font->AssembleTrueTypeProgram(); r < 0) return r;
    return font->LoadImportedTrueType();
  }
  if (record.fontType != 3 && record.fontType != 0) return 0;
  std::string names;
  EngineResult r = 0;
  if (file.fileKey == 0)
    r = font->ConvertImportedType1(&names);
  else if (file.fileKey == 2 && file.subtype == 0)
    r = font->ConvertImportedCFF(&names);
  else
    return 0;
  return r < 0 ? r : SetCharSet(record, names);
}

}  // namespace

EngineResult CPDF::CheckFontConformance(CFont* font, ConformanceRun& run) {
  const ImportedFontRecord* record = font->GetImported();
  // A font of the engine embeds its program unless its licence forbids it.
  if (record == nullptr) return font->IsEmbedded() ? 0 : font->EnableEmbedding();
  if (record->fontType == 4) return 0;  // Type 3 glyphs are content
  if (record->fontType == 2) return CheckCIDFontConformance(font);
  const FontFileImport* file = record->descriptor != nullptr ? record->descriptor->fontFile.get() : nullptr;
  if (file != nullptr) return RepairSimpleProgram(font, *record, *file);
  // A simple font without program takes the installed face of its name.
  const std::string name = WithoutSubsetTag(record->baseFont);
  const std::string family = FamilyOf(name);
  const int32_t style = font->ImportedStyle();
  const FontRecord* face = fontManager->FindFaceRecord(name.c_str(), style, 1);
  if (face == nullptr && !family.empty()) face = fontManager->FindFaceRecord(family.c_str(), style, 0);
  if (face != nullptr) return LoadProgramInto(*font, FaceLoader(face, style, font->ImportedCodePage()));
  if (run.onFont == nullptr) return kNotEmbedded;
  const uint32_t descriptorFlags = record->descriptor != nullptr ? record->descriptor->flags : 0;
  const int32_t answer = CallCaller([&] {
    return run.onFont(run.userData, reinterpret_cast<::ZiziFont*>(font), name.c_str(),
                      CallbackStyle(descriptorFlags), record->fontType, descriptorFlags);
  });
  if (!outputStream) return lastError;
  return answer < 0 || font->GetImported() != nullptr ? kNotEmbedded : 0;
}

CPDF::FontSupplier CPDF::StandardFontSupplier(ConformanceRun& run) {
  return [this, &run](CFont& font, int32_t style) {
    const ImportedFontRecord* record = font.GetImported();
    const std::string name = record != nullptr ? WithoutSubsetTag(record->baseFont) : font.GetFontName();
    const int32_t type = record != nullptr ? record->fontType : 3;
    const uint32_t descriptorFlags = record != nullptr && record->descriptor != nullptr ? record->descriptor->flags : 0;
    const int32_t answer = CallCaller([&] {
      return run.onFont(run.userData, reinterpret_cast<::ZiziFont*>(&font), name.c_str(), CallbackStyleOf(style),
                        type, descriptorFlags);
    });
    // The callback freed the document: the font is gone with it.
    if (!outputStream) throw CDrvException(lastError < 0 ? lastError : kNotEmbedded);
    return answer;
  };
}

EngineResult CPDF::CheckFontsConformance(ConformanceRun& run) {
  // The form's default fonts are written only with a form.
  bool formInUse = false;
  for (const CField* field : acroForm.fields) formInUse = formInUse || (field != nullptr && field->InUse());
  for (ForeignList<CFont>* list : {&fonts, &formFonts}) {
    if (list == &formFonts && !formInUse) continue;
    for (int32_t i = 0; i < list->GetCount(); ++i) {
      CFont* font = (*list)[i];
      if (font == nullptr) continue;
      EngineResult r = 0;
      try {
        const ImportedFontRecord* record = font->GetImported();
        const bool standard = record != nullptr ? record->standard : font->IsStandardFont();
        if (!standard) {
          r = CheckFontConformance(font, run);
        } else if (!(run.options & kKeepStandardFonts)) {
          r = ReplaceStandardFont(font, run.onFont != nullptr ? StandardFontSupplier(run) : nullptr);
        }
      } catch (const CDrvException& e) {
        r = e.Code();
      }
      if (r < 0) return RefuseConformance(r, font->GetFontName());
    }
  }
  return 0;
}

}  // namespace ZADADU
