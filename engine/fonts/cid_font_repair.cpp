// CFont: an imported CID font made consistent for output that must carry
// consistent programs: its TrueType program's advances matched to /W, its
// CFF program read, its ToUnicode map written anew and its CIDSet bits
// prepared for the codes the content shows.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fonts/font.h"
#include "fonts/font_errors.h"
#include "fonts/imported_program.h"
#include "fonts/program_repair.h"
#include "fonts/sfnt_bytes.h"

namespace ZADADU {

namespace {

// Widths closer than this (thousandths of an em) are the same width.
constexpr double kSameWidth = 0.5;
// A range of /W may take the program's width when it is this close.
constexpr double kRangeTolerance = 5;

CIDFontImport* DescendantOf(ImportedFontRecord* record) {
  return record != nullptr && record->fontType == 2 ? record->descendant : nullptr;
}

FontFileImport* ProgramOf(CIDFontImport* cid) {
  return cid != nullptr && cid->descriptor != nullptr ? cid->descriptor->fontFile.get() : nullptr;
}

bool IsIdentityH(const ImportedFontRecord& record) {
  const CMapHolder* encoding = record.encodingPart.get();
  return encoding != nullptr && encoding->cmap == nullptr && encoding->cmapName == "Identity-H";
}

void PutBE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

// The hmtx of a TrueType program, checked against the program.
struct HorizontalMetrics {
  uint8_t* hmtx = nullptr;
  uint32_t count = 0;      // numberOfHMetrics
  uint32_t numGlyphs = 0;
  uint16_t unitsPerEm = 0;

  // A glyph past numberOfHMetrics draws with the last advance.
  uint16_t Advance(uint32_t glyph) const { return ReadBE16(hmtx + 4 * (glyph < count ? glyph : count - 1)); }
  double Width(uint32_t glyph) const { return Advance(glyph) * 1000.0 / unitsPerEm; }
};

EngineResult ReadMetrics(std::vector<uint8_t>& program, const RepairTable (&set)[kRepairSlotCount],
                         HorizontalMetrics* m) {
  if (set[kSlotHmtx].beyond) return kErrNoHmtx;
  for (int32_t slot : {kSlotGlyf, kSlotHead, kSlotHhea, kSlotHmtx, kSlotMaxp})
    if (!set[slot].present) return kErrInvalidEmbeddedFont;
  if (set[kSlotHead].length < 54 || set[kSlotHhea].length < 36 || set[kSlotMaxp].length < 6)
    return kErrInvalidEmbeddedFont;
  m->unitsPerEm = ReadBE16(program.data() + set[kSlotHead].offset + 18);
  m->count = ReadBE16(program.data() + set[kSlotHhea].offset + 34);
  m->numGlyphs = ReadBE16(program.data() + set[kSlotMaxp].offset + 4);
  if (m->unitsPerEm == 0) return kErrInvalidEmbeddedFont;
  if (m->count == 0 || set[kSlotHmtx].length < 4ull * m->count) return kErrBadHmtx;
  m->hmtx = program.data() + set[kSlotHmtx].offset;
  return 0;
}

// A string of PDF syntax: parentheses and backslashes escaped.
void PutLiteral(std::string& out, const std::string& text) {
  out += '(';
  for (const char c : text) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  out += ')';
}

// A name with '#' escapes for delimiters, blanks and bytes above '~'.
void PutNameText(std::string& out, const std::string& name) {
  out += '/';
  for (const char c : name) {
    const auto b = static_cast<uint8_t>(c);
    if (b <= 0x20 || b >= 0x7F || std::string_view("#%()/<>[]{}").find(c) != std::string_view::npos) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "#%02X", b);
      out += hex;
    } else {
      out += c;
    }
  }
}

// The code space and the bfchar and bfrange entries of a ToUnicode map of
// two-byte codes (Identity-H) giving the map's texts; empty when it gives
// none. Texts of longer codes are not written. Runs stay ranges, cut where
// the code's or the text's last byte would pass FF, so each reader counts
// them up alike. The code space is Identity-H's own: a range between the
// first and last code would bound each byte alone and leave codes out.
// Throws std::bad_alloc.
std::string IdentityEntries(const CodeMap& map) {
  std::vector<std::string> chars, ranges;
  char line[128];
  map.ForEachRun(0xFFFF, [&](uint32_t low, uint32_t high, const std::u16string& text) {
    if (text.empty()) return;
    std::u16string at = text;
    for (uint32_t c = low;;) {
      const uint32_t room = 0xFFu - (at.back() & 0xFFu);
      const uint32_t end = std::min({high, c | 0xFFu, c + room});
      if (c == end)
        std::snprintf(line, sizeof line, "<%.4X><", c);
      else
        std::snprintf(line, sizeof line, "<%.4X><%.4X><", c, end);
      std::string entry = line;
      for (const char16_t unit : at) {
        std::snprintf(line, sizeof line, "%.4X", static_cast<unsigned>(unit));
        entry += line;
      }
      entry += ">\n";
      (c == end ? chars : ranges).push_back(std::move(entry));
      if (end == high) break;
      at.back() = static_cast<char16_t>(at.back() + (end + 1 - c));
      c = end + 1;
    }
  });
  if (chars.empty() && ranges.empty()) return {};
  std::string out = "1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
  for (const auto& [entries, kind] : {std::pair{&chars, "bfchar"}, std::pair{&ranges, "bfrange"}}) {
    for (size_t at = 0; at < entries->size(); at += 100) {
      const size_t n = std::min<size_t>(entries->size() - at, 100);
      std::snprintf(line, sizeof line, "%d begin%s\n", static_cast<int>(n), kind);
      out += line;
      for (size_t i = at; i < at + n; ++i) out += (*entries)[i];
      std::snprintf(line, sizeof line, "end%s\n", kind);
      out += line;
    }
  }
  return out;
}

}  // namespace

EngineResult CFont::RebuildTrueTypeProgram() {
  if (flags_ & kFontProgramRepaired) return 0;
  CIDFontImport* cid = DescendantOf(imported_);
  FontFileImport* file = ProgramOf(cid);
  if (file == nullptr) return kErrProgramUnknown;
  std::vector<uint8_t>& program = file->data;
  if (program.size() < 12) return kErrInvalidEmbeddedFont;
  RepairTable set[kRepairSlotCount];
  if (!ReadRepairTables(program, set)) return kErrInvalidEmbeddedFont;
  HorizontalMetrics m;
  if (const EngineResult r = ReadMetrics(program, set, &m); r < 0) return r;
  if (const EngineResult r = cid->BuildWidths(); r < 0) return r;
  auto glyphOf = [&](uint32_t code) -> uint32_t {
    if (!cid->hasCidToGidMap) return code;
    return code < cid->cidToGid.size() ? cid->cidToGid[code] : 0;
  };
  bool widthsChanged = false;
  for (std::unique_ptr<CIDWidthEntry>& entry : cid->w) {
    const uint32_t first = entry->GetFirst();
    if (entry->IsList()) {
      // The program draws each glyph as wide as the list says.
      for (uint32_t i = 0; i < entry->GetCount(); ++i) {
        const uint32_t glyph = glyphOf(first + i);
        if (glyph >= m.numGlyphs) continue;  // no glyph to draw
        const double width = entry->GetWidth(i);
        if (std::fabs(m.Width(glyph) - width) <= kSameWidth) continue;
        // Advances past numberOfHMetrics are shared: the program would
        // have to grow.
        if (glyph >= m.count) return kErrInconsistentWidths;
        uint16_t advance = 0;
        if (const EngineResult r = AdvanceForWidth(width, m.unitsPerEm, &advance); r < 0) return r;
        PutBE16(m.hmtx + 4 * glyph, advance);
      }
      continue;
    }
    // A range takes the program's width when it is close; then every glyph
    // of the range must draw with it.
    const double width = entry->GetUniformWidth();
    double wanted = width;
    const uint32_t last = entry->GetLast();
    for (uint32_t code = first; code <= last; ++code) {
      const uint32_t glyph = glyphOf(code);
      if (glyph >= m.numGlyphs) continue;
      const double drawn = m.Width(glyph);
      if (std::fabs(drawn - width) > kRangeTolerance) return kErrInconsistentWidths;
      if (std::fabs(drawn - width) > kSameWidth) {
        wanted = drawn;
        break;
      }
    }
    if (wanted == width) continue;
    for (uint32_t code = first; code <= last; ++code) {
      const uint32_t glyph = glyphOf(code);
      if (glyph < m.numGlyphs && std::fabs(m.Width(glyph) - wanted) > kSameWidth) return kErrInconsistentWidths;
    }
    try {
      entry = std::make_unique<CCIDWidthRange>(first, last, static_cast<float>(wanted));
    } catch (const std::bad_alloc&) {
      return kOutOfMemory;
    }
    widthsChanged = true;
  }
  if (widthsChanged) {
    cid->widthsBuilt = false;
    if (const EngineResult r = cid->BuildWidths(); r < 0) return r;
  }
  // Tables of whole words are patched in place; others are laid out anew.
  bool aligned = true;
  for (const RepairTable& t : set) aligned = aligned && (!t.present || t.length % 4 == 0);
  const EngineResult finished = aligned ? FinishRepairedProgram(program) : WriteRepairedProgram(program);
  if (finished < 0) return finished;
  flags_ |= kFontProgramRepaired;
  return widthsChanged ? 1 : 0;
}

EngineResult CFont::CreateCFFParser() {
  FontFileImport* file = ProgramOf(DescendantOf(imported_));
  if (file == nullptr) return kErrProgramUnknown;
  if (importedProgram_ == nullptr) {
    importedProgram_ = std::shared_ptr<CImportedProgram>(new (std::nothrow) CImportedProgram);
    if (importedProgram_ == nullptr) return kOutOfMemory;
  }
  try {
    return importedProgram_->Read(*file);
  } catch (const CDrvException& e) {
    return e.Code();
  }
}

EngineResult CFont::RebuildToUnicode() {
  CIDFontImport* cid = DescendantOf(imported_);
  if (cid == nullptr || !IsIdentityH(*imported_) || !imported_->hasToUnicode || imported_->toUnicode == nullptr)
    return 0;
  try {
    // Fonts sharing a map write the same entries: the map is read for them
    // once.
    ImportedToUnicode& source = *imported_->toUnicode;
    if (source.identityEntries == nullptr) {
      CodeMap map;
      if (const EngineResult r = ParseCMap(source.data.data(), source.data.size(), map); r < 0) return r;
      source.identityEntries = std::make_shared<const std::string>(IdentityEntries(map));
    }
    if (source.identityEntries->empty()) return 0;
    char line[64];
    std::string out = "/CIDInit/ProcSet findresource begin\n12 dict begin begincmap\n/CIDSystemInfo<</Registry";
    PutLiteral(out, cid->registry);
    out += "/Ordering";
    PutLiteral(out, cid->ordering);
    std::snprintf(line, sizeof line, "/Supplement %d>>def\n/CMapName", cid->supplement);
    out += line;
    PutNameText(out, cid->baseFont);
    out += " def\n/CMapType 2 def\n";
    out += *source.identityEntries;
    out += "endcmap\nCMapName currentdict/CMap defineresource pop end end";
    // The map written anew is this font's own: fonts sharing the file's map
    // keep reading it as it was. Read again it gives the same entries.
    auto own = std::make_shared<ImportedToUnicode>();
    own->data.assign(out.begin(), out.end());
    own->identityEntries = source.identityEntries;
    imported_->toUnicode = std::move(own);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return 1;
}

EngineResult CFont::PrepareCIDSet() {
  CIDFontImport* cid = DescendantOf(imported_);
  if (cid == nullptr) return kErrProgramUnknown;
  if (const EngineResult r = cid->BuildWidths(); r < 0) return r;
  // Codes the check cannot read mark no CID: zeroed bits would claim the
  // font shows no glyph at all.
  if (!ReadsCIDCodes()) return 1;
  size_t count = cid->widthTable.size();
  if (count == 0) {
    const FontFileImport* file = ProgramOf(cid);
    if (file != nullptr && file->fileKey == 1) {
      RepairTable set[kRepairSlotCount];
      if (ReadRepairTables(file->data, set) && set[kSlotMaxp].present && set[kSlotMaxp].length >= 6)
        count = ReadBE16(file->data.data() + set[kSlotMaxp].offset + 4);
    } else if (importedProgram_ != nullptr) {
      count = importedProgram_->CffGlyphCount();
    }
  }
  try {
    cid->cidSet.assign((count + 7) / 8, 0);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return 0;
}

}  // namespace ZADADU
