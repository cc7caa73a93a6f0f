/*
 * Checks the parsers for real, unsigned, signed and hexadecimal numbers over byte ranges, and the
 * wide forms of the first three. A parser reads from the start of a range up to its end, stores a
 * value and sets a cursor to where it stopped. The tables give both value and bytes consumed,
 * because several inputs are passed over without counting towards the value. On failure the value
 * is zero and the cursor stays at the start.
 */
#include "foundation/number_parse.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/exact_bytes.h"

using namespace ZADADU;

namespace {

using Exact = zizi_test::ExactBytes;

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

struct RealCase {
  const char* text;
  bool ok;
  double value;
  size_t consumed;
};

TEST(NumberParse, RealNumbers) {
  // After a decimal point, an exponent or an inner sign is passed over but ignored: "1.25E2" is
  // 1.25 with all six bytes used. Without a point the number ends at the e, so "1e5" uses one
  // byte. Only ten fraction digits count, and a lone point is a valid zero while a lone sign
  // fails. The byte AD acts as a minus.
  const RealCase cases[] = {
      {"-.5", true, -0.5, 3},       {"3.", true, 3.0, 2},        {"1.25E2", true, 1.25, 6},
      {"1e5", true, 1.0, 1},        {"0.5-2", true, 0.5, 5},     {"1.5e3 x", true, 1.5, 5},
      {"+7", true, 7.0, 2},         {".", true, 0.0, 1},         {"-", false, 0.0, 0},
      {"", false, 0.0, 0},          {"abc", false, 0.0, 0},      {"12.5/x", true, 12.5, 4},
      {"\xAD" "2", true, -2.0, 2},  {"4294967299", true, 429496729.0, 10},
      {"0.12345678901", true, 0.1234567890, 13},
      {"1.5e+3", true, 1.5, 6},
  };
  for (const RealCase& c : cases) {
    Exact in(c.text);
    double v = 99;
    const uint8_t* cursor = nullptr;
    EXPECT_EQ(ParseDouble(in.begin(), in.end(), &v, &cursor), c.ok) << c.text;
    EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    EXPECT_EQ(static_cast<size_t>(cursor - in.begin()), c.consumed) << c.text;

    float f = 99;
    EXPECT_EQ(ParseFloat(in.begin(), in.end(), &f, &cursor), c.ok) << c.text;
    EXPECT_FLOAT_EQ(f, static_cast<float>(c.value)) << c.text;

    std::u16string wide;
    // Going through unsigned char makes byte AD the unit U+00AD; a signed char would be extended
    // to U+FFAD.
    for (unsigned char ch : std::string(c.text)) wide.push_back(ch);
    const char16_t* wcursor = nullptr;
    EXPECT_EQ(ParseDoubleW(wide.data(), wide.data() + wide.size(), &v, &wcursor), c.ok) << c.text;
    EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    EXPECT_EQ(static_cast<size_t>(wcursor - wide.data()), c.consumed) << c.text;
  }
}

// A digit that would overflow 32 bits is dropped, yet the cursor moves past it. 429496728 can
// still take a 9, giving 4294967289, but 429496729 cannot, so "4294967299" stays at 429496729 with
// ten bytes used.
TEST(NumberParse, UIntPassesOverDigitsBeyondItsGuard) {
  struct {
    const char* text;
    bool ok;
    uint32_t value;
    size_t consumed;
  } const cases[] = {
      {"4294967299", true, 429496729u, 10},
      {"4294967289", true, 4294967289u, 10},
      {"99999999999999", true, 999999999u, 14},
      {"12ab", true, 12u, 2},
      {"x1", false, 0u, 0},
      {"", false, 0u, 0},
  };
  for (const auto& c : cases) {
    Exact in(c.text);
    // A start value other than zero shows that a failed parse still stores its zero.
    uint32_t v = 7;
    const uint8_t* cursor = nullptr;
    EXPECT_EQ(ParseUInt(in.begin(), in.end(), &v, &cursor), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(static_cast<size_t>(cursor - in.begin()), c.consumed) << c.text;
  }
  std::u16string w = u"4294967299";
  uint32_t v = 0;
  const char16_t* wc = nullptr;
  EXPECT_TRUE(ParseUIntW(w.data(), w.data() + w.size(), &v, &wc));
  EXPECT_EQ(v, 429496729u);
  EXPECT_EQ(wc, w.data() + w.size());
}

TEST(NumberParse, SignedIntegers) {
  struct {
    const char* text;
    bool ok;
    int32_t value;
    size_t consumed;
  } const cases[] = {
      {"-", false, 0, 0},      {"+7 ", true, 7, 2},   {"-42x", true, -42, 3},
      {"\xAD" "5", true, -5, 2}, {"15", true, 15, 2}, {"+-3", false, 0, 0},
      {"4294967295", true, -1, 10},  // wraps; there is no overflow test
  };
  for (const auto& c : cases) {
    Exact in(c.text);
    int32_t v = 9;
    const uint8_t* cursor = nullptr;
    EXPECT_EQ(ParseInt(in.begin(), in.end(), &v, &cursor), c.ok) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_EQ(static_cast<size_t>(cursor - in.begin()), c.consumed) << c.text;
    // The simple form returns the value alone, so a failure looks the same as a parsed zero.
    EXPECT_EQ(ParseIntSimple(in.begin(), in.end()), c.value) << c.text;
  }
  // "15" at the very end of the range leaves the cursor at end.
  Exact fifteen("15");
  const uint8_t* cursor = nullptr;
  EXPECT_EQ(ParseIntCursor(fifteen.begin(), fifteen.end(), &cursor), 15);
  EXPECT_EQ(cursor, fifteen.end());
}

TEST(NumberParse, WideIntegersTakeTheLowByteOfAUnit) {
  // U+0130 has the low byte '0': it counts as the digit 0.
  std::u16string w = u"-1\u01302 ";
  int32_t v = 0;
  const char16_t* cursor = nullptr;
  EXPECT_TRUE(ParseIntW(w.data(), w.data() + w.size(), &v, &cursor));
  // The digits are 1, 0 and 2: the escape takes exactly four hex digits, so the 2 after it is a
  // unit of its own. The space stops the parse after four units.
  EXPECT_EQ(v, -102);
  EXPECT_EQ(cursor, w.data() + 4);
  std::u16string soft = u"\u00AD8";
  EXPECT_TRUE(ParseIntW(soft.data(), soft.data() + soft.size(), &v, &cursor));
  EXPECT_EQ(v, -8);
}

TEST(NumberParse, HexDigitsOfEitherCase) {
  Exact in("1aF/");
  const uint8_t* cursor = nullptr;
  EXPECT_EQ(ParseHexUInt(in.begin(), in.end(), &cursor), 0x1AFu);
  EXPECT_EQ(cursor, in.begin() + 3);
  // The end of the range stops the parse although the next byte, F, is a hex digit too.
  EXPECT_EQ(ParseHexUInt(in.begin(), in.begin() + 2, &cursor), 0x1Au);
  EXPECT_EQ(cursor, in.begin() + 2);
}

TEST(NumberParse, NullRangesFail) {
  double d = 1;
  // This start value is not read; being non-null, it shows that the call overwrites the cursor
  // with the null start of the range.
  const uint8_t* cursor = Bytes("x");
  EXPECT_FALSE(ParseDouble(nullptr, nullptr, &d, &cursor));
  EXPECT_EQ(cursor, nullptr);
  uint32_t u = 1;
  // The cursor argument may be null when the caller does not need the position.
  EXPECT_FALSE(ParseUInt(nullptr, nullptr, &u, nullptr));
  int32_t i = 1;
  EXPECT_FALSE(ParseInt(nullptr, nullptr, &i, nullptr));
}

}  // namespace
