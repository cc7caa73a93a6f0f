/*
 * Turns character codes into glyph indices for several cmap subtable layouts and for the code
 * ranges of a CFF program. Each Load checks the length its layout needs, copies what lookups use
 * into the object and sets the glyph count, so the subtable's memory is not needed afterwards.
 * Lookups answer 0 for a code without a glyph, and cmap results pass through Checked, which also
 * turns indices at or above the glyph count into 0. The range table has no Load: it reads pairs
 * and a direct table that it only points to, so these must outlive it.
 */
#include "fonts/cmap_tables.h"

#include <algorithm>

#include "fonts/font_errors.h"
#include "fonts/sfnt_bytes.h"

namespace ZADADU {

namespace {

void Need(bool ok) {
  if (!ok) throw CDrvException(kErrTableShort);
}

// Reads two bytes, so a Need must come first; a subtable that is too short therefore reports
// kErrTableShort before its format is looked at.
void CheckFormat(const uint8_t* subtable, uint16_t format) {
  if (ReadBE16(subtable) != format) throw CDrvException(kErrTrueTypeRead);
}

std::vector<uint16_t> ReadArray16(const uint8_t* p, size_t count) {
  std::vector<uint16_t> out(count);
  for (size_t i = 0; i < count; ++i) out[i] = ReadBE16(p + 2 * i);
  return out;
}

bool InPrivateArea(uint32_t start, uint32_t end) { return start >= 0xF000 && end <= 0xF8FF; }

}  // namespace

int32_t UnicodeToMacRoman(uint32_t unicode) noexcept {
  const UnicodeBytePair* end = kUnicodeToMacRoman + kUnicodeToMacRomanCount;
  const UnicodeBytePair* it = std::lower_bound(
      kUnicodeToMacRoman, end, unicode,
      [](const UnicodeBytePair& p, uint32_t u) { return static_cast<uint32_t>(p.code) < u; });
  // lower_bound stops at the first entry not below the value, which may be a larger one, so
  // equality decides whether it was found.
  if (it == end || it->code != unicode) return -1;
  return it->byte;
}

// Format 0: 256 glyph bytes. Codes from 128 on are Unicode values, found
// through their Mac OS Roman code.
void CCmapFormat0Table::Load(const uint8_t* subtable, size_t available, uint16_t numGlyphs) {
  // Six header bytes and 256 glyph bytes make 262.
  Need(available > 261);
  CheckFormat(subtable, 0);
  std::copy(subtable + 6, subtable + 262, glyphs_);
  numGlyphs_ = numGlyphs;
}

uint16_t CCmapFormat0Table::LookupGlyph(uint32_t code) const {
  if (code < 128) return Checked(glyphs_[code]);
  // For example, U+00E9 is 0x8E in Mac OS Roman, so its glyph is glyphs_[0x8E], not glyphs_[0xE9].
  int32_t mac = UnicodeToMacRoman(code);
  if (mac < 0) return 0;
  return Checked(glyphs_[mac]);
}

// Format 2: high-byte mapping through subheaders.
void CCmapFormat2Table::Load(const uint8_t* subtable, size_t available, uint16_t numGlyphs) {
  Need(available >= 518);
  CheckFormat(subtable, 2);
  uint16_t largest = 0;
  for (int i = 0; i < 256; ++i) {
    // A key is the byte offset of an eight-byte subheader, so key 16 means subheader 2. The
    // subtable stores no subheader count; the largest key gives it.
    keys_[i] = ReadBE16(subtable + 6 + 2 * i) / 8;
    largest = std::max(largest, keys_[i]);
  }
  size_t count = static_cast<size_t>(largest) + 1;
  Need(count * 8 + 518 <= available);
  subHeaders_.resize(count);
  for (size_t k = 0; k < count; ++k) {
    const uint8_t* p = subtable + 518 + 8 * k;
    subHeaders_[k] = SubHeader{ReadBE16(p), ReadBE16(p + 2), ReadBE16S(p + 4), ReadBE16(p + 6)};
  }
  bytes_.assign(subtable, subtable + available);
  numGlyphs_ = numGlyphs;
}

uint16_t CCmapFormat2Table::LookupGlyph(uint32_t code) const {
  if (code > 0xFFFF) return 0;
  uint16_t k = keys_[code >> 8];
  if (k >= subHeaders_.size()) return 0;
  const SubHeader& sh = subHeaders_[k];
  uint32_t low = code & 0xFF;
  if (low < sh.firstCode || low >= static_cast<uint32_t>(sh.firstCode) + sh.entryCount) return 0;
  // idRangeOffset counts from the subheader's own idRangeOffset field.
  uint64_t at = 518 + 8 * static_cast<uint64_t>(k) + 6 + sh.idRangeOffset + 2 * (low - sh.firstCode);
  // The offset comes from the font and may point anywhere, so each lookup checks it against the
  // copied bytes.
  if (at + 2 > bytes_.size()) return 0;
  uint16_t value = ReadBE16(bytes_.data() + at);
  // A stored 0 means no glyph and must skip idDelta, which would turn it into a real index.
  if (value == 0) return 0;
  // The sum wraps at 16 bits: value 5 with idDelta -3 gives 2, and with -10 gives 65531.
  return Checked((value + sh.idDelta) & 0xFFFF);
}

// Format 4: segments of a 16-bit code space.
void CCmapFormat4Table::Load(const uint8_t* subtable, size_t available, uint16_t numGlyphs) {
  Need(available >= 6);
  CheckFormat(subtable, 4);
  Need(available >= 14);
  size_t segCount = ReadBE16(subtable + 6) / 2;
  // Header, four arrays of segCount entries and the reserved pad.
  Need(16 + 8 * segCount <= available);
  const uint8_t* ends = subtable + 14;
  // The extra 2 steps over the reserved pad between the end and start codes.
  const uint8_t* starts = ends + 2 * segCount + 2;
  const uint8_t* deltas = starts + 2 * segCount;
  const uint8_t* ranges = deltas + 2 * segCount;
  endCode_ = ReadArray16(ends, segCount);
  startCode_ = ReadArray16(starts, segCount);
  idDelta_ = ReadArray16(deltas, segCount);
  idRangeOffset_ = ReadArray16(ranges, segCount);
  // Starts at the idRangeOffset array because each offset counts from its own entry there; the
  // glyph ids it reaches lie behind the array.
  rangeBytes_.assign(ranges, subtable + available);
  segCount_ = static_cast<uint16_t>(segCount);
  numGlyphs_ = numGlyphs;
}

// The code must not be below the segment's start, or the unsigned difference wraps; both callers
// see to that.
uint16_t CCmapFormat4Table::SegmentGlyph(size_t i, uint32_t code) const {
  uint32_t glyph;
  if (idRangeOffset_[i] == 0) {
    // The delta is added modulo 65536: code 0x41 with delta 0xFFC4 gives 0x10005, so glyph 5.
    glyph = (code + idDelta_[i]) & 0xFFFF;
  } else {
    // Entry position, plus its offset, plus two bytes per code into the segment: i = 1, offset 4
    // and the fourth code give 2 + 4 + 6 = 12.
    uint64_t at = 2 * static_cast<uint64_t>(i) + idRangeOffset_[i] + 2 * (code - startCode_[i]);
    if (at + 2 > rangeBytes_.size()) return 0;
    uint16_t value = ReadBE16(rangeBytes_.data() + at);
    if (value == 0) return 0;
    glyph = (value + idDelta_[i]) & 0xFFFF;
  }
  return Checked(glyph);
}

uint16_t CCmapFormat4Table::LookupGlyph(uint32_t code) const {
  for (size_t i = 0; i < segCount_; ++i) {
    if (endCode_[i] < code) continue;
    // The first segment ending at or above the code decides alone; if it starts later, the code
    // lies in a gap and later segments are not tried.
    if (startCode_[i] > code) return 0;
    return SegmentGlyph(i, code);
  }
  return 0;
}

void CCmapFormat4Table::ForEachMapping(const std::function<void(uint32_t, uint16_t)>& visit) const {
  // A code belongs to the first segment ending at or above it, as in
  // LookupGlyph: each code is visited once whatever the segments' order.
  uint32_t next = 0;
  for (size_t i = 0; i < segCount_; ++i) {
    for (uint32_t code = std::max<uint32_t>(startCode_[i], next); code <= endCode_[i]; ++code)
      if (const uint16_t glyph = SegmentGlyph(i, code); glyph != 0) visit(code, glyph);
    // Kept in 32 bits so that a segment ending at 0xFFFF moves next to 0x10000, after which no
    // segment can visit a code again.
    next = std::max<uint32_t>(next, endCode_[i] + 1u);
  }
}

bool CCmapFormat4Table::UsesPrivateArea() const {
  if (segCount_ <= 1) return true;
  // The last segment is left out of the test, and so are segments starting at code 0.
  for (size_t i = 0; i + 1 < segCount_; ++i)
    if (startCode_[i] != 0 && !InPrivateArea(startCode_[i], endCode_[i])) return false;
  return true;
}

// Format 6: one dense range of 16-bit codes.
void CCmapFormat6Table::Load(const uint8_t* subtable, size_t available, uint16_t numGlyphs) {
  Need(available >= 6);
  CheckFormat(subtable, 6);
  Need(available > 9);
  firstCode_ = ReadBE16(subtable + 6);
  size_t entryCount = ReadBE16(subtable + 8);
  Need(entryCount * 2 + 10 <= available);
  glyphs_ = ReadArray16(subtable + 10, entryCount);
  numGlyphs_ = numGlyphs;
}

uint16_t CCmapFormat6Table::LookupGlyph(uint32_t code) const {
  // The first test keeps the unsigned subtraction from wrapping for codes below the range.
  if (code < firstCode_ || code - firstCode_ >= glyphs_.size()) return 0;
  return Checked(glyphs_[code - firstCode_]);
}

bool CCmapFormat6Table::UsesPrivateArea() const {
  // The count is compared, not the last code.
  return firstCode_ >= 0xF000 && glyphs_.size() <= 0xF8FF;
}

// Format 10: one dense range of 32-bit codes.
void CCmapFormat10Table::Load(const uint8_t* subtable, size_t available, uint16_t numGlyphs) {
  Need(available >= 12);
  CheckFormat(subtable, 10);
  Need(available > 19);
  startCharCode_ = ReadBE32(subtable + 12);
  // Held in 64 bits so that doubling a huge count cannot wrap and slip past the length check.
  uint64_t numChars = ReadBE32(subtable + 16);
  Need(numChars * 2 + 20 <= available);
  glyphs_ = ReadArray16(subtable + 20, numChars);
  numChars_ = static_cast<uint32_t>(numChars);
  numGlyphs_ = numGlyphs;
}

uint16_t CCmapFormat10Table::LookupGlyph(uint32_t code) const {
  if (code < startCharCode_ || code - startCharCode_ >= numChars_) return 0;
  return Checked(glyphs_[code - startCharCode_]);
}

void CCmapFormat10Table::ForEachMapping(const std::function<void(uint32_t, uint16_t)>& visit) const {
  // The 64-bit index keeps the sum from wrapping near the top of the 32-bit range; the walk ends
  // at U+10FFFF.
  for (uint64_t i = 0; i < numChars_ && startCharCode_ + i <= 0x10FFFF; ++i)
    if (const uint16_t glyph = Checked(glyphs_[i]); glyph != 0) visit(static_cast<uint32_t>(startCharCode_ + i), glyph);
}

bool CCmapFormat10Table::UsesPrivateArea() const {
  return startCharCode_ >= 0xF000 && numChars_ <= 0xF8FF;
}

// Format 12: groups of 32-bit codes with consecutive glyphs.
void CCmapFormat12Table::Load(const uint8_t* subtable, size_t available, uint16_t numGlyphs) {
  Need(available > 11);
  CheckFormat(subtable, 12);
  Need(available >= 16);
  uint64_t nGroups = ReadBE32(subtable + 12);
  Need(nGroups * 12 + 16 <= available);
  groups_.resize(nGroups);
  for (size_t i = 0; i < nGroups; ++i) {
    const uint8_t* p = subtable + 16 + 12 * i;
    groups_[i] = Group{ReadBE32(p), ReadBE32(p + 4), ReadBE32(p + 8)};
  }
  numGlyphs_ = numGlyphs;
}

uint16_t CCmapFormat12Table::LookupGlyph(uint32_t code) const {
  for (const Group& g : groups_) {
    if (code < g.start) return 0;
    // A group starting at 0x20 with glyph 3 gives code 0x41 the glyph 0x21 + 3 = 36.
    if (code <= g.end) return Checked((code - g.start + g.glyph) & 0xFFFF);
  }
  return 0;
}

void CCmapFormat12Table::ForEachMapping(const std::function<void(uint32_t, uint16_t)>& visit) const {
  // As in LookupGlyph, a code belongs to the first group ending at or above
  // it; characters end at U+10FFFF.
  uint32_t next = 0;
  for (const Group& g : groups_) {
    // Clipping also keeps end + 1 and the loop counter from wrapping when a group ends at
    // 0xFFFFFFFF.
    const uint32_t end = std::min<uint32_t>(g.end, 0x10FFFF);
    for (uint32_t code = std::max(g.start, next); code <= end; ++code)
      if (const uint16_t glyph = Checked((code - g.start + g.glyph) & 0xFFFF); glyph != 0) visit(code, glyph);
    next = std::max(next, end + 1);
  }
}

bool CCmapFormat12Table::UsesPrivateArea() const {
  // A table without groups counts as private.
  for (const Group& g : groups_)
    if (!InPrivateArea(g.start, g.end)) return false;
  return true;
}

void CRangeGlyphTable::SetRanges(const Range* ranges, size_t count) {
  try {
    ranges_.assign(ranges, ranges + count);
  } catch (const std::bad_alloc&) {
    throw CDrvException(kOutOfMemory);
  }
}

uint16_t CRangeGlyphTable::LookupGlyph(uint32_t code) const {
  // A direct table takes precedence over the ranges and sees only the low byte, so 0x41 and 0xF041
  // give the same glyph.
  if (direct_) return direct_[code & 0xFF];
  for (const Range& r : ranges_) {
    if (r.end < code) continue;
    if (r.start > code) return 0;
    // The sum is cut to 16 bits, so an offset can act as a negative number: 0xFFE0 + 0x25 gives
    // pair 5.
    uint16_t index = static_cast<uint16_t>(r.offset + code);
    return index < pairCount_ && pairs_ ? pairs_[index].glyph : 0;
  }
  return 0;
}

}  // namespace ZADADU
