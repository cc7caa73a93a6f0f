/*
 * Reads and patches advances in a font's raw hmtx bytes, and keeps the array of glyph records a
 * document has used. SetMetrics supplies the bytes, count and units that the advance and width
 * methods share. AddRecord appends to the record array and the finders scan it linearly, returning
 * pointers into it. RemoveCode and SortRecords move records between slots, so a pointer obtained
 * earlier may then show another record.
 */
#include "fonts/glyph_map.h"

#include <utility>

#include "fonts/program_repair.h"

namespace ZADADU {

void CGlyphTable::SetMetrics(uint8_t* hmtx, size_t hmtxLength, uint16_t numberOfHMetrics,
                             uint16_t unitsPerEm) noexcept {
  hmtx_ = hmtx;
  hmtxLength_ = hmtxLength;
  numberOfHMetrics_ = numberOfHMetrics;
  // Zero leaves the earlier value, 2048 at first, because GetGlyphWidth divides by it.
  if (unitsPerEm != 0) unitsPerEm_ = unitsPerEm;
}

uint16_t CGlyphTable::GetAdvance(uint32_t glyph) const {
  if (glyph >= numberOfHMetrics_) return defaultAdvance_;
  // An hmtx entry is four bytes with the big-endian advance first, so glyph 3 reads bytes 12 and
  // 13.
  size_t at = static_cast<size_t>(glyph) * 4;
  // The hmtx length is checked against numberOfHMetrics at load; a table
  // used before that check still never reads past its copy.
  if (hmtx_ == nullptr || at + 2 > hmtxLength_) return 0;
  return static_cast<uint16_t>(hmtx_[at] << 8 | hmtx_[at + 1]);
}

void CGlyphTable::ForEachMapping(const std::function<void(uint32_t, uint16_t)>& visit) const {
  for (uint32_t code = 0; code <= 0xFFFF; ++code)
    if (const uint16_t glyph = LookupGlyph(code); glyph != 0) visit(code, glyph);
}

uint32_t CGlyphTable::GetGlyphWidth(uint32_t glyph) const {
  // Multiplying first keeps the precision, and the quotient rounds down: 1229 at 2048 units per em
  // gives 600.
  return static_cast<uint32_t>(GetAdvance(glyph)) * 1000u / unitsPerEm_;
}

bool CGlyphTable::SetGlyphWidth(uint32_t glyph, uint32_t width) {
  size_t at = static_cast<size_t>(glyph) * 4;
  if (glyph >= numberOfHMetrics_ || hmtx_ == nullptr || at + 2 > hmtxLength_) return false;
  // A width no 16-bit advance reaches is not set.
  uint16_t advance = 0;
  if (AdvanceForWidth(width, unitsPerEm_, &advance) < 0) return false;
  hmtx_[at] = static_cast<uint8_t>(advance >> 8);
  hmtx_[at + 1] = static_cast<uint8_t>(advance);
  return true;
}

GlyphRecord* CGlyphMap::AddRecord(uint32_t unicode, uint16_t glyph, uint16_t width, uint16_t code) {
  GlyphRecord* r = records_.AddSlot();
  if (r == nullptr) throw CDrvException(kOutOfMemory);
  *r = GlyphRecord{glyph, width, code, unicode};
  return r;
}

template <class Match>
GlyphRecord* CGlyphMap::FindFromBothEnds(Match match) {
  int32_t n = records_.GetCount();
  // Of several matches the one nearest an end wins: with matches at 2 and 8 among 10 records, 8 is
  // met first.
  for (int32_t i = 0, j = n - 1; i <= j; ++i, --j) {
    if (match(records_[i])) return &records_[i];
    if (match(records_[j])) return &records_[j];
  }
  return nullptr;
}

GlyphRecord* CGlyphMap::FindByCode(uint16_t code) {
  return FindFromBothEnds([code](const GlyphRecord& r) { return r.code == code; });
}

GlyphRecord* CGlyphMap::FindByUnicode(uint32_t unicode) {
  return FindFromBothEnds([unicode](const GlyphRecord& r) { return r.unicode == unicode; });
}

GlyphRecord* CGlyphMap::FindByGlyph(uint16_t glyph) {
  return FindFromBothEnds([glyph](const GlyphRecord& r) { return r.glyph == glyph; });
}

void CGlyphMap::RemoveCode(uint16_t code) noexcept {
  // Kept records move down in order.
  int32_t kept = 0;
  // kept never passes i, so no record is overwritten before it has been read.
  for (int32_t i = 0; i < records_.GetCount(); ++i)
    if (records_[i].code != code) records_[kept++] = records_[i];
  records_.Truncate(kept);
}

uint16_t CGlyphMap::GetMaxCode() const {
  uint16_t best = 0;
  for (const GlyphRecord& r : records_)
    if (r.code > best) best = r.code;
  return best;
}

void CGlyphMap::SetUnicodeToCode() {
  for (GlyphRecord& r : records_) r.unicode = r.code;
}

void CGlyphMap::SetUnicodeToPrivate() {
  // Code 0x41 becomes 0xF041. This replaces the key FindByUnicode searches by.
  for (GlyphRecord& r : records_) r.unicode = r.code | 0xF000u;
}

namespace {

uint32_t SortKey(const GlyphRecord& r, int32_t key) {
  if (key == 0) return r.unicode;
  if (key == 1) return r.glyph;
  return r.code;
}

// Middle-pivot quicksort; recursing into the smaller part bounds the depth.
void QuickSort(GlyphRecord* items, int32_t low, int32_t high, int32_t key) {
  while (low < high) {
    uint32_t pivot = SortKey(items[low + (high - low) / 2], key);
    int32_t i = low;
    int32_t j = high;
    // Both scans stop at keys equal to the pivot, which keeps them inside the part; equal records
    // may swap, so their order is not kept.
    while (i <= j) {
      while (SortKey(items[i], key) < pivot) ++i;
      while (SortKey(items[j], key) > pivot) --j;
      if (i <= j) {
        std::swap(items[i], items[j]);
        ++i;
        --j;
      }
    }
    // Here low..j holds keys up to the pivot and i..high keys from it on; the loop carries on with
    // the larger part.
    if (j - low < high - i) {
      if (low < j) QuickSort(items, low, j, key);
      low = i;
    } else {
      if (i < high) QuickSort(items, i, high, key);
      high = j;
    }
  }
}

}  // namespace

void CGlyphMap::SortRecords(int32_t key) {
  int32_t n = records_.GetCount();
  if (n < 2) return;
  QuickSort(records_.GetData(), 0, n - 1, key);
}

}  // namespace ZADADU
