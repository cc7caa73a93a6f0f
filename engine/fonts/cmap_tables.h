// The glyph tables of the TrueType cmap subtable formats 0, 2, 4, 6, 10 and
// 12, and the range table of CFF programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/encoding_tables.h"
#include "fonts/glyph_map.h"

namespace ZADADU {

// Unicode to Mac OS Roman for codes 0x80-0xFF, sorted by Unicode.
constexpr size_t kUnicodeToMacRomanCount = 128;
extern const UnicodeBytePair kUnicodeToMacRoman[kUnicodeToMacRomanCount];
// The Mac code of a Unicode value from that table, or -1.
int32_t UnicodeToMacRoman(uint32_t unicode) noexcept;

// Base of the cmap kinds. Load reads a subtable given the bytes from its
// start to the end of the cmap (`available`); failures throw CDrvException:
// kErrTableShort for short data, kErrTrueTypeRead for a format mismatch.
class CCmapTable : public CGlyphTable {
 public:
  virtual void Load(const uint8_t* subtable, size_t available, uint16_t numGlyphs) = 0;

 protected:
  uint16_t Checked(uint32_t glyph) const noexcept { return glyph < numGlyphs_ ? glyph : 0; }
  uint16_t numGlyphs_ = 0;
};

class CCmapFormat0Table final : public CCmapTable {
 public:
  int32_t GetKind() const override { return kGlyphKindCmap0; }
  void Load(const uint8_t* subtable, size_t available, uint16_t numGlyphs) override;
  uint16_t LookupGlyph(uint32_t code) const override;
  bool UsesPrivateArea() const override { return false; }

 private:
  uint8_t glyphs_[256] = {};
};

class CCmapFormat2Table final : public CCmapTable {
 public:
  int32_t GetKind() const override { return kGlyphKindCmap2; }
  void Load(const uint8_t* subtable, size_t available, uint16_t numGlyphs) override;
  uint16_t LookupGlyph(uint32_t code) const override;
  bool UsesPrivateArea() const override { return false; }

 private:
  struct SubHeader {
    uint16_t firstCode, entryCount;
    int16_t idDelta;
    uint16_t idRangeOffset;
  };
  uint16_t keys_[256] = {};  // subHeaderKeys / 8
  std::vector<SubHeader> subHeaders_;
  std::vector<uint8_t> bytes_;  // the subtable up to the end of the cmap
};

class CCmapFormat4Table final : public CCmapTable {
 public:
  int32_t GetKind() const override { return kGlyphKindCmap4; }
  void Load(const uint8_t* subtable, size_t available, uint16_t numGlyphs) override;
  uint16_t LookupGlyph(uint32_t code) const override;
  bool UsesPrivateArea() const override;
  void ForEachMapping(const std::function<void(uint32_t, uint16_t)>& visit) const override;
  uint16_t GetSegCount() const noexcept { return segCount_; }

 private:
  // The glyph of a code within segment i.
  uint16_t SegmentGlyph(size_t i, uint32_t code) const;
  uint16_t segCount_ = 0;
  std::vector<uint16_t> endCode_, startCode_, idDelta_, idRangeOffset_;
  std::vector<uint8_t> rangeBytes_;  // from the idRangeOffset array to the end of the cmap
};

class CCmapFormat6Table final : public CCmapTable {
 public:
  int32_t GetKind() const override { return kGlyphKindCmap6; }
  void Load(const uint8_t* subtable, size_t available, uint16_t numGlyphs) override;
  uint16_t LookupGlyph(uint32_t code) const override;
  bool UsesPrivateArea() const override;

 private:
  uint16_t firstCode_ = 0;
  std::vector<uint16_t> glyphs_;
};

class CCmapFormat10Table final : public CCmapTable {
 public:
  int32_t GetKind() const override { return kGlyphKindCmap10; }
  void Load(const uint8_t* subtable, size_t available, uint16_t numGlyphs) override;
  uint16_t LookupGlyph(uint32_t code) const override;
  bool UsesPrivateArea() const override;
  void ForEachMapping(const std::function<void(uint32_t, uint16_t)>& visit) const override;

 private:
  uint32_t startCharCode_ = 0;
  uint32_t numChars_ = 0;
  std::vector<uint16_t> glyphs_;
};

class CCmapFormat12Table final : public CCmapTable {
 public:
  int32_t GetKind() const override { return kGlyphKindCmap12; }
  void Load(const uint8_t* subtable, size_t available, uint16_t numGlyphs) override;
  uint16_t LookupGlyph(uint32_t code) const override;
  bool UsesPrivateArea() const override;
  void ForEachMapping(const std::function<void(uint32_t, uint16_t)>& visit) const override;

 private:
  struct Group {
    uint32_t start, end, glyph;
  };
  std::vector<Group> groups_;
};

// A (code, glyph) pair of a CFF program's map, sorted by code.
struct RangePair {
  uint16_t code;
  uint16_t glyph;
};

// Code ranges over the pair list of a CFF program. The pair list and the
// direct table stay owned by the CFF parser.
class CRangeGlyphTable final : public CGlyphTable {
 public:
  struct Range {
    uint16_t end, offset, start;  // pair index = offset + code (16-bit)
  };
  int32_t GetKind() const override { return kGlyphKindRange; }
  uint16_t LookupGlyph(uint32_t code) const override;
  uint32_t GetGlyphWidth(uint32_t) const override { return 0; }
  uint16_t GetAdvance(uint32_t) const override { return 0; }
  void SetDefaultAdvance(uint16_t) override {}
  bool UsesPrivateArea() const override { return direct_ != nullptr; }
  bool SetGlyphWidth(uint32_t, uint32_t) override { return false; }

  void SetPairs(const RangePair* pairs, uint32_t count) noexcept {
    pairs_ = pairs;
    pairCount_ = count;
  }
  // Throws CDrvException(kOutOfMemory) when the copy cannot be made.
  void SetRanges(const Range* ranges, size_t count);
  void SetDirectTable(const uint16_t* glyphs256) noexcept { direct_ = glyphs256; }

 private:
  const RangePair* pairs_ = nullptr;
  uint32_t pairCount_ = 0;
  std::vector<Range> ranges_;
  const uint16_t* direct_ = nullptr;
};

}  // namespace ZADADU
