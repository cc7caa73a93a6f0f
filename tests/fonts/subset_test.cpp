// Glyphs entering the subset with their composite components.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/alloc.h"
#include "fonts/font.h"
#include "fonts/font_errors.h"
#include "support/sfnt_builder.h"

namespace ZADADU {
namespace {

using zizi_test::AppendBE16;
using zizi_test::Bytes;

Bytes SimpleGlyph() {
  Bytes g(12, 0);
  zizi_test::PutBE16(g, 0, 1);
  return g;
}

// A composite glyph with one component per entry; `more` sets
// MORE_COMPONENTS on the last one too (promising data that is not there).
Bytes CompositeGlyph(const std::vector<uint16_t>& components, bool more = false) {
  Bytes g(10, 0);
  zizi_test::PutBE16(g, 0, 0xFFFF);
  for (size_t i = 0; i < components.size(); ++i) {
    bool last = i + 1 == components.size();
    AppendBE16(g, (!last || more) ? 0x0020 : 0x0000);
    AppendBE16(g, components[i]);
    g.push_back(0);
    g.push_back(0);
  }
  return g;
}

// A font whose glyph 1 is the space and whose glyph n (n >= 2) is given;
// U+0041 + k maps to glyph 2 + k.
std::map<std::string, Bytes> FontWithGlyphs(const std::vector<Bytes>& glyphs) {
  auto t = zizi_test::MinimalFontTables();
  std::vector<Bytes> all = {SimpleGlyph(), Bytes()};
  all.insert(all.end(), glyphs.begin(), glyphs.end());
  uint16_t n = static_cast<uint16_t>(all.size());
  Bytes glyf, loca, hmtx;
  for (const Bytes& g : all) {
    AppendBE16(loca, static_cast<uint32_t>(glyf.size() / 2));
    glyf.insert(glyf.end(), g.begin(), g.end());
    AppendBE16(hmtx, 1000);
    AppendBE16(hmtx, 0);
  }
  AppendBE16(loca, static_cast<uint32_t>(glyf.size() / 2));
  t["glyf"] = glyf;
  t["loca"] = loca;
  t["hmtx"] = hmtx;
  zizi_test::PutBE16(t["maxp"], 4, n);
  zizi_test::PutBE16(t["hhea"], 34, n);
  t["cmap"] = zizi_test::CmapWith(
      3, 1,
      zizi_test::CmapFormat4({{0x20, 0x20, static_cast<int16_t>(1 - 0x20)},
                              {0x41, static_cast<uint16_t>(0x41 + n - 3),
                               static_cast<int16_t>(2 - 0x41)}}));
  return t;
}

struct Type0Font {
  CFont font;
  uint8_t* buffer = nullptr;
  uint32_t capacity = 0;
  ~Type0Font() { MemFree(buffer); }
  EngineResult Load(const std::map<std::string, Bytes>& tables) {
    Bytes program = zizi_test::BuildSfnt(tables);
    font.SetProgramBytes(program.data(), static_cast<uint32_t>(program.size()));
    return font.LoadTrueTypeFromBuffer(0, 0, false, 65);
  }
  int32_t Show(const std::u16string& text) {
    double width;
    int32_t spaces;
    return font.WriteTextW(text.data(), static_cast<int32_t>(text.size()), &buffer, &capacity,
                           &width, 0, 0, 100, &spaces);
  }
  std::vector<uint16_t> Subset() {
    std::vector<uint16_t> v;
    for (uint16_t g : font.GetSubsetGlyphs()) v.push_back(g);
    return v;
  }
  uint16_t ComponentInCopy(uint32_t position) {
    uint8_t* p = font.GetNewGlyphStream().GetPointerAt(static_cast<int32_t>(position + 12));
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
  }
};

TEST(Subset, NestedCompositesAreRenumbered) {
  // Glyph 2 "A" simple, 3 "B" = [2], 4 "C" = [3].
  Type0Font f;
  ASSERT_EQ(f.Load(FontWithGlyphs({SimpleGlyph(), CompositeGlyph({2}), CompositeGlyph({3})})), 0);
  EXPECT_EQ(f.Subset(), (std::vector<uint16_t>{0, 1}));  // .notdef, space
  ASSERT_GT(f.Show(u"C"), 0);
  EXPECT_EQ(f.Subset(), (std::vector<uint16_t>{0, 1, 4, 3, 2}));
  // Copies: .notdef at 0 (12 bytes), C at 12 (16 bytes), B at 28, A at 44.
  EXPECT_EQ(f.ComponentInCopy(12), 3);  // B's subset id
  EXPECT_EQ(f.ComponentInCopy(28), 4);  // A's subset id
  // A glyph used directly after entering as a component is not copied again.
  ASSERT_GT(f.Show(u"A"), 0);
  EXPECT_EQ(f.Subset().size(), 5u);
  EXPECT_EQ(f.font.GetGlyphMap()->FindByUnicode('A')->glyph, 4);
}

TEST(Subset, CyclesAndBrokenComponents) {
  // B and C refer to each other: each enters once.
  Type0Font cycle;
  ASSERT_EQ(cycle.Load(FontWithGlyphs({SimpleGlyph(), CompositeGlyph({4}), CompositeGlyph({3})})),
            0);
  ASSERT_GT(cycle.Show(u"B"), 0);
  EXPECT_EQ(cycle.Subset(), (std::vector<uint16_t>{0, 1, 3, 4}));

  // A component index not below numGlyphs.
  Type0Font beyond;
  ASSERT_EQ(beyond.Load(FontWithGlyphs({SimpleGlyph(), CompositeGlyph({99})})), 0);
  EXPECT_EQ(beyond.Show(u"B"), kErrTrueTypeRead);

  // MORE_COMPONENTS on the last component: the walk stops at the glyph's end.
  Type0Font more;
  ASSERT_EQ(more.Load(FontWithGlyphs({SimpleGlyph(), CompositeGlyph({2}, true)})), 0);
  ASSERT_GT(more.Show(u"B"), 0);
  EXPECT_EQ(more.Subset(), (std::vector<uint16_t>{0, 1, 3, 2}));
}

TEST(Subset, DeepChainsAreCapped) {
  // Glyph 2 simple, each further glyph a composite of the one before.
  std::vector<Bytes> glyphs = {SimpleGlyph()};
  for (uint16_t g = 3; g < 3 + 30; ++g) glyphs.push_back(CompositeGlyph({static_cast<uint16_t>(g - 1)}));
  Type0Font f;
  ASSERT_EQ(f.Load(FontWithGlyphs(glyphs)), 0);
  EXPECT_GT(f.Show(u"F"), 0);  // five levels
  EXPECT_EQ(f.Show(std::u16string(1, static_cast<char16_t>(0x41 + 30))), kErrTrueTypeRead);
}

TEST(Subset, LocaEntriesAreChecked) {
  auto tables = FontWithGlyphs({SimpleGlyph()});
  // Glyph 2 ends before it starts.
  zizi_test::PutBE16(tables["loca"], 6, 2);
  Type0Font f;
  ASSERT_EQ(f.Load(tables), 0);
  EXPECT_EQ(f.Show(u"A"), kErrTrueTypeRead);
  uint32_t offset, length;
  EXPECT_FALSE(f.font.GlyphLocation(2, &offset, &length));
  // Past the end of glyf.
  auto past = FontWithGlyphs({SimpleGlyph()});
  zizi_test::PutBE16(past["loca"], 6, 0x7FFF);
  Type0Font g;
  ASSERT_EQ(g.Load(past), 0);
  EXPECT_FALSE(g.font.GlyphLocation(2, &offset, &length));
}

}  // namespace
}  // namespace ZADADU
