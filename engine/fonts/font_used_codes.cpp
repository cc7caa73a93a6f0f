// The codes content shows in a font, checked and entered for embedding.
#include <cmath>
#include <new>

#include "fonts/cff_parser.h"
#include "fonts/font.h"
#include "fonts/font_errors.h"
#include "fonts/glyph_map.h"
#include "fonts/glyph_names.h"
#include "fonts/imported_program.h"

namespace ZADADU {

namespace {

// Flag word bit 14: the font collects the codes content shows.
constexpr uint32_t kCollectCodes = 1u << 14;
// "%s: Missing glyph or glyph index 0 used!"
constexpr EngineResult kGlyphMissing = MakeError(kErrFatal, 309);

bool IsIdentityCMap(const CMapHolder* encoding) {
  return encoding != nullptr && encoding->cmap == nullptr &&
         (encoding->cmapName == "Identity-H" || encoding->cmapName == "Identity-V");
}

bool IsVertical(const CMapHolder* encoding) { return encoding != nullptr && encoding->IsVertical(); }

// The CIDs of the codes (read by codes): each must have a glyph in the
// program, drawn as wide as /W says (horizontal writing), and is marked in
// the CIDSet bits.
EngineResult CheckCIDCodes(CIDFontImport& cid, CImportedProgram& program, bool vertical, const CMapCodes& codes,
                           const uint8_t* bytes, int32_t length) {
  if (const EngineResult r = cid.BuildWidths(); r < 0) return r;
  const bool cff = cid.kind == 0 && program.IsCFF();
  if (!cff && !(cid.kind == 1 && program.IsTrueType())) return 0;
  EngineResult result = 0;
  codes.ForEachCode(bytes, length, [&](uint32_t, uint32_t code) {
    if (result < 0) return;
    double width = 0;
    if (cff) {
      const CFFGlyph* glyph = program.CffGlyph(code);
      if (glyph == nullptr || glyph->glyph == 0) {
        result = kGlyphMissing;
        return;
      }
      width = glyph->width;
    } else {
      uint32_t glyph = code;
      if (cid.hasCidToGidMap) glyph = code < cid.cidToGid.size() ? cid.cidToGid[code] : 0;
      if (glyph == 0 || glyph >= program.GlyphCount()) {
        result = kGlyphMissing;
        return;
      }
      width = program.AdvanceWidth(glyph);
    }
    if (!vertical && std::fabs(width - cid.CodeWidth(code)) > 1)
      result = kErrInconsistentWidths;
    else
      result = cid.SetCIDSetBit(code);
  });
  return result;
}

// The glyph a simple font's code selects in a name-keyed CFF program: by
// the name the differences give it, else by the program's own encoding
// when the font keeps to it, else by the base encoding's name.
uint16_t CffGlyphOfCode(CImportedProgram& program, const ImportedFontRecord& record, uint8_t code, uint16_t unicode,
                        bool symbolic) {
  const ImportedEncoding* encoding = record.encoding;
  if (const std::string* name = encoding != nullptr ? encoding->DifferenceName(code) : nullptr)
    return program.CffGlyphByName(*name);
  const bool builtIn = encoding == nullptr || encoding->baseEncoding == 3;
  if (builtIn || symbolic)
    if (const uint16_t glyph = program.CffGlyphOfCode(code); glyph != 0) return glyph;
  const char* name = builtIn ? StandardEncodingName(code) : UnicodeToGlyphName(unicode);
  return name != nullptr ? program.CffGlyphByName(name) : 0;
}

}  // namespace

EngineResult CFont::AddUsedCodes(const uint8_t* bytes, int32_t length) {
  if (bytes == nullptr || length <= 0) return 0;
  if (imported_ != nullptr) return AddImportedCodes(bytes, length);
  // A code whose glyph the file's program had and the rebuilt one lost.
  if (lostCodes_.any())
    for (int32_t i = 0; i < length; ++i)
      if (lostCodes_[bytes[i]]) return kGlyphMissing;
  // Engine fonts only while they collect codes.
  if (!(flags_ & kCollectCodes) || glyphMap_ == nullptr) return 0;
  for (int32_t i = 0; i < length; ++i) {
    const uint8_t code = bytes[i];
    // A code entered without a glyph (a face that lacks its character)
    // would show the program's .notdef.
    if (const GlyphRecord* record = glyphMap_->FindByCode(code); record != nullptr) {
      if (LacksGlyph(*record)) return kGlyphMissing;
      continue;
    }
    const uint32_t unicode = metrics_.Symbolic ? 0xF000u + code : codeToUnicode_[code];
    const uint16_t glyph = glyphMap_->LookupGlyph(unicode);
    if (glyph == 0) return kGlyphMissing;
    if (code < 32) metrics_.FirstChar = 0;
    else if (code < metrics_.FirstChar) metrics_.FirstChar = code;
    if (code > metrics_.LastChar) metrics_.LastChar = code;
    glyphMap_->AddRecord(unicode, glyph, static_cast<uint16_t>(glyphMap_->GetGlyphWidth(glyph)), code);
  }
  return 0;
}

bool CFont::ReadsCIDCodes() {
  if (imported_ == nullptr || imported_->fontType != 2 || imported_->descendant == nullptr) return false;
  const CMapHolder* encoding = imported_->encodingPart.get();
  if (IsIdentityCMap(encoding)) return true;
  if (encoding == nullptr || encoding->cmap == nullptr) return false;
  return LoadEncodingTables() >= 0 && tables_ != nullptr && tables_->cmapCodes->KnowsCIDs();
}

// Imported fonts are checked against the TrueType or CFF program they
// embed; fonts without one, Type 1 programs and Type 3 glyphs are not.
EngineResult CFont::AddImportedCodes(const uint8_t* bytes, int32_t length) {
  ImportedFontRecord& record = *imported_;
  CIDFontImport* cid = record.fontType == 2 ? record.descendant : nullptr;
  if (record.fontType == 2 && !ReadsCIDCodes()) return 0;
  const ImportedFontDescriptor* descriptor = cid != nullptr ? cid->descriptor : record.descriptor;
  const FontFileImport* file = descriptor != nullptr ? descriptor->fontFile.get() : nullptr;
  if (file == nullptr || file->data.empty() || record.fontType == 4) return 0;
  if (importedProgram_ == nullptr) {
    importedProgram_ = std::shared_ptr<CImportedProgram>(new (std::nothrow) CImportedProgram);
    if (importedProgram_ == nullptr) return kOutOfMemory;
  }
  CImportedProgram& program = *importedProgram_;
  if (const EngineResult r = program.Read(*file); r < 0) return r;
  try {
    if (const EngineResult r = LoadEncodingTables(); r < 0) return r;
    if (cid != nullptr)
      return CheckCIDCodes(*cid, program, IsVertical(record.encodingPart.get()), *tables_->cmapCodes, bytes, length);
    const bool symbolic = (descriptor->flags & kDescSymbolic) != 0;
    if (record.fontType == 1 && program.IsTrueType()) {
      for (int32_t i = 0; i < length; ++i) {
        const uint8_t code = bytes[i];
        const uint16_t glyph = program.SimpleGlyph(code, tables_->codes[code], symbolic);
        if (glyph == 0) return kGlyphMissing;
        if (std::fabs(program.AdvanceWidth(glyph) - tables_->widths[code]) > 1) return kErrInconsistentWidths;
      }
    } else if ((record.fontType == 3 || record.fontType == 0) && program.IsCFF()) {
      // Small differences are the file's rounding: its widths take the
      // program's.
      for (int32_t i = 0; i < length; ++i) {
        const uint8_t code = bytes[i];
        const uint16_t glyph = CffGlyphOfCode(program, record, code, tables_->codes[code], symbolic);
        const CFFGlyph* measured = glyph != 0 ? program.CffGlyph(glyph) : nullptr;
        if (measured == nullptr) continue;
        const float width = measured->width;
        if (std::fabs(width - tables_->widths[code]) > 5) return kErrInconsistentWidths;
        tables_->widths[code] = width;
        const int64_t at = static_cast<int64_t>(code) - record.firstChar;
        if (at >= 0 && at < static_cast<int64_t>(record.widths.size()) && record.widths[static_cast<size_t>(at)] != width) {
          record.widths[static_cast<size_t>(at)] = width;
          record.widthsRepaired = true;
        }
      }
    }
  } catch (const CDrvException& e) {
    return e.Code();
  }
  return 0;
}

}  // namespace ZADADU
