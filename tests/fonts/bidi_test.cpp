// Bidirectional reordering: the class table, and runs in logical order
// turned into visual order, with and without advances.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fonts/bidi.h"
#include "foundation/arena.h"

namespace ZADADU {
namespace {

// Checks the bidi functions on three levels: the class of a single UTF-16 unit, runs reordered in
// place, and levels resolved first with a visual order taken from them. The in-place functions
// return the new length, which can be smaller than the input because marks and embedding controls
// are dropped, so results are cut to that length before they are compared. The levels test takes
// BidiReorder as its reference, so both paths have to agree on ordering, mirroring and removal.
TEST(Bidi, ClassesOfTheTable) {
  struct Case {
    char16_t unit;
    uint8_t cls;
  };
  // Classes belong to single units, so the surrogates 0xD800 and 0xDFFF are looked up alone and
  // give L. 0x9FBB and 0x9FBC sit on either side of the point where the table changes from L to
  // ON.
  const Case cases[] = {
      {0x0009, kBidiS},   {0x000A, kBidiB},   {0x000D, kBidiB},   {0x001C, kBidiB},   {0x0020, kBidiWS},
      {0x2028, kBidiWS},  {0x2029, kBidiB},   {0x0030, kBidiEN},  {0x0660, kBidiAN},  {0x05D0, kBidiR},
      {0x0627, kBidiAL},  {0x0600, kBidiAL},  {0x06DD, kBidiAL},  {0x07C0, kBidiR},   {0x0300, kBidiNSM},
      {0x00A0, kBidiCS},  {0x2212, kBidiES},  {0x00AD, kBidiBN},  {0x200B, kBidiBN},  {0x202A, kBidiLRE},
      {0x202B, kBidiRLE}, {0x202C, kBidiPDF}, {0x202D, kBidiLRO}, {0x202E, kBidiRLO}, {0x180E, kBidiWS},
      {0x0041, kBidiL},   {0x4E2D, kBidiL},   {0xAC01, kBidiL},   {0xD800, kBidiL},   {0xDFFF, kBidiL},
      {0xE000, kBidiL},   {0xFFE7, kBidiON},  {0x0021, kBidiON},  {0x0605, kBidiON},  {0x9FBB, kBidiL},
      {0x9FBC, kBidiON},
  };
  for (const Case& c : cases) EXPECT_EQ(BidiClassOf(c.unit), c.cls) << std::hex << static_cast<int>(c.unit);
}

TEST(Bidi, ReorderToVisualOrder) {
  // 124 of these 128 units are controls that must vanish, so four remain. The letters ab keep
  // their reading order although they sit inside right-to-left embeddings.
  const std::u16string nested = std::u16string(62, u'\u202B') + u"ab" + std::u16string(62, u'\u202C') + u"cd";
  struct Case {
    const char* name;
    std::u16string in;
    // 1 makes the paragraph right to left, so a trailing space ends up first. 2 makes it left to
    // right, so x stays at the right end although the text opens with Hebrew.
    int32_t base;
    std::u16string out;
  };
  const Case cases[] = {
      {"latin", u"Latin text, 1.5", 0, u"Latin text, 1.5"},
      {"hebrew", u"\u05D0\u05D1\u05D2", 0, u"\u05D2\u05D1\u05D0"},
      {"mode 2 is left to right", u"\u05D0\u05D1 x", 2, u"\u05D1\u05D0 x"},
      {"digits keep their order", u"\u05D0 12 \u05D1", 0, u"\u05D1 12 \u05D0"},
      {"right to left base", u"abc \u05D0\u05D1", 1, u"\u05D1\u05D0 abc"},
      {"brackets mirrored", u"\u05D0(\u05D1)\u05D2", 0, u"\u05D2(\u05D1)\u05D0"},
      {"math mirrored", u"\u05D0\u2A2D\u05D1", 0, u"\u05D1\u2A2E\u05D0"},
      {"marks and controls dropped", u"a\u200Eb\u200F\u202Ac\u202C\u200C\u200D\u202D\u202E", 0, u"abc"},
      {"override", u"\u202Eabc\u202C", 0, u"cba"},
      {"paragraphs", u"\u05D0\u05D1\r\n\u05D2\u05D3", 0, u"\u05D1\u05D0\r\n\u05D3\u05D2"},
      {"ideograph", u"\u05D0\u4E2D\u05D1", 0, u"\u05D0\u4E2D\u05D1"},
      {"arabic number", u"\u0627 \u0661\u0662", 0, u"\u0661\u0662 \u0627"},
      {"trailing space", u"\u05D0\u05D1 ", 1, u" \u05D1\u05D0"},
      {"sixty-two embeddings", nested, 0, u"abcd"},
      {"one unit", u"\u05D0", 0, u"\u05D0"},
  };
  for (const Case& c : cases) {
    // The extra unit gives the terminator a place inside the string when nothing is dropped, and
    // being 0xFFFF it shows whether a 0 was really written there.
    std::u16string text = c.in + u'\xFFFF';
    const EngineResult n = BidiReorder(text.data(), static_cast<int32_t>(c.in.size()), c.base);
    ASSERT_GE(n, 0) << c.name;
    EXPECT_EQ(text.substr(0, static_cast<size_t>(n)), c.out) << c.name;
    // The terminator is expected only from two units up; for a single unit the test leaves it
    // open.
    if (c.in.size() >= 2) {
      EXPECT_EQ(text[static_cast<size_t>(n)], 0) << c.name;
    }
  }
}

TEST(Bidi, AdvancesMoveWithTheirUnits) {
  CArena arena;
  struct Case {
    const char* name;
    std::u16string in;
    std::vector<int32_t> advances;
    std::u16string out;
    std::vector<int32_t> moved;
  };
  const Case cases[] = {
      {"no strong letter: left to right", u"12 (3)", {1, 2, 3, 4, 5, 6}, u"12 (3)", {1, 2, 3, 4, 5, 6}},
      {"hebrew first: right to left", u"\u05D0\u05D1 ab", {1, 2, 3, 4, 5}, u"ab \u05D1\u05D0", {4, 5, 3, 2, 1}},
      {"latin first", u"ab \u05D0\u05D1", {1, 2, 3, 4, 5}, u"ab \u05D1\u05D0", {1, 2, 3, 5, 4}},
      {"mark dropped with its advance", u"\u05D0\u200F\u05D1", {1, 2, 3}, u"\u05D1\u05D0", {3, 1}},
  };
  // Taken by value because the call rewrites both the text and the advances in place.
  for (Case c : cases) {
    const int32_t n = BidiReorderWithAdvances(arena, c.in.data(), c.advances.data(), static_cast<int32_t>(c.in.size()));
    EXPECT_EQ(c.in.substr(0, static_cast<size_t>(n)), c.out) << c.name;
    EXPECT_EQ(std::vector<int32_t>(c.advances.begin(), c.advances.begin() + n), c.moved) << c.name;
  }
  // Without text the count comes back as it was given.
  EXPECT_EQ(BidiReorderWithAdvances(arena, static_cast<char16_t*>(nullptr), nullptr, 5), 5);
}

// Levels resolved first and a line ordered by them afterwards (as lines of
// formatted text are) give the order the reordering of a whole run gives.
TEST(Bidi, LevelsThenVisualOrderMatchReordering) {
  struct Case {
    const char* name;
    std::u16string in;
    int32_t base;
  };
  const Case cases[] = {
      {"latin", u"Latin text, 1.5", 0},
      {"latin words in hebrew", u"\u05D0\u05D1 abc def 123 \u05D2.", 1},
      {"hebrew words in latin", u"ab \u05D0\u05D1 \u05D2 12 cd", 0},
      {"brackets mirrored", u"\u05D0(\u05D1)\u05D2 [x]", 1},
      {"override and embedding", u"a\u202Eabc\u202C \u202B\u05D0 b\u202C c", 0},
      {"tab and trailing space", u"\u05D0 \tab \u05D1 ", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto n = static_cast<int32_t>(c.in.size());
    std::vector<uint8_t> levels(c.in.size());
    ASSERT_EQ(BidiLevels(c.in.data(), n, c.base, levels.data()), 0);
    std::vector<int32_t> order(c.in.size());
    // Each entry of order is the logical index of the unit shown at that visual place.
    BidiVisualOrder(levels.data(), n, c.base, order.data());
    std::u16string shown;
    for (const int32_t k : order) {
      const auto at = static_cast<size_t>(k);
      // An odd level reads right to left, so a bracket there is swapped for its partner.
      // BidiReorder does this itself, while callers of BidiVisualOrder must do it and also skip
      // the removed units.
      const char16_t u = levels[at] & 1 ? BidiMirror(c.in[at]) : c.in[at];
      if (!BidiRemoved(u)) shown += u;
    }
    std::u16string whole = c.in + u'\0';
    const EngineResult length = BidiReorder(whole.data(), n, c.base);
    ASSERT_GE(length, 0);
    EXPECT_EQ(shown, whole.substr(0, static_cast<size_t>(length)));
  }
  // Line ends take the base level; each paragraph is resolved on its own.
  const std::u16string two = u"\u05D0 a\r\nb \u05D1";
  std::vector<uint8_t> levels(two.size());
  ASSERT_EQ(BidiLevels(two.data(), static_cast<int32_t>(two.size()), 1, levels.data()), 0);
  // With base 1 the Latin letters rise to level 2, and the Hebrew letters, the spaces and both
  // units of the line end stay at 1.
  EXPECT_EQ(levels, (std::vector<uint8_t>{1, 1, 2, 1, 1, 2, 1, 1}));
}

}  // namespace
}  // namespace ZADADU
