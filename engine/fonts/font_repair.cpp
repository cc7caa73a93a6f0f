// CFont: an imported simple font's embedded program made consistent with
// the font: a TrueType program made the font's own, the glyph names of a
// Type 1 or CFF program listed for its descriptor.
#include <algorithm>
#include <cmath>
#include <set>

#include "fonts/cff_parser.h"
#include "fonts/font.h"
#include "fonts/font_errors.h"
#include "fonts/imported_program.h"
#include "fonts/program_repair.h"
#include "foundation/stream.h"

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
  NoteSourceGlyphs(*file);
  const bool macRoman = imported_->encoding != nullptr && imported_->encoding->baseEncoding == 1;
  bool symbolic = false;
  return ZADADU::AssembleTrueTypeProgram(file->data, macRoman, imported_->lastChar, &symbolic);
}

EngineResult CFont::LoadImportedTrueType() {
  const FontFileImport* file = TrueTypeProgram(imported_);
  if (file == nullptr || file->data.empty()) return kErrProgramUnknown;
  if (file->data.size() > UINT32_MAX) return kErrInvalidEmbeddedFont;
  if (!sourceGlyphsRead_) NoteSourceGlyphs(*file);
  const int32_t style = ImportedStyle(), codePage = ImportedCodePage();
  // The file's own bytes: the font is loaded from them before the record
  // that holds them is let go.
  std::vector<uint8_t> program = file->data;
  // The font takes its name and post values from the program; a subset
  // that dropped those tables is named by its base font.
  const std::string& base = imported_->baseFont;
  const uint32_t flags = imported_->descriptor->flags;
  if (const EngineResult r = AddMissingTables(program, base.substr(SubsetTagLength(base)),
                                              imported_->italicAngle, (flags & 1) != 0);
      r < 0)
    return r;
  if (const EngineResult r = TakeProgram([&](CFont& f) {
        if (const EngineResult e = f.SetProgramBytes(program.data(), static_cast<uint32_t>(program.size())); e < 0)
          return e;
        return f.LoadTrueTypeFromBuffer(0, style, true, codePage);
      }, true);
      r < 0)
    return r;
  // A simple TrueType font needs a glyph for every code it shows: codes the
  // rebuilt program shows as glyph 0 (lost, or never in the file's own
  // subset) may not be shown; those named .notdef show the empty glyph.
  lostCodes_ = CodesWithoutGlyph();
  return ApplyImportedWidths();
}

std::bitset<256> CFont::CodesWithoutGlyph() const {
  std::bitset<256> codes;
  for (uint32_t c = 0; c < 256 && glyphMap_ != nullptr; ++c) {
    const GlyphRecord* record = glyphMap_->FindByCode(static_cast<uint16_t>(c));
    if (!notdefCodes_[c] && (record == nullptr || record->glyph == 0)) codes.set(c);
  }
  return codes;
}

std::bitset<256> CFont::CodesTheFileDraws() {
  const FontFileImport* file = TrueTypeProgram(imported_);
  if (file == nullptr || file->data.empty()) return {};
  NoteSourceGlyphs(*file);
  return sourceGlyphs_;
}

void CFont::NoteSourceGlyphs(const FontFileImport& file) {
  sourceGlyphsRead_ = true;
  sourceGlyphs_.reset();
  CImportedProgram program;
  if (program.Read(file) < 0 || !program.IsTrueType()) return;
  const bool symbolic = imported_->descriptor != nullptr && (imported_->descriptor->flags & kDescSymbolic) != 0;
  const bool haveTables = LoadEncodingTables() >= 0 && tables_ != nullptr;
  for (uint32_t c = 0; c < 256; ++c) {
    const uint32_t unicode = haveTables ? tables_->codes[c] : 0;
    if (program.SimpleGlyph(static_cast<uint8_t>(c), unicode, symbolic) != 0) sourceGlyphs_.set(c);
  }
}

EngineResult CFont::LoadImportedProgram() {
  if (const EngineResult r = LoadImportedTrueType(); r < 0) return r;
  // Codes the differences moved show glyphs the encoding's names would not
  // find.
  ReadByCode();
  return 0;
}

EngineResult CFont::ApplyImportedWidths() {
  if (glyphMap_ == nullptr || IsMultiByte()) return 0;
  CGlyphMap& map = *glyphMap_;
  CGlyphTable& table = map.GetTable();
  // Glyphs past numberOfHMetrics share the last advance: each gets a metric
  // of its own, so that its width can change alone (the subset's hmtx lists
  // every glyph anyway).
  if (numberOfHMetrics_ < numGlyphs_ && 4ull * numberOfHMetrics_ <= hmtx_.size()) {
    std::vector<uint8_t> full(4ull * numGlyphs_, 0);
    std::copy(hmtx_.begin(), hmtx_.begin() + 4 * numberOfHMetrics_, full.begin());
    for (uint32_t g = numberOfHMetrics_; g < numGlyphs_; ++g) {
      const uint16_t advance = table.GetAdvance(g);
      const uint64_t lsb = 4ull * numberOfHMetrics_ + 2ull * (g - numberOfHMetrics_);
      full[4 * g] = static_cast<uint8_t>(advance >> 8);
      full[4 * g + 1] = static_cast<uint8_t>(advance);
      if (lsb + 2 <= hmtx_.size()) std::copy(hmtx_.begin() + lsb, hmtx_.begin() + lsb + 2, full.begin() + 4 * g + 2);
    }
    hmtx_.swap(full);
    numberOfHMetrics_ = numGlyphs_;
    table.SetMetrics(hmtx_.data(), hmtx_.size(), numberOfHMetrics_, table.GetUnitsPerEm());
  }
  const double unitsPerEm = table.GetUnitsPerEm();
  const auto programWidth = [&](uint16_t glyph) { return table.GetAdvance(glyph) * 1000.0 / unitsPerEm; };
  // The first code showing a glyph sets its advance; codes without a width
  // of their own take the program's.
  std::set<uint16_t> set;
  // Codes named .notdef show the space glyph at their own width.
  const auto skipped = [&](const GlyphRecord& r) { return r.glyph == 0 || (r.code < 256 && notdefCodes_[r.code]); };
  for (int32_t i = 0; i < map.GetRecordCount(); ++i) {
    GlyphRecord& r = map.Record(i);
    if (skipped(r)) continue;
    if (r.width == 0) {
      r.width = static_cast<uint16_t>(std::min(std::lround(programWidth(r.glyph)), 0xFFFFL));
      continue;
    }
    if (!set.insert(r.glyph).second || std::fabs(programWidth(r.glyph) - r.width) <= 1) continue;
    table.SetGlyphWidth(r.glyph, r.width);
  }
  // An advance is a whole number of font units: within one unit of the width.
  const double tolerance = std::max(1.0, 1000.0 / unitsPerEm);
  for (int32_t i = 0; i < map.GetRecordCount(); ++i) {
    const GlyphRecord& r = map.Record(i);
    if (!skipped(r) && std::fabs(programWidth(r.glyph) - r.width) > tolerance) return kErrInconsistentWidths;
  }
  return 0;
}

EngineResult CFont::ConvertImportedType1(std::string* charSet) {
  const FontFileImport* file =
      imported_ != nullptr && imported_->descriptor != nullptr ? imported_->descriptor->fontFile.get() : nullptr;
  if (file == nullptr || file->fileKey != 0 || file->data.empty()) return kErrBadFontDict;
  CType1Parser parser;
  if (const EngineResult r = ParseImportedType1(*file, parser); r < 0) return r;
  charSet->clear();
  for (const Type1GlyphEntry& glyph : parser.GetGlyphs())
    if (glyph.name != ".notdef") charSet->append("/").append(glyph.name);
  return LoadEncodingTables();
}

EngineResult CFont::ConvertImportedCFF(std::string* charSet) {
  const FontFileImport* file =
      imported_ != nullptr && imported_->descriptor != nullptr ? imported_->descriptor->fontFile.get() : nullptr;
  if (file == nullptr || file->fileKey != 2 || file->subtype != 0 || file->data.empty()) return kErrBadFontDict;
  if (file->data.size() > UINT32_MAX) return kErrBadFontDict;
  std::vector<uint8_t> program(file->data);
  CStream source(0);
  source.SetBuffer(program.data(), static_cast<uint32_t>(program.size()));
  CStream names(0);
  try {
    CCFFParser parser(source, 0);
    parser.Parse();
    if (parser.IsCIDKeyed()) return kErrBadFontDict;
    parser.WriteCharSet(names);
  } catch (const CDrvException& e) {
    return e.Code();
  }
  const uint32_t n = names.GetBufferSize();
  charSet->assign(n != 0 ? reinterpret_cast<const char*>(names.GetPointerAt(0)) : "", n);
  return LoadEncodingTables();
}

}  // namespace ZADADU
