// The embedded program of an imported font, read for the checks of shown codes.
#include "fonts/imported_program.h"

#include <algorithm>
#include <new>

#include "fonts/cff_parser.h"
#include "fonts/cmap_tables.h"
#include "fonts/font_errors.h"
#include "fonts/imported_font.h"
#include "fonts/program_repair.h"
#include "fonts/sfnt_bytes.h"
#include "foundation/stream.h"

namespace ZADADU {

namespace {

// Turns an embedded TrueType or bare CFF program into tables that answer which glyph a code
// selects and, for TrueType, how wide it is. Read comes first: it picks the path by the file's key
// and subtype, and the look-ups then work on what it left behind. TrueType advances are fetched
// from the FontFileImport's own bytes at each call, so that record must outlive its use here,
// while CFF data is copied. After a failed read the state is empty and look-ups give 0 or null.
std::unique_ptr<CCmapTable> CmapOfFormat(uint16_t format) {
  switch (format) {
    case 0: return std::make_unique<CCmapFormat0Table>();
    case 4: return std::make_unique<CCmapFormat4Table>();
    case 6: return std::make_unique<CCmapFormat6Table>();
    case 12: return std::make_unique<CCmapFormat12Table>();
    default: return nullptr;
  }
}

// A Mac OS Roman code through a (1,0) subtable. Format 0 tables take the
// upper half as Unicode values: those from U+0080 on (U+0020 also reads as
// 0xCA, but finds code 0x20).
uint16_t MacLookup(const CCmapTable& table, uint8_t mac) {
  // Below 128 Mac OS Roman and Unicode agree, so only the upper half of a format 0 table needs
  // translating.
  if (mac < 128 || table.GetKind() != kGlyphKindCmap0) return table.LookupGlyph(mac);
  for (const UnicodeBytePair& pair : kUnicodeToMacRoman)
    if (pair.byte == mac && pair.code >= 128) return table.LookupGlyph(pair.code);
  return 0;
}

}  // namespace

// Defined here because the header only forward-declares the types its unique_ptr members must
// destroy.
CImportedProgram::CImportedProgram() = default;
CImportedProgram::~CImportedProgram() = default;

// Leaves file_, bytes_, size_ and readResult_ alone, so Read can still recognise a program that
// failed and repeat its result.
void CImportedProgram::Clear() {
  trueType_ = false;
  numGlyphs_ = 0;
  unitsPerEm_ = 1000;
  numberOfHMetrics_ = 0;
  hmtxOffset_ = hmtxLength_ = 0;
  symbolCmap_.reset();
  unicodeCmap_.reset();
  macCmap_.reset();
  // The parser was built over the stream and the stream over cffData_, so they go in reverse
  // order.
  cff_.reset();
  cffStream_.reset();
  cffData_.clear();
  cffNames_.clear();
}

EngineResult CImportedProgram::Read(const FontFileImport& file) {
  // A program rewritten since (rebuilt tables, another cmap) is read again.
  if (file_ == &file && bytes_ == file.data.data() && size_ == file.data.size()) return readResult_;
  Clear();
  // Set before ReadProgram, since ReadTrueType and ReadCmap reach the bytes through file_.
  file_ = &file;
  bytes_ = file.data.data();
  size_ = file.data.size();
  readResult_ = ReadProgram(file);
  // A TrueType read can fail after the glyph count and units are stored; this drops such partial
  // state.
  if (readResult_ < 0) Clear();
  return readResult_;
}

EngineResult CImportedProgram::ReadProgram(const FontFileImport& file) {
  try {
    if (file.fileKey == 1) return ReadTrueType();
    // Other kinds of program give 0 with nothing loaded, so success alone doesn't mean glyphs can
    // be looked up; IsTrueType and IsCFF tell.
    if (file.fileKey != 2 || (file.subtype != 0 && file.subtype != 1)) return 0;
    if (file.data.size() > UINT32_MAX) return kErrInvalidEmbeddedFont;
    cffData_ = file.data;
    cffStream_ = std::make_unique<CStream>(0);
    cffStream_->SetBuffer(cffData_.data(), static_cast<uint32_t>(cffData_.size()));
    auto parser = std::make_unique<CCFFParser>(*cffStream_, 0);
    parser->Parse();
    // Counting down lets the lowest glyph win a repeated name: with one at 9 and 5, 5 overwrites
    // 9. Glyph 0 is left out, so 0 can mean "not found".
    if (!parser->IsCIDKeyed())
      for (uint32_t g = parser->GetGlyphCount(); g-- > 1;)
        if (const char* name = parser->GlyphName(g); name != nullptr) cffNames_[name] = static_cast<uint16_t>(g);
    cff_ = std::move(parser);
  } catch (const CDrvException& e) {
    return e.Code();
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  return 0;
}

EngineResult CImportedProgram::ReadTrueType() {
  const std::vector<uint8_t>& program = file_->data;
  RepairTable set[kRepairSlotCount];
  if (!ReadRepairTables(program, set)) return kErrInvalidEmbeddedFont;
  const RepairTable &maxp = set[kSlotMaxp], &head = set[kSlotHead], &hhea = set[kSlotHhea], &hmtx = set[kSlotHmtx];
  // Each minimum length ends just past the last field read below: offset 4, 18 or 34 plus two
  // bytes.
  if (!maxp.present || maxp.length < 6 || !head.present || head.length < 20 || !hhea.present || hhea.length < 36 ||
      !hmtx.present)
    return kErrInvalidEmbeddedFont;
  numGlyphs_ = ReadBE16(program.data() + maxp.offset + 4);
  unitsPerEm_ = ReadBE16(program.data() + head.offset + 18);
  numberOfHMetrics_ = ReadBE16(program.data() + hhea.offset + 34);
  // Each full metric takes four bytes, so 3 metrics need 12. The zero checks protect AdvanceWidth,
  // which divides by the units and indexes the last metric.
  if (unitsPerEm_ == 0 || numberOfHMetrics_ == 0 || 4ull * numberOfHMetrics_ > hmtx.length) return kErrBadHmtx;
  hmtxOffset_ = hmtx.offset;
  hmtxLength_ = hmtx.length;
  trueType_ = true;
  // Programs of CID fonts need no cmap.
  if (set[kSlotCmap].present) ReadCmap(set[kSlotCmap].offset, set[kSlotCmap].length);
  return 0;
}

void CImportedProgram::ReadCmap(uint64_t offset, uint64_t length) {
  if (length < 4) return;
  const uint8_t* cmap = file_->data.data() + offset;
  const uint32_t count = ReadBE16(cmap + 2);
  // Records of 8 bytes follow a 4-byte header; a count larger than the table is cut to the records
  // that fit, so 20 bytes yield at most 2.
  for (uint32_t i = 0; i < count && 4 + 8ull * (i + 1) <= length; ++i) {
    const uint8_t* record = cmap + 4 + 8 * i;
    const uint16_t platform = ReadBE16(record), encoding = ReadBE16(record + 2);
    std::unique_ptr<CCmapTable>* slot = platform == 3 && encoding == 0   ? &symbolCmap_
                                        : platform == 3 && encoding == 1 ? &unicodeCmap_
                                        : platform == 1 && encoding == 0 ? &macCmap_
                                                                         : nullptr;
    const uint64_t at = ReadBE32(record + 4);
    // The first subtable that loads keeps its slot. One that fails leaves it empty for a later
    // record of the same kind.
    if (slot == nullptr || *slot != nullptr || at + 2 > length) continue;
    std::unique_ptr<CCmapTable> table = CmapOfFormat(ReadBE16(cmap + at));
    if (table == nullptr) continue;
    // A subtable that does not read stays absent.
    try {
      table->Load(cmap + at, static_cast<size_t>(length - at), static_cast<uint16_t>(numGlyphs_));
      *slot = std::move(table);
    } catch (const CDrvException&) {
    }
  }
}

double CImportedProgram::AdvanceWidth(uint32_t glyph) const {
  if (!trueType_ || file_ == nullptr || numberOfHMetrics_ == 0) return 0;
  // Glyphs past the last full metric share its advance: with 3 metrics, glyph 7 reads entry 2, at
  // byte 8.
  const uint64_t at = hmtxOffset_ + 4ull * std::min<uint32_t>(glyph, numberOfHMetrics_ - 1u);
  // Checked again at each call because the data may have changed size since Read.
  if (at + 2 > file_->data.size()) return 0;
  // An advance of 1024 at 2048 units per em gives 500.
  return ReadBE16(file_->data.data() + at) * 1000.0 / unitsPerEm_;
}

uint16_t CImportedProgram::SimpleGlyph(uint8_t code, uint32_t unicode, bool symbolic) const {
  // Symbol subtables map the code itself or the code in one of the pages
  // U+F000, U+F100 and U+F200.
  const auto bySymbol = [&]() -> uint16_t {
    if (symbolCmap_ == nullptr) return 0;
    // Code 0x41 is tried as 0x41, 0xF041, 0xF141 and 0xF241; the first nonzero glyph wins.
    for (uint32_t page : {0u, 0xF000u, 0xF100u, 0xF200u})
      if (const uint16_t g = symbolCmap_->LookupGlyph(page | code); g != 0) return g;
    return 0;
  };
  const auto byUnicode = [&]() -> uint16_t {
    return unicodeCmap_ != nullptr && unicode != 0 ? unicodeCmap_->LookupGlyph(unicode) : 0;
  };
  const auto byMac = [&]() -> uint16_t {
    if (macCmap_ == nullptr) return 0;
    // Symbolic fonts, and codes without a Unicode value, use the code itself as the Mac code;
    // others go through their Unicode value.
    if (symbolic || unicode == 0) return MacLookup(*macCmap_, code);
    const int32_t mac = unicode < 128 ? static_cast<int32_t>(unicode) : UnicodeToMacRoman(unicode);
    return mac >= 0 ? MacLookup(*macCmap_, static_cast<uint8_t>(mac)) : 0;
  };
  uint16_t g = 0;
  // Glyph 0 counts as a miss throughout, so each subtable is asked only when those before it gave
  // nothing.
  if (symbolic) {
    if ((g = bySymbol()) == 0 && (g = byMac()) == 0) g = byUnicode();
  } else {
    if ((g = byUnicode()) == 0 && (g = byMac()) == 0) g = bySymbol();
  }
  return g;
}

uint32_t CImportedProgram::CffGlyphCount() const noexcept { return cff_ != nullptr ? cff_->GetGlyphCount() : 0; }

const CFFGlyph* CImportedProgram::CffGlyph(uint32_t code) { return cff_ != nullptr ? cff_->GetGlyph(code) : nullptr; }

uint16_t CImportedProgram::CffGlyphByName(const std::string& name) {
  const auto at = cffNames_.find(name);
  return at != cffNames_.end() ? at->second : 0;
}

uint16_t CImportedProgram::CffGlyphOfCode(uint8_t code) const {
  return cff_ != nullptr && cff_->HasOwnEncoding() ? cff_->GlyphOfCode(code) : 0;
}

}  // namespace ZADADU
