// The cmap subtable formats and the used-glyph records.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "fonts/cmap_tables.h"
#include "fonts/font_errors.h"
#include "support/sfnt_builder.h"

namespace ZADADU {
namespace {

using zizi_test::AppendBE16;
using zizi_test::AppendBE32;
using zizi_test::Bytes;

template <class T>
EngineResult LoadInto(T& table, const Bytes& subtable, uint16_t numGlyphs = 500) {
  try {
    table.Load(subtable.data(), subtable.size(), numGlyphs);
  } catch (const CDrvException& e) {
    return e.Code();
  }
  return 0;
}

Bytes Format0() {
  Bytes b;
  AppendBE16(b, 0);
  AppendBE16(b, 262);
  AppendBE16(b, 0);
  for (int c = 0; c < 256; ++c) b.push_back(static_cast<uint8_t>(c == 0x41 ? 36 : c == 0x8E ? 99 : 0));
  return b;
}

TEST(CmapFormat0, CodesAboveAsciiGoThroughMacRoman) {
  CCmapFormat0Table t;
  ASSERT_EQ(LoadInto(t, Format0()), 0);
  EXPECT_EQ(t.LookupGlyph(0x41), 36);
  EXPECT_EQ(t.LookupGlyph(0xE9), 99);  // e acute is Mac code 0x8E
  EXPECT_EQ(t.LookupGlyph(0xA0), 0);   // no row for the no-break space
  EXPECT_EQ(t.LookupGlyph(0x4E00), 0);
  CCmapFormat0Table few;
  ASSERT_EQ(LoadInto(few, Format0(), 50), 0);
  EXPECT_EQ(few.LookupGlyph(0xE9), 0);  // glyph 99 is not below numGlyphs
  EXPECT_EQ(UnicodeToMacRoman(0x20), 0xCA);
  EXPECT_EQ(UnicodeToMacRoman(0x2020), 0x20);
  EXPECT_EQ(UnicodeToMacRoman(0x20AC), -1);
  EXPECT_EQ(UnicodeToMacRoman(0x00A4), 0xDB);

  Bytes cut = Format0();
  cut.resize(261);
  CCmapFormat0Table shortTable;
  EXPECT_EQ(LoadInto(shortTable, cut), kErrTableShort);
  Bytes wrong = Format0();
  wrong[1] = 6;
  CCmapFormat0Table wrongTable;
  EXPECT_EQ(LoadInto(wrongTable, wrong), kErrTrueTypeRead);
}

// Format 2 with single bytes (subheader 0) and lead byte 0x81 (subheader 1).
Bytes Format2() {
  Bytes b;
  AppendBE16(b, 2);
  AppendBE16(b, 0);
  AppendBE16(b, 0);
  for (int hi = 0; hi < 256; ++hi) AppendBE16(b, hi == 0x81 ? 8 : 0);
  // subheader 0: codes 0x20-0x7F, array at entry 0
  AppendBE16(b, 0x20);
  AppendBE16(b, 0x60);
  AppendBE16(b, 0);
  AppendBE16(b, 2 + 8);  // from its field to the array start (after subheader 1)
  // subheader 1: low bytes 0x40-0x41, array entries 0x60..0x61
  AppendBE16(b, 0x40);
  AppendBE16(b, 2);
  AppendBE16(b, 100);
  AppendBE16(b, 2 + 0x60 * 2);
  for (int i = 0; i < 0x60; ++i) AppendBE16(b, static_cast<uint32_t>(i + 3));
  AppendBE16(b, 7);
  AppendBE16(b, 0);  // unmapped
  return b;
}

TEST(CmapFormat2, LeadBytesSelectSubheaders) {
  CCmapFormat2Table t;
  ASSERT_EQ(LoadInto(t, Format2()), 0);
  EXPECT_EQ(t.LookupGlyph(0x20), 3);
  EXPECT_EQ(t.LookupGlyph(0x41), 0x21 + 3);
  EXPECT_EQ(t.LookupGlyph(0x1F), 0);     // below firstCode
  EXPECT_EQ(t.LookupGlyph(0x8140), 107);  // 7 + idDelta 100
  EXPECT_EQ(t.LookupGlyph(0x8141), 0);    // array value 0
  EXPECT_EQ(t.LookupGlyph(0x8142), 0);    // beyond entryCount
  EXPECT_EQ(t.LookupGlyph(0x10000), 0);
  Bytes cut = Format2();
  cut.resize(518 + 8);  // keys promise two subheaders
  CCmapFormat2Table shortTable;
  EXPECT_EQ(LoadInto(shortTable, cut), kErrTableShort);
  // An array position past the data gives 0, not a read.
  Bytes far = Format2();
  zizi_test::PutBE16(far, 518 + 8 + 6, 0xFFF0);
  CCmapFormat2Table farTable;
  ASSERT_EQ(LoadInto(farTable, far), 0);
  EXPECT_EQ(farTable.LookupGlyph(0x8140), 0);
}

// Format 4 with an idRangeOffset segment whose array lies past the cmap.
TEST(CmapFormat4, SegmentsGapsAndArrays) {
  using zizi_test::Segment;
  Bytes b = zizi_test::CmapFormat4({{0x20, 0x7E, 10}, {0xF020, 0xF0FF, 0}});
  CCmapFormat4Table t;
  ASSERT_EQ(LoadInto(t, b, 0xFFFF), 0);
  EXPECT_EQ(t.LookupGlyph(0x41), 0x41 + 10);
  EXPECT_EQ(t.LookupGlyph(0x7F), 0);        // gap between segments
  EXPECT_EQ(t.LookupGlyph(0xFFFF), 0);      // final segment: (0xFFFF + 1) & 0xFFFF
  EXPECT_EQ(t.LookupGlyph(0xF041), 0xF041);
  EXPECT_EQ(t.LookupGlyph(0x10000), 0);
  EXPECT_FALSE(t.UsesPrivateArea());  // a segment starts at 0x0020

  Bytes symbol = zizi_test::CmapFormat4({{0xF020, 0xF0FF, 0}});
  CCmapFormat4Table s;
  ASSERT_EQ(LoadInto(s, symbol), 0);
  EXPECT_TRUE(s.UsesPrivateArea());

  // Segment 0 through the glyph array: idRangeOffset points at the word
  // after the arrays; segment... the array value then gets idDelta added.
  Bytes arr = zizi_test::CmapFormat4({{0x30, 0x31, 5}});
  size_t rangeOffsets = 16 + 3 * 2 * 2;
  zizi_test::PutBE16(arr, rangeOffsets, 4);  // 2 x segCount: just past the array
  AppendBE16(arr, 40);
  AppendBE16(arr, 0);
  CCmapFormat4Table a;
  ASSERT_EQ(LoadInto(a, arr), 0);
  EXPECT_EQ(a.LookupGlyph(0x30), 45);
  EXPECT_EQ(a.LookupGlyph(0x31), 0);  // array value 0
  zizi_test::PutBE16(arr, rangeOffsets, 0x7000);  // past the end of the cmap
  CCmapFormat4Table past;
  ASSERT_EQ(LoadInto(past, arr), 0);
  EXPECT_EQ(past.LookupGlyph(0x30), 0);
}

TEST(CmapFormat4, SegmentCountIsCheckedAgainstTheData) {
  Bytes b = zizi_test::CmapFormat4({{0x20, 0x7E, 10}});
  // 2 segments need 16 + 16 bytes: exactly present.
  CCmapFormat4Table exact;
  ASSERT_EQ(LoadInto(exact, b), 0);
  b.pop_back();
  CCmapFormat4Table cut;
  EXPECT_EQ(LoadInto(cut, b), kErrTableShort);
  Bytes big = zizi_test::CmapFormat4({{0x20, 0x7E, 10}});
  zizi_test::PutBE16(big, 6, 0xFFFE);
  CCmapFormat4Table huge;
  EXPECT_EQ(LoadInto(huge, big), kErrTableShort);
  Bytes tiny(13, 0);
  tiny[1] = 4;
  CCmapFormat4Table t;
  EXPECT_EQ(LoadInto(t, tiny), kErrTableShort);
}

Bytes Format10(uint32_t start, const std::vector<uint16_t>& glyphs) {
  Bytes b;
  AppendBE16(b, 10);
  AppendBE16(b, 0);
  AppendBE32(b, 0);
  AppendBE32(b, 0);
  AppendBE32(b, start);
  AppendBE32(b, static_cast<uint32_t>(glyphs.size()));
  for (uint16_t g : glyphs) AppendBE16(b, g);
  return b;
}

TEST(CmapFormat6And10, DenseRanges) {
  Bytes six;
  AppendBE16(six, 6);
  AppendBE16(six, 0);
  AppendBE16(six, 0);
  AppendBE16(six, 0xF041);
  AppendBE16(six, 3);
  for (uint16_t g : {5, 600, 7}) AppendBE16(six, g);
  CCmapFormat6Table t6;
  ASSERT_EQ(LoadInto(t6, six), 0);
  EXPECT_EQ(t6.LookupGlyph(0xF041), 5);
  EXPECT_EQ(t6.LookupGlyph(0xF042), 0);  // 600 is not below numGlyphs
  EXPECT_EQ(t6.LookupGlyph(0xF043), 7);
  EXPECT_EQ(t6.LookupGlyph(0xF044), 0);
  EXPECT_EQ(t6.LookupGlyph(0xF040), 0);
  EXPECT_TRUE(t6.UsesPrivateArea());
  six.pop_back();
  CCmapFormat6Table cut6;
  EXPECT_EQ(LoadInto(cut6, six), kErrTableShort);

  Bytes ten = Format10(0x1F600, {9, 10});
  CCmapFormat10Table t10;
  ASSERT_EQ(LoadInto(t10, ten), 0);
  EXPECT_EQ(t10.LookupGlyph(0x1F601), 10);
  EXPECT_EQ(t10.LookupGlyph(0x1F602), 0);
  // The test compares the count, not the last code, with 0xF8FF.
  EXPECT_TRUE(t10.UsesPrivateArea());
  zizi_test::PutBE32(ten, 16, 0x80000000u);  // numChars x 2 wraps 32 bits
  CCmapFormat10Table huge;
  EXPECT_EQ(LoadInto(huge, ten), kErrTableShort);
}

Bytes Format12(const std::vector<std::array<uint32_t, 3>>& groups) {
  Bytes b;
  AppendBE16(b, 12);
  AppendBE16(b, 0);
  AppendBE32(b, static_cast<uint32_t>(16 + 12 * groups.size()));
  AppendBE32(b, 0);
  AppendBE32(b, static_cast<uint32_t>(groups.size()));
  for (const auto& g : groups)
    for (uint32_t v : g) AppendBE32(b, v);
  return b;
}

TEST(CmapFormat12, GroupsInOrder) {
  CCmapFormat12Table t;
  ASSERT_EQ(LoadInto(t, Format12({{0x20, 0x7E, 1}, {0x1F600, 0x1F64F, 200}})), 0);
  EXPECT_EQ(t.LookupGlyph(0x41), 0x22);
  EXPECT_EQ(t.LookupGlyph(0x1F601), 201);
  EXPECT_EQ(t.LookupGlyph(0x1F64F), 279);
  EXPECT_EQ(t.LookupGlyph(0x80), 0);
  // Out of order: a code below the current group's start stops the walk.
  CCmapFormat12Table unordered;
  ASSERT_EQ(LoadInto(unordered, Format12({{0x100, 0x1FF, 1}, {0x20, 0x7E, 1}})), 0);
  EXPECT_EQ(unordered.LookupGlyph(0x41), 0);
  EXPECT_EQ(unordered.LookupGlyph(0x101), 2);
  Bytes huge = Format12({{0x20, 0x7E, 1}});
  zizi_test::PutBE32(huge, 12, 0x40000000u);  // nGroups x 12 beyond 32 bits
  CCmapFormat12Table h;
  EXPECT_EQ(LoadInto(h, huge), kErrTableShort);
  CCmapFormat12Table privateUse;
  ASSERT_EQ(LoadInto(privateUse, Format12({{0xF020, 0xF0FF, 1}})), 0);
  EXPECT_TRUE(privateUse.UsesPrivateArea());
}

TEST(CmapFormat12, NumGlyphsLimit) {
  CCmapFormat12Table t;
  ASSERT_EQ(LoadInto(t, Format12({{0x20, 0x7E, 1}, {0x1F600, 0x1F64F, 200}}), 250), 0);
  EXPECT_EQ(t.LookupGlyph(0x1F631), 249);
  EXPECT_EQ(t.LookupGlyph(0x1F632), 0);
}

// Every code LookupGlyph maps is visited once with its glyph, and no other,
// whatever the order of the segments or groups; codes end at U+10FFFF.
TEST(CmapTables, MappingsVisitedAreThoseLookupFinds) {
  Bytes format4 = zizi_test::CmapFormat4({{0x20, 0x7E, 10}, {0x30, 0x1FF, 3}, {0x100, 0x120, 0}, {0xF020, 0xF0FF, 0}});
  CCmapFormat4Table four;
  ASSERT_EQ(LoadInto(four, format4, 600), 0);
  CCmapFormat10Table dense;
  ASSERT_EQ(LoadInto(dense, Format10(0x10FFFE, {9, 0, 10})), 0);
  CCmapFormat12Table twelve;
  ASSERT_EQ(LoadInto(twelve, Format12({{0x100, 0x1FF, 1}, {0x20, 0x7E, 1}, {0x150, 0x2FF, 100},
                                       {0x10FFF0, 0xFFFFFFFF, 300}})),
            0);
  CCmapFormat0Table zero;
  ASSERT_EQ(LoadInto(zero, Format0()), 0);
  const std::pair<const char*, const CGlyphTable*> tables[] = {
      {"format 4", &four}, {"format 10", &dense}, {"format 12", &twelve}, {"format 0", &zero}};
  for (const auto& [name, table] : tables) {
    SCOPED_TRACE(name);
    std::vector<std::pair<uint32_t, uint16_t>> visited, looked;
    table->ForEachMapping([&](uint32_t code, uint16_t glyph) { visited.emplace_back(code, glyph); });
    for (uint32_t code = 0; code <= 0x10FFFF; ++code)
      if (const uint16_t glyph = table->LookupGlyph(code); glyph != 0) looked.emplace_back(code, glyph);
    std::sort(visited.begin(), visited.end());
    EXPECT_FALSE(looked.empty());
    EXPECT_EQ(visited, looked);
  }
}

TEST(RangeTable, RangesAndDirectTable) {
  const RangePair pairs[] = {{0x20, 3}, {0x21, 4}, {0x41, 9}};
  const CRangeGlyphTable::Range ranges[] = {{0x21, static_cast<uint16_t>(0 - 0x20), 0x20},
                                            {0x41, static_cast<uint16_t>(2 - 0x41), 0x41}};
  CRangeGlyphTable t;
  t.SetPairs(pairs, 3);
  t.SetRanges(ranges, 2);
  EXPECT_EQ(t.LookupGlyph(0x21), 4);
  EXPECT_EQ(t.LookupGlyph(0x41), 9);
  EXPECT_EQ(t.LookupGlyph(0x30), 0);
  EXPECT_EQ(t.LookupGlyph(0x42), 0);
  EXPECT_EQ(t.GetGlyphWidth(3), 0u);
  EXPECT_FALSE(t.UsesPrivateArea());
  uint16_t direct[256] = {};
  direct[0x41] = 77;
  t.SetDirectTable(direct);
  EXPECT_EQ(t.LookupGlyph(0xF041), 77);
  EXPECT_TRUE(t.UsesPrivateArea());
}

TEST(GlyphTable, WidthsFromHmtx) {
  uint8_t hmtx[12] = {0x04, 0x00, 0, 0, 0x02, 0x00, 0, 0, 0x05, 0x56, 0, 0};
  CCmapFormat12Table t;
  t.SetMetrics(hmtx, sizeof hmtx, 3, 2048);
  t.SetDefaultAdvance(0x0100);
  EXPECT_EQ(t.GetAdvance(1), 512);
  EXPECT_EQ(t.GetGlyphWidth(0), 500u);
  EXPECT_EQ(t.GetAdvance(7), 0x100);  // at or above numberOfHMetrics
  ASSERT_TRUE(t.SetGlyphWidth(1, 500));
  EXPECT_EQ(t.GetAdvance(1), 1024);  // 1024 x 1000 / 2048 = 500
  ASSERT_TRUE(t.SetGlyphWidth(2, 333));
  EXPECT_EQ(t.GetGlyphWidth(2), 333u);  // raised until the width is reached
  EXPECT_EQ(t.GetAdvance(2), 682);
  EXPECT_FALSE(t.SetGlyphWidth(3, 500));
  // A width no 16-bit advance reaches is refused; the advance stays.
  EXPECT_FALSE(t.SetGlyphWidth(0, 0xFFFFFFFFu));
  EXPECT_FALSE(t.SetGlyphWidth(0, 32000));  // 65536 units
  EXPECT_EQ(t.GetAdvance(0), 1024);
  ASSERT_TRUE(t.SetGlyphWidth(0, 31999));
  EXPECT_EQ(t.GetAdvance(0), 65534);
  // A table whose hmtx is shorter than numberOfHMetrics claims reads none.
  CCmapFormat12Table shortHmtx;
  shortHmtx.SetMetrics(hmtx, 4, 3, 2048);
  EXPECT_EQ(shortHmtx.GetAdvance(2), 0);
  EXPECT_FALSE(shortHmtx.SetGlyphWidth(2, 100));
}

TEST(GlyphMap, RecordsSearchSortAndRelabel) {
  CGlyphMapOf<CCmapFormat12Table> map;
  EXPECT_EQ(map.FindByCode(1), nullptr);
  EXPECT_EQ(map.GetMaxCode(), 0);
  map.SortRecords(0);  // nothing to sort
  map.AddRecord(0x42, 7, 500, 0x62);
  map.SortRecords(1);  // a single record stays
  EXPECT_EQ(map.Record(0).glyph, 7);
  map.AddRecord(0x41, 9, 600, 0x61);
  map.AddRecord(0x43, 8, 700, 0x63);
  map.AddRecord(0x41, 5, 400, 0x20);
  // Probed first, last, second, ...: the last record is met before the second.
  EXPECT_EQ(map.FindByUnicode(0x41)->glyph, 5);
  EXPECT_EQ(map.FindByCode(0x63)->width, 700);
  EXPECT_EQ(map.FindByGlyph(5)->code, 0x20);
  EXPECT_EQ(map.FindByGlyph(6), nullptr);
  EXPECT_EQ(map.GetMaxCode(), 0x63);
  map.SortRecords(1);
  std::vector<uint16_t> glyphs;
  for (int i = 0; i < map.GetRecordCount(); ++i) glyphs.push_back(map.Record(i).glyph);
  EXPECT_EQ(glyphs, (std::vector<uint16_t>{5, 7, 8, 9}));
  map.SortRecords(2);
  EXPECT_EQ(map.Record(0).code, 0x20);
  EXPECT_EQ(map.Record(3).code, 0x63);
  map.SetUnicodeToPrivate();
  EXPECT_EQ(map.Record(0).unicode, 0xF020u);
  map.SetUnicodeToCode();
  EXPECT_EQ(map.Record(3).unicode, 0x63u);
  EXPECT_EQ(map.GetKind(), kGlyphKindCmap12);
}

TEST(GlyphMap, SortsManyRecords) {
  CGlyphMapOf<CCmapFormat4Table> map;
  for (int i = 0; i < 3000; ++i)
    map.AddRecord(static_cast<uint32_t>((i * 7919) % 3001), 0, 0, static_cast<uint16_t>(i));
  map.SortRecords(0);
  for (int i = 1; i < map.GetRecordCount(); ++i)
    ASSERT_LE(map.Record(i - 1).unicode, map.Record(i).unicode);
}

}  // namespace
}  // namespace ZADADU
