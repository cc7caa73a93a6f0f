// CFontBase: choosing the cmap subtable and building the glyph map.
#include <memory>

#include "fonts/cmap_tables.h"
#include "fonts/font_base.h"
#include "fonts/font_errors.h"
#include "fonts/sfnt_bytes.h"

namespace ZADADU {

namespace {

// Picks one cmap subtable of a font and builds the glyph map from it. ReadCmap checks the table's
// bounds and lets FindCmapSubtable choose a record; that call returns the subtable's offset and
// leaves the chosen pair in cmapPlatform_ and cmapEncoding_, which then settle the Symbolic flag.
// The subtable's format word selects the table class, MakeMap wraps it, and SetMetrics and Load
// fill it. The table directory, glyph count and horizontal metric count must be known before
// ReadCmap runs.
template <class T>
std::unique_ptr<CGlyphMap> MakeMap(CCmapTable** inner) {
  auto map = std::make_unique<CGlyphMapOf<T>>();
  *inner = &map->Inner();
  return map;
}

}  // namespace

// Returns the offset within the cmap table of the first matching record, or -1. With any set, the
// encoding is ignored and a missing platform falls back to record 0, so only an empty list fails.
// The 64-bit result keeps large unsigned offsets apart from -1.
int64_t CFontBase::FindCmapSubtable(const uint8_t* records, uint32_t count, uint16_t platform,
                                    uint16_t encoding, bool any) {
  if (count == 0) return -1;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* r = records + 8 * i;
    if (ReadBE16(r) == platform && (any || ReadBE16(r + 2) == encoding)) {
      cmapPlatform_ = platform;
      cmapEncoding_ = ReadBE16(r + 2);
      return ReadBE32(r + 4);
    }
  }
  if (!any) return -1;
  cmapPlatform_ = ReadBE16(records);
  cmapEncoding_ = ReadBE16(records + 2);
  return ReadBE32(records + 4);
}

void CFontBase::ReadCmap() {
  uint32_t length = dir_[kTableCmap].length;
  if (length < 4) throw CDrvException(kErrTableShort);
  const uint8_t* p = ReadTable(kTableCmap, 0);
  uint32_t count = ReadBE16(p + 2);
  if (count * 8ull + 4 > length) throw CDrvException(kErrTableShort);
  const uint8_t* records = p + 4;

  int64_t offset = -1;
  if (flags_ & kFontMultiByte) offset = FindCmapSubtable(records, count, 3, 10, false);
  if (offset < 0) {
    int32_t cp = nativeCodePage_;
    if (cp >= 57 && cp <= 61) {
      // Indexed by cp - 57, so page 59 asks for encoding 3. These pages have no fallback: a font
      // without that encoding is refused.
      static const uint16_t kEncoding[] = {2, 4, 3, 5, 6};  // 57 to 61
      offset = FindCmapSubtable(records, count, 3, kEncoding[cp - 57], false);
      if (offset < 0) throw CDrvException(kErrCjkEncoding);
    } else {
      offset = FindCmapSubtable(records, count, 3, 0, true);
    }
  }
  if (offset < 0) throw CDrvException(kErrNoCmap);
  if (offset + 4 > length) throw CDrvException(kErrTableShort);
  uint16_t format = ReadBE16(p + offset);

  const TableEntry& h = dir_[kTableHmtx];
  hmtx_.resize(h.length);
  if (h.length != 0) ReadAt(h.offset, hmtx_.data(), h.length, kErrTableShort);

  // Must precede the rewriting below: a platform 0 subtable becomes 3/0 there, yet does not count
  // as symbolic.
  metrics_.Symbolic = (cmapPlatform_ == 3 && cmapEncoding_ == 0) ? 1 : 0;
  if (cmapPlatform_ == 1) {
    cmapEncoding_ = 1;
  } else if (cmapPlatform_ != 3) {
    cmapPlatform_ = 3;
    cmapEncoding_ = 0;
  }

  CCmapTable* inner = nullptr;
  switch (format) {
    case 0: glyphMap_ = MakeMap<CCmapFormat0Table>(&inner); glyphKind_ = kGlyphKindCmap0; break;
    case 2: {
      int32_t cp = nativeCodePage_;
      if (cp <= 39) throw CDrvException(kErrCjkCodePage);
      static const uint16_t kEncoding[] = {2, 4, 3, 5, 6};
      if (cp >= 57 && cp <= 61 && cmapEncoding_ != kEncoding[cp - 57])
        throw CDrvException(kErrCjkEncoding);
      flags_ |= kFontDoubleByteCmap;
      glyphMap_ = MakeMap<CCmapFormat2Table>(&inner);
      glyphKind_ = kGlyphKindCmap2;
      break;
    }
    case 4: glyphMap_ = MakeMap<CCmapFormat4Table>(&inner); glyphKind_ = kGlyphKindCmap4; break;
    case 6: glyphMap_ = MakeMap<CCmapFormat6Table>(&inner); glyphKind_ = kGlyphKindCmap6; break;
    case 10: glyphMap_ = MakeMap<CCmapFormat10Table>(&inner); glyphKind_ = kGlyphKindCmap10; break;
    case 12: glyphMap_ = MakeMap<CCmapFormat12Table>(&inner); glyphKind_ = kGlyphKindCmap12; break;
    default: throw CDrvException(kErrNoCmap);
  }
  inner->SetMetrics(hmtx_.data(), hmtx_.size(), numberOfHMetrics_, unitsPerEm_);
  inner->Load(p + offset, length - static_cast<size_t>(offset), numGlyphs_);
}

}  // namespace ZADADU
