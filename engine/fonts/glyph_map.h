// Glyph maps: which glyph a code or Unicode value selects, how wide it is,
// and the records of every glyph a document has shown with the font.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "foundation/value_array.h"

namespace ZADADU {

// A used glyph, entered the first time it is shown.
struct GlyphRecord {
  uint16_t glyph;    // after subsetting, the id inside the subset
  uint16_t width;    // 1/1000 em
  uint16_t code;
  uint32_t unicode;  // the lookup key: a character, or kGlyphIdKey | source id
};

// Glyphs shown by their id (metafile glyph indexes) are keyed by the source
// id with this bit, so that they never meet the characters of text written
// with the same font.
constexpr uint32_t kGlyphIdKey = 0x80000000u;

// Glyph-table kinds.
enum : int32_t {
  kGlyphKindType1 = 2,
  kGlyphKindCmap0 = 3,
  kGlyphKindCmap2 = 4,
  kGlyphKindCmap4 = 5,
  kGlyphKindCmap6 = 6,
  kGlyphKindCmap10 = 8,
  kGlyphKindCmap12 = 9,
  kGlyphKindRange = 10,
};

// The inner lookup of one source (a cmap subtable, CFF ranges, ...).
class CGlyphTable {
 public:
  virtual ~CGlyphTable() = default;
  virtual int32_t GetKind() const = 0;
  // Glyph id of a code; 0 when unmapped or not below numGlyphs.
  virtual uint16_t LookupGlyph(uint32_t code) const = 0;
  virtual uint16_t LookupFontGlyph(uint32_t code) const { return LookupGlyph(code); }
  // Advance x 1000 / unitsPerEm.
  virtual uint32_t GetGlyphWidth(uint32_t glyph) const;
  // The hmtx advance; the default advance at and above numberOfHMetrics.
  virtual uint16_t GetAdvance(uint32_t glyph) const;
  virtual void SetDefaultAdvance(uint16_t advance) { defaultAdvance_ = advance; }
  // True when the mapped codes lie in U+F000-U+F8FF.
  virtual bool UsesPrivateArea() const = 0;
  // Calls visit(code, glyph) for every code LookupGlyph maps to a glyph
  // other than 0; the default asks LookupGlyph for each 16-bit code.
  virtual void ForEachMapping(const std::function<void(uint32_t, uint16_t)>& visit) const;
  // Rewrites the glyph's hmtx advance to the smallest one whose width is
  // at least `width`; false when the glyph has no metric of its own or no
  // 16-bit advance reaches the width.
  virtual bool SetGlyphWidth(uint32_t glyph, uint32_t width);

  // Set by the font: its hmtx copy (big-endian, owned by the font).
  void SetMetrics(uint8_t* hmtx, size_t hmtxLength, uint16_t numberOfHMetrics,
                  uint16_t unitsPerEm) noexcept;
  void SetFixedPitch(uint8_t fixed) noexcept { fixedPitch_ = fixed; }
  uint8_t GetFixedPitch() const noexcept { return fixedPitch_; }
  uint16_t GetNumberOfHMetrics() const noexcept { return numberOfHMetrics_; }
  uint16_t GetUnitsPerEm() const noexcept { return unitsPerEm_; }

 protected:
  uint16_t defaultAdvance_ = 0;
  uint8_t* hmtx_ = nullptr;
  size_t hmtxLength_ = 0;
  uint8_t fixedPitch_ = 0;
  uint16_t numberOfHMetrics_ = 0;
  uint16_t unitsPerEm_ = 2048;
};

// The outer map: the used-glyph records plus one inner table.
class CGlyphMap {
 public:
  CGlyphMap() noexcept : records_(128) {}
  virtual ~CGlyphMap() = default;
  CGlyphMap(const CGlyphMap&) = delete;
  CGlyphMap& operator=(const CGlyphMap&) = delete;

  virtual CGlyphTable& GetTable() = 0;
  const CGlyphTable& GetTable() const { return const_cast<CGlyphMap*>(this)->GetTable(); }

  int32_t GetKind() const { return GetTable().GetKind(); }
  uint16_t LookupGlyph(uint32_t code) const { return GetTable().LookupGlyph(code); }
  uint16_t LookupFontGlyph(uint32_t code) const { return GetTable().LookupFontGlyph(code); }
  uint32_t GetGlyphWidth(uint32_t glyph) const { return GetTable().GetGlyphWidth(glyph); }
  uint16_t GetAdvance(uint32_t glyph) const { return GetTable().GetAdvance(glyph); }
  void SetDefaultAdvance(uint16_t advance) { GetTable().SetDefaultAdvance(advance); }
  bool UsesPrivateArea() const { return GetTable().UsesPrivateArea(); }
  bool SetGlyphWidth(uint32_t glyph, uint32_t width) { return GetTable().SetGlyphWidth(glyph, width); }

  // Appends a record; out of memory throws CDrvException(kOutOfMemory).
  GlyphRecord* AddRecord(uint32_t unicode, uint16_t glyph, uint16_t width, uint16_t code);
  // Searches from both ends, front first; null when absent.
  GlyphRecord* FindByCode(uint16_t code);
  GlyphRecord* FindByUnicode(uint32_t unicode);
  GlyphRecord* FindByGlyph(uint16_t glyph);
  // Drops every record of code (a code without glyph and text).
  void RemoveCode(uint16_t code) noexcept;
  uint16_t GetMaxCode() const;
  void SetUnicodeToCode();
  void SetUnicodeToPrivate();
  // 0 by Unicode value, 1 by glyph id, 2 by code.
  void SortRecords(int32_t key);

  int32_t GetRecordCount() const noexcept { return records_.GetCount(); }
  GlyphRecord& Record(int32_t i) noexcept { return records_[i]; }
  CValueArray<GlyphRecord>& Records() noexcept { return records_; }

 private:
  template <class Match>
  GlyphRecord* FindFromBothEnds(Match match);

  CValueArray<GlyphRecord> records_;
};

// A map embedding a table of type T.
template <class T>
class CGlyphMapOf final : public CGlyphMap {
 public:
  CGlyphTable& GetTable() override { return table_; }
  T& Inner() noexcept { return table_; }

 private:
  T table_;
};

}  // namespace ZADADU
