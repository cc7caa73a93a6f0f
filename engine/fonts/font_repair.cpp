// CFont: an imported TrueType font's embedded program made the font's own.
#include "fonts/font.h"
#include "fonts/font_errors.h"
#include "fonts/program_repair.h"

namespace ZADADU {

namespace {

FontFileImport* TrueTypeProgram(ImportedFontRecord* record) {
  if (record == nullptr || record->fontType != 1 || record->descriptor == nullptr) return nullptr;
  FontFileImport* file = record->descriptor->fontFile.get();
  return file != nullptr && file->fileKey == 1 ? file : nullptr;
}

}  // namespace

EngineResult CFont::AssembleTrueTypeProgram() {
  FontFileImport* file = TrueTypeProgram(imported_);
  if (file == nullptr) return kErrProgramUnknown;
  const bool macRoman = imported_->encoding != nullptr && imported_->encoding->baseEncoding == 1;
  bool symbolic = false;
  return ZADADU::AssembleTrueTypeProgram(file->data, macRoman, imported_->lastChar, &symbolic);
}

EngineResult CFont::LoadImportedTrueType() {
  const FontFileImport* file = TrueTypeProgram(imported_);
  if (file == nullptr || file->data.empty()) return kErrProgramUnknown;
  if (file->data.size() > UINT32_MAX) return kErrInvalidEmbeddedFont;
  const int32_t style = ImportedStyle(), codePage = ImportedCodePage();
  // The file's own bytes: the font is loaded from them before the record
  // that holds them is let go.
  const std::vector<uint8_t> program = file->data;
  return TakeProgram([&](CFont& f) {
    if (const EngineResult r = f.SetProgramBytes(program.data(), static_cast<uint32_t>(program.size())); r < 0)
      return r;
    return f.LoadTrueTypeFromBuffer(0, style, true, codePage);
  });
}

}  // namespace ZADADU
